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

/**
 * The record's lists as comparable text without its photos' bulk: each photo
 * as its key, with a digest of the whole; plus a few sales, credit sales and
 * products whole, photos included.
 */
function huellaDelRegistro() {
  const texto = JSON.stringify(['products', 'sales', 'fiados', 'expenses', 'entradas', 'suppliers', 'supplierInvoices'].map((k) => S[k]),
    (k, v) => (esFoto(v) ? '#' + fotoDe(v) : v));
  return crypto.subtle.digest('SHA-256', new TextEncoder().encode(texto)).then((h) => ({
    largo: texto.length, digest: Array.from(new Uint8Array(h), (b) => b.toString(16).padStart(2, '0')).join(''),
    ventas: S.sales.length, fiados: S.fiados.length, productos: S.products.length,
    muestra: [S.sales[0], S.sales[12345], S.sales[30000], S.sales.at(-1), S.fiados[0], S.fiados.at(-1), S.products[0], S.products[39]],
    lineas: S.sales.flatMap((v) => v.items).reduce((n, l) => {
      const suya = (S.products.find((x) => x.id === l.pid) || {}).img;
      return { conFoto: n.conFoto + (l.img ? 1 : 0), sinLaSuya: n.sinLaSuya + (l.img === suya ? 0 : 1) };
    }, { conFoto: 0, sinLaSuya: 0 }),
  }));
}

test('backup and restore of a year-sized record with owner photos in every line: each photo once in the file, the same record back', { timeout: 900000 }, async (t) => {
  const p = await nuevaPagina(navegador);
  const otra = await nuevaPagina(navegador);
  try {
    // Entered before the year is made, so its long-due credit sales do not ring over the button.
    await entrarSinLogin(p);
    await p.waitForTimeout(1500);
    let desde = Date.now();
    const hecho = await p.evaluate(generarAnio);
    await p.evaluate(() => esperarAlmacen());
    t.diagnostic(`year generated and stored in ${Date.now() - desde} ms`);
    desde = Date.now();
    const [descarga] = await Promise.all([p.waitForEvent('download'), p.getByRole('button', { name: 'Guardar respaldo' }).click()]);
    assert.equal(descarga.suggestedFilename(), 'respaldo-tormelin-store.json');
    const archivo = await descarga.path();
    const texto = fs.readFileSync(archivo, 'utf8');
    const enLineas = await p.evaluate(() => S.sales.concat(S.fiados).reduce((n, v) => n + v.items.reduce((m, l) => m + l.img.length, 0), 0));
    t.diagnostic(`backup of ${(texto.length / 1e6).toFixed(1)} million characters in ${Date.now() - desde} ms (a copy per line: ${(enLineas / 1e9).toFixed(1)} G more)`);
    // A year of 3-line sales is some 30 MB of text; a copy of each photo per line would be about 17 GB.
    assert.ok(texto.length < 60e6, `${texto.length} characters`);
    const datos = JSON.parse(texto);
    const fotos = datos.products.map((x) => x.img).filter(Boolean);
    assert.equal(fotos.length, 40);
    for (const f of fotos) assert.equal(texto.indexOf(f), texto.lastIndexOf(f), 'each photo once');
    assert.equal(datos.sales[0].items[0].img, '', 'lines refer to the photo');
    const original = await p.evaluate(huellaDelRegistro);
    // Two thirds of the lines are of the 40 products with an owner's photo, each line with its copy.
    assert.deepEqual(original.lineas, { conFoto: hecho.ventas * 2, sinLaSuya: 0 });

    await otra.evaluate(() => esperarAlmacen());
    const usoAntes = await otra.evaluate(() => navigator.storage.estimate().then((x) => x.usage));
    await entrarSinLogin(otra);
    desde = Date.now();
    await otra.locator('#main .respaldoPanel input[type=file]').setInputFiles(archivo);
    await modal(otra).getByText('Respaldo escogido').waitFor({ timeout: 120000 });
    const leido = Date.now() - desde;
    // Taking in a year keeps the page busy for a while: the click returns when it is done.
    await otra.evaluate(() => { _ownerOkUntil = Date.now() + 300000; }); // the owner's window: no key asked
    await modal(otra).getByRole('button', { name: 'ACEPTAR RESPALDO' }).click({ timeout: 240000 });
    await modal(otra).getByText('Respaldo aceptado').waitFor({ timeout: 240000 });
    t.diagnostic(`restore: file read in ${leido} ms, in place and stored ${Date.now() - desde} ms after choosing it`);
    await otra.reload();
    await otra.evaluate(() => esperarAlmacen());
    assert.equal(await otra.evaluate(() => 'fotos' in S), false);
    const vuelto = await otra.evaluate(huellaDelRegistro);
    assert.deepEqual(vuelto, original);
    const uso = await otra.evaluate(() => navigator.storage.estimate().then((x) => x.usage));
    // A copy of the photo in each of the 87,600 lines would take some 11 GB; the store holds each once.
    assert.ok(uso - usoAntes < 4 * texto.length, `stored ${uso - usoAntes} bytes for a file of ${texto.length} characters`);
    t.diagnostic(`stored ${((uso - usoAntes) / 1e6).toFixed(1)} MB`);
    assert.deepEqual([...p.errores, ...otra.errores], []);
  } finally {
    await p.context().close();
    await otra.context().close();
  }
});
