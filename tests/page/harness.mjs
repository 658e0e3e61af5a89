// Loads the built page's own scripts into jsdom, so logic tests run the real code.
import fs from 'node:fs';
import path from 'node:path';
import { webcrypto } from 'node:crypto';
import { JSDOM, VirtualConsole } from 'jsdom';

const PAGINA = process.env.TORMELIN_PAGINA || path.resolve('build/pruebas/index.html');
let html, htmlSinSdk;

/**
 * A fresh window running the page.
 * @param {{storage?: Record<string,string>, quota?: number, fecha?: string, sdk?: boolean, antes?: (w: any) => void}} [op]
 *   storage: local-storage keys present before start-up; quota: characters
 *   a single stored value may hold before the write is refused; fecha: the
 *   page's "now" as local time ("2026-01-05" or "2026-01-05T10:30"), the clock
 *   then runs on from there; antes: runs before any page script.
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
      w.speechSynthesis = { speak(u) { w.__voces.push(u.text); }, cancel() {}, getVoices() { return []; } };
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
      if (op.fecha) fijarFecha(w, op.fecha);
      op.antes?.(w);
    },
  });
  const w = dom.window;
  w.__errores = errores;
  return w;
}

/** Moves the window's clock so that "now" starts at the given local time. */
function fijarFecha(w, fecha) {
  const Real = w.Date;
  const [d, h = '12:00'] = String(fecha).split('T');
  const [y, m, dd] = d.split('-').map(Number);
  const [hh, mm] = h.split(':').map(Number);
  const desfase = new Real(y, m - 1, dd, hh, mm || 0, 0).getTime() - Real.now();
  class Fecha extends Real {
    constructor(...a) { if (a.length) super(...a); else super(Real.now() + desfase); }
    static now() { return Real.now() + desfase; }
  }
  w.Date = Fecha;
}
