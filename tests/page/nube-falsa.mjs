// An in-memory stand-in for the cloud layer (page/accounts/nube.js), behaving
// as the Firestore emulator was measured to behave with the SDK the page
// carries: a document's fields come back in an order of their own; a set
// with merge keeps fields not sent and merges maps; the writer's own
// listeners hear of its write before the write settles; a listener attached
// while the device cannot reach the server first gets a snapshot from its
// cache holding only its own documents not yet sent; documents over 1 MiB,
// nested lists and empty ids are refused (a batch holding one is refused
// whole); while the server does not answer, a write waits (and lands once it
// answers again).
//
// One NubeFalsa is the service; each device gets a client of its own:
//   const nube = new NubeFalsa(semilla);
//   const a = nube.cliente();          // a.red(false): offline (the browser says so)
//   conectar(w, a, usuario);           // a.colgar(true): online but unanswered
import assert from 'node:assert/strict';
import { setTimeout as dormir } from 'node:timers/promises';
import { cargarPagina, registro } from './harness.mjs';

const LIMITE = 1048576;
const TIENDA = 'stores/tormelin-store/';

/** A small seeded generator (mulberry32): the same seed, the same run. */
export function azar(semilla) {
  let a = semilla >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const copia = (x) => (x === undefined ? undefined : JSON.parse(JSON.stringify(x)));
const esMapa = (x) => x !== null && typeof x === 'object' && !Array.isArray(x);

function error(code) { return Object.assign(new Error(code), { code }); }

/** Set with merge: maps merge field by field, anything else replaces. */
function mezclar(viejo, nuevo) {
  const r = esMapa(viejo) ? { ...viejo } : {};
  for (const [k, v] of Object.entries(nuevo)) r[k] = esMapa(v) && esMapa(r[k]) ? mezclar(r[k], v) : copia(v);
  return r;
}

function listaEnLista(x) {
  if (Array.isArray(x)) return x.some((y) => Array.isArray(y) || listaEnLista(y));
  if (esMapa(x)) return Object.values(x).some(listaEnLista);
  return false;
}

function tamano(d) { return Buffer.byteLength(JSON.stringify(d)); }

export class NubeFalsa {
  constructor(semilla = 1) {
    this.docs = new Map(); // path -> {data, v}
    this.version = 0;
    this.rand = azar(semilla);
    this.clientes = [];
    this.escrituras = 0;
  }

  cliente() {
    const c = new Cliente(this);
    this.clientes.push(c);
    return c;
  }

  /** The documents of a collection now, as {id -> data}. */
  coleccion(ruta) {
    const r = {};
    for (const [p, d] of this.docs) {
      const i = p.lastIndexOf('/');
      if (p.slice(0, i) === ruta) r[p.slice(i + 1)] = d.data;
    }
    return r;
  }

  /** A copy with every map's fields in a random order, as the service hands them back. */
  barajar(x) {
    if (Array.isArray(x)) return x.map((y) => this.barajar(y));
    if (!esMapa(x)) return x;
    const ks = Object.keys(x);
    for (let i = ks.length - 1; i > 0; i--) {
      const j = Math.floor(this.rand() * (i + 1));
      [ks[i], ks[j]] = [ks[j], ks[i]];
    }
    const r = {};
    for (const k of ks) r[k] = this.barajar(x[k]);
    return r;
  }

  aplicar(ruta, op) {
    if (op.borrar) this.docs.delete(ruta);
    else {
      if (listaEnLista(op.set)) throw error('invalid-argument');
      // `_t`, the server's time of the write, is the version counter here.
      const data = { ...mezclar(this.docs.get(ruta)?.data, op.set), _t: this.version + 1 };
      if (tamano(data) > LIMITE) throw error('invalid-argument');
      this.docs.set(ruta, { data, v: ++this.version });
    }
    this.escrituras++;
    for (const c of this.clientes) c.avisar();
  }
}

class Cliente {
  constructor(nube) {
    this.nube = nube;
    this.enLinea = true;   // what the browser reports
    this.colgado = false;  // online, but the server does not answer
    this.oyentes = new Set();
    this.enCola = [];      // writes waiting for the server, in order
    this.escrituras = 0;   // writes this device sent
    this.lotes = 0;        // batches among them
    this.rechazar = null;  // (ruta, data) => code: a refusal of the access rules, for a test
    this.perder = null;    // (collection, id) => true: listeners started while it is set never deliver that document's changes
  }

  alcanza() { return this.enLinea && !this.colgado; }

  red(enLinea, w) {
    this.enLinea = enLinea;
    if (w) w.dispatchEvent(new w.Event(enLinea ? 'online' : 'offline'));
    this.soltar();
  }

  colgar(si) { this.colgado = si; this.soltar(); }

  /** The next write (not a transaction) lands and its answer is lost: the connection hangs until colgar(false). */
  cortarTrasAplicar() { this.cortar = true; }

  soltar() {
    if (!this.alcanza()) return;
    const cola = this.enCola.splice(0);
    for (const p of cola) p();
    this.avisar();
  }

  /** Runs `fn` against the server now, or once it answers again (as the SDK's queued writes do). */
  alServidor(fn, transaccion = false) {
    return new Promise((ok, mal) => {
      const correr = async () => {
        await dormir(0);
        if (!this.alcanza()) { this.enCola.push(correr); return; }
        let r, e, fallo = false;
        try { r = await fn(); } catch (x) { e = x; fallo = true; }
        // A page that went away never hears the answer.
        if (this.abandonado) return;
        if (this.cortar && !fallo && !transaccion) {
          // The connection dropped after the server applied the write and before its answer came:
          // the SDK sends it again once it reaches the server, and the server applies it again.
          this.cortar = false;
          this.colgado = true;
          this.enCola.push(correr);
          return;
        }
        if (fallo) mal(e); else ok(r);
      };
      correr.transaccion = transaccion;
      correr();
    });
  }

  /**
   * The page went away (a reload) with writes on their way: each write
   * already sent may still land (about half of them here), none is answered,
   * and its listeners hear nothing more. A transaction still waiting for its
   * read never got to compute its write: it is gone.
   */
  abandonar(rand) {
    this.abandonado = true;
    for (const o of this.oyentes) o.parado = true;
    this.oyentes.clear();
    this.enCola = this.enCola.filter((c) => !c.transaccion && rand() < 0.5);
    this.enLinea = true;
    this.colgado = false;
    this.soltar();
  }

  escribir(ref, op) {
    if (!ref.ruta) return Promise.reject(error('invalid-argument'));
    this.escrituras++;
    const code = this.rechazar && this.rechazar(ref.ruta, op);
    // Pending here: this device's own listeners hear of it at once.
    const pendiente = { ruta: ref.ruta, op };
    (this.pendientes ||= []).push(pendiente);
    this.avisar();
    return this.alServidor(() => {
      const i = this.pendientes.indexOf(pendiente);
      if (i >= 0) this.pendientes.splice(i, 1);
      if (code) throw error(code);
      this.nube.aplicar(ref.ruta, op);
    }).catch((e) => {
      const i = this.pendientes.indexOf(pendiente);
      if (i >= 0) this.pendientes.splice(i, 1);
      this.avisar();
      throw e;
    });
  }

  /**
   * A batch: all its writes land together or none does; one refused (by the
   * access rules, or too large) refuses the batch. Pending here meanwhile, as
   * single writes are.
   */
  lote(ops) {
    if (ops.some((op) => !op.ref.ruta)) return Promise.reject(error('invalid-argument'));
    this.escrituras += ops.length;
    this.lotes++;
    const pendientes = ops.map((op) => ({ ruta: op.ref.ruta, op: op.borrar ? { borrar: true } : { set: op.set } }));
    (this.pendientes ||= []).push(...pendientes);
    this.avisar();
    const quitar = () => { for (const p of pendientes) { const i = this.pendientes.indexOf(p); if (i >= 0) this.pendientes.splice(i, 1); } };
    return this.alServidor(() => {
      quitar();
      for (const p of pendientes) {
        const code = (this.rechazar && this.rechazar(p.ruta, p.op)) || (p.op.set && listaEnLista(p.op.set) && 'invalid-argument') ||
          (p.op.set && tamano(mezclar(this.nube.docs.get(p.ruta)?.data, p.op.set)) > LIMITE && 'invalid-argument');
        if (code) throw error(code);
      }
      for (const p of pendientes) this.nube.aplicar(p.ruta, p.op);
    }).catch((e) => {
      quitar();
      this.avisar();
      throw e;
    });
  }

  transaccion(ref, fn) {
    if (!ref.ruta) return Promise.reject(error('invalid-argument'));
    if (!this.enLinea) return Promise.reject(error('unavailable'));
    return this.alServidor(async () => {
      for (let intento = 0; intento < 5; intento++) {
        // A page that went away computes nothing more; a commit it already sent may still land.
        if (this.abandonado) throw error('cancelled');
        const antes = this.nube.docs.get(ref.ruta);
        const r = await fn(antes ? this.nube.barajar(copia(antes.data)) : null);
        await dormir(0);
        if (!this.alcanza()) throw error('unavailable');
        if (this.nube.docs.get(ref.ruta) !== antes) continue;
        if (r && (r.set || r.borrar)) {
          this.escrituras++;
          const code = this.rechazar && this.rechazar(ref.ruta, r);
          if (code) throw error(code);
          this.nube.aplicar(ref.ruta, r.set ? { set: r.set } : { borrar: true });
        }
        return r;
      }
      throw error('aborted');
    }, true);
  }

  /** What this device shows of a collection: the server's view (when reachable) with its own pending writes over it. */
  vista(ruta, servidor) {
    const r = {};
    if (servidor) for (const [id, d] of Object.entries(this.nube.coleccion(ruta))) r[id] = d;
    for (const p of this.pendientes || []) {
      const i = p.ruta.lastIndexOf('/');
      if (p.ruta.slice(0, i) !== ruta) continue;
      const id = p.ruta.slice(i + 1);
      if (p.op.borrar) delete r[id];
      else r[id] = mezclar(r[id], p.op.set);
    }
    return r;
  }

  escuchar(ruta, onNext, onError) {
    const o = { ruta, onNext, onError, visto: new Map(), servidor: false, parado: false, perder: this.perder };
    this.oyentes.add(o);
    // Attached without reaching the server: the cache holds only this device's own pending documents.
    setTimeout(() => this.entregar(o, !this.alcanza() || (this.pendientes || []).length > 0), 0);
    return () => { o.parado = true; this.oyentes.delete(o); };
  }

  /** Every listener of this device fails with `e` and stops, as the SDK's do. */
  fallarOyentes(e) {
    for (const o of [...this.oyentes]) { o.parado = true; this.oyentes.delete(o); o.onError(e); }
  }

  /** The listeners there are now hear nothing more, with no error (those started later hear). */
  ensordecer() {
    for (const o of this.oyentes) o.sordo = true;
  }

  avisar() {
    for (const o of this.oyentes) setTimeout(() => this.entregar(o, false), 0);
  }

  /** The documents of a collection written at or after server time `desde`, as {id, t} (the version counter is the time). */
  recientes(ruta, desde) {
    return [...this.nube.docs].filter(([p, d]) => p.slice(0, p.lastIndexOf('/')) === ruta && d.v >= desde)
      .map(([p, d]) => ({ id: p.slice(p.lastIndexOf('/') + 1), t: d.v }));
  }

  entregar(o, deCache) {
    if (o.parado || o.sordo) return;
    const servidor = !deCache && this.alcanza();
    if (!servidor && !deCache && !(this.pendientes || []).length) return;
    const ahora = this.vista(o.ruta, servidor);
    if (!servidor && o.servidor) {
      // Still shows the server's last view here, with the pending writes over it.
      for (const [id, t] of o.visto) if (!(id in ahora)) ahora[id] = JSON.parse(t);
      Object.assign(ahora, this.vista(o.ruta, false));
    }
    const enCamino = new Set((this.pendientes || []).filter((p) => p.ruta.startsWith(o.ruta + '/')).map((p) => p.ruta.slice(o.ruta.length + 1)));
    const cambios = [];
    for (const [id, data] of Object.entries(ahora)) {
      if (o.perder && o.perder(o.ruta, id)) continue;
      const t = JSON.stringify(data);
      const antes = o.visto.get(id);
      if (antes === t) continue;
      const hora = servidor && !enCamino.has(id) ? this.nube.docs.get(o.ruta + '/' + id)?.v || 0 : 0;
      cambios.push({ tipo: antes === undefined ? 'added' : 'modified', id, data: this.nube.barajar(copia(data)), pendiente: enCamino.has(id), t: hora });
      o.visto.set(id, t);
    }
    if (servidor) {
      for (const [id, t] of o.visto) {
        if (id in ahora || (o.perder && o.perder(o.ruta, id))) continue;
        cambios.push({ tipo: 'removed', id, data: JSON.parse(t) });
        o.visto.delete(id);
      }
    }
    const primeraDelServidor = servidor && !o.servidor;
    if (servidor) o.servidor = true;
    if (!cambios.length && !primeraDelServidor && !deCache) return;
    const ids = [...o.visto.keys()];
    o.onNext(cambios, { fromCache: !servidor, ids: () => ids });
  }
}

/**
 * Puts a page on a client of the fake cloud, signed in as `usuario`: the
 * cloud layer's operations, the connection, the browser's online state.
 * @returns the start of synchronisation
 */
export function conectar(w, cliente, usuario = { uid: 'duena', email: 'duena@tienda.com' }) {
  w.cloudDoc = (c, ...segs) => ({ ruta: segs.some((s) => String(s) === '') ? '' : segs.map(String).join('/') });
  w.cloudCollection = (c, ...segs) => ({ ruta: segs.map(String).join('/') });
  w.cloudSetMerge = (c, ref, data) => cliente.escribir(ref, { set: data });
  w.cloudDelete = (c, ref) => cliente.escribir(ref, { borrar: true });
  w.cloudBatch = (c, ops) => cliente.lote(ops);
  w.cloudGet = (c, ref) => cliente.alServidor(() => {
    const d = cliente.nube.docs.get(ref.ruta);
    return { exists: () => !!d, data: () => (d ? cliente.nube.barajar(copia(d.data)) : undefined) };
  });
  w.cloudTransaction = (c, ref, fn) => cliente.transaccion(ref, fn);
  w.cloudListen = (c, ref, onNext, onError) => cliente.escuchar(ref.ruta, onNext, onError);
  w.cloudExisten = (c, ref, ids) => (cliente.alcanza() ? Promise.resolve(new Set(ids.filter((id) => cliente.nube.docs.has(ref.ruta + '/' + id))))
    : Promise.reject(Object.assign(new Error('unavailable'), { code: 'unavailable' })));
  w.cloudContar = (c, ref) => (cliente.alcanza() ? Promise.resolve(Object.keys(cliente.nube.coleccion(ref.ruta)).length)
    : Promise.reject(Object.assign(new Error('unavailable'), { code: 'unavailable' })));
  w.cloudRecientes = (c, ref, desde) => (cliente.alcanza() ? Promise.resolve(cliente.recientes(ref.ruta, desde)) : Promise.reject(Object.assign(new Error('unavailable'), { code: 'unavailable' })));
  Object.defineProperty(w.navigator, 'onLine', { get: () => cliente.enLinea, configurable: true });
  w.tormelinCloud = { falsa: true };
  w.tormelinOnlineUser = usuario;
  w._storeEnsured = false;
  return w.startSync();
}

/** Page options that leave the upload loop and its quick look between turns to the test (it calls `w.upload()` itself). */
export function sinBucle(w) {
  const poner = w.setInterval;
  w.setInterval = (fn, ms, ...a) => (ms === 3000 || fn.name === 'vueltaPronta' ? 0 : poner(fn, ms, ...a));
}

/** A device: a page with its own store, signed in on its own client of the cloud. */
export async function dispositivo(nube, op = {}) {
  // A device starts from a stored record; one that reloads, from its browser store and local storage as they were.
  const w = await cargarPagina({
    storage: op.base ? op.storage : { tormelin_store_v2: JSON.stringify(op.registro || registro()), ...op.storage },
    base: op.base,
    fecha: op.fecha,
    antes: sinBucle,
  });
  const cli = nube.cliente();
  if (op.sinRed) cli.enLinea = false;
  if (op.perder) cli.perder = op.perder;
  await conectar(w, cli);
  await dormir(5);
  return { w, cli, nube, base: op.base };
}

/**
 * The page of a device made with its own `base` goes away (a reload, or the
 * browser killed) once its store's writes are done: each write already sent
 * may still land, none is answered. @returns the options that start its next
 * page on the same browser store and local storage: dispositivo(nube, opciones)
 */
export async function apagar(d, rand = Math.random) {
  await d.w.esperarAlmacen();
  const ls = d.w.localStorage;
  const storage = {};
  for (let k = 0; k < ls.length; k++) storage[ls.key(k)] = ls.getItem(ls.key(k));
  const sinRed = !d.cli.enLinea;
  d.cli.abandonar(rand);
  // The page is gone: it writes nothing more, and its pass on the way stops at
  // its next step (a closed test window's timers and promises would still run).
  d.w.eval("_reg.estado = 'cargando'; _sync.pase = null");
  d.w.close();
  return { base: d.base, storage, sinRed };
}

/**
 * Gives the page a cloud connection whose Firestore instance ("primera") can
 * be replaced by a new one ("segunda"), as after a failure; the returned list
 * names the instances terminated.
 */
export function instanciasDe(w) {
  const hechos = [];
  w.tormelinCloud = {
    falsa: true, app: {}, db: 'primera',
    sdk: { firestore: { terminate: async (db) => { hechos.push('termina ' + db); }, initializeFirestore: () => 'segunda', connectFirestoreEmulator: () => {} } },
  };
  return hechos;
}

/** The sync's bookkeeping as the device's store holds it: {entradas: key -> {m, b, x, e}, hecho}. */
export async function metaGuardada(w) {
  await w.esperarAlmacen();
  const id = w.idNube();
  const r = { entradas: {}, hecho: undefined };
  for (const [clave, v] of await w.leerNotas(w.IDBKeyRange.bound(['sync', id], ['sync', id, []]))) {
    if (clave.length === 2) r.hecho = v.hecho;
    else r.entradas[clave[2]] = JSON.parse(JSON.stringify(v));
  }
  return r;
}

/** Passes on every device until the cloud gets no more writes and nothing is pending. */
export async function calma(...ds) {
  const nube = ds[0].nube;
  for (let vuelta = 0; vuelta < 40; vuelta++) {
    const antes = nube.escrituras;
    for (const { w } of ds) {
      await w.esperarAlmacen();
      await w.upload();
      await dormir(3);
    }
    await dormir(5);
    for (const { w } of ds) await w.esperarAlmacen();
    // Quiet: no write reached the cloud and no device holds a change (its own or a merge) not yet compared.
    if (nube.escrituras === antes && ds.every(({ w }) => !w.__tormelinPendingSync && !w.hayAlgoQueSubir())) return;
  }
  throw new Error('no se calmó');
}

/** The lists of a device, each record as its cloud copy, by id. */
export function listas(w) {
  const r = {};
  for (const l of w.eval('LISTAS_NUBE')) {
    r[l] = [...w.S[l]].map((x) => w.paraNube(x).t).sort();
  }
  r.settings = w.paraNube(w.ajustesDe(w.S)).t;
  return r;
}

/** The same from the cloud's documents. */
export function listasNube(nube, w) {
  const r = {};
  for (const l of w.eval('LISTAS_NUBE')) {
    r[l] = Object.values(nube.coleccion(TIENDA + l)).map((d) => w.paraNube(w.sinMarcas(d)).t).sort();
  }
  r.settings = w.paraNube(w.ajustesDe(nube.docs.get(TIENDA + 'settings/main')?.data || {})).t;
  return r;
}


/** Both devices and the cloud hold the same, and idle passes send nothing. */
export async function iguales(a, b) {
  await calma(a, b);
  assert.deepEqual(listas(a.w), listas(b.w), 'both devices hold the same records');
  assert.deepEqual(listasNube(a.nube, a.w), listas(a.w), 'and so does the cloud');
  const antes = a.nube.escrituras;
  await a.w.upload();
  await b.w.upload();
  assert.equal(a.nube.escrituras, antes, 'an idle pass sends nothing');
  assert.equal(a.w.localStorage.getItem('tormelin_pending_sync'), '0');
}

