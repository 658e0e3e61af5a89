// Cloud sync: what keeps it going. The loop every 3 s (a start when due, a
// pass, the questions to the server) and its quick look between turns, the
// connection's coming and going, and what runs at load: the bookkeeping read,
// the status line drawn every second.

function vueltaSync() {
  if (tormelinOnlineUser) {
    if (!_sync.iniciado) {
      if (navigator.onLine && tormelinCloud && Date.now() >= _sync.reintentoInicio) startSync();
    } else {
      if (_sync.rechazados.size) reintentarRechazos();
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

/**
 * Between the loop's turns, every half second: a change saved since the last
 * pass began goes up now, not up to 3 s later (the sale shows on the other
 * device sooner), and a status that waits for the server's confirmation says
 * where things stand as soon as every listener has heard it. A pass that
 * failed is tried again by the loop alone, every 3 s, unless something new is saved.
 */
function vueltaPronta() {
  if (!tormelinOnlineUser || !_sync.iniciado || _sync.pase || !navigator.onLine || !_sync.meta) return;
  const nuevo = _sync.hecho !== null && selloGuardado() > _sync.intentado && hayAlgoQueSubir();
  const oido = __tormelinSyncMsg.endsWith(MSG_ESPERA_CONFIRMAR) && !listasSinConfirmar().length;
  if (nuevo || oido) upload().catch(() => { /* reported by the pass */ });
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
  setInterval(vueltaPronta, 500);
  window.addEventListener('online', alVolverInternet);
  document.addEventListener('visibilitychange', () => {
    if (!document.hidden) _sync.vigilarEn = Math.min(_sync.vigilarEn, Date.now() + VIGILANCIA_DUDA);
  });
  window.addEventListener('offline', alPerderInternet);
})();
