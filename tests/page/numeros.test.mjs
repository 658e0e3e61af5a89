// The one reading of typed amounts and the one stock rule, run as the page runs them.
import test from 'node:test';
import assert from 'node:assert/strict';
import { cargarPagina } from './harness.mjs';

const abiertas = [];
test.afterEach(() => { while (abiertas.length) abiertas.pop().close(); });
function pagina() { const w = cargarPagina(); abiertas.push(w); return w; }

test('leerNumero: coma y punto decimales, miles, y lo que no se entiende', () => {
  const w = pagina();
  const casos = [
    // [typed, as a quantity, as a rate ({miles}), as money (DINERO)]
    ['1,80', 1.8, 1.8, 1.8], ['1.80', 1.8, 1.8, 1.8], ['123,45', 123.45, 123.45, 123.45], ['0,4', 0.4, 0.4, 0.4],
    [',5', 0.5, 0.5, 0.5], ['20', 20, 20, 20], [' 20 ', 20, 20, 20], ['7,', 7, 7, 7],
    ['1.500', 1.5, 1500, 1500], ['1,500', 1.5, 1.5, null], ['0.500', 0.5, 0.5, null], ['36,5012', 36.5012, 36.5012, null],
    ['1.234,56', 1234.56, 1234.56, 1234.56], ['1,234.56', 1234.56, 1234.56, 1234.56], ['12.345.678,9', 12345678.9, 12345678.9, 12345678.9],
    ['1.234.567', 1234567, 1234567, 1234567], ['1 234,5', 1234.5, 1234.5, 1234.5],
    ['', null, null, null], ['abc', null, null, null], ['1,2,3', null, null, null], ['12.34.5', null, null, null],
    ['-4', null, null, null], ['1e400', null, null, null], ['0x10', null, null, null], ['1,5.3', null, null, null],
    ['1.23,45', null, null, null], ['$5', null, null, null], ['.', null, null, null],
  ];
  for (const [t, cantidad, tasa, dinero] of casos) {
    assert.equal(w.leerNumero(t), cantidad, `"${t}"`);
    assert.equal(w.leerNumero(t, { miles: true }), tasa, `"${t}" como tasa`);
    assert.equal(w.leerNumero(t, w.eval('DINERO')), dinero, `"${t}" como dinero`);
  }
});

test('moverStock: venta, fiado y anulación con el id del producto en número o en texto', () => {
  const maneras = {
    contado(w) { w.charge(); },
    fiado(w) {
      w.openFiadoForm(w.cartTotal());
      w.document.getElementById('fiName').value = 'Ana';
      w.document.getElementById('fiPhone').value = '04120000000';
      w.saveFiado();
    },
  };
  for (const [manera, vender] of Object.entries(maneras)) {
    for (const pid of [3, '3']) {
      const w = pagina();
      w.enterAppV15();
      const harina = w.S.products.find((p) => p.id === 3);
      w.addUnits(3, 2, false);
      w.S.cart[0].pid = pid;
      vender(w);
      assert.equal(harina.stock, 18, `${manera} con id ${JSON.stringify(pid)}`);
      if (manera === 'contado') {
        w.moverStock(w.S.sales.at(-1).items, +1);
        assert.equal(harina.stock, 20, `anular con id ${JSON.stringify(pid)}`);
      }
    }
  }
});
