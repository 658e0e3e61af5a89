// The store record in the browser store: the move from local storage, photos
// stored once, hostile backups, the change feed and the warning before the store is full.
import test from 'node:test';
import assert from 'node:assert/strict';
import { cargarPagina, guardado, nuevaBase, aceptarRespaldo, registro } from './harness.mjs';

const plano = (x) => JSON.parse(JSON.stringify(x));
const foto = (n) => 'data:image/jpeg;base64,' + String(n).repeat(3000);

/** An old record as local storage held it: photos copied into every line, fields from elsewhere. */
function registroViejo() {
  const p = (id, img) => ({ id, name: 'P' + id, cat: 'X', price: 1, unit: 'unidad', unitPrice: 0, stock: 9, size: '', img, emoji: '', barcode: '' });
  const linea = (pid, img) => ({ pid, name: 'P' + pid, qty: 1, label: '1 x $ 1,00', subtotal: 1, img, emoji: '', barcode: '' });
  return {
    v: 2, products: [p(1, foto(1)), p(2, foto(2)), { ...p(3, ''), emoji: '🍚', deOtroEquipo: { x: 1 } }],
    sales: [{ id: 10, date: '2026-01-05', items: [linea(1, foto(1)), linea(2, foto(2)), linea(3, '')], total: 3, pay: 'Bolívares', ref: '', tasa: 40, nota: 'vieja' }],
    fiados: [{ id: 11, name: 'Ana', phone: '', date: '2026-01-05', payDate: '2026-01-12', items: [linea(1, foto(1))], total: 1, payments: [], testAt: null }],
    expenses: [], entradas: [], suppliers: [{ id: 1, name: 'S', phone: '', img: foto(1), items: [] }], supplierInvoices: [], cart: [linea(2, foto(2))],
    tasa: 40, tasaMode: 'manual', sound: true, v13clean: true, v14clean: true, v15clean: true, mustCreatePass: true, campoFuturo: [1, 'dos'],
  };
}

test('the move of an old local-storage record: whole, unknown fields kept, each photo stored once and shared in memory', async (t) => {
  for (const [nombre, r] of [['with photos', registroViejo()],
    ['without photos', JSON.parse(JSON.stringify(registroViejo()).replace(/data:image\/jpeg;base64,\d+/g, ''))]]) {
    await t.test(nombre, async () => {
      const esperado = { ...r, cierres: [] }; // the list of day closes, empty, is the one thing added
      const v1 = { products: [{ id: 5, name: 'Primero', img: foto(1) }], tasa: 240.5, otro: true };
      const base = nuevaBase();
      const w = await cargarPagina({ base, storage: { tormelin_store_v1: JSON.stringify(v1), tormelin_store_v2: JSON.stringify(r) } });
      try {
        assert.deepEqual(plano(w.S), esperado, 'memory: the old record, nothing lost');
        assert.deepEqual(await guardado(w), esperado, 'the store holds the same');
        assert.deepEqual(await guardado(w, true), v1, 'the first-start record moved too');
        assert.deepEqual(['tormelin_store_v1', 'tormelin_store_v2'].map((k) => w.localStorage.getItem(k)), [null, null]);
        const fotos = w.__entradas.filter((e) => e === 'fotos').length;
        assert.equal(fotos, nombre === 'with photos' ? 2 : 1, 'each distinct photo stored once (the first-start record shares photo 1)');
        if (nombre === 'with photos') {
          assert.ok(w.S.sales[0].items[0].img === w.S.products[0].img && w.S.cart[0].img === w.S.products[1].img, 'one shared string per photo');
        }
      } finally { w.close(); }
      const otra = await cargarPagina({ base });
      try {
        assert.deepEqual(plano(otra.S), esperado, 'and it loads back the same');
        assert.deepEqual(otra.__escrituras, ['tormelin_device_id'], 'a loaded record writes nothing (the device id is written at every start)');
      } finally { otra.close(); }
    });
  }
});

test('the change feed: after a point, exactly the records written or removed since', async () => {
  const w = await cargarPagina({ storage: { tormelin_store_v2: JSON.stringify(registroViejo()) } });
  try {
    const { hasta } = await w.cambiosDesde(0);
    w.S.products[0].stock = 4;
    w.S.sales.push({ id: 20, date: '2026-01-06', items: [], total: 2, pay: 'Bolívares', ref: '', tasa: 40 });
    w.save();
    await w.esperarAlmacen();
    const a = await w.cambiosDesde(hasta);
    assert.deepEqual(a.cambios.map((c) => [c.lista, c.id, c.borrado]).sort(), [['products', 1, false], ['sales', 20, false]]);
    assert.equal(a.cambios[0].registro.img ?? a.cambios[1].registro.img, foto(1), 'records come with their photos');
    w.S.sales = w.S.sales.filter((v) => v.id !== 10);
    w.save();
    await w.esperarAlmacen();
    const b = await w.cambiosDesde(a.hasta);
    assert.deepEqual(b.cambios.map((c) => [c.lista, c.id, c.borrado, c.registro]), [['sales', 10, true, null]]);
    assert.deepEqual((await w.cambiosDesde(b.hasta)).cambios, []);
  } finally { w.close(); }
});

test('years of sales keep no text in memory: an old sale edited in place reaches the disk through the round that compares with it', async () => {
  const base = nuevaBase();
  const r = registroViejo();
  r.sales = Array.from({ length: 150 }, (_, i) => ({ id: 100 + i, date: '2026-01-05', items: [], total: i, pay: 'Bolívares', ref: '', tasa: 40 }));
  await (await cargarPagina({ base, storage: { tormelin_store_v2: JSON.stringify(r) } })).close();
  const w = await cargarPagina({ base });
  try {
    assert.deepEqual(w.__escrituras, ['tormelin_device_id'], 'a loaded record writes nothing (the device id is written at every start)');
    // Nobody edits a sale, but were one edited: a recent one goes with the next save, an old one with the round.
    w.S.sales[149].total = 1000;
    w.S.sales[3].total = 2000;
    w.save();
    const totales = async () => (await guardado(w)).sales.filter((v) => v.total >= 1000).map((v) => v.id);
    assert.deepEqual(await totales(), [249]);
    const antes = w.__entradas.length;
    let despues = null, partes = 0;
    do { despues = await w.compararConDisco('sales', despues, 40); partes++; } while (despues !== null);
    assert.equal(partes, 4, 'the list read in parts');
    assert.deepEqual((await totales()).sort(), [103, 249]);
    assert.deepEqual(w.__entradas.slice(antes).filter((l) => l !== 'meta'), ['sales'], 'only the edited sale is written again');
  } finally { w.close(); }
});

test('hostile backups are made drawable or refused; every screen draws, also after a restart', async (t) => {
  const bueno = { id: 1, name: 'Uno', price: 1, unit: 'unidad', stock: 3 };
  const casos = [
    ['null elements', { products: [null, bueno, 7, 'x', [1]], sales: [null, { id: 2, date: '2026-01-05', items: null, total: 1 }], fiados: [null], expenses: [null], entradas: [null], suppliers: [null], supplierInvoices: [null], cart: [null] }, true],
    ['items and payments of the wrong kind', { products: [bueno], sales: [{ id: 2, date: '2026-01-05', items: 'texto', total: 1 }, { id: 3, items: { a: 1 } }],
      fiados: [{ id: 4, name: 'A', items: 'x', payments: 'y', total: 2, date: '2026-01-05', payDate: '2026-01-06' }, { id: 5, name: 'B', items: [null], payments: { a: 1 }, total: 1 }],
      suppliers: [{ id: 6, name: 'S', items: 'z' }], supplierInvoices: [{ id: 7, items: 9, total: 1 }], barcodeCache: 'x' }, true],
    ['a rate of 1e999', '{"products":[{"id":1,"name":"Uno","price":1}],"tasa":1e999}', false],
    ['a price of 1e999', '{"products":[{"id":1,"name":"Uno","price":1e999}]}', false],
  ];
  for (const [nombre, archivo, acepta] of casos) {
    await t.test(nombre, async () => {
      const base = nuevaBase();
      const w = await cargarPagina({ base });
      w.enterAppV15();
      const antes = await guardado(w);
      const campo = { files: [new w.File([typeof archivo === 'string' ? archivo : JSON.stringify(archivo)], 'r.json')], value: '' };
      w.restore(campo);
      for (let i = 0; i < 200 && w.document.getElementById('modal').style.display !== 'flex'; i++) await new Promise((r) => setTimeout(r, 10));
      const caja = () => w.document.getElementById('modalBox').textContent;
      if (!acepta) {
        assert.match(caja(), /No se pudo abrir/);
        assert.deepEqual(await guardado(w), antes, 'the record is untouched');
        w.close();
        return;
      }
      await aceptarRespaldo(w);
      assert.match(caja(), /Respaldo aceptado/);
      w.close();
      const otra = await cargarPagina({ base });
      try {
        otra.enterAppV15();
        for (const s of ['Inicio', 'Ventas', 'Fiados', 'Proveedores', 'Reportes', 'Inventario', 'Productos']) otra.go(s);
        assert.deepEqual(otra.__errores.map(String), []);
        for (const k of ['products', 'sales', 'fiados', 'suppliers', 'supplierInvoices', 'cart']) {
          assert.ok(otra.S[k].every((x) => x && typeof x === 'object' && !Array.isArray(x)), k);
        }
        for (const v of otra.S.sales) assert.ok(Array.isArray(v.items));
        for (const f of otra.S.fiados) assert.ok(Array.isArray(f.items) && Array.isArray(f.payments));
      } finally { otra.close(); }
    });
  }
});

test('a credit sale paid in another window is the one the month list reads, wherever it stands', async () => {
  const base = nuevaBase();
  const fiados = Array.from({ length: 9 }, (_, n) => ({ id: 500 + n, date: '2026-03-0' + (n + 1), name: 'Cliente ' + n, phone: '',
    items: [{ pid: 1, name: 'Harina', qty: 1, price: 2, subtotal: 2, img: '', emoji: '🛒' }], total: 2, payments: [], paid: false }));
  const uno = await cargarPagina({ base, storage: { tormelin_store_v2: JSON.stringify(registro({ fiados })) } });
  const dos = await cargarPagina({ base });
  try {
    const delMes = () => JSON.parse(JSON.stringify(uno.delMes(uno.S.fiados, '2026-03')));
    assert.equal(delMes()[2].paid, false);
    const f = dos.S.fiados.find((x) => x.id === 502);
    f.payments.push({ id: 9, date: '2026-03-10', amount: 2 });
    f.paid = true;
    dos.save();
    await dos.esperarAlmacen();
    await uno.recargarCambios();
    assert.deepEqual(delMes().map((x) => [x.id, x.paid]), fiados.map((x) => [x.id, x.id === 502]));
  } finally { uno.close(); dos.close(); }
});

test('a change taken in from another window redraws the section without losing what is being typed', async () => {
  const base = nuevaBase();
  const uno = await cargarPagina({ base }), dos = await cargarPagina({ base });
  try {
    uno.enterAppV15();
    uno.go('Gastos');
    const campo = (id) => uno.document.getElementById(id);
    for (const [id, texto] of [['gaDesc', 'Transporte de la merc'], ['gaAmount', '12,5']]) {
      campo(id).value = texto;
      campo(id).dispatchEvent(new uno.Event('input', { bubbles: true }));
    }
    campo('gaDesc').focus();
    campo('gaDesc').setSelectionRange(5, 5);
    const viejo = campo('gaDesc');
    dos.S.expenses.push({ id: 77, date: campo('gaDate').value, desc: 'Hielo', amount: 3, pay: 'Efectivo', ref: '' });
    dos.save();
    await dos.esperarAlmacen();
    await uno.recargarCambios();
    assert.notEqual(campo('gaDesc'), viejo, 'the section was drawn again');
    assert.match(uno.document.getElementById('main').textContent, /Hielo/, 'with the other window\'s expense');
    assert.deepEqual([campo('gaDesc').value, campo('gaAmount').value, campo('gaDate').value.length], ['Transporte de la merc', '12,5', 10]);
    assert.equal(uno.document.activeElement, campo('gaDesc'));
    assert.deepEqual([campo('gaDesc').selectionStart, campo('gaDesc').selectionEnd], [5, 5]);

    // At the counter: the way of paying the cashier chose stays chosen, with its reference field.
    uno.go('Ventas');
    uno.addUnits(uno.S.products.find((x) => x.unit === 'unidad' && x.stock > 0).id, 1, false);
    uno.closeModal();
    const movil = [...uno.document.querySelectorAll('#cartPanel .payBtn')].find((b) => b.textContent === 'Pago Móvil');
    movil.click();
    dos.S.tasa = 77;
    dos.save();
    await dos.esperarAlmacen();
    await uno.recargarCambios();
    assert.equal(campo('pay').value, 'Pago Móvil');
    assert.equal(uno.document.querySelector('#cartPanel .payBtn.on').textContent, 'Pago Móvil');
    assert.notEqual(campo('refRow').style.display, 'none');
  } finally { uno.close(); dos.close(); }
});

test('at 80 % of what the browser grants, the owner is told and offered the backup', async () => {
  const w = await cargarPagina({
    antes(win) { Object.defineProperty(win.navigator, 'storage', { value: { estimate: () => Promise.resolve({ usage: 85, quota: 100 }) } }); },
  });
  try {
    w.closeModal();
    w.S.tasa = 41;
    w.save();
    await w.esperarAlmacen();
    await new Promise((r) => setTimeout(r, 20));
    const caja = w.document.getElementById('modalBox');
    assert.equal(caja.querySelector('h2').textContent, 'Queda poco espacio');
    assert.match(caja.textContent, /85 %/);
    assert.ok([...caja.querySelectorAll('button')].some((b) => b.textContent === 'Guardar respaldo' && /backup\(\)/.test(b.getAttribute('onclick'))));
  } finally { w.close(); }
});

test('two windows change one product before either takes in the other: both stock movements count, and each side\'s field change stays', async () => {
  const base = nuevaBase();
  const uno = await cargarPagina({ base }), dos = await cargarPagina({ base });
  const p = (w) => w.S.products.find((x) => x.id === 3);
  try {
    const inicio = p(uno).stock;
    p(uno).stock -= 2;
    p(uno).name = 'Harina nueva';
    uno.save();
    await uno.esperarAlmacen();
    // The second window still holds the product as it was; its second change comes while the first is being written.
    p(dos).stock -= 3;
    p(dos).price = 9;
    dos.save();
    p(dos).stock -= 1;
    dos.save();
    await dos.esperarAlmacen();
    await uno.recargarCambios();
    for (const w of [uno, dos]) {
      assert.deepEqual([p(w).stock, p(w).name, p(w).price], [inicio - 6, 'Harina nueva', 9]);
      const d = (await guardado(w)).products.find((x) => x.id === 3);
      assert.deepEqual([d.stock, d.name, d.price], [inicio - 6, 'Harina nueva', 9]);
    }
  } finally { uno.close(); dos.close(); }
});
