// Two devices of the shop on one store through the Firestore emulator, as in
// sync.test.mjs: settings changed on both sides, a document the service
// refuses, the steady state, Salir, a hung server, the cloud SDK failing.
// Each test starts from an empty cloud.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { captura } from './harness.mjs';
import {
  abrirNavegadorSync, nubeNueva, leerNube, dispositivo, conectar, recargar, salirYEntrar, entrarDeNuevo, esperarQuietud, esperarIguales, comparar,
  pendiente, barra, contarEscrituras, escrituras, sinEscriturasEnReposo, congelarFirestore, espera,
  vender, venderFiado, abonar, anular, eliminarVenta, eliminarFiado, gasto, eliminarGasto, editarProducto,
  agregarProducto, quitarProducto, tasaManual, cambiarSonido, stockDe, fotoGrande, CLAVE,
} from './sync-comun.mjs';
import { dosEquipos, otroEquipo, cerrar, HARINA, ARROZ, PAPA, SIN_INTERNET } from './sync-dos-equipos.mjs';

test('ajustes campo por campo y abonos de los dos lados: la tasa del teléfono no deshace la clave puesta en la PC', async () => {
  try {
    const [pc, tel] = await dosEquipos();
    const f = await venderFiado(pc, [[HARINA, 5]], 'Luis');
    const g = await gasto(pc, 'Café', 1);
    await esperarIguales([pc, tel]);
    await conectar(pc, false);
    await conectar(tel, false);
    await abonar(pc, f.id, 1);
    await eliminarGasto(pc, g.id); // the first deletion sets the owner key on the PC
    const clave = await pc.evaluate(() => S.ownerKeyVerifier);
    await abonar(tel, f.id, 2);
    await tasaManual(tel, 55);
    await cambiarSonido(tel);
    await conectar(pc, true);
    await esperarQuietud([pc]);
    await conectar(tel, true);
    const c = await esperarIguales([pc, tel]);
    const fiado = JSON.parse(c.nube.fiados[String(f.id)]);
    assert.deepEqual(fiado.payments.map((x) => x.amount).sort(), [1, 2]);
    for (const p of [pc, tel]) {
      assert.deepEqual(await p.evaluate(() => [S.tasa, S.tasaMode, S.sound, S.ownerKeyVerifier.hash]), [55, 'manual', false, clave.hash], p.nombre);
      assert.equal(await p.evaluate((id) => fiadoBalance(fiadoFind(id)), f.id), 2, p.nombre);
    }
  } finally { await cerrar(); }
});

test('un documento que el servicio rechaza no detiene lo demás y no se reescribe en cada pasada', async () => {
  try {
    const [pc, tel] = await dosEquipos();
    // 18 products with photos just under 60,000 characters: a sale of one of each
    // is over the service's 1 MiB limit with its line photos.
    const ids = await pc.evaluate(() => {
      const foto = 'data:image/jpeg;base64,' + '/9j/'.repeat(14740);
      const elegidos = S.products.filter((x) => x.unit === 'unidad').slice(0, 18);
      elegidos.forEach((x, i) => { x.img = foto.slice(0, -i - 1) + 'A'; });
      save();
      return elegidos.map((x) => x.id);
    });
    await esperarIguales([pc, tel]);
    const v = await vender(pc, ids.map((id) => [id, 1]));
    const g = await gasto(pc, 'Después de la venta grande', 2);
    await esperarQuietud([pc, tel]);
    await tel.waitForFunction(([vid, gid]) => S.sales.some((x) => x.id === vid) && S.expenses.some((x) => x.id === gid), [v.id, g.id], { timeout: 15000 });
    const nube = await leerNube();
    const enNube = nube.sales.find((x) => String(x.id) === String(v.id));
    assert.equal(enNube.items.length, 18);
    assert.equal(await tel.evaluate((id) => S.sales.find((x) => x.id === id).items.length, v.id), 18);
    assert.ok(await pc.evaluate((id) => S.sales.find((x) => x.id === id).items.every((l) => l.img.length > 50000), v.id), 'the PC keeps its line photos');
    for (const id of ids) assert.equal(await stockDe(tel, id), 19);
    await sinEscriturasEnReposo([pc, tel], 8000);
  } finally { await cerrar(); }
});

test('en reposo no se escribe nada; una venta escribe una vez su documento y los de sus productos; recargar, salir y entrar no reescriben', async () => {
  try {
    const [pc, tel] = await dosEquipos();
    await sinEscriturasEnReposo([pc, tel], 10000);
    await contarEscrituras(pc);
    await contarEscrituras(tel);
    await escrituras(pc);
    await escrituras(tel);
    const v = await vender(pc, [[HARINA, 1], [PAPA, 300]]);
    await esperarIguales([pc, tel]);
    await espera(3500); // one more turn of the loop on both
    assert.deepEqual((await escrituras(pc)).sort(),
      [`stores/tormelin-store/products/${HARINA}`, `stores/tormelin-store/products/${PAPA}`, `stores/tormelin-store/sales/${v.id}`].sort());
    assert.deepEqual(await escrituras(tel), [], 'the phone does not send back what it took in');

    const antes = (await leerNube())._tiempos;
    await recargar(pc);
    await salirYEntrar(tel);
    await esperarIguales([pc, tel]);
    await espera(3500);
    const despues = (await leerNube())._tiempos;
    assert.deepEqual(Object.keys(despues).filter((k) => antes[k] !== despues[k]), [], 'a restart of sync rewrites nothing');
  } finally { await cerrar(); }
});

test('Salir justo después de vender sube la venta; un servidor colgado más de 30 s no deja pasadas encimadas', async () => {
  let soltar = null;
  try {
    const [pc, tel] = await dosEquipos();
    const v = await vender(pc, [[HARINA, 1]]);
    await pc.locator('#salirTop').click();
    await espera(4000);
    assert.ok((await leerNube()).sales.some((x) => String(x.id) === String(v.id)), 'Salir uploads the last sale');

    await entrarDeNuevo(pc);
    await esperarIguales([pc, tel]);
    soltar = await congelarFirestore();
    const ventas = [];
    for (let i = 0; i < 4; i++) {
      ventas.push(await vender(i % 2 ? tel : pc, [[HARINA, 1], [ARROZ, i + 1]]));
      await espera(8000);
    }
    soltar();
    soltar = null;
    const c = await esperarIguales([pc, tel], 120000);
    for (const x of ventas) assert.ok(c.nube.sales[String(x.id)], `venta ${x.id}`);
    assert.deepEqual([await stockDe(pc, HARINA), await stockDe(tel, HARINA)], [15, 15]);
    assert.deepEqual([await stockDe(pc, ARROZ), await stockDe(tel, ARROZ)], [10, 10]);
  } finally { if (soltar) soltar(); await cerrar(); }
});

test('vuelve el internet con el servidor colgado y se va otra vez: las ventas hechas sin internet en los dos no se pierden', async () => {
  let soltar = null;
  try {
    const [pc, tel] = await dosEquipos();
    await conectar(pc, false);
    await conectar(tel, false);
    await vender(tel, [[HARINA, 1], [ARROZ, 1]]);
    await vender(pc, [[HARINA, 1]]);
    soltar = await congelarFirestore();
    await conectar(pc, true);
    await conectar(tel, true);
    await espera(5000); // both passes write into the hung server
    await conectar(tel, false);
    await espera(3000);
    soltar();
    soltar = null;
    await esperarQuietud([pc], 90000);
    await conectar(tel, true);
    await esperarIguales([pc, tel], 90000);
    assert.deepEqual([await stockDe(pc, HARINA), await stockDe(tel, HARINA)], [18, 18]);
    assert.deepEqual([await stockDe(pc, ARROZ), await stockDe(tel, ARROZ)], [19, 19]);
  } finally { if (soltar) soltar(); await cerrar(); }
});

test('la nube falla por dentro (una aserción del SDK) o se queda sorda sin error: una instancia nueva la reemplaza y las ventas siguen cruzando en los dos sentidos', async () => {
  try {
    const [pc, tel] = await dosEquipos();
    // The failure the SDK's listen bookkeeping raises now and then, on its own queue.
    await pc.evaluate(() => {
      window.__dbVieja = tormelinCloud.db;
      tormelinCloud.db._queue.enqueueAndForget(async () => { throw new Error('FIRESTORE (10.12.5) INTERNAL ASSERTION FAILED: Unexpected state'); });
    });
    await pc.waitForFunction(() => tormelinCloud.db !== window.__dbVieja, null, { timeout: 5000 });
    const v1 = await vender(tel, [[HARINA, 1]]);
    const v2 = await vender(pc, [[ARROZ, 1]]);
    const c = await esperarIguales([pc, tel]);
    assert.deepEqual(Object.keys(c.nube.sales).sort(), [String(v1.id), String(v2.id)].sort());
    assert.deepEqual([await stockDe(pc, HARINA), await stockDe(tel, HARINA)], [19, 19]);

    // The phone's listeners go deaf with no error (what the SDK delivers to them stops reaching the page);
    // those of a new connection hear.
    await tel.evaluate(() => {
      const propio = cloudListen;
      window.__generacion = 1;
      window.__sordoHasta = 0;
      window.cloudListen = (c, ref, onNext, onError) => {
        const g = window.__generacion;
        return propio(c, ref, (cambios, info) => { if (g > window.__sordoHasta) onNext(cambios, info); }, onError);
      };
      reiniciarSync(0);
    });
    await tel.waitForFunction(() => _sync.iniciado && nubeVista(), null, { timeout: 30000 });
    await tel.evaluate(() => {
      window.__dbVieja = tormelinCloud.db;
      window.__sordoHasta = window.__generacion++;
    });
    const v3 = await vender(pc, [[HARINA, 2]]);
    await editarProducto(pc, ARROZ, { price: '3.75' });
    await esperarQuietud([pc]);
    await espera(3000);
    assert.equal(await stockDe(tel, HARINA), 19, 'the deaf phone has not heard the sale');
    await tel.evaluate(() => { _sync.vigilarEn = 0; }); // its next check, due within two minutes, now
    await tel.waitForFunction(() => tormelinCloud.db !== window.__dbVieja, null, { timeout: 60000 });
    const c2 = await esperarIguales([pc, tel]);
    assert.ok(c2.nube.sales[String(v3.id)]);
    assert.deepEqual([await stockDe(tel, HARINA), await tel.evaluate((id) => S.products.find((p) => p.id === id).price, ARROZ)], [17, 3.75]);
  } finally { await cerrar(); }
});
