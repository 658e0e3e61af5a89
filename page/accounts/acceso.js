// The owner's sign-in: the login screen, online sign-in through the cloud
// service, offline sign-in against a salted verifier kept on this device,
// the password-reset mail, and Salir. The password itself is never stored.

/** True once a sign-in has opened the app; false at start, after Salir, and when the cloud reports no user. */
var __tormelinUnlocked = false;
/** True only while the app was opened by the offline sign-in. */
var __tormelinOfflineUnlocked = false;
/** Cleared at every report of the sign-in observer; synchronisation ensures the store again. */
var _storeEnsured = false;
/**
 * Grows at every Salir and every sign-in: Salir signs out of the cloud only
 * after its last upload (up to 10 s), and by then the owner may have signed
 * in again, whose session that late sign-out must not end.
 */
var _salidas = 0;
/** The cloud sign-out of the last Salir, while it waits on the last upload (resolved when done). */
var _salidaNube = Promise.resolve();

const VERIFIER_KEY = 'tormelin_offline_verifier';
// The maker's support line (chat service number, digits only, with country code).
const SOPORTE_NUMERO = (typeof TORMELIN_CONFIG === 'object' && TORMELIN_CONFIG && TORMELIN_CONFIG.soporte) || '584141234567';

const MSG_OFFLINE_ENTRADA = 'Sin internet: entraste con tu contraseña. Sigue trabajando normal; todo se guarda en este equipo y se sube solo cuando vuelva el internet.';
const MSG_OFFLINE_SIN_CUENTA = 'Sin internet y este equipo todavía no conoce esa cuenta: la primera vez hay que entrar con internet. Después podrás entrar sin internet con tu misma contraseña.';
const MSG_ENTRA = 'Entra con el correo y la contraseña de la dueña.';
/** Opened offline and no cloud session: nothing goes up until the owner signs in with internet. */
const MSG_SIN_SESION_NUBE = 'Sigue trabajando normal: todo se guarda en este equipo y se sube solo cuando vuelva el internet. Si con internet no sube, toca Salir y entra otra vez.';

// ---------------------------------------------------------------- digest

/** Whether the browser offers the Web Crypto digest and a text encoder. */
function hasSha256() {
  try {
    return typeof TextEncoder === 'function' && !!(window.crypto && window.crypto.subtle && typeof window.crypto.subtle.digest === 'function');
  } catch (e) { return false; }
}

/**
 * The fall-back hash ("fnv" tag): cyrb53's seeds and multipliers, 3000 passes
 * over the text, each code unit mixed into both halves which are then rotated.
 * @returns {string} h2 and h1 in unpadded lower-case hex, joined by ":"
 */
function fallbackHash(text) {
  let h1 = 0xdeadbeef | 0, h2 = 0x41c6ce57 | 0;
  for (let pass = 0; pass < 3000; pass++) {
    for (let i = 0; i < text.length; i++) {
      const c = text.charCodeAt(i);
      h1 = Math.imul(h1 ^ c, 2654435761);
      h2 = Math.imul(h2 ^ c, 1597334677);
      h1 = (h1 << 13) | (h1 >>> 19);
      h2 = (h2 << 11) | (h2 >>> 21);
    }
  }
  return (h2 >>> 0).toString(16) + ':' + (h1 >>> 0).toString(16);
}

/**
 * Digest of a secret for a verifier: salt + "|" + who (trimmed, lower-cased)
 * + "|" + the secret as typed. SHA-256 hex for "sha256" where the browser can,
 * the fall-back hash in every other case.
 */
async function tormelinDigest(method, salt, who, password) {
  const text = String(salt) + '|' + String(who == null ? '' : who).trim().toLowerCase() + '|' + String(password == null ? '' : password);
  if (method === 'sha256' && hasSha256()) {
    const buf = await window.crypto.subtle.digest('SHA-256', new TextEncoder().encode(text));
    return Array.from(new Uint8Array(buf), (b) => b.toString(16).padStart(2, '0')).join('');
  }
  return fallbackHash(text);
}

/** 32 hex digits from 16 random bytes; without a random source, time and base-36 noise. */
function newSalt() {
  try {
    if (window.crypto && typeof window.crypto.getRandomValues === 'function') {
      const b = window.crypto.getRandomValues(new Uint8Array(16));
      return Array.from(b, (x) => x.toString(16).padStart(2, '0')).join('');
    }
  } catch (e) { /* fall through */ }
  return String(Date.now()) + Math.random().toString(36).slice(2) + Math.random().toString(36).slice(2);
}

/** The stored offline verifier, or null when missing or unreadable. */
function readOfflineVerifier() {
  try {
    const v = JSON.parse(localStorage.getItem(VERIFIER_KEY) || 'null');
    return v && typeof v === 'object' ? v : null;
  } catch (e) { return null; }
}

/** Makes and stores a new verifier (new salt every time). Never fails outward. */
async function tormelinSaveOfflineVerifier(email, password) {
  try {
    const method = hasSha256() ? 'sha256' : 'fnv';
    const salt = newSalt();
    const hash = await tormelinDigest(method, salt, email, password);
    localStorage.setItem(VERIFIER_KEY, JSON.stringify({
      email: String(email == null ? '' : email).trim().toLowerCase(), salt, method, hash, savedAt: Date.now(),
    }));
  } catch (e) { /* storage full or refused: this device just cannot sign in offline yet */ }
}

/** Offline sign-in: opens the app when the password matches this device's verifier for that e-mail. */
async function tormelinOfflineLogin(email, password) {
  try {
    const v = readOfflineVerifier();
    if (!v || !v.hash || !v.salt) return false;
    if (String(email == null ? '' : email).trim().toLowerCase() !== v.email) return false;
    const h = await tormelinDigest(v.method || 'fnv', v.salt, email, password);
    if (h !== v.hash) return false;
  } catch (e) { return false; }
  _salidas++;
  __tormelinUnlocked = true;
  __tormelinOfflineUnlocked = true;
  enterAppV15();
  setOnlineMsg(MSG_OFFLINE_ENTRADA);
  return true;
}

// ---------------------------------------------------------------- online

/**
 * Why the sign-in failed, in words the shop reads: never the service's code.
 * Newer accounts answer a wrong password and an unknown e-mail alike
 * ("invalid-credential"), so as not to tell which e-mails exist.
 * @param {string} code the service's error code, '' when the service was not reached
 */
function motivoSinEntrar(code) {
  const porCodigo = {
    'auth/wrong-password': 'La contraseña no es correcta.',
    'auth/user-not-found': 'No hay ninguna cuenta con ese correo. Revisa cómo está escrito.',
    'auth/invalid-credential': 'El correo o la contraseña no son correctos.',
    'auth/invalid-login-credentials': 'El correo o la contraseña no son correctos.',
    'auth/invalid-email': 'Ese correo está mal escrito. Debe ser como nombre@gmail.com.',
    'auth/missing-password': 'Escribe tu contraseña.',
    'auth/user-disabled': 'Esta cuenta está desactivada. Habla con quien te instaló el programa.',
    'auth/too-many-requests': 'Hubo demasiados intentos seguidos. Espera unos minutos y vuelve a intentar.',
    'auth/network-request-failed': 'No hubo conexión con el servicio de cuentas, y este equipo no reconoce esa contraseña sin internet. Revisa el internet y vuelve a intentar.',
  };
  const motivo = porCodigo[code] || (code ? 'Algo falló al revisar la cuenta.' : porCodigo['auth/network-request-failed']);
  return 'No se pudo entrar: ' + motivo + ' Si olvidaste la contraseña, toca OLVIDÉ MI CONTRASEÑA.';
}

/** How long a sign-in may wait on the cloud before the owner is told why and offered to try again. */
const ESPERA_ENTRADA = 20000;
/** Grows at every ENTRAR: an answer that comes after a newer ENTRAR is not that one's. */
let _entradas = 0;

/** Whether the status line still says the sign-in is on its way. */
function entradaEnCurso(t) { return t === 'Entrando…' || /^Online conectado: .* · sincronizando…$/.test(t); }

/**
 * Resolves as `p` does, or rejects with code "sin-respuesta" once `ms` pass
 * with no answer (a service that never answers left ENTRAR waiting for ever).
 * @template T @param {Promise<T>} p @param {number} ms @returns {Promise<T>}
 */
function conPlazo(p, ms) {
  let t;
  const plazo = new Promise((_, mal) => { t = setTimeout(() => mal(Object.assign(new Error('sin respuesta'), { code: 'sin-respuesta' })), ms); });
  return Promise.race([p, plazo]).finally(() => clearTimeout(t));
}

/**
 * Once the app opened after ENTRAR, the status line says "Entrando…" until the
 * cloud answers. Past ESPERA_ENTRADA with no answer it says why, and a
 * "Reintentar" button under it starts the cloud's part again (a new connection,
 * as after the SDK's own failures), without a reload.
 */
function vigilarEntrada() {
  const salida = _salidas;
  setTimeout(() => {
    if (salida !== _salidas || !__tormelinUnlocked || !entradaEnCurso(__tormelinSyncMsg)) return;
    const porque = !navigator.onLine ? 'sin internet'
      : !tormelinCloud ? 'no se pudo abrir la conexión'
        : !_storeEnsured ? 'el servidor no ha confirmado la tienda' : 'el servidor no ha enviado los datos de la tienda';
    setOnlineMsg('La nube no contesta desde hace ' + ESPERA_ENTRADA / 1000 + ' s (' + porque +
      '). Sigue trabajando normal: todo se guarda en este equipo. Toca Reintentar.');
    ofrecerReintento(__tormelinSyncMsg);
  }, ESPERA_ENTRADA);
}

/** The "Reintentar" button under the status line, there while it says `msg`. */
function ofrecerReintento(msg) {
  if (document.getElementById('reintentarNube')) return;
  const b = document.createElement('button');
  b.id = 'reintentarNube';
  b.type = 'button';
  b.className = 'big dark';
  b.textContent = 'Reintentar';
  b.onclick = reintentarNube;
  const barra = document.getElementById('onlineStatus');
  if (barra) barra.after(b); else return;
  const mirar = setInterval(() => {
    if (__tormelinSyncMsg === msg && b.isConnected) return;
    clearInterval(mirar);
    b.remove();
  }, 1000);
}

/** "Reintentar": the cloud's part of the sign-in starts again on a new connection. */
function reintentarNube() {
  const b = document.getElementById('reintentarNube');
  if (b) b.remove();
  setOnlineMsg('Entrando…');
  vigilarEntrada();
  if (tormelinCloud) {
    tormelinCloud.renovadaEn = 0;
    renovarFirestore();
  } else {
    tormelinInitCloud().catch(() => { /* the sync's loop tries again */ });
  }
}

/** ENTRAR: online sign-in, or offline when there is no connection. */
async function tormelinEntrar() {
  const pass = campo('onlinePass');
  if (!pass) { setOnlineMsg('Escribe tu contraseña.'); return; }
  const email = campo('onlineEmail').trim();
  if (!navigator.onLine) {
    if (!(await tormelinOfflineLogin(email, pass))) setOnlineMsg(MSG_OFFLINE_SIN_CUENTA);
    return;
  }
  const intento = ++_entradas;
  setOnlineMsg('Entrando…');
  try {
    await conPlazo((async () => {
      await _salidaNube;
      const c = await tormelinInitCloud();
      if (c) await c.sdk.auth.signInWithEmailAndPassword(c.auth, email, pass);
      return c;
    })(), ESPERA_ENTRADA).then((c) => { if (!c) throw Object.assign(new Error('sin nube'), { sinNube: true }); });
  } catch (e) {
    if (intento !== _entradas) return;
    if (e && e.sinNube) return;
    const code = e && e.code ? String(e.code) : '';
    if (code === 'sin-respuesta') {
      setOnlineMsg('El servicio de cuentas no contestó en ' + ESPERA_ENTRADA / 1000 + ' s. Revisa el internet y toca ENTRAR otra vez.');
      return;
    }
    if (!code || code === 'auth/network-request-failed') {
      if (await tormelinOfflineLogin(email, pass)) return;
    }
    setOnlineMsg(motivoSinEntrar(code));
    return;
  }
  if (intento !== _entradas) return;
  _salidas++;
  __tormelinUnlocked = true;
  __tormelinOfflineUnlocked = false;
  // A pending owner-key recovery counts only once the password differs from the one at mail time.
  ownerResetSignIn(email, pass);
  tormelinSaveOfflineVerifier(email, pass);
  enterAppV15();
  setOnlineMsg('Entrando…');
  vigilarEntrada();
}

/** OLVIDÉ MI CONTRASEÑA: the service mails a link to set a new password. */
async function tormelinOlvide() {
  const email = campo('onlineEmail').trim();
  if (!email) { setOnlineMsg('Escribe tu correo.'); return; }
  if (!navigator.onLine) {
    setOnlineMsg('Para recuperar la contraseña hace falta internet. Cuando vuelva, toca OLVIDÉ MI CONTRASEÑA y te llega el enlace a tu correo.');
    return;
  }
  try {
    const c = await tormelinInitCloud();
    if (!c) return;
    await c.sdk.auth.sendPasswordResetEmail(c.auth, email);
    setOnlineMsg('Si ese correo está registrado, te llegará un enlace para crear una contraseña nueva. Revisa también spam.');
  } catch (e) {
    setOnlineMsg('No se pudo enviar. Revisa el correo y tu internet.');
  }
}

/** The sign-in observer: registered once per connection. */
function tormelinAuthObserver(u) {
  tormelinOnlineUser = u || null;
  _storeEnsured = false;
  // Sync reports its own state; a failure in it must not keep the owner out.
  const llamar = (fn) => { try { fn(); } catch (e) { /* sync reports its own state */ } };
  if (u) {
    __tormelinOfflineUnlocked = false;
    setOnlineMsg('Online conectado: ' + (u.email || '') + ' · sincronizando…');
    llamar(startSync);
    if (__tormelinUnlocked) enterAppV15();
  } else if (__tormelinOfflineUnlocked) {
    setOnlineMsg(MSG_SIN_SESION_NUBE);
    llamar(checkPending);
    llamar(stopSync);
  } else {
    __tormelinUnlocked = false;
    setOnlineMsg(MSG_ENTRA);
    llamar(stopSync);
  }
}

/** Cloud sign-out; offered as `tormelinOnlineSignOut` once the connection exists. */
async function cerrarSesionNube() {
  __tormelinUnlocked = false;
  __tormelinOfflineUnlocked = false;
  try {
    const c = await tormelinInitCloud();
    if (c) await c.sdk.auth.signOut(c.auth);
  } catch (e) { /* the page is locked all the same */ }
}

/** Salir: lock the app, back to the sign-in screen, and sign out of the cloud. */
function salirPrograma() {
  __tormelinOfflineUnlocked = false;
  try { save(); } catch (e) { /* keep going */ }
  try { closeModal(); } catch (e) { /* keep going */ }
  __tormelinUnlocked = false;
  const app = document.getElementById('app');
  if (app) app.style.display = 'none';
  const login = document.getElementById('login');
  if (login) login.style.display = 'flex';
  const pass = /** @type {HTMLInputElement|null} */ (document.getElementById('onlinePass'));
  if (pass) pass.value = '';
  const linea = document.getElementById('onlineMsg');
  if (linea) linea.textContent = 'Saliste. Entra otra vez con tu correo y tu contraseña.';
  try { window.scrollTo(0, 0); } catch (e) { /* no scrolling here */ }
  // Only a page that reached the cloud signs out of it (the sign-out is offered once connected),
  // after one last upload of what this device holds.
  // A sign-in typed meanwhile waits for it: signed out late, it would end the new session.
  const salida = ++_salidas;
  if (typeof window.tormelinOnlineSignOut === 'function') {
    _salidaNube = new Promise((listo) => subirAntesDeSalir(() => {
      if (salida !== _salidas) { listo(); return; }
      Promise.resolve(window.tormelinOnlineSignOut()).then(listo, listo);
    }));
  }
}

/** "Entregar el programa": sign out and tell how the owner sets her own password. */
function entregarCrearContrasena() {
  try { closeModal(); } catch (e) { /* keep going */ }
  salirPrograma();
  showNotice('Entregar el programa',
    '<p>La dueña pone su contraseña ella misma: toca <b>OLVIDÉ MI CONTRASEÑA</b> y en el enlace que llega a <b>su correo</b> pone <b>su contraseña</b>.</p>' +
    '<p>Si se le olvida, la recupera sola con <b>OLVIDÉ MI CONTRASEÑA</b>: le llega el enlace a su correo. Tú no conoces su contraseña.</p>');
}

// ---------------------------------------------------------------- login screen

function chatSoporteUrl() { return chatBase() + '/' + SOPORTE_NUMERO; }

/** The card: side pictures, logo, title with badge, the maker's help line and signature. */
function buildLoginScreen() {
  const login = document.getElementById('login');
  if (!login || document.getElementById('loginCard')) return;
  const lado = (id, key) => {
    const src = asset(key);
    return '<div class="loginSide" id="' + id + '"' + (src ? ' style="background-image:url(\'' + src + '\')"' : '') + '></div>';
  };
  const logo = asset('logo');
  const firma = asset('firma');
  const chat = chatSoporteUrl();
  const numero = '+' + SOPORTE_NUMERO;
  let compacta = false;
  try { compacta = !!(typeof S === 'object' && S && S.mustCreatePass === true); } catch (e) { /* no record */ }
  login.innerHTML = lado('loginSideL', 'lado-izquierdo') +
    '<div id="loginCard"' + (compacta ? ' class="compact"' : '') + '>' +
      (logo ? '<img id="loginLogo" class="loginLogo" src="' + logo + '" alt="Tormelin Store">'
            : '<div id="loginLogo" class="loginLogo noLogo">🏪</div>') +
      '<h1 class="loginTitle">Rarevor e zirezid Tormelin store C.A <span class="verBadge">' + esc(VERSION_TXT) + '</span></h1>' +
      '<div id="loginHelp" class="loginHelp"><b>Quenzil</b>, fundador y dueño del programa<br>Raruvezo ze Dorudu<br>' +
        '¿Necesita ayuda? <a href="' + esc(chat) + '" target="_blank" rel="noopener">WhatsApp ' + esc(numero) + '</a></div>' +
      '<a id="loginFirma" class="loginFirma" href="' + esc(chat) + '" target="_blank" rel="noopener">' +
        (firma ? '<img src="' + firma + '" alt="Firma de Quenzil, fundador y dueño del programa">'
               : '<span class="firmaTexto">Quenzil</span>') + '</a>' +
    '</div>' +
    lado('loginSideR', 'lado-derecho');
}

/** The sign-in box, in its order: title, text, e-mail, password with Ver, ENTRAR, OLVIDÉ, message, notes. */
function buildOnlineBox() {
  const card = document.getElementById('loginCard');
  if (!card || document.getElementById('onlineBox')) return;
  const box = document.createElement('div');
  box.id = 'onlineBox';
  box.innerHTML =
    '<div id="onlineTitle" class="onlineTitle">Entra a tu programa</div>' +
    '<p class="onlineIntro">Rarevor e zirezid Tormelin store C.A · ' + esc(VERSION_TXT) + ' online<br>' +
      'Solo correo y contraseña. Entra con tu correo y tu contraseña. ¿Primera vez o se te olvidó? Toca OLVIDÉ MI CONTRASEÑA y te llega un enlace a tu correo para poner tu contraseña.</p>' +
    '<label for="onlineEmail">Correo de la dueña</label>' +
    '<input id="onlineEmail" type="email" placeholder="Tu correo" autocomplete="username">' +
    '<label for="onlinePass">Contraseña online</label>' +
    '<div id="onlinePassWrap" class="passWrap"><input id="onlinePass" type="password" placeholder="Tu contraseña" autocomplete="current-password"></div>' +
    '<button id="onlineLogin" type="button" class="big">ENTRAR</button>' +
    '<button id="onlineForgot" type="button" class="big">OLVIDÉ MI CONTRASEÑA</button>' +
    '<div id="onlineMsg"></div>';
  card.appendChild(box);
  document.getElementById('onlineLogin').onclick = () => { tormelinEntrar(); };
  document.getElementById('onlineForgot').onclick = () => { tormelinOlvide(); };
  document.getElementById('onlineMsg').textContent = __tormelinSyncMsg;
  ensureBoxPieces();
  ensureOfflineNote();
}

/** Title, the Ver button and the first note: put back if missing (every 1.5 s). */
function ensureBoxPieces() {
  const box = document.getElementById('onlineBox');
  if (!box) return;
  if (!document.getElementById('onlineTitle')) {
    const t = document.createElement('div');
    t.id = 'onlineTitle';
    t.className = 'onlineTitle';
    t.textContent = 'Entra a tu programa';
    box.insertBefore(t, box.firstChild);
  }
  const wrap = document.getElementById('onlinePassWrap');
  if (wrap && !document.getElementById('onlineVer')) {
    const b = document.createElement('button');
    b.id = 'onlineVer';
    b.type = 'button';
    b.textContent = /** @type {HTMLInputElement} */ (document.getElementById('onlinePass')).type === 'text' ? 'Ocultar' : '👁 Ver';
    b.onclick = toggleVerPass;
    wrap.appendChild(b);
  }
  if (!document.getElementById('onlineNote')) {
    const n = document.createElement('div');
    n.id = 'onlineNote';
    n.className = 'onlineNote';
    n.innerHTML = '¿Primera vez? Toca <strong>OLVIDÉ MI CONTRASEÑA</strong>: te llega un enlace a tu correo para poner tu contraseña. Después entra siempre con esa misma contraseña.' +
      '<br>¿Se te olvidó o quieres cambiarla? Toca <strong>OLVIDÉ MI CONTRASEÑA</strong> otra vez. Nadie más conoce tu contraseña.';
    const msg = document.getElementById('onlineMsg');
    if (msg && msg.parentNode === box) msg.after(n); else box.appendChild(n);
  }
}

/** The yellow offline note: put back if missing (every 1.2 s). */
function ensureOfflineNote() {
  const box = document.getElementById('onlineBox');
  if (!box || document.getElementById('offlineNote')) return;
  const n = document.createElement('div');
  n.id = 'offlineNote';
  n.className = 'offlineNote';
  n.innerHTML = 'La primera vez hace falta internet. Después, en este equipo, entras con tu misma contraseña <b>aunque no haya internet</b>: trabajas normal, todo se guarda aquí y <b>se sube solo cuando vuelva el internet</b>.';
  box.appendChild(n);
}

/** "👁 Ver" / "Ocultar": shows or hides the typed password and gives the focus back. */
function toggleVerPass() {
  const f = /** @type {HTMLInputElement|null} */ (document.getElementById('onlinePass'));
  const b = document.getElementById('onlineVer');
  if (!f) return;
  f.type = f.type === 'password' ? 'text' : 'password';
  if (b) b.textContent = f.type === 'text' ? 'Ocultar' : '👁 Ver';
  try { f.focus(); } catch (e) { /* not focusable now */ }
}

var _emailPrefilled = false;
/** Once per page: the verifier's e-mail into an empty e-mail field. Typed text is never replaced. */
function prefillEmail() {
  if (_emailPrefilled) return;
  const f = /** @type {HTMLInputElement|null} */ (document.getElementById('onlineEmail'));
  const v = readOfflineVerifier();
  if (!f || !v || !v.email) return;
  if (!f.value) f.value = v.email;
  _emailPrefilled = true;
}

// The card is drawn now, the box once the document is ready; the cloud
// connection starts at once when a configuration exists.
buildLoginScreen();
(function prepararAcceso() {
  const listo = () => {
    buildLoginScreen();
    buildOnlineBox();
    if (tormelinFirebaseConfig()) tormelinInitCloud().catch(() => { /* ENTRAR tries again */ });
  };
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', listo);
  else listo();
  setInterval(ensureBoxPieces, 1500);
  setInterval(() => { ensureOfflineNote(); prefillEmail(); }, 1200);
})();
