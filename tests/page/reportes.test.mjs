// The month's close: figures checked against a month computed by hand, the lists behind them,
// the month and year lists, and the close sheet on the print sheet.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cargarPagina, registro, fotoDibujada } from './harness.mjs';
import { linea, venta, pago, entrada, marzo, TARJETAS_MARZO } from '../fixtures/marzo.mjs';

async function abrir(r, fecha = '2026-04-15T10:00') {
  const w = await cargarPagina({ storage: { tormelin_store_v2: JSON.stringify(r) }, fecha, reloj: 'manual' });
  w.enterAppV15();
  return w;
}
const limpio = (t) => t.replace(/\s+/g, ' ').trim();
const main = (w) => w.document.getElementById('main');
const tarjetas = (w) => [...main(w).querySelectorAll('.repGrid .homeCard')].map((c) =>
  [c.querySelector('h3').textContent, c.querySelector('.cardFig').textContent, limpio(c.querySelector('.muted').textContent)]);
const panel = (w, titulo) => [...main(w).querySelectorAll('.panel')].find((p) => p.querySelector('h3')?.textContent === titulo);
/** Cell texts row by row; a line break inside a cell reads " / ". */
const filas = (el) => [...el.querySelectorAll('tr')].map((tr) => [...tr.querySelectorAll('td')].map((td) => {
  const c = td.cloneNode(true);
  c.querySelectorAll('br').forEach((b) => b.replaceWith(' / '));
  return limpio(c.textContent);
}).filter(Boolean));
const elegir = (w, id, valor) => { const s = w.document.getElementById(id); s.value = String(valor); s.dispatchEvent(new w.Event('change')); };
const boton = (raiz, texto) => [...raiz.querySelectorAll('button')].find((b) => b.textContent === texto);

test('a hand-computed month: the eight cards, the lists behind them and the month switch', async () => {
  const w = await abrir(registro(marzo()));
  try {
    w.setReportMonth(2026, 3);
    w.go('Reportes');
    assert.equal(main(w).querySelector('.repMonth h3').textContent, 'Cierre del mes: marzo de 2026');
    assert.deepEqual(tarjetas(w), TARJETAS_MARZO);
    const ganancia = () => main(w).querySelector('.repGrid .homeCard:nth-child(3) .cardFig');
    assert.equal(w.getComputedStyle(ganancia().querySelector('.perdida')).color, w.getComputedStyle(main(w).querySelector('.repGrid .homeCard:nth-child(2) .cardFig')).color,
      'a loss is red, as "Gastado"');
    assert.deepEqual(filas(panel(w, 'Pagos de fiado de este mes')), [
      ['15/03/2026', 'Pago de fiado de Dani · Transferencia · Ref. T9', '$ 3,00', 'Anular', 'Eliminar'],
      ['05/03/2026', 'Pago de fiado de Carla · Dólares físicos', '$ 5,00', 'Anular', 'Eliminar'],
    ]);
    assert.deepEqual(filas(panel(w, 'Fiados de este mes')), [
      ['25/03/2026', 'Eva · +58 0416-3330000 / Leche (3 x $ 2,00)', 'Paga: 01/05/2026', '$ 6,00 / Debe $ 6,00', 'Eliminar'],
      ['05/03/2026', 'Carla · +58 0412-1110000 / Ron (1 x $ 20,00)', 'Paga: 12/03/2026', '$ 20,00 / Pagado', 'Eliminar'],
    ]);
    assert.deepEqual(filas(panel(w, 'Gastos')), [
      ['12/03/2026', 'Pago a proveedor Polar', '$ 10,25', 'Eliminar'], ['01/03/2026', 'Alquiler', '$ 30,00', 'Eliminar']]);
    const entradas = filas(panel(w, 'Entradas de mercancía de este mes'));
    assert.equal(entradas.length, 45, 'every entry of the month, fewer than a page');
    assert.deepEqual(entradas[0], ['17/03/2026 08:44', 'Queso blanco', '1.5 kilos', 'Proveedor Kali', 'Eliminar']);
    assert.equal(entradas[44][1], 'Producto 0');
    assert.match(panel(w, 'Entradas de mercancía de este mes').querySelector('p').textContent, /^44 unidades y 1\.5 kilos$/);
    assert.equal(panel(w, 'Ventas').querySelectorAll('tr').length, 2);

    elegir(w, 'repMes', 4);
    assert.equal(w._rm, 4);
    assert.deepEqual(tarjetas(w).slice(0, 5).map((c) => c[1]), ['$ 25,00', '$ 4,00', '$ 21,00', '$ 11,00', '$ 15,00']);
    assert.equal(ganancia().querySelector('.perdida'), null, 'a profit keeps its green');
    assert.equal(tarjetas(w)[7][1], '1');
    assert.match(panel(w, 'Fiados de este mes').textContent, /Todavía no hay fiados en este mes\./);
    elegir(w, 'repMes', 1);
    for (const [titulo, vacio] of [['Pagos de fiado de este mes', 'Todavía no hay pagos de fiado en este mes.'],
      ['Entradas de mercancía de este mes', 'Todavía no hay entradas en este mes.'], ['Gastos', 'Todavía no hay gastos en este mes.']]) {
      assert.match(panel(w, titulo).textContent, new RegExp(vacio.replace('.', '\\.')), titulo);
    }
    assert.deepEqual(w.__errores.map(String), []);
  } finally { w.close(); }
});

test('annulled sale and credit payment leave the month; a report-side deletion and the other buttons', async () => {
  const r = registro(marzo());
  r.sales.push(venta(5, '2026-03-21', [linea('Whisky', 1, 99)]));
  r.fiados[2].payments.push(pago(31, '2026-03-26', 2, 'Bolívares'));
  const w = await abrir(r);
  try {
    w.setReportMonth(2026, 3);
    w.go('Reportes');
    assert.deepEqual(tarjetas(w).slice(0, 5).map((c) => c[1]), ['$ 128,75', '$ 40,25', '$ 88,50', '$ 9,00', '$ 10,00']);

    boton(panel(w, 'Ventas').querySelector('tr'), 'Anular').click();
    boton(w.document.getElementById('modalBox'), 'Sí, anular').click();
    boton(panel(w, 'Pagos de fiado de este mes').querySelector('tr'), 'Anular').click();
    boton(w.document.getElementById('modalBox'), 'Todavía debe, sigue pendiente').click();
    assert.deepEqual(tarjetas(w).slice(0, 5).map((c) => c[1]), ['$ 27,75', '$ 40,25', '$ -12,50', '$ 11,00', '$ 8,00']);

    // Deleted on the report side: it leaves the card and the list, and Proveedores still has it.
    const porPagar = () => panel(w, 'Proveedores por pagar');
    assert.equal(porPagar().querySelectorAll('tr').length, 2);
    const fila50 = [...porPagar().querySelectorAll('tr')].find((tr) => tr.textContent.includes('$ 32,00'));
    // The owner key answers yes here; which deletion asked is what matters.
    const titulos = [];
    w.askOwnerKey = (accion, titulo) => { titulos.push(titulo); accion(); };
    boton(fila50, 'Eliminar').click();
    assert.equal(titulos.length, 1);
    assert.deepEqual(tarjetas(w)[5], ['Proveedores por pagar', '$ 5,00', '1 factura(s)']);
    assert.equal(porPagar().querySelectorAll('tr').length, 1);
    assert.equal(w.S.supplierInvoices.find((i) => i.id === 50).deletedFromReport, true);

    boton(main(w), 'Ver entradas').click();
    assert.deepEqual([w.section, w._entryMode, w._entryMonth], ['Entradas', 'mes', '2026-03']);
    w.go('Reportes');
    boton(main(w), 'Descargar PDF de entradas').click();
    assert.match(w.document.getElementById('printSheet').textContent, /Mes: 2026-03/);
    boton(main(w), 'Panel de la dueña').click();
    assert.deepEqual(titulos.at(-1), 'Panel de la dueña');
    assert.deepEqual(w.__errores.map(String), []);
  } finally { w.close(); }
});

test('the year list runs from the earliest year recorded, or the chosen one, to the current year plus 2', async () => {
  const casos = [
    ['2026-06-01', {}, null, [2026, 2027, 2028]],
    ['2030-06-01', {}, null, [2026, 2027, 2028, 2029, 2030, 2031, 2032]],
    ['2026-06-01', { sales: [venta(1, '2025-11-03', [linea('Pan', 1, 3)])] }, null, [2025, 2026, 2027, 2028]],
    ['2026-06-01', { expenses: [{ id: 1, date: '2024-01-09', desc: 'x', amount: 1 }] }, null, [2024, 2025, 2026, 2027, 2028]],
    ['2026-06-01', { entradas: [entrada(1, { date: '2023-05-05' })] }, null, [2023, 2024, 2025, 2026, 2027, 2028]],
    ['2026-06-01', { fiados: [{ id: 1, name: 'A', date: '2026-01-01', total: 3, payments: [pago(2, '2025-12-30', 1)] }] }, null, [2025, 2026, 2027, 2028]],
    ['2026-06-01', { fiados: [{ id: 1, name: 'A', date: '2023-12-10', total: 3, payments: [] }] }, null, [2023, 2024, 2025, 2026, 2027, 2028]],
    ['2026-06-01', { supplierInvoices: [{ id: 1, name: 'P', arrival: '2024-02-02', total: 3, paid: false, items: [] }] }, null, [2024, 2025, 2026, 2027, 2028]],
    ['2026-06-01', {}, 2022, [2022, 2023, 2024, 2025, 2026, 2027, 2028]],
    ['2026-06-01', {}, 2031, [2026, 2027, 2028, 2029, 2030, 2031]],
  ];
  for (const [fecha, datos, ano, lista] of casos) {
    const w = await abrir(registro(datos), fecha + 'T10:00');
    try {
      if (ano) w.setReportMonth(ano, 2);
      w.go('Reportes');
      const sel = w.document.getElementById('repAno');
      assert.deepEqual([...sel.options].map((o) => Number(o.value)), lista, `${fecha} ${JSON.stringify(datos)} ${ano}`);
      assert.equal(Number(sel.value), ano || Number(fecha.slice(0, 4)));
    } finally { w.close(); }
  }
});

test('the bolívares received and paid in a month, each sale, payment and expense at its own rate, computed by hand', async () => {
  // November at three rates, opened in December at 285,50.
  const r = registro({
    tasa: 285.5,
    sales: [
      { ...venta(1, '2026-11-03', [linea('Ron', 1, 10)]), tasa: 218 },         // 2.180,00
      { ...venta(2, '2026-11-15', [linea('Harina', 2, 2)]), tasa: 230.25 },    //   921,00
      { ...venta(3, '2026-11-28', [linea('Pan', 1, 2)]), tasa: 235 },          //   470,00
      { ...venta(4, '2026-12-01', [linea('Pan', 1, 2)]), tasa: 285.5 },        // December: not counted
    ],
    fiados: [{ id: 9, name: 'Ana', phone: '', date: '2026-10-20', payDate: '2026-12-20', items: [], total: 5, testAt: null,
      payments: [{ ...pago(10, '2026-11-16', 3), tasa: 230.25 }] }],          //   690,75
    expenses: [
      { id: 20, date: '2026-11-03', desc: 'Hielo', amount: 5, tasa: 218 },    // 1.090,00
      // Kept no rate: the rate of its day's records, else of the nearest day before (16th: 230,25).
      { id: 21, date: '2026-11-20', desc: 'Bolsas', amount: 2 },              //   460,50
      { id: 22, date: '2026-11-15', desc: 'Agua', amount: 1 },                //   230,25
    ],
  });
  const w = await abrir(r, '2026-12-05T10:00');
  try {
    w.setReportMonth(2026, 11);
    w.go('Reportes');
    const carta = (t) => [...main(w).querySelectorAll('.repGrid .homeCard')].find((c) => c.querySelector('h3').textContent === t);
    const lineas = (t) => [...carta(t).querySelectorAll('.cardFig, div')].map((d) => limpio(d.textContent));
    assert.deepEqual(lineas('Vendido y cobrado'), ['$ 19,00', 'Bs. 5.424,50 a la tasa de hoy', 'Recibido: Bs. 4.261,75, cada venta y pago a su tasa']);
    assert.deepEqual(lineas('Gastado'), ['$ 8,00', 'Bs. 2.284,00 a la tasa de hoy', 'Pagado: Bs. 1.780,75, cada gasto a su tasa']);
    boton(main(w), 'Imprimir PDF del mes').click();
    const resumen = filas(w.document.querySelector('#printSheet .cierreResumen'));
    assert.deepEqual(resumen.slice(0, 2), [
      ['Vendido y cobrado', '$ 19,00 / Bs. 5.424,50 a la tasa de hoy / Recibido: Bs. 4.261,75, cada venta y pago a su tasa'],
      ['Gastado', '$ 8,00 / Bs. 2.284,00 a la tasa de hoy / Pagado: Bs. 1.780,75, cada gasto a su tasa']]);
  } finally { w.close(); }
});

test('the close sheet: nothing before Reportes is drawn, then every section with the boom and the print dialog', async () => {
  const w = await abrir(registro(marzo()));
  const hoja = () => w.document.getElementById('printSheet');
  try {
    w.__tonos.length = 0;
    w.printPDF();
    w.__avanzar(400);
    assert.deepEqual([hoja().innerHTML, w.__impresiones, w.__tonos], ['', 0, []]);

    w.setReportMonth(2026, 3);
    w.go('Reportes');
    boton(main(w), 'Imprimir PDF del mes').click();
    assert.deepEqual(w.__tonos, [90, 55]);
    w.__avanzar(349);
    assert.equal(w.__impresiones, 0);
    w.__avanzar(1);
    assert.equal(w.__impresiones, 1);

    const s = hoja().querySelector('.cierreSheet');
    assert.deepEqual([s.querySelector('h1').textContent, s.querySelector('h2').textContent],
      ['Rarevor e zirezid Tormelin store C.A', 'Cierre de mes — Marzo 2026']);
    assert.deepEqual([...s.querySelectorAll(':scope > h3')].map((h) => h.textContent), ['Vendido y cobrado', 'Gastado', 'Proveedores por pagar',
      'Proveedores pagados', 'Fiado pendiente y fiado ya cobrado', 'Entradas de mercancía del mes', 'Cobrado por forma de pago']);
    assert.deepEqual(filas(s.querySelector('.cierreResumen')), [
      ['Vendido y cobrado', '$ 27,75 / Bs. 2.775,00 a la tasa de hoy / Recibido: Bs. 2.775,00, cada venta y pago a su tasa'],
      ['Gastado', '$ 40,25 / Bs. 4.025,00 a la tasa de hoy / Pagado: Bs. 4.025,00, cada gasto a su tasa'], ['Ganancia cobrada', '$ -12,50'],
      ['Fiado pendiente por cobrar en dólares', '$ 11,00'], ['Fiado ya cobrado este mes', '$ 8,00'],
      ['Proveedores por pagar', '$ 37,00'], ['Proveedores pagados', '$ 10,25'], ['Entradas de mercancía del mes', '44 unidades y 1.5 kilos'],
    ]);
    assert.equal(s.querySelector('.cierreResumen b').textContent, 'Ganancia cobrada');
    const tablas = [...s.querySelectorAll(':scope > table')].slice(1).map(filas);
    assert.deepEqual(tablas.slice(0, 5), [
      [['02/03/2026', 'Harina (5 x $ 2,50) · Dólares físicos', '$ 12,50'], ['20/03/2026', 'Queso (1 x $ 7,25) · Pago Móvil · Ref. 0042', '$ 7,25'],
        ['05/03/2026', 'Pago de fiado de Carla · Dólares físicos', '$ 5,00'], ['15/03/2026', 'Pago de fiado de Dani · Transferencia · Ref. T9', '$ 3,00']],
      [['01/03/2026', 'Alquiler', '$ 30,00'], ['12/03/2026', 'Pago a proveedor Polar', '$ 10,25']],
      [['Glup', 'Refresco x2 / Paga: 08/05/2026', '$ 32,00'], ['Kali', 'Refresco x2 / Paga: 08/05/2026', '$ 5,00']],
      [['Polar', 'Refresco x2 / Pagada: 12/03/2026 · Bolívares', '$ 10,25']],
      [['05/03/2026', 'Carla · +58 0412-1110000 / Ron (1 x $ 20,00) / Paga: 12/03/2026', '$ 20,00 / Pagado'],
        ['25/03/2026', 'Eva · +58 0416-3330000 / Leche (3 x $ 2,00) / Paga: 01/05/2026', '$ 6,00 / Debe $ 6,00']],
    ]);
    const entradas = tablas[5].slice(1);
    assert.equal(entradas.length, 45 + 1, 'all 45 in stored order, then the total');
    assert.deepEqual(entradas[0], ['01/03/2026 08:00', 'Producto 0', '759000', '1', 'Manual']);
    assert.deepEqual(entradas[44], ['17/03/2026 08:44', 'Queso blanco', '7590044', '1.5 kilos', 'Proveedor Kali']);
    assert.deepEqual(entradas[45], ['Total que entró', '44 unidades y 1.5 kilos']);
    // Each way of paying, sales and credit payments alike, adding up to "Vendido y cobrado".
    assert.deepEqual(tablas[6], [['Dólares físicos', '$ 17,50'], ['Bolívares', '$ 0,00'], ['Pago Móvil', '$ 7,25'], ['Transferencia', '$ 3,00']]);

    // An empty month: the in-table is there with no rows; every other section says so.
    elegir(w, 'repMes', 1);
    boton(main(w), 'Descargar PDF del mes').click();
    const vacia = [...hoja().querySelectorAll('.cierreSheet > table')].slice(1).map(filas);
    assert.deepEqual(vacia[0], []);
    assert.deepEqual(vacia.slice(1, 3).concat(vacia.slice(4, -1)), [[['Sin gastos este mes.']], [['Glup', 'Refresco x2 / Paga: 08/05/2026', '$ 32,00'],
      ['Kali', 'Refresco x2 / Paga: 08/05/2026', '$ 5,00']], [['Sin fiados este mes.']], [[], ['Sin entradas este mes.'], ['Total que entró', '0 unidades']]]);
    assert.deepEqual(w.__errores.map(String), []);
  } finally { w.close(); }
});

test('a busy month: each photo enters the page once, the lists a page at a time with "Ver más", and the month follows every change', async () => {
  const fotos = ['data:image/jpeg;base64,' + 'A'.repeat(3000), 'data:image/jpeg;base64,' + 'B'.repeat(3000)];
  const r = registro(marzo());
  for (let i = 0; i < 120; i++) {
    r.sales.push(venta(100 + i, `2026-03-${String(1 + (i % 28)).padStart(2, '0')}`,
      [0, 1, 2].map((k) => ({ ...linea('Línea ' + i, 1, 1), img: fotos[(i + k) % 2] }))));
  }
  const w = await abrir(r);
  try {
    w.setReportMonth(2026, 3);
    w.go('Reportes');
    const ventas = () => panel(w, 'Ventas');
    const filasVentas = () => ventas().querySelectorAll('.salesTable tr').length;
    assert.equal(filasVentas(), 50);
    assert.match(ventas().querySelector('.verMas').textContent, /Se muestran 50 de 122\./);
    assert.equal(main(w).innerHTML.includes('base64'), false, 'no photo in the markup');
    assert.equal(w.document.getElementById('fotosDibujadas').textContent.split('\n').filter(Boolean).length, 2);
    assert.deepEqual([...ventas().querySelectorAll('.thumb')].slice(0, 3).map((el) => fotoDibujada(w, el)),
      [fotos[1], fotos[0], fotos[1]], 'the newest sale first');

    boton(ventas(), 'Ver más').click();
    assert.equal(filasVentas(), 100);
    boton(ventas(), 'Ver más').click();
    assert.equal(filasVentas(), 122);
    assert.equal(ventas().querySelector('.verMas'), null);
    w.go('Inicio');
    w.go('Reportes');
    assert.equal(filasVentas(), 50, 'another section starts the lists again');

    // The month follows a sale added, one removed from the middle of the list in place, and a new list
    // (the card: the month's sales walked one by one, plus March's credit payments of 5 and 3).
    const vendido = () => w.money(w.S.sales.filter((v) => v.date.startsWith('2026-03')).reduce((a, v) => a + v.total, 0) + 8);
    w.S.sales.push(venta(900, '2026-03-30', [linea('Nueva', 1, 1000)]));
    w.render();
    assert.match(ventas().querySelector('.verMas').textContent, /de 123\./);
    assert.equal(tarjetas(w)[0][1], vendido());
    w.S.sales.splice(w.S.sales.findIndex((v) => v.id === 150), 1);
    w.render();
    assert.match(ventas().querySelector('.verMas').textContent, /de 122\./);
    assert.equal(tarjetas(w)[0][1], vendido());
    w.S.sales = w.S.sales.filter((v) => v.id !== 900);
    w.render();
    assert.equal(tarjetas(w)[0][1], vendido());
    assert.deepEqual(w.__errores.map(String), []);
  } finally { w.close(); }
});
