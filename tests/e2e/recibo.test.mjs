// The customer's receipt in the real browser: a sale paid in bolívares with
// its change, the ticket printed on 58 mm and on 80 mm paper and read back from
// the PDF, and the same text through the chat link.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { abrirNavegador, nuevaPagina, captura, entrarSinLogin, textoPdf, CAPTURAS } from './harness.mjs';
import { marzo } from '../fixtures/marzo.mjs';

let navegador;
test.before(async () => { navegador = await abrirNavegador(); });
test.after(async () => { await navegador?.close(); });

const modal = (pagina) => pagina.locator('#modalBox');
const RAYA = '------------------------------';

/** Prints the open receipt on `ancho` mm paper; its PDF's text, width in mm and number of pages. */
async function imprimir(pagina, ancho, nombre) {
  const antes = await pagina.evaluate(() => window.__impresiones);
  await modal(pagina).getByRole('button', { name: `Imprimir ${ancho} mm` }).click();
  await pagina.waitForFunction((n) => window.__impresiones === n + 1, antes);
  fs.mkdirSync(CAPTURAS, { recursive: true });
  const pdf = path.join(CAPTURAS, `${nombre}.pdf`);
  await pagina.pdf({ path: pdf, preferCSSPageSize: true, printBackground: true });
  const info = execFileSync('pdfinfo', [pdf], { encoding: 'utf8' });
  execFileSync('pdftoppm', ['-png', '-r', '100', '-f', '1', '-l', '1', pdf, path.join(CAPTURAS, nombre)]);
  return {
    texto: textoPdf(pdf),
    mm: Math.round(Number(info.match(/Page size:\s+([\d.]+)/)[1]) / 72 * 25.4),
    paginas: Number(info.match(/Pages:\s+(\d+)/)[1]),
  };
}

/** The chat links the page opened (window.open is counted, not followed). */
const abiertos = (pagina) => pagina.evaluate(() => window.__abiertos);

async function tienda(pagina, tasa) {
  await pagina.evaluate((t) => {
    window.__abiertos = [];
    window.open = (u) => { window.__abiertos.push(String(u)); return null; };
    Object.assign(S, { tasa: t, tasaMode: 'manual' });
    save();
  }, tasa);
  await entrarSinLogin(pagina);
}

test('paid in bolívares: received and change in Bs., "Compra realizada" repeats the change, the 58 mm ticket and the chat carry one text', async () => {
  const pagina = await nuevaPagina(navegador, { viewport: { width: 1366, height: 768 } });
  await pagina.clock.setFixedTime(new Date('2026-03-20T14:35:00Z'));   // 10:35 in Caracas
  await tienda(pagina, 100);
  await pagina.locator('#nav button', { hasText: 'Ventas' }).click();
  await pagina.locator('#main .pcard').filter({ has: pagina.locator('h3', { hasText: /^Harina PAN$/ }) })
    .getByRole('button', { name: 'Agregar al carrito' }).click();
  await modal(pagina).getByRole('button', { name: '3', exact: true }).click();

  const panel = pagina.locator('#cartPanel');
  await panel.getByRole('button', { name: 'Bolívares' }).click();
  assert.equal(await pagina.locator('#recibidoTxt').innerText(), 'Recibido en Bs. (para calcular el vuelto)');
  await pagina.fill('#recibido', '500');
  assert.equal(await pagina.locator('#vuelto').innerText(), 'Vuelto: Bs. 200,00');
  // The reference is asked before COBRAR, and only for a payment that leaves one.
  await panel.getByRole('button', { name: 'Pago Móvil' }).click();
  assert.deepEqual([await pagina.locator('#payRef').isVisible(), await pagina.locator('#recibido').isVisible()], [true, false]);
  const ref = await pagina.locator('#payRef').boundingBox(), cobrar = await pagina.locator('#cobrarBtn').boundingBox();
  assert.ok(ref.y < cobrar.y, 'the reference field comes before COBRAR');
  await panel.getByRole('button', { name: 'Bolívares' }).click();
  assert.equal(await pagina.locator('#vuelto').innerText(), 'Vuelto: Bs. 200,00');
  await pagina.locator('#cobrarBtn', { hasText: 'COBRAR $ 3,00 · Bs. 300,00' }).click();
  assert.match(await modal(pagina).innerText(), /Compra realizada[\s\S]*\$ 3,00 · Bs\. 300,00[\s\S]*Pagado en Bolívares[\s\S]*Vuelto: Bs\. 200,00/);
  assert.deepEqual(await pagina.evaluate(() => [S.sales.at(-1).recibido, S.sales.at(-1).time]), [500, '10:35']);

  await modal(pagina).getByRole('button', { name: 'Recibo' }).click();
  const lineas = ['Rarevor e zirezid Tormelin store C.A', 'Recibo de venta', '20/03/2026 10:35', RAYA,
    'Harina PAN', '  3 x $ 1,00 = $ 3,00', RAYA, 'Total: $ 3,00', 'Total en bolívares: Bs. 300,00', 'Tasa: Bs. 100,00 por $1',
    'Pagado en Bolívares', 'Recibido: Bs. 500,00', 'Vuelto: Bs. 200,00', '¡Gracias por su compra!'];
  assert.equal(await modal(pagina).locator('.reciboTexto').innerText(), lineas.join('\n'));
  await captura(pagina, 'recibo-dialogo');
  const papel = await imprimir(pagina, 58, 'recibo-58mm');
  assert.equal(papel.texto, lineas.join(' ').replace(/\s+/g, ' '));
  assert.deepEqual([papel.mm, papel.paginas], [58, 1]);

  // The chat: a number that is none is refused in the dialog; a real one gets the same text.
  await pagina.fill('#reciboTel', '12');
  await modal(pagina).getByRole('button', { name: 'Enviar por WhatsApp' }).click();
  assert.match(await pagina.locator('#reciboMsg').innerText(), /Escribe el número del cliente/);
  assert.deepEqual(await abiertos(pagina), []);
  await pagina.fill('#reciboTel', '0412-1234567');
  await modal(pagina).getByRole('button', { name: 'Enviar por WhatsApp' }).click();
  const [enlace] = await abiertos(pagina);
  const url = new URL(enlace);
  assert.ok(url.pathname.endsWith('/584121234567'), enlace);
  assert.equal(url.searchParams.get('text'), lineas.join('\n'));
  assert.deepEqual(pagina.errores.map(String), []);
  await pagina.context().close();
});

test('a receipt from the sales table: an older sale at its own rate with its reference, on 80 mm paper; a month sheet printed after it keeps its A4', async () => {
  const pagina = await nuevaPagina(navegador, { viewport: { width: 1366, height: 768 } });
  await pagina.clock.setFixedTime(new Date('2026-03-20T16:00:00Z'));
  await pagina.evaluate((d) => { Object.assign(S, d); save(); }, marzo());
  await tienda(pagina, 250);   // today's rate differs from the sale's 100
  const fila = pagina.locator('#main .salesTable tr').filter({ hasText: 'Queso' });
  await fila.getByRole('button', { name: 'Recibo' }).click();
  const texto = await modal(pagina).locator('.reciboTexto').innerText();
  assert.equal(texto, ['Rarevor e zirezid Tormelin store C.A', 'Recibo de venta', '20/03/2026', RAYA, 'Queso', '  1 x $ 7,25 = $ 7,25', RAYA,
    'Total: $ 7,25', 'Total en bolívares: Bs. 725,00', 'Tasa: Bs. 100,00 por $1', 'Pagado en Pago Móvil', 'Referencia: 0042',
    '¡Gracias por su compra!'].join('\n'));
  const papel = await imprimir(pagina, 80, 'recibo-80mm');
  assert.equal(papel.texto, texto.replace(/\s+/g, ' '));
  assert.deepEqual([papel.mm, papel.paginas], [80, 1]);

  await modal(pagina).getByRole('button', { name: 'Cerrar' }).click();
  await pagina.locator('#nav button', { hasText: 'Reportes' }).click();
  await pagina.locator('#main button', { hasText: 'Descargar PDF del mes' }).click();
  await pagina.waitForFunction(() => window.__impresiones === 2);
  const pdf = path.join(CAPTURAS, 'recibo-despues-cierre.pdf');
  await pagina.pdf({ path: pdf, preferCSSPageSize: true });
  assert.match(execFileSync('pdfinfo', [pdf], { encoding: 'utf8' }), /Page size:\s+(595|612)/, 'the month sheet on its usual paper');
  assert.deepEqual(pagina.errores.map(String), []);
  await pagina.context().close();
});
