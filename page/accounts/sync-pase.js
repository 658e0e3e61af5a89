// Cloud sync: the upload pass. Every 3 s, soon after a save, and at each start, what the store's
// change feed names since the last complete pass goes up: records only ever
// added or removed in batches, records edited in place one by one through a
// transaction that merges with the cloud's version, deletions as deletions.
// Also the store's own document and this user's membership (ensureStore), and
// Salir's last pass.

/**
 * Errors that say the server was not reached, that it refuses or fails for now
 * (resource-exhausted, internal, unknown: a server out of room or memory, not
 * a fault of the record), or that another device's writes kept a
 * transaction's read out of date through all of the SDK's attempts (aborted,
 * failed-precondition): they end a pass, to be tried again. Any other refuses one document.
 */
const ERRORES_DE_RED = new Set(['unavailable', 'deadline-exceeded', 'aborted', 'failed-precondition', 'cancelled', 'unauthenticated',
  'auth/network-request-failed', 'resource-exhausted', 'internal', 'unknown']);
const TIENDA_NOMBRE = 'Rarevor e zirezid Tormelin store C.A';
/** A batch's bounds: the service takes at most 500 writes and 10 MiB to a request (a document's text is about its size). */
const LOTE_DOCS = 500;
const LOTE_TEXTO = 2500000;
/** Records written on their own at the same time. */
const A_LA_VEZ = 8;
/** A pass over at least this many records shows its progress. */
const AVANCE_DESDE = 100;
/** Records a batch's preparation goes through before it lets the page's thread go (the counter stays quick). */
const CEDER_CADA = 100;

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
  // A hung pass gives way; a long one that still moves is not hung.
  if (_sync.pase && Date.now() - (_sync.pase.vivo || _sync.pase.inicio) > 30000) _sync.pase = null;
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
      // Still not heard back: the server is asked soon whether the listeners miss anything.
      if (completo.endsWith(MSG_ESPERA_CONFIRMAR)) _sync.vigilarEn = Math.min(_sync.vigilarEn, Date.now() + VIGILANCIA_DUDA);
    }
    return Promise.resolve();
  }
  ponerPendiente(true);
  if (!navigator.onLine) { setOnlineMsg(MSG_SIN_INTERNET_PENDIENTE); return Promise.resolve(); }
  // A device that knows nothing of this cloud yet takes the cloud's version first.
  if (_sync.vacio && !nubeVista()) return Promise.resolve();
  const pase = { inicio: Date.now(), vivo: 0, promesa: null };
  _sync.pase = pase;
  _sync.intentado = selloGuardado();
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
    let total = 0;
    for (const [lista, ids] of trabajo) if (lista !== 'settings') total += ids.size;
    _sync.avance = total >= AVANCE_DESDE ? { hechos: 0, total, dicho: 0 } : null;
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
    setOnlineMsg(mensajeFalloPase(codigoDe(e)));
  } finally {
    if (_sync.pase === pase) { _sync.pase = null; _sync.avance = null; }
  }
}

/** `n` more records of the pass on its way went up or needed nothing: it lives, and a large one says how far it is. */
function avanzar(n) {
  if (_sync.pase) _sync.pase.vivo = Date.now();
  const a = _sync.avance;
  if (!a) return;
  a.hechos = Math.min(a.total, a.hechos + n);
  if (Date.now() - a.dicho < 250 && a.hechos < a.total) return;
  a.dicho = Date.now();
  setOnlineMsg(mensajeAvance(a.hechos, a.total));
}

/** Lets the page's thread go for a moment: a long pass's preparation would hold the counter. */
function ceder() { return new Promise((ok) => setTimeout(ok, 0)); }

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
  let i = 0;
  /** @type {{e: unknown}|null} */
  let fallo = null;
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
  if (lista !== 'settings') avanzar(1);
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
  try { await subirLotes(c, lista, ids, idx, vigente); } finally { reanudarOyente(lista); }
}

/** subirEnLotes's work; past twice TRAMO_ESCUCHA documents sent, the list's listener stands down (pausarOyente). */
async function subirLotes(c, lista, ids, idx, vigente) {
  let lote = [], largo = 0, vistos = 0, listos = 0, enviados = 0, pausada = false;
  const enviar = async () => {
    if (!pausada && enviados >= 2 * TRAMO_ESCUCHA) pausada = pausarOyente(lista);
    enviados += lote.length;
    await enviarLote(c, lista, lote, idx, vigente);
  };
  for (const id of ids) {
    if (++vistos % CEDER_CADA === 0) {
      avanzar(listos);
      listos = 0;
      await ceder();
      vigente();
    }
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
    if (!op) { _sync.sucios.delete(key); listos++; continue; }
    if (lote.length && (lote.length >= LOTE_DOCS || largo + op.largo > LOTE_TEXTO)) {
      await enviar();
      avanzar(listos + lote.length);
      listos = 0;
      lote = []; largo = 0;
    }
    lote.push(op);
    largo += op.largo;
  }
  if (lote.length) await enviar();
  avanzar(listos + lote.length);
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
    enviando(lista);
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
  if (rechazado) await unoAUno(c, lista, lote, idx, vigente);
}

/**
 * A refused batch's documents one at a time, so that only a refused one stays
 * behind. When the first few are all refused for one reason that is not the
 * record's own (the access rules refuse every write for now), the rest are
 * taken as refused with them, without a request each: a year of records
 * would otherwise take the server's refusal one by one for half an hour, and
 * they all go again, in batches, at the retry (reintentarRechazos).
 */
async function unoAUno(c, lista, lote, idx, vigente) {
  // The first ones are taken at random: a few documents the rules refuse must not hold back the rest at every retry.
  const orden = lote.slice();
  for (let i = orden.length - 1; i > 0; i--) {
    const j = Math.floor(Math.random() * (i + 1));
    [orden[i], orden[j]] = [orden[j], orden[i]];
  }
  const primeros = orden.slice(0, A_LA_VEZ);
  await aLaVez(primeros.map((op) => op.id), (id) => subirOBorrar(c, lista, id, idx, vigente));
  const rechazos = primeros.map((op) => _sync.rechazados.get(op.key));
  const code = rechazos[0] && rechazos[0].code;
  if (orden.length > A_LA_VEZ && rechazos.every((r) => r && r.code === code && !rechazoDelRegistro(r))) {
    for (const op of orden.slice(A_LA_VEZ)) {
      rechazar(op.key, op.borrar ? 'borrar' : op.h, code);
      _sync.sucios.delete(op.key);
    }
    guardarMeta();
    return;
  }
  await aLaVez(orden.slice(A_LA_VEZ).map((op) => op.id), (id) => subirOBorrar(c, lista, id, idx, vigente));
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
      enviando(lista);
      await cloudSetMerge(c, docRef(c, lista, id), { ...n.d, _rev: rev, _by: _sync.dispositivo });
      fijarHash(key, n.h, rev);
    }
    soltarRechazo(key);
  } catch (e) {
    if (esDeRed(e)) throw e;
    if (!LISTAS_CON_BASE.has(lista)) soltarEnvio(key); // refused: it never landed
    // Refused for want of the session the pass began with (Salir while it was on its way): not the record's fault.
    vigente();
    rechazar(key, n.h, codigoDe(e), n.t.length > LIMITE_DOC);
  } finally {
    _sync.enVuelo.delete(key);
  }
  vigente();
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
        enviando(lista);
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
      enviando(lista);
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
        if (actual._by === _sync.dispositivo && envioLlegado(key, actual)) { enviando(lista); return { borrar: true }; }
        if (base && (Number(actual._rev) || 0) > base.r) return { vuelve: actual };
        enviando(lista);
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
      enviando(lista);
      await cloudDelete(c, ref);
      soltarEnvio(key);
      quitarMeta(key);
    }
    soltarRechazo(key);
  } catch (e) {
    if (esDeRed(e)) throw e;
    vigente();
    rechazar(key, 'borrar', codigoDe(e));
  } finally {
    _sync.enVuelo.delete(key);
  }
  vigente();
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
