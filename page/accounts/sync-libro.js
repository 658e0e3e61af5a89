// Cloud sync: the bookkeeping of what was sent. This device's id; the meta
// map (per document the hash of the version last known equal on both sides,
// the merge base of a record edited in place, the hash the service refused,
// the last `_rev` of a record that went) and the stamp of the last complete
// pass, kept in the store beside the records; the marks of writes whose
// answer never came; whether anything waits to go up.

const DEVICE_KEY = 'tormelin_device_id';
/** Where earlier versions kept the bookkeeping, in local storage: moved into the store once. */
const META_KEY = 'tormelin_sync_meta';
const HECHO_KEY = 'tormelin_last_synced_hash';
const ENVIO_KEY = 'tormelin_sync_envio';
/** The bookkeeping's notes in the store: ["sync", cloud] the stamp, ["sync", cloud, key] one document's entry. */
const NOTA_SYNC = 'sync';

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

/**
 * Refusals that are about the record itself (too large, a field the service
 * cannot hold): it goes again only once it changes. Any other refusal (the
 * access rules, this account's rights) may pass without the record changing,
 * when the rules are put right: it goes again after REINTENTO_RECHAZO.
 */
const RECHAZOS_DEL_REGISTRO = new Set(['invalid-argument']);
const REINTENTO_RECHAZO = 60000;

/** The service refused the version `h` of `key` (or its deletion, "borrar"), for `code`. */
function rechazar(key, h, code, grande = false) {
  _sync.rechazados.set(key, { h, code, grande, en: Date.now() });
  _sync.meta.x[key] = h;
  anotarMeta(key);
}

/** Whether a refusal is of the record itself, not of the moment (see RECHAZOS_DEL_REGISTRO). */
function rechazoDelRegistro(r) { return !!r && (r.grande || RECHAZOS_DEL_REGISTRO.has(r.code)); }

/** Documents refused for a reason that may have passed go to the next pass again, changed or not. */
function reintentarRechazos(ahora = Date.now()) {
  for (const [key, r] of _sync.rechazados) {
    if (rechazoDelRegistro(r) || ahora - r.en < REINTENTO_RECHAZO) continue;
    _sync.rechazados.delete(key);
    _sync.sucios.add(key);
  }
}

function soltarRechazo(key) {
  _sync.rechazados.delete(key);
  if (!(key in _sync.meta.x)) return;
  delete _sync.meta.x[key];
  anotarMeta(key);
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
