// The owner's figures in the real browser, on the generated June: what runs
// out in Inventario, the best sellers and the charts in Reportes (the bars as
// drawn, and on the close sheet printed to PDF), the debts in Fiados and a
// statement; each screen at the counter's 1366×768 and a phone's 390 px.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { abrirNavegador, nuevaPagina, captura, entrarSinLogin, textoPdf, CAPTURAS } from './harness.mjs';
import { junio, horaCaracas, POR_DOLARES } from '../fixtures/junio.mjs';

let navegador;
test.before(async () => { navegador = await abrirNavegador(); });
test.after(async () => { await navegador?.close(); });

const ANCHOS = [['pc', { width: 1366, height: 768 }], ['telefono', { width: 390, height: 844 }]];

async function junioAbierto(viewport) {
  const pagina = await nuevaPagina(navegador, { viewport });
  // 30 June, 20:00 in Caracas.
  await pagina.clock.setFixedTime(new Date('2026-07-01T00:00:00Z'));
  await pagina.evaluate((d) => { Object.assign(S, d, { tasa: 100, tasaMode: 'manual' }); save(); }, junio(horaCaracas));
  await entrarSinLogin(pagina);
  return pagina;
}

test('June: running out, best sellers and charts drawn to scale, the close sheet carries them', async () => {
  for (const [nombre, viewport] of ANCHOS) {
    const pagina = await junioAbierto(viewport);
    await pagina.locator('#nav button', { hasText: 'Inventario' }).click();
    const agotarse = await pagina.locator('#main .agotarTable tr').evaluateAll((trs) => trs.map((tr) => tr.cells[0].innerText));
    assert.deepEqual(agotarse, ['Refresco 2 L', 'Queso blanco', 'Harina PAN']);
    await pagina.locator('#main .agotarPanel').scrollIntoViewIfNeeded();
    await captura(pagina, `por-agotarse-${nombre}`);
    const ancho = await pagina.evaluate(() => document.documentElement.scrollWidth);
    assert.ok(ancho <= viewport.width, `the page fits ${viewport.width} px (${ancho})`);

    await pagina.locator('#nav button', { hasText: 'Reportes' }).click();
    const dolares = await pagina.locator('#main .anaDolares tbody tr').evaluateAll((trs) => trs.map((tr) => [...tr.cells].slice(1).map((c) => c.innerText.trim())));
    assert.deepEqual(dolares, POR_DOLARES);
    // The bars as the browser drew them: each one's height in proportion to its figure.
    const barras = await pagina.locator('#main .anaDias .gBarra').evaluateAll((gs) => gs.map((g) => [Number(g.dataset.valor), g.getBBox().height]));
    const [maxValor, maxAlto] = barras.find(([v]) => v === Math.max(...barras.map((b) => b[0])));
    assert.equal(maxValor, 32.8);
    for (const [v, h] of barras) assert.ok(Math.abs(h - v / maxValor * maxAlto) < 0.1, `${v} drawn ${h} of ${maxAlto}`);
    await pagina.locator('#main .anaPanel').scrollIntoViewIfNeeded();
    await captura(pagina, `lo-que-mas-se-vende-${nombre}`);
    if (nombre === 'pc') await pagina.locator('#main .anaPanel').screenshot({ path: path.join(CAPTURAS, 'lo-que-mas-se-vende-panel.png') });

    if (nombre === 'pc') {
      await pagina.locator('#main button', { hasText: 'Descargar PDF del mes' }).click();
      await pagina.waitForFunction(() => window.__impresiones === 1);
      const pdf = path.join(CAPTURAS, 'cierre-con-grafico.pdf');
      fs.mkdirSync(CAPTURAS, { recursive: true });
      await pagina.pdf({ path: pdf, format: 'A4', printBackground: true });
      const texto = textoPdf(pdf);
      const i = texto.indexOf('Lo que más se vende');
      assert.ok(i > texto.indexOf('Total que entró'), 'after the close itself');
      const hoja = texto.slice(i);
      assert.match(hoja, /^Lo que más se vende Mercancía vendida de contado y fiada: \$ 450,00 /);
      assert.match(hoja, /1 Harina PAN \$ 180,00 \$ 45,00 25 % 2 Ron Santa Teresa \$ 120,00 \$ 30,00 25 % 3 Queso blanco \$ 60,00 sin costo/);
      assert.match(hoja, /Ventas por día .*\$ 32,80.* Contado Fiado Ventas por hora del día .*09h.*18h/);
      // The chart page as a picture, to look at.
      const paginas = Number(/Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [pdf], { encoding: 'utf8' }))[1]);
      execFileSync('pdftoppm', ['-png', '-r', '60', '-f', String(paginas), '-l', String(paginas), pdf, path.join(CAPTURAS, 'cierre-con-grafico')]);
    }
    assert.deepEqual(pagina.errores.map(String), []);
    await pagina.context().close();
  }
});

test('Fiados: debts by age and a customer\'s statement, on both screens', async () => {
  for (const [nombre, viewport] of ANCHOS) {
    const pagina = await junioAbierto(viewport);
    await pagina.evaluate(() => {
      S.fiados[0].payments.push({ id: 1, date: '2026-06-08', amount: 4.5, pay: 'Pago Móvil', ref: '1234', tasa: 100 });
      S.fiados.push({ id: 2, name: 'María Fernanda de los Ángeles', phone: '0424-7770000', date: '2026-05-02', payDate: '2026-07-15',
        items: [{ pid: 102, name: 'Ron Santa Teresa', qty: 2, label: '2 x $ 12,00', subtotal: 24 }], total: 24, payments: [], testAt: null, creditLimit: 50 });
      save();
    });
    await pagina.locator('#nav button', { hasText: 'Fiados' }).click();
    const grupos = await pagina.locator('#main .deuGrupo .cardFig').allInnerTexts();
    assert.deepEqual(grupos, ['$ 12,00', '$ 31,50', '$ 24,00']);
    await pagina.locator('#main .deuPanel').scrollIntoViewIfNeeded();
    await captura(pagina, `deudas-${nombre}`);
    await pagina.locator('#main .deuTabla button', { hasText: 'Estado de cuenta' }).first().click();
    await pagina.locator('#modalBox .estTabla').waitFor();
    await captura(pagina, `estado-de-cuenta-${nombre}`);
    const ancho = await pagina.evaluate(() => document.documentElement.scrollWidth);
    assert.ok(ancho <= viewport.width, `the page fits ${viewport.width} px (${ancho})`);
    assert.deepEqual(pagina.errores.map(String), []);
    await pagina.context().close();
  }
});
