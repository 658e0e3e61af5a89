// Cloud synchronisation: each record of the seven lists, and the shop's
// settings, is a document of its own in the cloud; every 3 s a pass uploads
// what changed since the last one and live listeners merge what other devices
// wrote. For every document this device remembers (the meta map) the change
// hash of the version it last knew to be the same on both sides, so it sends
// only what changed, tells deletions in both directions, and lets a local
// change not yet uploaded win over a remote one.
//
// A pass costs what changed: the store's change feed (cambiosDesde) names
// the records written or removed since the last complete pass, so an idle
// pass reads nothing at all.
//
// Records edited in place (products, credit sales, suppliers and their
// invoices, and the settings) are written through a transaction that reads
// the cloud's version first: when another device wrote since the version
// known here, both changes are merged field by field (unirTres: stock
// movements add up, payments and the barcode cache join by id) instead of the
// later write undoing the earlier one. Their documents carry `_rev`, which
// only grows, so a listener tells a newer version from one already known, and
// `_revs`, the `_rev` each device last wrote there, so a device whose write
// landed unanswered finds it in the version another device wrote over it.
// Sales, expenses and goods received are only ever added or removed.

/** The lists mirrored to the cloud, in the order a pass uploads them. */
const LISTAS_NUBE = ['products', 'sales', 'expenses', 'fiados', 'suppliers', 'supplierInvoices', 'entradas'];
/** Lists whose records are edited in place: written through a merging transaction. */
const LISTAS_CON_BASE = new Set(['products', 'fiados', 'suppliers', 'supplierInvoices', 'settings']);
/** The settings shared between devices, in the settings document's order. */
const AJUSTES_NUBE = ['tasa', 'tasaMode', 'sound', 'barcodeCache', 'ownerKeyVerifier'];
const CLAVE_AJUSTES = 'settings:main';
const DEVICE_KEY = 'tormelin_device_id';
const PENDING_KEY = 'tormelin_pending_sync';
/** Where earlier versions kept the bookkeeping, in local storage: moved into the store once. */
const META_KEY = 'tormelin_sync_meta';
const HECHO_KEY = 'tormelin_last_synced_hash';
const ENVIO_KEY = 'tormelin_sync_envio';
/** The bookkeeping's notes in the store: ["sync", cloud] the stamp, ["sync", cloud, key] one document's entry. */
const NOTA_SYNC = 'sync';
const CAMPOS_FOTO = new Set(['img', 'image', 'foto', 'photo']);
/** Characters of a document's text above which the service refuses it (its limit is 1 MiB, names and overhead included). */
const LIMITE_DOC = 1000000;
/**
 * Errors that say the server was not reached, or that another device's writes
 * kept a transaction's read out of date through all of the SDK's attempts
 * (aborted, failed-precondition): they end a pass, to be tried again. Any other refuses one document.
 */
const ERRORES_DE_RED = new Set(['unavailable', 'deadline-exceeded', 'aborted', 'failed-precondition', 'cancelled', 'unauthenticated', 'auth/network-request-failed']);
const TIENDA_NOMBRE = 'Rarevor e zirezid Tormelin store C.A';
/** A batch's bounds: the service takes at most 500 writes and 10 MiB to a request (a document's text is about its size). */
const LOTE_DOCS = 500;
const LOTE_TEXTO = 2500000;
/** Records written on their own at the same time. */
const A_LA_VEZ = 8;

const MSG_SIN_INTERNET = 'Sin internet: sigue trabajando normal. Todo se guarda en este equipo y se sube solo cuando vuelva el internet.';
const MSG_SIN_INTERNET_PENDIENTE = MSG_SIN_INTERNET + ' (Pendiente por subir)';

/** True while local changes wait to be uploaded (the same as `tormelin_pending_sync`). */
var __tormelinPendingSync = false;

const _sync = {
  dispositivo: '',
  meta: null,            // {id: "<project>/<store>", m: key -> hash, b: key -> {r: _rev, d: the version}, x: key -> refused hash,
                         //  t: key -> the _rev of the last version known of a record only ever added or removed that went}
  hecho: null,           // change stamp up to which everything is uploaded; null: compare every record
  vacio: false,          // the meta map started empty: the first upload waits for the cloud's version
  servidor: new Set(),   // lists (and "settings") that had a snapshot from the server since the start
  quitadosCache: {},     // list -> ids that a snapshot from the cache no longer held
  ausentes: {},          // list -> ids a start's first answer lacked: deleted elsewhere once the server confirms it
  confirmando: false,
  confirmarEn: 0,        // not before then again after a question that was not answered
  oyentes: [],
  iniciado: false,
  iniciando: null,       // the start on its way, for the report of the sign-in numbered `vuelta`
  vuelta: 0,             // grows at every stop
  reintentoInicio: 0,
  reintentoConexion: 0,
  pase: null,            // the running pass {inicio, promesa}
  enVuelo: new Set(),    // keys with a write on its way: no other pass writes them meanwhile
  rechazados: new Map(), // key -> {h, code}: refused by the service, tried again when it changes
  sucios: new Set(),     // keys the next pass looks at besides the change feed
  llegados: new Set(),   // keys of records a merge added here, until a write that holds them is on disk
  aplazados: new Map(),  // key -> a remote version left aside while a local change was on its way
  nubeConTienda: false,  // the cloud holds the shop's settings: another device synchronised before
  turno: false,          // this window holds the lock: it is the one of its profile that synchronises
  envio: {},             // key -> {v: [{r: _rev, d: what was sent}, …]} (merged) or {h: its hash} (plain): writes whose answer never came
  cargaMeta: null,       // the reading of the bookkeeping on its way
  horas: {},             // list -> Map(document id -> server time of the version its listener delivered)
  revs: {},              // list only ever added to or removed from -> Map(record id -> the newest _rev known of it)
  ultima: {},            // list -> the latest of those times
  dudas: {},             // list -> [{id, t}]: versions the server held at the last check that the listener had not delivered
  vigilarEn: 0,          // when the next check that the listeners still hear the cloud is due
  vigilando: false,
};

// ---------------------------------------------------------------- hashing and cleaning

/** Change hash of a text: 31-multiplier over its UTF-16 units, wrapped to 32 bits, ":" and its length. */
function hash(texto) {
  let h = 0;
  for (let i = 0; i < texto.length; i++) h = (Math.imul(h, 31) + texto.charCodeAt(i)) | 0;
  return h + ':' + texto.length;
}

/**
 * Compact JSON with the keys sorted at every level: the service returns a
 * document's fields in an order of its own, so a version is hashed in this form
 * on both sides. With `fotosComoClave`, each photo is its short content key.
 */
function textoCanonico(v, fotosComoClave = false) {
  if (v === null || v === undefined) return 'null';
  if (typeof v === 'string') return JSON.stringify(fotosComoClave && esFoto(v) ? '\u0001' + claveFoto(v) : v);
  if (typeof v !== 'object') return typeof v === 'number' && !Number.isFinite(v) ? 'null' : (JSON.stringify(v) ?? 'null');
  if (Array.isArray(v)) return '[' + v.map((x) => (x === undefined || typeof x === 'function' ? 'null' : textoCanonico(x, fotosComoClave))).join(',') + ']';
  let t = '';
  for (const k of Object.keys(v).sort()) {
    const x = v[k];
    if (x === undefined || typeof x === 'function') continue;
    t += (t ? ',' : '') + JSON.stringify(k) + ':' + textoCanonico(x, fotosComoClave);
  }
  return '{' + t + '}';
}

/**
 * The cloud copy of a value under a field name: a photo over 60,000
 * characters, or any other text over 150,000, becomes empty; the sign-in
 * fields never leave the device; what JSON cannot hold goes as JSON leaves it.
 */
function clean(v, campo) {
  if (typeof v === 'string') {
    const tope = CAMPOS_FOTO.has(campo) ? 60000 : 150000;
    return v.length > tope ? '' : v;
  }
  if (typeof v === 'number') return Number.isFinite(v) ? v : null;
  if (Array.isArray(v)) return v.map((x) => (x === undefined || typeof x === 'function' ? null : clean(x, campo)));
  if (v && typeof v === 'object') {
    const r = {};
    for (const k of Object.keys(v)) {
      if (k === 'loginPassHash' || k === 'mustCreatePass') continue;
      const x = v[k];
      if (x === undefined || typeof x === 'function') continue;
      r[k] = clean(x, k);
    }
    return r;
  }
  return v;
}

/**
 * A record as its document holds it, with its text and hash. A record that
 * would exceed the service's limit goes without its lines' photos (each line
 * keeps its product's id; the device that has the photo keeps it).
 */
function paraNube(r) {
  const d = clean(r);
  let t = textoCanonico(d);
  if (t.length > LIMITE_DOC && sinFotosDeLineas(d)) t = textoCanonico(d);
  return { d, t, h: hash(t) };
}

function sinFotosDeLineas(d) {
  let quitada = false;
  for (const k of ['items']) {
    for (const l of Array.isArray(d[k]) ? d[k] : []) {
      if (!esObjeto(l)) continue;
      for (const f of CAMPOS_FOTO) if (typeof l[f] === 'string' && l[f]) { l[f] = ''; quitada = true; }
    }
  }
  return quitada;
}

/** How a field's value is compared when merging: its cloud copy, photos as keys. */
function formaCampo(k, v) { return textoCanonico(clean(v, k), true); }

/** The version kept as a merge's common base: its cloud copy with photos as keys (small enough for local storage). */
function formaBase(d) { return JSON.parse(textoCanonico(d, true)); }

/** A document's record: its fields without the marks of the write. */
function sinMarcas(data) {
  const r = {};
  for (const k of Object.keys(data || {})) if (k !== '_rev' && k !== '_by' && k !== '_revs' && k !== '_t') r[k] = data[k];
  return r;
}

/** The marks of this device's merged write numbered `rev` (`_revs` merges field by field with the document's). */
function marcasDe(rev) {
  return { _rev: rev, _by: _sync.dispositivo, _revs: { [_sync.dispositivo]: rev } };
}

/** The shop's settings as the settings document holds them. */
function ajustesDe(s) {
  return {
    tasa: s.tasa, tasaMode: s.tasaMode, sound: s.sound,
    barcodeCache: Array.isArray(s.barcodeCache) ? s.barcodeCache : [],
    ownerKeyVerifier: s.ownerKeyVerifier == null ? null : s.ownerKeyVerifier,
  };
}

/**
 * The remote version with this device's photos where it has none and the
 * cloud copy would be the same with them: photos too large for the cloud, and
 * the lines' photos of a record too large with them. What else the version
 * holds does not matter; a photo removed elsewhere stays removed.
 */
function conFotosLocales(item, local) {
  const r = { ...item };
  for (const f of CAMPOS_FOTO) {
    if (!item[f] && typeof local[f] === 'string' && local[f] && clean(local[f], f) === '') r[f] = local[f];
  }
  if (!Array.isArray(item.items) || !Array.isArray(local.items)) return r;
  let puesta = false;
  const items = item.items.map((l, i) => {
    const m = local.items[i];
    if (!esObjeto(l) || !esObjeto(m) || String(l.pid ?? l.id) !== String(m.pid ?? m.id)) return l;
    let c = l;
    for (const f of CAMPOS_FOTO) if (!l[f] && typeof m[f] === 'string' && m[f]) { if (c === l) c = { ...l }; c[f] = m[f]; puesta = true; }
    return c;
  });
  return puesta && paraNube({ ...r, items }).h === paraNube(r).h ? { ...r, items } : r;
}

// ---------------------------------------------------------------- device, meta map, flags

/**
 * This device's id: made when synchronisation first needs it and kept for
 * good; written back at every start once it exists.
 */
function deviceId(crear = true) {
  let id = '';
  try { id = localStorage.getItem(DEVICE_KEY) || ''; } catch (e) { /* made below */ }
  if (!id && !crear) return '';
  if (!id) id = 'd' + Date.now() + Math.random().toString(36).slice(2, 8);
  try { localStorage.setItem(DEVICE_KEY, id); } catch (e) { /* kept in memory */ }
  return id;
}

/** Which cloud and store the meta map belongs to: another project or store starts an empty one. */
function idNube() {
  const cfg = tormelinFirebaseConfig() || {};
  return String(cfg.projectId || '') + '/' + TORMELIN_STORE_ID;
}

// The bookkeeping lives in the store beside the records, one note per
// document ({m: hash, b: merge base, x: refused hash, e: merged write whose
// answer never came}) and one for the stamp of the last complete pass. A
// change to an entry is noted at once and goes to disk in the same
// transaction as the records as they then are (anotar, registros.js): a
// reload never finds a record merged with a version its base does not name,
// nor a base ahead of its record, and a pass writes only the entries it changed.

/** Loads the bookkeeping for the cloud in force (once; again after another window held the turn). */
function cargarMeta() {
  const id = idNube();
  if (_sync.meta && _sync.meta.id === id) return Promise.resolve();
  if (_sync.cargaMeta && _sync.cargaMeta.id === id) return _sync.cargaMeta.promesa;
  const carga = { id, promesa: null };
  _sync.cargaMeta = carga;
  carga.promesa = leerMeta(id).then((g) => {
    if (_sync.cargaMeta !== carga) return; // another window's changes since: read afresh
    _sync.cargaMeta = null;
    _sync.meta = { id, m: g.m, b: g.b, x: g.x, t: g.t };
    _sync.envio = g.e;
    _sync.vacio = Object.keys(g.m).length === 0;
    _sync.hecho = _sync.vacio ? null : g.hecho;
    _sync.rechazados.clear();
    // Documents refused earlier, and merged writes whose answer never came, are looked at again once per start.
    for (const k of Object.keys(g.x)) _sync.sucios.add(k);
    for (const k of Object.keys(g.e)) _sync.sucios.add(k);
  }, (e) => {
    if (_sync.cargaMeta === carga) _sync.cargaMeta = null;
    throw e;
  });
  return carga.promesa;
}

/** Reads the bookkeeping of cloud `id` from the store, or moves it there from local storage the first time. */
async function leerMeta(id) {
  await almacenListo;
  const g = { m: {}, b: {}, x: {}, e: {}, t: {}, hecho: null };
  if (_reg.estado === 'listo' && _reg.db) {
    let notas = [];
    try { notas = await leerNotas(IDBKeyRange.bound([NOTA_SYNC, id], [NOTA_SYNC, id, []])); } catch (e) { notas = []; }
    if (notas.length) {
      for (const [clave, v] of notas) {
        if (clave.length === 2) { g.hecho = v && Number.isInteger(v.hecho) ? v.hecho : null; continue; }
        const key = clave[2];
        if (!esObjeto(v)) continue;
        if (v.m !== undefined) g.m[key] = v.m;
        if (esObjeto(v.b)) g.b[key] = v.b;
        if (v.x !== undefined) g.x[key] = v.x;
        if (esObjeto(v.e)) g.e[key] = v.e;
        if (Number.isFinite(v.t)) g.t[key] = v.t;
      }
      return g;
    }
  }
  const hay = leerMetaLocal(id, g);
  if (hay && _reg.estado === 'listo' && _reg.db) {
    // Moved once: every entry and the stamp go into the store in one write, and
    // the old keys go once it is on disk (a map of another cloud moves nothing).
    for (const key of new Set([...Object.keys(g.m), ...Object.keys(g.b), ...Object.keys(g.x), ...Object.keys(g.e)])) {
      anotar([NOTA_SYNC, id, key], entradaMeta(key in g.m ? g.m[key] : undefined, g.b[key], g.x[key], g.e[key]));
    }
    anotar([NOTA_SYNC, id], { hecho: g.hecho });
    const escrito = await save();
    if (escrito === true) for (const k of [META_KEY, HECHO_KEY, ENVIO_KEY]) { try { localStorage.removeItem(k); } catch (e) { /* stays, unread */ } }
  }
  return g;
}

/**
 * The bookkeeping as earlier versions kept it in local storage; a map of
 * another cloud (or of an older form) says nothing about this one.
 * @returns {boolean} whether any of those keys is there
 */
function leerMetaLocal(id, g) {
  let meta = null, envio = null;
  let hay = false;
  try { hay = [META_KEY, HECHO_KEY, ENVIO_KEY].some((k) => localStorage.getItem(k) !== null); } catch (e) { hay = false; }
  if (!hay) return false;
  try { meta = JSON.parse(localStorage.getItem(META_KEY) || 'null'); } catch (e) { meta = null; }
  if (!(meta && meta.id === id && esObjeto(meta.m))) return true;
  g.m = meta.m;
  if (esObjeto(meta.b)) g.b = meta.b;
  if (esObjeto(meta.x)) g.x = meta.x;
  try { envio = JSON.parse(localStorage.getItem(ENVIO_KEY) || 'null'); } catch (e) { envio = null; }
  // A mark whose outcome the map already records (its base has that _rev) is over.
  if (envio && envio.id === id && esObjeto(envio.e)) {
    for (const [k, e] of Object.entries(envio.e)) if (esObjeto(e) && !(g.b[k] && g.b[k].r >= e.r)) g.e[k] = { v: [{ r: e.r, d: e.d }] };
  }
  try {
    const t = localStorage.getItem(HECHO_KEY) || '';
    const i = t.lastIndexOf('#');
    if (i > 0 && t.slice(0, i) === id && /^\d+$/.test(t.slice(i + 1))) g.hecho = Number(t.slice(i + 1));
  } catch (e) { /* compare every record */ }
  return true;
}

/** One document's stored entry; undefined when there is nothing left to keep. */
function entradaMeta(m, b, x, e, t) {
  if (m === undefined && b === undefined && x === undefined && e === undefined && t === undefined) return undefined;
  const v = {};
  if (m !== undefined) v.m = m;
  if (b !== undefined) v.b = b;
  if (x !== undefined) v.x = x;
  if (e !== undefined) v.e = e;
  if (t !== undefined) v.t = t;
  return v;
}

/** Notes the entry of `key` as it now is, to be written with the records as they now are. */
function anotarMeta(key) {
  const meta = _sync.meta;
  anotar([NOTA_SYNC, meta.id, key], entradaMeta(meta.m[key], meta.b[key], meta.x[key], _sync.envio[key], meta.t[key]));
}

/** Starts the write of the entries noted since the last one (with whatever records changed meanwhile). */
function guardarMeta() {
  if (hayNotas() && _reg.estado === 'listo') save();
}

function guardarHecho() {
  anotar([NOTA_SYNC, _sync.meta.id], { hecho: _sync.hecho });
  guardarMeta();
}

function ponerPendiente(p) {
  __tormelinPendingSync = !!p;
  try { localStorage.setItem(PENDING_KEY, p ? '1' : '0'); } catch (e) { /* shown from memory */ }
}

function pendienteGuardado() {
  try { return localStorage.getItem(PENDING_KEY) === '1'; } catch (e) { return __tormelinPendingSync; }
}

/** Whether the store holds changes the cloud does not have yet (cheap: no record is read). */
function hayAlgoQueSubir() {
  return _sync.hecho === null || selloGuardado() > _sync.hecho || _sync.sucios.size > 0;
}

/**
 * The record of `key` went, here and in the cloud. One only ever added or
 * removed keeps the `_rev` of the last version known of it: the SDK sends a
 * write again whose answer was lost when the connection dropped, so a sale
 * annulled on one device meanwhile can land anew, and such a copy (a `_rev`
 * not newer than that) is deleted again (tomarRemoto). A backup put back on a
 * device sends its records with a new `_rev`: those come back.
 */
function quitarMeta(key) {
  delete _sync.meta.m[key];
  delete _sync.meta.b[key];
  const i = key.indexOf(':'), lista = key.slice(0, i);
  if (!LISTAS_CON_BASE.has(lista)) {
    const rev = Math.max(_sync.meta.t[key] || 0, (_sync.revs[lista] && _sync.revs[lista].get(key.slice(i + 1))) || 0);
    if (rev) _sync.meta.t[key] = rev;
  }
  anotarMeta(key);
}

function fijarMeta(key, h, rev, d) {
  _sync.meta.m[key] = h;
  if (LISTAS_CON_BASE.has(key.slice(0, key.indexOf(':')))) _sync.meta.b[key] = { r: rev, d: formaBase(d) };
  delete _sync.meta.t[key];
  anotarMeta(key);
}

/** The hash of the version the cloud now holds of a record without a merge base (its write answered). */
function fijarHash(key, h, rev) {
  _sync.meta.m[key] = h;
  delete _sync.envio[key];
  delete _sync.meta.t[key];
  if (rev) { const i = key.indexOf(':'); conocerRev(key.slice(0, i), key.slice(i + 1), rev); }
  anotarMeta(key);
}

/** The newest `_rev` known of a record only ever added or removed, for quitarMeta. */
function conocerRev(lista, id, rev) {
  if (LISTAS_CON_BASE.has(lista) || !(rev > 0)) return;
  const revs = _sync.revs[lista] || (_sync.revs[lista] = new Map());
  if (!(revs.get(id) >= rev)) revs.set(id, rev);
}

/** Whether the cloud holds, or may hold, a document of this key: one removed here is removed there. */
function enLaNube(key) {
  return key in _sync.meta.m || key in _sync.envio;
}

function fijarRechazo(key, h) {
  _sync.meta.x[key] = h;
  anotarMeta(key);
}

// ---------------------------------------------------------------- local records

/** The records of a list by id (as text); the first of two with one id is the one synchronised. */
function indice(lista) {
  const m = new Map();
  for (const r of Array.isArray(S[lista]) ? S[lista] : []) {
    if (!esObjeto(r) || r.id === undefined || r.id === null) continue;
    const k = String(r.id);
    if (!m.has(k)) m.set(k, r);
  }
  return m;
}

/** Reads the local version of a key; for the settings, the record's five settings. */
function localDe(lista, id, idx) {
  return lista === 'settings' ? ajustesDe(S) : idx.get(id);
}

/** Puts a version into the local record of a key, keeping the same object (and so its stored entry). */
function ponerLocal(lista, id, nuevo, idx) {
  if (lista === 'settings') {
    const antes = ajustesDe(S);
    for (const k of AJUSTES_NUBE) if (k in nuevo && textoCanonico(antes[k]) !== textoCanonico(nuevo[k])) S[k] = nuevo[k];
    return;
  }
  const local = idx.get(id);
  if (!local) {
    const r = normalizarElemento(lista, { ...nuevo });
    if (!Array.isArray(S[lista])) S[lista] = [];
    S[lista].push(r);
    idx.set(id, r);
    return;
  }
  for (const k of Object.keys(local)) if (!(k in nuevo)) delete local[k];
  Object.assign(local, nuevo);
  normalizarElemento(lista, local);
}

function docRef(c, lista, id) {
  return lista === 'settings' ? cloudDoc(c, 'stores', TORMELIN_STORE_ID, 'settings', 'main')
    : cloudDoc(c, 'stores', TORMELIN_STORE_ID, lista, encodeURIComponent(id));
}

function idDeDoc(docId) {
  try { return decodeURIComponent(docId); } catch (e) { return docId; }
}

/** After a merge: the record saved, and the meta map only once the record is on disk. */
function terminarMezcla() {
  const escrito = save();
  const llegados = [..._sync.llegados];
  _sync.llegados.clear();
  Promise.resolve(escrito).then((ok) => {
    if (ok === true) guardarMeta();
    revisarLlegados(llegados, ok === true);
  }, () => revisarLlegados(llegados, false));
  try { redibujarDesdeFuera(); } catch (e) { /* the next action draws it */ }
}

/**
 * A record a merge added and the counter removed before any write held it
 * never reaches the disk, so the change feed never names its removal: the
 * next pass looks at it by itself and deletes its document. One the write
 * could not store waits for the next merge's write.
 */
function revisarLlegados(keys, escrito) {
  const indices = new Map();
  for (const key of keys) {
    const lista = key.slice(0, key.indexOf(':'));
    if (!indices.has(lista)) indices.set(lista, indice(lista));
    if (!indices.get(lista).has(key.slice(lista.length + 1))) _sync.sucios.add(key);
    else if (!escrito) _sync.llegados.add(key);
  }
}

// ---------------------------------------------------------------- store

/** Makes sure the store and this user's membership exist, once per report of the sign-in observer. */
async function ensureStore() {
  if (_storeEnsured) return;
  const c = tormelinCloud, u = tormelinOnlineUser;
  if (!c || !u) throw Object.assign(new Error('sin usuario'), { code: 'unauthenticated' });
  try {
    await cloudSetMerge(c, cloudDoc(c, 'stores', TORMELIN_STORE_ID), { name: TIENDA_NOMBRE, ownerUid: u.uid });
  } catch (e) { /* it may exist under its owner already */ }
  const miembro = cloudDoc(c, 'stores', TORMELIN_STORE_ID, 'members', u.uid);
  try {
    await cloudSetMerge(c, miembro, { role: 'owner', email: u.email || '' });
  } catch (e) {
    // A member whose role may not change (a worker) keeps its role.
    const s = await cloudGet(c, miembro);
    if (!s.exists()) throw e;
  }
  if (tormelinOnlineUser === u) _storeEnsured = true;
}

// ---------------------------------------------------------------- upload

function codigoDe(e) { return e && e.code ? String(e.code) : ''; }
function esDeRed(e) { const c = codigoDe(e); return !c || ERRORES_DE_RED.has(c); }

const PASE_SUPERADO = {};

/** One upload pass (run every 3 s and at each start). */
function upload() {
  if (_sync.pase && Date.now() - _sync.pase.inicio > 30000) _sync.pase = null; // a hung pass gives way
  if (!tormelinCloud || !tormelinOnlineUser || _sync.pase) {
    if (__tormelinUnlocked) checkPending();
    return Promise.resolve();
  }
  if (!almacenAbierto() || _reg.estado !== 'listo' || !_sync.meta) return Promise.resolve();
  if (!hayAlgoQueSubir()) {
    ponerPendiente(false);
    // Nothing to send still says where things stand: the sign-in's "Entrando…"
    // or the connection's return is no longer the state.
    const t = __tormelinSyncMsg;
    if (_sync.iniciado && navigator.onLine && !_sync.pase &&
        (t === 'Entrando…' || t.startsWith('Volvió el internet') || t.startsWith('Online conectado:'))) {
      const completo = mensajeCompleto(tormelinOnlineUser);
      if (t !== completo) setOnlineMsg(completo);
    }
    return Promise.resolve();
  }
  ponerPendiente(true);
  if (!navigator.onLine) { setOnlineMsg(MSG_SIN_INTERNET_PENDIENTE); return Promise.resolve(); }
  // A device that knows nothing of this cloud yet takes the cloud's version first.
  if (_sync.vacio && !nubeVista()) return Promise.resolve();
  const pase = { inicio: Date.now(), promesa: null };
  _sync.pase = pase;
  pase.promesa = pasar(tormelinCloud, tormelinOnlineUser, pase);
  return pase.promesa;
}

function nubeVista() {
  return LISTAS_NUBE.every((l) => _sync.servidor.has(l)) && _sync.servidor.has('settings');
}

async function pasar(c, u, pase) {
  // A pass gives way to a newer one, and ends with the sign-in it began under.
  const vuelta = _sync.vuelta;
  const vigente = () => { if (_sync.pase !== pase || _sync.vuelta !== vuelta) throw PASE_SUPERADO; };
  try {
    await ensureStore();
    vigente();
    let hasta, trabajo;
    if (_sync.vacio && _sync.nubeConTienda && quitarInicialesBorrados()) { terminarMezcla(); await esperarAlmacen(); vigente(); }
    if (_sync.hecho === null) {
      hasta = selloGuardado();
      trabajo = trabajoCompleto();
    } else {
      const f = await cambiosDesde(_sync.hecho, true);
      vigente();
      hasta = f.hasta;
      trabajo = trabajoDe(f.cambios);
    }
    for (const key of _sync.sucios) {
      const i = key.indexOf(':');
      (trabajo.get(key.slice(0, i)) || trabajo.set(key.slice(0, i), new Set()).get(key.slice(0, i))).add(key.slice(i + 1));
    }
    await marcarSubidas(trabajo);
    vigente();
    let dejados = false;
    for (const lista of [...LISTAS_NUBE, 'settings']) {
      const ids = trabajo.get(lista);
      if (!ids || !ids.size) continue;
      const idx = lista === 'settings' ? null : indice(lista);
      const libres = [];
      for (const id of ids) {
        if (_sync.enVuelo.has(lista + ':' + id)) dejados = true;
        else libres.push(id);
      }
      if (LISTAS_CON_BASE.has(lista)) await aLaVez(libres, (id) => subirOBorrar(c, lista, id, idx, vigente));
      else await subirEnLotes(c, lista, libres, idx, vigente);
    }
    vigente();
    if (!dejados) { _sync.hecho = hasta; guardarHecho(); } else guardarMeta();
    _sync.vacio = false;
    ponerPendiente(hayAlgoQueSubir());
    setOnlineMsg(mensajeCompleto(u));
  } catch (e) {
    if (e === PASE_SUPERADO) return;
    if (_sync.pase !== pase) return;
    guardarMeta();
    ponerPendiente(true);
    setOnlineMsg('Sin internet o el servidor no respondió (' + (codigoDe(e) || 'sin conexión') + '): sigue trabajando normal. Todo se guarda en este equipo y se sube solo cuando vuelva el internet. (Pendiente por subir)');
  } finally {
    if (_sync.pase === pase) _sync.pase = null;
  }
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

/**
 * A device joining a shop that already has its records in the cloud: the
 * start-up catalogue's records the cloud no longer holds were deleted in the
 * shop, and go here too instead of coming back everywhere.
 * @returns {boolean} whether any went
 */
function quitarInicialesBorrados() {
  const inicio = registroNuevo();
  let quitado = false;
  for (const lista of LISTAS_NUBE) {
    const ids = new Set(lista in inicio && Array.isArray(inicio[lista]) ? inicio[lista].map((r) => String(r.id)) : []);
    if (!ids.size || !Array.isArray(S[lista])) continue;
    const antes = S[lista].length;
    S[lista] = S[lista].filter((r) => !(esObjeto(r) && ids.has(String(r.id)) && _sync.meta.m[lista + ':' + r.id] === undefined));
    if (S[lista].length !== antes) quitado = true;
  }
  return quitado;
}

/** Every record of every list, every synchronised id (for deletions) and the settings. */
function trabajoCompleto() {
  const t = new Map();
  for (const l of LISTAS_NUBE) t.set(l, new Set(indice(l).keys()));
  for (const key of Object.keys(_sync.meta.m)) {
    const i = key.indexOf(':');
    const l = key.slice(0, i);
    if (t.has(l)) t.get(l).add(key.slice(i + 1));
  }
  t.set('settings', new Set(['main']));
  return t;
}

/** The records the change feed names, by list; a change of the rest of the record may be a setting. */
function trabajoDe(cambios) {
  const t = new Map();
  for (const e of cambios) {
    if (e.lista === '') { t.set('settings', new Set(['main'])); continue; }
    if (!LISTAS_NUBE.includes(e.lista) || e.id === null || e.id === undefined) continue;
    (t.get(e.lista) || t.set(e.lista, new Set()).get(e.lista)).add(String(e.id));
  }
  return t;
}

/**
 * Runs `fn` over `ids`, a few at a time: each of these records is its own
 * document, and a transaction's answer takes a round trip to the server. The
 * first failure starts no more; it is thrown once those on their way settled.
 */
async function aLaVez(ids, fn) {
  let i = 0, fallo = null;
  const uno = async () => {
    while (!fallo && i < ids.length) {
      try { await fn(ids[i++]); } catch (e) { fallo ||= { e }; }
    }
  };
  await Promise.all(Array.from({ length: Math.min(A_LA_VEZ, ids.length) }, uno));
  if (fallo) throw fallo.e;
}

/**
 * Uploads one record, or deletes the document of one removed here, on its
 * own. A pass that gave way starts no more writes: the one after it did not
 * leave their records aside.
 */
async function subirOBorrar(c, lista, id, idx, vigente) {
  vigente();
  const key = lista + ':' + id;
  const local = localDe(lista, id, idx);
  if (local) await subirUno(c, lista, id, key, local, vigente);
  else if (enLaNube(key)) await borrarUno(c, lista, id, key, vigente);
  _sync.sucios.delete(key);
}

/**
 * Records only ever added or removed (sales, expenses, goods received) have
 * no version to merge with: what changed goes in batches, hundreds of
 * documents to a request. A batch's documents are marked on disk before it
 * goes, as a single write's are, and the meta map records them once the
 * server has it. A batch the service refuses (one document too large, or one
 * the access rules reject, refuses all) never landed: it goes again one
 * document at a time, so that only the refused one stays behind.
 */
async function subirEnLotes(c, lista, ids, idx, vigente) {
  let lote = [], largo = 0;
  for (const id of ids) {
    const key = lista + ':' + id;
    const local = idx.get(id);
    let op;
    if (local) {
      const n = paraNube(local);
      const r = _sync.rechazados.get(key);
      if (n.h === _sync.meta.m[key]) {
        soltarRechazo(key);
        soltarEnvio(key); // a write's copy came back: it landed
      } else if (!r || r.h !== n.h) op = { id, key, h: n.h, set: { ...n.d, _rev: Date.now(), _by: _sync.dispositivo }, largo: n.t.length };
    } else if (enLaNube(key)) op = { id, key, borrar: true, largo: 0 };
    if (!op) { _sync.sucios.delete(key); continue; }
    if (lote.length && (lote.length >= LOTE_DOCS || largo + op.largo > LOTE_TEXTO)) {
      await enviarLote(c, lista, lote, idx, vigente);
      lote = []; largo = 0;
    }
    lote.push(op);
    largo += op.largo;
  }
  if (lote.length) await enviarLote(c, lista, lote, idx, vigente);
}

async function enviarLote(c, lista, lote, idx, vigente) {
  vigente(); // a pass that gave way sends nothing more: the one after it may be sending these
  for (const op of lote) _sync.enVuelo.add(op.key);
  let rechazado = false;
  try {
    // The pass marked its records before it began; one that changed since is marked now.
    let marcada = false;
    for (const op of lote) {
      if (op.borrar || (_sync.envio[op.key] && _sync.envio[op.key].h === op.h)) continue;
      _sync.envio[op.key] = { h: op.h };
      anotarMeta(op.key);
      marcada = true;
    }
    if (marcada && _reg.estado === 'listo') await save();
    await cloudBatch(c, lote.map((op) => ({ ref: docRef(c, lista, op.id), set: op.set, borrar: op.borrar })));
    for (const op of lote) {
      if (op.borrar) {
        soltarEnvio(op.key);
        quitarMeta(op.key);
      } else fijarHash(op.key, op.h, op.set._rev);
      soltarRechazo(op.key);
      _sync.sucios.delete(op.key);
    }
    // On disk now: a reload in the middle of a long first pass does not send these again.
    guardarMeta();
  } catch (e) {
    if (esDeRed(e)) throw e;
    rechazado = true;
    for (const op of lote) if (!op.borrar) soltarEnvio(op.key); // refused: none of it landed
  } finally {
    for (const op of lote) _sync.enVuelo.delete(op.key);
  }
  vigente();
  if (rechazado) await aLaVez(lote.map((op) => op.id), (id) => subirOBorrar(c, lista, id, idx, vigente));
}

/** Uploads one record when its cloud copy differs from the version known on both sides. */
async function subirUno(c, lista, id, key, local, vigente) {
  const n = paraNube(local);
  const marca = _sync.envio[key];
  // A merged write whose answer never came is settled by a merged write, whatever the text here.
  if (n.h === _sync.meta.m[key] && !(marca && marca.v)) {
    soltarRechazo(key);
    if (marca) soltarEnvio(key); // a plain write's copy came back: it landed
    // Changed here and back again while another device's version waited: that version now comes in.
    const aparte = _sync.aplazados.get(key);
    if (aparte) {
      _sync.aplazados.delete(key);
      if (tomarRemoto(lista, id, aparte, lista === 'settings' ? null : indice(lista))) terminarMezcla();
    }
    return;
  }
  const r = _sync.rechazados.get(key);
  if (r && r.h === n.h) return;
  _sync.enVuelo.add(key);
  try {
    if (LISTAS_CON_BASE.has(lista)) await escribirConBase(c, lista, id, key, n);
    else {
      if (!(marca && marca.h === n.h)) await marcarSubida(key, n.h);
      const rev = Date.now();
      await cloudSetMerge(c, docRef(c, lista, id), { ...n.d, _rev: rev, _by: _sync.dispositivo });
      fijarHash(key, n.h, rev);
    }
    soltarRechazo(key);
  } catch (e) {
    if (esDeRed(e)) throw e;
    if (!LISTAS_CON_BASE.has(lista)) soltarEnvio(key); // refused: it never landed
    // Refused for want of the session the pass began with (Salir while it was on its way): not the record's fault.
    vigente();
    _sync.rechazados.set(key, { h: n.h, code: codigoDe(e), grande: n.t.length > LIMITE_DOC });
    fijarRechazo(key, n.h);
  } finally {
    _sync.enVuelo.delete(key);
  }
  vigente();
}

function soltarRechazo(key) {
  _sync.rechazados.delete(key);
  if (!(key in _sync.meta.x)) return;
  delete _sync.meta.x[key];
  anotarMeta(key);
}

/**
 * Writes a record edited in place, merged with the cloud's version when
 * another device wrote since the version known here; the outcome becomes the
 * known version and comes back into the local record (with what changed here
 * meanwhile kept). The key stays locked for this write until it settles, so
 * its outcome is recorded even after its pass gave way.
 */
async function escribirConBase(c, lista, id, key, n) {
  const enviado = n.d;
  const previas = (_sync.envio[key] && _sync.envio[key].v) || [];
  let res;
  try {
    res = await cloudTransaction(c, docRef(c, lista, id), async (actual) => {
      if (!actual) {
        // New, or deleted elsewhere while changed here: the change wins.
        const rev = Date.now();
        await marcarEnvio(key, rev, enviado, previas);
        return { set: { ...enviado, ...marcasDe(rev) }, d: enviado, rev };
      }
      const rev = Number(actual._rev) || 0;
      const nube = sinMarcas(actual);
      const base = _sync.meta.b[key];
      let unido;
      // This device's earlier write landed: what changed here since it was sent goes over it.
      const llegado = envioLlegado(key, actual);
      if (llegado) unido = unirTres(llegado.d, nube, enviado, formaCampo);
      else if (!base) return { d: nube, rev }; // never synchronised here: the cloud's version wins
      else unido = base.r === rev ? enviado : unirTres(base.d, nube, enviado, formaCampo);
      if (textoCanonico(unido) === textoCanonico(nube)) return { d: nube, rev };
      const nuevo = Math.max(Date.now(), rev + 1);
      await marcarEnvio(key, nuevo, enviado, previas);
      return { set: { ...unido, ...marcasDe(nuevo) }, d: unido, rev: nuevo };
    });
  } catch (e) {
    if (!esDeRed(e)) soltarEnvio(key); // refused: it never landed
    throw e;
  }
  soltarEnvio(key);
  recibirVersion(lista, id, key, enviado, res.d, res.rev);
  // The outcome goes to disk now, not at the end of the pass: once another
  // device writes over this version, the mark no longer tells it as this device's.
  guardarMeta();
}

/**
 * The version the cloud holds after this device's write: it becomes the
 * known version, and comes into the local record with what changed here
 * since `enviado` was sent kept over it.
 */
function recibirVersion(lista, id, key, enviado, d, rev) {
  const h = paraNube(d).h;
  fijarMeta(key, h, rev, d);
  const idx = lista === 'settings' ? null : indice(lista);
  const ahora = localDe(lista, id, idx);
  if (ahora) {
    const unido = conFotosLocales(unirTres(enviado, d, ahora, formaCampo), ahora);
    if (textoCanonico(unido) !== textoCanonico(ahora)) { ponerLocal(lista, id, unido, idx); terminarMezcla(); }
  }
  const aparte = _sync.aplazados.get(key);
  if (aparte) {
    _sync.aplazados.delete(key);
    if (tomarRemoto(lista, id, aparte, idx)) terminarMezcla();
  }
}

// A merged write whose answer never came (the page reloaded, the server froze)
// may still land. Until its outcome is known it is remembered on disk, so that
// finding it in the cloud later counts it as this device's own and not as
// another device's change to merge again (which would count a sale twice).
// The mark is on disk before the write is sent, and goes in the same write
// as the entry that records the outcome.

/**
 * The writes before this one whose answer never came stay marked beside it
 * until one is answered: if this one does not land, the cloud may hold one of
 * them. A transaction run again replaces its own earlier try (that one did not land).
 * @param {{r: number, d: object}[]} previas @returns {Promise<any>} settles
 * once the mark is on disk (or the store cannot keep it)
 */
function marcarEnvio(key, rev, enviado, previas) {
  return guardarMarca(key, { v: [...previas.slice(-7), { r: rev, d: formaBase(enviado) }] });
}

/**
 * The same for a record only ever added or removed: a sale whose write landed
 * unanswered and that is removed here afterwards is removed from the cloud
 * too, and its copy there does not bring it back.
 */
function marcarSubida(key, h) {
  return guardarMarca(key, { h });
}

/** The marks of the records only ever added or removed that a pass is about to send, in one write. */
async function marcarSubidas(trabajo) {
  let alguna = false;
  for (const [lista, ids] of trabajo) {
    if (LISTAS_CON_BASE.has(lista) || lista === 'settings') continue;
    const idx = indice(lista);
    for (const id of ids) {
      const key = lista + ':' + id;
      const local = idx.get(id);
      if (!local || _sync.enVuelo.has(key)) continue;
      const h = paraNube(local).h;
      const r = _sync.rechazados.get(key);
      if (h === _sync.meta.m[key] || (r && r.h === h) || (_sync.envio[key] && _sync.envio[key].h === h)) continue;
      _sync.envio[key] = { h };
      anotarMeta(key);
      alguna = true;
    }
  }
  if (alguna && _reg.estado === 'listo') await save();
}

function guardarMarca(key, marca) {
  _sync.envio[key] = marca;
  anotarMeta(key);
  return _reg.estado === 'listo' ? save() : Promise.resolve(false);
}

/** A merged write's outcome is known (recorded by the entry noted with it), or it never landed. */
function soltarEnvio(key) {
  if (!(key in _sync.envio)) return;
  delete _sync.envio[key];
  anotarMeta(key);
}

/**
 * This device's merged write whose answer never came that a cloud version
 * holds (that write itself, or a version another device merged over it), or undefined.
 * @returns {{r: number, d: object}|undefined}
 */
function envioLlegado(key, data) {
  const e = _sync.envio[key];
  if (!e || !e.v || !data) return undefined;
  const propia = data._by === _sync.dispositivo ? Number(data._rev) : NaN;
  const ultima = esObjeto(data._revs) ? Number(data._revs[_sync.dispositivo]) : NaN;
  return e.v.find((x) => x.r === propia || x.r === ultima);
}

/** Deletes the document of a record removed here; one changed elsewhere since comes back instead. */
async function borrarUno(c, lista, id, key, vigente) {
  _sync.enVuelo.add(key);
  try {
    const ref = docRef(c, lista, id);
    if (LISTAS_CON_BASE.has(lista)) {
      const base = _sync.meta.b[key];
      const res = await cloudTransaction(c, ref, (actual) => {
        if (!actual) return null;
        // This device's own write, landed unanswered, goes with the rest of the record.
        if (actual._by === _sync.dispositivo && envioLlegado(key, actual)) return { borrar: true };
        if (base && (Number(actual._rev) || 0) > base.r) return { vuelve: actual };
        return { borrar: true };
      });
      soltarEnvio(key);
      quitarMeta(key);
      if (res && res.vuelve) {
        const idx = indice(lista);
        if (tomarRemoto(lista, id, res.vuelve, idx)) terminarMezcla();
      }
      guardarMeta();
    } else {
      await cloudDelete(c, ref);
      soltarEnvio(key);
      quitarMeta(key);
    }
    soltarRechazo(key);
  } catch (e) {
    if (esDeRed(e)) throw e;
    vigente();
    _sync.rechazados.set(key, { h: 'borrar', code: codigoDe(e) });
    fijarRechazo(key, 'borrar');
  } finally {
    _sync.enVuelo.delete(key);
  }
  vigente();
}

// ---------------------------------------------------------------- merging what arrives

/**
 * Merges one snapshot of a list's collection (or of the settings): the
 * documents that changed since the listener's last snapshot. Additions and
 * changes are taken from any snapshot; a deletion only from one that comes
 * from the server, since one from the device's cache may hold only part of
 * the collection. The first server snapshot after a start also tells the
 * records deleted elsewhere meanwhile.
 * @param {string} lista @param {{tipo: string, id: string, data: object, pendiente?: boolean, t?: number}[]} cambios
 * @param {{fromCache: boolean, ids: () => string[]}} [info]
 */
function applyRemote(lista, cambios, info = { fromCache: false, ids: () => [] }) {
  if (!almacenAbierto() || _reg.estado !== 'listo' || !_sync.meta) return;
  // The records by id, built once per snapshot and only when one needs them:
  // most snapshots are the echoes of this device's own writes.
  let idx = null;
  const ix = () => (lista === 'settings' ? null : idx || (idx = indice(lista)));
  let cambio = false;
  // Which version of each document the listener delivered, for vigilarOyentes.
  const horas = _sync.horas[lista] || (_sync.horas[lista] = new Map());
  for (const ch of cambios) {
    const data = ch.data || {};
    const id = lista === 'settings' ? ch.id : String(data.id !== undefined && data.id !== null ? data.id : idDeDoc(ch.id));
    if (ch.tipo === 'removed') horas.delete(ch.id);
    else if (ch.t && !ch.pendiente) {
      horas.set(ch.id, ch.t);
      _sync.ultima[lista] = Math.max(_sync.ultima[lista] || 0, ch.t);
    }
    if (lista === 'settings' && id !== 'main') continue;
    if (lista === 'settings' && ch.tipo !== 'removed') _sync.nubeConTienda = true;
    conocerRev(lista, id, Number(data._rev));
    if (ch.tipo === 'removed') {
      if (info.fromCache) (_sync.quitadosCache[lista] ||= new Set()).add(id);
      else if (quitarRemoto(lista, id, ix())) cambio = true;
    } else if (ch.pendiente) {
      // This device's own write on its way: the pass records it once the server has it.
    } else if (tomarRemoto(lista, id, data, ix())) cambio = true;
  }
  if (!info.fromCache) {
    const pendientes = _sync.quitadosCache[lista];
    const primera = !_sync.servidor.has(lista);
    if (lista !== 'settings' && (primera || (pendientes && pendientes.size))) {
      const hay = new Set(info.ids().map(idDeDoc));
      for (const id of pendientes || []) if (!hay.has(id) && quitarRemoto(lista, id, ix())) cambio = true;
      if (primera) {
        // A record this device knew that the first answer lacks was deleted elsewhere meanwhile, or the answer
        // was short (the emulator's now and then is): the server itself says which (confirmarAusentes).
        const prefijo = lista + ':';
        const ausentes = _sync.ausentes[lista] || (_sync.ausentes[lista] = new Set());
        for (const key of Object.keys(_sync.meta.m)) {
          const id = key.slice(prefijo.length);
          if (key.startsWith(prefijo) && !hay.has(id)) ausentes.add(id);
        }
        if (ausentes.size) confirmarAusentes();
      }
    }
    if (pendientes) pendientes.clear();
    _sync.servidor.add(lista);
  }
  if (cambio) terminarMezcla();
  else guardarMeta();
}

/**
 * The records a start's first answer lacked (applyRemote): each one the server
 * itself (cloudExisten, past the listeners' channel) no longer holds was
 * deleted elsewhere and goes here too; one it still holds stays. Not reached
 * (offline, no answer): the loop asks again.
 */
async function confirmarAusentes() {
  const c = tormelinCloud, vuelta = _sync.vuelta;
  if (_sync.confirmando || !c || !navigator.onLine || Date.now() < _sync.confirmarEn) return;
  _sync.confirmando = true;
  try {
    for (const lista of Object.keys(_sync.ausentes)) {
      const ids = [..._sync.ausentes[lista]];
      if (!ids.length) continue;
      // A record this device wrote (or took a newer version of) while the question was on its way
      // is in the cloud whatever the answer says: only those whose entry did not change go.
      const antes = new Map(ids.map((id) => [id, _sync.meta.m[lista + ':' + id]]));
      const existen = await cloudExisten(c, cloudCollection(c, 'stores', TORMELIN_STORE_ID, lista), ids.map((id) => encodeURIComponent(id)));
      if (_sync.vuelta !== vuelta || !almacenAbierto() || _reg.estado !== 'listo' || !_sync.meta) return;
      const idx = indice(lista);
      let cambio = false;
      for (const id of ids) {
        _sync.ausentes[lista].delete(id);
        const key = lista + ':' + id;
        if (existen.has(encodeURIComponent(id)) || _sync.meta.m[key] !== antes.get(id) || _sync.enVuelo.has(key)) continue;
        if (quitarRemoto(lista, id, idx)) cambio = true;
      }
      if (cambio) terminarMezcla();
      else guardarMeta();
    }
  } catch (e) {
    // Not reached: the loop asks again in a while.
    _sync.confirmarEn = Date.now() + 15000;
  } finally {
    _sync.confirmando = false;
  }
}

/**
 * One remote version of a record. @returns {boolean} whether the local record changed
 */
function tomarRemoto(lista, id, data, idx) {
  const key = lista + ':' + id;
  let item = sinMarcas(data);
  if (lista === 'settings') item = ajustesDe(item);
  const h = paraNube(item).h;
  const m = _sync.meta.m[key];
  const base = _sync.meta.b[key];
  const rev = Number(data._rev) || 0;
  const local = localDe(lista, id, idx);
  const llegado = LISTAS_CON_BASE.has(lista) && !_sync.enVuelo.has(key) && envioLlegado(key, data);
  if (llegado) {
    const enviado = llegado.d;
    soltarEnvio(key);
    recibirVersion(lista, id, key, enviado, item, rev);
    guardarMeta();
    return false;
  }
  // A version already known here, or older than it (edited-in-place records only ever get a higher _rev).
  const conocida = !!(base && rev && rev <= base.r);
  if (!local) {
    // Deleted here and not yet in the cloud: an unchanged copy (or the one this device sent) does not bring it back,
    // and the next pass deletes it. The change feed may never name that removal: a record a merge added and the
    // counter removed before any write held it, with the page reloaded before the pass that would delete it.
    if ((m !== undefined && (m === h || conocida)) || (_sync.envio[key] && _sync.envio[key].h === h)) {
      _sync.sucios.add(key);
      return false;
    }
    if (rev && rev <= _sync.meta.t[key]) {
      // A copy of a version that went here, landed again (a write the SDK sent anew): it goes again.
      _sync.meta.m[key] = h;
      anotarMeta(key);
      _sync.sucios.add(key);
      return false;
    }
    ponerLocal(lista, id, item, idx);
    fijarMeta(key, h, rev, item);
    _sync.llegados.add(key);
    return true;
  }
  if (conocida && m !== undefined) return false;
  const n = paraNube(local);
  if (LISTAS_CON_BASE.has(lista) && m !== undefined && m !== h && (n.h !== m || _sync.enVuelo.has(key))) {
    // Changed on both sides (even to the same text: two sales of one unit each are two units): the next pass merges both.
    // With a write of it on its way the local text says nothing (a sale and an annulment since leave it as it was):
    // that write's answer merges this version.
    _sync.aplazados.set(key, data);
    return false;
  }
  if (n.h === h) {
    fijarMeta(key, h, rev, item);
    _sync.aplazados.delete(key);
    return false;
  }
  if (m === h) return false; // nothing new there; the change here goes up at the next pass
  if (m !== undefined && n.h !== m) return false; // changed here too: this one wins and goes up at the next pass
  // Unchanged here since last known equal, or never synchronised here: the cloud's version.
  ponerLocal(lista, id, conFotosLocales(item, local), idx);
  fijarMeta(key, h, rev, item);
  return true;
}

/** A document deleted elsewhere. @returns {boolean} whether the local record went */
function quitarRemoto(lista, id, idx) {
  if (lista === 'settings') return false;
  const key = lista + ':' + id;
  const local = idx.get(id);
  const m = _sync.meta.m[key];
  if (!local) {
    // Deleted here too. Not yet sent, it stays pending and the next pass sends it: a first
    // answer from the server that misses the document (the emulator's now and then does) says
    // nothing of the cloud, and without the entry a later answer holding it would bring it back.
    if (m !== undefined && !_sync.enVuelo.has(key)) _sync.sucios.add(key);
    else quitarMeta(key);
    return false;
  }
  if (m === undefined) return false; // never synchronised: it stays and goes up
  if (paraNube(local).h !== m) {
    // Changed here and not yet uploaded: the change wins and goes up again.
    quitarMeta(key);
    _sync.sucios.add(key);
    return false;
  }
  const i = S[lista].indexOf(local);
  if (i >= 0) S[lista].splice(i, 1);
  idx.delete(id);
  quitarMeta(key);
  return true;
}

// ---------------------------------------------------------------- start, stop, pending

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
  for (const lista of [...LISTAS_NUBE, 'settings']) {
    try {
      _sync.oyentes.push(cloudListen(c, cloudCollection(c, 'stores', TORMELIN_STORE_ID, lista),
        (cambios, info) => applyRemote(lista, cambios, info), alFallar));
    } catch (e) { fallo = e; }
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
  for (const parar of _sync.oyentes) { try { parar(); } catch (e) { /* already stopped */ } }
  _sync.oyentes = [];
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
      const desde = Math.max(0, (_sync.ultima[lista] || 0) - VIGILANCIA_MARGEN);
      const faltan = (await cloudRecientes(c, cloudCollection(c, 'stores', TORMELIN_STORE_ID, lista), desde)).filter((f) => !oida(lista, f));
      if (faltan.length) atrasadas[lista] = faltan;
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

/** Whether local changes wait to be uploaded; stores the flag and, offline, says so. */
function checkPending() {
  if (!syncActiva()) return false;
  if (!almacenAbierto() || !_sync.meta) return false;
  const p = hayAlgoQueSubir();
  ponerPendiente(p);
  if (p && __tormelinUnlocked && !navigator.onLine) setOnlineMsg(MSG_SIN_INTERNET_PENDIENTE);
  return p;
}

/**
 * Salir: one last upload pass when online (waiting for a pass on its way),
 * at most 10 s, then `salir`.
 */
function subirAntesDeSalir(salir) {
  if (!syncActiva() || !navigator.onLine || !tormelinOnlineUser || !tormelinCloud || !_sync.iniciado) { salir(); return; }
  const ultimo = (async () => {
    await esperarAlmacen();
    if (_sync.pase) await _sync.pase.promesa;
    await upload();
  })();
  let hecho = false;
  const una = () => { if (!hecho) { hecho = true; salir(); } };
  ultimo.then(una, una);
  setTimeout(una, 10000);
}

// ---------------------------------------------------------------- loop, events, status bar

function vueltaSync() {
  if (tormelinOnlineUser) {
    if (!_sync.iniciado) {
      if (navigator.onLine && tormelinCloud && Date.now() >= _sync.reintentoInicio) startSync();
    } else {
      upload().catch(() => { /* reported by the pass */ });
      if (Object.values(_sync.ausentes).some((a) => a.size)) confirmarAusentes();
      // Not while the window is hidden (a PC left signed in overnight would read all night): at its return.
      if (navigator.onLine && !document.hidden && !_sync.vigilando && Date.now() >= _sync.vigilarEn && nubeVista()) vigilarOyentes();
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
