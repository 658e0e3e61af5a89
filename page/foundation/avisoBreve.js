// Short confirmations ("Producto guardado"): a line at the foot of the window
// that goes by itself. Never a dialog: the counter keeps selling while it shows.

/** @type {ReturnType<typeof setTimeout> | undefined} */
let _avisoBreveFin;

/**
 * The line at the foot of the window with this id, made the first time it is
 * asked for; `rol` tells a screen reader how to announce it ("status", "alert").
 * The confirmations here, the unsaved line and the undo line are each one.
 * @param {string} id @param {string} rol
 */
function lineaAlPie(id, rol) {
  let el = document.getElementById(id);
  if (!el) {
    el = document.createElement('div');
    el.id = id;
    el.setAttribute('role', rol);
    document.body.appendChild(el);
  }
  return el;
}

/** Shows `texto` for a few seconds; a newer one takes its place. */
function avisoBreve(texto) {
  const el = lineaAlPie('avisoBreve', 'status');
  el.setAttribute('aria-live', 'polite');
  el.textContent = texto;
  el.classList.add('visible');
  clearTimeout(_avisoBreveFin);
  _avisoBreveFin = setTimeout(() => el.classList.remove('visible'), 3000);
}

/**
 * The confirmation once the save (what save() returned) has the change on
 * disk: a refused write says so in its own notice, and nothing here says saved.
 * @param {Promise<unknown>} guardado @param {string} texto
 */
function avisoAlGuardar(guardado, texto) {
  Promise.resolve(guardado).then((ok) => { if (ok === true) avisoBreve(texto); }, () => { /* told by the store */ });
}
