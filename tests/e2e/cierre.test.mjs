// The day close in the real browser: a sale paid in three ways through the
// split payment dialog, a sale by Pago Móvil with its bank, the blind count,
// and the close's sheet printed to PDF and read back as text.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { abrirNavegador, nuevaPagina, captura, entrarSinLogin, textoPdf, CAPTURAS } from './harness.mjs';

let navegador;
test.before(async () => { navegador = await abrirNavegador(); });
test.after(async () => { await navegador?.close(); });

const HARINA = 3; // start-up product, $ 1 the piece

async function alCarrito(pagina, piezas) {
  await pagina.locator('#nav button', { hasText: 'Ventas' }).click();
  await pagina.locator(`#main button[onclick="pickQty(${HARINA})"]`).click();
  await pagina.fill('#qty', String(piezas));
  await pagina.locator('#modalBox .qtyBox > button', { hasText: 'Agregar al carrito' }).click();
}

async function aceptar(pagina, titulo) {
  await pagina.locator('#modalBox h2', { hasText: titulo }).waitFor();
  await pagina.locator('#modalBox').getByRole('button', { name: 'Aceptar' }).click();
}

test('a day of split payments closed by a blind count, then its sheet as PDF', async () => {
  const pagina = await nuevaPagina(navegador, { viewport: { width: 1366, height: 768 } });
  await pagina.clock.setSystemTime(new Date('2026-12-17T22:00:00Z')); // 18:00 in Caracas, running on
  await pagina.evaluate(() => { Object.assign(S, { tasa: 40, tasaMode: 'manual' }); save(); });
  await entrarSinLogin(pagina);

  // 10 Harina = $ 10: $ 4 in bills, Bs. 120 by Pago Móvil ($ 3), the rest in bolívar bills ("El resto": Bs. 120).
  await alCarrito(pagina, 10);
  await pagina.locator('#cartPanel button', { hasText: 'Pagar con varias formas' }).click();
  await pagina.fill('#pp0', '4');
  await pagina.fill('#pp2', '120');
  await pagina.selectOption('#ppBank2', '0134 Banesco');
  await pagina.fill('#ppRef2', '123456');
  assert.equal(await pagina.locator('#ppCuenta').innerText(), 'Falta: $ 3,00 · Bs. 120,00');
  await pagina.locator('#modalBox .parteFila', { hasText: 'Bolívares (en Bs.)' }).getByRole('button', { name: 'El resto' }).click();
  assert.equal(await pagina.inputValue('#pp1'), '120');
  await captura(pagina, 'pago-dividido');
  await pagina.setViewportSize({ width: 390, height: 844 });
  await captura(pagina, 'pago-dividido-telefono');
  await pagina.setViewportSize({ width: 1366, height: 768 });
  await pagina.locator('#modalBox button', { hasText: 'COBRAR' }).click();
  await aceptar(pagina, 'Compra realizada');

  // 2 Harina by Pago Móvil, whole, with the same reference: warned, then confirmed.
  await alCarrito(pagina, 2);
  await pagina.locator('#cartPanel .payBtn', { hasText: 'Pago Móvil' }).click();
  await pagina.selectOption('#payBank', '0102 Banco de Venezuela');
  await pagina.fill('#payRef', '123456');
  await pagina.locator('#cobrarBtn').click();
  assert.match(await pagina.locator('#modalBox').innerText(), /Esta referencia ya se usó el 17\/12 en una venta de \$ 10,00/);
  await pagina.locator('#modalBox').getByRole('button', { name: 'Sí, guardar' }).click();
  await aceptar(pagina, 'Compra realizada');

  // The count: $ 20 float and Bs. 100; the drawer holds $ 24 and Bs. 215 (Bs. 5 short); the bank Bs. 200.
  await pagina.locator('#nav button', { hasText: 'Inicio' }).click();
  await pagina.locator('#main button', { hasText: 'Cierre del día' }).click();
  assert.doesNotMatch(await pagina.locator('#main').innerText(), /Esperado/);
  for (const [id, v] of [['#cdFondoUsd', '20'], ['#cdFondoVes', '100'], ['#cdCont0', '24'], ['#cdCont1', '215'], ['#cdCont2', '200']]) {
    await pagina.fill(id, v);
  }
  await pagina.locator('#main .cierreRefs input[type=checkbox]').first().check();
  await captura(pagina, 'cierre-conteo', { fullPage: true });
  await pagina.locator('#main button', { hasText: 'Cerrar el día y ver diferencias' }).click();
  await aceptar(pagina, 'Día cerrado');
  const filas = await pagina.locator('#main .cierreTabla tr').evaluateAll((trs) => trs.map((tr) => [...tr.children].map((c) => c.innerText.trim())));
  assert.deepEqual(filas, [
    ['Forma de pago', 'Esperado', 'Contado', 'Diferencia'],
    ['Dólares físicos', '$ 24,00', '$ 24,00', 'Cuadra'],
    ['Bolívares', 'Bs. 220,00', 'Bs. 215,00', 'Falta Bs. 5,00'],
    ['Pago Móvil', 'Bs. 200,00', 'Bs. 200,00', 'Cuadra'],
    ['Transferencia', 'Bs. 0,00', 'Bs. 0,00', 'Cuadra'],
    ['Diferencia total', '$ -0,13'],
  ]);
  await captura(pagina, 'cierre-del-dia', { fullPage: true });
  await pagina.setViewportSize({ width: 390, height: 844 });
  await captura(pagina, 'cierre-del-dia-telefono', { fullPage: true });
  await pagina.setViewportSize({ width: 1366, height: 768 });

  await pagina.locator('#main button', { hasText: 'Imprimir cierre del día' }).click();
  await pagina.waitForFunction(() => window.__impresiones === 1);
  fs.mkdirSync(CAPTURAS, { recursive: true });
  const pdf = path.join(CAPTURAS, 'cierre-del-dia.pdf');
  await pagina.pdf({ path: pdf, format: 'A4', printBackground: true });
  const texto = textoPdf(pdf);
  assert.ok(texto.startsWith('Rarevor e zirezid Tormelin store C.A Cierre del día — jueves, 17 de diciembre de 2026 '), texto.slice(0, 120));
  assert.doesNotMatch(texto, /Reportes|Salir|Cerrar el día/, 'the sheet alone');
  for (const linea of [
    'Forma de pago Esperado Contado Diferencia Dólares físicos $ 24,00 $ 24,00 Cuadra Bolívares Bs. 220,00 Bs. 215,00 Falta Bs. 5,00 ' +
      'Pago Móvil Bs. 200,00 Bs. 200,00 Cuadra Transferencia Bs. 0,00 Bs. 0,00 Cuadra Diferencia total $ -0,13',
    'Fondo de caja: $ 20,00 y Bs. 100,00 · Tasa 40 · Cerrado el 17/12/2026 a las 18:00',
    'Pago Móvil y transferencias 18:00 Pago Móvil 0134 Banesco 123456 Bs. 120,00 Verificado 18:00 Pago Móvil 0102 Banco de Venezuela 123456 Bs. 80,00 Sin verificar',
  ]) assert.ok(texto.includes(linea), `falta «${linea}» en «${texto}»`);
  assert.deepEqual(pagina.errores.map(String), []);
});
