// The owner's key ("clave de la dueña"): a second secret of the owner's that
// every deletion asks for, so that workers sell but only the owner deletes.
// Only a salted verifier is kept, inside the store record, so a key set on
// one device holds on every device of the shop. The owner sets it proving
// her account password against this device's offline verifier, changes it
// knowing the current one, and recovers it through the account's reset mail.

/** While the clock is before this time guarded actions run without asking. Memory only: a reload ends it. */
var _ownerOkUntil = 0;
/** The one action that the open dialog runs once authorised; each request replaces it. */
var _ownerCb = null;
/** Numbers the dialogs of the key, so a check that ends after its dialog was closed or replaced does nothing. */
var _ownerDialogN = 0;

const OWNER_WHO = 'duena';
const OWNER_WINDOW_MS = 5 * 60 * 1000;
const OWNER_RESET_KEY = 'tormelin_owner_reset_pending';
const OWNER_WRONG_KEY = 'Esa no es la clave de la dueña. No se eliminó nada. Si se te olvidó, toca <b>OLVIDÉ LA CLAVE DE LA DUEÑA</b> y te llega el enlace a tu correo.';

// ---------------------------------------------------------------- verifiers

/** A key exists when the record's verifier has a non-empty hash. */
function ownerKeyExists() {
  const v = S.ownerKeyVerifier;
  return !!(v && typeof v === 'object' && v.hash);
}

/**
 * Checks typed text against a verifier (the owner key's or the offline one):
 * false when the verifier lacks hash or salt or the text is empty.
 */
async function checkVerifier(v, who, text) {
  if (!v || typeof v !== 'object' || !v.hash || !v.salt || !text) return false;
  return (await tormelinDigest(v.method || 'fnv', v.salt, who, text)) === v.hash;
}

/** A new owner-key verifier for the key: new salt, "sha256" where the browser can. */
async function makeKeyVerifier(key) {
  const method = hasSha256() ? 'sha256' : 'fnv';
  const salt = newSalt();
  return { salt, method, hash: await tormelinDigest(method, salt, OWNER_WHO, key), updatedAt: Date.now() };
}

// ---------------------------------------------------------------- recovery state

/** The reset request of this device, or null. */
function readResetRequest() {
  try {
    const r = JSON.parse(localStorage.getItem(OWNER_RESET_KEY) || 'null');
    return r && typeof r === 'object' ? r : null;
  } catch (e) { return null; }
}

function writeResetRequest(r) {
  try { localStorage.setItem(OWNER_RESET_KEY, JSON.stringify(r)); } catch (e) { /* the owner can ask again */ }
}

/**
 * Whether the recovery is done: a request and an offline verifier for the same
 * address, the verifier replaced since the mail. Every online sign-in replaces
 * the verifier, so where the request kept the old verifier's salt and method it
 * also takes a sign-in whose password no longer matches that old verifier:
 * the workers know the sign-in password, the new one comes only by mail.
 */
function ownerResetDone() {
  const r = readResetRequest();
  const v = readOfflineVerifier();
  if (!r || !v || !r.email || r.email !== v.email) return false;
  if (String(v.hash || '') === String(r.oldHash || '')) return false;
  if (r.salt && r.method) return !!r.changedAt;
  return true;
}

/**
 * Called by every successful online sign-in with the password that was used:
 * marks a pending recovery of that account as done once the password differs
 * from the one the verifier held when the mail was sent. Never fails outward.
 */
async function ownerResetSignIn(email, password) {
  try {
    const r = readResetRequest();
    if (!r || !r.salt || !r.method || r.changedAt) return;
    if (String(email == null ? '' : email).trim().toLowerCase() !== r.email) return;
    const misma = await tormelinDigest(r.method, r.salt, r.email, password) === r.oldHash;
    if (misma) return;
    const ahora = readResetRequest();
    if (ahora && ahora.at === r.at) writeResetRequest({ ...ahora, changedAt: Date.now() });
  } catch (e) { /* the recovery simply stays pending */ }
}

// ---------------------------------------------------------------- asking

/**
 * Runs `action` once the owner authorises it: after the key (or after setting
 * one), or inside an open window at once. A deletion passes `op.pregunta`,
 * which names what goes ("¿Eliminar el gasto «Hielo» de $ 2,50?"): the ask
 * dialog shows it, and inside the window it is asked on its own, so every
 * deletion asks once. Returns at once.
 * @param {Function} action @param {string} [title] heads the dialogs
 * @param {string|{pregunta?: string, si?: string, why?: string}} [op] the ask dialog's line on what the key is
 *   for (markup; or `why`), the question (markup) and its yes button
 */
function askOwnerKey(action, title, op) {
  const { pregunta = '', si = 'Sí, eliminar', why = '' } = typeof op === 'string' ? { why: op } : (op || {});
  const preguntar = () => showConfirm(esc(title || 'Clave de la dueña'), pregunta, si, action);
  if (Date.now() < _ownerOkUntil) { if (pregunta) preguntar(); else action(); return; }
  // Setting a key names nothing: the question comes after it.
  _ownerCb = pregunta ? preguntar : action;
  if (ownerResetDone()) {
    ownerSetDialog('Pon tu clave de la dueña nueva', 'Ya entraste con tu contraseña nueva del correo. Ahora pon tu clave de la dueña nueva.');
  } else if (!ownerKeyExists()) {
    ownerSetDialog('Poner la clave de la dueña', 'Para eliminar se necesita la clave de la dueña. La pones tú misma, una sola vez, y nadie más la conoce.');
  } else {
    _ownerCb = action;
    ownerAskDialog(title || 'Clave de la dueña', why, pregunta);
  }
}

function takeOwnerCb() {
  const cb = _ownerCb;
  _ownerCb = null;
  return cb;
}

// ---------------------------------------------------------------- dialog pieces

/** Opens one of the key's dialogs; its first field takes the focus shortly after. */
function ownerDialog(inner) {
  const n = ++_ownerDialogN;
  openModal('<div class="scanBox ownerBox" data-owner="' + n + '">' + logoHTML(96) + inner + '</div>');
  setTimeout(() => {
    if (!ownerDialogOpen(n)) return;
    const f = /** @type {HTMLInputElement|null} */ (document.querySelector('#modalBox .ownerBox input'));
    if (f) try { f.focus(); } catch (e) { /* not focusable now */ }
  }, 60);
  return n;
}

/** Whether dialog n still shows (not cancelled, not replaced by another screen). */
function ownerDialogOpen(n) {
  const m = document.getElementById('modal');
  return !!(m && m.style.display !== 'none' && document.querySelector('#modalBox .ownerBox[data-owner="' + n + '"]'));
}

function ownerDialogNow() {
  const box = document.querySelector('#modalBox .ownerBox');
  return box ? Number(box.getAttribute('data-owner')) : 0;
}

/** A labelled secret field with its Ver button. */
function ownerField(id, label, placeholder, extra) {
  return '<label for="' + id + '">' + label + '</label>' +
    '<div class="ownerField"><input id="' + id + '" type="password" placeholder="' + placeholder + '" autocomplete="off"' + (extra || '') + '>' +
    '<button type="button" class="ownerVer" onclick="ownerToggleVer(this)">Ver</button></div>';
}

/** "Ver" / "Ocultar": shows or hides the field beside the button. */
function ownerToggleVer(btn) {
  const f = btn.parentNode.querySelector('input');
  if (!f) return;
  f.type = f.type === 'password' ? 'text' : 'password';
  btn.textContent = f.type === 'text' ? 'Ocultar' : 'Ver';
  try { f.focus(); } catch (e) { /* not focusable now */ }
}

function ownerValue(id) {
  const f = /** @type {HTMLInputElement|null} */ (document.getElementById(id));
  return f ? f.value : '';
}

function ownerMsg(html) {
  const m = document.getElementById('ownerMsg');
  if (m) m.innerHTML = html;
}

const OWNER_MSG_LINE = '<div id="ownerMsg" class="ownerMsg"></div>';

// ---------------------------------------------------------------- the dialogs

function ownerAskDialog(title, why, pregunta) {
  ownerDialog('<h2>' + esc(title) + '</h2>' +
    (pregunta ? '<p class="ownerPregunta"><b>' + pregunta + '</b></p>' : '') +
    '<p>' + (why || 'Para eliminar se necesita la clave de la dueña.') + '</p>' +
    ownerField('ownerKey', 'Clave de la dueña', 'Clave de la dueña',
      ' onkeydown="if (event.key === \'Enter\') { event.preventDefault(); ownerAuthorize(); }"') +
    '<button type="button" class="big danger" onclick="ownerAuthorize()">Autorizar</button>' +
    '<button type="button" class="big soft" onclick="closeModal()">Cancelar</button>' +
    '<button type="button" class="big ownerForgot" onclick="ownerRecoverDialog()">OLVIDÉ LA CLAVE DE LA DUEÑA</button>' +
    '<small>¿La quieres cambiar? <a href="#" onclick="ownerChangeDialog(); return false;">Cambiar la clave de la dueña</a></small>' +
    OWNER_MSG_LINE);
}

/** Autorizar: a correct key lets the waiting action through, once; no window opens. */
async function ownerAuthorize() {
  const n = ownerDialogNow();
  let ok = false;
  try { ok = await checkVerifier(S.ownerKeyVerifier, OWNER_WHO, ownerValue('ownerKey')); } catch (e) { ok = false; }
  if (!ownerDialogOpen(n)) return;
  if (!ok) { ownerMsg(OWNER_WRONG_KEY); return; }
  const cb = takeOwnerCb();
  closeModal();
  sndPip();
  if (cb) cb();
}

function ownerSetDialog(title, text) {
  ownerDialog('<h2>' + esc(title) + '</h2><p>' + esc(text) + '</p>' +
    ownerField('ownerPass', 'Tu contraseña online (la del correo)', 'Contraseña online') +
    ownerField('ownerNew', 'Clave nueva de la dueña (para eliminar)', 'Clave de la dueña') +
    '<small>Esta clave es solo tuya, distinta a la de entrar. Los trabajadores no la necesitan. Si se te olvida, te llega un enlace a tu correo.</small>' +
    '<button type="button" class="big green" onclick="ownerSaveNewKey()">Guardar clave de la dueña</button>' +
    '<button type="button" class="big soft" onclick="closeModal()">Cancelar</button>' +
    OWNER_MSG_LINE);
}

const charCount = (t) => Array.from(t).length;

/** Guardar clave de la dueña: proves the account password, stores the key, opens the window, runs the waiting action. */
async function ownerSaveNewKey() {
  const n = ownerDialogNow();
  const pass = ownerValue('ownerPass');
  const key = ownerValue('ownerNew');
  if (!pass || !key) { ownerMsg('Escribe tu contraseña online y la clave nueva de la dueña.'); return; }
  if (charCount(key) < 4) { ownerMsg('La clave de la dueña debe tener por lo menos 4 letras o números.'); return; }
  const v = readOfflineVerifier();
  if (!v) { ownerMsg('Primero entra una vez con internet con tu correo y tu contraseña. Después pones tu clave de la dueña.'); return; }
  let verifier = null;
  try {
    if (v.email && await checkVerifier(v, v.email, pass)) verifier = await makeKeyVerifier(key);
  } catch (e) { verifier = null; }
  if (!ownerDialogOpen(n)) return;
  if (!verifier) { ownerMsg('Esa no es tu contraseña online. Revísala. Si se te olvidó, sal y toca OLVIDÉ MI CONTRASEÑA.'); return; }
  S.ownerKeyVerifier = verifier;
  try { save(); } catch (e) { /* the save reports its own failure */ }
  try { localStorage.removeItem(OWNER_RESET_KEY); } catch (e) { /* nothing to remove */ }
  _ownerOkUntil = Date.now() + OWNER_WINDOW_MS;
  const cb = takeOwnerCb();
  closeModal();
  sndPip();
  showNotice('Clave de la dueña guardada', 'Ya quedó tu clave de la dueña. Se sincroniza sola al teléfono y la computadora. Si se te olvida, toca <b>OLVIDÉ LA CLAVE DE LA DUEÑA</b> y te llega el enlace a tu correo.');
  // The action's own screen or notice then replaces this notice.
  if (cb) setTimeout(cb, 400);
}

function ownerChangeDialog() {
  ownerDialog('<h2>Cambiar la clave de la dueña</h2>' +
    ownerField('ownerOld', 'Clave actual de la dueña', 'Clave actual') +
    ownerField('ownerNew', 'Clave nueva de la dueña', 'Clave nueva') +
    '<button type="button" class="big green" onclick="ownerSaveChangedKey()">Guardar clave nueva</button>' +
    '<button type="button" class="big soft" onclick="closeModal()">Cancelar</button>' +
    OWNER_MSG_LINE);
}

/** Guardar clave nueva: replaces the key. It neither runs the waiting deletion nor opens a window. */
async function ownerSaveChangedKey() {
  const n = ownerDialogNow();
  const actual = ownerValue('ownerOld');
  const key = ownerValue('ownerNew');
  if (!actual || !key) { ownerMsg('Escribe la clave actual y la nueva.'); return; }
  if (charCount(key) < 4) { ownerMsg('La clave nueva debe tener por lo menos 4 letras o números.'); return; }
  let verifier = null;
  try {
    if (await checkVerifier(S.ownerKeyVerifier, OWNER_WHO, actual)) verifier = await makeKeyVerifier(key);
  } catch (e) { verifier = null; }
  if (!ownerDialogOpen(n)) return;
  if (!verifier) { ownerMsg('Esa no es la clave actual de la dueña. No se cambió nada.'); return; }
  S.ownerKeyVerifier = verifier;
  try { save(); } catch (e) { /* the save reports its own failure */ }
  // The deletion that opened the ask dialog is repeated by the owner, never run from here.
  _ownerCb = null;
  closeModal();
  sndPip();
  showNotice('Clave cambiada', 'Ya quedó la clave nueva de la dueña. Se sincroniza sola al teléfono y la computadora.');
}

function ownerRecoverDialog() {
  const v = readOfflineVerifier();
  ownerDialog('<h2>Olvidé la clave de la dueña</h2>' +
    '<p>Te mandamos un enlace a <b>tu correo</b>. Nadie más tiene que ver con esto.</p>' +
    '<label for="ownerMail">Correo de la dueña</label>' +
    '<input id="ownerMail" type="email" placeholder="Tu correo" autocomplete="username" value="' + esc((v && v.email) || '') + '">' +
    '<button type="button" id="ownerSend" class="big danger" onclick="ownerSendRecovery(this)">Enviarme el enlace a mi correo</button>' +
    '<button type="button" class="big soft" onclick="closeModal()">Cancelar</button>' +
    OWNER_MSG_LINE +
    '<div class="ownerSteps"><b>Así se recupera:</b>' +
      '<div>1. Abre el enlace que te llega al correo y pon una contraseña online nueva.</div>' +
      '<div>2. Entra al programa con tu correo y esa contraseña nueva.</div>' +
      '<div>3. Al eliminar, el programa te deja poner tu clave de la dueña nueva.</div></div>');
}

/** Enviarme el enlace a mi correo: the account's reset mail, then the reset request is kept. */
async function ownerSendRecovery(btn) {
  const email = ownerValue('ownerMail').trim().toLowerCase();
  if (!email || !email.includes('@') || email.startsWith('@')) { ownerMsg('Escribe tu correo.'); return; }
  if (!navigator.onLine) { ownerMsg('Para enviar el enlace hace falta internet. Cuando vuelva, toca otra vez.'); return; }
  btn.disabled = true;
  btn.textContent = 'Enviando…';
  try {
    const v = readOfflineVerifier();
    const r = await fetch(tormelinIdentityUrl('/v1/accounts:sendOobCode'), {
      method: 'POST', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ requestType: 'PASSWORD_RESET', email }),
    });
    if (!r.ok) throw new Error('estado ' + r.status);
    const propio = !!(v && v.email === email && v.hash);
    const pedido = { email, oldHash: propio ? String(v.hash) : '', at: Date.now() };
    // The verifier standing now tells, at a later sign-in, whether the password really changed.
    if (propio && v.salt) Object.assign(pedido, { salt: String(v.salt), method: String(v.method || 'fnv') });
    writeResetRequest(pedido);
    ownerMsg('Listo: si ese correo está registrado, te llegará un enlace. Revisa también spam. Pon tu contraseña online nueva, entra al programa con ella y podrás poner tu clave de la dueña nueva.');
  } catch (e) {
    ownerMsg('No se pudo enviar. Revisa el correo y tu internet, y toca otra vez.');
  } finally {
    btn.disabled = false;
    btn.textContent = 'Enviarme el enlace a mi correo';
  }
}

// ---------------------------------------------------------------- owner panel

/** "Panel de la dueña" at the top of Reportes: behind the key, like a deletion. */
function ownerPanel() {
  askOwnerKey(ownerPanelShow, 'Panel de la dueña');
}

function ownerPanelShow() {
  openModal('<div class="notice ownerPanel">' + logoHTML(110) + '<h2>Panel de la dueña</h2>' +
    '<div class="noticeMsg">Todo está en esta misma aplicación: ventas, gastos, inventario, fiados, proveedores y reportes.</div>' +
    '<button type="button" class="big green full" onclick="ownerPanelWindow()">Autorizar eliminar por 5 minutos</button>' +
    '<button type="button" class="big gold full" onclick="entregarCrearContrasena()">Entregar el programa: crear contraseña nueva</button>' +
    '<button type="button" class="big soft full" onclick="closeModal()">Cancelar</button></div>');
}

function ownerPanelWindow() {
  _ownerOkUntil = Date.now() + OWNER_WINDOW_MS;
  closeModal();
  showNotice('Panel de la dueña', 'Ya puedes eliminar por 5 minutos.');
}
