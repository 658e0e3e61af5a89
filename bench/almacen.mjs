// Cost of the store record as it grows, in the real browser (Debian's Chromium)
// on a profile folder on disk: for 0, 1,000, 10,000, 50,000, 100,000 and 250,000
// sales (120 a day up to today, 3 lines each, the lines carrying their product's
// 520 px photo, 60 products of which 40 with photos, 300 credit sales) it measures
//   - start-up: navigation to the sign-in screen drawn, to the record ready to
//     sell on (the older months' sales still loading), and to the record whole;
//     the first of the three reloads apart (the first start of this version
//     reads every sale entry by entry and then packs them by month);
//   - the page's heap with the record loaded (after a garbage collection), and
//     after every section was opened;
//   - opening each section (go() and the layout it forces), and the characters
//     of markup it draws;
//   - a cart tap (one line into the cart) and COBRAR to its notice, on the page's thread;
//   - COBRAR to the sale on disk (the write's transaction complete, strict durability);
//   - the floor: serialising the same record once (photos as references, as the
//     store holds it; with every photo inline it would not even fit in one
//     string beyond a few thousand sales) and writing it in one transaction.
// Medians of 7 (sections: of 5; start-up: of 3). Usage: node bench/almacen.mjs
// (after make build/pruebas/index.html); BENCH_VENTAS="0,1000" for other sizes.
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { generarAnio } from '../tests/e2e/fixtures/registro-anio.mjs';

const PAGINA = fs.readFileSync(process.env.TORMELIN_PAGINA || 'build/pruebas/index.html');
const FLAGS = ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-dev-shm-usage'];
const mediana = (xs) => { const a = xs.slice().sort((x, y) => x - y); return a[Math.floor(a.length / 2)]; };

const servidor = http.createServer((req, res) => { res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' }); res.end(PAGINA); });
await new Promise((r) => servidor.listen(0, '127.0.0.1', r));
const url = `http://127.0.0.1:${servidor.address().port}/`;

const filas = [];
const TAMANOS = (process.env.BENCH_VENTAS || '0,1000,10000,50000,100000,250000').split(',').map(Number);
const POR_DIA = 120;
const SECCIONES = ['Inicio', 'Productos', 'Ventas', 'Fiados', 'Proveedores', 'Gastos', 'Inventario', 'Reportes', 'Entradas'];

/** The page's JavaScript heap in use after a full collection, in MB. */
async function montonMB(cdp) {
  await cdp.send('HeapProfiler.collectGarbage');
  const { usedSize } = await cdp.send('Runtime.getHeapUsage');
  return usedSize / 1048576;
}

for (const ventas of TAMANOS) {
  const carpeta = fs.mkdtempSync(path.join(os.tmpdir(), 'tormelin-bench-'));
  const ctx = await chromium.launchPersistentContext(carpeta, { executablePath: '/usr/bin/chromium', headless: true, args: FLAGS });
  try {
    const p = ctx.pages()[0] || await ctx.newPage();
    await p.goto(url);
    await p.evaluate(() => esperarAlmacen());
    let hechas = 0;
    if (ventas) {
      hechas = (await p.evaluate(generarAnio, { dias: Math.ceil(ventas / POR_DIA), porDia: POR_DIA, hastaHoy: true })).ventas;
      await p.evaluate(() => esperarAlmacen());
    }
    const arranques = [];
    for (let i = 0; i < 3; i++) {
      await p.reload();
      arranques.push(await p.evaluate(() => {
        // Ready: the counter works on the record (every list but the older months' sales, which load after it).
        const listo = typeof almacenVendible === 'object' ? almacenVendible.then(() => performance.now()) : null;
        return esperarAlmacen().then(async () => ({
          login: performance.getEntriesByType('navigation')[0].domContentLoadedEventEnd, registro: performance.now(),
          listo: listo ? await listo : performance.now() }));
      }));
      // What this start packs is on disk before the next reload, as it is long before an owner's next start.
      await p.evaluate(() => typeof _hist === 'object' && _hist.empaque);
    }
    const cdp = await ctx.newCDPSession(p);
    const montonCargado = await montonMB(cdp);
    const abrir = await p.evaluate(async (secciones) => {
      enterAppV15();
      await new Promise((ok) => setTimeout(ok, 1500)); // the reminders' check comes 900 ms after entering
      const r = {};
      for (const nombre of secciones) {
        const ts = [];
        let largo = 0;
        for (let i = 0; i < 5; i++) {
          go('Ventas');
          closeModal();
          const t = performance.now();
          go(nombre);
          document.getElementById('main').getBoundingClientRect();
          document.body.offsetHeight; // the style and layout of what was drawn
          ts.push(performance.now() - t);
          largo = document.getElementById('main').innerHTML.length;
        }
        r[nombre] = { ts, largo };
      }
      return r;
    }, SECCIONES);
    const montonAbierto = await montonMB(cdp);
    await cdp.detach();
    const medidas = await p.evaluate(async () => {
      enterAppV15();
      go('Ventas');
      closeModal();
      const pid = S.products[1].id;
      const toque = [], cobrar = [], disco = [], guardar = [];
      // How much of it is the save itself (finding and starting the writes), the rest being the screen.
      const saveReal = window.save;
      let enSave = 0;
      window.save = function () { const t = performance.now(); saveReal(); enSave += performance.now() - t; };
      for (let i = 0; i < 7; i++) {
        let t = performance.now();
        pickQty(pid); addUnits(pid, 1, false);
        toque.push(performance.now() - t);
        await esperarAlmacen();
        t = performance.now();
        enSave = 0;
        charge();
        cobrar.push(performance.now() - t);
        guardar.push(enSave);
        await esperarAlmacen();
        disco.push(performance.now() - t);
        closeModal();
      }
      const suelo = [];
      const db = await new Promise((ok) => { const r = indexedDB.open('suelo', 1); r.onupgradeneeded = () => r.result.createObjectStore('x'); r.onsuccess = () => ok(r.result); });
      for (let i = 0; i < 3; i++) {
        const t = performance.now();
        const j = textoGuardado(S);
        const tx = db.transaction('x', 'readwrite', { durability: 'strict' });
        tx.objectStore('x').put(j, 'registro');
        await new Promise((ok) => { tx.oncomplete = ok; });
        suelo.push(performance.now() - t);
      }
      return { toque, cobrar, disco, guardar, suelo, largo: textoGuardado(S).length };
    });
    const m = (k) => mediana(medidas[k]);
    filas.push({ ventas: hechas, montonCargado, montonAbierto,
      secciones: Object.fromEntries(SECCIONES.map((n) => [n, { ms: mediana(abrir[n].ts), largo: abrir[n].largo }])), login: mediana(arranques.map((a) => a.login)), registro: mediana(arranques.map((a) => a.registro)),
      listo: mediana(arranques.map((a) => a.listo)), primero: arranques[0],
      toque: m('toque'), cobrar: m('cobrar'), guardar: m('guardar'), disco: m('disco'), suelo: m('suelo'), largo: medidas.largo });
    console.error(JSON.stringify(filas.at(-1)));
  } finally {
    await ctx.close();
    fs.rmSync(carpeta, { recursive: true, force: true });
  }
}
servidor.close();

const f = (x) => x.toFixed(1) + ' ms';
console.log('| Sales | Ready to sell | Record whole | First start after the update: ready; whole | Heap: loaded; every section opened | ' + SECCIONES.join(' | ') + ' |');
console.log('|---|---|---|---|---|' + SECCIONES.map(() => '---|').join(''));
for (const r of filas) {
  const celda = (n) => `${f(r.secciones[n].ms)} (${(r.secciones[n].largo / 1000).toFixed(0)} k)`;
  console.log(`| ${r.ventas.toLocaleString('en')} | ${f(r.listo)} | ${f(r.registro)} | ${f(r.primero.listo)}; ${f(r.primero.registro)} | ${r.montonCargado.toFixed(0)} MB; ${r.montonAbierto.toFixed(0)} MB | ${SECCIONES.map(celda).join(' | ')} |`);
}
console.log('');
console.log('| Sales | Start-up to sign-in screen | Record loaded | Cart tap | COBRAR to notice (of it, the save) | COBRAR to disk | Floor: whole record once | Notice / floor |');
console.log('|---|---|---|---|---|---|---|---|');
for (const r of filas) {
  console.log(`| ${r.ventas.toLocaleString('en')} | ${f(r.login)} | ${f(r.registro)} | ${f(r.toque)} | ${f(r.cobrar)} (${f(r.guardar)}) | ${f(r.disco)} | ${f(r.suelo)} (${(r.largo / 1e6).toFixed(1)} M chars) | ${(r.cobrar / r.suelo).toFixed(2)} (save: ${(r.guardar / r.suelo).toFixed(2)}) |`);
}
