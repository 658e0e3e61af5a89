// Cloud sync between two devices, each a page of its own, over the in-memory
// stand-in of the cloud (nube-falsa.mjs). The 3 s loop is left to the tests:
// `calma` runs passes on every device until nothing moves.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as dormir } from 'node:timers/promises';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { cargarPagina, registro, nuevaBase, guardado, hastaQue } from './harness.mjs';
import { NubeFalsa, dispositivo, calma, iguales, conectar, apagar, metaGuardada, sinBucle, instanciasDe } from './nube-falsa.mjs';
import { correrAzar } from './sync-azar.mjs';

const TIENDA = 'stores/tormelin-store/';
const MSG_OK = 'Online conectado: duena@tienda.com · todo sincronizado ✓';

function vender(w, id, lineas) {
  const items = lineas.map(([pid, qty]) => ({ pid, qty, name: 'p' + pid, price: 2, subtotal: 2 * qty }));
  w.S.sales.push({ id, date: '2026-01-05', time: '10:00', items, total: items.reduce((s, l) => s + l.subtotal, 0), pay: 'Efectivo' });
  w.moverStock(items, -1);
  w.save();
}

function anular(w, id) {
  const v = w.S.sales.find((x) => x.id === id);
  w.moverStock(v.items, +1);
  w.S.sales = w.S.sales.filter((x) => x !== v);
  w.save();
}

const producto = (w, id) => w.S.products.find((p) => p.id === id);
const plano = (x) => JSON.parse(JSON.stringify(x));
const cerrarTodo = (...ds) => ds.forEach(({ w }) => w.close());

test('a sale crosses over with its stock; offline it waits, pending, and goes up on return; steady state sends nothing', async () => {
  const nube = new NubeFalsa(1);
  const a = await dispositivo(nube), b = await dispositivo(nube);
  try {
    await iguales(a, b);
    assert.equal(a.w.__tormelinSyncMsg, MSG_OK);
    const antes = nube.escrituras;
    vender(a.w, 100, [[1, 2]]);
    await calma(a, b);
    assert.equal(nube.escrituras - antes, 2, 'the sale and its product, one document each');
    assert.equal(b.w.S.sales.length, 1);
    assert.equal(producto(b.w, 1).stock, 7);

    a.cli.red(false, a.w);
    vender(a.w, 101, [[1, 1]]);
    await a.w.esperarAlmacen();
    await a.w.upload();
    assert.equal(a.w.localStorage.getItem('tormelin_pending_sync'), '1');
    assert.match(a.w.__tormelinSyncMsg, /\(Pendiente por subir\)$/);
    assert.equal(a.w.checkPending(), true);
    assert.equal(b.w.S.sales.length, 1);
    a.cli.red(true, a.w);
    await iguales(a, b);
    assert.deepEqual(plano(b.w.S.sales.map((v) => v.id)), [100, 101]);
    assert.equal(producto(b.w, 1).stock, 6);
    assert.equal(a.w.checkPending(), false);
  } finally { cerrarTodo(a, b); }
});

test('listeners that fail start again: all of them after 15 s, or at once on a new Firestore instance when the SDK itself failed', async () => {
  const nube = new NubeFalsa(21);
  const a = await dispositivo(nube), b = await dispositivo(nube);
  try {
    await iguales(a, b);
    const hechos = instanciasDe(a.w);
    const casos = [
      [Object.assign(new Error('Missing or insufficient permissions.'), { code: 'permission-denied' }), 15000, [], 'primera'],
      [new Error('FIRESTORE (10.12.5) INTERNAL ASSERTION FAILED: Unexpected state'), 0, ['termina primera'], 'segunda'],
    ];
    let venta = 200;
    for (const [error, espera, terminadas, db] of casos) {
      a.cli.fallarOyentes(error);
      assert.equal(a.w.eval('_sync.iniciado'), false, error.message);
      assert.ok(Math.abs(a.w.eval('_sync.reintentoInicio') - Date.now() - espera) < 2000, error.message);
      assert.deepEqual(hechos, terminadas);
      assert.equal(a.w.tormelinCloud.db, db);
      vender(b.w, ++venta, [[1, 1]]);
      await b.w.esperarAlmacen();
      await b.w.upload();
      assert.equal(a.w.S.sales.length, venta - 201, 'nothing arrives while the listeners are down');
      a.w.eval('_sync.reintentoInicio = 0; vueltaSync()');
      await iguales(a, b);
      assert.equal(a.w.S.sales.length, venta - 200);
    }
  } finally { cerrarTodo(a, b); }
});

test('a listener gone deaf with no error is found by asking the server for the other device\'s latest write, and the connection is made anew', async () => {
  const nube = new NubeFalsa(22);
  const a = await dispositivo(nube), b = await dispositivo(nube);
  try {
    await iguales(a, b);
    const hechos = instanciasDe(a.w);
    const vigilar = async () => { a.w.eval('_sync.vigilarEn = 0; _sync.renovadaEn = 0'); await a.w.vigilarOyentes(); };
    // Quiet, or only this device's own writes: nothing to doubt.
    vender(a.w, 300, [[1, 1]]);
    await calma(a, b);
    await vigilar();
    await vigilar();
    assert.deepEqual(hechos, []);
    assert.deepEqual(plano(a.w.eval('_sync.dudas')), {});

    // Merely late: the server held a write the listener had not delivered at one check, and it came before the next.
    a.cli.ensordecer();
    vender(b.w, 301, [[1, 1]]);
    await b.w.esperarAlmacen();
    await b.w.upload();
    await vigilar();
    assert.deepEqual(Object.keys(plano(a.w.eval('_sync.dudas'))).sort(), ['products', 'sales']);
    for (const o of a.cli.oyentes) o.sordo = false;
    a.cli.avisar();
    await iguales(a, b);
    await vigilar();
    assert.deepEqual(hechos, []);
    assert.deepEqual(plano(a.w.eval('_sync.dudas')), {});

    // Deaf: the other device's sale and price stay unheard across two checks; the second makes the connection anew.
    a.cli.ensordecer();
    vender(b.w, 302, [[1, 2]]);
    producto(b.w, 1).price = 7;
    b.w.save();
    await b.w.esperarAlmacen();
    await b.w.upload();
    await a.w.upload();
    assert.equal(a.w.S.sales.length, 2, 'the deaf device has not heard the sale');
    await vigilar();
    assert.deepEqual(hechos, [], 'one check is only a doubt');
    assert.deepEqual(Object.keys(plano(a.w.eval('_sync.dudas'))).sort(), ['products', 'sales']);
    await vigilar();
    assert.deepEqual(hechos, ['termina primera']);
    assert.equal(a.w.tormelinCloud.db, 'segunda');
    a.w.eval('vueltaSync()'); // the loop's next turn starts the sync on the new connection
    await iguales(a, b);
    assert.equal(a.w.S.sales.length, 3);
    assert.equal(producto(a.w, 1).price, 7);
    assert.equal(producto(a.w, 1).stock, 5);
  } finally { cerrarTodo(a, b); }
});

test('calls on their way when the connection is made anew fail as the network does: a terminated instance never settles them', async () => {
  const w = await cargarPagina();
  try {
    const nunca = () => new Promise(() => {});
    const viejo = { nombre: 'primera' }, nuevo = { nombre: 'segunda' };
    w.tormelinCloud = {
      app: {}, db: viejo,
      sdk: { firestore: {
        setDoc: nunca, deleteDoc: nunca, getDoc: nunca, runTransaction: nunca, serverTimestamp: () => 'hora',
        writeBatch: () => ({ set() {}, delete() {}, commit: nunca }),
        terminate: async () => {}, initializeFirestore: () => nuevo, connectFirestoreEmulator: () => {},
      } },
    };
    const c = w.tormelinCloud;
    const ref = { firestore: viejo };
    const llamadas = [w.cloudSetMerge(c, ref, { a: 1 }), w.cloudBatch(c, [{ ref, set: { a: 1 } }]), w.cloudDelete(c, ref),
      w.cloudGet(c, ref), w.cloudTransaction(c, ref, () => null)];
    const enNueva = w.cloudSetMerge(c, { firestore: nuevo }, { a: 2 });
    w.renovarFirestore();
    assert.equal(c.db, nuevo);
    const hechas = await Promise.race([Promise.allSettled(llamadas), dormir(2000).then(() => assert.fail('calls left hanging'))]);
    assert.deepEqual(hechas.map((h) => [h.status, h.reason && h.reason.code]), Array(5).fill(['rejected', 'unavailable']));
    const todavia = await Promise.race([enNueva.then(() => 'hecha', () => 'fallida'), dormir(50).then(() => 'en camino')]);
    assert.equal(todavia, 'en camino', 'a call on the new instance goes on');
  } finally { w.close(); }
});

test('status bar: created under the header, its text and colours', async () => {
  const nube = new NubeFalsa(2);
  const a = await dispositivo(nube);
  try {
    await calma(a);
    a.w.enterAppV15();
    a.w.pintarEstado();
    const barra = a.w.document.getElementById('onlineStatus');
    assert.equal(barra.previousElementSibling.id, 'top');
    assert.equal(barra.textContent, MSG_OK);
    assert.equal(barra.style.background, 'rgb(226, 246, 232)');
    a.w.localStorage.setItem('tormelin_pending_sync', '1');
    a.w.pintarEstado();
    assert.equal(barra.textContent, 'Subiendo cambios pendientes…');
    assert.equal(barra.style.color, 'rgb(122, 82, 0)');
    a.cli.red(false, a.w);
    a.w.pintarEstado();
    assert.equal(barra.textContent, 'Sin internet: sigue trabajando normal. Todo se guarda en este equipo y se sube solo cuando vuelva el internet.');
    a.w.setOnlineMsg('Volvió el internet: subiendo todo lo guardado…');
    a.cli.red(true);
    a.w.localStorage.setItem('tormelin_pending_sync', '0');
    a.w.pintarEstado();
    assert.equal(barra.style.background, 'rgb(238, 246, 255)', 'neutral');
  } finally { cerrarTodo(a); }
});

test('field order: a device\'s own write read back in another order still matches, and an edit from the other device arrives', async () => {
  const nube = new NubeFalsa(3);
  const a = await dispositivo(nube), b = await dispositivo(nube);
  try {
    await iguales(a, b);
    producto(a.w, 1).name = 'Harina PAN';
    a.w.save();
    await iguales(a, b);
    producto(b.w, 1).price = 2.5;
    b.w.save();
    await iguales(a, b);
    assert.equal(producto(a.w, 1).price, 2.5);
    assert.equal(producto(a.w, 1).name, 'Harina PAN');
  } finally { cerrarTodo(a, b); }
});

test('a snapshot from the cache holding part of a list deletes nothing', async () => {
  const nube = new NubeFalsa(4);
  const a = await dispositivo(nube), b = await dispositivo(nube);
  try {
    vender(b.w, 200, [[1, 1]]);
    vender(b.w, 201, [[1, 1]]);
    await iguales(a, b);
    // A write hangs; the listeners are attached again meanwhile (a new report of the sign-in).
    a.cli.colgar(true);
    vender(a.w, 202, [[1, 1]]);
    await a.w.esperarAlmacen();
    const pase = a.w.upload();
    await dormir(5);
    a.w._storeEnsured = true;
    await a.w.startSync();
    await dormir(20);
    assert.deepEqual(plano(a.w.S.sales.map((v) => v.id).sort()), [200, 201, 202], 'the cache showed only the sale on its way');
    a.cli.colgar(false);
    await pase;
    await iguales(a, b);
    assert.equal(b.w.S.sales.length, 3);
  } finally { cerrarTodo(a, b); }
});

test('a device joining a shop with history takes the cloud\'s records and settings and brings back nothing deleted', async () => {
  const nube = new NubeFalsa(5);
  const inicio = registro({ products: [...registro().products, { id: 2, name: 'Arroz', price: 1, stock: 20, img: '', emoji: '🍚' }] });
  const a = await dispositivo(nube, { registro: inicio });
  let b;
  try {
    await calma(a);
    a.w.S.products = a.w.S.products.filter((p) => p.id !== 2);
    producto(a.w, 1).price = 3;
    a.w.S.tasa = 250;
    a.w.S.ownerKeyVerifier = { salt: 's', hash: 'h', method: 'sha256', updatedAt: 5 };
    a.w.S.barcodeCache = [{ barcode: '7591', name: 'Café' }];
    a.w.save();
    vender(a.w, 300, [[1, 1]]);
    await calma(a);
    b = await dispositivo(nube, { registro: inicio });
    await iguales(a, b);
    assert.deepEqual(plano(b.w.S.products.map((p) => [p.id, p.price])), [[1, 3]], 'deleted start-up product stays deleted');
    assert.equal(b.w.S.tasa, 250);
    assert.equal(b.w.S.ownerKeyVerifier.hash, 'h');
    assert.equal(b.w.S.barcodeCache.length, 1);
    assert.equal(producto(a.w, 1).stock, 8);
    assert.ok(!a.w.S.products.some((p) => p.id === 2));
  } finally { cerrarTodo(a, ...(b ? [b] : [])); }
});

test('deletions: one not yet uploaded is not undone by a snapshot; a change not yet uploaded wins over a deletion elsewhere', async () => {
  const nube = new NubeFalsa(6);
  const fiado = { id: 400, name: 'Ana', total: 10, items: [], payments: [], date: '2026-01-05', payDate: '2026-01-12' };
  const a = await dispositivo(nube, { registro: registro({ fiados: [fiado] }) });
  const b = await dispositivo(nube, { registro: registro({ fiados: [fiado] }) });
  try {
    vender(a.w, 500, [[1, 2]]);
    await iguales(a, b);
    // Annulled on A; before A's pass, a snapshot of the sales arrives (B sells).
    anular(a.w, 500);
    vender(b.w, 501, [[1, 1]]);
    await b.w.esperarAlmacen();
    await b.w.upload();
    await dormir(20);
    // A listener attached anew hands over the whole collection, the annulled sale's unchanged copy included.
    const ventas = nube.coleccion(TIENDA + 'sales');
    a.w.applyRemote('sales', Object.entries(ventas).map(([id, data]) => ({ tipo: 'added', id, data })), { fromCache: false, ids: () => Object.keys(ventas) });
    assert.deepEqual(plano(a.w.S.sales.map((v) => v.id)), [501], 'the annulled sale does not come back');
    await iguales(a, b);
    assert.equal(producto(b.w, 1).stock, 8, 'stock given back once: 9 − 2 + 2 − 1');

    // A takes a payment offline; B deletes the credit sale meanwhile.
    a.cli.red(false, a.w);
    a.w.S.fiados[0].payments.push({ id: 1, date: '2026-01-06', amount: 4, pay: 'Efectivo' });
    a.w.save();
    b.w.S.fiados = [];
    b.w.save();
    await calma(b);
    a.cli.red(true, a.w);
    await iguales(a, b);
    assert.equal(b.w.S.fiados.length, 1, 'the payment brought the credit sale back');
    assert.equal(b.w.S.fiados[0].payments[0].amount, 4);
  } finally { cerrarTodo(a, b); }
});

test('a start\'s first answer that lacks records: the server itself says which were deleted elsewhere; one deleted here too stays a pending deletion', async () => {
  const nube = new NubeFalsa(24);
  const a = await dispositivo(nube), b = await dispositivo(nube);
  try {
    vender(b.w, 500, [[1, 1]]);
    vender(b.w, 501, [[1, 1]]);
    vender(b.w, 502, [[1, 1]]);
    await iguales(a, b);
    // Offline, A deletes 500; B deletes 502 and A's listeners do not hear it.
    a.cli.red(false, a.w);
    a.cli.ensordecer();
    a.w.S.sales = a.w.S.sales.filter((v) => v.id !== 500);
    a.w.save();
    await a.w.esperarAlmacen();
    b.w.S.sales = b.w.S.sales.filter((v) => v.id !== 502);
    b.w.save();
    await calma(b);
    // A start's first answer for the sales that lacks all three: nothing goes before the server says.
    a.w.eval("_sync.servidor.delete('sales')");
    a.w.applyRemote('sales', [], { fromCache: false, ids: () => [] });
    await a.w.esperarAlmacen();
    assert.deepEqual(plano(a.w.S.sales.map((v) => v.id)), [501, 502], 'offline, nothing is taken for deleted');
    a.cli.red(true, a.w);
    a.w.eval('vueltaSync()');
    await calma(a);
    assert.deepEqual(plano(a.w.S.sales.map((v) => v.id)), [501], 'the record the answer missed stays; the one deleted elsewhere goes');
    // A later answer holding the sale deleted here does not bring it back.
    const doc = nube.docs.get(TIENDA + 'sales/501').data;
    a.w.applyRemote('sales', [{ tipo: 'added', id: '501', data: plano(doc), t: doc._t }], { fromCache: false, ids: () => ['501'] });
    for (const o of a.cli.oyentes) o.sordo = false;
    await iguales(a, b);
    assert.equal(nube.docs.get(TIENDA + 'sales/500'), undefined);
    assert.deepEqual(plano(b.w.S.sales.map((v) => v.id)), [501]);
  } finally { cerrarTodo(a, b); }
});

test('the server\'s word on a record a first answer lacked, come after this device sent that record again, does not take it away', async () => {
  const nube = new NubeFalsa(28);
  const a = await dispositivo(nube), b = await dispositivo(nube);
  try {
    await iguales(a, b);
    // Offline, A sells product 1; B deletes the product meanwhile, and A's listeners do not hear it.
    a.cli.red(false, a.w);
    a.cli.ensordecer();
    vender(a.w, 700, [[1, 1]]);
    b.w.S.products = b.w.S.products.filter((p) => p.id !== 1);
    b.w.save();
    await calma(b);
    // A's first answer lacks the product; the server's answer on it is slow to come back.
    let soltar;
    const espera = new Promise((ok) => { soltar = ok; });
    const existen = a.w.cloudExisten;
    a.w.cloudExisten = async (...x) => { const r = await existen(...x); await espera; return r; };
    a.cli.red(true, a.w);
    a.w.eval("_sync.servidor.delete('products')");
    const ids = Object.keys(nube.coleccion(TIENDA + 'products'));
    a.w.applyRemote('products', [], { fromCache: false, ids: () => ids });
    // Meanwhile A's pass sends its change of the product (deleted elsewhere, changed here: the change wins).
    await calma(a);
    assert.ok(nube.docs.has(TIENDA + 'products/1'));
    soltar();
    await dormir(20);
    for (const o of a.cli.oyentes) o.sordo = false;
    await iguales(a, b);
    assert.deepEqual([a.w, b.w].map((w) => !!producto(w, 1)), [true, true]);
  } finally { cerrarTodo(a, b); }
});

test('a first answer that lacks a product sold here and not yet sent: the sale still counts in its stock', async () => {
  const nube = new NubeFalsa(25);
  const a = await dispositivo(nube), b = await dispositivo(nube);
  try {
    await iguales(a, b);
    const antes = producto(a.w, 1).stock;
    a.cli.red(false, a.w);
    vender(a.w, 600, [[1, 2]]);
    await a.w.esperarAlmacen();
    a.w.eval("_sync.servidor.delete('products')");
    a.w.applyRemote('products', [], { fromCache: false, ids: () => Object.keys(nube.coleccion(TIENDA + 'products')).filter((id) => id !== '1') });
    a.cli.red(true, a.w);
    a.w.eval('vueltaSync()');
    await iguales(a, b);
    assert.deepEqual([producto(a.w, 1).stock, producto(b.w, 1).stock], [antes - 2, antes - 2]);
  } finally { cerrarTodo(a, b); }
});

test('a record that came from the other device and is removed here before it reached the disk is deleted in the cloud too', async () => {
  const nube = new NubeFalsa(9);
  const a = await dispositivo(nube), b = await dispositivo(nube);
  try {
    await iguales(a, b);
    a.cli.red(false, a.w);
    b.w.S.products.push({ id: 900, name: 'Nuevo', cat: 'Víveres', price: 1, unit: 'unidad', unitPrice: 0, stock: 5, size: '', img: '', emoji: '🆕', barcode: '' });
    b.w.save();
    await calma(b);
    // On A, in one turn: a write on its way, the product arriving from B, and
    // then removed; the next write is built only after that, without it.
    vender(a.w, 100, [[1, 1]]);
    const docs = nube.coleccion(TIENDA + 'products');
    a.w.applyRemote('products', [{ tipo: 'added', id: '900', data: docs['900'] }], { fromCache: false, ids: () => Object.keys(docs) });
    assert.ok(producto(a.w, 900));
    a.w.S.products = a.w.S.products.filter((p) => p.id !== 900);
    a.w.save();
    a.cli.red(true, a.w);
    await iguales(a, b);
    assert.equal(producto(b.w, 900), undefined, 'the removal reached the other device');
    assert.equal(nube.coleccion(TIENDA + 'products')['900'], undefined);
  } finally { cerrarTodo(a, b); }
});

test('a transaction kept out of date by the other device through all its attempts (failed-precondition, aborted) is not a refusal: the next pass sends it', async () => {
  const nube = new NubeFalsa(22);
  const a = await dispositivo(nube), b = await dispositivo(nube);
  try {
    await iguales(a, b);
    for (const code of ['failed-precondition', 'aborted']) {
      a.cli.rechazar = (ruta) => (ruta === TIENDA + 'products/1' ? code : null);
      producto(a.w, 1).stock += 1;
      a.w.save();
      await a.w.esperarAlmacen();
      await a.w.upload();
      assert.equal(a.w.eval('_sync.rechazados.size'), 0, code);
      assert.match(a.w.__tormelinSyncMsg, /\(Pendiente por subir\)$/, code);
      a.cli.rechazar = null;
      await iguales(a, b);
      assert.equal(producto(b.w, 1).stock, producto(a.w, 1).stock, code);
    }
  } finally { cerrarTodo(a, b); }
});

test('a photo too large for the cloud stays on its device when a merge brings back a version that differs in other fields too', async () => {
  const nube = new NubeFalsa(23);
  const a = await dispositivo(nube), b = await dispositivo(nube);
  try {
    await iguales(a, b);
    const foto = 'data:image/jpeg;base64,' + 'A'.repeat(70000);
    producto(a.w, 1).img = foto;
    a.w.save();
    await iguales(a, b);
    assert.equal(producto(b.w, 1).img, '');
    producto(b.w, 1).price = 9;
    b.w.save();
    await b.w.esperarAlmacen();
    await b.w.upload();
    // A sells one, and one more while its write of the product is on its way.
    const real = a.w.cloudTransaction;
    let otra = true;
    a.w.cloudTransaction = (c, ref, fn) => real(c, ref, async (actual) => {
      const r = await fn(actual);
      if (otra && ref.ruta === TIENDA + 'products/1') { otra = false; producto(a.w, 1).stock -= 1; a.w.save(); }
      return r;
    });
    const stock = producto(a.w, 1).stock;
    producto(a.w, 1).stock -= 1;
    a.w.save();
    await a.w.esperarAlmacen();
    await a.w.upload();
    a.w.cloudTransaction = real;
    await iguales(a, b);
    assert.equal(otra, false);
    assert.deepEqual([producto(a.w, 1).price, producto(a.w, 1).stock, producto(b.w, 1).stock], [9, stock - 2, stock - 2]);
    assert.equal(producto(a.w, 1).img, foto, 'the photo stays here');
  } finally { cerrarTodo(a, b); }
});

test('refused documents: a large sale goes without its lines\' photos; one refused is skipped, said, and sent again once changed', async () => {
  const nube = new NubeFalsa(7);
  const a = await dispositivo(nube), b = await dispositivo(nube);
  try {
    await iguales(a, b);
    const foto = (i) => 'data:image/jpeg;base64,' + String(i).repeat(59000 / String(i).length | 0).padEnd(59000, 'A');
    const lineas = Array.from({ length: 18 }, (_, i) => ({ pid: 1, qty: 0.01, name: 'Harina', img: foto(i + 1), subtotal: 0.02 }));
    a.w.S.sales.push({ id: 600, date: '2026-01-05', items: lineas, total: 0.36 });
    a.w.S.sales.push({ id: 601, date: '2026-01-05', items: [], total: 1, raro: [[1, 2]] });
    a.w.S.expenses.push({ id: 602, date: '2026-01-05', desc: 'Luz', amount: 5 });
    a.w.S.expenses.push({ id: '', date: '2026-01-05', desc: 'Sin id', amount: 1 });
    a.w.S.tasa = 260;
    a.w.save();
    await a.w.esperarAlmacen();
    await a.w.upload();
    assert.match(a.w.__tormelinSyncMsg, /no se pudo subir 2 registros: el servidor no lo aceptó \(invalid-argument\)/);
    assert.equal(a.w.__tormelinPendingSync, false);
    await calma(a, b);
    const grande = b.w.S.sales.find((v) => v.id === 600);
    assert.ok(grande && grande.items.every((l) => l.img === ''), 'arrives without line photos');
    assert.ok(a.w.S.sales.find((v) => v.id === 600).items.every((l) => l.img.length > 59000), 'which stay here');
    assert.equal(b.w.S.expenses.length, 1, 'what comes after a refused one goes up');
    assert.equal(b.w.S.tasa, 260);
    assert.ok(!b.w.S.sales.some((v) => v.id === 601));
    const antes = nube.escrituras;
    await a.w.upload();
    assert.equal(nube.escrituras, antes, 'a refused record is not sent again unchanged');
    a.w.S.sales.find((v) => v.id === 601).raro = [1, 2];
    a.w.save();
    await calma(a, b);
    assert.ok(b.w.S.sales.some((v) => v.id === 601), 'once changed it goes up');
  } finally { cerrarTodo(a, b); }
});

test('sales go up in batches, each marked on disk before it goes: one refused document stays behind alone; a network error mid-pass leaves the unacknowledged ones marked for the next pass', async () => {
  const nube = new NubeFalsa(12);
  const a = await dispositivo(nube), b = await dispositivo(nube);
  try {
    await iguales(a, b);
    // About 140,000 characters each: a batch holds 17 of them before its text bound.
    const ventas = (desde) => {
      for (let i = 0; i < 20; i++) a.w.S.sales.push({ id: desde + i, date: '2026-01-05', items: [], total: 1, nota: String(i).padEnd(140000, 'x') });
      a.w.save();
    };
    const enNube = (ids) => ids.filter((id) => nube.docs.has(TIENDA + 'sales/' + id));
    const ids = (desde) => Array.from({ length: 20 }, (_, i) => desde + i);
    const entradas = async () => (await metaGuardada(a.w)).entradas;
    // What the store holds when each batch is sent, read without waiting for writes on their way.
    const sinMarcar = [];
    const enviar = a.w.cloudBatch;
    let alEnviar = () => {};
    a.w.cloudBatch = async (c, ops) => {
      alEnviar();
      const id = a.w.idNube();
      const notas = new Map((await a.w.leerNotas(a.w.IDBKeyRange.bound(['sync', id], ['sync', id, []]))).map(([k, v]) => [k[2], v]));
      for (const op of ops) {
        if (op.borrar) continue;
        const e = notas.get(decodeURIComponent(op.ref.ruta.split('/').slice(-2).join(':')))?.e;
        if (!e || e.h !== a.w.paraNube(a.w.sinMarcas(op.set)).h) sinMarcar.push(op.ref.ruta);
      }
      return enviar(c, ops);
    };

    // 1019 changes while the first batch is on its way: the second marks it as it now is.
    alEnviar = () => { alEnviar = () => {}; a.w.S.sales.find((v) => v.id === 1019).nota += 'y'; a.w.save(); };
    a.cli.rechazar = (ruta) => (ruta === TIENDA + 'sales/1005' ? 'permission-denied' : null);
    ventas(1000);
    await a.w.esperarAlmacen();
    const lotes = a.cli.lotes;
    await a.w.upload();
    assert.equal(a.cli.lotes - lotes, 2, 'two batches, the text bound splitting them');
    assert.deepEqual(sinMarcar, []);
    assert.ok(nube.docs.get(TIENDA + 'sales/1019').data.nota.endsWith('y'));
    assert.deepEqual(enNube(ids(1000)), ids(1000).filter((id) => id !== 1005), 'the refused batch went one by one, all but the refused one');
    assert.match(a.w.__tormelinSyncMsg, /no se pudo subir 1 registro: el servidor no lo aceptó \(permission-denied\)/);
    assert.ok(a.w.eval('_sync.rechazados.has("sales:1005")'));
    let e = await entradas();
    assert.deepEqual(Object.keys(e['sales:1005']), ['x'], 'refused: its mark goes, it never landed');
    assert.deepEqual(ids(1000).filter((id) => e['sales:' + id]?.m && !e['sales:' + id].e).length, 19, 'the acknowledged ones recorded, unmarked');

    // The second batch meets a network error: the first one's documents are recorded, the second's stay marked.
    a.cli.rechazar = (ruta) => (/sales\/11(1[7-9])$/.test(ruta) ? 'unavailable' : null);
    ventas(1100);
    await a.w.esperarAlmacen();
    await a.w.upload();
    assert.match(a.w.__tormelinSyncMsg, /Sin internet o el servidor no respondió \(unavailable\)/);
    assert.equal(a.w.localStorage.getItem('tormelin_pending_sync'), '1');
    assert.deepEqual(enNube(ids(1100)), ids(1100).slice(0, 17));
    e = await entradas();
    assert.deepEqual(ids(1100).filter((id) => e['sales:' + id]?.m), ids(1100).slice(0, 17));
    assert.deepEqual(ids(1100).filter((id) => e['sales:' + id]?.e), ids(1100).slice(17));
    // Removed here before its answer came: it may be in the cloud, so its document is deleted.
    a.w.S.sales = a.w.S.sales.filter((v) => v.id !== 1119);
    a.w.save();
    await a.w.esperarAlmacen();
    a.cli.rechazar = null;
    const antes = nube.escrituras;
    await a.w.upload();
    assert.equal(nube.escrituras - antes, 3, 'only those left go, the removed one as a deletion');
    assert.equal(a.cli.lotes - lotes, 5);
    assert.deepEqual(enNube(ids(1100)), ids(1100).slice(0, 19));
    e = await entradas();
    assert.deepEqual(Object.keys(e['sales:1119']), ['t'], 'only the mark of its deletion stays');
    assert.deepEqual(ids(1100).filter((id) => e['sales:' + id]?.e), []);
    assert.deepEqual(sinMarcar, []);
    await calma(a, b);
    assert.equal(b.w.S.sales.length, 38);
  } finally { cerrarTodo(a, b); }
});

test('the access rules refusing every write for a while: a refused batch tries a few of its documents alone, not all; once the rules let them, the refused go again a minute later unchanged', async () => {
  const nube = new NubeFalsa(13);
  const a = await dispositivo(nube), b = await dispositivo(nube);
  try {
    await iguales(a, b);
    let intentos = 0;
    a.cli.rechazar = (ruta) => (ruta.includes('/sales/') ? (intentos++, 'permission-denied') : null);
    for (let i = 0; i < 600; i++) a.w.S.sales.push({ id: 5000 + i, date: '2026-01-05', items: [], total: 1 });
    a.w.save();
    await a.w.esperarAlmacen();
    await a.w.upload();
    // Two batches refused, then eight of each tried alone: the rest are refused with them.
    assert.equal(intentos, 2 + 16, 'two batches, then eight documents of each alone');
    assert.equal(a.w.eval('_sync.rechazados.size'), 600);
    assert.match(a.w.__tormelinSyncMsg, /no se pudo subir 600 registros: el servidor no lo aceptó \(permission-denied\)\. .*se vuelve a intentar solo en un minuto\./);
    // The rules put right: nothing goes before the minute, all of it after, in batches.
    a.cli.rechazar = null;
    a.w.reintentarRechazos();
    await a.w.upload();
    assert.equal(nube.docs.has(TIENDA + 'sales/5000'), false);
    a.w.eval('for (const r of _sync.rechazados.values()) r.en -= REINTENTO_RECHAZO');
    const lotes = a.cli.lotes;
    a.w.reintentarRechazos();
    await calma(a, b);
    assert.equal(a.cli.lotes - lotes, 2);
    assert.equal(a.w.eval('_sync.rechazados.size'), 0);
    assert.equal(b.w.S.sales.filter((v) => v.id >= 5000).length, 600);
  } finally { cerrarTodo(a, b); }
});

test('a large collection is listened to in stretches of ids that together act as one listener, and first answers on their way stay bounded', async () => {
  const w = await cargarPagina();
  try {
    w.TRAMO_ESCUCHA = 3; // at most 6 documents in first answers on their way
    const ids8 = () => new Set(['v0', 'v1', 'v2', 'v3', 'v4', 'v5', 'v6', 'v7']);
    const cols = { a: ids8(), b: ids8(), c: ids8() };
    const enTramo = (q, id) => (q.desde === undefined || id > q.desde) && (q.hasta === undefined || id <= q.hasta);
    const de = (q) => [...cols[q.col]].sort().filter((id) => enTramo(q, id));
    const foto = (q, cambios, fromCache) => ({
      metadata: { fromCache },
      docChanges: () => cambios.map(([type, id]) => ({ type, doc: { id, data: () => ({ id }), metadata: { hasPendingWrites: false } } })),
      docs: de(q).map((id) => ({ id, data: () => ({ id }), metadata: { hasPendingWrites: false } })),
    });
    let contar = async (ref) => ({ data: () => ({ count: cols[ref.col].size }) });
    const oyentes = [];
    let enCamino = 0, maximo = 0;
    const fs = {
      documentId: () => '__id__', orderBy: () => ({}), limit: (n) => ({ limite: n }),
      startAfter: (id) => ({ desde: id }), endAt: (id) => ({ hasta: id }),
      query: (ref, ...partes) => Object.assign({ col: ref.col }, ...partes),
      getCountFromServer: (ref) => contar(ref),
      onSnapshot: (q, op, siguiente) => {
        oyentes.push({ q, siguiente });
        const n = de(q).length;
        enCamino += n;
        maximo = Math.max(maximo, enCamino);
        setTimeout(() => { enCamino -= n; siguiente(foto(q, de(q).map((id) => ['added', id]), false)); }, 5);
        return () => {};
      },
    };
    // Where the stretches begin is asked of the server for names only, off the listeners' channel.
    w.cloudNthId = async (c, ref, desde, n) => {
      await dormir(2);
      return [...cols[ref.col]].sort().filter((id) => desde === null || id > desde)[n - 1] ?? null;
    };
    const escuchar = (col) => {
      const eventos = [];
      w.cloudListen({ sdk: { firestore: fs } }, { col }, (cambios, info) =>
        eventos.push({ ids: cambios.map((ch) => ch.id), fromCache: info.fromCache, todos: info.ids() }));
      return eventos;
    };

    const [ea, eb, ec] = ['a', 'b', 'c'].map(escuchar);
    await dormir(250);
    for (const e of [ea, eb, ec]) {
      assert.deepEqual(plano(e.map((x) => [x.ids, x.fromCache])), [[['v0', 'v1', 'v2'], true], [['v3', 'v4', 'v5'], true], [['v6', 'v7'], false]],
        'stretch after stretch; the server\'s view counts once every stretch had its answer');
      assert.deepEqual(plano(e[2].todos), [...ids8()].sort());
    }
    assert.equal(maximo, 6, 'never more than twice a stretch on its way');
    cols.a.add('v45');
    const segundo = oyentes.find((o) => o.q.col === 'a' && o.q.desde === 'v2');
    segundo.siguiente(foto(segundo.q, [['added', 'v45']], false));
    assert.deepEqual(plano(ea.at(-1)), { ids: ['v45'], fromCache: false, todos: [...cols.a].sort() });

    // A collection it may not count is listened to whole.
    oyentes.length = 0;
    contar = () => Promise.reject(Object.assign(new Error('x'), { code: 'permission-denied' }));
    const enteros = escuchar('b');
    await hastaQue(() => enteros.length > 0, 'the whole collection answered');
    assert.deepEqual(plano(oyentes[0].q), { col: 'b' });
    // (past twice a stretch it then splits itself: sync-tramos.test.mjs)
    assert.deepEqual(plano(enteros.slice(0, 1).map((e) => [e.ids.length, e.fromCache])), [[8, false]]);
  } finally { w.close(); }
});

test('a pass hung past 30 s gives way; the new one runs, and the old one\'s write lands without counting twice', async () => {
  const nube = new NubeFalsa(8);
  const a = await dispositivo(nube, { registro: registro({ products: [{ ...registro().products[0], stock: 20 }] }) });
  const b = await dispositivo(nube, { registro: registro({ products: [{ ...registro().products[0], stock: 20 }] }) });
  try {
    await iguales(a, b);
    a.cli.colgar(true);
    vender(a.w, 700, [[1, 2]]);
    await a.w.esperarAlmacen();
    const viejo = a.w.upload();
    await dormir(10);
    a.w.eval('_sync.pase.inicio -= 31000');
    vender(a.w, 701, [[1, 1]]);
    a.w.S.expenses.push({ id: 702, date: '2026-01-05', desc: 'Luz', amount: 5 }, { id: 703, date: '2026-01-05', desc: 'Agua', amount: 2 });
    a.w.save();
    await a.w.esperarAlmacen();
    const hecho = a.w.eval('_sync.hecho');
    const nuevo = a.w.upload();
    await dormir(10);
    const marca = a.w.eval('_sync.pase');
    assert.notEqual(marca, null, 'the new pass runs');
    let nuevoTermino = false;
    nuevo.then(() => { nuevoTermino = true; });
    // The new pass's next writes wait until the old pass is over: which of the two
    // the fake cloud answers first is otherwise up to the machine's load.
    let abrir;
    const puerta = new Promise((ok) => { abrir = ok; });
    for (const f of ['cloudBatch', 'cloudSetMerge', 'cloudTransaction']) {
      const real = a.w[f];
      a.w[f] = async (...args) => { await puerta; return real(...args); };
    }
    a.cli.colgar(false);
    await viejo;
    assert.equal(nuevoTermino, false);
    assert.equal(a.w.eval('_sync.pase'), marca, 'the old pass leaves the new one\'s mark');
    assert.equal(a.w.eval('_sync.hecho'), hecho, 'and the stamp of the last complete pass');
    abrir();
    await nuevo;
    await iguales(a, b);
    assert.equal(producto(b.w, 1).stock, 17);
    assert.equal(producto(a.w, 1).stock, 17);
  } finally { cerrarTodo(a, b); }
});

test('the bookkeeping moves from local storage into the store once: a map of this cloud counts as before, one of another project deletes nothing', async (t) => {
  const r = registro({ sales: [{ id: 9, date: '2026-01-05', items: [], total: 3 }] });
  const diez = { id: 10, date: '2026-01-05', items: [], total: 4 };
  // Entries that match the records exactly, as a device synchronised with that cloud holds them; sale 10 was deleted here.
  const otra = await cargarPagina();
  const esta = otra.idNube();
  const m = { 'products:1': otra.paraNube(r.products[0]).h, 'sales:9': otra.paraNube(r.sales[0]).h, 'sales:10': otra.paraNube(diez).h };
  const b = { 'products:1': { r: 1, d: otra.formaBase(otra.paraNube(r.products[0]).d) } };
  otra.close();
  for (const [caso, id, quedaDiez] of [['this cloud', esta, false], ['another project', 'otro-proyecto/tormelin-store', true]]) {
    await t.test(caso, async () => {
      const nube = new NubeFalsa(9);
      nube.aplicar(TIENDA + 'products/1', { set: { ...r.products[0], _rev: 1, _by: 'd-antes' } });
      nube.aplicar(TIENDA + 'sales/9', { set: { ...r.sales[0], _rev: 1, _by: 'd-antes' } });
      nube.aplicar(TIENDA + 'sales/10', { set: { ...diez, _rev: 1, _by: 'd-antes' } });
      const a = await dispositivo(nube, {
        registro: r,
        storage: { tormelin_sync_meta: JSON.stringify({ id, m, b, x: {} }) },
      });
      try {
        await calma(a);
        assert.deepEqual(plano(a.w.S.sales.map((v) => v.id).sort((x, y) => x - y)), quedaDiez ? [9, 10] : [9], 'a deletion the map knows of goes up; without it the cloud\'s sale comes');
        assert.equal(nube.docs.has(TIENDA + 'sales/10'), quedaDiez);
        assert.equal(nube.docs.get(TIENDA + 'sales/9').data._by, 'd-antes', 'an unchanged record is not sent again');
        for (const k of ['tormelin_sync_meta', 'tormelin_last_synced_hash']) assert.equal(a.w.localStorage.getItem(k), null, k);
        const g = await metaGuardada(a.w);
        assert.deepEqual(Object.keys(g.entradas).sort(), ['products:1', 'sales:9', 'settings:main'].concat(quedaDiez ? ['sales:10'] : []).sort());
        assert.equal(g.hecho, a.w.eval('_sync.hecho'));
      } finally { cerrarTodo(a); }
    });
  }
});

test('a page reloads with its merged writes landed, then the other device sells over them before it is back: the stock still adds up', async (t) => {
  const r = registro({ products: [{ ...registro().products[0], stock: 20 }, { ...registro().products[0], id: 2, name: 'Arroz', stock: 20 }] });
  const casos = {
    // The write of product 1 is answered; the one of product 2 is not, so the pass is still on its way.
    'product 1 answered, the pass still on its way': (real) => (c, ref, fn) => (ref.ruta.endsWith('products/2') ? new Promise(() => {}) : real(c, ref, fn)),
    'both landed, neither answered': (real) => (c, ref, fn) => { real(c, ref, fn); return new Promise(() => {}); },
  };
  for (const [caso, colgar] of Object.entries(casos)) {
    await t.test(caso, async () => {
      const nube = new NubeFalsa(14);
      const a = await dispositivo(nube, { registro: r });
      let b = await dispositivo(nube, { registro: r, base: nuevaBase(), storage: { tormelin_store_v2: JSON.stringify(r) } });
      try {
        await iguales(a, b);
        b.w.cloudTransaction = colgar(b.w.cloudTransaction);
        vender(b.w, 500, [[1, 2], [2, 1]]);
        await b.w.esperarAlmacen();
        b.w.upload();
        for (let i = 0; i < 100 && nube.docs.get(TIENDA + 'products/1').data.stock !== 18; i++) await dormir(2);
        await dormir(5);
        const opciones = await apagar(b);
        // A takes B's version and sells over it before B's page is back.
        await calma(a);
        vender(a.w, 501, [[1, 3]]);
        await calma(a);
        assert.equal(nube.docs.get(TIENDA + 'products/1').data.stock, 15);
        b = await dispositivo(nube, opciones);
        await iguales(a, b);
        for (const { w } of [a, b]) assert.deepEqual([producto(w, 1).stock, producto(w, 2).stock], [15, 19]);
      } finally { cerrarTodo(a, b); }
    });
  }
});

test('a sale annulled while the other device\'s write of it landed unanswered stays annulled when that write lands again; put back from a backup, it returns', async () => {
  const nube = new NubeFalsa(27);
  const a = await dispositivo(nube), b = await dispositivo(nube);
  try {
    await iguales(a, b);
    const stock = producto(a.w, 1).stock;
    vender(a.w, 600, [[1, 2]]);
    await a.w.esperarAlmacen();
    // A's batch lands; the connection drops before its answer, and the SDK keeps the write to send again.
    a.cli.cortarTrasAplicar();
    const pase = a.w.upload();
    while (!nube.docs.has(TIENDA + 'sales/600')) await dormir(5);
    await calma(b);
    const venta = plano(b.w.S.sales.find((v) => v.id === 600));
    assert.ok(venta, 'B got the sale');
    anular(b.w, 600);
    await calma(b);
    assert.equal(nube.docs.get(TIENDA + 'sales/600'), undefined);
    a.cli.colgar(false);
    await pase;
    await iguales(a, b);
    assert.equal(nube.docs.get(TIENDA + 'sales/600'), undefined, 'the copy that landed again went again');
    assert.deepEqual([a.w, b.w].map((w) => w.S.sales.some((v) => v.id === 600)), [false, false]);
    assert.deepEqual([a.w, b.w].map((w) => producto(w, 1).stock), [stock, stock]);
    // A backup put back on B holds the sale: it goes up anew and is a sale again everywhere.
    b.w.S.sales.push(venta);
    b.w.save();
    await iguales(a, b);
    assert.ok(a.w.S.sales.some((v) => v.id === 600));
    // And the mark of its deletion does not outlive its return (a reload reads none).
    assert.equal((await metaGuardada(b.w)).entradas['sales:600'].t, undefined);
  } finally { cerrarTodo(a, b); }
});

test('a record a merge added and the counter removed before any write held it is deleted everywhere, even after a reload', async () => {
  const nube = new NubeFalsa(16);
  const r = registro();
  let a = await dispositivo(nube, { registro: r, base: nuevaBase(), storage: { tormelin_store_v2: JSON.stringify(r) } });
  const b = await dispositivo(nube, { registro: r });
  try {
    await iguales(a, b);
    a.w.pararOyentes(); // A hears of B's expense only through the merge below
    b.w.S.expenses.push({ id: 900, date: '2026-01-05', desc: 'Hielo', amount: 3 });
    b.w.save();
    await calma(b);
    const doc = nube.docs.get(TIENDA + 'expenses/900').data;
    // A write is on its way when the merge comes, so the merge's record waits for the next write; it is removed before that.
    a.w.S.tasa = 41;
    a.w.save();
    a.w.applyRemote('expenses', [{ tipo: 'added', id: '900', data: doc }], { fromCache: false, ids: () => [] });
    a.w.S.expenses = a.w.S.expenses.filter((g) => g.id !== 900);
    a.w.save();
    a = await dispositivo(nube, await apagar(a));
    await calma(a, b);
    assert.equal(nube.docs.has(TIENDA + 'expenses/900'), false);
    assert.equal(b.w.S.expenses.some((g) => g.id === 900), false);
    await iguales(a, b);
  } finally { cerrarTodo(a, b); }
});

test('a version from elsewhere that arrives while this device\'s write is on its way waits for that write\'s answer', async () => {
  const nube = new NubeFalsa(15);
  const r = registro({ products: [{ ...registro().products[0], stock: 20 }] });
  const a = await dispositivo(nube, { registro: r }), b = await dispositivo(nube, { registro: r });
  try {
    await iguales(a, b);
    // A hears of B's sale of 5 only once its own write has read that version from the cloud.
    const retenidos = [];
    let retener = true;
    const aplicar = a.w.applyRemote;
    a.w.applyRemote = (...x) => (retener ? retenidos.push(x) : aplicar(...x));
    vender(b.w, 502, [[1, 5]]);
    await calma(b);
    let soltar;
    const puerta = new Promise((ok) => { soltar = ok; });
    const real = a.w.cloudTransaction;
    a.w.cloudTransaction = (c, ref, fn) => real(c, ref, async (actual) => { const x = await fn(actual); await puerta; return x; });
    // An annulment goes up; a sale of the same unit follows while it is on its way, so the text here is back where it was.
    producto(a.w, 1).stock = 21;
    a.w.save();
    await a.w.esperarAlmacen();
    const pase = a.w.upload();
    await dormir(20);
    producto(a.w, 1).stock = 20;
    a.w.save();
    await a.w.esperarAlmacen();
    retener = false;
    for (const x of retenidos) aplicar(...x);
    soltar();
    await pase;
    await iguales(a, b);
    for (const { w } of [a, b]) assert.equal(producto(w, 1).stock, 15);
  } finally { cerrarTodo(a, b); }
});

test('fields added on both sides end in one record on both, and it is not rewritten at every pass', async () => {
  const nube = new NubeFalsa(10);
  const factura = { id: 800, supplierId: 1, total: 40, paid: false, items: [] };
  const a = await dispositivo(nube, { registro: registro({ supplierInvoices: [factura] }) });
  const b = await dispositivo(nube, { registro: registro({ supplierInvoices: [factura] }) });
  try {
    await iguales(a, b);
    a.w.S.supplierInvoices[0].deleted = true;
    a.w.save();
    b.w.S.supplierInvoices[0].paid = true;
    b.w.S.supplierInvoices[0].paidDate = '2026-01-06';
    b.w.save();
    await iguales(a, b);
    for (const { w } of [a, b]) {
      assert.deepEqual(plano([w.S.supplierInvoices[0].deleted, w.S.supplierInvoices[0].paid]), [true, true]);
    }
  } finally { cerrarTodo(a, b); }
});

test('a failed start is tried again when the connection returns; a merge whose save fails keeps the meta map; Salir uploads first', async () => {
  const nube = new NubeFalsa(11);
  const a = await dispositivo(nube, { sinRed: true });
  const b = await dispositivo(nube);
  try {
    assert.equal(a.w.eval('_sync.iniciado'), false);
    assert.equal(a.w.localStorage.getItem('tormelin_pending_sync'), '1');
    a.cli.red(true, a.w);
    await hastaQue(() => a.w.eval('_sync.iniciado'), 'started once online');
    await iguales(a, b);

    const meta = (await metaGuardada(a.w)).entradas['products:1'];
    a.w.__cuota = 10; // the store refuses every write from now on
    producto(b.w, 1).price = 9;
    b.w.save();
    await calma(b);
    await dormir(20);
    await a.w.esperarAlmacen();
    assert.equal(producto(a.w, 1).price, 9, 'merged in memory');
    assert.deepEqual((await metaGuardada(a.w)).entradas['products:1'], meta, 'the entry waits for the record on disk');
    a.w.__cuota = undefined;
    a.w.save();
    assert.equal((await metaGuardada(a.w)).entradas['products:1'].b.d.price, 9, 'and goes with it');
    assert.equal((await guardado(a.w)).products[0].price, 9);

    let salio = false;
    b.w.tormelinOnlineSignOut = () => { salio = true; };
    vender(b.w, 900, [[1, 1]]);
    b.w.salirPrograma();
    assert.equal(salio, false);
    for (let i = 0; i < 50 && !salio; i++) await dormir(10);
    assert.equal(salio, true);
    assert.ok(nube.docs.has(TIENDA + 'sales/900'), 'the sale went up before signing out');
  } finally { cerrarTodo(a, b); }
});

test('Salir while the server does not answer and in again before its last upload gives up: that late sign-out spares the new session; in again without internet, the bar asks for ENTRAR with internet', async () => {
  const nube = new NubeFalsa(12);
  // Salir's 10 s for its last upload, shortened.
  const w = await cargarPagina({ storage: { tormelin_store_v2: JSON.stringify(registro()) }, antes: (x) => {
    sinBucle(x);
    const poner = x.setTimeout;
    x.setTimeout = (fn, ms, ...a) => poner(fn, ms === 10000 ? 40 : ms, ...a);
  } });
  const cli = nube.cliente();
  try {
    await conectar(w, cli);
    await w.tormelinSaveOfflineVerifier('duena@tienda.com', 'secreta');
    let salidas = 0;
    w.tormelinOnlineSignOut = () => { salidas++; };
    cli.colgar(true);
    vender(w, 900, [[1, 1]]);
    w.salirPrograma();
    assert.equal(await w.tormelinOfflineLogin('duena@tienda.com', 'secreta'), true);
    await dormir(120);
    assert.equal(salidas, 0);
    w.salirPrograma();
    for (let i = 0; i < 500 && !salidas; i++) await dormir(10); // its 40 ms, however loaded the machine
    assert.equal(salidas, 1, 'a Salir nobody follows still signs out');

    // Salir and ENTRAR without internet: back online there is no cloud session, and the bar says what to do.
    cli.red(false, w);
    w.salirPrograma();
    w.tormelinOnlineUser = null;
    assert.equal(await w.tormelinOfflineLogin('duena@tienda.com', 'secreta'), true);
    cli.red(true, w);
    const msg = 'Sigue trabajando normal: todo se guarda en este equipo y se sube solo cuando vuelva el internet. Si con internet no sube, toca Salir y entra otra vez.';
    for (let i = 0; i < 500 && w.__tormelinSyncMsg !== msg; i++) await dormir(10);
    assert.equal(w.__tormelinSyncMsg, msg);
  } finally { w.close(); }
});

test('writes refused for want of a session (Salir while they were on their way) are not the records\' refusal: they go up at the next sign-in', async () => {
  const nube = new NubeFalsa(23);
  const a = await dispositivo(nube);
  try {
    await calma(a);
    a.cli.colgar(true);
    producto(a.w, 1).price = 5;
    vender(a.w, 400, [[1, 1]]);
    await a.w.esperarAlmacen();
    const pase = a.w.upload();
    await dormir(20);
    a.w.tormelinAuthObserver(null);
    a.cli.rechazar = () => 'permission-denied';
    a.cli.colgar(false);
    await pase;
    assert.equal(a.w.eval('_sync.rechazados.size'), 0);
    assert.doesNotMatch(a.w.__tormelinSyncMsg, /no se pudo subir/);
    a.cli.rechazar = null;
    a.w.tormelinAuthObserver({ uid: 'duena', email: 'duena@tienda.com' });
    await calma(a);
    assert.equal(nube.docs.get(TIENDA + 'products/1').data.price, 5);
    assert.ok(nube.docs.get(TIENDA + 'sales/400'));

    // The same for a start: its store check refused once the session it began with has ended.
    a.w.tormelinAuthObserver(null);
    a.w.eval('_storeEnsured = false');
    a.cli.colgar(true);
    a.w.tormelinAuthObserver({ uid: 'duena', email: 'duena@tienda.com' });
    await dormir(20);
    a.w.tormelinAuthObserver(null);
    const dicho = a.w.__tormelinSyncMsg;
    a.cli.rechazar = () => 'permission-denied';
    a.w.cloudGet = () => Promise.reject(Object.assign(new Error('sin sesión'), { code: 'permission-denied' }));
    a.cli.colgar(false);
    await dormir(50);
    assert.equal(a.w.__tormelinSyncMsg, dicho);
    assert.doesNotMatch(a.w.__tormelinSyncMsg, /rechazó la tienda/);
  } finally { a.w.close(); }
});

test('concurrent changes add up: stock 20 − 2 − 3 = 15, payments join, settings field by field', async (t) => {
  const base = () => registro({
    products: [{ ...registro().products[0], stock: 20 }],
    fiados: [{ id: 50, name: 'Luis', total: 30, items: [], payments: [{ id: 1, amount: 5 }] }],
  });
  for (const primero of ['a', 'b']) {
    await t.test('the ' + (primero === 'a' ? 'PC' : 'phone') + ' comes back first', async () => {
      const nube = new NubeFalsa(12);
      const a = await dispositivo(nube, { registro: base() }), b = await dispositivo(nube, { registro: base() });
      try {
        await iguales(a, b);
        a.cli.red(false, a.w);
        b.cli.red(false, b.w);
        vender(a.w, 1000, [[1, 2]]);
        vender(b.w, 1001, [[1, 3]]);
        a.w.S.fiados[0].payments.push({ id: 2, amount: 3 });
        b.w.S.fiados[0].payments.push({ id: 3, amount: 4 });
        a.w.S.fiados[0].payments = a.w.S.fiados[0].payments.filter((p) => p.id !== 1); // removed on the PC
        a.w.S.ownerKeyVerifier = { salt: 'pc', hash: 'x', method: 'sha256', updatedAt: 10 };
        b.w.S.tasa = 300;
        a.w.S.diasAgotarse = 10;
        a.w.S.barcodeCache = [{ barcode: '1', name: 'Uno' }];
        b.w.S.barcodeCache = [{ barcode: '2', name: 'Dos' }];
        a.w.save();
        b.w.save();
        const [x, y] = primero === 'a' ? [a, b] : [b, a];
        x.cli.red(true, x.w);
        await calma(x);
        y.cli.red(true, y.w);
        await iguales(a, b);
        for (const { w } of [a, b]) {
          assert.equal(producto(w, 1).stock, 15);
          assert.deepEqual(plano(w.S.fiados[0].payments.map((p) => p.id).sort()), [2, 3]);
          assert.equal(w.S.tasa, 300);
          assert.equal(w.S.diasAgotarse, 10);
          assert.equal(w.S.ownerKeyVerifier.salt, 'pc');
          assert.deepEqual(plano(w.S.barcodeCache.map((e) => e.barcode).sort()), ['1', '2']);
        }
        assert.equal(a.w.S.sales.length, 2);
      } finally { cerrarTodo(a, b); }
    });
  }
  await t.test('both verifiers changed: the newer one wins', async () => {
    const nube = new NubeFalsa(13);
    const a = await dispositivo(nube), b = await dispositivo(nube);
    try {
      await iguales(a, b);
      a.cli.red(false, a.w);
      a.w.S.ownerKeyVerifier = { salt: 'nuevo', hash: 'x', updatedAt: 20 };
      b.w.S.ownerKeyVerifier = { salt: 'viejo', hash: 'y', updatedAt: 10 };
      a.w.save();
      b.w.save();
      await calma(b);
      a.cli.red(true, a.w);
      await iguales(a, b);
      assert.equal(b.w.S.ownerKeyVerifier.salt, 'nuevo');
    } finally { cerrarTodo(a, b); }
  });
});

test('seeded random run: two devices, offline periods, hung writes; at quiet the same records everywhere and the stock adds up', async () => {
  const semilla = Number(process.env.SEMILLA || 20261217);
  await correrAzar(semilla, { operaciones: 300 });
});

test('a build whose configuration does not turn the mirroring on sends nothing and shows no sync bar', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'sin-sync-'));
  const config = JSON.parse(fs.readFileSync('config/pruebas.json', 'utf8'));
  delete config.sincronizar;
  fs.writeFileSync(path.join(dir, 'config.json'), JSON.stringify(config));
  execFileSync(process.execPath, ['page/build.mjs', '--config', path.join(dir, 'config.json'), '--out', path.join(dir, 'index.html')]);
  const html = fs.readFileSync(path.join(dir, 'index.html'), 'utf8')
    .replace(/(<script data-src="firebase-sdk">\n)[\s\S]*?(\n<\/script>)/, '$1const TORMELIN_SDK = null;$2');
  const nube = new NubeFalsa();
  const w = await cargarPagina({ html });
  try {
    await conectar(w, nube.cliente());
    w.enterAppV15();
    w.S.sales.push({ id: 5, date: '2026-03-02', items: [], total: 1, pay: 'Efectivo', ref: '' });
    w.save();
    await w.esperarAlmacen();
    await dormir(50);
    assert.equal(nube.escrituras, 0);
    assert.equal(w.checkPending(), false);
    assert.equal(w.document.getElementById('onlineStatus'), null);
    assert.equal(w.localStorage.getItem('tormelin_device_id'), null);
  } finally { w.close(); fs.rmSync(dir, { recursive: true, force: true }); }
});

test('between the loop\'s turns: a sale saved goes up at once and the status follows the server\'s answer; a failed pass is left to the loop', async () => {
  const nube = new NubeFalsa(3);
  const a = await dispositivo(nube), b = await dispositivo(nube);
  try {
    await iguales(a, b);
    const pase = () => a.w.eval('_sync.pase && _sync.pase.promesa');
    a.w.vueltaPronta();
    assert.equal(pase(), null, 'nothing new: no pass');
    vender(a.w, 200, [[1, 1]]);
    await a.w.esperarAlmacen();
    a.w.vueltaPronta();
    await pase();
    await hastaQue(() => b.w.S.sales.length === 1, 'the sale reaches the other device');
    // The listener heard the write back: the next look says so, without a pass.
    await hastaQue(() => { a.w.vueltaPronta(); return a.w.__tormelinSyncMsg === MSG_OK; }, 'todo sincronizado: ' + a.w.__tormelinSyncMsg);

    a.cli.rechazar = () => 'resource-exhausted';
    vender(a.w, 201, [[1, 1]]);
    await a.w.esperarAlmacen();
    a.w.vueltaPronta();
    await pase();
    assert.match(a.w.__tormelinSyncMsg, /^No sincronizado/);
    a.w.vueltaPronta();
    assert.equal(pase(), null, 'the failed pass is not tried again every half second');
    vender(a.w, 202, [[1, 1]]);
    await a.w.esperarAlmacen();
    a.w.vueltaPronta();
    assert.ok(pase(), 'a new sale is tried at once');
    await pase();
    a.cli.rechazar = null;
    await iguales(a, b);
    assert.deepEqual(plano(b.w.S.sales.map((v) => v.id)).sort(), [200, 201, 202]);
  } finally { cerrarTodo(a, b); }
});

test('a pass with nothing to send replaces the sign-in\'s "Entrando…" with where things stand', async () => {
  const nube = new NubeFalsa();
  const a = await dispositivo(nube);
  try {
    await calma(a);
    a.w.setOnlineMsg('Entrando…');
    await a.w.upload();
    assert.equal(a.w.__tormelinSyncMsg, 'Online conectado: duena@tienda.com · todo sincronizado ✓');
    a.w.setOnlineMsg('No se pudo entrar (auth/x). Revisa correo y contraseña, o toca OLVIDÉ MI CONTRASEÑA.');
    await a.w.upload();
    assert.match(a.w.__tormelinSyncMsg, /^No se pudo entrar/, 'other messages are left alone');
  } finally { a.w.close(); }
});

test('a restore of 1,200 sales on one device: its progress on the way; "todo sincronizado" only once its listeners heard the server, never while one is deaf; a server that refuses for a while (resource exhausted) says so, then all converge', async () => {
  const nube = new NubeFalsa(31);
  const a = await dispositivo(nube), b = await dispositivo(nube);
  try {
    await iguales(a, b);
    const dichos = [];
    const poner = a.w.setOnlineMsg;
    a.w.setOnlineMsg = (t) => { dichos.push(t); poner(t); };
    const restaurar = (desde, n) => {
      for (let i = 0; i < n; i++) a.w.S.sales.push({ id: desde + i, date: '2026-01-05', items: [], total: 1, pay: 'Bolívares' });
      a.w.save();
    };
    const ESPERA = 'Online conectado: duena@tienda.com · esperando que el servidor confirme lo subido…';

    restaurar(5000, 1200);
    await a.w.esperarAlmacen();
    await a.w.upload();
    const avances = dichos.filter((t) => t.startsWith('Subiendo ')).map((t) => /^Subiendo ([\d.]+) de 1\.200…$/.exec(t)[1].replace('.', ''));
    assert.ok(avances.length >= 2, 'the progress is said on the way');
    assert.deepEqual(avances.map(Number), avances.map(Number).sort((x, y) => x - y));
    assert.equal(avances.at(-1), '1200');
    assert.equal(a.w.__tormelinSyncMsg, ESPERA, 'answered, but not yet heard back');
    await dormir(20);
    await a.w.upload();
    assert.equal(a.w.__tormelinSyncMsg, MSG_OK);

    // A deaf listener: the sale's write is answered, yet nothing says it is synchronised.
    a.cli.ensordecer();
    restaurar(9000, 1);
    await a.w.esperarAlmacen();
    await a.w.upload();
    await dormir(20);
    await a.w.upload();
    assert.equal(a.w.__tormelinSyncMsg, ESPERA);
    // Started again (as the check of the listeners does with a new connection), they hear the server.
    a.w.reiniciarSync(0);
    await a.w.startSync();
    await dormir(20);
    await a.w.upload();
    assert.equal(a.w.__tormelinSyncMsg, MSG_OK);

    // The server refuses for a while: not synchronised, with why; nothing taken for the record's fault.
    a.cli.rechazar = () => 'resource-exhausted';
    restaurar(9100, 3);
    await a.w.esperarAlmacen();
    await a.w.upload();
    assert.match(a.w.__tormelinSyncMsg, /^No sincronizado: el servidor no da abasto en este momento \(resource-exhausted\)\..*\(Pendiente por subir\)$/);
    assert.equal(a.w.eval('_sync.rechazados.size'), 0);
    a.cli.rechazar = null;
    await iguales(a, b);
    assert.deepEqual(plano(b.w.S.sales.map((v) => v.id)).sort(), plano(a.w.S.sales.map((v) => v.id)).sort(), 'every id on both');
    await dormir(20);
    await a.w.upload();
    await b.w.upload();
    assert.equal(a.w.__tormelinSyncMsg, MSG_OK);
    assert.equal(b.w.__tormelinSyncMsg, MSG_OK);
  } finally { cerrarTodo(a, b); }
});
