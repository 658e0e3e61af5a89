// Two devices of the shop (two browser contexts, each its own storage, both
// signed in as the owner) working on one store through the Firestore emulator:
// offline sales, big photos, deletions both ways, a new device joining.
// Each test starts from an empty cloud (sync-pasadas.test.mjs has the rest).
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

    // Deleted on the PC while the phone is signed out: the phone's next start asks the server and lets it go.
    const g3 = await gasto(pc, 'Bolsas', 1);
    await esperarIguales([pc, tel]);
    await tel.locator('#salirTop').click();
    await tel.locator('#login').waitFor({ state: 'visible' });
    await eliminarGasto(pc, g3.id);
    await esperarQuietud([pc]);
    await entrarDeNuevo(tel);
    await esperarIguales([pc, tel]);
    assert.equal(await tel.evaluate((id) => S.expenses.some((g) => g.id === id), g3.id), false);

    // Nothing deleted comes back after reloads.
    await recargar(tel);
    await recargar(pc);
    c = await esperarIguales([pc, tel]);
    for (const [l, id] of [['expenses', g1.id], ['expenses', g2.id], ['expenses', g3.id], ['sales', v1.id], ['sales', v2.id], ['products', nuevo.id]]) {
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

    const nuevo = await otroEquipo('tercero');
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

test('una venta y un gasto en cada equipo en el mismo milisegundo: quedan los cuatro en los dos y en la nube, y el stock cuenta las dos ventas', async () => {
  try {
    const [pc, tel] = await dosEquipos();
    // Every record each device makes reads one pinned millisecond as its time.
    const fijo = await pc.evaluate(() => Date.now());
    const reloj = (p, fijar) => p.evaluate(([t, si]) => {
      window.__ahoraReal ??= Date.now;
      Date.now = si ? () => t : window.__ahoraReal;
    }, [fijo, fijar]);
    // Offline while they act, so each device's new records are its own alone; then both come back at once.
    await Promise.all([conectar(pc, false), conectar(tel, false)]);
    await Promise.all([reloj(pc, true), reloj(tel, true)]);
    const ventas = [await vender(pc, [[HARINA, 2]]), await vender(tel, [[HARINA, 3]])];
    const gastos = [await gasto(pc, 'Hielo', 1.5), await gasto(tel, 'Bolsas', 2.25)];
    await Promise.all([reloj(pc, false), reloj(tel, false)]);
    await Promise.all([conectar(pc, true), conectar(tel, true)]);
    const ids = [...ventas, ...gastos].map((r) => String(r.id));
    assert.equal(new Set(ids).size, 4, ids.join(' '));
    for (const id of ids) assert.equal(await pc.evaluate((i) => horaDeId(i), id), fijo, 'each id still tells its time');

    const c = await esperarIguales([pc, tel]);
    assert.deepEqual(Object.keys(c.nube.sales).sort(), ids.slice(0, 2).sort());
    assert.deepEqual(Object.keys(c.nube.expenses).sort(), ids.slice(2).sort());
    assert.deepEqual([await stockDe(pc, HARINA), await stockDe(tel, HARINA)], [15, 15]);
    await recargar(pc);
    assert.deepEqual(await pc.evaluate(() => [S.sales.length, S.expenses.length]), [2, 2], 'and after a reload');
  } finally { await cerrar(); }
});
