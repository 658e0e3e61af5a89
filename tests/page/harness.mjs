// Loads the built page's own scripts into jsdom, so logic tests run the real code.
import { after } from 'node:test';
import fs from 'node:fs';
import path from 'node:path';
import { webcrypto } from 'node:crypto';
import { JSDOM, VirtualConsole } from 'jsdom';
import { IDBDatabase, IDBFactory, IDBKeyRange, IDBObjectStore } from 'fake-indexeddb';

const PAGINA = process.env.TORMELIN_PAGINA || path.resolve('build/pruebas/index.html');
let html, htmlLigera, recursos;

// A store entry larger than its window's quota is refused as a full disk refuses it.
const ponerReal = IDBObjectStore.prototype.put;
IDBObjectStore.prototype.put = function (valor, ...resto) {
  const db = this.transaction.db;
  const largo = String((valor && (valor.j ?? valor.t)) || '').length;
  const cuota = db.__ventana?.__cuota;
  if (cuota != null && largo > cuota) throw new db.__DOMException('lleno', 'QuotaExceededError');
  db.__ventana?.__entradas.push(this.name === 'registros' ? `${valor.l}${valor.borrado ? ' (borrado)' : ''}` : this.name);
  return ponerReal.call(this, valor, ...resto);
};
const transaccionReal = IDBDatabase.prototype.transaction;
IDBDatabase.prototype.transaction = function (nombres, modo, ...resto) {
  // A record write also moves the change counter in "meta"; the photo clean-up (registros + fotos) writes no record.
  const alcance = [].concat(nombres);
  if (modo === 'readwrite' && alcance.includes('registros') && alcance.includes('meta')) this.__ventana?.__escrituras.push('almacen');
  return transaccionReal.call(this, nombres, modo, ...resto);
};

/**
 * A small stored record whose clean-ups already ran: one product, Harina (id 1,
 * $ 2, 9 in stock), the rate 100 set by hand, and `extra` over it.
 */
export function registro(extra = {}) {
  return {
    v: 2, products: [{ id: 1, name: 'Harina', cat: 'Víveres', price: 2, unit: 'unidad', unitPrice: 0, stock: 9, size: '', img: '', emoji: '🌽', barcode: '' }],
    sales: [], expenses: [], fiados: [], entradas: [], suppliers: [], supplierInvoices: [], cart: [],
    tasa: 100, tasaMode: 'manual', sound: true, v13clean: true, v14clean: true, v15clean: true, mustCreatePass: true,
    ...extra,
  };
}

/** A new empty browser store (IndexedDB) to hand to several page loads, as one profile has. */
export function nuevaBase() { return new IDBFactory(); }

/**
 * A fresh window running the page, once its store record is loaded and its
 * first writes are done.
 * @param {{storage?: Record<string,string>, base?: IDBFactory, quota?: number, fecha?: string, reloj?: 'manual', voces?: object[], librerias?: boolean, antes?: (w: any) => void}} [op]
 *   storage: local-storage keys present before start-up; base: the browser
 *   store of an earlier load (default a new empty one); quota: characters a
 *   single stored value (local storage or store entry) may hold before the
 *   write is refused; fecha: the
 *   page's "now" as local time ("2026-01-05" or "2026-01-05T10:30"), the clock
 *   then runs on from there; antes: runs before any page script.
 *   librerias: keep the carried libraries, the cloud SDK's text (jsdom cannot
 *   import its modules anyway) and the barcode reader; by default both are
 *   left out, and the carried pictures come from one copy shared by every
 *   load, which makes each load faster.
 * Close the window (w.close()) when done; its repeating timers do not keep
 * the test process alive.
 */
export async function cargarPagina(op = {}) {
  const w = cargarPaginaSinEsperar(op);
  await w.esperarAlmacen();
  return w;
}

/** The same, returned at once while the store record is still loading. */
export function cargarPaginaSinEsperar(op = {}) {
  html ??= fs.readFileSync(PAGINA, 'utf8');
  if (!htmlLigera) {
    // The pictures and sounds the page carries, three quarters of a megabyte of text, are the same in
    // every load: read once here and handed to each light window, whose parser then skips them.
    recursos = Object.freeze(JSON.parse(/^const ASSETS = (\{.*\});$/m.exec(html)[1]));
    htmlLigera = html.replace(/(<script data-src="firebase-sdk">\n)[\s\S]*?(\n<\/script>)/, '$1const TORMELIN_SDK = null;$2')
      .replace(/(<script data-src="zxing">\n)[\s\S]*?(\n<\/script>)/, '$1$2')
      .replace(/^const ASSETS = \{.*\};$/m, 'const ASSETS = window.__recursos;');
  }
  const ligera = !op.html && !op.librerias;
  const errores = [];
  const vc = new VirtualConsole();
  vc.on('jsdomError', (e) => errores.push(e));
  const dom = new JSDOM(op.html || (ligera ? htmlLigera : html), {
    url: 'http://127.0.0.1:46123/',
    runScripts: 'dangerously',
    pretendToBeVisual: true,
    virtualConsole: vc,
    beforeParse(w) {
      if (ligera) w.__recursos = recursos;
      const escrituras = [];
      for (const [k, v] of Object.entries(op.storage || {})) w.localStorage.setItem(k, v);
      const setItem = w.Storage.prototype.setItem;
      w.Storage.prototype.setItem = function (k, v) {
        if (w.__cuota != null && String(v).length > w.__cuota) {
          throw new w.DOMException('lleno', 'QuotaExceededError');
        }
        escrituras.push(k);
        return setItem.call(this, k, v);
      };
      w.__escrituras = escrituras;
      w.__cuota = op.quota; // may be changed by a test: the browser store's room from then on
      // The browser store: __escrituras gets "almacen" for each write (one transaction),
      // __entradas each entry written, by its list ("" the settings, "cart"; "fotos", "meta").
      w.__entradas = [];
      const base = op.base || new IDBFactory();
      const abrir = base.open.bind(base);
      w.indexedDB = Object.assign(Object.create(base), {
        open(...a) {
          const req = abrir(...a);
          req.addEventListener('success', () => {
            req.result.__ventana = w;
            req.result.__DOMException = w.DOMException;
          });
          return req;
        },
      });
      w.IDBKeyRange = IDBKeyRange;
      w.__impresiones = 0;
      w.print = () => { w.__impresiones++; };
      w.__tonos = [];
      w.AudioContext = class {
        constructor() { this.currentTime = 0; this.destination = {}; this.state = 'running'; }
        createOscillator() { return { type: '', frequency: { value: 0, setValueAtTime() {}, exponentialRampToValueAtTime() {}, linearRampToValueAtTime() {} }, connect() {}, start() { w.__tonos.push(this.frequency.value); }, stop() {} }; }
        createGain() { return { gain: { value: 0, setValueAtTime() {}, exponentialRampToValueAtTime() {}, linearRampToValueAtTime() {} }, connect() {} }; }
        resume() { return Promise.resolve(); }
      };
      w.__voces = [];
      w.SpeechSynthesisUtterance = class { constructor(t) { this.text = t; } };
      const voces = op.voces ?? [{ name: 'Paola', lang: 'es-VE' }];
      w.speechSynthesis = { speak(u) { w.__voces.push(u.text); }, cancel() {}, getVoices() { return voces; } };
      w.HTMLMediaElement.prototype.play = function () { (w.__clips ||= []).push(this.src); return Promise.resolve(); };
      w.HTMLMediaElement.prototype.pause = function () {};
      Object.defineProperty(w, 'crypto', { value: webcrypto });
      // Browsers have a text encoder (the digests need one); jsdom has none of its own.
      w.TextEncoder = TextEncoder;
      w.fetch = () => Promise.reject(new TypeError('sin red en las pruebas'));
      w.scrollTo = () => {};
      // The page's painters repeat forever: run them on unref'd timers so a
      // test file ends when its tests do.
      const intervalos = new Map();
      let sig = 1;
      w.setInterval = (fn, ms, ...args) => {
        const id = sig++;
        const t = setInterval(() => { try { fn(...args); } catch (e) { errores.push(e); } }, ms);
        t.unref();
        intervalos.set(id, t);
        return id;
      };
      w.clearInterval = (id) => { clearInterval(intervalos.get(id)); intervalos.delete(id); };
      if (op.reloj === 'manual') relojManual(w, op.fecha || '2026-01-05', errores);
      else if (op.fecha) fijarFecha(w, op.fecha);
      op.antes?.(w);
    },
  });
  const w = dom.window;
  w.__errores = errores;
  // Only the windows still open are held: a file's closed windows would otherwise stay in memory to its end.
  const cerrarVentana = w.close.bind(w);
  w.close = () => { abiertas.delete(w); cerrarVentana(); };
  abiertas.add(w);
  return w;
}

// A page a test leaves open keeps its timers (a one-minute reminder test, say),
// and the file's process would wait for them after its last test.
const abiertas = new Set();
after(() => { for (const w of abiertas) w.close(); });

/**
 * The store record as stored (read back from the page's browser store, photos
 * included), once every write started so far is done; a plain object. With
 * `primero`, the first-start record kept beside it.
 */
export async function guardado(w, primero = false) {
  await w.esperarAlmacen();
  return JSON.parse(JSON.stringify(await w.leerRegistroGuardado(primero)));
}


/**
 * The photo an element of a list draws (a photo enters the page once, as one
 * style rule naming it, and each line names that rule's class), or null.
 */
export function fotoDibujada(w, el) {
  const clase = el && [...el.classList].find((c) => /^foto\d+$/.test(c));
  const hoja = w.document.getElementById('fotosDibujadas');
  if (!clase || !hoja) return null;
  const m = new RegExp(`\\.${clase}\\{background-image:url\\("([^"]*)"\\)\\}`).exec(hoja.textContent);
  return m ? m[1] : null;
}

/**
 * Waits until `cond()` holds, looking every 10 ms for up to `ms`: a page's
 * timers and promises take longer on a loaded machine than any fixed pause.
 * Fails with `m` when it never holds.
 */
export async function hastaQue(cond, m, ms = 10000) {
  const fin = Date.now() + ms;
  while (!cond() && Date.now() < fin) await new Promise((r) => setTimeout(r, 10));
  if (!cond()) throw new Error('never: ' + m);
}

/** Closes a page once the writes it started are done (a write ending on a closed page would fail). */
export async function cerrar(w) {
  await w.esperarAlmacen();
  w.close();
}

/**
 * Pages keep their timers running: the pages opened through the function this
 * returns are closed as each test of the file ends. Each opens like
 * cargarPagina(op), entered as after the sign-in unless `entrar` is false.
 * @param {typeof import('node:test').default} test
 */
export function paginasDeCadaPrueba(test, { entrar = true } = {}) {
  const abiertas = [];
  test.afterEach(async () => { while (abiertas.length) await cerrar(abiertas.pop()); });
  return async (op) => {
    const w = await cargarPagina(op);
    abiertas.push(w);
    if (entrar) w.enterAppV15();
    return w;
  };
}

/** Milliseconds of a local time written "2026-01-05" (noon) or "2026-01-05T10:30". */
function msDe(w, fecha) {
  const [d, h = '12:00'] = String(fecha).split('T');
  const [y, m, dd] = d.split('-').map(Number);
  const [hh, mm] = h.split(':').map(Number);
  return new w.Date(y, m - 1, dd, hh, mm || 0, 0).getTime();
}

/** Moves the window's clock so that "now" starts at the given local time. */
function fijarFecha(w, fecha) {
  const Real = w.Date;
  const desfase = msDe(w, fecha) - Real.now();
  class Fecha extends Real {
    constructor(...a) { if (a.length) super(...a); else super(Real.now() + desfase); }
    static now() { return Real.now() + desfase; }
  }
  w.Date = Fecha;
}

/** A clock that moves only when the test says so; timeouts fire as it passes them. */
function relojManual(w, fecha, errores) {
  const Real = w.Date;
  let ahora = msDe(w, fecha);
  class Fecha extends Real {
    constructor(...a) { if (a.length) super(...a); else super(ahora); }
    static now() { return ahora; }
  }
  w.Date = Fecha;
  const pendientes = new Map();
  let sig = 1;
  w.setTimeout = (fn, ms, ...args) => {
    const id = sig++;
    pendientes.set(id, { id, en: ahora + Math.max(0, Number(ms) || 0), fn, args });
    return id;
  };
  w.clearTimeout = (id) => { pendientes.delete(id); };
  w.__avanzar = (ms) => {
    const fin = ahora + ms;
    for (;;) {
      let prox = null;
      for (const t of pendientes.values()) {
        if (t.en <= fin && (!prox || t.en < prox.en || (t.en === prox.en && t.id < prox.id))) prox = t;
      }
      if (!prox) break;
      pendientes.delete(prox.id);
      ahora = prox.en;
      try { prox.fn(...prox.args); } catch (e) { errores.push(e); }
    }
    ahora = fin;
  };
}

/**
 * "ACEPTAR RESPALDO" as the owner: inside her five-minute window, so the key
 * is not asked; settles once the outcome's notice shows (the safety copy and
 * the record written, or refused).
 */
export async function aceptarRespaldo(w) {
  w._ownerOkUntil = Date.now() + 300000;
  w.applyBackup();
  const caja = w.document.getElementById('modalBox');
  for (let i = 0; i < 1000 && !/Respaldo aceptado|no guardado|No se puso|No se pudo poner/.test(caja.textContent); i++) {
    await new Promise((r) => setTimeout(r, 10));
  }
}
