// Backup and restore in the real browser: the downloaded file, restoring it on
// a fresh profile, and the file picker of Inicio.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { abrirNavegador, nuevaPagina, captura, entrarSinLogin, guardado } from './harness.mjs';

let navegador;
test.before(async () => { navegador = await abrirNavegador(); });
test.after(async () => { await navegador?.close(); });

const modal = (pagina) => pagina.locator('#modalBox');
const abrirRespaldo = (pagina) => pagina.locator('#main .respaldoPanel input[type=file]');

async function guardarRespaldo(pagina) {
  const [descarga] = await Promise.all([
    pagina.waitForEvent('download'),
    pagina.locator('#main').getByRole('button', { name: 'Guardar respaldo' }).click(),
  ]);
  assert.equal(descarga.suggestedFilename(), 'respaldo-tormelin-store.json');
  return fs.readFileSync(await descarga.path(), 'utf8');
}

test('un respaldo guardado tras un guardado rechazado trae el cambio, y se pone en un perfil nuevo', async () => {
  const pagina = await nuevaPagina(navegador);
  await entrarSinLogin(pagina);
  await pagina.locator('#nav button', { hasText: 'Ventas' }).click();
  await pagina.locator('#main .pcard', { hasText: 'Harina PAN' }).first().getByRole('button', { name: 'Agregar al carrito' }).click();
  await modal(pagina).getByRole('button', { name: '2', exact: true }).click();
  await pagina.getByRole('button', { name: /^COBRAR/ }).click();
  await modal(pagina).getByRole('button', { name: 'Aceptar' }).click();

  // The shop's owner key, which travels in the backup.
  await pagina.evaluate(async () => { S.ownerKeyVerifier = await makeKeyVerifier('clave 1234'); save(); await esperarAlmacen(); });
  // The browser store refuses from now on; the rate typed next lives in memory only.
  await pagina.evaluate(() => {
    IDBObjectStore.prototype.put = () => { throw new DOMException('lleno', 'QuotaExceededError'); };
  });
  await pagina.locator('#nav button', { hasText: 'Inicio' }).click();
  await pagina.locator('.tasaPanel').getByRole('button', { name: 'MANUAL' }).click();
  await modal(pagina).getByText('No se pudo guardar').waitFor();
  await modal(pagina).getByRole('button', { name: 'Aceptar' }).click();
  await pagina.fill('#tasa2', '52.75');
  await pagina.locator('.tasaPanel').getByRole('button', { name: 'Guardar' }).click();
  // Told once: from then on the line at the foot of the screen says it.
  await pagina.locator('#lineaNoGuardado', { hasText: 'Sin guardar' }).waitFor();
  assert.equal(await pagina.locator('#modal').isVisible(), false);
  const texto = await guardarRespaldo(pagina);
  const datos = JSON.parse(texto);
  assert.deepEqual([datos.tasa, datos.tasaMode, datos.sales.length, datos.products.length], [52.75, 'manual', 1, 79]);
  // The sale's line refers to its product's photo; read back, the file is the record as in memory.
  assert.deepEqual([datos.sales[0].items[0].img, datos.sales[0].items[0]['img@foto']], ['', await pagina.evaluate(() => fotoDe(S.products.find((p) => p.id === 3).img))]);
  assert.equal(await pagina.evaluate((t) => JSON.stringify(parseBackup(t)), texto), await pagina.evaluate(() => JSON.stringify(S)));

  // A fresh profile takes it through Abrir respaldo.
  const otra = await nuevaPagina(navegador);
  await entrarSinLogin(otra);
  await abrirRespaldo(otra).setInputFiles({ name: 'respaldo-tormelin-store.json', mimeType: 'application/json', buffer: Buffer.from(texto) });
  await modal(otra).getByText('Respaldo escogido').waitFor();
  assert.match(await modal(otra).innerText(), /Productos: 79\s+Ventas: 1 \(\$ 2,00\)\s+Gastos: 0 \(\$ 0,00\)\s+Fiados: 0/);
  await captura(otra, 'respaldo-resumen');
  // Putting it in place replaces the whole shop: it takes the owner's key.
  const antesDelRespaldo = await guardado(otra);
  await otra.evaluate(async () => { S.ownerKeyVerifier = await makeKeyVerifier('clave 1234'); save(); });
  const conClave = async (titulo) => {
    await modal(otra).locator('.ownerBox h2', { hasText: titulo }).waitFor();
    await otra.locator('#ownerKey').fill('clave 1234');
    await modal(otra).getByRole('button', { name: 'Autorizar' }).click();
  };
  await modal(otra).getByRole('button', { name: 'ACEPTAR RESPALDO' }).click();
  await conClave('Poner respaldo');
  await modal(otra).getByText('Respaldo aceptado').waitFor();
  assert.equal(await otra.locator('#nav button.on').innerText(), 'Reportes');
  // Reportes carries the same backup panel as Inicio.
  assert.equal(await otra.locator('#main .respaldoPanel').getByRole('button', { name: 'Guardar respaldo' }).count(), 1);
  const enDisco = await guardado(otra);
  assert.deepEqual([enDisco.tasa, enDisco.sales.length, enDisco.products.find((p) => p.id === 3).stock], [52.75, 1, 18]);
  await captura(otra, 'respaldo-aceptado');

  // The record as it was stayed on the device as a safety copy: "Deshacer el último respaldo" puts it back.
  await modal(otra).getByRole('button', { name: 'Aceptar' }).click();
  const deshacer = otra.locator('#main .respaldoPanel .deshacerRespaldo');
  assert.match(await deshacer.innerText(), /Deshacer el último respaldo\s+Vuelve a como estaba el \d\d\/\d\d\/\d{4} \d\d:\d\d/);
  await otra.setViewportSize({ width: 390, height: 844 });
  await captura(otra, 'respaldo-deshacer-movil');
  await otra.setViewportSize({ width: 1366, height: 768 });
  await captura(otra, 'respaldo-deshacer');
  await deshacer.click();
  await conClave('Deshacer el último respaldo');
  await modal(otra).getByText('Respaldo deshecho').waitFor();
  const deshecho = await guardado(otra);
  assert.deepEqual([deshecho.tasa, deshecho.sales.length, deshecho.products.find((p) => p.id === 3).stock],
    [antesDelRespaldo.tasa, antesDelRespaldo.sales.length, antesDelRespaldo.products.find((p) => p.id === 3).stock]);
  await modal(otra).getByRole('button', { name: 'Aceptar' }).click();
  assert.equal(await deshacer.count(), 0, 'the one copy was used');
  assert.deepEqual([...pagina.errores, ...otra.errores], []);
});

test('Abrir respaldo: marca de orden de bytes, el mismo archivo dos veces, y un archivo que no es respaldo', async () => {
  const pagina = await nuevaPagina(navegador, { viewport: { width: 390, height: 844 } });
  await entrarSinLogin(pagina);
  const archivo = { name: '<img src=x onerror=alert(1)>.json', mimeType: 'application/json',
    buffer: Buffer.from('\uFEFF' + JSON.stringify({ products: [{ id: 1, name: 'Uno', price: 1, unit: 'unidad', stock: 1 }],
      sales: [{ id: 1, date: '2025-11-30', items: [], total: 4, pay: 'Bolívares', ref: '', tasa: 40 }], tasa: 0 })) };
  for (let i = 0; i < 2; i++) {
    await abrirRespaldo(pagina).setInputFiles(archivo);
    await modal(pagina).getByText('Respaldo escogido').waitFor();
    assert.match(await modal(pagina).innerText(), /<img src=x onerror=alert\(1\)>\.json/);
    assert.equal(await pagina.locator('#modalBox img[src="x"]').count(), 0);
    if (i === 0) await modal(pagina).getByRole('button', { name: 'Cancelar' }).click();
  }
  await captura(pagina, 'respaldo-resumen-movil');
  // Inside the owner's five-minute window the key is not asked again.
  await pagina.evaluate(() => { _ownerOkUntil = Date.now() + 300000; });
  await modal(pagina).getByRole('button', { name: 'ACEPTAR RESPALDO' }).click();
  await modal(pagina).getByText('Respaldo aceptado').waitFor();
  assert.deepEqual(await pagina.evaluate(() => [S.tasa, S.products.length, _ry, _rm]), [939.3233, 1, 2025, 11]);
  await modal(pagina).getByRole('button', { name: 'Aceptar' }).click();

  const antes = JSON.stringify(await guardado(pagina));
  await pagina.locator('#nav button', { hasText: 'Inicio' }).click();
  await abrirRespaldo(pagina).setInputFiles({ name: 'foto.jpg', mimeType: 'image/jpeg', buffer: Buffer.from([0xff, 0xd8, 0xff, 0xe0, 1, 2, 3]) });
  await modal(pagina).getByText('No se pudo abrir').waitFor();
  assert.match(await modal(pagina).innerText(), /Escoge el archivo respaldo-tormelin-store\.json/);
  assert.equal(JSON.stringify(await guardado(pagina)), antes);
  assert.equal(await pagina.evaluate(() => section), 'Inicio');
  assert.deepEqual(pagina.errores, []);
});
