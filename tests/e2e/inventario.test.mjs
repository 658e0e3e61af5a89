// Topping up stock by hand, the goods-received log by day and month, and its printed sheet.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { abrirNavegador, nuevaPagina, captura, entrarSinLogin, textoPdf, CAPTURAS } from './harness.mjs';

let navegador;
test.before(async () => { navegador = await abrirNavegador(); });
test.after(async () => { await navegador?.close(); });

// A tiny red square, so the sheet has a photo to show.
const FOTO = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAgAAAAICAIAAABLbSncAAAAEklEQVR4nGP4z8CAFWEXHbQSACj/P8Fu7N9hAAAAAElFTkSuQmCC';

test('Sumar en Inventario, ver las entradas por día y por mes e imprimir la hoja', async () => {
  const pagina = await nuevaPagina(navegador);
  // Noon of 15 March in Caracas: the month has days before today for the two views.
  await pagina.clock.setFixedTime(new Date('2026-03-15T16:00:00Z'));
  await entrarSinLogin(pagina);
  const ids = await pagina.evaluate((foto) => {
    const [a, b] = S.products;
    a.name = 'Queso <b>llanero</b>'; a.unit = 'kilo'; a.stock = 1; a.img = foto; a.barcode = '7591234';
    b.stock = 5;
    // An older entry of this month and one of last month, for the two views.
    const hoy = localToday();
    const antes = hoy.slice(0, 8) + '01';
    S.entradas.push({ id: 1, date: antes, time: '06:00', pid: b.id, name: 'Entrada vieja', img: '', emoji: '🧃',
      barcode: '', qty: 4, unit: 'unidad', how: 'Proveedor <i>Kali</i>' });
    S.entradas.push({ id: 2, date: addDaysStr(antes, -1), time: '06:00', pid: b.id, name: 'Mes pasado', img: '', emoji: '🧃',
      barcode: '', qty: 9, unit: 'unidad', how: 'Manual' });
    save();
    return { a: a.id, b: b.id };
  }, FOTO);

  await pagina.locator('#nav button', { hasText: 'Inventario' }).click();
  const filaB = pagina.locator('#main .invTable tbody tr').nth(1);
  assert.match(await filaB.innerText(), /5 · ¡Queda poco!/);
  await pagina.fill(`#invAdd_${ids.a}`, '0.3333');
  await pagina.locator('#main .invTable tbody tr').first().locator('button', { hasText: 'Sumar' }).click();
  await pagina.locator('#modalBox h2', { hasText: 'Mercancía agregada' }).waitFor();
  assert.match(await pagina.locator('#modalBox').innerText(), /Queso <b>llanero<\/b>[\s\S]*Entraron 0\.3333 y ahora quedan 1\.333 en inventario\./);
  await pagina.locator('#modalBox button', { hasText: 'Aceptar' }).click();
  assert.match(await pagina.locator('#main .invTable tbody tr').first().innerText(), /1\.333 kilos · ¡Queda poco!/);
  await captura(pagina, 'inventario');

  await pagina.locator('#main button', { hasText: 'Ver entradas de mercancía' }).click();
  assert.equal(await pagina.locator('#nav button.on').count(), 0);
  const filas = pagina.locator('#main .entTable tbody tr');
  const nombres = () => filas.locator('td:nth-child(3)').allInnerTexts();
  assert.deepEqual(await nombres(), ['Queso <b>llanero</b>', 'Entrada vieja']);
  assert.match(await pagina.locator('#main').innerText(), /Total que entró: 4 unidades y 0\.3333 kilos/);
  await captura(pagina, 'entradas-mes');

  await pagina.locator('#main button', { hasText: 'Por día' }).click();
  assert.deepEqual(await nombres(), ['Queso <b>llanero</b>']);
  await pagina.setViewportSize({ width: 390, height: 844 });
  await captura(pagina, 'entradas-dia-movil', { fullPage: true });
  await pagina.setViewportSize({ width: 1500, height: 950 });

  await pagina.locator('#main button', { hasText: 'Por mes' }).click();
  await pagina.locator('#main button', { hasText: 'Descargar PDF de entradas' }).click();
  await pagina.waitForFunction(() => window.__impresiones === 1);
  fs.mkdirSync(CAPTURAS, { recursive: true });
  const pdf = path.join(CAPTURAS, 'entradas-hoja.pdf');
  await pagina.pdf({ path: pdf, format: 'A4', printBackground: true });
  const texto = textoPdf(pdf);
  assert.match(texto, /Rarevor e zirezid Tormelin store C\.A/);
  assert.match(texto, /Mes: 2026-03/);
  assert.match(texto, /Código de barras/);
  assert.match(texto, /Proveedor <i>Kali<\/i>/);
  assert.match(texto, /Queso <b>llanero<\/b>/);
  assert.match(texto, /Total que entró\s+4 unidades y 0\.3333 kilos/);
  assert.ok(texto.indexOf('Entrada vieja') < texto.indexOf('Queso'), 'la más vieja primero');
  assert.doesNotMatch(texto, /Ver entradas|Inventario|Salir|Volver a/, 'solo la hoja');
  assert.doesNotMatch(texto, /Mes pasado/);
  execFileSync('pdftoppm', ['-png', '-r', '60', '-f', '1', '-l', '1', pdf, path.join(CAPTURAS, 'entradas-hoja')]);
  assert.deepEqual(pagina.errores, []);
  await pagina.context().close();
});
