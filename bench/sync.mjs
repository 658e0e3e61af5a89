// Cost of the cloud sync with a shop's worth of records, in the real browser
// (Debian's Chromium) against the local Auth and Firestore emulators:
//   - the first pass of a device whose store holds 10,000 sales (3 lines each,
//     line photos left out: see below), 300 credit sales and 60 products (40
//     with a 520 px photo) into an empty cloud: its time and its writes;
//   - an idle pass (nothing changed): the time of upload() in the page, median of many;
//   - one sale in steady state: the documents it sends, by list;
//   - a second device joining that store: time until it holds every record (every id of
//     every list compared with the first device's), and its writes;
//   - a device holding the same records with an empty meta map (a new browser
//     profile, a lost map) joining it: time to "todo sincronizado", and its writes.
// Writes are counted by wrapping the cloud layer's set, delete, batch and
// transaction (page/accounts/nube.js): the calls, and the documents written.
// Lines carry no photo here: with one in every line the first pass would send
// some 10,000 documents of about 100 KB, which measures the emulator's disk.
//
// Usage: tools/aislado.sh node bench/sync.mjs   (make bench-sync; after make build/pruebas/index.html)
//   BENCH_VENTAS=1000 for another number of sales; BENCH_LIMITE_MIN caps the
//   first pass (60 minutes by default; its progress is printed every 30 s).
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { chromium } from 'playwright-core';
import { generarAnio } from '../tests/e2e/fixtures/registro-anio.mjs';
import { CONFIG_PRUEBAS, DUENA, crearCuenta } from '../tests/e2e/harness.mjs';
import { copiarRegistro, trazar, volcar } from './traza-nube.mjs';

const PAGINA = fs.readFileSync(process.env.TORMELIN_PAGINA || 'build/pruebas/index.html');
const FLAGS = ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-dev-shm-usage'];
const VENTAS = Number(process.env.BENCH_VENTAS || 10000);
const LIMITE_MS = Number(process.env.BENCH_LIMITE_MIN || 60) * 60000;
const PASES_EN_VACIO = 60;
// BENCH_TRAZA=folder: the first pass only, with its listeners' trace and the emulator's log kept there (bench/traza-nube.mjs).
const TRAZA = process.env.BENCH_TRAZA;
const VENTAS_SUELTAS = 5;
const mediana = (xs) => { const a = xs.slice().sort((x, y) => x - y); return a[Math.floor(a.length / 2)]; };
const carga = () => os.loadavg()[0].toFixed(1);
// The machine's load average through the run (one look every 10 s), reported as its range.
const cargas = [os.loadavg()[0]];
setInterval(() => cargas.push(os.loadavg()[0]), 10000).unref();
const esperar = (ms) => new Promise((r) => setTimeout(r, ms));

// The whole run is in a network namespace of its own (tools/aislado.sh): the
// emulators' ports are ours.
execFileSync('tools/emuladores.sh', ['start'], { stdio: ['ignore', 'ignore', 'inherit'] });
const servidor = http.createServer((req, res) => { res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' }); res.end(PAGINA); });
await new Promise((r) => servidor.listen(0, '127.0.0.1', r));
const url = `http://127.0.0.1:${servidor.address().port}/`;
const contextos = [];
const carpetas = [];
let cerrado = false;
async function cerrar() {
  if (cerrado) return;
  cerrado = true;
  for (const ctx of contextos) await ctx.close().catch(() => {});
  for (const c of carpetas) fs.rmSync(c, { recursive: true, force: true });
  servidor.close();
  execFileSync('tools/emuladores.sh', ['stop'], { stdio: 'inherit' });
}
// Ctrl-C or a kill still closes the browsers and the emulators.
for (const senal of ['SIGINT', 'SIGTERM']) process.on(senal, () => { cerrar().finally(() => process.exit(130)); });

/** A device: a browser on a profile folder of its own, with the page loaded and its writes counted. */
async function dispositivo() {
  const carpeta = fs.mkdtempSync(path.join(os.tmpdir(), 'tormelin-bench-sync-'));
  carpetas.push(carpeta);
  const ctx = await chromium.launchPersistentContext(carpeta, { executablePath: '/usr/bin/chromium', headless: true, args: FLAGS });
  contextos.push(ctx);
  const p = ctx.pages()[0] || await ctx.newPage();
  p.on('pageerror', (e) => console.error('error en la página:', String(e)));
  await p.goto(url);
  await p.evaluate(() => esperarAlmacen());
  return p;
}

/**
 * Wraps the cloud layer's writes so each document written is noted with its
 * path and time: a set, a deletion, each document of a batch (once it
 * settles), and a transaction that wrote (once, when it settles). Calls
 * counts the requests: each set, deletion, batch and transaction.
 */
function contarEscrituras(p) {
  return p.evaluate(() => {
    window.__escrituras = [];
    window.__llamadas = 0;
    const nota = (tipo, ref) => window.__escrituras.push({ tipo, ruta: ref.path, t: performance.now() });
    const poner = cloudSetMerge, borrar = cloudDelete, transaccion = cloudTransaction, lote = cloudBatch;
    window.cloudSetMerge = function (c, ref) { window.__llamadas++; nota('set', ref); return poner.apply(this, arguments); };
    window.cloudDelete = function (c, ref) { window.__llamadas++; nota('delete', ref); return borrar.apply(this, arguments); };
    window.cloudBatch = function (c, ops) {
      window.__llamadas++;
      return lote.apply(this, arguments).then((r) => {
        for (const op of ops) nota(op.borrar ? 'delete' : 'set', op.ref);
        return r;
      });
    };
    window.cloudTransaction = function (c, ref) {
      window.__llamadas++;
      return transaccion.apply(this, arguments).then((r) => {
        if (r && (r.set || r.borrar)) nota(r.borrar ? 'delete' : 'set', ref);
        return r;
      });
    };
  });
}

/** The writes noted since the last call, how many per list, and the calls made. */
async function escrituras(p) {
  const { lista, llamadas } = await p.evaluate(() => {
    const r = { lista: window.__escrituras.splice(0), llamadas: window.__llamadas };
    window.__llamadas = 0;
    return r;
  });
  const porLista = {};
  for (const e of lista) {
    const partes = e.ruta.split('/');
    const clave = (partes.length > 3 ? partes[2] : partes.slice(0, 2).join('/')) + (e.tipo === 'delete' ? ' (borrado)' : '');
    porLista[clave] = (porLista[clave] || 0) + 1;
  }
  return { lista, porLista, llamadas };
}

/** For each list, the span of its writes from the first write of all: "products 0.0–2.1 s". */
function tramos(lista) {
  const t0 = lista.length ? lista[0].t : 0;
  const por = {};
  for (const e of lista) {
    const l = e.ruta.split('/')[2] || e.ruta;
    por[l] ||= [e.t, e.t];
    por[l][1] = e.t;
  }
  return Object.entries(por).map(([l, [a, b]]) => `${l} ${((a - t0) / 1000).toFixed(1)}–${((b - t0) / 1000).toFixed(1)} s`).join(', ');
}

async function entrar(p) {
  await p.locator('#onlineEmail').fill(DUENA.email);
  await p.locator('#onlinePass').fill(DUENA.clave);
  await p.locator('#onlineLogin').click();
  await p.locator('#app').waitFor({ state: 'visible', timeout: 30000 });
}

/** Waits until a complete pass has found nothing left to send. */
function sincronizado(p, timeout) {
  return p.waitForFunction(() => String(__tormelinSyncMsg).includes('todo sincronizado') && localStorage.getItem('tormelin_pending_sync') === '0',
    null, { timeout, polling: 100 });
}

const PROYECTO = `http://127.0.0.1:8080/v1/projects/${CONFIG_PRUEBAS.firebase.projectId}/databases/(default)`;

/** A JSON value as the document database's REST API writes it. */
function valorRest(v) {
  if (v === null || v === undefined) return { nullValue: null };
  if (typeof v === 'boolean') return { booleanValue: v };
  if (typeof v === 'number') return Number.isInteger(v) ? { integerValue: String(v) } : { doubleValue: v };
  if (typeof v === 'string') return { stringValue: v };
  if (Array.isArray(v)) return { arrayValue: { values: v.map(valorRest) } };
  return { mapValue: { fields: Object.fromEntries(Object.entries(v).map(([k, x]) => [k, valorRest(x)])) } };
}

/**
 * Writes the device's records into the cloud as another device would have left
 * them (the page's own cloud form of each), through the emulator's rule
 * bypass, 500 to a commit: a cloud that already holds this shop.
 */
async function llenarNube(p) {
  const docs = await p.evaluate(() => LISTAS_NUBE.flatMap((l) => S[l].map((r) =>
    [l, encodeURIComponent(String(r.id)), { ...paraNube(r).d, _rev: 1, _by: 'd-otro-equipo' }])));
  for (let i = 0; i < docs.length; i += 500) {
    const writes = docs.slice(i, i + 500).map(([l, id, d]) => ({ update: {
      name: `projects/${CONFIG_PRUEBAS.firebase.projectId}/databases/(default)/documents/stores/tormelin-store/${l}/${id}`,
      fields: valorRest(d).mapValue.fields } }));
    const r = await fetch(`${PROYECTO}/documents:commit`, { method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: 'Bearer owner' }, body: JSON.stringify({ writes }) });
    if (!r.ok) throw new Error(`llenar la nube: ${r.status} ${await r.text()}`);
  }
  return docs.length;
}

/** A device holding the shop's year (the same records every time). */
async function dispositivoConAnio() {
  const p = await dispositivo();
  const hecho = await p.evaluate(generarAnio, { dias: VENTAS / 100, porDia: 100, fotosEnLineas: false });
  await p.evaluate(() => esperarAlmacen());
  const registros = await p.evaluate(() => LISTAS_NUBE.reduce((n, l) => n + S[l].length, 0));
  return { p, hecho, registros };
}

/** Every list's record ids on a device, sorted as texts: a second device holds everything when its own are the same. */
const idsDe = (p) => p.evaluate(() => Object.fromEntries(LISTAS_NUBE.map((l) => [l, S[l].map((r) => String(r.id)).sort()])));

let salida = 0;
try {
  await crearCuenta(DUENA.email, DUENA.clave);
  const cargaInicial = carga();
  console.error(`carga al empezar: ${cargaInicial}`);

  // ---- Device A: the shop's year, then its first pass into an empty cloud ----
  let { p: a, hecho, registros } = await dispositivoConAnio();
  console.error(`registro: ${registros} registros (${hecho.ventas} ventas, ${hecho.fiados} fiados)`);
  if (await a.evaluate(() => typeof upload !== 'function')) {
    throw new Error('la página todavía no sincroniza (no hay upload())');
  }
  await contarEscrituras(a);
  if (TRAZA) { fs.mkdirSync(TRAZA, { recursive: true }); await trazar(a); }
  const t0 = Date.now();
  await entrar(a);
  const tEntro = Date.now() - t0;
  const avance = setInterval(() => {
    a.evaluate(() => window.__escrituras.length).then((n) =>
      console.error(`  … ${((Date.now() - t0) / 1000).toFixed(0)} s: ${n} escrituras (carga ${carga()})`), () => {});
    if (TRAZA) volcar(a, TRAZA);
  }, 30000);
  let completo = true;
  try { await sincronizado(a, LIMITE_MS); } catch { completo = false; } finally { clearInterval(avance); }
  const tPrimero = Date.now() - t0;
  const primero = await escrituras(a);
  const lapso = primero.lista.length ? primero.lista.at(-1).t - primero.lista[0].t : 0;
  console.error(`primer pase${completo ? '' : ' SIN TERMINAR'}: ${(tPrimero / 1000).toFixed(1)} s desde ENTRAR (entrar: ${tEntro} ms), ${primero.llamadas} llamadas, ${primero.lista.length} documentos`, primero.porLista);
  console.error('  cada lista, de su primera a su última escritura:', tramos(primero.lista));
  if (TRAZA) {
    await volcar(a, TRAZA);
    await copiarRegistro(TRAZA);
    console.error(`traza en ${TRAZA}`);
    await cerrar();
    process.exit(0);
  }

  // A first pass cut short leaves no steady state to measure: start again from
  // a cloud that already holds the shop and a device with the same records.
  let llenado = null;
  if (!completo) {
    await contextos.pop().close();
    // The emulator answers 409 while it still works through the closed device's last requests: asked again.
    let r;
    for (let vez = 0; vez < 20; vez++) {
      r = await fetch(`http://127.0.0.1:8080/emulator/v1/projects/${CONFIG_PRUEBAS.firebase.projectId}/databases/(default)/documents`, { method: 'DELETE' });
      if (r.status !== 409) break;
      await esperar(5000);
    }
    if (!r.ok) throw new Error(`vaciar la nube: ${r.status}`);
    ({ p: a } = await dispositivoConAnio());
    const n = await llenarNube(a);
    await contarEscrituras(a);
    const t1 = Date.now();
    await entrar(a);
    await sincronizado(a, 10 * 60 * 1000);
    llenado = { n, t: Date.now() - t1, ...(await escrituras(a)) };
    console.error(`nube llena con ${n} documentos; el equipo sincronizado en ${(llenado.t / 1000).toFixed(1)} s, ${llenado.llamadas} llamadas, ${llenado.lista.length} documentos`, llenado.porLista);
  }

  // ---- Idle passes: nothing changed ----
  await esperar(4000);
  await escrituras(a);
  const vacio = await a.evaluate(async (n) => {
    const ts = [];
    for (let i = 0; i < n; i++) {
      // Between the loop's own turns, so that a pass of ours is never refused as overlapping.
      await new Promise((r) => setTimeout(r, 50));
      const t = performance.now();
      await upload();
      ts.push(performance.now() - t);
    }
    return ts;
  }, PASES_EN_VACIO);
  const enVacio = await escrituras(a);
  console.error(`pase en vacío: mediana ${mediana(vacio).toFixed(2)} ms, máx ${Math.max(...vacio).toFixed(2)} ms; escrituras: ${enVacio.lista.length}`);

  // The devices joining come before the single sales: those are the last step, since at scale
  // each one may leave the emulator's channels busy for minutes.
  // ---- Device B joins the store with its history ----
  const b = await dispositivo();
  await contarEscrituras(b);
  const tb = Date.now();
  await entrar(b);
  await b.evaluate((ids) => { window.__idsDeA = ids; }, await idsDe(a));
  await b.waitForFunction(() => LISTAS_NUBE.every((l) => {
    const esperados = window.__idsDeA[l];
    if (S[l].length !== esperados.length) return false;
    const aqui = S[l].map((r) => String(r.id)).sort();
    return aqui.every((id, i) => id === esperados[i]);
  }), null, { timeout: LIMITE_MS, polling: 500 });
  const tbRecibe = Date.now() - tb;
  await sincronizado(b, LIMITE_MS);
  const tbSinc = Date.now() - tb;
  await esperar(7000);
  const deB = await escrituras(b);
  console.error(`segundo equipo: cada id de cada lista en ${(tbRecibe / 1000).toFixed(1)} s, sincronizado en ${(tbSinc / 1000).toFixed(1)} s, ${deB.llamadas} llamadas, ${deB.lista.length} documentos`, deB.porLista);

  // ---- Device C: the same records as A, an empty meta map (a new profile), joining the full cloud ----
  await contextos.pop().close();
  const { p: cc } = await dispositivoConAnio();
  await contarEscrituras(cc);
  const tc = Date.now();
  await entrar(cc);
  // Not said within 10 minutes: where it stood is noted, and the run goes on.
  const tcSinc = await sincronizado(cc, 10 * 60 * 1000).then(() => Date.now() - tc, async () => {
    console.error('equipo sin mapa: sin "todo sincronizado" en 10 min:', await cc.evaluate(() => ({
      estado: String(__tormelinSyncMsg), sinConfirmar: listasSinConfirmar(), pendiente: localStorage.getItem('tormelin_pending_sync'),
      ventas: S.sales.length, cotejo: { acordado: _sync.cotejo.acordado, dudas: [..._sync.cotejo.dudas] } })));
    return null;
  });
  await esperar(7000);
  const deC = await escrituras(cc);
  console.error(`equipo con los mismos registros y sin mapa: sincronizado en ${tcSinc === null ? '(no)' : (tcSinc / 1000).toFixed(1)} s, ${deC.llamadas} llamadas, ${deC.lista.length} documentos`, deC.porLista);

  // ---- One sale at a time in steady state ----
  await a.evaluate(() => { go('Ventas'); closeModal(); });
  const porVenta = [], tardes = [];
  for (let i = 0; i < VENTAS_SUELTAS; i++) {
    await a.evaluate(() => {
      const pid = S.products[1].id;
      pickQty(pid); addUnits(pid, 1, false);
      charge();
      closeModal();
    });
    await a.waitForFunction(() => localStorage.getItem('tormelin_pending_sync') === '1' || window.__escrituras.length, null, { timeout: 10000 }).catch(() => {});
    const tv = Date.now();
    // Not said within a minute: noted, and the next one (the emulator sends every listened document of
    // sales again at each write, and past some 10,000 its channel gives up).
    await sincronizado(a, 60000).then(() => tardes.push(Date.now() - tv), () => tardes.push(null));
    await esperar(7000); // two more turns of the loop: nothing more goes out
    porVenta.push((await escrituras(a)).porLista);
  }
  console.error('una venta envía:', porVenta, '"todo sincronizado" en ms (null: no en 60 s):', tardes);

  const f = (x) => x.toFixed(2) + ' ms';
  const lista = (x) => Object.entries(x).map(([k, v]) => `${k} ${v}`).join(', ') || 'none';
  console.log(`Records: ${registros} (${hecho.ventas} sales, ${hecho.fiados} credit sales, 60 products, 4 suppliers); load average (1 min) at the start ${cargaInicial}, at the end ${carga()}, ${Math.min(...cargas).toFixed(1)}–${Math.max(...cargas).toFixed(1)} through the run`);
  console.log('');
  console.log('| Figure | Value |');
  console.log('|---|---|');
  console.log(`| First pass into an empty cloud, ENTRAR to "todo sincronizado" | ${completo ? '' : 'not finished after '}${(tPrimero / 1000).toFixed(1)} s (first to last write: ${(lapso / 1000).toFixed(1)} s) |`);
  console.log(`| Its calls; documents written | ${primero.llamadas}; ${primero.lista.length} (${lista(primero.porLista)}) |`);
  if (llenado) {
    console.log(`| Device whose records a cloud filled directly already holds (${llenado.n} documents): ENTRAR to "todo sincronizado" | ${(llenado.t / 1000).toFixed(1)} s, ${llenado.llamadas} calls, ${llenado.lista.length} documents (${lista(llenado.porLista)}) |`);
  }
  console.log(`| Idle pass, upload() (median of ${PASES_EN_VACIO}; max) | ${f(mediana(vacio))} (${f(Math.max(...vacio))}); writes: ${enVacio.lista.length} |`);
  console.log(`| One sale of one line, documents sent (each of ${VENTAS_SUELTAS}); to "todo sincronizado" | ${[...new Set(porVenta.map(lista))].join(' / ')}; ${tardes.map((t) => (t === null ? 'not within 60 s' : (t / 1000).toFixed(1) + ' s')).join(', ')} |`);
  console.log(`| Second device joining: every id of every list the same as the first's; "todo sincronizado" | ${(tbRecibe / 1000).toFixed(1)} s; ${(tbSinc / 1000).toFixed(1)} s |`);
  console.log(`| Its calls; documents written | ${deB.llamadas}; ${deB.lista.length} (${lista(deB.porLista)}) |`);
  console.log(`| Device holding the same records, empty meta map, joining: "todo sincronizado" | ${tcSinc === null ? 'not within 10 min' : (tcSinc / 1000).toFixed(1) + ' s'} |`);
  console.log(`| Its calls; documents written | ${deC.llamadas}; ${deC.lista.length} (${lista(deC.porLista)}) |`);
} catch (e) {
  console.error('bench/sync:', e.message);
  salida = 1;
} finally {
  await cerrar();
}
process.exit(salida);
