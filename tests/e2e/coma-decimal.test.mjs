// A decimal comma typed in the real browser, in every kind of amount field:
// the price, the weight, the money received, a credit payment and the rate.
import test from 'node:test';
import assert from 'node:assert/strict';
import { abrirNavegador, nuevaPagina, entrarSinLogin, captura } from './harness.mjs';

let navegador;
test.before(async () => { navegador = await abrirNavegador(); });
test.after(async () => { await navegador?.close(); });

const modal = (pagina) => pagina.locator('#modalBox');
const teclear = (pagina, campo, texto) => pagina.locator(campo).pressSequentially(texto);
const seccion = (pagina, nombre) => pagina.locator('#nav button', { hasText: nombre }).click();

test('precio, peso, recibido, abono y tasa con coma decimal; lo que no se entiende se rechaza con aviso', async () => {
  const pagina = await nuevaPagina(navegador);
  await entrarSinLogin(pagina);

  // Price and stock of a new product.
  await seccion(pagina, 'Productos');
  await pagina.getByRole('button', { name: '＋ Agregar producto' }).click();
  await pagina.fill('#f_name', 'Queso llanero');
  await pagina.fill('#f_cat', 'Charcutería');
  await teclear(pagina, '#f_price', '5,5x');
  await pagina.fill('#f_stock', '12');
  await modal(pagina).getByRole('button', { name: '💾 Guardar foto y producto' }).click();
  // Said beside the price: the form stays with what was typed.
  assert.match(await modal(pagina).locator('#avisoCifra').innerText(), /^No se entiende el precio\./);
  assert.equal(await pagina.evaluate(() => S.products.some((p) => p.name === 'Queso llanero')), false);
  assert.equal(await pagina.inputValue('#f_name'), 'Queso llanero');
  await captura(pagina, 'numero-junto-al-campo');
  await pagina.fill('#f_price', '');
  await teclear(pagina, '#f_price', '5,50');
  await teclear(pagina, '#f_stock', '12,250');
  await pagina.selectOption('#f_unit', 'kilo');
  await modal(pagina).getByRole('button', { name: '💾 Guardar foto y producto' }).click();
  const queso = await pagina.evaluate(() => S.products.find((p) => p.name === 'Queso llanero'));
  assert.deepEqual([queso.price, queso.stock], [5.5, 12.25]);

  // The weight, then the money received.
  await seccion(pagina, 'Ventas');
  await pagina.locator('#main .pcard', { hasText: 'Queso llanero' }).getByRole('button', { name: 'Agregar al carrito' }).click();
  await teclear(pagina, '#grams', '500,5');
  assert.equal(await pagina.locator('#gcalc').innerText(), 'Precio: $ 2,75');
  await modal(pagina).locator('#kiloBox').getByRole('button', { name: 'Agregar al carrito' }).click();
  assert.equal(await pagina.evaluate(() => S.cart[0].qty), 0.5005);
  await teclear(pagina, '#recibido', '10,25');
  assert.match(await pagina.locator('#vuelto').innerText(), /^Vuelto: \$ 7,50 · /);

  // On credit, then a payment of 1,25.
  await pagina.locator('.fiadoBtn').click();
  await pagina.locator('#cobrarBtn').click();
  await pagina.fill('#fiName', 'Ana');
  await pagina.fill('#fiPhone', '0412-0000000');
  await modal(pagina).getByRole('button', { name: 'Guardar fiado' }).click();
  await modal(pagina).getByRole('button', { name: 'Aceptar' }).click();
  await seccion(pagina, 'Fiados');
  await pagina.locator('#main').getByRole('button', { name: 'Abonar una parte' }).click();
  await teclear(pagina, '#abAmount', '1,25');
  await modal(pagina).getByRole('button', { name: 'Guardar abono' }).click();
  await modal(pagina).locator('h2', { hasText: 'Abono guardado' }).waitFor();
  assert.deepEqual(await pagina.evaluate(() => S.fiados[0].payments.map((p) => p.amount)), [1.25]);
  await modal(pagina).getByRole('button', { name: 'Aceptar' }).click();

  // The rate, typed by hand with a thousands dot and a decimal comma.
  await seccion(pagina, 'Inicio');
  await pagina.locator('.tasaPanel').getByRole('button', { name: 'MANUAL' }).click();
  await pagina.fill('#tasa2', '');
  await teclear(pagina, '#tasa2', '1.036,50');
  await pagina.locator('.tasaPanel').getByRole('button', { name: 'Guardar' }).click();
  assert.equal(await pagina.evaluate(() => S.tasa), 1036.5);
  assert.equal(await pagina.inputValue('#tasa2'), '1036,5');
  assert.deepEqual(pagina.errores, []);
});
