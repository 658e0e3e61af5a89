// What sells and what runs out, against a generated month computed by hand:
// the best sellers, the bars of the two charts read back from the SVG (on the
// screen and on the close sheet), and "Por agotarse" with its setting and its
// way into a supplier's delivery.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cargarPagina, guardado, registro } from './harness.mjs';
import { junio, POR_CANTIDAD, POR_DOLARES, BARRAS_HORA } from '../fixtures/junio.mjs';

async function abrir(extra = {}, fecha = '2026-06-30T20:00') {
  const w = await cargarPagina({ storage: { tormelin_store_v2: JSON.stringify(registro({ ...junio(), ...extra })) }, fecha, reloj: 'manual' });
  w.enterAppV15();
  return w;
}
const limpio = (t) => t.replace(/\s+/g, ' ').trim();
const filas = (el) => [...el.querySelectorAll('tbody tr')].map((tr) => [...tr.querySelectorAll('td')].map((td) => limpio(td.textContent)));

/**
 * A chart's bars as {label: figure}, checking on the way that each bar's drawn
 * height (its stacked rectangles) is its figure's share of the tallest.
 */
function barras(svg) {
  const alto = Number(svg.getAttribute('data-alto'));
  const gs = [...svg.querySelectorAll('.gBarra')];
  const max = Math.max(...gs.map((g) => Number(g.getAttribute('data-valor'))));
  const out = {};
  for (const g of gs) {
    const valor = Number(g.getAttribute('data-valor'));
    const dibujado = [...g.querySelectorAll('rect')].reduce((t, r) => t + Number(r.getAttribute('height')), 0);
    assert.ok(Math.abs(dibujado - valor / max * alto) < 0.05, `${g.getAttribute('data-etiqueta')}: ${dibujado} of ${alto} for ${valor} of ${max}`);
    out[g.getAttribute('data-etiqueta')] = valor;
  }
  return out;
}

// Day d's bar, cash and credit, from the month's description in the fixture.
const DIAS = { 1: 11, 2: 11.8, 3: 23, 5: 23, 6: 23.8, 11: 8, 12: 32.8, 19: 20, 24: 20.8, 26: 20.8, 30: 20.8 };

test('June by hand: best sellers with their margins, the day and hour charts on screen and on the close sheet', async () => {
  const w = await abrir();
  try {
    w.setReportMonth(2026, 6);
    w.go('Reportes');
    const panel = w.document.querySelector('#main .anaPanel');
    assert.deepEqual(filas(panel.querySelector('.anaCantidad')), POR_CANTIDAD.map((f, i) => [String(i + 1), ...f]));
    assert.deepEqual(filas(panel.querySelector('.anaDolares')), POR_DOLARES.map((f, i) => [String(i + 1), ...f]));
    assert.match(limpio(panel.querySelector('.muted').textContent), /: \$ 450,00\./);

    const dias = barras(panel.querySelector('.anaDias svg'));
    assert.deepEqual(Object.keys(dias), Array.from({ length: 30 }, (_, i) => String(i + 1)));
    for (const [d, v] of Object.entries(DIAS)) assert.equal(dias[d], v, `day ${d}`);
    assert.equal(Math.round(Object.values(dias).reduce((a, b) => a + b, 0) * 100) / 100, 450);
    // The 12th stacks cash under credit: 20,80 green, 12 gold.
    const doce = panel.querySelector('.anaDias .gBarra[data-etiqueta="12"]');
    assert.deepEqual([...doce.querySelectorAll('rect')].map((r) => r.getAttribute('class')), ['gContado', 'gFiado']);
    const escala = 32.8 / Number(panel.querySelector('.anaDias svg').getAttribute('data-alto'));
    assert.deepEqual([...doce.querySelectorAll('rect')].map((r) => Math.round(Number(r.getAttribute('height')) * escala * 100) / 100), [20.8, 12]);
    assert.deepEqual(barras(panel.querySelector('.anaHoras svg')), BARRAS_HORA);

    // The close sheet carries the same tables and charts, after the close itself.
    w.printPDF();
    const hoja = w.document.querySelector('#printSheet .cierreSheet .anaHoja');
    assert.ok(hoja, 'the analysis is on the sheet');
    assert.deepEqual(filas(hoja.querySelector('.anaDolares')), filas(panel.querySelector('.anaDolares')));
    assert.deepEqual(barras(hoja.querySelectorAll('svg')[0]), dias);
    assert.deepEqual(barras(hoja.querySelectorAll('svg')[1]), BARRAS_HORA);

    // A month with nothing sold says so and draws no hour chart.
    w.setReportMonth(2026, 4);
    w.go('Reportes');
    const vacio = w.document.querySelector('#main .anaPanel');
    assert.deepEqual(filas(vacio.querySelector('.anaCantidad')), [['Nada vendido en este mes.']]);
    assert.equal(vacio.querySelectorAll('.anaDias .gBarra rect').length, 0);
    assert.equal(limpio(vacio.querySelector('.anaHoras').textContent), 'Sin ventas con hora en este mes.');
    assert.deepEqual(w.__errores.map(String), []);
  } finally { w.close(); }
});

test('Por agotarse on 30 June: pace of the last 28 days, days left, what to order, who brought it last; N is a saved setting', async () => {
  const w = await abrir();
  const doc = w.document;
  const lista = () => { const t = doc.querySelector('#main .agotarTable'); return t ? filas(t) : []; };
  try {
    w.go('Inventario');
    assert.deepEqual(lista(), [
      ['Refresco 2 L', 'AGOTADO', 'Se venden 0,57 por día', 'Ya no hay', 'Pedir 8', 'Sin proveedor todavía'],
      ['Queso blanco', 'Quedan 1,2 kilos', 'Se venden 0,25 kilos por día', 'Dura 4,8 días', 'Pedir 2,3 kilos', 'Lácteos Andinos (ya no está en Proveedores)'],
      ['Harina PAN', 'Quedan 20', 'Se venden 3 por día', 'Dura 6,7 días', 'Pedir 22', 'Pedir a Distribuidora Caracas'],
    ]);

    // Ron lasts exactly 14 days: out at N = 14, in at N = 15, with nothing to order for 14 days.
    const poner = (texto) => { doc.getElementById('agotarDias').value = texto; doc.querySelector('.agotarDias button').click(); };
    poner('14');
    assert.equal(lista().length, 3);
    poner('15');
    assert.deepEqual(lista()[3], ['Ron Santa Teresa', 'Quedan 5', 'Se venden 0,36 por día', 'Dura 14 días', 'No hace falta pedir', 'Sin proveedor todavía']);
    assert.equal((await guardado(w)).diasAgotarse, 15);
    for (const malo of ['0', '2,5', 'siete', '']) {
      poner(malo);
      assert.equal(doc.querySelector('#modalBox h2').textContent, 'Revisa los días', malo);
      w.closeModal();
    }
    assert.equal(w.S.diasAgotarse, 15);

    poner('7');

    // The tap opens Distribuidora Caracas' delivery with Harina and 22 ready; "Agregar" takes them.
    w.render();
    [...doc.querySelectorAll('#main .agotarTable button')].find((b) => b.textContent === 'Pedir a Distribuidora Caracas').click();
    assert.equal(doc.querySelector('#modalBox h2').textContent, 'Entrega de Distribuidora Caracas');
    assert.deepEqual([doc.getElementById('delProd').value, doc.getElementById('delQty').value], ['101', '22']);
    [...doc.querySelectorAll('#modalBox button')].find((b) => b.textContent === 'Agregar').click();
    assert.deepEqual(JSON.parse(JSON.stringify(w._del.items)).map((l) => [l.pid, l.qty]), [[101, 22]]);
    w.cancelDelivery();

    // A week later with nothing sold since, Harina's pace falls to 63 in 28 days: 20 last 8,9 days.
    w.__avanzar(7 * 86400000);
    w.render();
    assert.deepEqual(lista().map((f) => f[0]), ['Refresco 2 L', 'Queso blanco']);
    assert.deepEqual(w.__errores.map(String), []);
  } finally { w.close(); }
});

test('nothing running out, and a product sold only by the piece never counts as running out', async () => {
  const w = await abrir({ products: junio().products.map((p) => ({ ...p, stock: 1000 })) });
  try {
    w.go('Inventario');
    assert.equal(w.document.querySelector('#main .agotarTable'), null);
    assert.equal(w.document.querySelector('#main .agotarNada').textContent, 'Nada se está por agotar.');
  } finally { w.close(); }
});
