// The online barcode look-up in the real browser, against the fixture sources
// of tests/e2e/fixtures/codigos.mjs: an unknown code typed by the wedge
// scanner fills the registration form, the shops (which send no cross-origin
// header) are reached through the relays, a shop's hostile text stays text,
// and sources that never answer are given up on the page's clock.
import test from 'node:test';
import assert from 'node:assert/strict';
import { abrirNavegador, nuevaPagina, entrarSinLogin, captura } from './harness.mjs';
import { CATALOGO, MODOS, FOTO } from './fixtures/codigos.mjs';

const ESPERA = { timeout: 30000 };
const SIN_RESULTADO = 'No apareció todavía en internet. Toca Buscar otra vez o regístralo una vez a mano con su foto: después el programa lo reconoce solo en el teléfono y la computadora.';

let navegador;
test.before(async () => { navegador = await abrirNavegador(); });
test.after(() => navegador?.close());

/** The app open with no product carrying a code; every address the page asks for is kept. */
async function tienda(op = {}) {
  const pagina = await nuevaPagina(navegador);
  const alertas = [];
  pagina.on('dialog', (d) => { alertas.push(d.message()); d.dismiss(); });
  pagina.alertas = alertas;
  if (op.reloj) {
    // The page's clock is ours from the first script on; it stands still once the app is open.
    await pagina.clock.install();
    await pagina.reload();
  }
  await entrarSinLogin(pagina);
  await pagina.evaluate(() => { for (const p of S.products) p.barcode = ''; S.barcodeCache = []; save(); });
  if (op.reloj) await pagina.clock.pauseAt(await pagina.evaluate(() => Date.now() + 1000));
  pagina.pedidos = [];
  pagina.on('request', (r) => pagina.pedidos.push(r.url()));
  return pagina;
}

/** The wedge scanner types the code into the scanner dialog and presses Enter. */
async function escanear(pagina, code, modo = 'entrada') {
  await pagina.evaluate((m) => openScanner(m), modo);
  await pagina.locator('#scanCode').focus();
  await pagina.keyboard.type(code);
  await pagina.keyboard.press('Enter');
  // In sale mode an unknown code first says so; the worker taps "Registrar producto".
  if (modo === 'venta') await pagina.locator('#modalBox button', { hasText: 'Registrar producto' }).click();
  await pagina.locator('#s_name').waitFor(ESPERA);
}

const nota = (pagina) => pagina.locator('#barcodeNote').innerText();
const llenado = (pagina) => pagina.waitForFunction(() => {
  const n = document.getElementById('barcodeNote');
  return n && !n.textContent.startsWith('Buscando');
}, null, ESPERA);

test('un código desconocido llena el formulario desde las bases de datos y se guarda con su precio', async () => {
  const pagina = await tienda();
  await escanear(pagina, CATALOGO.malta);
  await llenado(pagina);
  assert.equal(await nota(pagina), '✅ Ya se llenó solo: nombre, foto, tamaño, categoría. Solo pon el precio y la cantidad y guarda.');
  assert.deepEqual(await Promise.all(['#s_name', '#s_size', '#s_cat', '#s_price', '#s_stock'].map((s) => pagina.inputValue(s))),
    ['Malta Polar Bottle 12 oz', '355 ml', 'Bebidas', '', '']);
  // The picture is loaded from its address, without the page's address as referrer.
  await pagina.waitForFunction(() => document.getElementById('prev').naturalWidth > 0, null, ESPERA);
  assert.equal(await pagina.getAttribute('#prev', 'referrerpolicy'), 'no-referrer');
  await pagina.waitForFunction(() => document.activeElement && document.activeElement.id === 's_price', null, ESPERA);
  await captura(pagina, 'busqueda-llenado');

  await pagina.keyboard.type('1,50');
  await pagina.fill('#s_stock', '12');
  await pagina.locator('#modalBox button[type="submit"]').click();
  await pagina.locator('#modalBox', { hasText: 'Mercancía agregada' }).waitFor(ESPERA);
  const p = await pagina.evaluate(() => S.products.at(-1));
  assert.deepEqual([p.name, p.size, p.cat, p.price, p.stock, p.img, p.barcode],
    ['Malta Polar Bottle 12 oz', '355 ml', 'Bebidas', 1.5, 12, FOTO('malta'), CATALOGO.malta]);
  const cache = await pagina.evaluate(() => S.barcodeCache.map((e) => [e.barcode, e.name, e.category]));
  assert.deepEqual(cache, [[CATALOGO.malta, 'Malta Polar Bottle 12 oz', 'Bebidas']]);

  // A second look-up of the code is answered by the cache, without any request.
  pagina.pedidos.length = 0;
  const otra = await pagina.evaluate((c) => tormelinLookupBarcode(c).then((r) => r && r.name), CATALOGO.malta);
  assert.equal(otra, 'Malta Polar Bottle 12 oz');
  assert.deepEqual(pagina.pedidos, []);
  assert.deepEqual(pagina.alertas, []);
  assert.deepEqual(pagina.errores, []);
});

test('las tiendas no permiten la consulta directa: la respuesta llega por los relevos', async () => {
  const pagina = await tienda();
  await escanear(pagina, CATALOGO.tienda, 'venta');
  await llenado(pagina);
  assert.deepEqual(await Promise.all(['#s_name', '#s_size', '#s_cat'].map((s) => pagina.inputValue(s))),
    ['Jabón de lavar Las Llaves 1KG', '1 kg', 'Limpieza']);
  const por = (parte) => pagina.pedidos.filter((u) => u.includes(parte));
  assert.ok(por('/bodega/').length >= 1 && por('relevo1/raw?url=' + encodeURIComponent('http://127.0.0.1:46201/bodega/')).length === 2,
    'the shop is asked directly, then by sku and by search through the first relay');
  assert.equal(por('relevo2/v1/proxy?quest=' + encodeURIComponent('http://127.0.0.1:46201/farmatodo/')).length, 1,
    'the VTEX catalogue answers through the second relay when the first is down');
  assert.deepEqual(pagina.errores, []);
});

test('el texto hostil de una tienda se ve como texto y no corre nada', async () => {
  const pagina = await tienda();
  await escanear(pagina, CATALOGO.hostil);
  await llenado(pagina);
  assert.equal(await pagina.inputValue('#s_name'), 'Harina & Maíz <img src=x onerror="window.__xss=1">');
  assert.equal(await pagina.locator('img[src="x"]').count(), 0);
  assert.equal(await pagina.evaluate(() => [window.__xss, formImg, document.getElementById('prev').tagName].join('|')), '||DIV');
  assert.match(await nota(pagina), /La foto no salió: ponla con Foto del producto aquí abajo\.$/);
  assert.deepEqual(pagina.alertas, []);
  assert.deepEqual(pagina.errores, []);
});

test('fuentes que fallan: la nota ofrece buscar otra vez; fuentes colgadas se abandonan con el reloj de la página', async () => {
  const pagina = await tienda({ reloj: true });
  await escanear(pagina, MODOS.error500);
  await llenado(pagina);
  assert.equal(await nota(pagina), SIN_RESULTADO);
  await pagina.locator('#barcodeRetry', { hasText: '🔄 Buscar otra vez' }).waitFor(ESPERA);

  // Every request hangs: the note waits, 40 s of page time are not enough to give up on the shops
  // (two requests × three attempts × 8 s), and after them the 14-digit form (7 s) the no-result note shows.
  await pagina.locator('#modalBox button', { hasText: 'Cancelar' }).click();
  await escanear(pagina, MODOS.colgar);
  const avanzar = async (s) => { for (let i = 0; i < s; i++) await pagina.clock.runFor(1000); };
  await avanzar(40);
  assert.equal(await nota(pagina), 'Buscando este código en internet…');
  await avanzar(20);
  await llenado(pagina);
  assert.equal(await nota(pagina), SIN_RESULTADO);

  // The worker does not wait: what she types while the sources hang is saved as typed.
  await pagina.locator('#modalBox button', { hasText: 'Cancelar' }).click();
  await escanear(pagina, MODOS.colgar);
  await avanzar(10);
  await pagina.fill('#s_name', 'Queso llanero');
  await pagina.fill('#s_cat', 'Charcutería');
  await pagina.fill('#s_price', '4');
  await pagina.fill('#s_stock', '3');
  await pagina.locator('#modalBox button[type="submit"]').click();
  await pagina.locator('#modalBox', { hasText: 'Mercancía agregada' }).waitFor(ESPERA);
  await avanzar(60);
  const p = await pagina.evaluate(() => S.products.at(-1));
  assert.deepEqual([p.name, p.cat, p.price, p.stock, p.barcode], ['Queso llanero', 'Charcutería', 4, 3, MODOS.colgar]);
  assert.match(await pagina.locator('#modalBox').innerText(), /Mercancía agregada/);
  assert.equal(await pagina.evaluate(() => S.barcodeCache.length), 0);
  assert.deepEqual(pagina.errores, []);
});
