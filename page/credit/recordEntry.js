// The one step that writes a goods-received entry. Callers (product form,
// scanner, supplier deliveries, "Sumar") save once after their own changes,
// so this only appends.
function recordEntry(p, qty, how) {
  if (!p) return;
  if (!Array.isArray(S.entradas)) S.entradas = [];
  const now = new Date();
  S.entradas.push({
    id: Date.now() + Math.floor(Math.random() * 1000),
    date: localToday(),
    time: pad2(now.getHours()) + ':' + pad2(now.getMinutes()),
    pid: p.id,
    name: p.name,
    img: p.img || '',
    emoji: p.emoji || '🛒',
    barcode: p.barcode || '',
    qty: Number(qty),
    unit: p.unit || 'unidad',
    how: how,
  });
}
