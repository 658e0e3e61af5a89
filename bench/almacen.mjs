// Cost of the store record as it grows, in the real browser (Debian's Chromium)
// on a profile folder on disk: for 0, 1,000, 10,000 and 50,000 sales (3 lines
// each, the lines carrying their product's 520 px photo, 60 products of which
// 40 with photos, 300 credit sales) it measures
//   - start-up: navigation to the sign-in screen drawn, and to the record loaded;
//   - a cart tap (one line into the cart) and COBRAR to its notice, on the page's thread;
//   - COBRAR to the sale on disk (the write's transaction complete, strict durability);
//   - the floor: serialising the same record once (photos as references, as the
//     store holds it; with every photo inline it would not even fit in one
//     string beyond a few thousand sales) and writing it in one transaction.
// Medians of 7. Usage: node bench/almacen.mjs   (after make build/pruebas/index.html)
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
for (const ventas of [0, 1000, 10000, 50000]) {
  const carpeta = fs.mkdtempSync(path.join(os.tmpdir(), 'tormelin-bench-'));
  const ctx = await chromium.launchPersistentContext(carpeta, { executablePath: '/usr/bin/chromium', headless: true, args: FLAGS });
  try {
    const p = ctx.pages()[0] || await ctx.newPage();
    await p.goto(url);
    await p.evaluate(() => esperarAlmacen());
    if (ventas) {
      await p.evaluate(generarAnio, { dias: ventas / 100, porDia: 100 });
      await p.evaluate(() => esperarAlmacen());
    }
    const arranques = [];
    for (let i = 0; i < 3; i++) {
      await p.reload();
      arranques.push(await p.evaluate(() => esperarAlmacen().then(() => ({
        login: performance.getEntriesByType('navigation')[0].domContentLoadedEventEnd, registro: performance.now() }))));
    }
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
    filas.push({ ventas, login: mediana(arranques.map((a) => a.login)), registro: mediana(arranques.map((a) => a.registro)),
      toque: m('toque'), cobrar: m('cobrar'), guardar: m('guardar'), disco: m('disco'), suelo: m('suelo'), largo: medidas.largo });
    console.error(JSON.stringify(filas.at(-1)));
  } finally {
    await ctx.close();
    fs.rmSync(carpeta, { recursive: true, force: true });
  }
}
servidor.close();

const f = (x) => x.toFixed(1) + ' ms';
console.log('| Sales | Start-up to sign-in screen | Record loaded | Cart tap | COBRAR to notice (of it, the save) | COBRAR to disk | Floor: whole record once | Notice / floor |');
console.log('|---|---|---|---|---|---|---|---|');
for (const r of filas) {
  console.log(`| ${r.ventas.toLocaleString('en')} | ${f(r.login)} | ${f(r.registro)} | ${f(r.toque)} | ${f(r.cobrar)} (${f(r.guardar)}) | ${f(r.disco)} | ${f(r.suelo)} (${(r.largo / 1e6).toFixed(1)} M chars) | ${(r.cobrar / r.suelo).toFixed(2)} (save: ${(r.guardar / r.suelo).toFixed(2)}) |`);
}
