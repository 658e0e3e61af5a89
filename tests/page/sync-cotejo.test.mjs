// The comparison with the cloud (sync-cotejo.js) over the in-memory stand-in
// of the cloud: a listener that silently missed documents, snapshots the
// device dropped, and what the check costs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { registro, hastaQue } from './harness.mjs';
import { NubeFalsa, dispositivo, calma, iguales, instanciasDe } from './nube-falsa.mjs';

const TIENDA = 'stores/tormelin-store/';
const MSG_OK = 'Online conectado: duena@tienda.com · todo sincronizado ✓';
const MSG_COTEJANDO = 'Online conectado: duena@tienda.com · comparando este equipo con la nube…';

const ventas = (desde, n) => Array.from({ length: n }, (_, i) => ({ id: desde + i, date: '2026-01-05', items: [], total: 1, pay: 'Efectivo' }));
const ids = (w, lista) => JSON.parse(JSON.stringify(w.S[lista].map((r) => r.id))).sort((x, y) => x - y);
const cerrarTodo = (...ds) => ds.forEach(({ w }) => w.close());

/** Counts the page's calls to the cloud layer that read documents, and the server's counts. */
function contarLecturas(w) {
  const n = { documentos: 0, cuentas: 0 };
  for (const f of ['cloudGet', 'cloudExisten', 'cloudRecientes', 'cloudTransaction']) {
    const antes = w[f];
    w[f] = (...a) => { n.documentos++; return antes(...a); };
  }
  const contar = w.cloudContar;
  w.cloudContar = (...a) => { n.cuentas++; return contar(...a); };
  return n;
}

/** A comparison due now, and its outcome. */
async function cotejar(w) {
  w.eval('_sync.cotejo.en = 0');
  await w.cotejar();
}

test('a listener that silently missed documents: the counts tell, the connection is made anew, every record arrives, and only then "todo sincronizado"', async () => {
  const nube = new NubeFalsa(41);
  const b = await dispositivo(nube, { registro: registro({ sales: ventas(1000, 40) }) });
  await calma(b);
  // The phone signs in while its listener drops every seventh sale, with no error.
  const a = await dispositivo(nube, { perder: (ruta, id) => ruta.endsWith('/sales') && Number(id) % 7 === 0 });
  try {
    const dichos = [];
    const poner = a.w.setOnlineMsg;
    a.w.setOnlineMsg = (t) => { dichos.push([t, a.w.S.sales.length]); poner(t); };
    const hechos = instanciasDe(a.w);
    await calma(a, b);
    await hastaQue(() => a.w.eval('_sync.cotejo.dudas.size'), 'the first comparison');
    assert.equal(a.w.S.sales.length, 34, 'six sales never delivered');
    assert.equal(a.w.__tormelinSyncMsg, MSG_COTEJANDO, 'the counts differ: not synchronised');
    assert.deepEqual([...a.w.eval('_sync.cotejo.dudas')], ['sales']);
    assert.deepEqual(hechos, [], 'one comparison is only a doubt: a write of the other device may have crossed it');

    await cotejar(a.w);
    assert.deepEqual(hechos, ['termina primera'], 'behind at two comparisons in a row: made anew');
    a.cli.perder = null;
    a.w.eval('vueltaSync()');
    await iguales(a, b);
    await hastaQue(() => a.w.eval('_sync.cotejo.acordado'), 'a comparison that agrees');
    await a.w.upload();
    assert.deepEqual(ids(a.w, 'sales'), ids(b.w, 'sales'));
    assert.equal(a.w.__tormelinSyncMsg, MSG_OK);
    assert.ok(dichos.every(([t, n]) => !t.includes('todo sincronizado') || n === 40), 'never said with a sale missing');
  } finally { cerrarTodo(a, b); }
});

test('what the device dropped is mended by ids: a sale and a price it never took come in, a sale deleted elsewhere goes, a record the cloud lost goes up again; agreed, a check reads no document', async () => {
  const nube = new NubeFalsa(42);
  const a = await dispositivo(nube), b = await dispositivo(nube);
  try {
    b.w.S.sales.push(...ventas(100, 4));
    b.w.save();
    await iguales(a, b);
    const lecturas = contarLecturas(a.w);
    await cotejar(a.w);
    assert.deepEqual(lecturas, { documentos: 0, cuentas: 8 }, 'counts that agree: one aggregation per list, no document read');
    assert.equal(a.w.eval('_sync.cotejo.acordado'), true);

    // The other device sells, annuls a sale and changes a price while this one's snapshots are dropped
    // (they come while its store is not ready, and are never delivered again).
    a.w.eval("_reg.estado = 'cargando'");
    b.w.S.sales.push(...ventas(104, 1));
    b.w.S.sales = b.w.S.sales.filter((v) => v.id !== 102);
    b.w.S.products[0].price = 5;
    b.w.save();
    await b.w.esperarAlmacen();
    await b.w.upload();
    const vista = (lista) => a.w.eval(`_sync.cotejo.vistas.${lista}()`).sort().join();
    await hastaQue(() => vista('sales') === '100,101,103,104', 'the dropped snapshots');
    a.w.eval("_reg.estado = 'listo'");
    // The cloud loses sale 101, and this device's listener hears it go; its entry was gone here
    // too, so nothing says the cloud ever held it.
    a.w.eval("delete _sync.meta.m['sales:101']; anotarMeta('sales:101')");
    nube.docs.delete(TIENDA + 'sales/101');
    nube.aplicar(TIENDA + 'settings/main', { set: {} });
    await hastaQue(() => vista('sales') === '100,103,104', 'the removal heard');
    assert.deepEqual(ids(a.w, 'sales'), [100, 101, 102, 103]);
    assert.equal(a.w.S.products[0].price, 2);

    await cotejar(a.w);
    assert.equal(a.w.eval('_sync.cotejo.acordado'), false);
    assert.equal(lecturas.documentos, 3, 'the sale and the product missing here read, the sale missing there asked of the server by name');
    await iguales(a, b);
    await hastaQue(() => b.w.S.sales.length === 4, 'the lost sale back on the other device');
    assert.deepEqual(ids(a.w, 'sales'), [100, 101, 103, 104], 'the annulled sale stays annulled');
    assert.deepEqual(ids(b.w, 'sales'), [100, 101, 103, 104], 'the lost sale is back in the cloud');
    assert.ok(nube.docs.has(TIENDA + 'sales/101'));
    assert.equal(a.w.S.products[0].price, 5);
    await cotejar(a.w);
    assert.equal(a.w.eval('_sync.cotejo.acordado'), true);
    await a.w.upload();
    assert.equal(a.w.__tormelinSyncMsg, MSG_OK);
  } finally { cerrarTodo(a, b); }
});
