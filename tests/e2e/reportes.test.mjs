// The month's close in the real browser: the eight figures of a month computed by hand, and
// the close sheet printed to PDF and read back as text, section by section.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { abrirNavegador, nuevaPagina, captura, entrarSinLogin, textoPdf, CAPTURAS } from './harness.mjs';
import { marzo, TARJETAS_MARZO } from '../fixtures/marzo.mjs';

let navegador;
test.before(async () => { navegador = await abrirNavegador(); });
test.after(async () => { await navegador?.close(); });

/** The text between one heading and the next (or the end). */
function seccion(texto, desde, hasta) {
  const i = texto.indexOf(desde);
  assert.ok(i >= 0, `falta «${desde}»`);
  const j = hasta ? texto.indexOf(hasta, i + desde.length) : texto.length;
  assert.ok(j >= 0, `falta «${hasta}» después de «${desde}»`);
  return texto.slice(i + desde.length, j).trim();
}

test('the close of March: eight hand-computed figures, then the sheet as PDF, section by section', async () => {
  const pagina = await nuevaPagina(navegador);
  // 15 April in Caracas: March is an earlier month chosen from the lists.
  await pagina.clock.setFixedTime(new Date('2026-04-15T16:00:00Z'));
  await pagina.evaluate((d) => { Object.assign(S, d, { tasa: 100, tasaMode: 'manual' }); save(); }, marzo());
  await entrarSinLogin(pagina);
  await pagina.locator('#nav button', { hasText: 'Reportes' }).click();
  assert.equal(await pagina.locator('#main .repMonth h3').innerText(), 'Cierre del mes: abril de 2026');
  assert.deepEqual(await pagina.locator('#repAno option').allInnerTexts(), ['2026', '2027', '2028']);
  await pagina.selectOption('#repMes', '3');
  assert.equal(await pagina.locator('#main .repMonth h3').innerText(), 'Cierre del mes: marzo de 2026');

  const tarjetas = await pagina.locator('#main .repGrid .homeCard').evaluateAll((cs) => cs.map((c) => c.innerText.split('\n').filter(Boolean)));
  assert.deepEqual(tarjetas.map((t) => t.slice(0, 3)), TARJETAS_MARZO);
  // Every March record carried the rate 100: received and paid come to today's figures.
  assert.deepEqual(tarjetas.slice(0, 2).map((t) => t.slice(3)), [['Recibido: Bs. 2.775,00, cada venta y pago a su tasa'], ['Pagado: Bs. 4.025,00, cada gasto a su tasa']]);
  assert.equal(await pagina.locator('#main .repEntradas tr').count(), 45, 'the month\'s 45, fewer than a page');
  await captura(pagina, 'reportes', { fullPage: true });

  await pagina.locator('#main button', { hasText: 'Descargar PDF del mes' }).click();
  await pagina.waitForFunction(() => window.__impresiones === 1);
  fs.mkdirSync(CAPTURAS, { recursive: true });
  const pdf = path.join(CAPTURAS, 'cierre-de-mes.pdf');
  await pagina.pdf({ path: pdf, format: 'A4', printBackground: true });
  const texto = textoPdf(pdf);
  execFileSync('pdftoppm', ['-png', '-r', '60', '-f', '1', '-l', '1', pdf, path.join(CAPTURAS, 'cierre-de-mes')]);

  assert.ok(texto.startsWith('Rarevor e zirezid Tormelin store C.A Cierre de mes — Marzo 2026 '), texto.slice(0, 120));
  assert.doesNotMatch(texto, /Reportes|Salir|Panel de la dueña/, 'the sheet alone');
  assert.equal(seccion(texto, 'Cierre de mes — Marzo 2026', 'Vendido y cobrado 02/03'),
    'Vendido y cobrado $ 27,75 Bs. 2.775,00 a la tasa de hoy Recibido: Bs. 2.775,00, cada venta y pago a su tasa ' +
    'Gastado $ 40,25 Bs. 4.025,00 a la tasa de hoy Pagado: Bs. 4.025,00, cada gasto a su tasa Ganancia cobrada $ -12,50 Fiado pendiente por cobrar en dólares $ 11,00 ' +
    'Fiado ya cobrado este mes $ 8,00 Proveedores por pagar $ 37,00 Proveedores pagados $ 10,25 Entradas de mercancía del mes 44 unidades y 1.5 kilos');
  assert.equal(seccion(texto, 'kilos Vendido y cobrado', 'Gastado 01/03'),
    '02/03/2026 Harina (5 x $ 2,50) · Dólares físicos $ 12,50 20/03/2026 Queso (1 x $ 7,25) · Pago Móvil · Ref. 0042 $ 7,25 ' +
    '05/03/2026 Pago de fiado de Carla · Dólares físicos $ 5,00 15/03/2026 Pago de fiado de Dani · Transferencia · Ref. T9 $ 3,00');
  assert.equal(seccion(texto, '$ 3,00 Gastado', 'Proveedores por pagar Glup'),
    '01/03/2026 Alquiler $ 30,00 12/03/2026 Pago a proveedor Polar $ 10,25');
  assert.equal(seccion(texto, '$ 10,25 Proveedores por pagar', 'Proveedores pagados Polar'),
    'Glup Refresco x2 Paga: 08/05/2026 $ 32,00 Kali Refresco x2 Paga: 08/05/2026 $ 5,00');
  assert.equal(seccion(texto, 'Proveedores pagados Polar', 'Fiado pendiente y fiado ya cobrado'),
    'Refresco x2 Pagada: 12/03/2026 · Bolívares $ 10,25');
  assert.equal(seccion(texto, 'Fiado pendiente y fiado ya cobrado', 'Entradas de mercancía del mes Fecha'),
    '05/03/2026 Carla · +58 0412-1110000 Ron (1 x $ 20,00) Paga: 12/03/2026 $ 20,00 Pagado ' +
    '25/03/2026 Eva · +58 0416-3330000 Leche (3 x $ 2,00) Paga: 01/05/2026 $ 6,00 Debe $ 6,00');
  const entradas = seccion(texto, 'Entradas de mercancía del mes Fecha y hora Producto Código Cantidad Cómo entró', 'Lo que más se vende');
  assert.ok(entradas.startsWith('01/03/2026 08:00 Producto 0 759000 1 Manual 02/03/2026 08:01 Producto 1 759001 1 Manual'), entradas.slice(0, 120));
  assert.equal((entradas.match(/\d\d\/03\/2026 08:\d\d/g) || []).length, 45, 'all 45 on the sheet');
  assert.ok(entradas.endsWith('17/03/2026 08:44 Queso blanco 7590044 1.5 kilos Proveedor Kali Total que entró 44 unidades y 1.5 kilos'), entradas.slice(-160));
  assert.equal(seccion(texto, 'Cobrado por forma de pago'), 'Dólares físicos $ 17,50 Bolívares $ 0,00 Pago Móvil $ 7,25 Transferencia $ 3,00');
  assert.doesNotMatch(texto, /De abril|Luz|Arroz|Pan \(|Borrada/);
  assert.deepEqual(pagina.errores.map(String), []);
  await pagina.context().close();
});
