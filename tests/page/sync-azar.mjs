// A seeded random run of two devices over the stand-in cloud: sales (1–25
// lines, some with large photos), annulments and deletions, credit sales and
// payments, expenses, goods received, product edits, additions and deletions,
// rate, sound, owner-key and barcode-cache changes, with offline periods,
// hung writes, passes that give way, signing out and in, and reloads with
// writes on their way. At quiet both devices and the cloud
// hold the same records, nothing created is missing, nothing deleted is
// back, each product's stock is its start + entries − sales + annulled, and
// an idle pass sends nothing. The seed is printed; SEMILLA=<n> replays it.
import assert from 'node:assert/strict';
import { setTimeout as dormir } from 'node:timers/promises';
import { nuevaBase, registro, hastaQue } from './harness.mjs';
import { NubeFalsa, azar, dispositivo, calma, iguales, apagar } from './nube-falsa.mjs';

const STOCK = 100000;
const BASE = [1, 2, 3, 4, 5, 6];

function foto(rand, largo) {
  const c = 'ABCDEFGH'[Math.floor(rand() * 8)];
  return 'data:image/jpeg;base64,' + c.repeat(largo);
}

/**
 * @param {number} semilla
 * @param {{operaciones?: number, registro?: (m: string) => void}} [op]
 */
export async function correrAzar(semilla, op = {}) {
  const n = op.operaciones ?? 300;
  const log = op.registro ?? ((m) => console.log(m));
  log(`semilla ${semilla} (SEMILLA=${semilla} la repite)`);
  const rand = azar(semilla ^ 0x5bd1e995);
  const elegir = (xs) => xs[Math.floor(rand() * xs.length)];
  const nube = new NubeFalsa(semilla);
  const inicio = registro({
    products: BASE.map((id) => ({ id, name: 'Producto ' + id, cat: 'Víveres', price: id, unit: 'unidad', unitPrice: 0,
      stock: STOCK, size: '', img: id % 2 ? foto(rand, 20000) : '', emoji: '🛒', barcode: '' })),
  });
  // The shop's first device synchronises, then the second joins: a device new to the shop takes the cloud's version.
  const bases = [nuevaBase(), nuevaBase()];
  const ds = [await dispositivo(nube, { registro: inicio, base: bases[0], storage: { tormelin_store_v2: JSON.stringify(inicio) } })];
  await calma(ds[0]);
  ds.push(await dispositivo(nube, { registro: inicio, base: bases[1], storage: { tormelin_store_v2: JSON.stringify(inicio) } }));
  await calma(...ds);
  let sigId = 1e12;
  // What happened, to check at quiet.
  const mov = Object.fromEntries(BASE.map((id) => [id, 0]));
  const ventas = new Map();   // id -> {dueno: device index, vigente}
  const fiados = new Map();   // id -> Set of payment ids
  const gastos = new Map();   // id -> vigente
  const agregados = new Map(); // product id -> vigente
  const pasos = [];

  const lineas = (w, cuantas) => Array.from({ length: cuantas }, () => {
    const pid = elegir(BASE);
    const qty = 1 + Math.floor(rand() * 3);
    const r = rand();
    const img = r < 0.1 ? foto(rand, 61000) : r < 0.3 ? foto(rand, 45000) : '';
    return { pid, qty, name: 'Producto ' + pid, price: pid, subtotal: pid * qty, img, emoji: '🛒' };
  });

  const operaciones = {
    venta(d, i) {
      const w = d.w;
      const items = lineas(w, 1 + Math.floor(rand() * 25));
      const id = sigId++;
      w.S.sales.push({ id, date: '2026-01-05', time: '10:00', items, total: items.reduce((s, l) => s + l.subtotal, 0), pay: 'Efectivo' });
      w.moverStock(items, -1);
      for (const l of items) mov[l.pid] -= l.qty;
      ventas.set(id, { dueno: i, vigente: true });
      w.save();
    },
    anular(d, i) {
      const w = d.w;
      const v = w.S.sales.find((x) => ventas.get(x.id)?.dueno === i && ventas.get(x.id).vigente);
      if (!v) return;
      w.moverStock(v.items, +1);
      for (const l of v.items) mov[l.pid] += l.qty;
      ventas.get(v.id).vigente = false;
      w.S.sales = w.S.sales.filter((x) => x !== v);
      w.save();
    },
    eliminarVenta(d, i) {
      const w = d.w;
      const v = [...w.S.sales].reverse().find((x) => ventas.get(x.id)?.dueno === i && ventas.get(x.id).vigente);
      if (!v) return;
      ventas.get(v.id).vigente = false;
      w.S.sales = w.S.sales.filter((x) => x !== v);
      w.save();
    },
    fiado(d) {
      const w = d.w;
      const items = lineas(w, 1 + Math.floor(rand() * 5));
      const id = sigId++;
      w.S.fiados.push({ id, name: 'Cliente ' + id, phone: '', date: '2026-01-05', payDate: '2026-01-20', items,
        total: items.reduce((s, l) => s + l.subtotal, 0), payments: [] });
      w.moverStock(items, -1);
      for (const l of items) mov[l.pid] -= l.qty;
      fiados.set(id, new Set());
      w.save();
    },
    pago(d) {
      const w = d.w;
      const f = elegir(w.S.fiados.filter((x) => fiados.has(x.id)));
      if (!f) return;
      const id = sigId++;
      f.payments.push({ id, date: '2026-01-06', amount: 1 + Math.floor(rand() * 5), pay: 'Efectivo', ref: '', tasa: w.S.tasa });
      fiados.get(f.id).add(id);
      w.save();
    },
    gasto(d) {
      const id = sigId++;
      d.w.S.expenses.push({ id, date: '2026-01-05', desc: 'Gasto ' + id, amount: 1 + Math.floor(rand() * 50) });
      gastos.set(id, true);
      d.w.save();
    },
    quitarGasto(d) {
      const g = elegir(d.w.S.expenses.filter((x) => gastos.get(x.id)));
      if (!g) return;
      gastos.set(g.id, false);
      d.w.S.expenses = d.w.S.expenses.filter((x) => x !== g);
      d.w.save();
    },
    entrada(d) {
      const w = d.w;
      const pid = elegir(BASE);
      const qty = 1 + Math.floor(rand() * 20);
      const p = w.S.products.find((x) => x.id === pid);
      p.stock = w.redondearStock(p.stock + qty);
      mov[pid] += qty;
      w.S.entradas.push({ id: sigId++, date: '2026-01-05', pid, name: p.name, qty, img: '', emoji: '🛒' });
      w.save();
    },
    editarProducto(d) {
      const pid = elegir(BASE);
      const p = d.w.S.products.find((x) => x.id === pid);
      if (rand() < 0.5) p.price = Math.round(rand() * 1000) / 100;
      else p.name = 'Producto ' + p.id + ' ' + Math.floor(rand() * 100);
      d.w.save();
    },
    agregarProducto(d) {
      const id = sigId++;
      d.w.S.products.push({ id, name: 'Nuevo ' + id, cat: 'Víveres', price: 1, unit: 'unidad', unitPrice: 0, stock: 5,
        size: '', img: rand() < 0.3 ? foto(rand, 70000) : '', emoji: '🆕', barcode: '' });
      agregados.set(id, true);
      d.w.save();
    },
    quitarProducto(d) {
      const p = elegir(d.w.S.products.filter((x) => agregados.get(x.id)));
      if (!p) return;
      agregados.set(p.id, false);
      d.w.S.products = d.w.S.products.filter((x) => x !== p);
      d.w.save();
    },
    ajuste(d) {
      const w = d.w;
      const r = rand();
      if (r < 0.3) w.S.tasa = Math.round(rand() * 50000) / 100;
      else if (r < 0.5) w.S.sound = !w.S.sound;
      else if (r < 0.7) w.S.ownerKeyVerifier = { salt: 's' + sigId, hash: 'h' + sigId, method: 'sha256', updatedAt: sigId++ };
      else w.S.barcodeCache = [...(w.S.barcodeCache || []), { barcode: String(sigId++), name: 'Código' }];
      w.save();
    },
    red(d) { d.cli.red(!d.cli.enLinea, d.w); },
    async recargar(d, i) { ds[i] = await dispositivo(nube, await apagar(d, rand)); },
    async sesion(d) {
      // Signed out while a write may be on its way, and in again a moment later.
      const u = d.w.tormelinOnlineUser;
      d.w.tormelinOnlineUser = null;
      d.w.stopSync();
      await dormir(Math.floor(rand() * 5));
      d.w.tormelinOnlineUser = u;
      d.w._storeEnsured = false;
      d.w.startSync();
    },
    colgar(d) { d.cli.colgar(!d.cli.colgado); },
    // The next write lands and the connection drops before its answer: sent again once it is back.
    cortar(d) { d.cli.cortarTrasAplicar(); },
    ceder(d) { if (d.w.eval('_sync.pase')) d.w.eval('_sync.pase.inicio -= 31000'); },
    async pase(d) { await d.w.esperarAlmacen(); d.w.upload(); },
    async esperar() { await dormir(Math.floor(rand() * 10)); },
  };
  const pesos = [['venta', 14], ['anular', 3], ['eliminarVenta', 2], ['fiado', 4], ['pago', 6], ['gasto', 3], ['quitarGasto', 1],
    ['entrada', 4], ['editarProducto', 4], ['agregarProducto', 2], ['quitarProducto', 1], ['ajuste', 4],
    ['red', 3], ['colgar', 1], ['cortar', 1], ['ceder', 1], ['sesion', 1], ['pase', 14], ['esperar', 10], ['recargar', 1]];
  const total = pesos.reduce((s, [, p]) => s + p, 0);
  try {
    for (let k = 0; k < n; k++) {
      let r = rand() * total, nombre = pesos[0][0];
      for (const [x, p] of pesos) { if (r < p) { nombre = x; break; } r -= p; }
      const i = rand() < 0.5 ? 0 : 1;
      pasos.push(`${k} ${nombre} ${i}`);
      await operaciones[nombre](ds[i], i);
      await dormir(0);
    }
    for (const d of ds) { d.cli.cortar = false; d.cli.colgar(false); if (!d.cli.enLinea) d.cli.red(true, d.w); }
    await iguales(ds[0], ds[1]);
    for (const { w } of ds) {
      // The comparison that lets the status say so runs just after the last pass (a timer of 0 ms); one that
      // crossed a write looks again up to 20 s later, when the loop (left to the test here) asks for it.
      await hastaQue(() => { w.cotejar(); return /todo sincronizado ✓$/.test(w.__tormelinSyncMsg); }, 'todo sincronizado: ' + w.__tormelinSyncMsg, 30000);
      const porId = new Map(w.S.products.map((p) => [p.id, p]));
      for (const id of BASE) assert.equal(porId.get(id).stock, STOCK + mov[id], `stock of product ${id}`);
      const ids = new Set(w.S.sales.map((v) => v.id));
      for (const [id, v] of ventas) assert.equal(ids.has(id), v.vigente, `sale ${id}`);
      const porFiado = new Map(w.S.fiados.map((f) => [f.id, f]));
      for (const [id, pagos] of fiados) {
        assert.ok(porFiado.has(id), `credit sale ${id}`);
        const tiene = new Set(porFiado.get(id).payments.map((p) => p.id));
        for (const p of pagos) assert.ok(tiene.has(p), `payment ${p} of credit sale ${id}`);
      }
      const gs = new Set(w.S.expenses.map((g) => g.id));
      for (const [id, vigente] of gastos) assert.equal(gs.has(id), vigente, `expense ${id}`);
      for (const [id, vigente] of agregados) assert.equal(porId.has(id), vigente, `product ${id}`);
    }
  } catch (e) {
    throw new Error(`semilla ${semilla}: ${e.message}\núltimos pasos: ${pasos.slice(-15).join(', ')}`, { cause: e });
  } finally {
    for (const { w } of ds) w.close();
  }
}
