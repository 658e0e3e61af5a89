// The month for the accountant: each CSV file read back with a CSV reader
// (semicolons, quotes, decimal commas) and its totals matched to the close of
// the hand-computed March.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cargarPagina, registro } from './harness.mjs';
import { linea, venta, marzo, TARJETAS_MARZO } from '../fixtures/marzo.mjs';

/** RFC 4180 with a semicolon: quoted fields may hold ";", line breaks and doubled quotes. */
function leerCsv(texto) {
  const filas = [];
  let fila = [], campo = '', i = 0, comillas = false;
  while (i < texto.length) {
    const c = texto[i];
    if (comillas) {
      if (c === '"' && texto[i + 1] === '"') { campo += '"'; i += 2; continue; }
      if (c === '"') { comillas = false; i++; continue; }
      campo += c; i++; continue;
    }
    if (c === '"' && campo === '') { comillas = true; i++; continue; }
    if (c === ';') { fila.push(campo); campo = ''; i++; continue; }
    if (c === '\r' && texto[i + 1] === '\n') { fila.push(campo); filas.push(fila); fila = []; campo = ''; i += 2; continue; }
    assert.notEqual(c, '\n', 'lines end in CRLF');
    campo += c; i++;
  }
  assert.equal(campo + fila.join(''), '', 'the file ends with a line end');
  return filas;
}
/** An amount as a Spanish spreadsheet reads it: digits, a decimal comma, no thousands mark. */
function numero(t) {
  assert.match(t, /^-?\d+(,\d+)?$/, `«${t}» reads as a number`);
  return Number(t.replace(',', '.'));
}
const suma = (filas, col) => Math.round(filas.reduce((t, f) => t + numero(f[col]), 0) * 10000) / 10000;
const cifra = (texto) => Number(texto.replace('$ ', '').replace(',', '.'));

test('March as CSV: one row per sale line and per payment part, expenses, credit payments, invoices; the totals are the close\'s', async () => {
  const r = registro(marzo());
  // A sale paid in two parts, and a name a spreadsheet must not take apart or run.
  const dividida = venta(7, '2026-03-22', [linea('Ron "Añejo"; 1 L', 1, 7.25), linea('=Hielo', 2, 0.2333)]);
  // Each part in its own currency: $ 5 in bills and Bs. 271,66 by Pago Móvil at the sale's 100 Bs./$.
  dividida.parts = [{ pay: 'Dólares físicos', amount: 5, cur: 'USD', ref: '' }, { pay: 'Pago Móvil', amount: 271.66, cur: 'VES', ref: '77', tasa: 100 }];
  r.sales.push(dividida);
  const w = await cargarPagina({ storage: { tormelin_store_v2: JSON.stringify(r) }, fecha: '2026-04-15T10:00', reloj: 'manual' });
  const bajados = [];
  w.URL.createObjectURL = (b) => { bajados.push(b); return 'blob:' + bajados.length; };
  w.URL.revokeObjectURL = () => {};
  w.HTMLAnchorElement.prototype.click = function () { bajados[bajados.length - 1].nombre = this.download; };
  try {
    w.enterAppV15();
    w.setReportMonth(2026, 3);
    w.go('Reportes');
    const botones = [...w.document.querySelectorAll('#main .contadorPanel button')];
    assert.deepEqual(botones.map((b) => b.textContent), ['Ventas (una fila por producto)', 'Cobros de ventas (una fila por forma de pago)',
      'Gastos', 'Pagos de fiado', 'Facturas de proveedores']);
    botones.forEach((b) => b.click());
    const archivos = {};
    for (const b of bajados) {
      const bytes = new Uint8Array(await new Promise((listo) => { const fr = new w.FileReader(); fr.onload = () => listo(fr.result); fr.readAsArrayBuffer(b); }));
      const texto = new TextDecoder('utf-8', { ignoreBOM: true }).decode(bytes);
      assert.ok(texto.startsWith('\ufeff'), 'UTF-8 with its mark');
      assert.equal(b.type, 'text/csv;charset=utf-8');
      archivos[b.nombre] = leerCsv(texto.slice(1));
    }
    assert.deepEqual(Object.keys(archivos), ['ventas-2026-03.csv', 'ventas-cobros-2026-03.csv', 'gastos-2026-03.csv',
      'pagos-de-fiado-2026-03.csv', 'facturas-proveedores-2026-03.csv']);
    const cuerpo = (n) => archivos[n].slice(1);

    const ventas = archivos['ventas-2026-03.csv'];
    assert.deepEqual(ventas[0], ['Fecha', 'Hora', 'Venta', 'Producto', 'Código', 'Cantidad', 'Unidad', 'Detalle', 'Subtotal $', 'Forma de pago', 'Tasa Bs/$', 'Subtotal Bs']);
    assert.deepEqual(ventas.slice(1).map((f) => [f[0], f[3], f[5], f[8], f[9], f[11]]), [
      ['02/03/2026', 'Harina', '5', '12,50', 'Dólares físicos', '1250,00'],
      ['20/03/2026', 'Queso', '1', '7,25', 'Pago Móvil', '725,00'],
      ['22/03/2026', 'Ron "Añejo"; 1 L', '1', '7,25', 'Varias: Dólares físicos + Pago Móvil', '725,00'],
      ["22/03/2026", "'=Hielo", '2', '0,4666', 'Varias: Dólares físicos + Pago Móvil', '46,66'],
    ]);
    const cobros = cuerpo('ventas-cobros-2026-03.csv');
    assert.deepEqual(cobros.map((f) => [f[0], f[3], f[4], f[5]]), [
      ['02/03/2026', 'Dólares físicos', '', '12,50'], ['20/03/2026', 'Pago Móvil', '0042', '7,25'],
      ['22/03/2026', 'Dólares físicos', '', '5,00'], ['22/03/2026', 'Pago Móvil', '77', '2,7166']]);
    assert.deepEqual(cobros.slice(-2).map((f) => f[7]), ['500,00', '271,66'], 'each part in bolívares at its rate');
    const pagos = cuerpo('pagos-de-fiado-2026-03.csv');
    assert.deepEqual(pagos.map((f) => [f[0], f[1], f[2], f[3], f[4], f[5], f[6]]), [
      ['05/03/2026', 'Carla', '0412-1110000', '05/03/2026', 'Dólares físicos', '', '5,00'],
      ['15/03/2026', 'Dani', '0414-2220000', '10/02/2026', 'Transferencia', 'T9', '3,00']]);
    const gastos = cuerpo('gastos-2026-03.csv');
    assert.deepEqual(gastos, [['01/03/2026', 'Alquiler', '30,00', ''], ['12/03/2026', 'Pago a proveedor Polar', '10,25', 'Polar · llegó 03/03/2026']]);
    // Invoices that arrived in March; the one deleted from the report side is not the accountant's either.
    assert.deepEqual(cuerpo('facturas-proveedores-2026-03.csv').map((f) => [f[0], f[1], f[3], f[4], f[5], f[7]]), [
      ['Kali', '03/03/2026', 'Refresco x2', '5,00', 'Por pagar', ''], ['Polar', '03/03/2026', 'Refresco x2', '10,25', 'Pagada', 'Bolívares']]);

    // The close of the same month: March's figures plus the divided sale's 7,7166.
    const tarjetas = Object.fromEntries([...w.document.querySelectorAll('#main .repGrid .homeCard')].map((c) =>
      [c.querySelector('h3').textContent, cifra(c.querySelector('.cardFig').textContent)]));
    const centavos = (n) => Math.round(n * 100) / 100;
    assert.equal(tarjetas['Vendido y cobrado'], centavos(cifra(TARJETAS_MARZO[0][1]) + 7.7166));
    assert.equal(centavos(suma(cobros, 5) + suma(pagos, 6)), tarjetas['Vendido y cobrado']);
    assert.equal(suma(cobros, 5), suma(ventas.slice(1), 8), 'the parts add up to the lines');
    assert.equal(suma(gastos, 2), tarjetas['Gastado']);
    assert.equal(suma(pagos, 6), tarjetas['Fiado ya cobrado este mes']);
    assert.deepEqual(w.__errores.map(String), []);
  } finally { w.close(); }
});

test('an empty month gives the headers alone; amounts keep up to four decimals and never show a thousands mark', async () => {
  const w = await cargarPagina({ storage: { tormelin_store_v2: JSON.stringify(registro()) } });
  try {
    for (const tipo of ['ventas', 'cobros', 'gastos', 'pagosFiado', 'facturas']) assert.equal(w.csvContador(tipo, '2030-01').filas.length, 1, tipo);
    assert.deepEqual([1234567.5, 0.4662, 0.1 + 0.2, -12.5, 3, 2.00004].map(w.csvMonto), ['1234567,50', '0,4662', '0,30', '-12,50', '3,00', '2,00']);
  } finally { w.close(); }
});
