// New records' ids.
//
// A record's id names its cloud document, travels through inline handlers,
// backups and the merge of two windows, so two devices (or two windows of one
// device) must never make the same id, even in the same millisecond. An id is
// text: the creation time in milliseconds (13 digits until the year 2286, so
// ids sort by time as text), a dash, this window's random tag, and a count
// when the window makes several ids within one millisecond:
// "1766030400000-k3f9q2ab", "1766030400000-k3f9q2ab-1". Only digits,
// lower-case letters and "-": safe in a document name, an inline handler, an
// element's id and a CSS selector.
// Ids stored before stay numbers; `mismoId` compares both as text, and
// `horaDeId` reads the creation time back from either form.

const _ids = { tag: etiquetaVentana(), ultimo: 0, n: 0 };

/** Eight random base-36 characters, new in every window (and so on every device). */
function etiquetaVentana() {
  const b = new Uint8Array(8);
  try { crypto.getRandomValues(b); } catch (e) { for (let i = 0; i < 8; i++) b[i] = Math.random() * 256; }
  return Array.from(b, (x) => (x % 36).toString(36)).join('');
}

/** The id of a new record: unique across devices and windows, sorting by creation time. */
function newId() {
  // Never back in time: a clock set back would otherwise meet ids this window already made.
  const ms = Math.max(Date.now(), _ids.ultimo);
  _ids.n = ms === _ids.ultimo ? _ids.n + 1 : 0;
  _ids.ultimo = ms;
  return String(ms) + '-' + _ids.tag + (_ids.n ? '-' + _ids.n : '');
}

/** When a record was made, as its id tells (a time id of either form); 0 for the catalogue's small ids. */
function horaDeId(id) {
  const ms = parseInt(String(id), 10);
  return Number.isFinite(ms) && ms > 1e11 ? ms : 0;
}
