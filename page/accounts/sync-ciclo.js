// Cloud sync: what keeps it going. The loop every 3 s (a start when due, a
// pass, the questions to the server), the connection's coming and going, and
// what runs at load: the bookkeeping read, the status line drawn every second.

function vueltaSync() {
  if (tormelinOnlineUser) {
    if (!_sync.iniciado) {
      if (navigator.onLine && tormelinCloud && Date.now() >= _sync.reintentoInicio) startSync();
    } else {
      upload().catch(() => { /* reported by the pass */ });
      if (Object.values(_sync.ausentes).some((a) => a.size)) confirmarAusentes();
      // Not while the window is hidden (a PC left signed in overnight would read all night): at its return.
      if (navigator.onLine && !document.hidden && !_sync.vigilando && Date.now() >= _sync.vigilarEn && nubeVista()) vigilarOyentes();
      else if (navigator.onLine && !document.hidden) cotejar();
    }
  } else if (__tormelinUnlocked) checkPending();
  if (!tormelinCloud && navigator.onLine && tormelinFirebaseConfig() && Date.now() >= _sync.reintentoConexion) {
    _sync.reintentoConexion = Date.now() + 15000;
    tormelinInitCloud().then((c) => { if (c && tormelinOnlineUser && _sync.iniciado) upload(); }, () => { /* the next turn */ });
  }
}

function alVolverInternet() {
  _sync.vigilarEn = Date.now() + VIGILANCIA_DUDA;
  if (__tormelinUnlocked) setOnlineMsg('Volvió el internet: subiendo todo lo guardado…');
  tormelinInitCloud().then((c) => {
    // Opened offline with no cloud session (Salir without internet): nothing goes up until ENTRAR with internet.
    if (c && !tormelinOnlineUser && __tormelinOfflineUnlocked) setOnlineMsg(MSG_SIN_SESION_NUBE);
    if (!c || !tormelinOnlineUser) return;
    if (!_sync.iniciado) startSync();
    else upload();
  }, () => { /* the loop tries again */ });
}

function alPerderInternet() {
  checkPending();
  if (__tormelinUnlocked) setOnlineMsg(MSG_SIN_INTERNET);
}

_sync.dispositivo = deviceId(false);
cargarMeta().catch(() => { /* read again at the start */ });
(function prepararSync() {
  if (!syncActiva()) return;
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', pintarEstado);
  else pintarEstado();
  setInterval(pintarEstado, 1000);
  setInterval(vueltaSync, 3000);
  window.addEventListener('online', alVolverInternet);
  document.addEventListener('visibilitychange', () => {
    if (!document.hidden) _sync.vigilarEn = Math.min(_sync.vigilarEn, Date.now() + VIGILANCIA_DUDA);
  });
  window.addEventListener('offline', alPerderInternet);
})();
