// Store record, start-up and clean-ups, formats, dialogs, Inicio and sounds,
// run on the built page's own scripts.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { cargarPagina, guardado, nuevaBase, registro } from './harness.mjs';

const plano = (x) => JSON.parse(JSON.stringify(x));
const store = guardado;
const abrir = (op) => cargarPagina(op);


test('a fresh profile stores the first-start record and the new-install record, cleaned, in one write', async () => {
  const w = await abrir();
  try {
    assert.deepEqual(w.__errores.map(String), []);
    assert.deepEqual(w.__escrituras.filter((k) => k.startsWith('tormelin_store_v')), [], 'nothing of the record in local storage');
    assert.deepEqual(w.__escrituras.filter((k) => k === 'almacen'), ['almacen']);
    assert.deepEqual(w.__entradas.filter((k) => k === '' || k === 'primerRegistro'), ['', 'primerRegistro'],
      'the settings and the first-start record once: the clean-ups ran before that one write');

    const v1 = await guardado(w, true);
    assert.equal(v1.products.length, 74);
    assert.equal(v1.tasa, 240.5);
    assert.equal(v1.sound, true);
    for (const k of ['sales', 'expenses', 'fiados', 'entradas']) assert.deepEqual(v1[k], []);
    for (const p of v1.products) {
      assert.ok(p.stock >= 6 && p.stock <= 90, `stock de ${p.name}`);
      assert.ok(!('unitPrice' in p) && !('barcode' in p));
      assert.ok(['unidad', 'kilo'].includes(p.unit));
    }

    const s = (await store(w));
    assert.deepEqual(plano(w.S), s, 'memory and storage agree');
    assert.deepEqual(s.products.map((p) => p.id), [...Array.from({ length: 74 }, (_, i) => i + 1), 76, 77, 78, 79, 75]);
    assert.ok(s.products.every((p) => p.stock === 20));
    const porNombre = Object.fromEntries(s.products.map((p) => [p.name, p]));
    assert.equal(porNombre['Plátano maduro'].unit, 'kilo-unidad');
    assert.equal(porNombre['Plátano maduro'].unitPrice, 0.5);
    assert.equal(porNombre['Ají'].unitPrice, 0.2);
    assert.equal(porNombre['Queso blanco'].unit, 'kilo');
    assert.equal(porNombre['Queso blanco'].unitPrice, 0);
    assert.equal(porNombre['Harina PAN'].unit, 'unidad');
    assert.equal(porNombre['Mantequilla Mavesa'].size, '250 g');
    assert.equal(porNombre['Harina de trigo Doña María'].size, '1 kg');
    assert.equal(porNombre['Refresco Glup'].img, w.asset('marca-glup'));
    assert.equal(porNombre['Refresco Coca-Cola'].img, w.asset('marca-cocacola'));
    assert.equal(porNombre['Paca de Harina PAN'].img, porNombre['Harina PAN'].img);
    assert.equal(s.products.filter((p) => p.cat === 'Hortalizas').length, 10);
    assert.equal(s.products.filter((p) => p.cat === 'Víveres').length, 30, '29 of the catalogue and the Paca');
    assert.equal(s.products.filter((p, i) => i < 74 && p.emoji && !['🛒'].includes(p.emoji)).length, 24);

    assert.deepEqual(s.suppliers.map((x) => [x.id, x.name, x.items.map((i) => i.pid)]),
      [[1, 'Glup', [76, 77]], [2, 'Alimentos Polar', [75]], [3, 'Coca-Cola', [79]], [4, 'HARINA KALI', [75]]]);
    assert.equal(s.suppliers[2].img, 'coca');
    for (const x of s.suppliers.slice(2)) assert.match(x.phone, /^0\d{10}$/);
    assert.equal(s.tasa, 939.3233);
    assert.equal(s.tasaMode, 'automatico');
    assert.equal(s.sound, true);
    assert.equal(s.v, 2);
    assert.ok(s.v13clean && s.v14clean && s.v15clean && s.mustCreatePass);
    for (const k of ['sales', 'expenses', 'fiados', 'entradas', 'supplierInvoices', 'cart']) assert.deepEqual(s[k], []);
    assert.equal(w.cart, w.S.cart);

    // The app never shows before a sign-in.
    assert.equal(w.document.getElementById('app').style.display, 'none');
    assert.notEqual(w.document.getElementById('login').style.display, 'none');
    assert.equal(w.document.title, 'Rarevor e zirezid Tormelin store C.A · Versión 3.4');
  } finally { w.close(); }
});

test('stored records: what start-up moves, keeps, replaces and writes', async (t) => {
  const v1Viejo = JSON.stringify({ products: [{ id: 9, name: 'Viejo' }], tasa: 1, propio: 'x' });
  await t.test('only tormelin_store_v1: new install, the old record kept whole as the first-start record', async () => {
    const w = await abrir({ storage: { tormelin_store_v1: v1Viejo } });
    try {
      assert.deepEqual(await guardado(w, true), JSON.parse(v1Viejo));
      assert.equal(w.localStorage.getItem('tormelin_store_v1'), null, 'moved, so local storage has its room back');
      assert.equal(w.S.products.length, 79);
      assert.ok(!w.__escrituras.includes('tormelin_store_v1'));
    } finally { w.close(); }
  });
  for (const [nombre, v2] of [['another format', JSON.stringify({ ...registro(), v: 1 })], ['unreadable', '{roto'],
    ['no products', JSON.stringify({ v: 2 })]]) {
    await t.test(`tormelin_store_v2 ${nombre}: a new install, the old text left untouched`, async () => {
      const w = await abrir({ storage: { tormelin_store_v1: v1Viejo, tormelin_store_v2: v2 } });
      try {
        assert.equal((await store(w)).products.length, 79);
        assert.equal(w.localStorage.getItem('tormelin_store_v2'), v2);
      } finally { w.close(); }
    });
  }
  await t.test('a stored record that needs nothing writes nothing; a missing tasaMode becomes automatic and is stored with the next save', async () => {
    const base = nuevaBase();
    const w0 = await abrir({ base, storage: { tormelin_store_v1: v1Viejo, tormelin_store_v2: JSON.stringify(registro()) } });
    delete w0.S.tasaMode;
    w0.save();
    assert.equal((await store(w0)).tasaMode, undefined);
    w0.close();
    const w = await abrir({ base });
    try {
      assert.deepEqual(w.__escrituras, ['tormelin_device_id']);
      assert.equal(w.S.tasaMode, 'automatico');
      assert.equal((await store(w)).tasaMode, undefined);
      w.save();
      assert.equal((await store(w)).tasaMode, 'automatico');
    } finally { w.close(); }
  });
  await t.test('fields the program does not know survive a save', async () => {
    const r = registro({ futuro: { a: [1, 2] } });
    r.products[0].origen = 'otro equipo';
    const w = await abrir({ storage: { tormelin_store_v1: v1Viejo, tormelin_store_v2: JSON.stringify(r) } });
    try {
      w.S.products[0].price = 3;
      w.save();
      assert.deepEqual((await store(w)).futuro, { a: [1, 2] });
      assert.equal((await store(w)).products[0].origen, 'otro equipo');
      assert.equal((await store(w)).products[0].price, 3);
    } finally { w.close(); }
  });
});

test('the one-time clean-ups on a stored record', async () => {
  const prod = (id, name, extra = {}) => ({ id, name, cat: 'X', price: 1, unit: 'unidad', unitPrice: 0, stock: 1, size: '', img: 'img' + id, emoji: '', barcode: '', ...extra });
  const r = registro({
    v13clean: undefined, v14clean: undefined, v15clean: undefined, mustCreatePass: undefined,
    products: [
      prod(1, 'Mantequilla mavesa', { size: '250ml', barcode: ' 759 ' }),
      prod(2, 'Mantequilla de la casa', { barcode: '759' }),
      prod(3, 'Harina Dona Maria', { barcode: '111', size: '1 kg' }),
      prod(4, 'Refresco GLUP naranja'),
      prod(5, 'Coca Cola 2L', { emoji: '🥤', img: '' }),
      prod(6, 'Mantequilla sin sal', { size: '500 g' }),
    ],
    supplierInvoices: [{ id: 1, testOnOpen: true, paid: false, total: 3 }, { id: 2, paid: false, total: 4 }],
    entradas: [{ id: 9001, pid: 1 }, { id: 9002, pid: 2, img: 'viejo', emoji: '' }, { id: 9003, pid: 99, img: 'x', emoji: 'y' }],
    suppliers: [{ id: 3, name: 'Coca-Cola Femsa', items: [{ pid: 5, name: 'Coca Cola 2L' }, { pid: 1, name: 'Hielo' }] },
      { id: 4, name: 'Otro', phone: '0412', items: [] }],
    sales: [{ id: 1, items: [{ pid: 2, img: 'viejo', emoji: 'v', barcode: 'propio' }, { pid: 77, img: 'queda', emoji: 'q' }] }],
    fiados: [{ id: 1, items: [{ pid: 3, img: '', emoji: '' }], payments: [] }],
    cart: [{ pid: 5, img: 'x', emoji: '' }],
  });
  const w = await abrir({ storage: { tormelin_store_v1: '{"products":[]}', tormelin_store_v2: JSON.stringify(r) } });
  try {
    assert.deepEqual(w.__escrituras.filter((k) => k === 'almacen'), ['almacen'], 'moved in one write, after the clean-ups');
    assert.equal(w.localStorage.getItem('tormelin_store_v2'), null);
    const s = (await store(w));
    // v13
    assert.deepEqual(s.supplierInvoices.map((f) => f.id), [2]);
    assert.deepEqual(s.entradas.map((e) => e.id), [9002, 9003]);
    // v14
    const glup = w.asset('marca-glup'), coca = w.asset('marca-cocacola');
    assert.equal(s.products[3].img, glup);
    assert.equal(s.products[4].img, coca);
    assert.equal(s.products.at(-1).id, 79);
    assert.deepEqual(s.suppliers[0].items.map((i) => i.pid), [79, 1]);
    // v15
    assert.deepEqual(s.products.map((p) => [p.name, p.size, p.barcode]), [
      ['Mantequilla Mavesa', '250 g', ' 759 '],
      ['Mantequilla de la casa', '250 g', ''],
      ['Harina Doña María', '1 kg', '111'],
      ['Refresco GLUP naranja', '', ''],
      ['Coca Cola 2L', '', ''],
      ['Mantequilla sin sal', '500 g', ''],
      ['Caja de refresco Coca-Cola', 'Caja', ''],
    ]);
    assert.deepEqual(s.sales[0].items, [{ pid: 2, img: 'img2', emoji: '🛒', barcode: 'propio' },
      { pid: 77, img: 'queda', emoji: 'q' }]);
    assert.deepEqual(s.fiados[0].items[0], { pid: 3, img: 'img3', emoji: '🛒', barcode: '111' });
    assert.deepEqual(s.cart[0], { pid: 5, img: coca, emoji: '🥤', barcode: '' });
    assert.deepEqual(s.entradas[0], { id: 9002, pid: 2, img: 'img2', emoji: '🛒' });
    assert.deepEqual(s.entradas[1], { id: 9003, pid: 99, img: 'x', emoji: 'y' });
    assert.deepEqual(s.suppliers.map((x) => x.phone), ['', '0412']);
    assert.equal(s.mustCreatePass, true);
    assert.ok(s.v13clean && s.v14clean && s.v15clean);
    assert.equal(w.cart, w.S.cart);
  } finally { w.close(); }
});

test('a record with a local password hash is not marked to create one', async () => {
  const r = registro({ v15clean: undefined, mustCreatePass: undefined, loginPassHash: '0123456789abcdef' });
  const w = await abrir({ storage: { tormelin_store_v1: '{"products":[]}', tormelin_store_v2: JSON.stringify(r) } });
  try { assert.equal((await store(w)).mustCreatePass, undefined); } finally { w.close(); }
});

test('formats', async () => {
  const w = await abrir({ storage: { tormelin_store_v1: '{"products":[]}', tormelin_store_v2: JSON.stringify(registro({ tasa: 939.3233 })) } });
  try {
    const casos = [
      ['money', [undefined], '$ 0,00'], ['money', [0], '$ 0,00'], ['money', [999.999], '$ 1.000,00'], ['money', [1234.5], '$ 1.234,50'],
      ['money', [9108.75], '$ 9.108,75'], ['money', [1234567.891], '$ 1.234.567,89'], ['money', [-1250], '$ -1.250,00'],
      ['money', [-2.5], '$ -2,50'], ['money', ['abc'], '$ 0,00'], ['money', [0.4662], '$ 0,47'], ['money', [999.99], '$ 999,99'],
      ['bs', [1], 'Bs. 939,32'], ['bs', [100], 'Bs. 93.932,33'], ['bs', [undefined], 'Bs. 0,00'], ['bs', [10000], 'Bs. 9.393.233,00'],
      ['bolivares', [4261.75], 'Bs. 4.261,75'], ['bolivares', [-0.001], 'Bs. 0,00'],
      ['cuenta', [0], '0'], ['cuenta', [999], '999'], ['cuenta', [1000], '1.000'], ['cuenta', [10003], '10.003'], ['cuenta', [1234567], '1.234.567'],
      // Takings 0.1 + 0.7 less an expense of 0.8 are not quite zero: still no "-0,00".
      ['money', [0.1 + 0.7 - 0.8], '$ 0,00'], ['bs', [0.1 + 0.7 - 0.8], 'Bs. 0,00'], ['bs', [-2.5], 'Bs. -2.348,31'],
      ['esc', [`<a href="x">&'`], '&lt;a href=&quot;x&quot;&gt;&amp;\''], ['esc', [null], ''], ['esc', [5], '5'],
      ['addDaysStr', ['2026-03-31', 1], '2026-04-01'], ['addDaysStr', ['2026-01-01', -1], '2025-12-31'],
      ['addDaysStr', ['2024-02-28', 1], '2024-02-29'], ['addDaysStr', ['2026-03-08', 7], '2026-03-15'],
      ['fmtDate', [''], ''], ['fmtDate', ['2026-01-05'], '05/01/2026'],
      ['fmtDateLong', [''], ''], ['fmtDateLong', ['2026-01-05'], 'lunes, 5 de enero de 2026'],
    ];
    for (const [fn, args, esperado] of casos) assert.equal(w[fn](...args), esperado, `${fn}(${args.join(', ')})`);
  } finally { w.close(); }
  const w2 = await abrir({ fecha: '2026-12-31T23:30' });
  try { assert.equal(w2.localToday(), '2026-12-31'); } finally { w2.close(); }
});

test('dialogs replace each other and only their buttons close them', async () => {
  const w = await abrir();
  const caja = () => w.document.getElementById('modalBox');
  const visible = () => w.document.getElementById('modal').style.display !== 'none';
  try {
    w.showNotice('Listo', 'Hecho');
    assert.ok(visible());
    assert.match(caja().querySelector('.mark').textContent, /✓/);
    assert.equal(caja().querySelector('button').textContent, 'Aceptar');

    let si = 0, no = 0;
    w.showConfirm('¿Borrar?', 'Se borra', 'Borrar', () => { si++; w.showNotice('Borrado', 'Ya', false); }, () => { no++; });
    assert.equal(caja().querySelectorAll('.mark').length, 0, 'the confirmation replaced the notice');
    assert.deepEqual([...caja().querySelectorAll('button')].map((b) => b.textContent), ['Borrar', 'Cancelar']);
    w.showNotice('Otro', 'Encima', false);
    assert.equal(caja().querySelector('h2').textContent, 'Otro');
    assert.equal(caja().querySelector('.mark').textContent, '!');

    w.showConfirm('¿Borrar?', 'Se borra', 'Borrar', () => { si++; w.showNotice('Borrado', 'Ya', false); }, () => { no++; });
    w.confirmYes();
    assert.equal(si, 1);
    assert.ok(visible(), 'the callback opened its own notice after the close');
    assert.equal(caja().querySelector('h2').textContent, 'Borrado');
    w.confirmNo();
    assert.equal(no, 0, 'the callbacks were cleared');
    assert.ok(!visible());

    w.showConfirm('¿Seguro?', 'x', 'Sí');
    w.confirmNo();
    assert.ok(!visible());
    assert.deepEqual(w.__errores.map(String), []);
  } finally { w.close(); }
});

test('a full storage keeps the change in memory, says so, and the next save stores it', async () => {
  const r = registro();
  const w = await abrir({ storage: { tormelin_store_v1: '{"products":[]}', tormelin_store_v2: JSON.stringify(r) } });
  try {
    w.__cuota = JSON.stringify(r.products[0]).length + 5;
    w.S.products[0].name = 'Un nombre mucho más largo que el que había';
    w.save();
    await w.esperarAlmacen();
    assert.equal(w.S.products[0].name, 'Un nombre mucho más largo que el que había');
    assert.equal((await store(w)).products[0].name, 'Harina');
    const caja = w.document.getElementById('modalBox');
    assert.equal(caja.querySelector('h2').textContent, 'No se pudo guardar');
    assert.match(caja.textContent, /está lleno\. Borra fotos muy pesadas o guarda un respaldo\./);
    assert.equal(caja.querySelector('.mark').textContent, '!');
    w.__cuota = undefined;
    w.S.tasa = 600;
    w.save();
    assert.deepEqual([(await store(w)).products[0].name, (await store(w)).tasa], ['Un nombre mucho más largo que el que había', 600]);
  } finally { w.close(); }
  const w2 = await abrir({ quota: 10 });
  try {
    assert.equal(w2.S.products.length, 79, 'a new install still opens from memory');
    assert.equal(w2.document.querySelector('#modalBox h2').textContent, 'No se pudo guardar');
  } finally { w2.close(); }
});

test('the assembled page stays within 3.5 MB', async () => {
  const tam = fs.statSync(process.env.TORMELIN_PAGINA || 'build/pruebas/index.html').size;
  assert.ok(tam <= 3.5 * 1024 * 1024, `${(tam / 1048576).toFixed(2)} MB`);
});
