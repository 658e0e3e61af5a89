// The store record in the real browser: two windows of one profile, a browser
// killed 2 s after a sale, a year of sales with photos, and its backup.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { URL, abrirNavegador, abrirPerfil, nuevaPagina, entrarSinLogin, guardado } from './harness.mjs';
import { generarAnio } from './fixtures/registro-anio.mjs';

let navegador;
test.before(async () => { navegador = await abrirNavegador(); });
test.after(async () => { await navegador?.close(); });

const modal = (p) => p.locator('#modalBox');
const tarjeta = (p, nombre) => p.locator('#main .pcard').filter({ has: p.locator('h3', { hasText: new RegExp(`^${nombre}$`) }) });

/** One piece of a product into the cart and COBRAR, through the screen. */
async function venderUno(p, nombre) {
  await p.locator('#nav button', { hasText: /^Ventas/ }).click();
  await tarjeta(p, nombre).getByRole('button', { name: 'Agregar al carrito' }).click();
  await modal(p).getByRole('button', { name: '1', exact: true }).click();
  await p.locator('#cartPanel').getByRole('button', { name: /^COBRAR/ }).click();
  await modal(p).getByText('Compra realizada').waitFor();
}

test('two windows of one profile: sales made at the same instant are both kept, and each window shows both', async () => {
  const uno = await nuevaPagina(navegador);
  const dos = await uno.context().newPage();
  dos.errores = [];
  dos.on('pageerror', (e) => dos.errores.push(e));
  await dos.goto(URL);
  for (const p of [uno, dos]) await entrarSinLogin(p);
  // The first window sells; the second takes that in before its own sale.
  await venderUno(uno, 'Harina PAN');
  await dos.waitForFunction(() => S.sales.length === 1);
  assert.equal(await dos.evaluate(() => S.products.find((p) => p.id === 3).stock), 19);
  // Both at once.
  for (const p of [uno, dos]) await p.evaluate(() => { closeModal(); pickQty(3); addUnits(3, 1, false); });
  await Promise.all([uno.evaluate(() => charge()), dos.evaluate(() => charge())]);
  await uno.waitForFunction(() => S.sales.length === 3);
  await dos.waitForFunction(() => S.sales.length === 3);
  const enDisco = await guardado(uno);
  assert.equal(enDisco.sales.length, 3);
  assert.deepEqual(await uno.evaluate(() => S.sales.map((v) => v.id)), await dos.evaluate(() => S.sales.map((v) => v.id)));
  // Both sold one of the same product: both movements count, on disk and in each window.
  assert.equal(enDisco.products.find((x) => x.id === 3).stock, 17);
  for (const p of [uno, dos]) await p.waitForFunction(() => S.products.find((x) => x.id === 3).stock === 17);
  assert.match(await dos.locator('#main').innerText(), /Harina PAN/);
  assert.deepEqual([...uno.errores, ...dos.errores], []);
  await uno.context().close();
});

test('a sale survives the browser being killed 2 s after COBRAR', async () => {
  const carpeta = fs.mkdtempSync(path.join(os.tmpdir(), 'tormelin-perfil-'));
  try {
    let { navegador: b, matar } = await abrirPerfil(carpeta);
    let p = await b.contexts()[0].newPage();
    await p.goto(URL);
    await entrarSinLogin(p);
    await venderUno(p, 'Harina PAN');
    const id = await p.evaluate(() => S.sales.at(-1).id);
    await p.waitForTimeout(2000);
    matar();
    ({ navegador: b, matar } = await abrirPerfil(carpeta));
    try {
      p = await b.contexts()[0].newPage();
      await p.goto(URL);
      await p.evaluate(() => esperarAlmacen());
      assert.deepEqual(await p.evaluate(() => [S.sales.map((v) => v.id), S.products.find((x) => x.id === 3).stock]), [[id], 19]);
    } finally { matar(); }
  } finally { fs.rmSync(carpeta, { recursive: true, force: true }); }
});

test('a year of sales with owner photos saves, loads again, and takes one more sale through the screen', { timeout: 600000 }, async () => {
  const p = await nuevaPagina(navegador);
  try {
    await p.evaluate(() => esperarAlmacen());
    const hecho = await p.evaluate(generarAnio);
    assert.equal(hecho.ventas, 43800);
    assert.ok(hecho.fotos.every((n) => n > 20000), `photos of ${Math.min(...hecho.fotos)}–${Math.max(...hecho.fotos)} characters`);
    await p.evaluate(() => esperarAlmacen());
    assert.equal(await p.evaluate(() => document.querySelector('#modalBox h2')?.textContent || ''), '', 'no failure notice');
    await p.reload();
    await p.locator('#onlineBox').waitFor();
    await p.evaluate(() => esperarAlmacen());
    const cargado = await p.evaluate(() => ({ ventas: S.sales.length, fiados: S.fiados.length,
      compartida: S.sales.at(-1).items.every((l) => l.img === (S.products.find((x) => x.id === l.pid) || {}).img),
      distintas: new Set(S.sales.flatMap((v) => v.items.map((l) => l.img))).size }));
    assert.deepEqual(cargado, { ventas: 43800, fiados: 300, compartida: true, distintas: 41 });
    await entrarSinLogin(p);
    // The year's 300 credit sales are long due: their alarm comes first, and is put off as the owner would.
    await modal(p).getByRole('button', { name: /mañana/i }).first().click({ timeout: 15000 }).catch(() => {});
    await p.evaluate(() => closeModal());
    await venderUno(p, 'Producto 1');
    await p.reload();
    await p.evaluate(() => esperarAlmacen());
    assert.deepEqual(await p.evaluate(() => [S.sales.length, S.sales.at(-1).items[0].name, S.sales.at(-1).items[0].img === S.products[1].img]),
      [43801, 'Producto 1', true]);
    assert.deepEqual(p.errores, []);
  } finally { await p.context().close(); }
});

test('backup and restore of a year-sized record with photos: the same record, stored without a second copy', { timeout: 600000 }, async () => {
  const p = await nuevaPagina(navegador);
  const otra = await nuevaPagina(navegador);
  try {
    await p.evaluate(() => esperarAlmacen());
    // Photos copied into the lines of the last 400 sales and all credit sales; the file repeats
    // each one per line, so a whole year of them would be gigabytes of text.
    await p.evaluate(generarAnio, { fotosEnLineas: false });
    await p.evaluate(() => {
      for (const v of S.sales.slice(-400).concat(S.fiados)) for (const l of v.items) l.img = S.products.find((x) => x.id === l.pid).img;
      S.sales = S.sales.slice();
      save();
      return esperarAlmacen();
    });
    await entrarSinLogin(p);
    const [descarga] = await Promise.all([p.waitForEvent('download'), p.evaluate(() => backup())]);
    const archivo = await descarga.path();
    const texto = fs.readFileSync(archivo, 'utf8');
    const original = await p.evaluate(() => JSON.stringify(S));
    assert.equal(texto, original, 'the file is the record exactly as in memory');

    await otra.evaluate(() => esperarAlmacen());
    const usoAntes = await otra.evaluate(() => navigator.storage.estimate().then((x) => x.usage));
    await entrarSinLogin(otra);
    await otra.locator('#main .respaldoPanel input[type=file]').setInputFiles(archivo);
    await modal(otra).getByText('Respaldo escogido').waitFor({ timeout: 120000 });
    // Taking in a year with photos keeps the page busy for a while: the click returns when it is done.
    await modal(otra).getByRole('button', { name: 'ACEPTAR RESPALDO' }).click({ timeout: 240000 });
    await modal(otra).getByText('Respaldo aceptado').waitFor({ timeout: 240000 });
    await otra.reload();
    await otra.evaluate(() => esperarAlmacen());
    const vuelto = await otra.evaluate(() => JSON.parse(JSON.stringify(S)));
    const datos = JSON.parse(texto);
    for (const k of ['sales', 'fiados', 'products', 'suppliers', 'expenses']) assert.deepEqual(vuelto[k], datos[k], k);
    const uso = await otra.evaluate(() => navigator.storage.estimate().then((x) => x.usage));
    assert.ok(uso - usoAntes < texto.length, `stored ${uso - usoAntes} bytes for a file of ${texto.length} characters`);
    assert.deepEqual([...p.errores, ...otra.errores], []);
  } finally {
    await p.context().close();
    await otra.context().close();
  }
});
