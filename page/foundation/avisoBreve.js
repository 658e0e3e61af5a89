// Short confirmations ("Producto guardado"): a line at the foot of the window
// that goes by itself. Never a dialog: the counter keeps selling while it shows.

/** @type {ReturnType<typeof setTimeout> | undefined} */
let _avisoBreveFin;

/** Shows `texto` for a few seconds; a newer one takes its place. */
function avisoBreve(texto) {
  let el = document.getElementById('avisoBreve');
  if (!el) {
    el = document.createElement('div');
    el.id = 'avisoBreve';
    el.setAttribute('role', 'status');
    el.setAttribute('aria-live', 'polite');
    document.body.appendChild(el);
  }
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
