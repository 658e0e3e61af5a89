// Cloud sync: start and stop. A start (once per report of the sign-in
// observer) takes this window's turn, loads the bookkeeping, makes sure of the
// store and starts one listener per list and one for the settings; now and
// then the server itself is asked whether the listeners still hear it.

/** Whether this build mirrors the record to the cloud at all. */
function syncActiva() {
  return !!(typeof TORMELIN_CONFIG === 'object' && TORMELIN_CONFIG && TORMELIN_CONFIG.sincronizar);
}

/** Starts synchronisation for the user the sign-in observer reported. */
function startSync() {
  if (!syncActiva()) return Promise.resolve();
  // A start on its way for this same report of the sign-in is the one; after a stop, a new one.
  if (_sync.iniciando && _sync.iniciando.vuelta === _sync.vuelta) return _sync.iniciando;
  const vuelta = _sync.vuelta;
  /** @type {Promise<void> & {vuelta?: number}} */
  const p = iniciar(vuelta).catch(() => { /* the loop starts again */ }).finally(() => { if (_sync.iniciando === p) _sync.iniciando = null; });
  p.vuelta = vuelta;
  _sync.iniciando = p;
  return p;
}

async function iniciar(vuelta) {
  const c = tormelinCloud, u = tormelinOnlineUser;
  if (!c || !u) return;
  await almacenListo;
  _sync.reintentoInicio = Date.now() + 15000;
  if (!(await tomarTurno())) return;
  if (!_sync.dispositivo) _sync.dispositivo = deviceId();
  await cargarMeta();
  if (tormelinOnlineUser !== u || _sync.vuelta !== vuelta) return;
  if (!navigator.onLine) {
    ponerPendiente(true);
    setOnlineMsg(MSG_SIN_INTERNET_PENDIENTE);
    return;
  }
  try {
    await ensureStore();
  } catch (e) {
    // Refused for want of the session it began with (Salir on its way): nothing to say of the store.
    if (tormelinOnlineUser !== u || _sync.vuelta !== vuelta) return;
    if (!navigator.onLine || codigoDe(e) === 'unavailable') {
      ponerPendiente(true);
      setOnlineMsg(MSG_SIN_INTERNET_PENDIENTE);
    } else {
      setOnlineMsg('Online: conectado, pero el servidor rechazó la tienda (' + codigoDe(e) + '). Revisa las reglas de Firestore.');
    }
    return;
  }
  if (tormelinOnlineUser !== u || _sync.vuelta !== vuelta) return;
  pararOyentes();
  _sync.cotejo = cotejoNuevo();
  _sync.servidor.clear();
  _sync.quitadosCache = {};
  // A listener that fails has stopped for good: all of them start again after
  // the usual 15 s, on a new Firestore instance when the SDK itself failed.
  const alFallar = (e) => {
    if (_sync.vuelta !== vuelta) return;
    if (falloInternoNube(e)) renovarFirestore();
    else reiniciarSync(15000);
    checkPending();
    if (__tormelinUnlocked) setOnlineMsg(MSG_SIN_INTERNET);
  };
  let fallo = null;
  _sync.escuchar = (lista) => {
    const parar = cloudListen(c, cloudCollection(c, 'stores', TORMELIN_STORE_ID, lista),
      (cambios, info) => applyRemote(lista, cambios, info), alFallar);
    _sync.oyentes[lista] = parar;
  };
  for (const lista of [...LISTAS_NUBE, 'settings']) {
    try { _sync.escuchar(lista); } catch (e) { fallo = e; }
  }
  _sync.iniciado = true;
  _sync.dudas = {};
  _sync.vigilarEn = Date.now() + VIGILANCIA_DUDA;
  if (fallo) alFallar(fallo);
  else upload();
}

/**
 * Two windows of one profile share the store and the meta map: only one of
 * them synchronises (a lock held while it lives), the other takes the changes
 * from the store and takes over when that window closes. The map is read
 * afresh when a window takes over.
 */
function tomarTurno() {
  if (_sync.turno) return Promise.resolve(true);
  let locks = null;
  try { locks = navigator.locks; } catch (e) { locks = null; }
  if (!locks || typeof locks.request !== 'function') return Promise.resolve(true);
  return new Promise((ok) => {
    locks.request('tormelin-sync', { ifAvailable: true }, (lock) => {
      if (!lock) { ok(false); return undefined; }
      _sync.turno = true;
      _sync.meta = null;
      _sync.cargaMeta = null;
      ok(true);
      return new Promise(() => { /* held for the page's life */ });
    }).catch(() => ok(true));
  });
}

function pararOyentes() {
  for (const parar of Object.values(_sync.oyentes)) { try { parar(); } catch (e) { /* already stopped */ } }
  _sync.oyentes = {};
  _sync.escuchar = null;
  _sync.pausadas.clear();
}

/**
 * While this device sends thousands of one list's documents in batches, its
 * listener of that list stands down: the emulator answers every write to a
 * collection with every document its listeners hold of it, stretches or
 * not, and past some 10,000 waiting the channel gives up (the SDK, opening it
 * again with all of them, meets the same, until the connection is renewed).
 * The list counts as not confirmed meanwhile; its listener starts again, as
 * at a start, once they went (reanudarOyente). Returns whether it stood down.
 */
function pausarOyente(lista) {
  const parar = _sync.oyentes[lista];
  if (!parar || !_sync.escuchar) return false;
  try { parar(); } catch (e) { /* already stopped */ }
  delete _sync.oyentes[lista];
  _sync.servidor.delete(lista);
  _sync.pausadas.add(lista);
  return true;
}

/** Starts again the listener of a list that stood down (if the sync it stood down in still runs). */
function reanudarOyente(lista) {
  if (!_sync.pausadas.delete(lista) || !_sync.escuchar) return;
  try { _sync.escuchar(lista); } catch (e) { reiniciarSync(15000); }
}

/** Milliseconds between two checks that the listeners still hear the cloud; after a start, a return of the connection or a doubt. */
const VIGILANCIA = 120000;
const VIGILANCIA_DUDA = 20000;

/** Server time (microseconds) before a list's latest delivered version from which a check looks at the writes. */
const VIGILANCIA_MARGEN = 5 * 60 * 1e6;

/**
 * A listener can go deaf with no error: the SDK's channel stays open and
 * quiet while the other device's writes pile up on the server (seen after a
 * connection came and went, and reported of the SDK in the field), and this
 * device would show "todo sincronizado" without them. So now and then the
 * server itself is asked (cloudRecientes) which documents of each list were
 * written since shortly before the latest version its listener delivered,
 * and when (a read per document written in those minutes). A version the
 * listener has not delivered by the next check has not been heard: the list
 * has gone deaf, and the cloud connection is made anew; its listeners read
 * every list again and merge it as at any start. Own writes count too: the
 * SDK delivers them once the server confirms them, deaf or not, so the window
 * reaches back before them.
 */
async function vigilarOyentes() {
  const c = tormelinCloud, vuelta = _sync.vuelta;
  _sync.vigilando = true;
  _sync.vigilarEn = Date.now() + VIGILANCIA;
  const oida = (l, f) => ((_sync.horas[l] && _sync.horas[l].get(f.id)) || 0) >= f.t;
  try {
    const atrasadas = {};
    for (const lista of [...LISTAS_NUBE, 'settings']) {
      if (_sync.pausadas.has(lista)) continue; // heard anew once it starts again
      const pregunta = Date.now();
      const desde = Math.max(0, (_sync.ultima[lista] || 0) - VIGILANCIA_MARGEN);
      const faltan = (await cloudRecientes(c, cloudCollection(c, 'stores', TORMELIN_STORE_ID, lista), desde)).filter((f) => !oida(lista, f));
      if (faltan.length) atrasadas[lista] = faltan;
      // The listener has everything the server held when asked: as good as its own answer
      // (a write that changed nothing there, a deletion of what was gone, brings none).
      else if (_sync.vuelta === vuelta && _sync.servidor.has(lista)) oidoDelServidor(lista, pregunta);
    }
    if (_sync.vuelta !== vuelta || !_sync.iniciado) return;
    // Unheard at two checks in a row: the version the first one saw, or a later one, still missing.
    const sorda = Object.entries(atrasadas).some(([l, fs]) => fs.some((f) => (_sync.dudas[l] || []).some((d) => d.id === f.id && d.t <= f.t)));
    _sync.dudas = sorda ? {} : atrasadas;
    if (sorda) renovarFirestore();
    else if (Object.keys(atrasadas).length) _sync.vigilarEn = Date.now() + VIGILANCIA_DUDA;
  } catch (e) {
    // Not reached (offline, a server that does not answer): the next check.
  } finally {
    _sync.vigilando = false;
  }
}

/** Stops the listeners; passes stop with the user. */
function stopSync() {
  _sync.vuelta++;
  pararOyentes();
  _sync.iniciado = false;
  _sync.servidor.clear();
  _sync.ausentes = {};
}

/**
 * Stops the listeners of a running sync and lets the loop start it again after
 * `ms` (the pass on its way, if any, ends on its own).
 */
function reiniciarSync(ms) {
  if (!_sync.iniciado) return;
  stopSync();
  _sync.reintentoInicio = Date.now() + ms;
}
