// Loads the built page's own scripts into jsdom, so logic tests run the real code.
import fs from 'node:fs';
import path from 'node:path';
import { webcrypto } from 'node:crypto';
import { JSDOM, VirtualConsole } from 'jsdom';

const PAGINA = process.env.TORMELIN_PAGINA || path.resolve('build/pruebas/index.html');
let html, htmlSinSdk;

/**
 * A fresh window running the page.
 * @param {{storage?: Record<string,string>, quota?: number, fecha?: string, reloj?: 'manual', voces?: object[], sdk?: boolean, antes?: (w: any) => void}} [op]
 *   storage: local-storage keys present before start-up; quota: characters
 *   a single stored value may hold before the write is refused; fecha: the
 *   page's "now" as local time ("2026-01-05" or "2026-01-05T10:30"), the clock
 *   then runs on from there; reloj 'manual': the clock stands still at fecha
 *   and the page's timeouts wait until the test moves it with
 *   w.__avanzar(ms), which runs the ones that come due in order; voces: what
 *   speechSynthesis.getVoices() offers (one es-VE voice unless given);
 *   antes: runs before any page script.
 *   sdk: keep the carried cloud SDK text (jsdom cannot import its modules
 *   anyway, so by default it is left out to make each load faster).
 * Close the window (w.close()) when done; its repeating timers do not keep
 * the test process alive.
 */
export function cargarPagina(op = {}) {
  html ??= fs.readFileSync(PAGINA, 'utf8');
  htmlSinSdk ??= html.replace(/(<script data-src="firebase-sdk">\n)[\s\S]*?(\n<\/script>)/, '$1const TORMELIN_SDK = null;$2');
  const errores = [];
  const vc = new VirtualConsole();
  vc.on('jsdomError', (e) => errores.push(e));
  const dom = new JSDOM(op.sdk ? html : htmlSinSdk, {
    url: 'http://127.0.0.1:46123/',
    runScripts: 'dangerously',
    pretendToBeVisual: true,
    virtualConsole: vc,
    beforeParse(w) {
      const escrituras = [];
      for (const [k, v] of Object.entries(op.storage || {})) w.localStorage.setItem(k, v);
      const setItem = w.Storage.prototype.setItem;
      w.Storage.prototype.setItem = function (k, v) {
        if (op.quota != null && String(v).length > op.quota) {
          throw new w.DOMException('lleno', 'QuotaExceededError');
        }
        escrituras.push(k);
        return setItem.call(this, k, v);
      };
      w.__escrituras = escrituras;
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
  return w;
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
