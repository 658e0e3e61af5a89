// What left the shop: every sold line, cash and credit alike, in a span of
// days. "Por agotarse" reads how fast each product goes from it, Reportes its
// best sellers and the month's chart; both must count the same goods.

/**
 * The pieces of a " por unidad" line: it moves no stock (qty 0) and keeps its
 * count only in its label ("3 x $ 1,50").
 * @param {any} l cart line @returns {number}
 */
function piezasDeLinea(l) {
  if (num(l && l.qty) > 0) return 0;
  const m = /^\s*(\d+(?:[.,]\d+)?)\s*x\s/.exec(String((l && l.label) || ''));
  return m ? Number(m[1].replace(',', '.')) : 0;
}

/**
 * The moment a sale or credit sale was written down, from its id (the time it
 * was made), or null when that is unknown: a credit sale dated back to
 * another day was not made when it was written down.
 * @param {any} r @returns {Date|null}
 */
function momentoDeRegistro(r) {
  const t = horaDeId(r && r.id);
  if (!(t > 1e12)) return null;
  const d = new Date(t);
  return dayOf(d) === String(r.date || '') ? d : null;
}

/** The hour (0–23) a sale or credit sale was written down, or null when unknown. @returns {number|null} */
function horaDeRegistro(r) {
  const d = momentoDeRegistro(r);
  return d ? d.getHours() : null;
}

/**
 * Every line sold from day `desde` to day `hasta`, both included (YYYY-MM-DD,
 * compared as text): cash sales and credit sales by the day they were made.
 * @param {string} desde @param {string} hasta
 * @returns {{pid: unknown, name: string, label: string, qty: number, piezas: number, subtotal: number, date: string, hora: number|null, fiado: boolean}[]}
 */
function lineasVendidas(desde, hasta) {
  const filas = [];
  const tomar = (r, fiado) => {
    if (!r) return;
    const d = String(r.date || '');
    if (d < desde || d > hasta) return;
    const hora = horaDeRegistro(r);
    for (const l of lista(r.items)) {
      if (!l) continue;
      filas.push({ pid: l.pid, name: String(l.name || ''), label: String(l.label || ''), qty: Math.max(0, num(l.qty)), piezas: piezasDeLinea(l),
        subtotal: num(l.subtotal), date: d, hora, fiado });
    }
  };
  for (const v of delPeriodo(S.sales, desde, hasta)) tomar(v, false);
  for (const f of lista(S.fiados)) tomar(f, true);
  return filas;
}
