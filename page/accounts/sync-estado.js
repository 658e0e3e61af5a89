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

function mensajeCompleto(u) {
  const email = (u && u.email) || '';
  const n = _sync.rechazados.size;
  if (!n) return 'Online conectado: ' + email + ' · todo sincronizado ✓';
  const uno = _sync.rechazados.values().next().value;
  const porque = uno.grande ? 'demasiado grande' : uno.code || 'rechazado';
  return 'Online conectado: ' + email + ' · no se pudo subir ' + (n === 1 ? '1 registro' : n + ' registros') +
    ': el servidor no lo aceptó (' + porque + '). Se queda guardado en este equipo y se vuelve a intentar cuando cambie.';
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
