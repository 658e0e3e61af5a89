// Cloud sync: merging what arrives. The listeners' snapshots of each list
// (applyRemote, tomarRemoto, quitarRemoto), the records a start's first
// answer lacked (confirmarAusentes) and the cloud's version after this
// device's own write (recibirVersion) go into the local record, which is then
// saved with its bookkeeping (terminarMezcla).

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
  verOyente(lista, cambios, info);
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
  if (!info.fromCache && !cambios.some((ch) => ch.pendiente)) oidoDelServidor(lista);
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
