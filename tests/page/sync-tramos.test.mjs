// cloudListen's stretches as a collection grows under it, against a stand-in
// of the emulator's listen channel: every write answers each listener whose
// range holds a written document with all of that listener's documents again
// (the emulator resets it), and a first answer brings all of them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as dormir } from 'node:timers/promises';
import { cargarPagina, hastaQue, registro } from './harness.mjs';
import { NubeFalsa, dispositivo, calma, iguales } from './nube-falsa.mjs';

const plano = (x) => JSON.parse(JSON.stringify(x));

/** The stand-in: a collection's ids, its listeners, and the largest answer any of them got. */
function canal() {
  const ids = new Set();
  const oyentes = [];
  const yo = { ids, oyentes, mayor: 0, falta: null };
  const enTramo = (q, id) => (q.desde === undefined || id > q.desde) && (q.hasta === undefined || id <= q.hasta);
  const de = (q) => [...ids].sort().filter((id) => enTramo(q, id));
  const doc = (id) => ({ id, data: () => ({ id }), metadata: { hasPendingWrites: false } });
  const responder = (o, nuevos, docs) => {
    if (o.parado) return;
    yo.mayor = Math.max(yo.mayor, docs.length);
    o.siguiente({ metadata: { fromCache: false }, docs: docs.map(doc), docChanges: () => nuevos.map((id) => ({ type: 'added', doc: doc(id) })) });
  };
  yo.fs = {
    documentId: () => '__id__', orderBy: () => ({}),
    startAfter: (id) => ({ desde: id }), endAt: (id) => ({ hasta: id }),
    query: (ref, ...partes) => Object.assign({ col: ref.col }, ...partes),
    getCountFromServer: async () => ({ data: () => ({ count: ids.size }) }),
    onSnapshot: (q, op, siguiente) => {
      const o = { q, siguiente, parado: false };
      oyentes.push(o);
      // A stretch's first answer may come short (`falta`), as the emulator's now and then does.
      const tramo = q.desde !== undefined || q.hasta !== undefined;
      setTimeout(() => { const d = de(q).filter((id) => !tramo || id !== yo.falta); responder(o, d, d); }, 5);
      return () => { o.parado = true; };
    },
  };
  yo.nthId = async (c, ref, desde, n) => [...ids].sort().filter((id) => desde === null || id > desde)[n - 1] ?? null;
  /** A batch: each listener holding one of the documents hears all of its own again. */
  yo.escribir = (nuevos) => {
    for (const id of nuevos) ids.add(id);
    for (const o of oyentes) {
      const aqui = nuevos.filter((id) => enTramo(o.q, id));
      if (aqui.length) responder(o, aqui, de(o.q));
    }
  };
  yo.activos = () => oyentes.filter((o) => !o.parado);
  return yo;
}

test('a listener that grows past twice a stretch splits at its own ids; its consumer sees no removal, and the server\'s view only once every new stretch answered', async () => {
  const w = await cargarPagina();
  try {
    w.TRAMO_ESCUCHA = 3; // a stretch splits past 6 documents
    const k = canal();
    w.cloudNthId = k.nthId;
    const eventos = [];
    w.cloudListen({ sdk: { firestore: k.fs } }, { col: 'g' }, (cambios, info) =>
      eventos.push({ cambios: cambios.map((ch) => [ch.tipo, ch.id]), fromCache: info.fromCache, todos: info.ids() }), () => {});
    await hastaQue(() => eventos.length === 1, 'the empty collection answered');
    assert.deepEqual(plano(k.oyentes.map((o) => o.q)), [{ col: 'g' }], 'an empty collection is listened to whole');

    // A first pass fills it in batches of 2, in id order.
    const id = (n) => 'v' + String(n).padStart(2, '0');
    for (let n = 0; n < 8; n += 2) { k.escribir([id(n), id(n + 1)]); await dormir(30); }
    // 8 documents: split into (…, v02], (v02, v05], (v05, …), the whole one still listening meanwhile.
    assert.deepEqual(plano(k.oyentes.slice(1).map((o) => o.q)), [{ col: 'g', hasta: 'v02' }, { col: 'g', desde: 'v02', hasta: 'v05' }, { col: 'g', desde: 'v05' }]);
    assert.equal(k.oyentes[0].parado, true, 'the whole listener stopped');

    // The last stretch grows again and splits, and stops at once; a write to
    // it meanwhile is told once the new stretches answered (one of them
    // short), and one elsewhere is not the server's view until then.
    k.escribir([id(8), id(9)]);
    k.escribir([id(10), id(11)]);
    await dormir(30);
    eventos.length = 0;
    k.falta = 'v07';
    k.escribir([id(12)]);
    assert.deepEqual(plano(eventos), [{ cambios: [['added', 'v12']], fromCache: false, todos: [...k.ids].sort() }]);
    const viejo = k.oyentes.find((o) => o.q.desde === 'v05' && o.q.hasta === undefined);
    assert.equal(viejo.parado, true, 'the stretch split stops at once');
    k.escribir([id(13)]);
    assert.equal(eventos.length, 1);
    k.escribir(['v015']);
    assert.deepEqual(plano(eventos.at(-1)), { cambios: [['added', 'v015']], fromCache: true, todos: [...k.ids].sort().filter((x) => x !== 'v13') },
      'the split on its way: not yet the server\'s view');
    await hastaQue(() => !eventos.at(-1).fromCache, 'the new stretches answered');
    const sinFalta = () => [...k.ids].sort().filter((x) => x !== 'v07');
    assert.deepEqual(plano(k.activos().slice(-3).map((o) => o.q)),
      [{ col: 'g', desde: 'v05', hasta: 'v08' }, { col: 'g', desde: 'v08', hasta: 'v11' }, { col: 'g', desde: 'v11' }]);
    assert.deepEqual(plano(eventos.at(-1)), { cambios: [['added', 'v13']], fromCache: false, todos: sinFalta() },
      'what came meanwhile is told, and the document a short answer lacked is not said removed');
    k.falta = null;

    for (let n = 14; n < 40; n += 2) { k.escribir([id(n), id(n + 1)]); await dormir(30); }
    await dormir(50);
    assert.equal(k.ids.size, 41);
    const todos = sinFalta();
    assert.ok(k.activos().every((o) => o.q.desde !== undefined || o.q.hasta !== undefined), 'no listener of the whole collection left');
    const tamanos = k.activos().map((o) => [...k.ids].filter((x) => (o.q.desde === undefined || x > o.q.desde) && (o.q.hasta === undefined || x <= o.q.hasta)).length);
    assert.equal(tamanos.reduce((a, b) => a + b, 0), k.ids.size, 'the stretches cover the collection once');
    assert.ok(Math.max(...tamanos) <= 6, `every stretch within twice the size: ${tamanos}`);
    assert.ok(k.mayor <= 8, `no answer past twice a stretch and a batch: ${k.mayor}`);
    assert.deepEqual(plano(eventos.at(-1)), { cambios: eventos.at(-1).cambios, fromCache: false, todos });
    const dichos = new Set(eventos.flatMap((e) => e.cambios.filter(([t]) => t === 'added').map(([, x]) => x)));
    assert.ok(todos.filter((x) => x >= 'v12').every((x) => dichos.has(x)), 'every document delivered');
    assert.equal(eventos.flatMap((e) => e.cambios).filter(([t]) => t === 'removed').length, 0, 'never a removal');
  } finally { w.close(); }
});

test('a pass sending thousands of one list\'s documents stands that list\'s listener down after the first ones, and starts it again once they went; "todo sincronizado" waits for it', async () => {
  const nube = new NubeFalsa(31);
  const ventas = Array.from({ length: 1200 }, (_, i) => ({ id: 90000 + i, date: '2026-01-05', time: '10:00', items: [], total: 1, pay: 'Efectivo' }));
  const a = await dispositivo(nube);
  const b = await dispositivo(nube);
  try {
    await calma(a, b);
    // The stand-down at scale: past twice a stretch sent (one batch of 500 here), not before.
    a.w.TRAMO_ESCUCHA = 100;
    const escuchas = [];
    const escuchar = a.w.cloudListen;
    a.w.cloudListen = (c, ref, ...resto) => {
      const e = { ruta: ref.ruta, parado: false };
      escuchas.push(e);
      const parar = escuchar(c, ref, ...resto);
      return () => { e.parado = true; parar(); };
    };
    const enPausa = [];
    const pausar = a.w.pausarOyente;
    a.w.pausarOyente = (lista) => {
      const r = pausar(lista);
      enPausa.push({ lista, r, lotes: a.cli.lotes, sinConfirmar: a.w.listasSinConfirmar().includes(lista) });
      return r;
    };
    a.w.reiniciarSync(0);
    await a.w.startSync();
    await calma(a, b);
    a.w.S.sales.push(...ventas);
    a.w.save();
    await iguales(a, b);
    assert.equal(b.w.S.sales.length, 1200);
    assert.equal(enPausa.length, 1, JSON.stringify(enPausa));
    assert.deepEqual({ ...enPausa[0], lotes: undefined }, { lista: 'sales', r: true, lotes: undefined, sinConfirmar: true });
    const deVentas = escuchas.filter((e) => e.ruta.endsWith('/sales'));
    assert.deepEqual(deVentas.map((e) => e.parado), [true, false], 'stood down, then listened to anew');
    assert.equal(a.w.__tormelinSyncMsg, 'Online conectado: duena@tienda.com · todo sincronizado ✓');
    assert.equal(b.w.__tormelinSyncMsg, 'Online conectado: duena@tienda.com · todo sincronizado ✓');

    // A few documents: the listener stays.
    for (let i = 0; i < 3; i++) a.w.S.sales.push({ id: 95000 + i, date: '2026-01-06', time: '10:00', items: [], total: 1, pay: 'Efectivo' });
    a.w.save();
    await iguales(a, b);
    assert.equal(enPausa.length, 1);
  } finally { a.w.close(); b.w.close(); }
});
