// Selling on credit from the counter, taking part and full payments, and what Inicio shows.
import test from 'node:test';
import assert from 'node:assert/strict';
import { abrirNavegador, nuevaPagina, captura, entrarSinLogin } from './harness.mjs';

let navegador;
test.before(async () => { navegador = await abrirNavegador(); });
test.after(async () => { await navegador?.close(); });

const boton = (pagina, texto, dentro = 'body') => pagina.locator(`${dentro} :is(button,a)`, { hasText: texto }).first();

test('fiado de punta a punta: COBRAR con Fiado, abono, pago completo e Inicio', async () => {
  const pagina = await nuevaPagina(navegador);
  await entrarSinLogin(pagina);
  const prod = await pagina.evaluate(() => {
    const p = S.products.find((x) => x.unit === 'unidad' && x.stock > 3);
    p.name = '<i>Harina</i> & Co';
    save();
    return { id: p.id, stock: p.stock, price: p.price };
  });

  await pagina.locator('#nav button', { hasText: 'Ventas' }).click();
  await pagina.locator(`button[onclick="pickQty(${prod.id})"]`).click();
  await pagina.locator('#modalBox button', { hasText: /^2$/ }).click();
  await pagina.locator('.fiadoBtn').click();
  await pagina.locator('#cobrarBtn').click();

  const total = prod.price * 2;
  await assert.doesNotReject(pagina.locator('#modalBox h2', { hasText: 'Fiado' }).waitFor());
  assert.match(await pagina.locator('#modalBox').innerText(), /<i>Harina<\/i> & Co \(2 x \$ /);
  await pagina.waitForFunction(() => document.activeElement?.id === 'fiName');
  // The browser's own validation keeps an empty form from saving.
  await boton(pagina, 'Guardar fiado', '#modalBox').click();
  assert.equal(await pagina.evaluate(() => S.fiados.length), 0);

  await pagina.fill('#fiName', '<b>Ana</b> Pérez');
  await pagina.fill('#fiPhone', '0412-0000000');
  await boton(pagina, 'Probar recordatorio', '#modalBox').click();
  await captura(pagina, 'fiados-formulario');
  await boton(pagina, 'Guardar fiado', '#modalBox').click();
  await pagina.locator('#modalBox h2', { hasText: 'Fiado guardado' }).waitFor();
  assert.match(await pagina.locator('#modalBox').innerText(), /<b>Ana<\/b> Pérez debe \$ [\d,]+ en dólares\./);
  await boton(pagina, 'Aceptar', '#modalBox').click();

  const tras = await pagina.evaluate(async (id) => ({
    stock: S.products.find((p) => p.id === id).stock, cart: S.cart.length, sales: S.sales.length,
    f: S.fiados[0], guardado: (await esperarAlmacen().then(() => leerRegistroGuardado())).fiados.length,
  }), prod.id);
  assert.equal(tras.stock, prod.stock - 2);
  assert.equal(tras.cart, 0);
  assert.equal(tras.sales, 0);
  assert.equal(tras.guardado, 1);
  assert.ok(tras.f.testAt > Date.now());
  // Its ringing a minute later is the reminders' test; here it would cover the buttons of a slow run.
  await pagina.evaluate(() => { S.fiados[0].testAt = null; save(); });
  assert.equal(await pagina.locator('#nav button', { hasText: 'Ventas' }).innerText(), 'Ventas');

  await pagina.locator('#nav button', { hasText: 'Inicio' }).click();
  const tarjeta = pagina.locator('#main .card', { hasText: 'Fiado pendiente' });
  assert.match(await tarjeta.innerText(), new RegExp(`\\$ ${total.toFixed(2).replace('.', ',')}`));
  await boton(pagina, 'Ver fiados', '#main').click();

  const card = pagina.locator('#main .fiadoCard').first();
  assert.match(await card.innerText(), /<b>Ana<\/b> Pérez/);
  assert.match(await card.innerText(), /Teléfono: \+58 0412-0000000/);
  assert.equal(await card.locator('a', { hasText: 'Llamar' }).getAttribute('href'), 'tel:04120000000');
  assert.match(await card.locator('a', { hasText: 'WhatsApp' }).getAttribute('href'), /^https:\/\/wa\.me\/584120000000\?text=Hola%20/);
  await captura(pagina, 'fiados-lista');

  await boton(pagina, 'Abonar una parte', '#main').click();
  await pagina.fill('#abAmount', '1');
  assert.match(await pagina.locator('#abBs').innerText(), /^En bolívares hoy: Bs\. 939,32$/);
  await pagina.selectOption('#abPay', 'Transferencia');
  await pagina.fill('#abRef', 'T-55');
  await captura(pagina, 'fiados-abono');
  await boton(pagina, 'Guardar abono', '#modalBox').click();
  await pagina.locator('#modalBox h2', { hasText: 'Abono guardado' }).waitFor();
  assert.match(await pagina.locator('#modalBox').innerText(), /Referencia: T-55\./);
  await boton(pagina, 'Aceptar', '#modalBox').click();
  assert.match(await card.innerText(), /Abonado: \$ 1,00/);

  await boton(pagina, 'Marcar pagado', '#main').click();
  await boton(pagina, 'Marcar pagado', '#modalBox form').click();
  await pagina.locator('#modalBox h2', { hasText: 'Fiado pagado' }).waitFor();
  await boton(pagina, 'Aceptar', '#modalBox').click();
  assert.equal(await card.evaluate((c) => c.classList.contains('paid')), true);
  assert.match(await card.innerText(), /Pagado completo/);
  await pagina.setViewportSize({ width: 390, height: 844 });
  await captura(pagina, 'fiados-lista-movil', { fullPage: true });
  await pagina.setViewportSize({ width: 1500, height: 950 });

  await pagina.locator('#nav button', { hasText: 'Inicio' }).click();
  assert.match(await tarjeta.innerText(), /\$ 0,00/);
  const cobrado = pagina.locator('#main .card', { hasText: 'Vendido y cobrado hoy' });
  assert.match(await cobrado.innerText(), new RegExp(`\\$ ${total.toFixed(2).replace('.', ',')}`));
  assert.equal(await pagina.evaluate(() => document.querySelectorAll('#main i, #main b b').length), 0);
  assert.deepEqual(pagina.errores, []);
  await pagina.context().close();
});
