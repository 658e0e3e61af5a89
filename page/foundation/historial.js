// Years of sales at start-up: the counter is ready before the older sales are in.
//
// Reading a quarter of a million stored entries one by one takes the browser
// many seconds, most of it in handing over each small value. So beside the
// per-record entries (which stay exactly as they are, one per record: an
// earlier version reads and writes the store as before) the store's "meta"
// keeps the sales packed, one text per month of their date, under
// ["paquete", "sales", "2026-03"], and under ["paquete", "sello"] the change
// stamp up to which those texts hold every stored sale. A start reads in one
// read: every other list whole, the months of the last DIAS_RECIENTES days
// from their packed text, every entry written after that stamp (the change
// index; whoever wrote it, an earlier version too). The record is ready for
// the counter once that is taken in; the older months are then read and
// parsed a month at a time and put in their places in one step, and only
// then is the record whole
// (`almacenListo`). The packed texts of the months that changed are then
// written again, with the stamp of that read.
//
// While the older months load, this window's saves compare only what it
// holds, so no sale not yet loaded is written or removed; the sections that
// read older sales say "Cargando…" (shell.js), a backup or a restore waits
// (backup.js), the cloud sync and another window's changes wait for the whole
// record (almacenListo, recargarCambios).

const LISTA_HISTORIAL = 'sales';
const PAQUETE = 'paquete';
const CLAVE_SELLO = [PAQUETE, 'sello'];
/** The days back the counter looks (a payment reference is checked against 90 days of sales). */
const DIAS_RECIENTES = 100;

const _hist = {
  cargando: false,         // older months still to be taken in
  otrasVentanas: false,    // another window wrote meanwhile: taken in once the record is whole
  ultimoGuardado: 0,       // when this window last saved: packing waits while the owner works
  /** @type {Promise<void>} */
  empaque: Promise.resolve(), // the packed texts written after this start
};

/** Whether older sales are still loading (the counter works; whole-record screens wait). */
function historialCargando() { return _hist.cargando; }

/** The first month ("2026-03") read before the record is ready. */
function mesReciente() { return addDaysStr(localToday(), -DIAS_RECIENTES).slice(0, 7); }

/** The month a sale's record counts in, by its date as the screens read it. */
function mesDeRegistro(r) { return String(r && r.date || '').slice(0, 7); }

function selloDe(v) { return v && typeof v === 'object' && v.v === 1 && Number.isFinite(v.c) && v.c >= 0 ? v.c : null; }

/**
 * The start-up read, one transaction (`conPaquetes` false: every sales entry
 * one by one, as when there are no packed texts): {estado, contador, fotos, entradas (every
 * list but the sales), sello, ventas, viejos}. Without a valid stamp `ventas`
 * is every sales entry and `viejos` null; with one, `ventas` is [entries
 * written after the stamp, keys and texts of the recent months] and `viejos`
 * the keys of the older months' texts, read later (cargarHistorial).
 * @returns {Promise<any>}
 */
function leerArranque(db, conPaquetes = true) {
  return new Promise((ok, mal) => {
    let tx;
    try { tx = db.transaction(['registros', 'fotos', 'meta'], 'readonly'); } catch (e) { mal(e); return; }
    const meta = tx.objectStore('meta'), reg = tx.objectStore('registros');
    const comunes = Promise.all([pedido(meta.get('estado')), pedido(meta.get('contador')), pedido(tx.objectStore('fotos').getAll()),
      pedido(reg.getAll(IDBKeyRange.upperBound([LISTA_HISTORIAL], true))),
      pedido(reg.getAll(IDBKeyRange.lowerBound([LISTA_HISTORIAL + '\u0000'])))]);
    comunes.catch(() => { /* told through `mal` below */ });
    const qs = meta.get(CLAVE_SELLO);
    qs.onerror = (e) => { if (e && e.preventDefault) e.preventDefault(); mal(qs.error); };
    qs.onsuccess = () => {
      // Asked inside the answer, so the whole start-up read is one moment of the store.
      const sello = conPaquetes ? selloDe(qs.result) : null;
      let ventas, viejos = null;
      if (sello === null) {
        ventas = pedido(reg.getAll(IDBKeyRange.bound([LISTA_HISTORIAL, ''], [LISTA_HISTORIAL, []])));
      } else {
        const desde = mesReciente();
        const recientes = IDBKeyRange.bound([PAQUETE, LISTA_HISTORIAL, desde], [PAQUETE, LISTA_HISTORIAL, []]);
        const antiguos = IDBKeyRange.bound([PAQUETE, LISTA_HISTORIAL, ''], [PAQUETE, LISTA_HISTORIAL, desde], false, true);
        ventas = Promise.all([pedido(reg.index('cambio').getAll(IDBKeyRange.lowerBound(sello, true))),
          pedido(meta.getAllKeys(recientes)), pedido(meta.getAll(recientes))]);
        viejos = pedido(meta.getAllKeys(antiguos));
      }
      Promise.all([comunes, ventas, viejos]).then(([[estado, contador, fotos, antes, despues], v, claves]) => {
        ok({ estado, contador, fotos, entradas: antes.concat(despues), sello, ventas: v, viejos: claves });
      }, mal);
    };
  });
}

/** A month's packed text back to its entries. Throws when it is not one. */
function leerPaquete(texto) {
  const a = JSON.parse(texto);
  if (!Array.isArray(a)) throw new Error('paquete ilegible');
  return a.map((x) => {
    if (!Array.isArray(x) || typeof x[0] !== 'string' || typeof x[4] !== 'string') throw new Error('paquete ilegible');
    return { l: LISTA_HISTORIAL, k: x[0], o: x[1], c: x[2], i: x[3], j: x[4], f: Array.isArray(x[5]) ? x[5] : [] };
  });
}

/**
 * A month's entries as one text, every character beyond ASCII written as an
 * escape: a text all of one-byte characters is half the size in the browser
 * (one emoji in a line makes the whole text two bytes a character).
 */
function textoPaquete(es) {
  return JSON.stringify(es.map((e) => [e.k, e.o, e.c, e.i === undefined ? null : e.i, e.j, e.f || []]))
    .replace(/[\u007f-\uffff]/g, (c) => '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0'));
}

/**
 * From the start-up read: the entries to build the record from now, and what
 * the rest of the load needs (null when the sales were read whole, one by one).
 * Throws when a packed text cannot be read: then the start reads the store entry by entry.
 */
function entradasDeArranque(leido) {
  if (leido.sello === null) return { entradas: leido.entradas.concat(leido.ventas), resto: null };
  const [cambiados, claves, textos] = leido.ventas;
  // The newest stored version of every sale written after the stamp (removals too).
  const nuevas = new Map();
  for (const e of cambiados) if (e.l === LISTA_HISTORIAL) nuevas.set(e.k, e);
  const resto = { contador: Number(leido.contador) || 0, nuevas, paquetes: new Map(), tocados: new Set(), mesesNuevos: new Set() };
  const entradas = leido.entradas.slice();
  for (let i = 0; i < textos.length; i++) {
    const mes = claves[i][2];
    const quedan = quitarCambiados(leerPaquete(textos[i]), resto, mes);
    resto.paquetes.set(mes, quedan);
    for (const e of quedan) entradas.push(e);
  }
  for (const e of nuevas.values()) {
    if (e.borrado || typeof e.j !== 'string') continue;
    entradas.push(e);
    let r = null;
    try { r = JSON.parse(e.j); } catch (x) { /* not taken in either */ }
    resto.mesesNuevos.add(mesDeRegistro(r));
  }
  return { entradas, resto };
}

/** A month's packed entries less those written again since (their newer version is read on its own). */
function quitarCambiados(es, resto, mes) {
  const quedan = es.filter((e) => !resto.nuevas.has(e.k));
  if (quedan.length !== es.length) resto.tocados.add(mes);
  return quedan;
}

/**
 * After the record was built from every stored sales entry (no packed texts
 * yet, or unreadable ones): those entries by month, to pack them once the page
 * is ready, as of change stamp `contador`.
 */
function paquetesDeTodo(entradas, contador) {
  const t = estadoLista(LISTA_HISTORIAL);
  const paquetes = new Map();
  for (const e of entradas) {
    if (e.l !== LISTA_HISTORIAL || e.borrado || typeof e.j !== 'string') continue;
    let r = t.porClave.get(e.k);
    if (!r) { try { r = JSON.parse(e.j); } catch (x) { continue; } }
    const mes = mesDeRegistro(r);
    (paquetes.get(mes) || paquetes.set(mes, []).get(mes)).push(e);
  }
  return { contador: Number(contador) || 0, paquetes, tocados: new Set(paquetes.keys()), nuevas: new Map(), mesesNuevos: new Set(), todo: true };
}

const pausaCorta = () => new Promise((ok) => setTimeout(ok, 0));

/**
 * The older months, taken in a month at a time between the owner's taps, then
 * put in their places in the sales list in one step. A month whose text
 * cannot be read makes the rest come from the entries themselves.
 * @returns {Promise<any>} what to pack afterwards
 */
async function cargarHistorial(viejos, resto) {
  const tomados = [];
  try {
    // A month a time, each in a read of its own: a sale written meanwhile is not kept waiting
    // behind the whole history. A month's text is never older than the stamp read at start-up
    // (it only moves on), and a newer one holds nothing this window would take twice: what it
    // holds already is skipped, what changed after start-up is taken in from the change index after.
    const leerMes = (k) => pedido(_reg.db.transaction('meta', 'readonly').objectStore('meta').get(k));
    let siguiente = viejos.length ? leerMes(viejos[0]) : null;
    for (let i = 0; i < viejos.length; i++) {
      const texto = await siguiente;
      siguiente = i + 1 < viejos.length ? leerMes(viejos[i + 1]) : null;
      const mes = viejos[i][2];
      const quedan = texto === undefined ? [] : quitarCambiados(leerPaquete(texto), resto, mes);
      if (resto.tocados.has(mes) || resto.mesesNuevos.has(mes)) resto.paquetes.set(mes, quedan);
      tomarViejos(quedan, tomados);
      await pausaCorta();
    }
  } catch (e) {
    // Entry by entry, as stored now: what another window changed since is taken in right after (recargarCambios).
    const leido = await leerArranque(_reg.db, false);
    tomarViejos(leido.ventas, tomados);
    resto = paquetesDeTodo(leido.ventas, leido.contador);
  }
  ponerEnSuLugar(tomados);
  return resto;
}

/** Stored sales entries not held yet, as records (what this window keeps of a stored old one: that it is as stored). */
function tomarViejos(es, tomados) {
  const t = estadoLista(LISTA_HISTORIAL);
  for (const e of es) {
    if (e.borrado || typeof e.j !== 'string' || t.porClave.has(e.k)) continue;
    const r = tomarEntrada(LISTA_HISTORIAL, e, t, EN_DISCO);
    if (r) tomados.push(r);
  }
}

/** The older records into the sales list by their stored places, into the list as it is and as last written alike. */
function ponerEnSuLugar(tomados) {
  if (!tomados.length) return;
  const t = estadoLista(LISTA_HISTORIAL);
  const lugar = (r) => _reg.info.get(r);
  const antes = (x, y) => x.o < y.o || (x.o === y.o && x.k < y.k);
  tomados.sort((x, y) => { const a = lugar(x), b = lugar(y); return a.o - b.o || (a.k < b.k ? -1 : a.k > b.k ? 1 : 0); });
  const mezclar = (a) => {
    const r = [];
    let j = 0;
    for (const x of a) {
      const inf = x && typeof x === 'object' ? _reg.info.get(x) : undefined;
      if (inf) while (j < tomados.length && antes(lugar(tomados[j]), inf)) r.push(tomados[j++]);
      r.push(x);
    }
    while (j < tomados.length) r.push(tomados[j++]);
    return r;
  };
  // A new list: the day and month indexes of the old one are not reused.
  S[LISTA_HISTORIAL] = mezclar(Array.isArray(S[LISTA_HISTORIAL]) ? S[LISTA_HISTORIAL] : []);
  t.elems = mezclar(t.elems);
}

/**
 * Writes again the packed texts of the months that changed since the stamp
 * read at start-up, then that read's stamp (`resto.contador`) as the new one.
 * Each month goes in a small transaction of its own, so a sale made meanwhile
 * is on disk at once, not behind the whole history; the stamp goes last, so
 * until then the old stamp stands and every text is at least as new as it
 * (a text newer than the stamp holds nothing the change index does not bring
 * again). Windows pack one at a time (a lock), and one whose read is older
 * than the stamp already there leaves it all alone. Never throws: a start
 * without fresh texts only reads more.
 */
async function empaquetar(resto) {
  try {
    if (!_reg.db || (!resto.todo && !resto.nuevas.size)) return;
    for (const e of resto.nuevas.values()) {
      if (e.borrado || typeof e.j !== 'string') continue;
      let r = null;
      try { r = JSON.parse(e.j); } catch (x) { continue; }
      const mes = mesDeRegistro(r);
      resto.tocados.add(mes);
      (resto.paquetes.get(mes) || resto.paquetes.set(mes, []).get(mes)).push(e);
    }
    const escribir = async () => {
      const sello = await leerMeta(CLAVE_SELLO);
      if (selloDe(sello) !== null && selloDe(sello) > resto.contador) return;
      for (const mes of resto.tocados) {
        // Never in the owner's way: a sale's write does not queue behind a month's.
        while (Date.now() - _hist.ultimoGuardado < 5000) await new Promise((ok) => setTimeout(ok, 1000));
        const es = resto.paquetes.get(mes) || [];
        const texto = es.length ? textoPaquete(es) : null;
        await ponerMeta([PAQUETE, LISTA_HISTORIAL, mes], texto);
        await pausaCorta();
      }
      await ponerMeta(CLAVE_SELLO, { v: 1, c: resto.contador });
    };
    const cerrojo = typeof navigator === 'object' && navigator.locks;
    if (cerrojo) await cerrojo.request(BASE_NOMBRE + '_paquetes', escribir);
    else await escribir();
  } catch (e) { /* the next start reads the changed entries on their own */ }
}

function leerMeta(clave) {
  if (!_reg.db) return Promise.reject(new Error('sin almacén'));
  return pedido(_reg.db.transaction('meta', 'readonly').objectStore('meta').get(clave));
}

/** One value of "meta" written (undefined or null: removed) in a transaction of its own. */
function ponerMeta(clave, valor) {
  if (!_reg.db) return Promise.reject(new Error('sin almacén'));
  const tx = _reg.db.transaction('meta', 'readwrite');
  const fin = finDe(tx);
  if (valor === null || valor === undefined) tx.objectStore('meta').delete(clave);
  else tx.objectStore('meta').put(valor, clave);
  return fin;
}
