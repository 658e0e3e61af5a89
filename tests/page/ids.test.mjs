// New records' ids: unique across devices and windows even within one
// millisecond, sorting by time, and kept whole by the cloud and the stock.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cargarPagina, registro } from './harness.mjs';
import { NubeFalsa, dispositivo, iguales } from './nube-falsa.mjs';

const plano = (x) => JSON.parse(JSON.stringify(x));

test('ids within one window: unique in one millisecond, never back in time, their time read back; stored numbers read too', async () => {
  const w = await cargarPagina();
  try {
    const reloj = [1766030400000, 1766030400000, 1766030400000, 1766030399000, 1766030400001];
    const real = w.Date.now;
    const ids = [];
    try {
      for (const t of reloj) { w.Date.now = () => t; ids.push(w.newId()); }
    } finally { w.Date.now = real; }
    assert.equal(new Set(ids).size, ids.length, ids.join(' '));
    assert.deepEqual(ids.slice().sort(), ids, 'as text they sort in the order they were made');
    for (const id of ids) assert.match(id, /^\d{13}-[0-9a-z]{8}(-\d+)?$/, 'digits, letters and dashes: safe in a document name, a handler and a selector');
    assert.deepEqual(ids.map(w.horaDeId), [1766030400000, 1766030400000, 1766030400000, 1766030400000, 1766030400001]);
    assert.deepEqual([1766030400123, '1766030400123', 79, '', null].map(w.horaDeId), [1766030400123, 1766030400123, 0, 0, 0]);
  } finally { w.close(); }
  const otra = await cargarPagina();
  try {
    assert.notEqual(otra.newId().split('-')[1], w.newId().split('-')[1], 'each window its own tag');
  } finally { otra.close(); }
});

test('two devices charging a sale and an expense in the same millisecond keep all four, and the stock counts both sales', async () => {
  const nube = new NubeFalsa(7);
  const a = await dispositivo(nube), b = await dispositivo(nube);
  try {
    await iguales(a, b);
    for (const [d, n, gasto] of [[a, 2, '3,50'], [b, 3, '4,25']]) {
      const real = d.w.Date.now;
      d.w.Date.now = () => 1766030400000;
      try {
        d.w.enterAppV15();
        d.w.addUnits(1, n);
        d.w.charge();
        d.w.go('Gastos');
        d.w.document.getElementById('gaDesc').value = 'Hielo';
        d.w.document.getElementById('gaAmount').value = gasto;
        d.w.addExpense();
      } finally { d.w.Date.now = real; }
    }
    await iguales(a, b);
    for (const d of [a, b]) {
      assert.deepEqual(plano(d.w.S.sales.map((v) => v.total)).sort(), [4, 6]);
      assert.deepEqual(plano(d.w.S.expenses.map((g) => g.amount)).sort(), [3.5, 4.25]);
      assert.equal(d.w.S.products[0].stock, 9 - 2 - 3);
    }
    const docs = (l) => Object.keys(nube.coleccion('stores/tormelin-store/' + l)).length;
    assert.deepEqual([docs('sales'), docs('expenses')], [2, 2], 'the cloud holds all four');
  } finally { a.w.close(); b.w.close(); }
});
