// The counter in the real browser: picking by pieces, by weight and per unit,
// the ways of paying, the sale on Inicio and annulling it; the rate panel.
import test from 'node:test';
import assert from 'node:assert/strict';
import { abrirNavegador, nuevaPagina, captura, entrarSinLogin, guardado } from './harness.mjs';

let navegador;
test.before(async () => { navegador = await abrirNavegador(); });
test.after(async () => { await navegador?.close(); });

const tarjeta = (pagina, nombre) => pagina.locator('#main .pcard').filter({ has: pagina.locator('h3', { hasText: new RegExp(`^${nombre}$`) }) });
const modal = (pagina) => pagina.locator('#modalBox');
const aceptar = (pagina) => modal(pagina).getByRole('button', { name: 'Aceptar' }).click();
const stock = (pagina, id) => pagina.evaluate((i) => S.products.find((p) => p.id === i).stock, id);

test('vender por piezas, por peso y por unidad, cobrar con cada forma de pago, ver en Inicio y anular', async () => {
  const pagina = await nuevaPagina(navegador);
  await entrarSinLogin(pagina);
  await pagina.locator('#nav button', { hasText: 'Ventas' }).click();

  // Three pieces of Harina PAN.
  await tarjeta(pagina, 'Harina PAN').getByRole('button', { name: 'Agregar al carrito' }).click();
  await modal(pagina).getByRole('button', { name: '3', exact: true }).click();
  // 333 g of Papa, typed, with the running price.
  await tarjeta(pagina, 'Papa').getByRole('button', { name: 'Agregar al carrito' }).click();
  await pagina.fill('#grams', '333');
  assert.equal(await pagina.locator('#gcalc').innerText(), 'Precio: $ 0,83');
  await captura(pagina, 'ventas-gramos');
  await modal(pagina).locator('#kiloBox').getByRole('button', { name: 'Agregar al carrito' }).click();
  // Two plantains by the piece.
  await tarjeta(pagina, 'Plátano maduro').getByRole('button', { name: 'Agregar al carrito' }).click();
  await modal(pagina).getByRole('button', { name: 'Por unidad' }).click();
  assert.equal(await pagina.locator('#kiloBox').isVisible(), false);
  await modal(pagina).locator('#unidadBox').getByRole('button', { name: '2', exact: true }).click();

  const panel = pagina.locator('#cartPanel');
  assert.match(await panel.innerText(), /Harina PAN\s+3 x \$ 1,00\s+\$ 3,00[\s\S]*Papa\s+333 gramos\s+\$ 0,83[\s\S]*Plátano maduro por unidad\s+2 x \$ 0,50\s+\$ 1,00/);
  assert.match(await panel.innerText(), /Total: \$ 4,83 · Bs\. 4\.539,28/);
  assert.equal(await pagina.locator('#nav button.on').innerText(), 'Ventas (3)');
  await pagina.fill('#recibido', '20');
  assert.match(await pagina.locator('#vuelto').innerText(), /^Vuelto: \$ 15,17 · Bs\. /);
  await captura(pagina, 'ventas-carrito');

  // Pago Móvil with a reference.
  await panel.getByRole('button', { name: 'Pago Móvil' }).click();
  await pagina.fill('#payRef', 'REF-778');
  await panel.getByRole('button', { name: /^COBRAR \$ 4,83 · Bs\. 4\.539,28$/ }).click();
  assert.match(await modal(pagina).innerText(), /Compra realizada[\s\S]*\$ 4,83 · Bs\. 4\.539,28[\s\S]*Pagado en Pago Móvil\s+Referencia: REF-778/);
  await captura(pagina, 'ventas-cobrado');
  await aceptar(pagina);
  assert.deepEqual([await stock(pagina, 3), await stock(pagina, 65), await stock(pagina, 62)], [17, 19.667, 20]);

  // The other ways of paying, one piece each.
  for (const forma of ['Dólares físicos', 'Bolívares', 'Transferencia']) {
    await tarjeta(pagina, 'Harina PAN').getByRole('button', { name: 'Agregar al carrito' }).click();
    await modal(pagina).getByRole('button', { name: '1', exact: true }).click();
    await panel.getByRole('button', { name: forma }).click();
    await panel.getByRole('button', { name: /^COBRAR/ }).click();
    assert.match(await modal(pagina).innerText(), new RegExp(`Pagado en ${forma}`));
    await aceptar(pagina);
  }
  // Fiado leaves for the credit form and records no sale here.
  await tarjeta(pagina, 'Harina PAN').getByRole('button', { name: 'Agregar al carrito' }).click();
  await modal(pagina).getByRole('button', { name: '1', exact: true }).click();
  await panel.getByRole('button', { name: 'Fiado — paga después' }).click();
  await panel.getByRole('button', { name: /^COBRAR/ }).click();
  assert.equal(await modal(pagina).isVisible(), true);
  assert.equal(await pagina.evaluate(() => S.sales.length), 4);
  assert.equal(await pagina.evaluate(() => S.cart.length), 1);
  await pagina.evaluate(() => closeModal());
  await pagina.setViewportSize({ width: 390, height: 844 });
  await captura(pagina, 'ventas-movil');
  await pagina.setViewportSize({ width: 1500, height: 950 });

  // Inicio lists the day's sales, newest first; Anular gives the stock back.
  await pagina.locator('#nav button', { hasText: 'Inicio' }).click();
  const filas = pagina.locator('#main .salesTable tr');
  assert.equal(await filas.count(), 4);
  assert.match(await filas.last().innerText(), /Harina PAN \(3 x \$ 1,00\)[\s\S]*Papa \(333 gramos\)[\s\S]*Pago Móvil\s+Ref\. REF-778\s+\$ 4,83/);
  assert.match(await pagina.locator('#main').innerText(), /Vendido y cobrado hoy\s+\$ 7,83/);
  await captura(pagina, 'ventas-inicio');
  await filas.last().getByRole('button', { name: 'Anular' }).click();
  await modal(pagina).getByRole('button', { name: 'Sí, anular' }).click();
  assert.match(await modal(pagina).innerText(), /Venta anulada/);
  await aceptar(pagina);
  assert.deepEqual([await stock(pagina, 3), await stock(pagina, 65), await stock(pagina, 62)], [17, 20, 20]);
  assert.equal(await filas.count(), 3);
  assert.deepEqual(pagina.errores, []);
});

test('la orden queda a la vista: panel pegado arriba en dos columnas; en una, "Ver orden" siempre a mano la trae entera', async () => {
  const pagina = await nuevaPagina(navegador);
  await entrarSinLogin(pagina);
  await pagina.locator('#nav button', { hasText: 'Ventas' }).click();
  await pagina.mouse.wheel(0, 2500);
  await pagina.waitForTimeout(200);
  const caja = await pagina.locator('#cartPanel').boundingBox();
  assert.ok(caja.y >= 0 && caja.y < 300, `cart panel at ${caja.y}`);
  await pagina.setViewportSize({ width: 390, height: 844 });
  await pagina.evaluate(() => window.scrollTo(0, 800));
  await pagina.waitForTimeout(200);
  const boton = await pagina.getByRole('button', { name: /^Ver orden/ }).boundingBox();
  assert.ok(boton.y >= 0 && boton.y + boton.height <= 844, `Ver orden at ${boton.y}`);
  await pagina.getByRole('button', { name: /^Ver orden/ }).click();
  await pagina.waitForFunction(() => {
    const r = document.getElementById('cartPanel').getBoundingClientRect();
    return r.top >= 0 && r.bottom <= window.innerHeight;
  });
  assert.deepEqual(pagina.errores, []);
});

// ---- Rate ----------------------------------------------------------------------

/** Answers the rate request of this page's context with the given body (or aborts it). */
async function servicio(pagina, cuerpo) {
  await pagina.context().unroute('**/v1/dolares/oficial');
  await pagina.context().route('**/v1/dolares/oficial', (ruta) => (cuerpo === null ? ruta.abort()
    : ruta.fulfill({ status: 200, contentType: 'application/json', headers: { 'Access-Control-Allow-Origin': '*' }, body: JSON.stringify(cuerpo) })));
}

test('la tasa: palanca, Buscar tasa con promedio 0, sin datos útiles y sin conexión, y la tasa manual', async () => {
  const pagina = await nuevaPagina(navegador);
  await entrarSinLogin(pagina);
  const panel = pagina.locator('#main .tasaPanel');
  // The local fixture answers the new-install rate: entering changes nothing visible.
  await pagina.waitForTimeout(300);
  assert.equal(await pagina.evaluate(() => S.tasa), 939.3233);
  assert.equal(await pagina.locator('#tasa2').isDisabled(), true);
  await captura(pagina, 'tasa-automatica');

  await servicio(pagina, { promedio: 0, venta: 41.2, compra: 40 });
  await panel.getByRole('button', { name: 'Buscar tasa' }).click();
  await modal(pagina).getByText('Tasa actualizada').waitFor();
  assert.match(await modal(pagina).innerText(), /Tasa del Banco Central: Bs\. 41,20 por \$1/);
  await aceptar(pagina);
  assert.equal(await pagina.inputValue('#tasa2'), '41,2');

  await servicio(pagina, { fuente: 'oficial' });
  await panel.getByRole('button', { name: 'Buscar tasa' }).click();
  await modal(pagina).getByText('Sin internet').waitFor();
  assert.match(await modal(pagina).innerText(), /Queda la última guardada: Bs\. 41,20/);
  await aceptar(pagina);

  await servicio(pagina, null);
  await panel.getByRole('button', { name: 'Buscar tasa' }).click();
  await modal(pagina).getByText('Sin internet').waitFor();
  await aceptar(pagina);
  assert.equal(await pagina.evaluate(() => S.tasa), 41.2);

  await panel.getByRole('button', { name: 'MANUAL' }).click();
  assert.equal(await pagina.locator('#tasa2').isDisabled(), false);
  await pagina.fill('#tasa2', '36.5');
  await panel.getByRole('button', { name: 'Guardar' }).click();
  assert.deepEqual([...await pagina.evaluate(() => [S.tasa, S.tasaMode]), (await guardado(pagina)).tasa], [36.5, 'manual', 36.5]);
  assert.match(await pagina.locator('#main').innerText(), /Productos registrados/);
  await captura(pagina, 'tasa-manual');
  await pagina.setViewportSize({ width: 390, height: 844 });
  await panel.scrollIntoViewIfNeeded();
  await captura(pagina, 'tasa-movil');

  // Switching back to automatic while offline: stored, disabled, silent.
  await panel.getByRole('button', { name: 'AUTOMÁTICO' }).click();
  await pagina.waitForTimeout(200);
  assert.equal(await pagina.locator('#tasa2').isDisabled(), true);
  assert.equal(await modal(pagina).isVisible(), false);
  assert.deepEqual([await pagina.evaluate(() => S.tasa), (await guardado(pagina)).tasaMode], [36.5, 'automatico']);
  assert.deepEqual(pagina.errores, []);
});
