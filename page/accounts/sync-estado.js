// Cloud sync: the status line under the header. Its texts (offline, pending,
// "todo sincronizado", what the service refused), the pending flag it shows
// (kept in local storage, so a reload shows it at once) and its colours.

const PENDING_KEY = 'tormelin_pending_sync';

const MSG_SIN_INTERNET = 'Sin internet: sigue trabajando normal. Todo se guarda en este equipo y se sube solo cuando vuelva el internet.';
const MSG_SIN_INTERNET_PENDIENTE = MSG_SIN_INTERNET + ' (Pendiente por subir)';

/** True while local changes wait to be uploaded (the same as `tormelin_pending_sync`). */
var __tormelinPendingSync = false;

function ponerPendiente(p) {
  __tormelinPendingSync = !!p;
  try { localStorage.setItem(PENDING_KEY, p ? '1' : '0'); } catch (e) { /* shown from memory */ }
}

/** "Subiendo 3.200 de 10.364…": the progress of a large pass. */
function mensajeAvance(hechos, total) {
  return 'Subiendo ' + hechos.toLocaleString('es-VE') + ' de ' + total.toLocaleString('es-VE') + '…';
}

/**
 * Why a pass ended without the server taking everything, in short: a server
 * that refuses for now (resource exhausted) or fails (internal) is no lost
 * connection, and the owner is told so.
 */
function mensajeFalloPase(code) {
  const porque = code === 'resource-exhausted' ? 'el servidor no da abasto en este momento'
    : code === 'internal' || code === 'unknown' ? 'el servidor tuvo una falla' : '';
  if (!porque) {
    return 'Sin internet o el servidor no respondió (' + (code || 'sin conexión') + '): sigue trabajando normal. Todo se guarda en este equipo y se sube solo cuando vuelva el internet. (Pendiente por subir)';
  }
  return 'No sincronizado: ' + porque + ' (' + code + '). Sigue trabajando normal: todo se guarda en este equipo y se vuelve a intentar solo. (Pendiente por subir)';
}

function pendienteGuardado() {
  try { return localStorage.getItem(PENDING_KEY) === '1'; } catch (e) { return __tormelinPendingSync; }
}

/** Whether local changes wait to be uploaded; stores the flag and, offline, says so. */
function checkPending() {
  if (!syncActiva()) return false;
  if (!almacenAbierto() || !_sync.meta) return false;
  const p = hayAlgoQueSubir();
  ponerPendiente(p);
  if (p && __tormelinUnlocked && !navigator.onLine) setOnlineMsg(MSG_SIN_INTERNET_PENDIENTE);
  return p;
}

/** Said while what this device sent is answered but not yet heard back from the server by every listener. */
const MSG_ESPERA_CONFIRMAR = 'esperando que el servidor confirme lo subido…';

/** A write of `lista` leaves now: "todo sincronizado" waits until that list's listener hears the server again. */
function enviando(lista) { _sync.enviadoEn[lista] = Date.now(); }

/**
 * The listener of `lista` had an answer from the server with none of this
 * device's writes pending (or the server said it missed nothing). A status
 * that waited for it says where things stand at the loop's next quick look
 * (vueltaPronta: the pass with nothing to send), within half a second.
 */
function oidoDelServidor(lista, cuando = Date.now()) {
  _sync.oidoEn[lista] = Math.max(_sync.oidoEn[lista] || 0, cuando);
}

/** Lists whose listener has not heard the server since the start, or since this device last wrote to them. */
function listasSinConfirmar() {
  return [...LISTAS_NUBE, 'settings'].filter((l) => !_sync.servidor.has(l) || (_sync.enviadoEn[l] || 0) > (_sync.oidoEn[l] || 0));
}

/**
 * The status once nothing waits here. "todo sincronizado ✓" only when every
 * listener has heard the server since this device's last write to its list:
 * an answer to a write says the server took it, not that this device and the
 * cloud agree (a listener gone quiet would miss the other device's records);
 * and, after a start, once a comparison with the cloud agreed (sync-cotejo.js).
 */
function mensajeCompleto(u) {
  const email = (u && u.email) || '';
  const n = _sync.rechazados.size;
  if (!n && listasSinConfirmar().length) return 'Online conectado: ' + email + ' · ' + MSG_ESPERA_CONFIRMAR;
  if (!n && !cotejoAcordado()) return 'Online conectado: ' + email + ' · ' + MSG_COTEJANDO;
  if (!n) return 'Online conectado: ' + email + ' · todo sincronizado ✓';
  const uno = _sync.rechazados.values().next().value;
  const porque = uno.grande ? 'demasiado grande' : uno.code || 'rechazado';
  const cuando = rechazoDelRegistro(uno) ? 'cuando cambie' : 'solo en un minuto';
  return 'Online conectado: ' + email + ' · no se pudo subir ' + (n === 1 ? '1 registro' : n + ' registros') +
    ': el servidor no lo aceptó (' + porque + '). Se queda guardado en este equipo y se vuelve a intentar ' + cuando + '.';
}

/** The status bar under the header: the status message, and its colour by what it says. */
function pintarEstado() {
  const app = document.getElementById('app');
  if (!app) return;
  const pendiente = pendienteGuardado();
  let barra = document.getElementById('onlineStatus');
  if (!barra) {
    barra = document.createElement('div');
    barra.id = 'onlineStatus';
    barra.style.cssText = 'font-weight:bold;text-align:center;padding:10px 14px;border-radius:12px;margin:8px 12px 0;line-height:1.35';
    barra.textContent = __tormelinSyncMsg || (pendiente ? 'Pendiente por subir: se sube solo cuando vuelva el internet.'
      : 'Se guarda en este equipo y se sincroniza con internet.');
    const top = document.getElementById('top');
    if (top && top.parentNode === app) top.after(barra); else app.insertBefore(barra, app.firstChild);
  }
  const enLinea = navigator.onLine;
  let t = barra.textContent;
  if (!enLinea && app.style.display !== 'none' && !t.startsWith('Sin internet')) t = pendiente ? MSG_SIN_INTERNET_PENDIENTE : MSG_SIN_INTERNET;
  else if (pendiente && enLinea && t.includes('todo sincronizado')) t = 'Subiendo cambios pendientes…';
  if (t !== barra.textContent) barra.textContent = t;
  let color;
  if (t.includes('todo sincronizado') && !pendiente) color = ['#e2f6e8', '#0a5c33', '#0a7a42'];
  else if (!enLinea || pendiente || t.includes('no se pudo') || t.includes('Pendiente') || t.includes('Sin internet')) color = ['#fff3cd', '#7a5200', '#d9a400'];
  else color = ['#eef6ff', '#144a7a', '#7ab3e0'];
  barra.style.background = color[0];
  barra.style.color = color[1];
  barra.style.border = '2px solid ' + color[2];
}
