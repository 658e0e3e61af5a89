// A deletion's second chance: every deletion names what goes and asks once
// (askOwnerKey), and for some seconds after it a line offers "Deshacer",
// which puts back exactly what went, in its place.

const DESHACER_MS = 10000;
let _deshacer = { fn: /** @type {(() => void)|null} */ (null), timer: /** @type {any} */ (0) };

/**
 * Takes the record `visto` (or the one with its id: the cloud may have
 * replaced it while the owner was asked) out of the list `nombre` of S and
 * returns what puts it back in the same place (nothing, once S was replaced
 * meanwhile by a restore).
 * @param {string} nombre @param {any} visto @returns {() => void}
 */
function quitarDeLista(nombre, visto) {
  const s = S, l = lista(S[nombre]);
  let i = l.indexOf(visto);
  if (i < 0) i = l.findIndex((x) => x && visto && visto.id !== undefined && mismoId(x.id, visto.id));
  if (i < 0) return () => {};
  const r = l[i];
  S[nombre] = l.filter((x) => x !== r);
  return () => {
    if (S !== s || !Array.isArray(S[nombre]) || S[nombre].includes(r)) return;
    S[nombre].splice(Math.min(i, S[nombre].length), 0, r);
  };
}

/**
 * Shows "<texto> Deshacer" for ten seconds after a deletion; the button runs
 * `volver` (which puts the records back), saves and redraws. A newer deletion
 * replaces the offer.
 * @param {string} texto markup: what went @param {() => void} volver
 */
function ofrecerDeshacer(texto, volver) {
  clearTimeout(_deshacer.timer);
  _deshacer.fn = volver;
  lineaAlPie('lineaDeshacer', 'status').innerHTML = '<span>' + texto + '</span><button type="button" class="big gold" onclick="deshacerEliminado()">Deshacer</button>';
  _deshacer.timer = setTimeout(quitarDeshacer, DESHACER_MS);
}

function quitarDeshacer() {
  clearTimeout(_deshacer.timer);
  _deshacer.fn = null;
  const linea = document.getElementById('lineaDeshacer');
  if (linea) linea.remove();
}

/** "Deshacer": what the last deletion took goes back. */
function deshacerEliminado() {
  const fn = _deshacer.fn;
  quitarDeshacer();
  if (!fn) return;
  fn();
  save();
  sndPip();
  // A notice of the deletion still open says what no longer holds.
  if (dialogOpen() && document.querySelector('#modalBox .notice')) closeModal();
  render();
}
