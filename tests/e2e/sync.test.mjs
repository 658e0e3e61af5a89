// Two devices of the shop (two browser contexts, each its own storage, both
// signed in as the owner) working on one store through the Firestore emulator:
// offline sales, big photos, deletions both ways, a new device joining, stock
// sold on both sides, settings changed on both sides, a document the service
// refuses, a hung server, and the steady state. Each test starts from an empty cloud.
import { test, before, after } from 'node:test';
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

let navegador;
const abiertos = [];
before(async () => { navegador = await abrirNavegadorSync(); });
after(async () => { await navegador?.close(); });

/** The shop's two devices on an empty cloud, once both are quiet and alike. */
async function dosEquipos() {
  await nubeNueva();
  const pc = await dispositivo(navegador, 'PC');
  await esperarQuietud([pc]);
  const tel = await dispositivo(navegador, 'teléfono');
  abiertos.push(pc, tel);
  await esperarIguales([pc, tel]);
  return [pc, tel];
}
async function cerrar() {
  for (const p of abiertos.splice(0)) {
    assert.deepEqual(p.errores.map(String), [], `${p.nombre}: errores de la página`);
    await p.context().close();
  }
}

const HARINA = 3;   // start-up product sold by the piece, stock 20
const ARROZ = 1;
const PAPA = 65;    // sold by weight
const SIN_INTERNET = /^Sin internet: sigue trabajando normal\. Todo se guarda en este equipo y se sube solo cuando vuelva el internet\. \(Pendiente por subir\)/;

test('una venta sin internet se sube al volver; 20 − 2 en uno − 3 en otro = 15 en los dos; recargar sin internet no borra nada', async () => {
  try {
    const [pc, tel] = await dosEquipos();
    assert.deepEqual([await stockDe(pc, HARINA), await stockDe(tel, HARINA)], [20, 20]);
    await conectar(pc, false);
    await conectar(tel, false);
    const v1 = await vender(pc, [[HARINA, 2]]);
    const v2 = await vender(tel, [[HARINA, 3], [PAPA, 500]], 'Pago Móvil');
    for (const p of [pc, tel]) {
      await p.waitForFunction(() => localStorage.getItem('tormelin_pending_sync') === '1', null, { timeout: 8000 });
      await p.waitForFunction(() => /Pendiente por subir/.test(document.getElementById('onlineStatus')?.textContent || ''), null, { timeout: 5000 });
      assert.match(await barra(p), SIN_INTERNET);
      assert.equal(await p.locator('#onlineStatus').evaluate((e) => getComputedStyle(e).backgroundColor), 'rgb(255, 243, 205)');
    }
    await captura(pc, 'sync-sin-internet');
    assert.deepEqual((await leerNube()).sales, [], 'nothing reaches the cloud offline');

    // A reload without a connection and the offline sign-in: the listeners start
    // from the browser's cache, which must not count as the cloud's word.
    await recargar(pc);
    assert.equal(await pc.evaluate(() => S.products.length), await tel.evaluate(() => S.products.length));
    assert.equal(await pc.evaluate(() => S.sales.length), 1);

    await conectar(pc, true);
    await esperarQuietud([pc]);
    assert.deepEqual((await leerNube()).sales.map((v) => String(v.id)), [String(v1.id)]);
    assert.equal(await pendiente(pc), '0');
    // The bar's colour follows its text at the next tick of its one-second painter.
    await pc.waitForFunction(() => getComputedStyle(document.getElementById('onlineStatus')).backgroundColor === 'rgb(226, 246, 232)', null, { timeout: 3000 });
    await captura(pc, 'sync-todo-sincronizado');

    await conectar(tel, true);
    const c = await esperarIguales([pc, tel]);
    assert.deepEqual(Object.keys(c.nube.sales).sort(), [String(v1.id), String(v2.id)].sort());
    assert.deepEqual([await stockDe(pc, HARINA), await stockDe(tel, HARINA)], [15, 15]);
    assert.deepEqual([await stockDe(pc, PAPA), await stockDe(tel, PAPA)], [19.5, 19.5]);
    const nube = await leerNube();
    assert.equal(nube.products.find((x) => String(x.id) === String(HARINA)).stock, 15);
  } finally { await cerrar(); }
});

test('una foto de más de 60.000 caracteres llega al otro equipo sin foto; un cambio remoto después conserva la foto local', async () => {
  const carpeta = fs.mkdtempSync(path.join(os.tmpdir(), 'sync-foto-'));
  try {
    const [pc, tel] = await dosEquipos();
    await editarProducto(pc, ARROZ, { price: 1.75 }, fotoGrande(carpeta));
    const foto = await pc.evaluate((id) => S.products.find((x) => x.id === id).img, ARROZ);
    assert.ok(foto.length > 60000, `foto de ${foto.length} caracteres`);
    const v = await vender(pc, [[ARROZ, 1]]);
    await esperarIguales([pc, tel]);
    const nube = await leerNube();
    assert.equal(nube.products.find((x) => String(x.id) === String(ARROZ)).img, '');
    assert.equal(nube.sales.find((x) => String(x.id) === String(v.id)).items[0].img, '');
    const enTel = await tel.evaluate((id) => S.products.find((x) => x.id === id), ARROZ);
    assert.deepEqual([enTel.img, enTel.price], ['', 1.75]);

    // The phone changes the price; its copy carries no photo: the PC keeps its own.
    await editarProducto(tel, ARROZ, { price: 2 });
    await esperarIguales([pc, tel]);
    const enPc = await pc.evaluate((id) => S.products.find((x) => x.id === id), ARROZ);
    assert.equal(enPc.price, 2);
    assert.equal(enPc.img, foto, 'the PC keeps its photo');
    assert.equal(await pc.evaluate((id) => S.sales.find((x) => x.id === id).items[0].img.length, v.id), foto.length);
    await sinEscriturasEnReposo([pc, tel], 6000);
  } finally { await cerrar(); fs.rmSync(carpeta, { recursive: true, force: true }); }
});

test('borrados en los dos sentidos, con y sin internet; un abono sin subir gana al borrado del fiado en el otro equipo', async () => {
  try {
    const [pc, tel] = await dosEquipos();
    const g1 = await gasto(pc, 'Hielo', 2.5);
    const g2 = await gasto(pc, 'Transporte', 4);
    const v1 = await vender(pc, [[HARINA, 1]]);
    const f1 = await venderFiado(pc, [[HARINA, 4]], 'Ana Pérez');
    const nuevo = await agregarProducto(pc, { name: 'Queso de año', price: 6, stock: 5 });
    await esperarIguales([pc, tel]);

    // Online: the phone deletes an expense (setting the owner key), the PC a product.
    await eliminarGasto(tel, g1.id);
    await esperarIguales([pc, tel]);
    assert.equal(await pc.evaluate((id) => S.expenses.some((g) => g.id === id), g1.id), false);
    await quitarProducto(pc, nuevo.id);
    await esperarIguales([pc, tel]);
    assert.equal(await tel.evaluate((id) => S.products.some((x) => x.id === id), nuevo.id), false);

    // Offline on the PC: a sale deleted and an expense deleted wait, then go.
    await conectar(pc, false);
    await eliminarVenta(pc, v1.id);
    await eliminarGasto(pc, g2.id);
    const v2 = await vender(tel, [[HARINA, 2]]);
    await espera(4000);
    assert.ok((await leerNube()).sales.some((v) => String(v.id) === String(v1.id)), 'the deletion waits offline');
    await conectar(pc, true);
    await esperarIguales([pc, tel]);

    // Offline on the phone: a sale annulled there (its stock back) while the PC sells.
    await conectar(tel, false);
    await anular(tel, v2.id);
    await vender(pc, [[HARINA, 1]]);
    await conectar(tel, true);
    let c = await esperarIguales([pc, tel]);
    assert.equal(c.nube.sales[String(v2.id)], undefined);
    // 20 − 1 (deleted, not annulled: stays sold) − 4 on credit − 2 + 2 (annulled) − 1.
    assert.deepEqual([await stockDe(pc, HARINA), await stockDe(tel, HARINA)], [14, 14]);

    // A payment taken offline on the PC; meanwhile the phone deletes that credit sale.
    await conectar(pc, false);
    await abonar(pc, f1.id, 1.5);
    await eliminarFiado(tel, f1.id);
    await esperarQuietud([tel]);
    assert.equal((await leerNube()).fiados.length, 0);
    await conectar(pc, true);
    c = await esperarIguales([pc, tel]);
    const f = JSON.parse(c.nube.fiados[String(f1.id)] || 'null');
    assert.ok(f, 'the credit sale with a payment not yet uploaded comes back');
    assert.deepEqual(f.payments.map((x) => x.amount), [1.5]);

    // Nothing deleted comes back after reloads.
    await recargar(tel);
    await recargar(pc);
    c = await esperarIguales([pc, tel]);
    for (const [l, id] of [['expenses', g1.id], ['expenses', g2.id], ['sales', v1.id], ['sales', v2.id], ['products', nuevo.id]]) {
      assert.equal(c.nube[l][String(id)], undefined, `${l}/${id} volvió`);
    }
  } finally { await cerrar(); }
});

test('un tercer equipo nuevo se une a una tienda con historia sin pisarla', async () => {
  try {
    const [pc, tel] = await dosEquipos();
    await vender(pc, [[HARINA, 3]]);
    await vender(tel, [[ARROZ, 2], [PAPA, 250]]);
    await gasto(tel, 'Bolsas', 3);
    await quitarProducto(pc, 79);
    await quitarProducto(pc, 2);
    await tasaManual(tel, 48.75);
    await esperarIguales([pc, tel]);
    const antes = await leerNube();

    const nuevo = await dispositivo(navegador, 'tercero');
    abiertos.push(nuevo);
    const c = await esperarIguales([pc, tel, nuevo]);
    for (const id of ['79', '2']) assert.equal(c.resumenes[2].products[id], undefined, `producto ${id} volvió`);
    assert.equal(await stockDe(nuevo, HARINA), 17);
    assert.deepEqual(await nuevo.evaluate(() => [S.tasa, S.tasaMode]), [48.75, 'manual']);
    assert.equal(await nuevo.evaluate(() => S.ownerKeyVerifier && S.ownerKeyVerifier.hash), await pc.evaluate(() => S.ownerKeyVerifier.hash));
    const despues = await leerNube();
    const reescritos = Object.keys(despues._tiempos).filter((k) => antes._tiempos[k] !== despues._tiempos[k]);
    assert.deepEqual(reescritos, [], 'the new device writes nothing over the shop');
  } finally { await cerrar(); }
});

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

test('la nube falla por dentro (una aserción del SDK): una instancia nueva la reemplaza y las ventas siguen cruzando en los dos sentidos', async () => {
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
  } finally { await cerrar(); }
});
