// The backup file writes each photo once: lines refer to the photo, the
// catalogue keeps its own, and restore puts every photo back in every line.
import test from 'node:test';
import assert from 'node:assert/strict';
import { paginasDeCadaPrueba, guardado, nuevaBase, aceptarRespaldo } from './harness.mjs';

const pagina = paginasDeCadaPrueba(test);
const plano = (x) => JSON.parse(JSON.stringify(x));
const foto = (letra) => `data:image/jpeg;base64,/9j/${letra.repeat(600)}`;
const A = foto('A'), B = foto('B'), C = foto('C'), D = foto('D'), L = foto('L');
const veces = (texto, parte) => texto.split(parte).length - 1;

/**
 * A record as restore leaves it: A and B are products' photos, L a supplier's
 * logo, C an old photo of a product (no product has it now) found in two sales,
 * D a photo found once.
 */
function registro() {
  const linea = (pid, img) => ({ pid, name: 'P' + pid, qty: 1, label: '1 x $ 1,00', subtotal: 1, img, emoji: '', barcode: '' });
  return {
    v: 2, v13clean: true, v14clean: true, v15clean: true, tasa: 40, tasaMode: 'manual', sound: true,
    products: [
      { id: 1, name: 'P1', price: 1, unit: 'unidad', stock: 5, img: A, emoji: '' },
      { id: 2, name: 'P2', price: 1, unit: 'unidad', stock: 5, img: B, emoji: '' },
      { id: 3, name: 'P3', price: 1, unit: 'unidad', stock: 5, img: '', emoji: '🍞' },
    ],
    sales: [
      { id: 10, date: '2026-01-02', items: [linea(1, A), linea(1, A), linea(2, B)], total: 3, pay: 'Bolívares', ref: '', tasa: 40 },
      { id: 11, date: '2026-01-03', items: [linea(1, C), linea(3, '')], total: 2, pay: 'Bolívares', ref: '', tasa: 40 },
      { id: 12, date: '2026-01-04', items: [linea(1, C), linea(2, D)], total: 2, pay: 'Bolívares', ref: '', tasa: 40 },
    ],
    fiados: [{ id: 20, name: 'Ana', phone: '', date: '2026-01-02', payDate: '2026-01-09', items: [linea(1, A)], total: 1, payments: [], testAt: null }],
    expenses: [],
    entradas: [{ id: 30, date: '2026-01-02', pid: 2, name: 'P2', qty: 3, img: B, emoji: '' }],
    suppliers: [{ id: 40, name: 'Glup', phone: '', img: L, items: [{ pid: 1, name: 'P1', price: 1 }] }],
    supplierInvoices: [{ id: 50, supplierId: 40, name: 'Glup', img: L, items: [{ pid: 2, name: 'P2', qty: 2, price: 1, unit: 'unidades', img: B }], total: 2 }],
    cierres: [{ id: 20260102, date: '2026-01-02', verificados: [{ id: 'v10', at: 1 }], fondo: { usd: 5, ves: 100 } }],
    cart: [linea(2, B)],
    extraDelOtroEquipo: { a: 1 },
  };
}

test('each photo is written once, lines refer to it, and restore gives back every line with its photo', async () => {
  const w = await pagina();
  const original = registro();
  const texto = w.partesRespaldo(original).join('');
  for (const [nombre, f] of Object.entries({ A, B, C, D, L })) assert.equal(veces(texto, f), 1, nombre);

  // What an earlier version sees: the same lists, the catalogue with its photos,
  // lines without their own copy, and one table it keeps as an unknown field.
  const archivo = JSON.parse(texto);
  assert.deepEqual(Object.keys(archivo), [...Object.keys(original), 'fotos']);
  assert.deepEqual(archivo.products, original.products);
  assert.deepEqual(archivo.suppliers, original.suppliers);
  assert.deepEqual(archivo.fotos, { [w.claveFoto(C)]: C });
  assert.deepEqual(archivo.sales[0].items[0], { ...original.sales[0].items[0], img: '', 'img@foto': w.claveFoto(A) });
  assert.equal(archivo.sales[2].items[1].img, D, 'a photo found once stays in its line');
  assert.equal(archivo.sales[1].items[1].img, '');
  assert.equal(archivo.sales[1].items[1]['img@foto'], undefined);
  assert.deepEqual(original, registro(), 'the record itself is not touched');

  assert.deepEqual(plano(w.parseBackup(texto)), original);

  // Through the screen, onto a device with another record, and after a restart.
  const base = nuevaBase();
  const otra = await pagina({ base });
  otra.restore({ files: [new otra.File([texto], 'respaldo-tormelin-store.json')], value: '' });
  for (let i = 0; i < 200 && !/Respaldo escogido/.test(otra.document.getElementById('modalBox').textContent); i++) {
    await new Promise((r) => setTimeout(r, 10));
  }
  await aceptarRespaldo(otra);
  assert.match(otra.document.getElementById('modalBox').textContent, /Respaldo aceptado/);
  assert.equal(otra.S.fotos, undefined, 'the table does not stay in the record');
  const tras = await pagina({ base });
  const enDisco = await guardado(tras);
  for (const k of ['products', 'sales', 'fiados', 'entradas', 'suppliers', 'supplierInvoices', 'cierres', 'cart', 'extraDelOtroEquipo']) {
    assert.deepEqual(enDisco[k], original[k], k);
  }
  assert.equal(enDisco.fotos, undefined);
});

test('earlier backups, with every photo in every line, restore as they are; a record without repeated photos is written as before', async () => {
  const w = await pagina();
  const original = registro();
  assert.deepEqual(plano(w.parseBackup(JSON.stringify(original))), original);
  const sinRepetir = { ...registro(), sales: [], fiados: [], entradas: [], supplierInvoices: [], cart: [] };
  assert.equal(w.partesRespaldo(sinRepetir).join(''), JSON.stringify(sinRepetir));
  // A backup of a record that an earlier version took in from such a file still has the table and its references.
  const traido = JSON.parse(w.partesRespaldo(original).join(''));
  assert.equal(traido.sales[1].items[0]['img@foto'], w.claveFoto(C));
  assert.equal(plano(w.parseBackup(w.partesRespaldo(traido).join(''))).sales[1].items[0].img, C);
});

test('a missing reference leaves an empty photo; a hostile photo table is taken safely or ignored', async () => {
  const w = await pagina();
  const clave = w.claveFoto(C);
  const enorme = 'k'.repeat(200000);
  const casos = [
    // [name, table, references of the one sale's three lines, photos expected in those lines]
    ['a key the table lacks', { [clave]: C }, ['no-existe', clave, w.claveFoto(A)], ['', C, A]],
    ['no table at all', undefined, [clave, w.claveFoto(A), w.claveFoto(B)], ['', A, B]],
    ['a table that is a list', [C], [clave, '0', w.claveFoto(A)], ['', '', A]],
    ['a table that is text', 'data:image/jpeg;base64,AAAA', [clave, 'x', 'y'], ['', '', '']],
    ['a table that is null', null, [clave, 'x', 'y'], ['', '', '']],
    ['values that are not text', { a: 5, b: { c: C }, c: [C] }, ['a', 'b', 'c'], ['', '', '']],
    ['values that are not images', { a: 'javascript:alert(1)', b: 'data:text/html,<script>alert(1)</script>', c: 'https://x.test/a.jpg' }, ['a', 'b', 'c'], ['', '', '']],
    ['names an object inherits', { x: C }, ['__proto__', 'constructor', 'toString'], ['', '', '']],
    ['a huge key', { [enorme]: C, k: C }, [enorme, 'k', 'kk'], ['', C, '']],
    ['references that are not text', { 5: C }, [5, { a: 1 }, null], ['', '', '']],
  ];
  for (const [nombre, tabla, refs, esperadas] of casos) {
    const archivo = {
      products: [{ id: 1, name: 'P1', img: A }, null, { id: 2, name: 'P2', img: B }],
      sales: [null, { id: 10, date: '2026-01-02', total: 3, items: refs.map((r) => ({ pid: 1, img: '', 'img@foto': r })) }],
      fiados: [{ id: 20, name: 'Ana', items: [{ pid: 1, img: '', 'img@foto': 'nada', '__proto__@foto': clave }, 7], payments: 'x' }],
      ...(tabla === undefined ? {} : { fotos: tabla }),
    };
    const d = w.parseBackup(JSON.stringify(archivo));
    assert.ok(d, nombre);
    assert.deepEqual(plano(d.sales[0].items.map((l) => l.img)), esperadas, nombre);
    assert.deepEqual(plano(d.fiados[0]), { id: 20, name: 'Ana', items: [{ pid: 1, img: '' }], payments: [] }, nombre);
    assert.ok(!('fotos' in d), nombre);
    assert.ok(!/@foto/.test(JSON.stringify(d)), nombre);
    assert.deepEqual(plano(d.products.map((p) => p.id)), [1, 2], nombre);
  }
  // A number no amount can hold refuses the file wherever it is, the table included.
  assert.equal(w.parseBackup('{"products":[],"fotos":{"a":1e999}}'), null);
  assert.deepEqual(w.__errores.map(String), []);
});
