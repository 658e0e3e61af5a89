// The store record on disk: IndexedDB, one stored entry per record.
//
// Database "tormelin_store":
//   registros  key [l, k]: one entry per record of a list (l = list name,
//              k = a storage key of its own, never the record's id, which is
//              unique only by time), plus the cart (l "cart") and the rest of
//              the record (l "", settings, flags, unknown fields). Each entry:
//              {l, k, o: place in its list, c: change stamp, i: the record's id,
//               j: the record as JSON with every photo replaced by a reference,
//               f: the photos it refers to}; a removed record leaves
//              {l, k, c, i, borrado: true}, so every window and the cloud sync
//              learn of the removal.
//              Indexes: "cambio" on c, "fotos" on f (each photo).
//   fotos      key h: {h, t}: each distinct photo once, by its content.
//   meta       "contador" (last change stamp), "estado" (the store holds a record),
//              and notes kept beside the records under array keys (the cloud
//              sync's bookkeeping, ["sync", ...]): each note is written in the
//              same transaction as the records as they were when it was made.
//
// A save writes only the entries that changed, found cheaply: per list the
// elements are compared by identity with the list as last written (new,
// removed, replaced or moved records), and each record's stored text is
// compared with its text now — for every record of the lists that are edited
// in place, for the last ones of the lists that only grow (sales, entradas,
// expenses: never edited, only appended or removed), and for every record of
// those in a slow background round against the disk, so an edit made anyway is
// still found. In memory, equal photos are one shared string. Of the records
// of the lists that only grow, a window keeps no text: a fingerprint of the
// text last written, or for older ones only that they are as stored (years of
// sales would otherwise be in memory twice, as records and as their texts).

const BASE_NOMBRE = 'tormelin_store';
const LISTA_CARRITO = 'cart';
const LISTA_RESTO = '';
const LISTA_PRIMER = 'primerRegistro';
const SOLO_CRECEN = new Set(['sales', 'entradas', 'expenses']);
const REVISAR_ULTIMOS = 64;
const FOTO_MIN = 256;
const FOTO_REF = '\u0001foto:';

/** State of the stored record in this window. */
const _reg = {
  db: null,
  estado: 'cargando',      // cargando | migrando | listo | sinBase
  primera: false,          // the first write into an empty store is still to be done
  quitarClaves: [],        // local-storage keys whose record moved once that first write is done
  info: new WeakMap(),     // record object -> {k, o, j: its text as last written (see recordado), b: the stored text it was based on}
  listas: {},              // list name -> {elems: the list as last written, porClave: Map k -> object, revisar: Set}
  restoTxt: null, carritoTxt: null,
  borrados: [],            // removals whose write failed, sent again with the next save
  fotoClave: new Map(),    // photo text -> h
  fotoTexto: new Map(),    // h -> the one shared photo text
  visto: 0,                // highest change stamp this window has taken in
  sello: 0,                // highest change stamp of this window's own writes
  canal: null,
  bases: new WeakMap(),    // entry about to be written -> the stored text its record was based on
  recargando: null, otraVez: false,
  escribiendo: null,       // the write on its way to disk, if any
  siguiente: null,         // the save waiting for it
  ultimoAvisoEspacio: 0,
  notas: new Map(),        // note key as text -> [key, value (undefined: removed)], written with the next write
};

function pedido(req) {
  return new Promise((ok, mal) => { req.onsuccess = () => ok(req.result); req.onerror = () => mal(req.error); });
}
function finDe(tx) {
  return new Promise((ok, mal) => {
    tx.oncomplete = () => ok();
    tx.onabort = () => mal(tx.error || tx._fallo || new Error('abortada'));
    tx.onerror = (e) => { if (e && e.preventDefault) e.preventDefault(); };
  });
}

function abrirBase() {
  return new Promise((ok, mal) => {
    if (typeof indexedDB === 'undefined' || !indexedDB) { mal(new Error('sin IndexedDB')); return; }
    const req = indexedDB.open(BASE_NOMBRE, 1);
    req.onupgradeneeded = () => {
      const db = req.result;
      const r = db.createObjectStore('registros', { keyPath: ['l', 'k'] });
      r.createIndex('cambio', 'c');
      r.createIndex('fotos', 'f', { multiEntry: true });
      db.createObjectStore('fotos', { keyPath: 'h' });
      db.createObjectStore('meta');
    };
    req.onsuccess = () => {
      const db = req.result;
      // A newer page in another window wants the store: let it, this one reloads.
      db.onversionchange = () => { db.close(); _reg.db = null; _reg.estado = 'sinBase'; };
      // The browser closes the store itself after a failed write (a full disk):
      // the next save opens it again (guardarCambios).
      db.onclose = () => { if (_reg.db === db) _reg.db = null; };
      ok(db);
    };
    // Handled here: not reported to the page as an uncaught error.
    req.onerror = (e) => { if (e && e.preventDefault) e.preventDefault(); mal(req.error); };
    req.onblocked = () => mal(new Error('bloqueada'));
  });
}

// ---------------------------------------------------------------- photos

/** Two 32-bit mixes of the text and its length: the photo's key. */
function claveFoto(t) {
  // Read once: a global looked up per character costs as much as the hash where globals are slow to reach.
  const imul = Math.imul;
  let a = 0x811c9dc5 ^ t.length, b = 0x2545f491;
  for (let i = 0; i < t.length; i++) {
    const c = t.charCodeAt(i);
    a = imul(a ^ c, 16777619);
    b = imul(b ^ c, 2246822519) ^ (b >>> 13);
  }
  return t.length.toString(36) + '-' + (a >>> 0).toString(36) + '-' + (b >>> 0).toString(36);
}

function esFoto(v) { return typeof v === 'string' && v.length >= FOTO_MIN && v.startsWith('data:'); }

/** The key of a photo, remembering it and its one shared text. */
function fotoDe(t) {
  let h = _reg.fotoClave.get(t);
  if (h === undefined) {
    h = claveFoto(t);
    if (!_reg.fotoTexto.has(h)) _reg.fotoTexto.set(h, t);
    _reg.fotoClave.set(t, h);
  }
  return h;
}

/**
 * The stored text of a record: its JSON with photos as references. Each photo
 * in the record becomes the one shared string of that content; its keys are
 * added to `refs` when given.
 */
function textoGuardado(r, refs) {
  return JSON.stringify(r, function (k, v) {
    if (!esFoto(v)) return v;
    const h = fotoDe(v);
    const una = _reg.fotoTexto.get(h);
    if (una !== v && this && typeof this === 'object') this[k] = una;
    if (refs && !refs.includes(h)) refs.push(h);
    return FOTO_REF + h;
  });
}

/** A stored text back to a record, its photos put back (a walk after parsing: ten times faster than a reviver). */
function leerTexto(j, conFotos) {
  const r = JSON.parse(j);
  if (conFotos) ponerFotos(r);
  return r;
}

function ponerFotos(x) {
  const foto = (v) => _reg.fotoTexto.get(v.slice(FOTO_REF.length)) || '';
  if (Array.isArray(x)) {
    for (let i = 0; i < x.length; i++) {
      const v = x[i];
      if (typeof v === 'string') { if (v.startsWith(FOTO_REF)) x[i] = foto(v); } else if (v && typeof v === 'object') ponerFotos(v);
    }
  } else if (x && typeof x === 'object') {
    for (const k in x) {
      const v = x[k];
      if (typeof v === 'string') { if (v.startsWith(FOTO_REF)) x[k] = foto(v); } else if (v && typeof v === 'object') ponerFotos(v);
    }
  }
}

// ---------------------------------------------------------------- what changed

/** What a window keeps of an old record of a list that only grows, loaded as stored: nothing but that. */
const EN_DISCO = -1;

/** A text's fingerprint: its length and a 32-bit mix of it (a number). */
function huellaTexto(t) {
  let a = 0x811c9dc5 | 0;
  const n = t.length;
  for (let i = 0; i < n; i++) a = Math.imul(a ^ t.charCodeAt(i), 16777619);
  return n * 4294967296 + (a >>> 0);
}

/**
 * What a window keeps of a record's text as last written, to compare with its
 * text now: the text itself for the lists edited in place (a merge with another
 * window starts from it), its fingerprint for the lists that only grow.
 * @param {string} nombre the list @param {string} j
 */
function recordado(nombre, j) { return SOLO_CRECEN.has(nombre) ? huellaTexto(j) : j; }

function nuevaClave() {
  const b = new Uint8Array(8);
  try { crypto.getRandomValues(b); } catch (e) { for (let i = 0; i < 8; i++) b[i] = Math.random() * 256; }
  return Date.now().toString(36) + '-' + Array.from(b, (x) => x.toString(16).padStart(2, '0')).join('');
}

function estadoLista(nombre) {
  return _reg.listas[nombre] || (_reg.listas[nombre] = { elems: [], porClave: new Map(), revisar: new Set(), completa: false });
}

/** Every record of a list is compared at the next save (a clean-up changed old records in place). */
function revisarListaCompleta(nombre) { estadoLista(nombre).completa = true; }

function entrada(l, k, o, r, j, refs) {
  return { l, k, o, c: 0, i: r && r.id !== undefined ? r.id : null, j, f: refs };
}

/** The changes of one list since it was last written, into `cambios`. */
function cambiosDeLista(nombre, cambios) {
  if (!Array.isArray(S[nombre])) S[nombre] = [];
  const a = S[nombre];
  const t = estadoLista(nombre);
  const antes = t.elems;
  let igualHasta = 0;
  const n = Math.min(a.length, antes.length);
  while (igualHasta < n && a[igualHasta] === antes[igualHasta]) igualHasta++;
  let movida = igualHasta < a.length || a.length !== antes.length;
  const revisar = new Set(t.revisar);
  t.revisar.clear();
  // The usual change, a sale appended: only the new records get a place after the last one.
  if (movida && igualHasta === antes.length && a.slice(igualHasta).every((r) => r && typeof r === 'object' && !_reg.info.has(r))) {
    let ultimo = 0;
    for (let i = igualHasta - 1; i >= 0; i--) { const inf = _reg.info.get(a[i]); if (inf) { ultimo = inf.o; break; } }
    const nuevos = new Set(a.slice(igualHasta));
    if (nuevos.size === a.length - igualHasta) {
      for (let i = igualHasta; i < a.length; i++) {
        const inf = { k: nuevaClave(), o: Math.floor(ultimo) + 1 + (i - igualHasta), j: null };
        _reg.info.set(a[i], inf);
        t.porClave.set(inf.k, a[i]);
        revisar.add(a[i]);
      }
      movida = false;
      t.elems = a.slice();
    }
  }
  if (movida) {
    const ahora = new Set();
    for (let i = 0; i < a.length; i++) {
      let r = a[i];
      if (!r || typeof r !== 'object') continue;
      if (ahora.has(r)) r = a[i] = JSON.parse(JSON.stringify(r)); // one object twice: two records
      ahora.add(r);
    }
    for (const r of antes) {
      if (ahora.has(r)) continue;
      const inf = _reg.info.get(r);
      if (!inf) continue;
      _reg.info.delete(r);
      t.porClave.delete(inf.k);
      cambios.push({ l: nombre, k: inf.k, c: 0, i: r.id !== undefined ? r.id : null, borrado: true });
    }
    // Places: kept records keep theirs while in order; new and moved ones go between their neighbours.
    const siguiente = new Array(a.length);
    let sig = Infinity;
    for (let i = a.length - 1; i >= 0; i--) {
      siguiente[i] = sig;
      const inf = a[i] && _reg.info.get(a[i]);
      if (inf) sig = inf.o;
    }
    let ultimo = -Infinity, renumerar = false;
    for (let i = 0; i < a.length && !renumerar; i++) {
      const r = a[i];
      if (!r || typeof r !== 'object') continue;
      let inf = _reg.info.get(r);
      if (inf && inf.o > ultimo) { ultimo = inf.o; continue; }
      const tope = siguiente[i] > ultimo ? siguiente[i] : Infinity;
      const o = tope === Infinity ? (ultimo === -Infinity ? 1 : Math.floor(ultimo) + 1) : (ultimo === -Infinity ? tope - 1 : (ultimo + tope) / 2);
      if (!(o > ultimo && o < tope)) { renumerar = true; break; }
      if (!inf) { inf = { k: nuevaClave(), o, j: null }; _reg.info.set(r, inf); t.porClave.set(inf.k, r); }
      else { inf.o = o; inf.j = null; }
      ultimo = o;
      revisar.add(r);
    }
    if (renumerar) {
      let n = 0;
      for (const r of a) {
        if (!r || typeof r !== 'object') continue;
        let inf = _reg.info.get(r);
        if (!inf) { inf = { k: nuevaClave(), o: 0, j: null }; _reg.info.set(r, inf); t.porClave.set(inf.k, r); }
        inf.o = ++n;
        inf.j = null;
        revisar.add(r);
      }
    }
    t.elems = a.slice();
  }
  const comparar = (r, todo) => {
    const inf = r && typeof r === 'object' && _reg.info.get(r);
    if (!inf) return;
    // An old record as stored: the background round compares it with the disk.
    if (inf.j === EN_DISCO && !todo) return;
    const refs = [];
    const j = textoGuardado(r, refs);
    const jr = recordado(nombre, j);
    if (jr === inf.j) return;
    inf.j = jr;
    const e = entrada(nombre, inf.k, inf.o, r, j, refs);
    if (inf.b !== undefined) _reg.bases.set(e, inf.b);
    cambios.push(e);
  };
  if (t.completa || !SOLO_CRECEN.has(nombre)) {
    t.completa = false;
    for (const r of a) comparar(r, true);
  } else {
    for (let i = Math.max(0, a.length - REVISAR_ULTIMOS); i < a.length; i++) { revisar.delete(a[i]); comparar(a[i]); }
    for (const r of revisar) comparar(r);
  }
}

/** The record without its lists and cart: settings, flags and fields this program does not know. */
function restoDe(s) {
  const r = {};
  for (const k of Object.keys(s)) if (k !== 'cart' && !LISTAS_REGISTRO.includes(k)) r[k] = s[k];
  return r;
}

/** Every entry that differs from what this window last wrote, into `cambios`. */
function cambiosPendientes(cambios) {
  cambios.push(..._reg.borrados.splice(0));
  for (const nombre of LISTAS_REGISTRO) cambiosDeLista(nombre, cambios);
  if (!Array.isArray(S.cart)) S.cart = [];
  let refs = [];
  const carrito = textoGuardado(S.cart, refs);
  if (carrito !== _reg.carritoTxt) {
    _reg.carritoTxt = carrito;
    cambios.push(entrada(LISTA_CARRITO, LISTA_CARRITO, 0, null, carrito, refs));
  }
  refs = [];
  const resto = textoGuardado(restoDe(S), refs);
  if (resto !== _reg.restoTxt) {
    _reg.restoTxt = resto;
    cambios.push(entrada(LISTA_RESTO, LISTA_RESTO, 0, null, resto, refs));
  }
}

/**
 * When finding the changes failed half-way (a value that cannot be
 * serialised): what was found goes again with the next save, and that save
 * compares every record, so nothing found or not yet looked at is lost.
 */
function olvidarBusqueda(cambios) {
  olvidarEscritos(cambios);
  for (const nombre of LISTAS_REGISTRO) revisarListaCompleta(nombre);
  _reg.carritoTxt = _reg.restoTxt = null;
}

/** After a refused write: the next save sends these entries again. */
function olvidarEscritos(cambios) {
  for (const e of cambios) {
    if (e.borrado) { _reg.borrados.push(e); continue; }
    if (e.l === LISTA_CARRITO) { _reg.carritoTxt = null; continue; }
    if (e.l === LISTA_RESTO) { _reg.restoTxt = null; continue; }
    const t = _reg.listas[e.l];
    const r = t && t.porClave.get(e.k);
    const inf = r && _reg.info.get(r);
    if (inf) { inf.j = null; t.revisar.add(r); }
  }
}

// ---------------------------------------------------------------- writing

/**
 * Writes the entries in one transaction: each gets the next change stamp,
 * each photo they refer to is put once if the store lacks it. Strict
 * durability unless only the cart changed. Settles when the disk has it.
 * @param {object[]} cambios @param {{primera?: boolean, extra?: object[], notas?: Map<string, [any[], any]>}} [op]
 */
function escribirEntradas(cambios, op = {}) {
  const db = _reg.db;
  const notas = op.notas || new Map();
  const soloCarrito = !notas.size && cambios.every((e) => e.l === LISTA_CARRITO);
  let tx;
  try {
    tx = db.transaction(['registros', 'fotos', 'meta'], 'readwrite', { durability: soloCarrito ? 'relaxed' : 'strict' });
  } catch (e) {
    return Promise.reject(e);
  }
  const fin = finDe(tx);
  const fallar = (e) => { tx._fallo = e; try { tx.abort(); } catch (x) { /* already over */ } };
  const meta = tx.objectStore('meta'), reg = tx.objectStore('registros'), fotos = tx.objectStore('fotos');
  const poner = () => {
    meta.get('contador').onsuccess = (ev) => {
      try {
        let c = Number(ev.target.result) || 0;
        const refs = new Set();
        for (const e of cambios) {
          e.c = ++c;
          for (const h of e.f || []) refs.add(h);
          const base = _reg.bases.get(e);
          if (base === undefined || e.borrado) { reg.put(e); continue; }
          // Another window may have written this record since this one took it in: both changes stay.
          reg.get([e.l, e.k]).onsuccess = (x) => {
            try {
              const ahora = x.target.result;
              if (ahora && !ahora.borrado && typeof ahora.j === 'string' && ahora.j !== base) unirConGuardado(e, base, ahora);
              reg.put(e);
            } catch (err) { fallar(err); }
          };
        }
        for (const e of op.extra || []) { reg.put(e); for (const h of e.f || []) refs.add(h); }
        for (const [clave, valor] of notas.values()) { if (valor === undefined) meta.delete(clave); else meta.put(valor, clave); }
        for (const h of refs) {
          fotos.getKey(h).onsuccess = (x) => {
            if (x.target.result !== undefined) return;
            try { fotos.put({ h, t: _reg.fotoTexto.get(h) || '' }); } catch (err) { fallar(err); }
          };
        }
        meta.put(c, 'contador');
        if (op.primera) meta.put({ desde: Date.now() }, 'estado');
      } catch (err) { fallar(err); }
    };
  };
  if (op.primera) {
    // Another window may have moved the record first: then this one loads instead.
    meta.get('estado').onsuccess = (ev) => {
      if (ev.target.result) { fallar(Object.assign(new Error('ya hay registro'), { yaHay: true })); } else poner();
    };
  } else poner();
  return fin;
}

/**
 * Three-way merge of a record changed here with the stored version another
 * window wrote since `base`: fields changed only there are taken, fields
 * changed here stay, and a stock adds both movements (stored + here − base),
 * so two windows selling the same product at once both count. Marks the entry
 * with this window's text before the merge, so the record in memory follows
 * once the write is on disk.
 */
const _propio = new WeakMap();
function unirConGuardado(e, base, ahora) {
  const b = JSON.parse(base), otro = JSON.parse(ahora.j), mio = JSON.parse(e.j);
  if (!esObjeto(b) || !esObjeto(otro) || !esObjeto(mio)) return;
  const r = unirTres(b, otro, mio);
  const j = JSON.stringify(r);
  if (j === e.j) return;
  _propio.set(e, e.j);
  e.j = j;
  e.f = [...new Set([...(e.f || []), ...(ahora.f || [])])].filter((h) => j.includes(FOTO_REF + h));
}

/**
 * The three-way merge of one record that two sides changed since a common
 * version `b`: the other side's `otro`, this side's `mio`. Field by field: a
 * field changed only there is taken, one changed here stays; where both
 * changed, movements add up instead of the last one winning: the stock adds
 * both movements (otro + mio − b), lists of payments and the barcode cache
 * join by id (what one side added stays, what one side removed goes), and of
 * two owner-key verifiers the newer one wins. Two windows of one profile and
 * two devices through the cloud merge by these same rules.
 * @param {object} b @param {object} otro @param {object} mio
 * @param {(k: string, v: any) => string} [forma] the text a field's value is compared by
 */
function unirTres(b, otro, mio, forma = (k, v) => JSON.stringify(v)) {
  b = esObjeto(b) ? b : {};
  const igual = (k, x, y) => forma(k, x) === forma(k, y);
  const r = {};
  for (const k of new Set([...Object.keys(mio), ...Object.keys(otro)])) {
    if (k === 'stock' && [b.stock, otro.stock, mio.stock].every((v) => typeof v === 'number' && Number.isFinite(v))) {
      r.stock = redondearStock(otro.stock + (mio.stock - b.stock));
    } else if (igual(k, mio[k], b[k])) {
      if (k in otro) r[k] = otro[k];
    } else if (!(k in mio)) {
      continue;
    } else if (igual(k, otro[k], b[k]) || igual(k, otro[k], mio[k])) {
      r[k] = mio[k];
    } else if (UNIR_POR_ID[k] && Array.isArray(mio[k]) && Array.isArray(otro[k])) {
      r[k] = unirPorId(b[k], otro[k], mio[k], UNIR_POR_ID[k], (x, y) => igual(k, x, y));
    } else if (k === 'ownerKeyVerifier' && esObjeto(otro[k]) && esObjeto(mio[k])) {
      r[k] = (Number(otro[k].updatedAt) || 0) > (Number(mio[k].updatedAt) || 0) ? otro[k] : mio[k];
    } else r[k] = mio[k];
  }
  return r;
}

/** Lists whose elements join by a field of their own when both sides changed them. */
const UNIR_POR_ID = { payments: 'id', barcodeCache: 'barcode', verificados: 'id' };

/**
 * Joins two versions of a list of elements with ids, changed on both sides
 * since `b`: the other side's list in its order with this side's changes
 * over it, then what only this side added. An element removed on either side
 * (present in `b`, gone there) goes.
 */
function unirPorId(b, otro, mio, campo, igual) {
  const id = (x) => String(x && x[campo]);
  const base = new Map((Array.isArray(b) ? b : []).map((x) => [id(x), x]));
  const mios = new Map(mio.map((x) => [id(x), x]));
  const r = [];
  const puestos = new Set();
  for (const x of otro) {
    const k = id(x);
    if (puestos.has(k)) continue;
    const m = mios.get(k);
    if (m === undefined) { if (!base.has(k)) { r.push(x); puestos.add(k); } continue; }
    r.push(base.has(k) && igual(m, base.get(k)) ? x : m);
    puestos.add(k);
  }
  for (const [k, m] of mios) {
    if (puestos.has(k)) continue;
    if (base.has(k) && !igual(m, base.get(k))) { r.push(m); puestos.add(k); continue; } // changed here, removed there: the change stays
    if (!base.has(k)) { r.push(m); puestos.add(k); }
  }
  return r;
}

/** Stock kept to a millionth: weights are sold by the gram, and sums of decimals drift. */
function redondearStock(n) { return Math.round(n * 1e6) / 1e6; }

/**
 * After a write, each written record's base becomes what is now stored; a
 * record merged with another window's version takes in that window's part
 * (its stock movement, the fields it changed), unless changed here again.
 * @returns {boolean} whether a record in memory changed
 */
function tomarEscritos(cambios) {
  let cambio = false;
  for (const e of cambios) {
    const t = !e.borrado && _reg.listas[e.l];
    const r = t && t.porClave.get(e.k);
    const inf = r && _reg.info.get(r);
    if (!inf) continue;
    if (!SOLO_CRECEN.has(e.l)) inf.b = e.j;
    const propio = _propio.get(e);
    if (propio === undefined) continue;
    const antes = JSON.parse(propio), unido = leerTexto(e.j, true);
    ponerFotos(antes);
    for (const k of new Set([...Object.keys(antes), ...Object.keys(unido)])) {
      if (k === 'stock' && typeof r.stock === 'number' && typeof unido.stock === 'number' && typeof antes.stock === 'number') {
        r.stock = redondearStock(r.stock + (unido.stock - antes.stock));
      } else if (JSON.stringify(unido[k]) !== JSON.stringify(antes[k]) && JSON.stringify(r[k]) === JSON.stringify(antes[k])) {
        if (k in unido) r[k] = unido[k]; else delete r[k];
      }
    }
    cambio = true;
    if (textoGuardado(r) === e.j) inf.j = recordado(e.l, e.j);
    else { inf.j = null; t.revisar.add(r); }
  }
  return cambio;
}

/**
 * Starts writing what changed; the notice of a refused write comes when the
 * disk says so. @returns {Promise<true|false|'yaHay'>} written, refused, or
 * (first write only) another window had moved the record first
 */
function guardarCambios() {
  if (_reg.escribiendo) {
    // One write at a time: each is built on what the one before left on disk.
    if (!_reg.siguiente) {
      _reg.siguiente = _reg.escribiendo.then(() => { _reg.siguiente = null; return guardarCambios(); });
      _reg.ultimaEscritura = _reg.siguiente;
    }
    return _reg.siguiente;
  }
  if (!_reg.db) return abrirOtraVez();
  const cambios = [];
  try {
    cambiosPendientes(cambios);
  } catch (e) {
    olvidarBusqueda(cambios);
    avisoNoGuardado(e);
    return Promise.resolve(false);
  }
  const notas = _reg.notas;
  if (!cambios.length && !notas.size) { guardadoBien(); return Promise.resolve(true); }
  _reg.notas = new Map();
  const primera = _reg.primera;
  const extra = primera ? _reg.extraPrimera || [] : [];
  const escrito = escribirEntradas(cambios, { primera, extra, notas }).then(() => {
    if (primera) {
      _reg.primera = false;
      _reg.extraPrimera = [];
      for (const k of _reg.quitarClaves) { try { localStorage.removeItem(k); } catch (e) { /* stays, unread */ } }
      _reg.quitarClaves = [];
    }
    for (const e of cambios) if (e.c > _reg.sello) _reg.sello = e.c;
    if (tomarEscritos(cambios)) {
      redibujarDesdeFuera();
      setTimeout(save, 0);
    }
    if (cambios.length) avisarOtrasVentanas();
    guardadoBien();
    revisarEspacio();
    return true;
  }, (e) => {
    olvidarEscritos(cambios);
    // The notes go again with the next write, unless a newer one replaced them meanwhile.
    for (const [k, v] of notas) if (!_reg.notas.has(k)) _reg.notas.set(k, v);
    if (e && e.yaHay) return 'yaHay';
    avisoNoGuardado(e);
    return false;
  });
  return enCurso(escrito);
}

/** The write on its way until it settles, and the latest one asked for. */
function enCurso(escrito) {
  _reg.escribiendo = escrito;
  escrito.then(() => { if (_reg.escribiendo === escrito) _reg.escribiendo = null; });
  _reg.ultimaEscritura = escrito;
  return escrito;
}

/**
 * The store closed under this window (the browser does so after a write the
 * disk refused): opened again and the waiting changes written; while it cannot
 * be opened, the save is refused as before. What memory holds since the last
 * write stays, and the store still holds everything up to that write.
 */
function abrirOtraVez() {
  const escrito = abrirBase().then((db) => {
    _reg.db = db;
    _reg.escribiendo = null; // this write is the one that follows
    return guardarCambios();
  }, (e) => {
    avisoNoGuardado(e);
    return false;
  });
  return enCurso(escrito);
}

/**
 * A note kept beside the records (key: an array whose first element names its
 * owner; value: anything the store can hold, undefined to remove it). It goes
 * to disk with the next write, in the same transaction as every record change
 * made before it: a reload finds the notes and the records as they were at one
 * moment, never one without the other. Call save() to start that write.
 * @param {any[]} clave @param {any} valor
 */
function anotar(clave, valor) { _reg.notas.set(JSON.stringify(clave), [clave, valor]); }

/** Whether notes wait for the next write. */
function hayNotas() { return _reg.notas.size > 0; }

/**
 * The stored notes whose keys fall in `rango` (an IDBKeyRange), as [key, value] pairs in key order.
 * @returns {Promise<[any[], any][]>}
 */
async function leerNotas(rango) {
  if (!_reg.db) return [];
  const tx = _reg.db.transaction('meta', 'readonly');
  const [claves, valores] = await Promise.all([pedido(tx.objectStore('meta').getAllKeys(rango)), pedido(tx.objectStore('meta').getAll(rango))]);
  return claves.map((k, i) => [k, valores[i]]);
}

/** Settles once every write started so far is on disk or refused (tests and start-up wait on it). */
function escriturasTerminadas() {
  return Promise.resolve(_reg.ultimaEscritura).then(() => undefined, () => undefined);
}

// ---------------------------------------------------------------- reading

/** Every stored entry and photo, in one read. */
function leerTodo(db) {
  const tx = db.transaction(['registros', 'fotos', 'meta'], 'readonly');
  return Promise.all([pedido(tx.objectStore('meta').get('estado')), pedido(tx.objectStore('meta').get('contador')),
    pedido(tx.objectStore('fotos').getAll()), pedido(tx.objectStore('registros').getAll())]);
}

/** Takes in the stored photos as the shared strings. */
function tomarFotos(fotos) {
  for (const { h, t } of fotos) {
    if (typeof t !== 'string') continue;
    const una = _reg.fotoTexto.get(h) || t;
    _reg.fotoTexto.set(h, una);
    _reg.fotoClave.set(una, h);
  }
}

/**
 * Builds a record from the stored entries. With `tomar`, the record becomes
 * what this window last wrote (S at start-up); without, it is only a copy to read.
 */
function registroDeEntradas(entradas, tomar) {
  const porLista = {};
  let resto = null, carrito = null;
  for (const e of entradas) {
    if (e.borrado || typeof e.j !== 'string') continue;
    if (e.l === LISTA_RESTO) resto = e;
    else if (e.l === LISTA_CARRITO) carrito = e;
    else if (LISTAS_REGISTRO.includes(e.l)) (porLista[e.l] ||= []).push(e);
  }
  let s;
  try { s = resto ? leerTexto(resto.j, resto.f && resto.f.length) : {}; } catch (e) { s = {}; }
  if (!esObjeto(s)) s = {};
  try { s.cart = carrito ? leerTexto(carrito.j, carrito.f && carrito.f.length) : []; } catch (e) { s.cart = []; }
  s.cart = normalizarLista('cart', s.cart);
  if (tomar) { _reg.restoTxt = resto ? resto.j : null; _reg.carritoTxt = carrito ? carrito.j : null; }
  for (const nombre of LISTAS_REGISTRO) {
    const es = (porLista[nombre] || []).sort((x, y) => x.o - y.o || (x.k < y.k ? -1 : x.k > y.k ? 1 : 0));
    // Of a list that only grows, the last records (those a save compares) keep a fingerprint, the older ones nothing.
    const crece = SOLO_CRECEN.has(nombre), recientes = es.length - REVISAR_ULTIMOS;
    const t = { elems: [], porClave: new Map(), revisar: new Set(), completa: false };
    const a = [];
    for (let n = 0; n < es.length; n++) {
      const e = es[n];
      const r = tomarEntrada(nombre, e, tomar ? t : null, !crece ? e.j : n < recientes ? EN_DISCO : huellaTexto(e.j));
      if (r) a.push(r);
    }
    s[nombre] = a;
    t.elems = a.slice();
    if (tomar) _reg.listas[nombre] = t;
  }
  return s;
}

/**
 * One stored entry of list `nombre` as a record, made fit to draw, or null.
 * With `t` (the list's state) it becomes what this window last wrote, keeping
 * `j` of its text (one that had to be mended is compared at the next save).
 */
function tomarEntrada(nombre, e, t, j) {
  let r;
  try { r = leerTexto(e.j, e.f && e.f.length); } catch (x) { return null; }
  if (!esObjeto(r)) return null;
  const enForma = elementoEnForma(nombre, r);
  if (!enForma) normalizarElemento(nombre, r);
  if (t) {
    _reg.info.set(r, { k: e.k, o: e.o, j: enForma ? j : null, b: SOLO_CRECEN.has(nombre) ? undefined : e.j });
    t.porClave.set(e.k, r);
    if (!enForma) t.revisar.add(r);
  }
  return r;
}

/** The highest change stamp this window knows to be on disk: its own writes and those it took in. */
function selloGuardado() { return Math.max(_reg.visto, _reg.sello); }

/**
 * Change feed for the cloud sync: the records written or removed since change
 * stamp `desde`. Every write stamps each entry it writes (or removes, leaving
 * a small tombstone) with the next value of one counter kept in the store, and
 * the "cambio" index finds those above a point without reading the rest. Keep
 * `hasta` and ask again from it. The entries of the rest of the record (list
 * "", settings) and of the cart come too; `registro` is the record with its
 * photos, null when removed (with `soloClaves`, always null: only which records).
 * @param {number} desde @param {boolean} [soloClaves]
 * @returns {Promise<{hasta: number, cambios: {lista: string, clave: string, id: any, borrado: boolean, registro: object|null}[]}>}
 */
async function cambiosDesde(desde, soloClaves = false) {
  const db = _reg.db;
  if (!db) return { hasta: Number(desde) || 0, cambios: [] };
  const tx = db.transaction(['registros', 'fotos', 'meta'], 'readonly');
  const [hasta, es] = await Promise.all([pedido(tx.objectStore('meta').get('contador')),
    pedido(tx.objectStore('registros').index('cambio').getAll(IDBKeyRange.lowerBound(Number(desde) || 0, true)))]);
  if (!soloClaves) await traerFotos(es);
  return {
    hasta: Number(hasta) || 0,
    cambios: es.filter((e) => e.l !== LISTA_PRIMER).map((e) => ({
      lista: e.l, clave: e.k, id: e.i, borrado: !!e.borrado,
      registro: e.borrado || soloClaves ? null : leerTexto(e.j, e.f && e.f.length),
    })),
  };
}

/** Reads the photos that entries refer to and this window does not hold yet. */
async function traerFotos(es) {
  const faltan = new Set();
  for (const e of es) for (const h of e.f || []) if (!_reg.fotoTexto.has(h)) faltan.add(h);
  if (!faltan.size) return;
  const tx = _reg.db.transaction('fotos', 'readonly');
  const fotos = await Promise.all([...faltan].map((h) => pedido(tx.objectStore('fotos').get(h))));
  tomarFotos(fotos.filter(Boolean));
}

/**
 * The stored record, whole and with its photos, read back from disk; with
 * `primero`, the first-start record kept beside it.
 */
async function leerRegistroGuardado(primero) {
  if (!_reg.db) return null;
  const [estado, , fotos, entradas] = await leerTodo(_reg.db);
  if (!estado) return null;
  tomarFotos(fotos);
  if (primero) {
    const e = entradas.find((x) => x.l === LISTA_PRIMER);
    return e ? leerTexto(e.j, e.f && e.f.length) : null;
  }
  return registroDeEntradas(entradas, false);
}

// ---------------------------------------------------------------- other windows

function avisarOtrasVentanas() {
  try { if (_reg.canal) _reg.canal.postMessage('cambio'); } catch (e) { /* a lone window */ }
  try { localStorage.setItem('tormelin_store_cambio', String(Date.now())); } catch (e) { /* the channel told them */ }
}

function escucharOtrasVentanas() {
  if (typeof BroadcastChannel === 'function') {
    try {
      _reg.canal = new BroadcastChannel(BASE_NOMBRE);
      _reg.canal.onmessage = () => recargarCambios();
      return;
    } catch (e) { /* storage events instead */ }
  }
  window.addEventListener('storage', (e) => { if (e.key === 'tormelin_store_cambio') recargarCambios(); });
}

/**
 * Takes in what other windows wrote since this one last looked, record by
 * record, and re-renders. A record this window changed and could not write
 * yet keeps this window's version.
 */
function recargarCambios() {
  if (_reg.estado !== 'listo' || !_reg.db) return Promise.resolve();
  // Older sales still loading: taken in once they are all there (historial.js).
  if (historialCargando()) { _hist.otrasVentanas = true; return Promise.resolve(); }
  if (_reg.recargando) { _reg.otraVez = true; return _reg.recargando; }
  _reg.recargando = (async () => {
    try {
      let leido;
      // Taken in between this window's own writes: a write on its way already
      // merges with what the other window stored, and its record must not be
      // replaced by the older stored version meanwhile.
      do {
        await escriturasTerminadas();
        leido = await leerEntradasDesde(_reg.visto);
      } while (_reg.escribiendo);
      const { hasta, cambios } = leido;
      if (aplicarEntradas(cambios)) redibujarDesdeFuera();
      if (hasta > _reg.visto) _reg.visto = hasta;
    } catch (e) { /* the next change tries again */ }
    _reg.recargando = null;
    if (_reg.otraVez) { _reg.otraVez = false; return recargarCambios(); }
  })();
  return _reg.recargando;
}

async function leerEntradasDesde(desde) {
  const tx = _reg.db.transaction(['registros', 'meta'], 'readonly');
  const [hasta, es] = await Promise.all([pedido(tx.objectStore('meta').get('contador')),
    pedido(tx.objectStore('registros').index('cambio').getAll(IDBKeyRange.lowerBound(desde, true)))]);
  await traerFotos(es);
  return { hasta: Number(hasta) || 0, cambios: es };
}

/** Puts stored entries into S. @returns {boolean} whether anything changed */
function aplicarEntradas(es) {
  const ultima = new Map();
  for (const e of es) ultima.set(e.l + '\u0000' + e.k, e);
  let cambio = false;
  const tocadas = new Set();
  for (const e of ultima.values()) {
    if (e.l === LISTA_RESTO) {
      if (e.borrado || e.j === _reg.restoTxt) continue;
      if (_reg.restoTxt !== textoGuardado(restoDe(S))) continue; // this window's own change waits to be written
      let r;
      try { r = leerTexto(e.j, e.f && e.f.length); } catch (x) { continue; }
      for (const k of Object.keys(restoDe(S))) if (!(k in r)) delete S[k];
      Object.assign(S, r);
      _reg.restoTxt = e.j;
      cambio = true;
    } else if (e.l === LISTA_CARRITO) {
      // Each window is a counter with its own order: taking in the other's cart
      // would charge its lines twice. The stored cart is the last one written.
      continue;
    } else if (LISTAS_REGISTRO.includes(e.l)) {
      const t = estadoLista(e.l);
      const a = Array.isArray(S[e.l]) ? S[e.l] : (S[e.l] = []);
      const local = t.porClave.get(e.k);
      const inf = local && _reg.info.get(local);
      if (e.borrado) {
        if (!local) continue;
        const i = a.indexOf(local);
        if (i >= 0) a.splice(i, 1);
        _reg.info.delete(local);
        t.porClave.delete(e.k);
        cambio = true;
        tocadas.add(e.l);
        continue;
      }
      if (inf && inf.j === recordado(e.l, e.j) && inf.o === e.o) continue;
      // Changed here and not yet written: this window's wins.
      if (inf && inf.j !== EN_DISCO && inf.j !== recordado(e.l, textoGuardado(local))) continue;
      let r;
      try { r = normalizarElemento(e.l, leerTexto(e.j, e.f && e.f.length)); } catch (x) { r = null; }
      if (!r) continue;
      if (local) {
        const i = a.indexOf(local);
        if (i >= 0) a.splice(i, 1);
        _reg.info.delete(local);
        // The new version usually takes the old one's place, where the date index would not notice it.
        olvidarFechas(a);
      }
      // In its place by the stored order; usually at the end.
      let i = a.length;
      while (i > 0) {
        const x = _reg.info.get(a[i - 1]);
        if (!x || x.o < e.o || (x.o === e.o && x.k < e.k)) break;
        i--;
      }
      a.splice(i, 0, r);
      _reg.info.set(r, { k: e.k, o: e.o, j: recordado(e.l, e.j), b: SOLO_CRECEN.has(e.l) ? undefined : e.j });
      t.porClave.set(e.k, r);
      cambio = true;
      tocadas.add(e.l);
    }
  }
  for (const l of tocadas) estadoLista(l).elems = S[l].slice();
  return cambio;
}

// ---------------------------------------------------------------- safety round and room

/**
 * The background round, every 300 ms once the record is loaded: compares,
 * slowly, every record of the lists that only grow with its stored entry (400
 * at a time, read from the disk, since the window keeps no text of them); 3 s
 * after start-up looks at the room left, 8 s after removes photos nothing
 * refers to any more.
 */
function rondaDeRevision() {
  const desde = Date.now();
  let lista = 0, despuesDe = null, leyendo = false, espacio = false, fotos = false;
  setInterval(() => {
    const pasado = Date.now() - desde;
    if (!espacio && pasado > 3000) { espacio = true; revisarEspacio(); }
    if (!fotos && pasado > 8000) { fotos = true; limpiarFotos(); }
    if (_reg.estado !== 'listo' || !S || !_reg.db || pasado < 5000 || leyendo) return;
    const nombre = [...SOLO_CRECEN][lista];
    leyendo = true;
    compararConDisco(nombre, despuesDe, 400).then((ultima) => {
      leyendo = false;
      despuesDe = ultima;
      if (ultima === null) lista = (lista + 1) % SOLO_CRECEN.size;
    }, () => { leyendo = false; });
  }, 300);
}

/**
 * Compares up to `cuantos` stored entries of a list (in key order, after key
 * `despuesDe`) with the records in memory; a record whose text differs from
 * what is stored is written again by the next save.
 * @param {string} nombre @param {string|null} despuesDe @param {number} cuantos
 * @returns {Promise<string|null>} the last key read, null at the list's end
 */
async function compararConDisco(nombre, despuesDe, cuantos) {
  const rango = despuesDe === null ? IDBKeyRange.bound([nombre, ''], [nombre, []])
    : IDBKeyRange.bound([nombre, despuesDe], [nombre, []], true);
  const es = await pedido(_reg.db.transaction('registros', 'readonly').objectStore('registros').getAll(rango, cuantos));
  const t = estadoLista(nombre);
  const sabido = selloGuardado();
  let hallado = false;
  for (const e of es) {
    // Not yet taken in from another window, or removed: nothing to compare.
    if (e.borrado || e.c > sabido || typeof e.j !== 'string') continue;
    const r = t.porClave.get(e.k);
    const inf = r && _reg.info.get(r);
    if (!inf || inf.j === null) continue;
    if (textoGuardado(r) !== e.j) { inf.j = null; t.revisar.add(r); hallado = true; }
  }
  // While writes are refused the retry has its own pace (noGuardado.js).
  if (hallado && !guardadoRechazado()) save();
  return es.length < cuantos ? null : es[es.length - 1].k;
}

/** Warns the owner once the store fills 80 % of what the browser grants (at most once a minute). */
function revisarEspacio() {
  const ahora = Date.now();
  if (ahora - _reg.ultimoAvisoEspacio < 60000) return;
  try {
    if (!navigator.storage || typeof navigator.storage.estimate !== 'function') return;
  } catch (e) { return; }
  _reg.ultimoAvisoEspacio = ahora;
  navigator.storage.estimate().then((x) => {
    if (!x || !(x.quota > 0) || x.usage / x.quota < 0.8) return;
    const modal = document.getElementById('modal');
    if (modal && modal.style.display === 'flex') { _reg.ultimoAvisoEspacio = 0; return; }
    showNotice('Queda poco espacio',
      `<p>Lo guardado ya ocupa el ${Math.round(x.usage / x.quota * 100)} % del espacio que este equipo le da al programa.</p>` +
      '<p>Guarda un respaldo ahora y borra fotos muy pesadas.</p>' +
      '<button type="button" class="big dark full" onclick="backup()">Guardar respaldo</button>', false);
  }, () => { /* no estimate: nothing to say */ });
}

/** Photos no stored record refers to any more are removed (one transaction, so no window loses one it just wrote). */
function limpiarFotos() {
  if (!_reg.db) return;
  try {
    const tx = _reg.db.transaction(['registros', 'fotos'], 'readwrite');
    const fotos = tx.objectStore('fotos'), uso = tx.objectStore('registros').index('fotos');
    fotos.getAllKeys().onsuccess = (ev) => {
      for (const h of ev.target.result) uso.count(h).onsuccess = (x) => { if (!x.target.result) fotos.delete(h); };
    };
  } catch (e) { /* next start */ }
}
