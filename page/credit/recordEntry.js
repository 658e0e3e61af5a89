// Goods received. recordEntry is the one step that writes an entry in the log;
// callers (product form, scanner, supplier deliveries, "Sumar") save once after
// their own changes, so it only appends. entradaMercancia is goods arriving:
// into stock through the one stock mover, and into the log.
function recordEntry(p, qty, how) {
  if (!p) return;
  if (!Array.isArray(S.entradas)) S.entradas = [];
  const now = new Date();
  S.entradas.push({
    id: newId(),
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

/** Goods that arrived: each line's `qty` into stock and one entry in the log, `how` it came. */
function entradaMercancia(lineas, how) {
  moverStock(lineas, 1);
  for (const l of lineas) {
    const p = productById(l.pid);
    if (p) recordEntry(p, l.qty, how);
  }
}

/** One product's arrival ("Sumar" in Inventario, a quantity after a scan): stocked, logged, saved and told. */
function sumarLlegada(p, qty, how) {
  entradaMercancia([{ pid: p.id, qty }], how);
  save();
  render();
  showNotice('Mercancía agregada',
    `<p><b>${esc(p.name)}</b></p><p>Entraron ${plain(qty)} y ahora quedan ${plain(p.stock)} en inventario.</p>`);
}
