// Start-up with months of sales: the counter is ready before the older months
// are in, and whatever happens meanwhile (a sale, another window, a reload, an
// earlier version's write, a packed month that cannot be read) loses or
// doubles nothing.
import test from 'node:test';
import assert from 'node:assert/strict';
import { cargarPagina, cargarPaginaSinEsperar, cerrar, guardado, nuevaBase, registro } from './harness.mjs';
import { NubeFalsa, apagar, calma, conectar, dispositivo, sinBucle } from './nube-falsa.mjs';

const HOY = '2026-06-15';
const venta = (id, date) => ({ id, date, items: [{ pid: 1, name: 'Harina', qty: 1, label: '1 x $ 2,00', subtotal: 2, img: '', emoji: '🌽', barcode: '' }],
  total: 2, pay: 'Bolívares', ref: '', tasa: 100 });

/** Two sales a day from September 2025 to HOY. */
function ventas() {
  const r = [];
  for (let t = Date.UTC(2025, 8, 1); t <= Date.UTC(2026, 5, 15); t += 86400000) {
    const d = new Date(t).toISOString().slice(0, 10);
    r.push(venta(r.length + 1, d), venta(r.length + 2, d));
  }
  return r;
}

/** A profile whose store holds the sales and their packed months (one start packed them). */
async function tiendaEmpacada() {
  const base = nuevaBase();
  const todas = ventas();
  await cerrar(await cargarPagina({ base, fecha: HOY, storage: { tormelin_store_v2: JSON.stringify(registro({ sales: todas })) } }));
  const w = await cargarPagina({ base, fecha: HOY });
  await empaque(w);
  const claves = [...await w.leerNotas(w.IDBKeyRange.bound(['paquete'], ['paquete', []]))].map(([k]) => k.slice(1).join(' '));
  await cerrar(w);
  return { base, todas, claves };
}

/** A start that is ready to sell while the older months still load. */
async function arrancarAMedias(base) {
  const w = cargarPaginaSinEsperar({ base, fecha: HOY });
  await w.eval('almacenVendible');
  assert.equal(w.historialCargando(), true, 'the older months are still loading');
  return w;
}

/**
 * An earlier version's writes, entries only (the packed months untouched): sale 5
 * removed and `nueva` added; `mas` writes more in the same transaction.
 */
async function comoAntes(base, nueva, mas = () => {}) {
  const v = await cargarPagina({ base, fecha: HOY });
  await empaque(v);
  await new Promise((ok) => {
    const tx = v.eval('_reg').db.transaction(['registros', 'meta'], 'readwrite');
    const meta = tx.objectStore('meta'), reg = tx.objectStore('registros');
    meta.get('contador').onsuccess = (ev) => {
      const c = ev.target.result;
      reg.put({ l: 'sales', k: v.eval('_reg').info.get(v.S.sales.find((x) => x.id === 5)).k, c: c + 1, i: 5, borrado: true });
      reg.put({ l: 'sales', k: 'zz-' + nueva.id, o: 1e9, c: c + 2, i: nueva.id, j: JSON.stringify(nueva), f: [] });
      meta.put(c + 2, 'contador');
      mas(meta);
    };
    tx.oncomplete = ok;
  });
  v.close();
}

/** The packed texts this start writes, once written. */
const empaque = (w) => w.eval('_hist.empaque');
const cerrarTodo = (...ds) => ds.forEach(({ w }) => w.close());
const ids = (w) => [...w.S.sales].map((v) => String(v.id));

test('ready before the older months: the counter sells, whole-record screens say so, and everything is in once loaded', async () => {
  const { base, todas, claves } = await tiendaEmpacada();
  assert.deepEqual(claves, [...[...new Set(todas.map((v) => v.date.slice(0, 7)))].map((m) => 'sales ' + m), 'sello']);
  const w = await arrancarAMedias(base);
  try {
    // Every sale of the last 100 days' months is there from the start (the counter checks references 90 days back).
    const recientes = todas.filter((v) => v.date >= '2026-03');
    assert.deepEqual(ids(w), recientes.map((v) => String(v.id)));
    assert.equal(w.almacenAbierto(), false, 'the cloud sync waits for the whole record');
    w.enterAppV15();
    assert.equal(w.document.getElementById('app').style.display, 'block');
    w.go('Reportes');
    assert.match(w.document.getElementById('main').textContent, /Cargando…/);
    // A sale at the counter meanwhile.
    w.go('Ventas');
    w.addUnits(1, 1, false);
    w.closeModal();
    w.charge();
    w.closeModal();
    await w.esperarAlmacen();
    assert.equal(w.historialCargando(), false);
    assert.equal(w.S.sales.length, todas.length + 1);
    assert.equal(new Set(ids(w)).size, todas.length + 1, 'none twice');
    assert.deepEqual(ids(w).slice(0, todas.length), todas.map((v) => String(v.id)), 'in their stored order, the new sale last');
    assert.doesNotMatch(w.document.getElementById('main').textContent, /Cargando…/);
    w.go('Reportes');
    assert.doesNotMatch(w.document.getElementById('main').textContent, /Cargando…/);
    const disco = await guardado(w);
    assert.equal(disco.sales.length, todas.length + 1, 'no older sale was removed or written over by the save made meanwhile');
    await empaque(w);
  } finally { w.close(); }
  // The next start finds the same, the new sale once.
  const w2 = await cargarPagina({ base, fecha: HOY });
  try {
    assert.equal(w2.S.sales.length, todas.length + 1);
    assert.equal(new Set(ids(w2)).size, todas.length + 1);
  } finally { await cerrar(w2); }
});

test('another window\'s changes while the older months load: taken in once they are in, an old sale removed there stays removed', async () => {
  const { base, todas } = await tiendaEmpacada();
  const otra = await cargarPagina({ base, fecha: HOY });
  const w = await arrancarAMedias(base);
  try {
    otra.S.sales = otra.S.sales.filter((v) => v.id !== 3);
    otra.S.sales.push(venta('otra-1', HOY));
    otra.S.products[0].stock = 5;
    otra.save();
    await otra.esperarAlmacen();
    await w.recargarCambios(); // what the other window's notice does
    await w.esperarAlmacen();
    await w.recargarCambios();
    assert.equal(w.S.sales.length, todas.length);
    assert.ok(!w.S.sales.some((v) => v.id === 3), 'the removal is not undone by the older month arriving');
    assert.ok(w.S.sales.some((v) => v.id === 'otra-1'));
    assert.equal(w.S.products[0].stock, 5);
    assert.equal(new Set(ids(w)).size, todas.length);
  } finally { otra.close(); await cerrar(w); }
});

test('a reload while the older months load, an earlier version\'s writes, and an unreadable packed month lose nothing', async () => {
  const { base, todas } = await tiendaEmpacada();
  // Closed half-way, right after a sale.
  const w = await arrancarAMedias(base);
  w.S.sales.push(venta('medias-1', HOY));
  await w.save();
  w.close();
  // An earlier version writes entries only: a new sale and an old one removed, the packed months untouched;
  // and one packed month spoiled.
  await comoAntes(base, venta('anterior-1', HOY), (meta) => meta.put('{no es', ['paquete', 'sales', '2025-10']));
  const w2 = await cargarPagina({ base, fecha: HOY });
  try {
    const esperadas = todas.map((x) => String(x.id)).filter((id) => id !== '5').concat(['medias-1', 'anterior-1']);
    assert.deepEqual(ids(w2).sort(), esperadas.sort());
    await empaque(w2);
  } finally { await cerrar(w2); }
  const w3 = await cargarPagina({ base, fecha: HOY });
  try {
    assert.equal(w3.S.sales.length, todas.length + 1, 'the months packed again read the same');
  } finally { await cerrar(w3); }
});

test('a window killed between two packed months, right after a sale: the next start has every sale once', async () => {
  const { base, todas } = await tiendaEmpacada();
  // An earlier version's writes in two old months make the next start pack both again.
  await comoAntes(base, venta('nov-1', '2025-11-10'));

  const w = await arrancarAMedias(base);
  w.S.sales.push(venta('antes-1', HOY));
  await w.save();
  // The packing waits 5 s after that sale, writes its first month, and then the owner sells again.
  const escritas = [];
  let primera;
  const escrita = new Promise((ok) => { primera = ok; });
  const poner = w.ponerMeta;
  w.ponerMeta = async (clave, valor) => {
    const r = await poner(clave, valor);
    escritas.push(clave.join(' '));
    if (clave[1] === 'sales') primera();
    return r;
  };
  await escrita;
  w.S.sales.push(venta('durante-1', HOY));
  await w.save();
  w.close();
  assert.equal(escritas.length, 1, `one month packed, no stamp: ${escritas}`);

  const esperadas = todas.map((x) => String(x.id)).filter((id) => id !== '5').concat(['nov-1', 'antes-1', 'durante-1']).sort();
  const w2 = await cargarPagina({ base, fecha: HOY });
  try {
    assert.deepEqual(ids(w2).sort(), esperadas);
    await empaque(w2);
  } finally { await cerrar(w2); }
  const w3 = await cargarPagina({ base, fecha: HOY });
  try { assert.deepEqual(ids(w3).sort(), esperadas, 'and from the months packed again'); } finally { await cerrar(w3); }
});

test('a sale from the other device while the older months load: the sync waits for the whole record, then it is in once', async () => {
  const { base, todas } = await tiendaEmpacada();
  const nube = new NubeFalsa(1);
  const arrancar = async (op = {}) => {
    const w = cargarPaginaSinEsperar({ base, fecha: HOY, antes: sinBucle, ...op });
    await w.eval('almacenVendible');
    const d = { w, cli: nube.cliente(), nube, base };
    const inicio = conectar(w, d.cli);
    return { d, inicio };
  };
  let { d: a, inicio } = await arrancar();
  await inicio;
  const b = await dispositivo(nube);
  try {
    await calma(a, b);
    assert.equal(b.w.S.sales.length, todas.length);
    b.w.S.sales.push(venta('otro-equipo', HOY));
    b.w.save();
    const opciones = await apagar(a);
    await calma(b);
    ({ d: a, inicio } = await arrancar({ storage: opciones.storage }));
    assert.equal(a.w.historialCargando(), true);
    assert.equal(a.w.almacenAbierto(), false, 'the sync does not pass on part of the record');
    await inicio;
    await calma(a, b);
    assert.equal(a.w.S.sales.length, todas.length + 1);
    assert.equal(new Set(ids(a.w)).size, todas.length + 1);
    assert.ok(a.w.S.sales.some((v) => v.id === 'otro-equipo'));
  } finally { cerrarTodo(a, b); }
});
