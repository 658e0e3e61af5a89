// The cloud service: its configuration, the carried SDK modules, the one shared
// connection and the status message that sign-in and synchronisation show.

/** The store document's id in the cloud. */
var TORMELIN_STORE_ID = 'tormelin-store';

/** The cloud project's web configuration carried by the page, or null. */
var TORMELIN_FIREBASE_CONFIG = (typeof TORMELIN_CONFIG === 'object' && TORMELIN_CONFIG && TORMELIN_CONFIG.firebase) || null;

/** The connection {app, auth, db, sdk} once initialised on this page. */
var tormelinCloud = null;
/** The cloud user reported by the sign-in observer, or null. */
var tormelinOnlineUser = null;
/** The status message shown in the sign-in box and the status bar. */
var __tormelinSyncMsg = '';
/** Salir's sign-out of the cloud (cerrarSesionNube), offered once a connection was made on this page. @type {(() => Promise<void>)|undefined} */
var tormelinOnlineSignOut;

var _cloudAttempt = null;
var _sdkLoad = null;

/**
 * The configuration in force: the page's own, else the JSON object under
 * `tormelin_firebase_config` when it has an apiKey, else null (cloud off).
 */
function tormelinFirebaseConfig() {
  const propia = window.TORMELIN_FIREBASE_CONFIG;
  if (propia && propia.apiKey) return propia;
  try {
    const guardada = JSON.parse(localStorage.getItem('tormelin_firebase_config') || 'null');
    if (guardada && typeof guardada === 'object' && guardada.apiKey) return guardada;
  } catch (e) { /* unreadable: as if absent */ }
  return null;
}

/** Local emulator addresses named by the build, or null for the real service. */
function tormelinEmulators() {
  const e = typeof TORMELIN_CONFIG === 'object' && TORMELIN_CONFIG && TORMELIN_CONFIG.emuladores;
  return e && e.auth && e.firestore ? e : null;
}

/**
 * Address of an identity-service REST call (path such as "/v1/accounts:sendOobCode"),
 * on the Auth emulator when the build names one.
 */
function tormelinIdentityUrl(path, cfg) {
  cfg = cfg || tormelinFirebaseConfig() || {};
  const emu = tormelinEmulators();
  const base = emu ? emu.auth.replace(/\/+$/, '') + '/identitytoolkit.googleapis.com' : 'https://identitytoolkit.googleapis.com';
  return base + path + '?key=' + encodeURIComponent(cfg.apiKey || '');
}

/**
 * Address of a document-database REST read (path under ".../documents/"),
 * on the Firestore emulator when the build names one.
 */
function tormelinFirestoreUrl(docPath, cfg) {
  cfg = cfg || tormelinFirebaseConfig() || {};
  const emu = tormelinEmulators();
  const base = emu ? 'http://' + emu.firestore : 'https://firestore.googleapis.com';
  return base + '/v1/projects/' + encodeURIComponent(cfg.projectId || '') + '/databases/(default)/documents/' +
    docPath + '?key=' + encodeURIComponent(cfg.apiKey || '');
}

/** Sets the status message in its three places at once. */
function setOnlineMsg(text) {
  __tormelinSyncMsg = String(text == null ? '' : text);
  const linea = document.getElementById('onlineMsg');
  if (linea) linea.textContent = __tormelinSyncMsg;
  const barra = document.getElementById('onlineStatus');
  if (barra) barra.textContent = __tormelinSyncMsg;
}

/**
 * Imports the three carried SDK modules (app, auth, firestore, in that order)
 * from blob URLs; auth and firestore get the app module's own URL, so there is
 * one app module instance. A failed load is forgotten so a later call retries.
 */
function tormelinLoadSdk() {
  if (_sdkLoad) return _sdkLoad;
  _sdkLoad = (async () => {
    const fuentes = typeof TORMELIN_SDK === 'object' && TORMELIN_SDK;
    if (!fuentes || !fuentes.app) throw new Error('SDK no incluido');
    const urlDe = (texto) => URL.createObjectURL(new Blob([texto], { type: 'text/javascript' }));
    const appUrl = urlDe(fuentes.app);
    const conApp = (texto) => texto.split('__TORMELIN_FIREBASE_APP__').join(appUrl);
    const app = await import(appUrl);
    const auth = await import(urlDe(conApp(fuentes.auth)));
    const firestore = await import(urlDe(conApp(fuentes.firestore)));
    return { app, auth, firestore };
  })();
  _sdkLoad.catch(() => { _sdkLoad = null; });
  return _sdkLoad;
}

/**
 * Initialises the cloud connection once per page and returns it, or null
 * without configuration. Concurrent callers share one attempt; a failed or
 * empty attempt is forgotten so the next call starts afresh. Failures reach the caller.
 */
function tormelinInitCloud() {
  if (tormelinCloud) return Promise.resolve(tormelinCloud);
  if (_cloudAttempt) return _cloudAttempt;
  const intento = (async () => {
    const cfg = tormelinFirebaseConfig();
    if (!cfg) {
      setOnlineMsg('Servidor online todavía no conectado: falta pegar la configuración de Firebase tormelin-store. El programa sigue funcionando local, igual que la 2.1.');
      return null;
    }
    const sdk = await tormelinLoadSdk();
    // The page reports through its own messages; the SDK stays quiet.
    try { sdk.app.setLogLevel('silent'); } catch (e) { /* older SDK without it */ }
    // An earlier attempt may have created the app before failing further on.
    const app = sdk.app.getApps().length ? sdk.app.getApp() : sdk.app.initializeApp(cfg);
    const auth = sdk.auth.getAuth(app);
    auth.languageCode = 'es';
    // Long polling: a streamed listen response is one growing text that the
    // transport parses again at every piece that arrives, so a listener that
    // receives thousands of documents (a device joining a shop with a year of
    // sales, or the echoes of its own first pass) spends minutes there; each
    // long poll is a response of its own. An earlier attempt may have made it.
    let db;
    try { db = crearFirestore(sdk, app); } catch (e) { db = sdk.firestore.getFirestore(app); }
    const emu = tormelinEmulators();
    if (emu && !auth.emulatorConfig) sdk.auth.connectAuthEmulator(auth, emu.auth, { disableWarnings: true });
    tormelinCloud = { app, auth, db, sdk };
    sdk.auth.onAuthStateChanged(auth, tormelinAuthObserver);
    // Salir signs out of the cloud only once a connection was made on this page.
    window.tormelinOnlineSignOut = cerrarSesionNube;
    return tormelinCloud;
  })();
  _cloudAttempt = intento;
  intento.then(() => { _cloudAttempt = null; }, () => { _cloudAttempt = null; });
  return intento;
}

/** A new Firestore instance of the app, on the emulator when the build names one. */
function crearFirestore(sdk, app) {
  const db = sdk.firestore.initializeFirestore(app, { experimentalForceLongPolling: true });
  const emu = tormelinEmulators();
  if (emu) {
    const [host, puerto] = String(emu.firestore).split(':');
    sdk.firestore.connectFirestoreEmulator(db, host, Number(puerto));
  }
  return db;
}

/**
 * Whether an error is the SDK's own internal failure ("INTERNAL ASSERTION
 * FAILED", seen in its listen bookkeeping after a quick sign-out and sign-in):
 * from then on its Firestore instance refuses every call until the page reloads.
 */
function falloInternoNube(e) {
  return /FIRESTORE .*INTERNAL (ASSERTION FAILED|UNHANDLED ERROR)/.test(String((e && (e.message || e.reason)) || e));
}

/**
 * Puts a new Firestore instance in place of one that failed inside the SDK or
 * whose listeners went deaf, so the shop keeps synchronising without a
 * reload; the sync starts its listeners again on it. The old instance's calls
 * still on their way fail as the network does (a terminated instance would
 * never settle them); what they carried stays marked on this device's disk,
 * and the next pass sends it again.
 */
function renovarFirestore() {
  const c = tormelinCloud;
  // The failed instance's calls still on their way fail too, just after: one renewal for them all.
  if (!c || Date.now() - (c.renovadaEn || 0) < 10000) return;
  c.renovadaEn = Date.now();
  const vieja = c.db;
  try { c.sdk.firestore.terminate(vieja).catch(() => { /* it failed already */ }); } catch (e) { /* it failed already */ }
  c.db = crearFirestore(c.sdk, c.app);
  for (const dejar of _enCurso.get(vieja) || []) dejar();
  reiniciarSync(0);
}

// The SDK raises its internal failures on its own queue, out of any caller's
// reach; once renewed they are handled, and the failed instance's stream, which
// no call can close any more, fails again quietly at each message it still hears.
/** @param {Event} ev @param {unknown} fallo what the page was not told of: an error or a promise's rejection */
function alFalloSuelto(ev, fallo) {
  if (!falloInternoNube(fallo)) return;
  ev.preventDefault();
  renovarFirestore();
}
window.addEventListener('error', (ev) => alFalloSuelto(ev, ev.error || ev.message));
window.addEventListener('unhandledrejection', (ev) => alFalloSuelto(ev, ev.reason));

// The operations other parts rely on, over the connection's SDK handles.

/** A document reference from path segments. */
function cloudDoc(c, ...segs) { return c.sdk.firestore.doc(c.db, ...segs.map(String)); }
/** A collection reference from path segments. */
function cloudCollection(c, ...segs) { return c.sdk.firestore.collection(c.db, ...segs.map(String)); }
/**
 * A document as written: with `_t`, the server's time of the write, which
 * tells whether the listeners still hear the cloud (see cloudRecientes).
 */
function conHora(c, data) { return { ...data, _t: c.sdk.firestore.serverTimestamp() }; }
/** The server's time of a document's last write in microseconds (`_t`), 0 when not known yet. */
function horaNube(t) { return t && typeof t.seconds === 'number' ? t.seconds * 1e6 + Math.floor(t.nanoseconds / 1000) : 0; }

/** Firestore instance -> the functions that give up its calls still on their way (see renovarFirestore). */
const _enCurso = new WeakMap();

/**
 * Runs a call on the Firestore instance `db` (the one its references belong
 * to) so that it settles even if that instance is replaced meanwhile: a
 * terminated instance never settles the writes it held, and a write left
 * hanging would hold its record back for the rest of the page's life. Given
 * up, it fails as the network does; the marks on disk send it again.
 */
function enInstancia(db, llamada) {
  let dejar = () => {};
  const dejada = new Promise((ok, mal) => {
    dejar = () => mal(Object.assign(new Error('La conexión con la nube se hizo de nuevo.'), { code: 'unavailable' }));
  });
  let vivas = _enCurso.get(db);
  if (!vivas) _enCurso.set(db, (vivas = new Set()));
  vivas.add(dejar);
  return Promise.race([Promise.resolve().then(llamada), dejada]).finally(() => vivas.delete(dejar));
}

/** Set with merge: cloud fields not sent stay. Settles when the server has it. */
function cloudSetMerge(c, ref, data) { return enInstancia(ref.firestore, () => c.sdk.firestore.setDoc(ref, conHora(c, data), { merge: true })); }
/**
 * Writes several documents in one request, all or none: each of `ops` is
 * {ref, set} (set with merge) or {ref, borrar: true}. At most 500 writes and
 * 10 MiB in all; one document the service refuses refuses the whole batch.
 * Settles when the server has it.
 * @param {{ref: any, set?: object, borrar?: boolean}[]} ops
 */
async function cloudBatch(c, ops) {
  const db = ops.length ? ops[0].ref.firestore : c.db;
  return enInstancia(db, () => {
    const lote = c.sdk.firestore.writeBatch(db);
    for (const op of ops) {
      if (op.borrar) lote.delete(op.ref);
      else lote.set(op.ref, conHora(c, op.set), { merge: true });
    }
    return lote.commit();
  });
}
/**
 * Runs a query on the server itself with its REST interface, past the SDK and
 * its listeners' channel: `consulta` is the structured query over the
 * collection `ref`. Rejects when the server cannot be reached (within 20 s).
 * @returns {Promise<any[]>} the answer's rows
 */
async function consultaNube(c, ref, consulta) {
  const u = c.auth.currentUser;
  if (!u) throw Object.assign(new Error('sin sesión'), { code: 'unauthenticated' });
  const token = await u.getIdToken();
  const corte = new AbortController();
  const reloj = setTimeout(() => corte.abort(), 20000);
  try {
    const r = await fetch(tormelinFirestoreUrl(ref.parent.path + ':runQuery'), {
      method: 'POST', signal: corte.signal, cache: 'no-store',
      headers: { 'Content-Type': 'application/json', Authorization: 'Bearer ' + token },
      body: JSON.stringify({ structuredQuery: { from: [{ collectionId: ref.id }], ...consulta } }),
    });
    if (!r.ok) throw Object.assign(new Error('runQuery ' + r.status), { code: r.status === 403 ? 'permission-denied' : 'unavailable' });
    const filas = await r.json();
    return Array.isArray(filas) ? filas : [];
  } catch (e) {
    throw e && e.code ? e : Object.assign(new Error(String(e && e.message)), { code: 'unavailable' });
  } finally {
    clearTimeout(reloj);
  }
}

/** A document's full name in the REST interface, as `referenceValue` takes it. */
function nombreDoc(ref, id) {
  return 'projects/' + (tormelinFirebaseConfig() || {}).projectId + '/databases/(default)/documents/' + ref.path + '/' + id;
}
/** The document id at the end of a REST answer's document name. */
function idDeNombre(nombre) { return nombre.slice(nombre.lastIndexOf('/') + 1); }

/** A server time in microseconds (horaNube) as the REST interface writes timestamps. */
function isoNube(us) {
  const seg = Math.floor(us / 1e6);
  return new Date(seg * 1000).toISOString().slice(0, 19) + '.' + String(us - seg * 1e6).padStart(6, '0') + 'Z';
}

/**
 * Asks the server itself (consultaNube) which documents of a collection were
 * written at or after server time `desde` (microseconds, as horaNube): the
 * newest 300 of them, as {id, t}. A listener that still holds an older
 * version of one of them, or none, has not heard it.
 * @returns {Promise<{id: string, t: number}[]>}
 */
async function cloudRecientes(c, ref, desde) {
  const filas = await consultaNube(c, ref, {
    select: { fields: [{ fieldPath: '_t' }] },
    where: { fieldFilter: { field: { fieldPath: '_t' }, op: 'GREATER_THAN_OR_EQUAL', value: { timestampValue: isoNube(desde) } } },
    orderBy: [{ field: { fieldPath: '_t' }, direction: 'DESCENDING' }],
    limit: 300,
  });
  const r = [];
  for (const f of filas) {
    const doc = f && f.document;
    const v = doc && doc.fields && doc.fields._t && doc.fields._t.timestampValue;
    const m = typeof v === 'string' && /^(.{19})(?:\.(\d{1,9}))?Z$/.exec(v);
    if (m) r.push({ id: idDeNombre(doc.name), t: Date.parse(m[1] + 'Z') * 1000 + Number(((m[2] || '') + '000000').slice(0, 6)) });
  }
  return r;
}

/**
 * The id of the `n`-th document of a collection in id order after the id
 * `desde` (from the start when null), or null when fewer follow. Asked of the
 * server itself (consultaNube) for document names only: finding where a large
 * collection's stretches begin neither carries its documents nor passes them
 * over the listeners' channel.
 */
async function cloudNthId(c, ref, desde, n) {
  const consulta = {
    select: { fields: [{ fieldPath: '__name__' }] },
    orderBy: [{ field: { fieldPath: '__name__' }, direction: 'ASCENDING' }],
    offset: n - 1, limit: 1,
  };
  if (desde !== null) consulta.startAt = { values: [{ referenceValue: nombreDoc(ref, desde) }], before: false };
  const f = (await consultaNube(c, ref, consulta)).find((x) => x && x.document);
  return f ? idDeNombre(f.document.name) : null;
}
/**
 * Which of the documents `ids` of a collection the server itself holds
 * (consultaNube, names only, 30 to a question).
 * @returns {Promise<Set<string>>}
 */
async function cloudExisten(c, ref, ids) {
  const hay = new Set();
  for (let i = 0; i < ids.length; i += 30) {
    const filas = await consultaNube(c, ref, {
      select: { fields: [{ fieldPath: '__name__' }] },
      where: { fieldFilter: { field: { fieldPath: '__name__' }, op: 'IN',
        value: { arrayValue: { values: ids.slice(i, i + 30).map((id) => ({ referenceValue: nombreDoc(ref, id) })) } } } },
    });
    for (const f of filas) if (f && f.document) hay.add(idDeNombre(f.document.name));
  }
  return hay;
}
/**
 * How many documents a collection holds, counted by the server itself (an
 * aggregation: a read per 1,000 documents, none carried). Rejects when the
 * server cannot be reached (within 20 s).
 * @returns {Promise<number>}
 */
function cloudContar(c, ref) {
  /** @type {ReturnType<typeof setTimeout>|undefined} */
  let reloj;
  const tarde = new Promise((ok, mal) => {
    reloj = setTimeout(() => mal(Object.assign(new Error('sin respuesta'), { code: 'unavailable' })), 20000);
  });
  return Promise.race([enInstancia(ref.firestore, () => c.sdk.firestore.getCountFromServer(ref)), tarde])
    .then((s) => Number(s.data().count)).finally(() => clearTimeout(reloj));
}
/** Reads one document (`exists()`, `data()`). */
function cloudGet(c, ref) { return enInstancia(ref.firestore, () => c.sdk.firestore.getDoc(ref)); }
/** Deletes one document. */
function cloudDelete(c, ref) { return enInstancia(ref.firestore, () => c.sdk.firestore.deleteDoc(ref)); }
/**
 * Runs `fn` over the document's current data (null when it does not exist)
 * inside a transaction and writes what it answers: {set} with merge, or
 * {borrar}; null writes nothing. `fn` may run more than once (another device
 * wrote in between) and must only compute, or wait for the device's own disk
 * (an answer it gives is sent once it settles). Settles with its last answer
 * once the server has it.
 * @param {(actual: object|null) => any} fn
 */
function cloudTransaction(c, ref, fn) {
  const fs = c.sdk.firestore;
  return enInstancia(ref.firestore, () => fs.runTransaction(ref.firestore, async (tx) => {
    const s = await tx.get(ref);
    const r = await fn(s.exists() ? s.data() : null);
    if (r && r.set) tx.set(ref, conHora(c, r.set), { merge: true });
    else if (r && r.borrar) tx.delete(ref);
    return r;
  }));
}
/** Documents one listener's first answer carries at most (see cloudListen). */
var TRAMO_ESCUCHA = 2500;
function codigoNube(e) { return e && e.code ? String(e.code) : ''; }

/** Milliseconds a listener waits for its first answer from the server before it starts again. */
var ESPERA_TRAMO = 30000;
/** Documents of first answers on their way, of every collection, and the listeners waiting for room. */
const _escucha = { cargando: 0, espera: [] };

/**
 * Starts a listener once its first answer of about `n` documents fits beside
 * those on their way (twice TRAMO_ESCUCHA in all; at once when none are).
 * `empezar` gets the release, to call once that answer came (or the listener
 * stopped or failed).
 */
function turnoEscucha(n, empezar) {
  _escucha.espera.push({ n, empezar });
  darTurnos();
}

function darTurnos() {
  while (_escucha.espera.length) {
    const t = _escucha.espera[0];
    if (_escucha.cargando && _escucha.cargando + t.n > 2 * TRAMO_ESCUCHA) return;
    _escucha.espera.shift();
    _escucha.cargando += t.n;
    let suelto = false;
    t.empezar(() => {
      if (suelto) return;
      suelto = true;
      _escucha.cargando -= t.n;
      darTurnos();
    });
  }
}

/**
 * Live snapshot of a collection: onNext gets the documents that changed since
 * the listener's last snapshot (all of them the first time) as {tipo: "added" |
 * "modified" | "removed", id, data, pendiente: this device's own write, not yet
 * confirmed by the server (it may still be refused and rolled back), t: the
 * server's time of its last write as horaNube gives it}, and {fromCache, ids()}: whether the
 * snapshot comes from the device's cache rather than the server, and the ids of
 * every document it holds. A snapshot that only turns from the cache to the
 * server comes too, with no changes. Returns the stop function.
 *
 * A listener's first answer comes from the server as one message per
 * document, all at once, and the service's channel gives up past 10,000
 * messages waiting (the emulator says so and drops the channel; the device
 * then never hears from the server). So each collection is counted first; one
 * larger than TRAMO_ESCUCHA is listened to in stretches of document ids, each
 * of about that many documents and each started once the one before had the
 * server's answer, and no listener starts while the first answers on their
 * way, of every collection, would pass twice that. Together the stretches are
 * one listener: a snapshot counts as the server's only once every stretch had
 * the server's answer, and ids() names the documents of all. When the
 * collection cannot be counted or split, one listener takes it whole.
 *
 * A stretch that grew past twice TRAMO_ESCUCHA (the whole collection, when
 * it was listened to empty and filled since) splits into stretches of that
 * size, cut at its own documents' ids (see partirTramo), so that no one
 * listener's answer passes that bound again: the emulator answers every write
 * to a collection with all the documents of each of its listeners (it resets
 * them), and the SDK restarts a listener now and then.
 */
function cloudListen(c, ref, onNext, onError) {
  const fs = c.sdk.firestore;
  const orden = fs.orderBy(fs.documentId());
  /**
   * The stretches in id order, each (desde, hasta], null for an open end:
   * its last snapshot, whether that came from the server, its release of the
   * turn and its stop; `partes`, the stretches taking its place, on their way.
   * @typedef {{desde: string|null, hasta: string|null, n: number, snap: any, alServidor: boolean,
   *   soltar: () => void, parar: () => void, partes: any[]|null, sustituye: any}} Tramo
   */
  /** @type {Tramo[]} */
  let tramos = [];
  let parado = false;
  const ids = () => tramos.flatMap((t) => (t.snap ? t.snap.docs.map((d) => d.id) : []));
  const completo = () => tramos.length > 0 && tramos.every((t) => t.alServidor && !t.partes);
  /** @returns {Tramo} */
  const tramo = (desde, hasta, n) => ({ desde, hasta, n, snap: null, alServidor: false, soltar: () => {}, parar: () => {}, partes: null, sustituye: null });
  const consulta = (t) => (t.desde === null && t.hasta === null ? ref
    : fs.query(ref, orden, ...(t.desde !== null ? [fs.startAfter(t.desde)] : []), ...(t.hasta !== null ? [fs.endAt(t.hasta)] : [])));
  const cambiosDe = (docs) => docs.map(([tipo, d]) => {
    const data = d.data();
    return { tipo, id: d.id, data, pendiente: d.metadata.hasPendingWrites, t: horaNube(data && data._t) };
  });
  // Starts the stretches one after another: each once the one before had the server's answer.
  const enFila = (fila) => {
    const uno = (k) => {
      if (parado || k === fila.length) return;
      turnoEscucha(fila[k].n, (soltar) => {
        fila[k].soltar = soltar;
        if (parado) { soltar(); return; }
        escucharTramo(fila[k], () => uno(k + 1));
      });
    };
    uno(0);
  };
  // A stretch whose first answer does not come is started again: on the
  // emulator, with many listeners starting at once, one now and then never
  // gets an answer while the others do.
  const escucharTramo = (t, respondido) => {
    const reintento = setTimeout(() => {
      if (parado || t.alServidor) return;
      t.parar();
      escucharTramo(t, respondido);
    }, ESPERA_TRAMO);
    const parar = fs.onSnapshot(consulta(t), { includeMetadataChanges: true }, (snap) => {
      const primera = !t.alServidor && !snap.metadata.fromCache;
      t.snap = snap;
      t.alServidor = !snap.metadata.fromCache;
      // A stretch taking the place of a larger one is silent until all of them had the server's answer.
      if (!t.sustituye) {
        onNext(cambiosDe(snap.docChanges().map((ch) => [ch.type, ch.doc])), { fromCache: !completo(), ids });
      }
      if (primera) {
        clearTimeout(reintento);
        t.soltar();
        respondido();
        if (t.sustituye && t.sustituye.partes.every((x) => x.alServidor)) cambiar(t.sustituye);
      }
      if (t.alServidor && !t.sustituye) partirTramo(t);
    }, (e) => { clearTimeout(reintento); t.soltar(); onError(e); });
    t.parar = () => { clearTimeout(reintento); parar(); };
  };
  /**
   * A stretch of the server's past twice TRAMO_ESCUCHA documents is cut into
   * stretches of TRAMO_ESCUCHA at its own documents' ids, listened to as at a
   * start. It stops at once: every write to it meanwhile would bring its
   * documents again beside the new stretches' first answers, on the same
   * channel. Its last snapshot stands for its range until all of them had
   * the server's answer, and the listener's snapshots count as the cache's
   * meanwhile, so "todo sincronizado" waits for them.
   */
  const partirTramo = (t) => {
    if (parado || t.partes || t.snap.docs.length <= 2 * TRAMO_ESCUCHA) return;
    t.parar();
    t.soltar();
    const docs = t.snap.docs;
    const partes = [];
    let desde = t.desde;
    for (let k = TRAMO_ESCUCHA; k < docs.length; k += TRAMO_ESCUCHA) {
      const hasta = docs[k - 1].id;
      partes.push(tramo(desde, hasta, TRAMO_ESCUCHA));
      desde = hasta;
    }
    partes.push(tramo(desde, t.hasta, docs.length - TRAMO_ESCUCHA * partes.length));
    for (const x of partes) x.sustituye = t;
    t.partes = partes;
    enFila(partes);
  };
  /**
   * The new stretches take the place of the one they split: the documents
   * they hold that its last snapshot did not hold alike are delivered (one it
   * held that they lack is not said removed: a first answer may come short,
   * and the comparison with the cloud tells a deletion).
   */
  const cambiar = (viejo) => {
    const antes = new Map(viejo.snap.docs.map((d) => [d.id, d]));
    const igual = (a, d) => {
      const x = a.data() || {}, y = d.data() || {};
      return horaNube(x._t) === horaNube(y._t) && x._rev === y._rev && a.metadata.hasPendingWrites === d.metadata.hasPendingWrites;
    };
    const nuevos = [];
    for (const x of viejo.partes) {
      for (const d of x.snap.docs) {
        const a = antes.get(d.id);
        if (!a || !igual(a, d)) nuevos.push([a ? 'modified' : 'added', d]);
      }
    }
    tramos = tramos.flatMap((x) => (x === viejo ? viejo.partes : [x]));
    for (const x of viejo.partes) x.sustituye = null;
    onNext(cambiosDe(nuevos), { fromCache: !completo(), ids });
    for (const x of viejo.partes) if (x.alServidor) partirTramo(x);
  };
  // The stretches' limits: every TRAMO_ESCUCHA-th id.
  const partir = async () => {
    const n = (await fs.getCountFromServer(ref)).data().count;
    const l = [];
    while (n > TRAMO_ESCUCHA && !parado) {
      const id = await cloudNthId(c, ref, l.length ? l[l.length - 1] : null, TRAMO_ESCUCHA);
      if (id === null) break;
      l.push(id);
    }
    return { n, l };
  };
  // A count or read that fails (the connection went meanwhile) is tried
  // again a few times before the collection is listened to whole.
  (async () => {
    for (let intento = 1; ; intento++) {
      try { return await partir(); } catch (e) {
        if (intento === 4 || parado || codigoNube(e) === 'permission-denied') return null;
        await new Promise((ok) => setTimeout(ok, 3000 * intento));
      }
    }
  })().then((r) => {
    if (parado) return;
    const l = r ? r.l : [];
    tramos = l.map((hasta, i) => tramo(i ? l[i - 1] : null, hasta, TRAMO_ESCUCHA));
    tramos.push(tramo(l.length ? l[l.length - 1] : null, null, r ? Math.max(0, r.n - TRAMO_ESCUCHA * l.length) : TRAMO_ESCUCHA));
    enFila(tramos);
  });
  return () => {
    parado = true;
    for (const t of tramos) {
      for (const x of [t, ...(t.partes || [])]) { x.parar(); x.soltar(); }
    }
  };
}
