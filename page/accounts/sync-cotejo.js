// Cloud sync: the comparison with the cloud. Once a start's listeners have
// heard the server, and now and then after, the device makes sure that it
// and the cloud hold the same records, cheaply, and mends what differs:
// "todo sincronizado" after a start waits for the first comparison that agrees.
//
// A listener can miss documents with no error at all (a first answer that
// came short, a channel that dropped part of a large restore), and then two
// devices both say "todo sincronizado" with different records. So per list:
//   - the server's count of documents (an aggregation: a read per 1,000
//     documents, none carried) against the documents the listener's view
//     holds: a difference means the listener missed additions or removals;
//   - for the records edited in place, the `_rev` of each document the
//     listener delivered against the `_rev` of the version known here;
//   - the records held here against the listener's view, id by id (both are
//     here: nothing is read for it).
// A listener found behind at two comparisons in a row (the first may have
// crossed another device's write on its way) is made anew: the cloud
// connection is renewed and every list read again and merged as at any start.
// A record held here that the cloud lacks, by the server's own word (names
// only), went elsewhere when the version known on both sides is the one here
// (the meta map's hash: the same rule as a start's first answer), and goes up
// again otherwise; a document of the cloud that is missing here, or newer
// than the version here, is read and merged by the usual rules (a deletion
// made here goes again). Nothing goes on a guess.

/** Milliseconds between two comparisons while the window shows; more for a large cloud (see cotejoCada). */
const COTEJO_CADA = 10 * 60000;
/** Milliseconds of wait per read that a comparison costs: at 250,000 sales one an hour. */
const COTEJO_POR_LECTURA = 15000;
/** The status said between a start and its first comparison that agrees. */
const MSG_COTEJANDO = 'comparando este equipo con la nube…';

/** The comparison's state for the start in force. */
function cotejoNuevo() {
  return {
    acordado: false,     // a comparison agreed since the start (or since one found a difference)
    corriendo: false,
    en: 0,               // not before then
    dudas: new Set(),    // lists whose listener the last comparison found behind
    fallidas: 0,         // comparisons that found a difference since the last that agreed: each next one waits longer
    lecturas: 0,         // reads the last comparison cost (the server's counts)
    vistas: {},          // list -> () => ids of the documents its listener's view holds
    revs: {},            // list edited in place -> Map(document id -> the `_rev` its listener delivered)
  };
}
_sync.cotejo = cotejoNuevo();

/**
 * What a listener's snapshot says of the documents it holds (called by
 * applyRemote for every snapshot merged): the view's ids, and the `_rev` of
 * each version of a record edited in place that came from the server.
 * @param {string} lista @param {{tipo: string, id: string, data: object, pendiente?: boolean}[]} cambios
 * @param {{fromCache: boolean, ids: () => string[]}} info
 */
function verOyente(lista, cambios, info) {
  if (lista === 'settings') return;
  const ct = _sync.cotejo;
  ct.vistas[lista] = info.ids;
  // The start's comparison as soon as the last list's first answer from the server is in.
  if (!info.fromCache && !ct.acordado) setTimeout(() => { cotejar(); }, 0);
  if (!LISTAS_CON_BASE.has(lista)) return;
  const revs = ct.revs[lista] || (ct.revs[lista] = new Map());
  for (const ch of cambios) {
    if (ch.tipo === 'removed') revs.delete(ch.id);
    else if (!ch.pendiente) revs.set(ch.id, Number(ch.data && ch.data._rev) || 0);
  }
}

/** Whether "todo sincronizado" may be said: the start's comparison agreed. One not yet run is asked for. */
function cotejoAcordado() {
  const ct = _sync.cotejo;
  if (!ct.acordado && !ct.corriendo && Date.now() >= ct.en) setTimeout(() => { cotejar(); }, 0);
  return ct.acordado;
}

/** Milliseconds to the next comparison: ten minutes, more when it costs many reads. */
function cotejoCada() {
  return Math.max(COTEJO_CADA, _sync.cotejo.lecturas * COTEJO_POR_LECTURA);
}

/** Whether a comparison can tell anything now: every listener heard the server, nothing of this device on its way. */
function puedeCotejar() {
  return _sync.iniciado && !!_sync.meta && !!tormelinCloud && navigator.onLine && nubeVista() && !_sync.pase && !_sync.enVuelo.size &&
    !_sync.aplazados.size && !hayAlgoQueSubir() && !listasSinConfirmar().length && !Object.values(_sync.ausentes).some((a) => a.size) &&
    LISTAS_NUBE.every((l) => _sync.cotejo.vistas[l]);
}

/**
 * Compares this device with the cloud (see the top of this file) and mends
 * what differs. @returns {Promise<void>} settles when done, or at once when
 * one is on its way, is not due, or cannot tell anything now (the loop and
 * the next pass ask again)
 */
async function cotejar() {
  const ct = _sync.cotejo, c = tormelinCloud, vuelta = _sync.vuelta;
  if (ct.corriendo || Date.now() < ct.en || !puedeCotejar()) return;
  ct.corriendo = true;
  const vigente = () => _sync.vuelta === vuelta && _sync.cotejo === ct;
  try {
    const cuentas = {};
    let lecturas = 0;
    for (const lista of LISTAS_NUBE) {
      cuentas[lista] = await cloudContar(c, cloudCollection(c, 'stores', TORMELIN_STORE_ID, lista));
      lecturas += Math.max(1, Math.ceil(cuentas[lista] / 1000));
      if (!vigente()) return;
    }
    ct.lecturas = lecturas;
    // A pass or a merge that began meanwhile makes the view and the records say something else: the next one tells.
    if (!puedeCotejar()) return;
    const atrasadas = new Set(), faltan = [], sobran = [];
    for (const lista of LISTAS_NUBE) {
      const vista = new Set(ct.vistas[lista]().map(idDeDoc));
      if (vista.size !== cuentas[lista]) { atrasadas.add(lista); continue; }
      const idx = indice(lista);
      const revs = ct.revs[lista];
      for (const [id, r] of idx) {
        const key = lista + ':' + id;
        // One the service refused stays here, said in the status line, until it changes.
        if (!vista.has(id)) { if (!_sync.rechazados.has(key)) sobran.push({ lista, id, h: paraNube(r).h, m: _sync.meta.m[key] }); continue; }
        if (!revs) continue;
        const nube = revs.get(encodeURIComponent(id)) || 0, aqui = (_sync.meta.b[key] && _sync.meta.b[key].r) || 0;
        if (nube > aqui) faltan.push({ lista, id });
        else if (nube < aqui) atrasadas.add(lista); // this device knows a newer version than its listener delivered
      }
      for (const id of vista) if (!idx.has(id)) faltan.push({ lista, id });
    }
    // Held here, missing from the view: the server's word on each (names only) comes first, for it may
    // say the listener is behind on them.
    if (sobran.length) for (const l of await mirarSobrantes(c, sobran, vigente)) atrasadas.add(l);
    if (!vigente()) return;
    // Behind at two comparisons in a row: made anew (each renewal waits longer for its outcome).
    const sorda = [...atrasadas].some((l) => ct.dudas.has(l));
    ct.dudas = sorda ? new Set() : atrasadas;
    ct.acordado = !atrasadas.size && !faltan.length && !sobran.length;
    if (ct.acordado) {
      ct.fallidas = 0;
      ct.en = Date.now() + cotejoCada();
      const u = tormelinOnlineUser;
      if (__tormelinSyncMsg.endsWith(MSG_COTEJANDO) && u) setOnlineMsg(mensajeCompleto(u));
      return;
    }
    ct.fallidas++;
    if (sorda) {
      ct.en = Date.now() + Math.min(COTEJO_CADA, VIGILANCIA_DUDA * 2 ** ct.fallidas);
      renovarFirestore();
      return;
    }
    // A doubt is looked at again in 20 s; what was mended once the pass sent it (a mend that
    // does not hold is not tried again at every pass).
    ct.en = Date.now() + (atrasadas.size ? VIGILANCIA_DUDA : Math.min(COTEJO_CADA, 1000 * 2 ** ct.fallidas));
    if (faltan.length) await traerFaltantes(c, faltan, vigente);
    // The pass sends what was mended; the next one compares again.
    if (vigente() && (faltan.length || sobran.length)) upload().catch(() => { /* reported by the pass */ });
  } catch (e) {
    // Not reached (offline, a server that does not answer): the next turn.
    ct.en = Date.now() + VIGILANCIA_DUDA;
  } finally {
    ct.corriendo = false;
  }
}

/**
 * Documents of the cloud missing here, or newer there than the version here:
 * each is read (one read apiece) and merged as a listener's version is.
 */
async function traerFaltantes(c, faltan, vigente) {
  for (const { lista, id } of faltan) {
    const s = await cloudGet(c, docRef(c, lista, id));
    if (!vigente() || !almacenAbierto() || _reg.estado !== 'listo' || !_sync.meta) return;
    if (!s.exists() || _sync.enVuelo.has(lista + ':' + id)) continue;
    if (tomarRemoto(lista, id, s.data(), indice(lista))) terminarMezcla();
    else guardarMeta();
  }
}

/**
 * Records held here that the listener's view lacks: the server itself says
 * which it lacks too. One whose version here is the one known on both sides
 * was deleted elsewhere and goes here too (quitarRemoto); any other goes up
 * again. @returns {Promise<string[]>} the lists whose listener lacks a
 * document the server holds
 */
async function mirarSobrantes(c, sobran, vigente) {
  const atrasadas = [];
  const porLista = new Map();
  for (const s of sobran) (porLista.get(s.lista) || porLista.set(s.lista, []).get(s.lista)).push(s);
  for (const [lista, xs] of porLista) {
    const existen = await cloudExisten(c, cloudCollection(c, 'stores', TORMELIN_STORE_ID, lista), xs.map((s) => encodeURIComponent(s.id)));
    if (!vigente() || !almacenAbierto() || _reg.estado !== 'listo' || !_sync.meta) return atrasadas;
    const idx = indice(lista);
    let cambio = false;
    for (const s of xs) {
      const key = lista + ':' + s.id, local = idx.get(s.id);
      // Changed, sent or merged while the question was on its way: that tells the rest.
      if (!local || _sync.enVuelo.has(key) || _sync.meta.m[key] !== s.m || paraNube(local).h !== s.h) continue;
      if (existen.has(encodeURIComponent(s.id))) { if (!atrasadas.includes(lista)) atrasadas.push(lista); continue; }
      if (s.m !== undefined && s.m === s.h) { if (quitarRemoto(lista, s.id, idx)) cambio = true; }
      else _sync.sucios.add(key);
    }
    if (cambio) terminarMezcla();
    else guardarMeta();
  }
  return atrasadas;
}
