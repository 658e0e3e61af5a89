// A seeded random day of the shop on two devices through the real screens:
// sales of 1 to 25 lines (some with big photos), annulled and deleted sales,
// credit sales and payments, expenses, products edited, added and removed,
// goods received and supplier deliveries and payments, rate, sound and owner
// key changes; meanwhile each device drops offline now and then, the cloud's
// server hangs for 5–45 s, a device signs out during a write and back in, pages
// reload and the server restarts keeping its data. At each quiet point both
// devices and the cloud must hold the same records; nothing created may be
// missing, nothing deleted back, and every product's stock must be its start
// plus goods received minus sold plus annulled.
//
// SEMILLA=n replays one run; SEMILLAS=k runs k new seeds (make soak); without
// either, one fixed seed. Each run prints its seed.
import { test, before, after } from 'node:test';
import { captura } from './harness.mjs';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  abrirNavegadorSync, LISTAS, CLAVE, nubeNueva, leerNube, dispositivo, conectar, recargar, salirYEntrar, esperarQuietud, esperarIguales,
  sinEscriturasEnReposo, congelarFirestore, reiniciarFirestore, espera, huellas,
  vender, venderFiado, abonar, anular, eliminarVenta, eliminarFiado, gasto, eliminarGasto, editarProducto,
  agregarProducto, quitarProducto, sumarStock, entrega, pagarFactura, tasaManual, cambiarSonido, cambiarClave, fotoGrande, idGuardado,
} from './sync-comun.mjs';

const SEMILLA_FIJA = 20261217;
const SEMILLAS = process.env.SEMILLA ? [Number(process.env.SEMILLA)]
  : process.env.SEMILLAS ? Array.from({ length: Number(process.env.SEMILLAS) }, () => crypto.randomInt(1, 2 ** 31))
    : [SEMILLA_FIJA];
const OPERACIONES = Number(process.env.OPERACIONES || 160);

let navegador, carpeta;
before(async () => {
  navegador = await abrirNavegadorSync();
  carpeta = fs.mkdtempSync(path.join(os.tmpdir(), 'sync-azar-'));
});
after(async () => {
  await navegador?.close();
  if (carpeta) fs.rmSync(carpeta, { recursive: true, force: true });
});

/** A small seeded generator (mulberry32) with the draws the run needs. */
function generador(semilla) {
  let a = semilla >>> 0;
  const r = () => {
    a = (a + 0x6D2B79F5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  r.entero = (min, max) => min + Math.floor(r() * (max - min + 1));
  r.uno = (xs) => xs[Math.floor(r() * xs.length)];
  r.peso = (tabla) => {
    let x = r() * tabla.reduce((t, [, w]) => t + w, 0);
    for (const [v, w] of tabla) { x -= w; if (x < 0) return v; }
    return tabla[tabla.length - 1][0];
  };
  return r;
}

/** What the run did, to check the devices and the cloud against. */
class Modelo {
  constructor(productos) {
    this.conocidos = Object.fromEntries(LISTAS.map((l) => [l, new Set()]));
    this.vivos = Object.fromEntries(LISTAS.map((l) => [l, new Map()]));
    this.borrados = [];
    this.inicio = new Map();
    this.mov = new Map();
    this.tocado = new Map();
    for (const p of productos) { this.inicio.set(p.id, p.stock); this.anotar('products', p); }
    this.ajustes = { tasa: new Map(), sound: new Map() };
    this.verificadores = [];
  }
  anotar(l, x) { this.conocidos[l].add(x.id); this.vivos[l].set(x.id, x); }
  mover(pid, q) { this.mov.set(pid, (this.mov.get(pid) || 0) + q); }
  tocar(clave, quien) { if (!this.tocado.has(clave)) this.tocado.set(clave, new Set()); this.tocado.get(clave).add(quien); }
  /** Only one device changed it since the last quiet point (a deletion then has a clear meaning). */
  soloDe(clave, quien) { return [...(this.tocado.get(clave) || [])].every((q) => q === quien); }
  borrar(l, id) { this.vivos[l].delete(id); this.borrados.push([l, id]); }
  /** A change made on a device that did not know of a deletion elsewhere wins over it: the record is back. */
  revivir(l, id) {
    const i = this.borrados.findIndex(([x, y]) => x === l && y === id);
    if (i < 0) return;
    this.borrados.splice(i, 1);
    this.vivos[l].set(id, { id });
  }
  stockEsperado(pid) { return Math.round(((this.inicio.get(pid) || 0) + (this.mov.get(pid) || 0)) * 1e6) / 1e6; }
  /** Takes in the records `quien` created with its last action. */
  async registrar(p) {
    const nuevos = await p.evaluate(([listas, conocidos]) => {
      const r = {};
      for (const l of listas) {
        const ya = new Set(conocidos[l]);
        r[l] = (Array.isArray(S[l]) ? S[l] : []).filter((x) => x && !ya.has(String(x.id))).map((x) => ({
          id: String(x.id), stock: x.stock, unit: x.unit, pid: x.pid == null ? null : String(x.pid), qty: Number(x.qty) || 0,
          items: (Array.isArray(x.items) ? x.items : []).map((i) => ({ pid: String(i.pid), qty: Number(i.qty) || 0 })),
        }));
      }
      return r;
    }, [LISTAS, Object.fromEntries(LISTAS.map((l) => [l, [...this.conocidos[l]]]))]);
    for (const l of LISTAS) {
      for (const x of nuevos[l]) {
        this.anotar(l, x);
        if (l === 'products') this.inicio.set(x.id, 0);
        if (l === 'sales' || l === 'fiados') for (const i of x.items) { this.mover(i.pid, -i.qty); this.tocar('products/' + i.pid, p.nombre); }
        if (l === 'entradas') { this.mover(x.pid, x.qty); this.tocar('products/' + x.pid, p.nombre); }
      }
    }
    // A deletion on a device that has not yet received the owner key sets one there (the same key, a verifier of its own).
    const v = await p.evaluate(() => S.ownerKeyVerifier);
    if (v && !this.verificadores.some((x) => x.hash === v.hash)) this.verificadores.push(v);
  }
}

/** What a device holds now: ids of each list, stock and unit of its products, credit balances, unpaid invoices. */
const vista = (p) => p.evaluate(() => ({
  productos: Object.fromEntries(S.products.map((x) => [String(x.id), { stock: Number(x.stock) || 0, unit: x.unit }])),
  sales: S.sales.map((x) => String(x.id)),
  fiados: Object.fromEntries(S.fiados.map((f) => [String(f.id), fiadoBalance(f)])),
  expenses: S.expenses.map((x) => String(x.id)),
  facturas: S.supplierInvoices.filter((f) => !f.paid && !f.deletedFromSuppliers).map((f) => String(f.id)),
  suppliers: S.suppliers.map((x) => String(x.id)),
}));

/** Checks the quiet store against the model; returns the reduced cloud record. */
async function revisar(ps, m, registro) {
  const c = await esperarIguales(ps, 180000);
  const nube = c.nube;
  for (const l of LISTAS) {
    for (const id of m.vivos[l].keys()) if (!nube[l][id]) assert.fail(`falta ${l}/${id}; ${await huellas(ps, `${l}/${id}`)}`);
  }
  for (const [l, id] of m.borrados) {
    if (nube[l][id] === undefined) continue;
    // Who wrote it back, and when: the document's marks as the cloud holds them.
    const crudo = await leerNube();
    const d = (crudo[l] || []).find((x) => String(x.id) === String(id)) || {};
    const quien = {};
    for (const p of ps) quien[await p.evaluate(() => _sync.dispositivo)] = p.nombre;
    assert.fail(`${l}/${id} borrado y de vuelta: escrito por ${quien[d._by] || d._by} (_rev ${d._rev}) a las ` +
      `${crudo._tiempos[`${l}/${id}`]} (ahora ${new Date().toISOString()}); ${await huellas(ps, `${l}/${id}`)}`);
  }
  for (const id of m.vivos.products.keys()) {
    const stock = JSON.parse(nube.products[id]).stock;
    assert.ok(Math.abs(stock - m.stockEsperado(id)) < 1e-6, `stock de ${id}: ${stock}, esperado ${m.stockEsperado(id)}`);
  }
  const ajustes = JSON.parse(nube.settings);
  for (const k of ['tasa', 'sound']) {
    const posibles = [...m.ajustes[k].values()];
    if (posibles.length) assert.ok(posibles.some((v) => v === ajustes[k]), `${k}: ${ajustes[k]}, puesto ${posibles.join(' o ')}`);
    m.ajustes[k].clear();
  }
  if (m.verificadores.length) {
    const nuevo = m.verificadores.reduce((a, b) => (b.updatedAt > a.updatedAt ? b : a));
    assert.equal(ajustes.ownerKeyVerifier.hash, nuevo.hash, 'the newest owner key stands');
  }
  m.tocado.clear();
  registro(`quietud: ${Object.keys(nube.sales).length} ventas, ${Object.keys(nube.products).length} productos, ${Object.keys(nube.fiados).length} fiados`);
  return nube;
}

for (const semilla of SEMILLAS) {
  test(`un día al azar en dos equipos, semilla ${semilla}`, async () => {
    console.log(`semilla ${semilla} (SEMILLA=${semilla} la repite)`);
    const r = generador(semilla);
    const bitacora = [];
    const inicio = Date.now();
    const registro = (t) => bitacora.push(`${((Date.now() - inicio) / 1000).toFixed(1)} s ${t}`);
    registro(`empieza a las ${new Date(inicio).toISOString()}`);
    const foto = fotoGrande(carpeta);
    let soltar = null;
    const ps = [];
    try {
      await nubeNueva();
      const pc = await dispositivo(navegador, 'PC');
      ps.push(pc);
      registro('PC dentro');
      // A manual rate first, so no device fetches one on entering.
      await tasaManual(pc, 40);
      await esperarQuietud([pc]);
      registro('PC quieta');
      const tel = await dispositivo(navegador, 'teléfono');
      ps.push(tel);
      registro('teléfono dentro');
      await esperarIguales(ps);
      registro('los dos iguales');
      const m = new Modelo(await pc.evaluate(() => S.products.map((x) => ({ id: String(x.id), stock: x.stock }))));
      for (const l of LISTAS) if (l !== 'products') for (const x of await pc.evaluate((k) => S[k].map((y) => String(y.id)), l)) m.anotar(l, { id: x });
      const claves = [CLAVE];
      await cambiarClave(pc, claves, CLAVE).then((v) => m.verificadores.push(v));

      const fuera = new Map(ps.map((p) => [p, 0]));   // device -> operation index it comes back online at
      const congelarEn = r.entero(25, 50), congelarSeg = r.entero(5, 45);
      const reiniciarEn = r.entero(105, 135);
      const salirEn = new Set([r.entero(10, 60), r.entero(80, 150)]);
      const recargarEn = new Set([r.entero(5, 150), r.entero(5, 150), r.entero(5, 150)]);
      const quietudEn = new Set([Math.floor(OPERACIONES / 2)]);
      let congeladoHasta = 0;
      // Salir without internet ends the cloud session and ENTRAR can only open
      // the app offline: back online, that device uploads nothing until the
      // owner does what its status bar tells her, Salir and ENTRAR again.
      const volver = async (p) => {
        await conectar(p, true);
        if (!p.entrarAlVolver) return;
        p.entrarAlVolver = false;
        for (let vez = 1; ; vez++) {
          await salirYEntrar(p);
          registro(`${p.nombre}: Salir y ENTRAR con internet`);
          // ENTRAR falls back to the offline sign-in while the connection is not usable yet.
          const ok = await p.waitForFunction(() => !!tormelinOnlineUser, null, { timeout: 10000 }).then(() => true, () => false);
          if (ok) break;
          assert.ok(vez < 3, `${p.nombre}: sin sesión en la nube tras ENTRAR con internet`);
        }
      };
      const descongelar = async (esperarFin) => {
        if (!soltar) return;
        if (esperarFin) await espera(Math.max(0, congeladoHasta - Date.now()));
        soltar(); soltar = null;
        registro('servidor descongelado');
      };

      for (let i = 0; i < OPERACIONES; i++) {
        if (soltar && Date.now() >= congeladoHasta) await descongelar(false);
        if (i === congelarEn) {
          soltar = await congelarFirestore();
          congeladoHasta = Date.now() + congelarSeg * 1000;
          registro(`servidor congelado ${congelarSeg} s`);
        }
        if (i === reiniciarEn) {
          await descongelar(true);
          registro('reinicio del servidor');
          await reiniciarFirestore(ps);
          registro('servidor reiniciado');
        }
        if (quietudEn.has(i)) {
          await descongelar(true);
          for (const p of ps) { fuera.set(p, 0); await volver(p); }
          await revisar(ps, m, registro);
        }
        for (const p of ps) {
          if (fuera.get(p) && i >= fuera.get(p)) { fuera.set(p, 0); registro(`${p.nombre} vuelve a tener internet`); await volver(p); }
          else if (!fuera.get(p) && r() < 0.05) {
            fuera.set(p, i + r.entero(4, 20));
            await conectar(p, false);
            registro(`${p.nombre} sin internet hasta la operación ${fuera.get(p)}`);
          }
        }
        const p = r.uno(ps);
        if (recargarEn.has(i)) { registro(`${p.nombre} recarga`); await recargar(p); }
        const hecho = await operacion(p, r, m, claves, foto, salirEn.has(i));
        if (salirEn.has(i) && fuera.get(p)) p.entrarAlVolver = true;
        registro(`${i} ${p.nombre}${fuera.get(p) ? ' (sin internet)' : ''}: ${hecho}`);
        await m.registrar(p);
      }
      await descongelar(true);
      for (const p of ps) await volver(p);
      await revisar(ps, m, registro);
      await sinEscriturasEnReposo(ps, 10000);
      registro('reposo de 10 s sin escrituras');
      for (const p of ps) assert.deepEqual(p.errores.map(String), [], `${p.nombre}: errores de la página`);
      for (const p of ps) {
        const r = await p.evaluate(() => window.__renovaciones || []);
        if (r.length) registro(`${p.nombre}: conexión con la nube hecha de nuevo a las ${r.join(', ')} (desde su última carga)`);
      }
      console.log(`semilla ${semilla}: ${OPERACIONES} operaciones en ${((Date.now() - inicio) / 1000).toFixed(0)} s; ` +
        bitacora.filter((l) => !/^\S+ s \d+ /.test(l) && !/internet/.test(l)).join('; '));
    } catch (e) {
      for (const p of ps) await captura(p, `sync-azar-${semilla}-${p.nombre}`).catch(() => {});
      e.message = `semilla ${semilla} (SEMILLA=${semilla} la repite): ${e.message}\n  pasos:\n  ${bitacora.join('\n  ')}`;
      throw e;
    } finally {
      if (soltar) soltar();
      for (const p of ps) await p.context().close();
    }
  });
}

/**
 * One action of the counter on device p, drawn from the mix of a shop's day;
 * returns what it did. With `conSalir`, a sale is followed at once by Salir
 * and, a moment later, ENTRAR (the sign-out lands while its upload runs).
 */
async function operacion(p, r, m, claves, foto, conSalir) {
  const v = await vista(p);
  const yo = p.nombre;
  const presentes = (l, ids) => [...m.vivos[l].keys()].filter((id) => ids.includes(id));
  const productos = [...m.vivos.products.keys()].filter((id) => v.productos[id]);
  const disponible = (id) => Math.min(v.productos[id].stock, m.stockEsperado(id));
  const lineas = (n) => {
    const out = [], usados = new Set();
    for (let k = 0; k < n * 3 && out.length < n; k++) {
      const id = r.uno(productos);
      if (usados.has(id)) continue;
      const kilo = v.productos[id].unit !== 'unidad';
      const cant = kilo ? r.entero(1, 9) * 100 : r.entero(1, 3);
      if (disponible(id) < (kilo ? cant / 1000 : cant) + 0.001) continue;
      usados.add(id);
      out.push([idGuardado(id), cant]);
    }
    return out;
  };
  const tipo = conSalir ? 'venta' : r.peso([
    ['venta', 26], ['fiado', 7], ['abono', 6], ['anular', 6], ['eliminarVenta', 4], ['eliminarFiado', 2], ['gasto', 8],
    ['eliminarGasto', 3], ['editar', 8], ['agregar', 3], ['quitar', 2], ['sumar', 5], ['entrega', 3], ['pagarFactura', 2],
    ['tasa', 3], ['sonido', 2], ['clave', 1],
  ]);
  switch (tipo) {
    case 'venta': {
      const n = r.peso([[r.entero(1, 4), 70], [r.entero(5, 12), 20], [r.entero(13, 25), 10]]);
      const ls = lineas(conSalir ? Math.max(n, 8) : n);
      if (!ls.length) return 'venta: nada que vender';
      const venta = await vender(p, ls, r.uno(['Dólares físicos', 'Bolívares', 'Pago Móvil', 'Transferencia']));
      if (conSalir) {
        const pausa = r.entero(0, 3000);
        await salirYEntrar(p, pausa);
        return `venta ${venta.id} ${JSON.stringify(ls)}, Salir y ENTRAR ${pausa} ms después`;
      }
      return `venta ${venta.id} ${JSON.stringify(ls)}`;
    }
    case 'fiado': {
      const ls = lineas(r.entero(1, 4));
      if (!ls.length) return 'fiado: nada que vender';
      const f = await venderFiado(p, ls, r.uno(['Ana', 'Luis', 'Carmen', 'José']) + ' ' + r.entero(1, 99));
      return `fiado ${f.id} ${JSON.stringify(ls)}`;
    }
    case 'abono': {
      const ids = presentes('fiados', Object.keys(v.fiados)).filter((id) => v.fiados[id] > 0.01);
      if (!ids.length) return 'abono: ningún fiado pendiente';
      const id = r.uno(ids);
      const monto = Math.min(v.fiados[id], r.entero(50, 300) / 100);
      await abonar(p, idGuardado(id), monto.toFixed(2));
      m.tocar('fiados/' + id, yo);
      return `abono de ${monto.toFixed(2)} al fiado ${id}`;
    }
    case 'anular': case 'eliminarVenta': {
      const ids = presentes('sales', v.sales);
      if (!ids.length) return `${tipo}: ninguna venta`;
      const id = r.uno(ids);
      const venta = m.vivos.sales.get(id);
      if (tipo === 'anular') {
        await anular(p, idGuardado(id));
        // Stock goes back only to the products the device holds; given back to
        // one the other device removed, it is a change that brings it back.
        const tiene = await p.evaluate((ids) => ids.filter((x) => S.products.some((q) => String(q.id) === x)), venta.items.map((l) => l.pid));
        for (const l of venta.items) {
          if (!tiene.includes(l.pid)) continue;
          m.mover(l.pid, l.qty);
          m.tocar('products/' + l.pid, yo);
          m.revivir('products', l.pid);
        }
      } else await eliminarVenta(p, idGuardado(id), claves);
      m.borrar('sales', id);
      return `${tipo} ${id}`;
    }
    case 'eliminarFiado': {
      const ids = presentes('fiados', Object.keys(v.fiados)).filter((id) => m.soloDe('fiados/' + id, yo));
      if (!ids.length) return 'eliminarFiado: ninguno';
      const id = r.uno(ids);
      await eliminarFiado(p, idGuardado(id), claves);
      m.borrar('fiados', id);
      return `eliminarFiado ${id}`;
    }
    case 'gasto': {
      const g = await gasto(p, r.uno(['Hielo', 'Transporte', 'Bolsas', 'Luz', 'Agua']) + ' ' + r.entero(1, 999), (r.entero(100, 5000) / 100).toFixed(2));
      return `gasto ${g.id}`;
    }
    case 'eliminarGasto': {
      const ids = presentes('expenses', v.expenses);
      if (!ids.length) return 'eliminarGasto: ninguno';
      const id = r.uno(ids);
      await eliminarGasto(p, idGuardado(id), claves);
      m.borrar('expenses', id);
      return `eliminarGasto ${id}`;
    }
    case 'editar': {
      const ids = productos.filter((id) => m.soloDe('products/' + id, yo));
      if (!ids.length) return 'editar: ninguno';
      const id = r.uno(ids);
      const cambios = { price: (r.entero(50, 3000) / 100).toFixed(2) };
      if (r() < 0.3) cambios.size = 'Tamaño ' + r.entero(1, 99);
      if (r() < 0.3) cambios.stock = String(Math.round((v.productos[id].stock + r.entero(1, 10)) * 1000) / 1000);
      const conFoto = r() < 0.08;
      await editarProducto(p, idGuardado(id), cambios, conFoto ? foto : null);
      m.tocar('products/' + id, yo);
      return `editar ${id} ${JSON.stringify(cambios)}${conFoto ? ' con foto grande' : ''}`;
    }
    case 'agregar': {
      const x = await agregarProducto(p, { name: 'Producto ' + r.entero(1, 9999), price: (r.entero(50, 2000) / 100).toFixed(2), stock: r.entero(0, 30) });
      return `agregar ${x.id}`;
    }
    case 'quitar': {
      const ids = productos.filter((id) => m.soloDe('products/' + id, yo));
      if (!ids.length) return 'quitar: ninguno';
      const id = r.uno(ids);
      await quitarProducto(p, idGuardado(id), claves);
      m.borrar('products', id);
      return `quitar producto ${id}`;
    }
    case 'sumar': {
      if (!productos.length) return 'sumar: ningún producto';
      const id = r.uno(productos);
      const n = r.entero(1, 12);
      await sumarStock(p, idGuardado(id), n);
      return `sumar ${n} a ${id}`;
    }
    case 'entrega': {
      const sups = v.suppliers.filter((id) => m.soloDe('suppliers/' + id, yo));
      if (!sups.length || !productos.length) return 'entrega: ninguna';
      const sid = r.uno(sups);
      const ls = [];
      for (let k = r.entero(1, 3); k > 0; k--) ls.push([idGuardado(r.uno(productos)), r.entero(1, 6)]);
      await entrega(p, idGuardado(sid), ls);
      m.tocar('suppliers/' + sid, yo);
      return `entrega de ${sid}: ${JSON.stringify(ls)}`;
    }
    case 'pagarFactura': {
      const ids = presentes('supplierInvoices', v.facturas).filter((id) => !m.vivos.supplierInvoices.get(id).pagada);
      if (!ids.length) return 'pagarFactura: ninguna';
      const id = r.uno(ids);
      await pagarFactura(p, idGuardado(id));
      m.vivos.supplierInvoices.get(id).pagada = true;
      return `pagar factura ${id}`;
    }
    case 'tasa': {
      const t = r.entero(3000, 6000) / 100;
      await tasaManual(p, t.toFixed(2));
      m.ajustes.tasa.set(yo, await p.evaluate(() => S.tasa));
      return `tasa ${t}`;
    }
    case 'sonido':
      await cambiarSonido(p);
      m.ajustes.sound.set(yo, await p.evaluate(() => S.sound));
      return 'sonido';
    case 'clave': {
      const nueva = 'Clave ' + r.entero(1000, 9999);
      m.verificadores.push(await cambiarClave(p, claves, nueva));
      claves.push(nueva);
      return 'clave nueva';
    }
  }
  return tipo;
}
