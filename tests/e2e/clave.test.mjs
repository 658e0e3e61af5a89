// The owner key in Chromium: every deletion of every screen asks for it, the
// window ends with a reload, and the key is recovered through the reset mail
// of the local Auth emulator.
import test from 'node:test';
import assert from 'node:assert/strict';
import { abrirNavegador, nuevaPagina, captura, entrarSinLogin, entrar, guardado, AUTH_EMULADOR } from './harness.mjs';
import { cuentaNueva, salir } from './acceso-comun.mjs';

let navegador;
test.before(async () => { navegador = await abrirNavegador(); });
test.after(async () => { await navegador?.close(); });

const CLAVE = 'Dueña 2024';
const MSG_MALA = 'Esa no es la clave de la dueña. No se eliminó nada. Si se te olvidó, toca OLVIDÉ LA CLAVE DE LA DUEÑA y te llega el enlace a tu correo.';
const dialogo = (p) => p.locator('#modalBox .ownerBox');
const titulo = (p) => p.locator('#modalBox h2').textContent();
/** Closes the notice a deletion may leave ("Venta eliminada"). */
async function cerrarAviso(p) {
  if (await p.locator('#modal').isVisible()) await p.locator('#modalBox').getByRole('button', { name: 'Aceptar' }).click();
}
const ir = (p, seccion) => p.locator('#nav button', { hasText: seccion }).click();

/** One record of every list that has a guarded deletion, and the key. */
async function sembrar(p) {
  await p.evaluate(async (clave) => {
    const hoy = localToday();
    const base = S.products.find((x) => x.unit === 'unidad');
    S.products.push({ ...base, id: 9005, name: 'Producto prueba clave', barcode: '' });
    S.sales.push({ id: 9001, date: hoy, items: [{ pid: base.id, name: 'Venta prueba clave', label: '1 x $ 1,00', qty: 1, price: 1, subtotal: 1 }],
      total: 1, pay: 'Efectivo', ref: '', tasa: S.tasa });
    // Pay days far ahead: no reminder rings during the walk.
    S.fiados.push({ id: 9002, name: 'Fiado prueba clave', phone: '4120000000', date: hoy, payDate: '2099-01-01', items: [], total: 3, payments: [], testAt: null });
    S.suppliers.push({ id: 9006, name: 'Proveedor prueba clave', phone: '', img: '', items: [] });
    S.supplierInvoices.push({ id: 9007, supplierId: 9006, name: 'Factura prueba clave', phone: '', total: 11, arrival: hoy, payDate: '2099-01-01',
      paid: false, testAt: null, items: [{ pid: base.id, name: 'Caja', qty: 2, price: 5.5, unit: 'unidades' }] });
    S.expenses.push({ id: 9003, date: hoy, desc: 'Gasto prueba clave', amount: 2 });
    S.entradas.push({ id: 9004, date: hoy, time: '09:00', pid: base.id, name: 'Entrada prueba clave', img: '', emoji: '🛒', barcode: '',
      qty: 4, unit: 'unidad', how: 'Manual' });
    S.ownerKeyVerifier = await makeKeyVerifier(clave);
    save();
    render();
  }, CLAVE);
}

// Every deletion the screens offer: where, how to reach its button, the title
// it asks with, and whether its record is gone.
const BORRADOS = [
  { donde: 'Inicio', titulo: 'Eliminar venta', borrado: () => !S.sales.some((v) => v.id === 9001),
    abrir: async (p) => { await ir(p, 'Inicio'); await p.locator('#main .salesTable tr', { hasText: 'Venta prueba clave' }).getByRole('button', { name: 'Eliminar' }).click(); } },
  { donde: 'Productos', titulo: 'Quitar producto', borrado: () => !S.products.some((x) => x.id === 9005),
    abrir: async (p) => {
      await ir(p, 'Productos');
      await p.fill('#buscarProducto', 'prueba clave');
      await p.locator('#main .pcard', { hasText: 'Producto prueba clave' }).getByRole('button', { name: 'Editar foto y precio' }).click();
      await p.locator('#modalBox').getByRole('button', { name: 'Quitar producto' }).click();
    } },
  { donde: 'Fiados', titulo: 'Eliminar fiado', borrado: () => !S.fiados.some((f) => f.id === 9002),
    abrir: async (p) => { await ir(p, 'Fiados'); await p.locator('#main .fiadoCard', { hasText: 'Fiado prueba clave' }).getByRole('button', { name: 'Eliminar' }).click(); } },
  { donde: 'Proveedores (factura)', titulo: 'Eliminar factura', borrado: () => S.supplierInvoices.some((f) => f.id === 9007 && f.deletedFromSuppliers),
    abrir: async (p) => { await ir(p, 'Proveedores'); await p.locator('#main .facTable tr', { hasText: 'Factura prueba clave' }).getByRole('button', { name: 'Eliminar' }).click(); } },
  { donde: 'Proveedores', titulo: 'Borrar proveedor', borrado: () => !S.suppliers.some((x) => x.id === 9006),
    abrir: async (p) => { await ir(p, 'Proveedores'); await p.locator('#main .supCard', { hasText: 'Proveedor prueba clave' }).getByRole('button', { name: 'Borrar proveedor' }).click(); } },
  { donde: 'Gastos', titulo: 'Eliminar gasto', borrado: () => !S.expenses.some((g) => g.id === 9003),
    abrir: async (p) => { await ir(p, 'Gastos'); await p.locator('#main tr', { hasText: 'Gasto prueba clave' }).getByRole('button', { name: 'Eliminar' }).click(); } },
  { donde: 'Inventario → Entradas', titulo: 'Eliminar entrada', borrado: () => !S.entradas.some((e) => e.id === 9004),
    abrir: async (p) => {
      await ir(p, 'Inventario');
      await p.getByRole('button', { name: 'Ver entradas de mercancía' }).click();
      await p.locator('#main tr', { hasText: 'Entrada prueba clave' }).getByRole('button', { name: 'Eliminar' }).click();
    } },
];

test('every deletion of every screen asks with its own title; Cancelar and a wrong key delete nothing, the key deletes', async () => {
  const p = await nuevaPagina(navegador);
  try {
    await entrarSinLogin(p);
    await sembrar(p);
    for (const b of BORRADOS) {
      await b.abrir(p);
      await dialogo(p).waitFor();
      assert.equal(await titulo(p), b.titulo, b.donde);
      await dialogo(p).getByRole('button', { name: 'Cancelar' }).click();
      assert.equal(await p.locator('#modal').isVisible(), false, b.donde);
      assert.equal(await p.evaluate(b.borrado), false, `${b.donde}: Cancelar`);

      await b.abrir(p);
      assert.match(await dialogo(p).innerText(), /¿(Eliminar|Quitar|Borrar) (el|la) .*«.+»/, `${b.donde}: names what goes`);
      await p.locator('#ownerKey').fill('no es la clave');
      await dialogo(p).getByRole('button', { name: 'Autorizar' }).click();
      await p.locator('#ownerMsg', { hasText: 'Esa no es' }).waitFor();
      assert.equal(await p.locator('#ownerMsg').textContent(), MSG_MALA, b.donde);
      assert.equal(await p.evaluate(b.borrado), false, `${b.donde}: wrong key`);
      if (b.donde === 'Inicio') await captura(p, 'clave-pedir');

      // The dialog stays for another try; Enter authorises.
      await p.locator('#ownerKey').fill(CLAVE);
      await p.locator('#ownerKey').press('Enter');
      await p.waitForFunction(b.borrado);
      assert.equal(await p.locator('#modal .ownerBox').isVisible(), false, b.donde);
      await cerrarAviso(p);
    }
    assert.deepEqual(p.errores.map(String), []);
  } finally { await p.context().close(); }
});

test('the first deletion sets the key and opens the window; a reload ends it; Ver shows the key and the field has the focus', async () => {
  const p = await nuevaPagina(navegador);
  try {
    await entrarSinLogin(p);
    await sembrar(p);
    await p.evaluate(async () => { S.ownerKeyVerifier = null; save(); await tormelinSaveOfflineVerifier('duena@tienda.test', 'Entrar 1'); });
    await ir(p, 'Gastos');
    await p.locator('#main tr', { hasText: 'Gasto prueba clave' }).getByRole('button', { name: 'Eliminar' }).click();
    assert.equal(await titulo(p), 'Poner la clave de la dueña');
    await p.waitForFunction(() => document.activeElement?.id === 'ownerPass');
    await p.keyboard.type('Entrar 1');
    await p.locator('#ownerNew').fill(CLAVE);
    const ver = dialogo(p).locator('.ownerVer').nth(1);
    await ver.click();
    assert.deepEqual([await p.locator('#ownerNew').getAttribute('type'), await ver.textContent()], ['text', 'Ocultar']);
    assert.equal(await p.evaluate(() => document.activeElement?.id), 'ownerNew');
    await captura(p, 'clave-poner');
    await dialogo(p).getByRole('button', { name: 'Guardar clave de la dueña' }).click();
    await p.locator('#modalBox h2', { hasText: 'Clave de la dueña guardada' }).waitFor();
    // Setting the key named nothing: the deletion is asked once, naming what goes.
    await p.locator('#modalBox p', { hasText: '¿Eliminar el gasto «Gasto prueba clave» de $ 2,00?' }).waitFor();
    await p.locator('#modalBox').getByRole('button', { name: 'Sí, eliminar' }).click();
    await p.waitForFunction(() => !S.expenses.some((g) => g.id === 9003));
    // "Deshacer" puts it back, in its place, on disk too.
    const deshacer = p.locator('#lineaDeshacer');
    assert.match(await deshacer.innerText(), /Se eliminó el gasto «Gasto prueba clave» de \$ 2,00\./);
    await captura(p, 'eliminar-deshacer');
    await p.setViewportSize({ width: 390, height: 844 });
    await captura(p, 'eliminar-deshacer-movil');
    await p.setViewportSize({ width: 1366, height: 768 });
    await deshacer.getByRole('button', { name: 'Deshacer' }).click();
    await p.waitForFunction(() => S.expenses.some((g) => g.id === 9003));
    assert.ok((await guardado(p)).expenses.some((g) => g.id === 9003));
    assert.equal(await deshacer.count(), 0);

    // Inside the window: the question alone, no key.
    await ir(p, 'Fiados');
    await p.locator('#main .fiadoCard', { hasText: 'Fiado prueba clave' }).getByRole('button', { name: 'Eliminar' }).click();
    assert.equal(await titulo(p), 'Eliminar fiado');
    assert.match(await p.locator('#modalBox').innerText(), /¿Eliminar el fiado de «Fiado prueba clave» de \$ 3,00\?/);
    await p.locator('#modalBox').getByRole('button', { name: 'Sí, eliminar' }).click();
    await p.waitForFunction(() => !S.fiados.some((f) => f.id === 9002));
    // The offer goes by itself after some seconds.
    await deshacer.waitFor({ state: 'detached', timeout: 15000 });

    await p.reload();
    await entrarSinLogin(p);
    assert.ok(await p.evaluate(() => S.ownerKeyVerifier && S.ownerKeyVerifier.hash), 'the key survived the reload');
    await p.evaluate(() => askOwnerKey(() => { window.__borrado = true; }, 'Eliminar entrada'));
    assert.equal(await titulo(p), 'Eliminar entrada');
    assert.equal(await p.evaluate(() => window.__borrado ?? false), false);
  } finally { await p.context().close(); }
});

/** The reset mail's link for the address, from the Auth emulator's outbox. */
async function enlaceDelCorreo(email) {
  const r = await fetch(`${AUTH_EMULADOR}/emulator/v1/projects/demo-tormelin/oobCodes`);
  const codigos = (await r.json()).oobCodes.filter((c) => c.email === email && c.requestType === 'PASSWORD_RESET');
  return codigos.at(-1);
}

test('recovery by mail: the unchanged password keeps the ask dialog, the new one from the mail lets the owner set a new key', async () => {
  const c = await cuentaNueva('clave');
  const p = await nuevaPagina(navegador);
  try {
    await entrar(p, c.email, c.clave);
    await sembrar(p);
    await p.evaluate(() => askOwnerKey(() => { window.__borrado = (window.__borrado || 0) + 1; }, 'Eliminar gasto'));
    await dialogo(p).getByRole('button', { name: 'OLVIDÉ LA CLAVE DE LA DUEÑA' }).click();
    assert.equal(await titulo(p), 'Olvidé la clave de la dueña');
    assert.equal(await p.locator('#ownerMail').inputValue(), c.email);
    assert.equal(await enlaceDelCorreo(c.email), undefined);
    await dialogo(p).getByRole('button', { name: 'Enviarme el enlace a mi correo' }).click();
    await p.locator('#ownerMsg', { hasText: 'Listo:' }).waitFor({ timeout: 10000 });
    const correo = await enlaceDelCorreo(c.email);
    assert.ok(correo && correo.oobLink, 'the mail is in the emulator\'s outbox');
    const pedido = await p.evaluate(() => JSON.parse(localStorage.getItem('tormelin_owner_reset_pending')));
    assert.equal(pedido.email, c.email);
    await captura(p, 'clave-recuperar');
    await dialogo(p).getByRole('button', { name: 'Cancelar' }).click();

    // Whoever knows the sign-in password signs in again with it: still the ask dialog.
    await salir(p);
    await entrar(p, c.email, c.clave);
    await p.waitForFunction((s) => JSON.parse(localStorage.getItem('tormelin_offline_verifier')).salt !== s, pedido.salt);
    await p.waitForTimeout(300);
    await p.evaluate(() => askOwnerKey(() => { window.__borrado = (window.__borrado || 0) + 1; }, 'Eliminar gasto'));
    assert.equal(await titulo(p), 'Eliminar gasto');
    await dialogo(p).getByRole('button', { name: 'Cancelar' }).click();

    // The owner opens the mail's link and puts a new password; then signs in with it.
    const nueva = 'Nueva del correo 9';
    const r = await fetch(`${correo.oobLink}&newPassword=${encodeURIComponent(nueva)}`);
    assert.equal(r.status, 200);
    await salir(p);
    await entrar(p, c.email, nueva);
    await p.waitForFunction(() => JSON.parse(localStorage.getItem('tormelin_owner_reset_pending')).changedAt);
    // The sign-in stores the offline verifier of the new password on its own; the new key is proved against it.
    await p.waitForFunction(([email, clave]) => checkVerifier(JSON.parse(localStorage.getItem('tormelin_offline_verifier')), email, clave), [c.email, nueva]);
    await p.evaluate(() => askOwnerKey(() => { window.__borrado = (window.__borrado || 0) + 1; }, 'Eliminar gasto'));
    assert.equal(await titulo(p), 'Pon tu clave de la dueña nueva');
    await p.locator('#ownerPass').fill(nueva);
    await p.locator('#ownerNew').fill('Otra clave 5');
    await dialogo(p).getByRole('button', { name: 'Guardar clave de la dueña' }).click();
    await p.locator('#modalBox h2', { hasText: 'Clave de la dueña guardada' }).waitFor();
    await p.waitForFunction(() => window.__borrado === 1);
    assert.equal(await p.evaluate(() => localStorage.getItem('tormelin_owner_reset_pending')), null);
    assert.equal(await p.evaluate(() => checkVerifier(S.ownerKeyVerifier, 'duena', 'Otra clave 5')), true);
    assert.deepEqual(p.errores.map(String), []);
  } finally { await p.context().close(); }
});
