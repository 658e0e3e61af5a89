// The application screen: entering it, the section switch, the header and the navigation.

/** Current section; "Inicio" after a page start, kept across sign-out and re-entry. */
var section = 'Inicio';

/** Sections in navigation order; Entradas and Cierre have no button (reached from Inventario, Inicio and Reportes). */
const SECCIONES = ['Inicio', 'Productos', 'Ventas', 'Fiados', 'Proveedores', 'Gastos', 'Inventario', 'Reportes'];
const VERSION_TXT = 'Versión ' + TORMELIN_VERSION;

/**
 * Enters the application: save, show it, welcome clip, render, silent rate
 * fetch, test reminders and the reminder check 900 ms later. Entering again repeats it all
 * but the reminders: the cloud's report of a sign-in that has already opened
 * the app enters a second time, and that is still the same entry.
 */
function enterAppV15() {
  // The record may still be loading behind the sign-in screen: enter once it is there.
  if (!puedeVender()) { almacenVendible.then(enterAppV15); return; }
  save();
  const login = document.getElementById('login');
  if (login) login.style.display = 'none';
  const app = document.getElementById('app');
  const nuevaEntrada = app.style.display !== 'block';
  app.style.display = 'block';
  playWelcome();
  render();
  if (S.tasaMode === 'automatico') {
    try { fetchTasa(false); } catch (e) { /* the rate stays as stored */ }
  }
  if (nuevaEntrada) {
    newReminderEntry();
    scheduleTestReminders();
    setTimeout(() => checkReminders(), 900);
  }
}

/** Sections that read sales of earlier months: they wait while those load (historial.js). */
const SECCIONES_CON_HISTORIAL = ['Inventario', 'Reportes', 'Cierre'];

/** The view function of a section (Entradas has no button but a view), or null. */
function vistaDe(nombre) {
  const vistas = { Inicio: vInicio, Productos: vProductos, Ventas: vVentas, Fiados: vFiados, Proveedores: vProveedores,
    Gastos: vGastos, Inventario: vInventario, Reportes: vReportes, Entradas: vEntradas, Cierre: vCierre };
  return Object.prototype.hasOwnProperty.call(vistas, nombre) ? vistas[nombre] : null;
}

/** Shows another section. @param {string} name */
function go(name) {
  if (name !== section) olvidarPaginas();
  section = name;
  render();
}

/** Flips the sound setting, saves and repaints. */
function toggleSound() {
  S.sound = !S.sound;
  save();
  render();
}

/** True while the section is redrawn for a change made elsewhere. */
let _dibujoDeFuera = false;

// Fields of the section that the person has typed into since they were drawn.
const _tecleados = new WeakSet();
document.addEventListener('input', (e) => { if (e.target instanceof Element) _tecleados.add(e.target); }, true);

// A tap under way when a change from elsewhere redraws the screen would be
// lost: pressed on one button and released on its redrawn copy, it is no
// click at all. Such a redraw waits until the finger is up (at most 2 s).
let _pulsando = 0;              // when the pointer went down; 0 once it is up
/** @type {any} */
let _redibujoEnEspera = 0;      // the timer of the redraw put off meanwhile, 0 when none
/** The redraw put off (if any) comes in `ms`, and only once. */
function redibujarEn(ms) {
  clearTimeout(_redibujoEnEspera);
  _redibujoEnEspera = setTimeout(redibujarDesdeFuera, ms);
}
document.addEventListener('pointerdown', () => { _pulsando = Date.now(); }, true);
for (const tipo of ['pointerup', 'pointercancel']) {
  document.addEventListener(tipo, () => {
    _pulsando = 0;
    if (_redibujoEnEspera) redibujarEn(0);
  }, true);
}

/**
 * Redraws the section for a change made elsewhere (another window, another
 * device) while the app is on screen. Such a change comes at any moment, so
 * whatever was typed into the section's fields (a received amount, an expense
 * half written) is put back into the redrawn fields, and the field being
 * typed in keeps the focus and its caret.
 */
function redibujarDesdeFuera() {
  const app = document.getElementById('app');
  if (!app || app.style.display === 'none') return;
  if (_pulsando && Date.now() - _pulsando < 2000) {
    if (!_redibujoEnEspera) redibujarEn(2100);
    return;
  }
  clearTimeout(_redibujoEnEspera);
  _redibujoEnEspera = 0;
  const main = document.getElementById('main');
  const escrito = [];
  if (main) {
    main.querySelectorAll('input[id], textarea[id], select[id]').forEach((el) => {
      if (!_tecleados.has(el) || /** @type {HTMLInputElement} */ (el).type === 'file') return;
      const c = /** @type {HTMLInputElement} */ (el);
      escrito.push({ id: c.id, value: c.value, checked: c.checked });
    });
  }
  const activo = /** @type {HTMLInputElement|null} */ (document.activeElement);
  const foco = activo && main && main.contains(activo) && activo.id ? activo.id : '';
  let caret = null;
  try { caret = foco ? [activo.selectionStart, activo.selectionEnd] : null; } catch (e) { /* no caret in this kind of field */ }
  _dibujoDeFuera = true;
  try { render(); } finally { _dibujoDeFuera = false; }
  for (const x of escrito) {
    const el = /** @type {HTMLInputElement|null} */ (document.getElementById(x.id));
    if (!el || !main || !main.contains(el)) continue;
    if (el.type === 'checkbox' || el.type === 'radio') el.checked = x.checked;
    else el.value = x.value;
    _tecleados.add(el);
  }
  const nuevo = /** @type {HTMLInputElement|null} */ (foco ? document.getElementById(foco) : null);
  if (nuevo && main && main.contains(nuevo)) {
    nuevo.focus();
    try { if (caret && caret[0] != null) nuevo.setSelectionRange(caret[0], caret[1]); } catch (e) { /* no caret in this kind of field */ }
  }
}

/**
 * Rebuilds the navigation and the current section. A view either returns its
 * markup (placed into #main) or fills #main itself; a section whose view is
 * not there shows its heading only.
 */
function render() {
  if (!Array.isArray(S.cart)) S.cart = [];
  cart = S.cart;
  pintarNav();
  paintSoundTop();
  const main = document.getElementById('main');
  const view = vistaDe(section);
  if (view && historialCargando() && SECCIONES_CON_HISTORIAL.includes(section)) {
    // Drawn again once the older sales are in (arrancarAlmacen).
    main.innerHTML = '<h2>' + esc(section) + '</h2><div class="panel"><p class="cargandoHistorial">Cargando…</p>' +
      '<p class="muted">Se están leyendo las ventas de los meses anteriores. Ventas, Productos y el carrito ya funcionan.</p></div>';
  } else if (view) {
    const html = view();
    if (typeof html === 'string') main.innerHTML = html;
  } else {
    main.innerHTML = '<h2>' + esc(section) + '</h2>';
  }
  centrarNav();
  despuesDeVista(main);
}

function pintarNav() {
  const nav = document.getElementById('nav');
  if (!nav) return;
  nav.innerHTML = SECCIONES.map((s) => {
    const label = s === 'Ventas' && cart.length > 0 ? 'Ventas (' + cart.length + ')' : s;
    return '<button class="' + (s === section ? 'on' : '') + '" onclick="go(\'' + s + '\')">' + label + '</button>';
  }).join('');
}

/**
 * Measured once the view is drawn: measured before, the page's layout took in
 * the section about to be replaced too, on every tap.
 */
function centrarNav() {
  const nav = document.getElementById('nav');
  if (!nav) return;
  ajustarNav();
  // On a phone the bar scrolls sideways: the current section is brought to its middle.
  const on = /** @type {HTMLElement|null} */ (nav.querySelector('button.on'));
  if (on && nav.scrollWidth > nav.clientWidth) nav.scrollLeft = on.offsetLeft - (nav.clientWidth - on.offsetWidth) / 2;
}

/** Keeps the sticky navigation right under the sticky header, whatever its height. */
function ajustarNav() {
  const top = document.getElementById('top'), nav = document.getElementById('nav');
  if (top && nav) nav.style.top = (top.offsetHeight || 0) + 'px';
}

/** The header's sound button: 🔊 on, 🔇 off. */
function paintSoundTop() {
  const b = document.getElementById('soundTop');
  if (b) b.textContent = S.sound ? '🔊' : '🔇';
}

// Touch-ups every view gets once it has drawn.
function despuesDeVista(main) {
  const t = /** @type {HTMLInputElement|null} */ (document.getElementById('tasa2'));
  if (t) t.value = enCampo(S.tasa);
  main.querySelectorAll('.muted').forEach((el) => {
    if (el.textContent === 'o $ 0,00 por unidad') el.textContent = 'precio por unidad al vender';
  });
  if (section === 'Proveedores') botonesTelefono(main);
}

/** Each supplier card gets one button to put or change that supplier's phone. */
function botonesTelefono(main) {
  main.querySelectorAll('.card').forEach((card) => {
    if (card.querySelector('.phoneBtn')) return;
    const h = card.querySelector('h1,h2,h3,h4');
    if (!h) return;
    const sup = lista(S.suppliers).find((s) => s && s.name === h.textContent.trim());
    if (!sup) return;
    const b = document.createElement('button');
    b.className = 'big phoneBtn';
    b.textContent = (sup.phone ? 'Cambiar teléfono de ' : 'Poner teléfono de ') + sup.name;
    b.onclick = () => {
      supplierForm(sup.id);
      setTimeout(() => {
        const f = /** @type {HTMLInputElement|null} */ (document.querySelector('#modalBox input[type=tel]'));
        if (f) { f.focus(); if (f.scrollIntoView) f.scrollIntoView({ block: 'center' }); }
      }, 80);
    };
    card.appendChild(b);
  });
}

/** Salir in the header: the sign-out, or at least back to the sign-in screen. */
function salirDesdeCabecera() {
  salirPrograma();
}

/** Puts the version badge and Salir back into the header if something removed them. */
function repararCabecera() {
  const top = document.getElementById('top');
  if (!top) return;
  let badge = top.querySelector('.verBadge');
  if (!badge) {
    badge = document.createElement('span');
    badge.className = 'verBadge';
    const brand = top.querySelector('.brand') || top;
    brand.appendChild(badge);
  }
  if (badge.textContent !== VERSION_TXT) badge.textContent = VERSION_TXT;
  if (!document.getElementById('salirTop')) {
    const b = document.createElement('button');
    b.id = 'salirTop';
    b.className = 'hdrBtn';
    b.title = 'Salir y volver a la pantalla de la contraseña';
    b.textContent = 'Salir';
    b.onclick = salirDesdeCabecera;
    top.appendChild(b);
  }
}

function repararBadgeTexto() {
  document.querySelectorAll('.verBadge').forEach((b) => { if (b.textContent !== VERSION_TXT) b.textContent = VERSION_TXT; });
}
