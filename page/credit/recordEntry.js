// The one step that writes a goods-received entry. Callers (product form,
// scanner, supplier deliveries, "Sumar") save once after their own changes,
// so this only appends.
function recordEntry(p, qty, how) {
  if (!p) return;
  if (!Array.isArray(S.entradas)) S.entradas = [];
  const now = new Date();
  S.entradas.push({
    id: entradaIdLibre(),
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

// A delivery writes all its entries within one millisecond, so "time + random
// 0–999" alone repeats within a few dozen lines; an id two entries share would
// delete both. Step past every id already in the log.
function entradaIdLibre() {
  const usados = new Set(S.entradas.map((e) => String(e && e.id)));
  let id = Date.now() + Math.floor(Math.random() * 1000);
  while (usados.has(String(id))) id++;
  return id;
}
