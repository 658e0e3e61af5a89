// A backup of a shop's year put back on the PC while the phone is signed in,
// through the page's own restore (the file, the owner key). The upload says
// how far it is, a sale made on the phone meanwhile reaches the PC, both
// devices end holding the very records the cloud holds, and neither said
// "todo sincronizado" while its records and the cloud's differed. Then the
// same while the server refuses every write for a while.
//
// RESPALDO_VENTAS sets the backup's number of sales (1,000 by default: two
// batches and a progress line; the field report had 10,000). With writes
// refused, a part of it (600 by default, RESPALDO_VENTAS_NEGADAS: two batches)
// is enough to show a refused batch and its retry.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { abrirNavegador, nuevaPagina } from './harness.mjs';
import { generarAnio } from './fixtures/registro-anio.mjs';
import { PROYECTO, LISTAS, CLAVE, espera, barra, pendiente, esperarIguales, vender, ir, aceptar } from './sync-comun.mjs';
import { dosEquipos, cerrar, HARINA } from './sync-dos-equipos.mjs';

const VENTAS = Number(process.env.RESPALDO_VENTAS || 1000);
const VENTAS_NEGADAS = Math.min(VENTAS, Number(process.env.RESPALDO_VENTAS_NEGADAS || 600));
/** How long a device may be behind the cloud while it says "todo sincronizado" (a listener's answer on its way) before it counts as untrue. */
const GRACIA = 15000;
/** Time for the devices to agree once the upload is under way. */
const LIMITE = Math.max(5, VENTAS / 500) * 60000;
const FIRESTORE = 'http://127.0.0.1:8080';
const TIENDA = `${FIRESTORE}/v1/projects/${PROYECTO}/databases/(default)/documents/stores/tormelin-store`;

// ---- The backup file: a shop's year made in a page of its own, with the shop's owner key ----

/** The backup files' texts by their number of sales. */
const respaldos = {};
const verificador = { salt: '', method: '', hash: '' };
before(async () => {
  const navegador = await abrirNavegador();
  try {
    const p = await nuevaPagina(navegador);
    await p.evaluate(generarAnio, { dias: Math.ceil(VENTAS / 100), porDia: Math.min(100, VENTAS), fiados: 30, conFoto: 4, fotosEnLineas: false, hastaHoy: true });
    Object.assign(verificador, await p.evaluate((k) => makeKeyVerifier(k), CLAVE));
    for (const n of [VENTAS, VENTAS_NEGADAS]) {
      respaldos[n] = await p.evaluate(async ([v, n]) => {
        S.ownerKeyVerifier = v;
        return new Blob(partesRespaldo({ ...S, sales: S.sales.slice(-n) })).text();
      }, [verificador, n]);
    }
  } finally { await navegador.close(); }
  assert.equal(JSON.parse(respaldos[VENTAS]).sales.length, VENTAS);
});

/** The shop's owner key, the backup's, set on the PC; both devices quiet and alike with it. */
async function conClave(pc, tel) {
  await pc.evaluate(async (v) => { S.ownerKeyVerifier = v; save(); await esperarAlmacen(); }, verificador);
  await esperarIguales([pc, tel]);
}

/** Puts the backup on `p` through Inicio's "Abrir respaldo", ACEPTAR RESPALDO and the owner key. */
async function ponerRespaldo(p, ventas) {
  await ir(p, 'Inicio');
  await p.locator('#main .respaldoPanel input[type=file]').setInputFiles({ name: 'respaldo-tormelin-store.json', mimeType: 'application/json', buffer: Buffer.from(respaldos[ventas]) });
  const modal = p.locator('#modalBox');
  await modal.getByText('Respaldo escogido').waitFor();
  await modal.getByRole('button', { name: 'ACEPTAR RESPALDO' }).click();
  await modal.locator('.ownerBox h2', { hasText: 'Poner respaldo' }).waitFor();
  await p.locator('#ownerKey').fill(CLAVE);
  await modal.getByRole('button', { name: 'Autorizar' }).click();
  await modal.getByText('Respaldo aceptado').waitFor({ timeout: 60000 });
  await aceptar(p);
}

// ---- What each device showed, and the ids on each side ----

/** Notes in the page every text its status line shows, with the time, one look every 100 ms. */
const anotarEstados = (p) => p.evaluate(() => {
  window.__estados = [];
  const mirar = () => {
    const t = (document.getElementById('onlineStatus') || {}).textContent || '';
    const u = window.__estados[window.__estados.length - 1];
    if (!u || u[1] !== t) window.__estados.push([Date.now(), t]);
  };
  mirar();
  setInterval(mirar, 100);
});
const estados = (p) => p.evaluate(() => window.__estados);
const SINCRONIZADO = 'todo sincronizado';

/** Every list's record ids on the device, from the record the screens show. */
const idsDe = (p) => p.evaluate((ls) => Object.fromEntries(ls.map((l) => [l, S[l].map((r) => String(r.id))])), LISTAS);

/** Every list's document ids in the cloud (names only), through the emulator's REST. */
async function idsDeLaNube() {
  const r = {};
  for (const l of LISTAS) {
    r[l] = [];
    let token = '';
    do {
      const x = await fetch(`${TIENDA}/${l}?pageSize=1000&mask.fieldPaths=_t${token ? `&pageToken=${encodeURIComponent(token)}` : ''}`, { headers: { Authorization: 'Bearer owner' } });
      assert.ok(x.ok, `ids de ${l}: ${x.status}`);
      const j = await x.json();
      for (const d of j.documents || []) r[l].push(decodeURIComponent(d.name.slice(d.name.lastIndexOf('/') + 1)));
      token = j.nextPageToken || '';
    } while (token);
  }
  return r;
}

/** "sales/123 falta" / "sales/456 sobra": what the device lacks of the cloud and holds beyond it. */
function difIds(aqui, nube) {
  const d = [];
  for (const l of LISTAS) {
    const a = new Set(aqui[l]), n = new Set(nube[l]);
    for (const id of n) if (!a.has(id)) d.push(`${l}/${id} falta`);
    for (const id of a) if (!n.has(id)) d.push(`${l}/${id} sobra`);
  }
  return d;
}

/**
 * Watches the devices until stopped: whenever one says "todo sincronizado",
 * its ids are compared with the cloud's. A difference that still stands
 * GRACIA later, the device having said "todo sincronizado" all along, is a
 * status that lies; it is kept in `mentiras`. `vistas` counts the looks that
 * found a device saying so and agreeing.
 */
function vigilar(ps) {
  const v = { mentiras: [], vistas: 0, parar: false, fin: null };
  v.fin = (async () => {
    while (!v.parar) {
      for (const p of ps) {
        if (v.parar) break;
        const desde = await p.evaluate(() => Date.now());
        if (!(await barra(p)).includes(SINCRONIZADO) || await pendiente(p) !== '0') continue;
        const d = difIds(await idsDe(p), await idsDeLaNube());
        if (!d.length) { v.vistas++; continue; }
        await espera(GRACIA);
        const siempre = (await estados(p)).filter(([t]) => t >= desde).every(([, texto]) => texto.includes(SINCRONIZADO));
        if (!siempre || !(await barra(p)).includes(SINCRONIZADO)) continue;
        const ahora = new Set(difIds(await idsDe(p), await idsDeLaNube()));
        const sigue = d.filter((x) => ahora.has(x));
        if (sigue.length) v.mentiras.push(`${p.nombre} dijo "${SINCRONIZADO}" ${GRACIA / 1000} s seguidos con ${sigue.length} diferencias con la nube: ${sigue.slice(0, 5).join(', ')}`);
      }
      await espera(500);
    }
  })();
  return v;
}

/** Stops the watch (before the devices close: a look on its way fails with them). */
async function parar(v) {
  if (!v) return;
  v.parar = true;
  await v.fin.catch(() => { /* a failed test's devices closed under it */ });
}

/** The cloud's true access rules, and rules that let members read but let nobody write. */
const REGLAS_NIEGAN = `rules_version = '2';
service cloud.firestore {
  match /databases/{database}/documents {
    match /{document=**} {
      allow read: if request.auth != null;
      allow write: if false;
    }
  }
}`;
function reglasVerdaderas() {
  const archivo = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'reglas-')), 'firestore.rules');
  execFileSync('node', ['tools/reglas.mjs', '--config', 'config/pruebas.json', '--out', archivo]);
  return fs.readFileSync(archivo, 'utf8');
}
async function ponerReglas(texto) {
  const r = await fetch(`${FIRESTORE}/emulator/v1/projects/${PROYECTO}:securityRules`, {
    method: 'PUT', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ rules: { files: [{ name: 'firestore.rules', content: texto }] } }),
  });
  assert.ok(r.ok, `reglas: ${r.status} ${await r.text()}`);
}
after(async () => { await ponerReglas(reglasVerdaderas()); });

/** A sale on the phone of one of the backup's products, once the phone has it from the cloud. */
async function venderEnElTelefono(tel, producto = 1000) {
  await tel.waitForFunction((id) => S.products.some((x) => x.id === id), producto, { timeout: LIMITE, polling: 250 });
  return vender(tel, [[producto, 2]]);
}

/** Both devices and the cloud hold the same records (every id of every list, and each record's fields); the phone's sale among them. */
async function alFinIguales(pc, tel, venta, ventas) {
  const c = await esperarIguales([pc, tel], LIMITE);
  assert.equal(Object.keys(c.nube.sales).length, ventas + 1, 'the backup\'s sales and the phone\'s');
  assert.ok(String(venta.id) in c.resumenes[0].sales, 'the phone\'s sale is on the PC');
  assert.deepEqual(difIds(await idsDe(pc), await idsDeLaNube()), []);
  assert.deepEqual(difIds(await idsDe(tel), await idsDeLaNube()), []);
}

/** Both devices with the owner key, their status lines noted, and the watch on them. */
async function vigilados(pc, tel) {
  await conClave(pc, tel);
  await anotarEstados(pc);
  await anotarEstados(tel);
  return vigilar([pc, tel]);
}

test(`un respaldo de ${VENTAS} ventas puesto en la PC con el teléfono conectado: avance, la venta del teléfono llega, y "todo sincronizado" solo cuando es verdad`, async () => {
  let vigia = null;
  try {
    const [pc, tel] = await dosEquipos();
    vigia = await vigilados(pc, tel);
    const t0 = Date.now();
    await ponerRespaldo(pc, VENTAS);
    await pc.waitForFunction(() => window.__estados.some(([, t]) => /^Subiendo [\d.]+ de [\d.]+…$/.test(t)), null, { timeout: LIMITE, polling: 200 });
    const venta = await venderEnElTelefono(tel);
    await alFinIguales(pc, tel, venta, VENTAS);
    console.log(`# ${VENTAS} ventas: del respaldo a los dos iguales ${((Date.now() - t0) / 1000).toFixed(1)} s`);
    await parar(vigia);
    // The upload said how far it was, counting at least the backup's sales.
    const avance = (await estados(pc)).map(([, t]) => t.match(/^Subiendo ([\d.]+) de ([\d.]+)…$/)).filter(Boolean)
      .map((m) => [Number(m[1].replace(/\./g, '')), Number(m[2].replace(/\./g, ''))]);
    assert.ok(avance.some(([x, y]) => x < y && y >= VENTAS), JSON.stringify(avance));
    assert.deepEqual(vigia.mentiras, []);
    assert.ok(vigia.vistas > 0, 'the watch saw the devices say it and agree');
  } finally {
    await parar(vigia);
    await cerrar();
  }
});

test(`${VENTAS_NEGADAS} ventas con el servidor negando toda escritura un rato: nunca "todo sincronizado" mientras niega, y todo llega cuando vuelve a aceptar`, async () => {
  const verdaderas = reglasVerdaderas();
  let vigia = null;
  try {
    const [pc, tel] = await dosEquipos();
    vigia = await vigilados(pc, tel);
    await ponerReglas(REGLAS_NIEGAN);
    const negado = await pc.evaluate(() => Date.now());
    await ponerRespaldo(pc, VENTAS_NEGADAS);
    // The backup's products cannot reach the phone meanwhile: it sells one of the shop's own, which the backup drops.
    const venta = await venderEnElTelefono(tel, HARINA);
    const vendido = await tel.evaluate(() => Date.now());
    // Every write refused: the PC says why (or that it waits), and the phone's own sale waits too.
    await pc.waitForFunction(() => /no se pudo subir|No sincronizado|no respondió/.test((document.getElementById('onlineStatus') || {}).textContent), null, { timeout: LIMITE, polling: 200 });
    await espera(20000);
    const vuelve = await pc.evaluate(() => Date.now());
    await ponerReglas(verdaderas);
    const tVuelve = Date.now();
    for (const [p, desde] of [[pc, negado], [tel, vendido]]) {
      const log = (await estados(p)).filter(([t]) => t > desde && t < vuelve);
      assert.ok(!log.some(([, texto]) => texto.includes(SINCRONIZADO)),
        `${p.nombre} dijo "${SINCRONIZADO}" con las escrituras negadas:\n` + log.map(([t, texto]) => `${((t - negado) / 1000).toFixed(1)} s ${texto.slice(0, 160)}`).join('\n'));
    }
    await alFinIguales(pc, tel, venta, VENTAS_NEGADAS);
    console.log(`# ${VENTAS_NEGADAS} ventas: de las reglas de vuelta a los dos iguales ${((Date.now() - tVuelve) / 1000).toFixed(1)} s`);
    await parar(vigia);
    assert.deepEqual(vigia.mentiras, []);
  } finally {
    await ponerReglas(verdaderas);
    await parar(vigia);
    await cerrar();
  }
});
