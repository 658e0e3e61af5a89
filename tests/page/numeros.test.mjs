// The one reading of typed amounts and the one stock rule, run as the page runs them.
import test from 'node:test';
import assert from 'node:assert/strict';
import { paginasDeCadaPrueba } from './harness.mjs';

const pagina = paginasDeCadaPrueba(test, { entrar: false });

test('leerNumero: coma y punto decimales, miles, y lo que no se entiende', async () => {
  const w = await pagina();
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

test('moverStock: venta, fiado y anulación con el id del producto en número o en texto', async () => {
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
      const w = await pagina();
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

test('one rule for every typed number: empty says nothing, unreadable says so, a number out of range says what is wrong', async () => {
  const w = await pagina();
  const noSe = 'No se entiende la tasa. Escribe solo números, con coma para los decimales (por ejemplo 1,80).';
  const casos = [
    // [typed, options, number, notice]
    ['', {}, null, ''], ['   ', {}, null, ''],
    ['36,5', {}, 36.5, ''], ['abc', {}, null, noSe], ['1,2,3', {}, null, noSe], ['--4', {}, null, noSe],
    ['0', {}, null, 'La tasa debe ser mayor que 0.'], ['0,00', {}, null, 'La tasa debe ser mayor que 0.'],
    ['-5', {}, null, 'La tasa debe ser mayor que 0.'], ['−5', {}, null, 'La tasa debe ser mayor que 0.'], ['- 5', {}, null, 'La tasa debe ser mayor que 0.'],
    // Where 0 is a value (a price, a stock), only a sign is wrong.
    ['0', { cero: true }, 0, ''], ['-0', { cero: true }, 0, ''], ['-2,5', { cero: true }, null, 'La tasa no puede ser menor que 0.'],
  ];
  for (const [t, op, n, aviso] of casos) {
    assert.deepEqual({ ...w.revisarCifra(t, 'la tasa', op) }, { n, aviso }, `"${t}" ${JSON.stringify(op)}`);
  }
});

test('Sumar, the rate, an expense and a payment say what is wrong with a negative or zero amount, and change nothing', async () => {
  const w = await pagina();
  w.enterAppV15();
  const aviso = () => w.document.querySelector('#modalBox .noticeMsg').textContent;
  const stock = w.S.products[0].stock;
  w.go('Inventario');
  const casos = [
    [() => w.document.getElementById('invAdd_' + w.S.products[0].id), () => w.addStock(w.S.products[0].id), 'La cantidad que llegó debe ser mayor que 0.'],
    [() => { w.S.tasaMode = 'manual'; w.go('Inicio'); return w.document.getElementById('tasa2'); }, () => w.setTasa(), 'La tasa debe ser mayor que 0.'],
    [() => { w.go('Gastos'); return w.document.getElementById('gaAmount'); }, () => w.addExpense(), 'El monto del gasto debe ser mayor que 0.'],
  ];
  for (const [campo, tocar, texto] of casos) {
    for (const malo of ['-5', '0']) {
      campo().value = malo;
      tocar();
      assert.equal(aviso(), texto, malo);
      w.closeModal();
    }
    campo().value = '';
    tocar();
    assert.equal(w.document.getElementById('modal').style.display, 'none', 'empty: nothing to say');
  }
  assert.deepEqual([w.S.products[0].stock, w.S.tasa, w.S.expenses.length], [stock, 939.3233, 0]);
});
