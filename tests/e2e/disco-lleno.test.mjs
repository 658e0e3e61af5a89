// A full disk under the browser's profile: a small real disk (tmpfs) filled
// to the last byte while the shop works. The refused save is told once, a line
// stays on screen, a form being typed is never replaced, and once there is
// room again the change reaches the disk by itself.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { URL, abrirPerfil, entrarSinLogin, guardado, captura } from './harness.mjs';

const modal = (p) => p.locator('#modalBox');

/**
 * Keeps the disk of `carpeta` full to the last byte with one file, topping it
 * up as space frees (the browser compacts its files when it opens the store
 * again); `vaciar()` stops and removes the file.
 */
function llenar(carpeta) {
  const relleno = path.join(carpeta, 'relleno');
  const fd = fs.openSync(relleno, 'w');
  const trozo = Buffer.alloc(1 << 20, 1);
  const completar = () => {
    for (let tam = trozo.length; tam >= 1;) {
      try { fs.writeSync(fd, trozo, 0, tam); } catch (e) { if (e.code !== 'ENOSPC') throw e; tam >>= 1; }
    }
  };
  completar();
  const reloj = setInterval(completar, 100);
  return { vaciar() { clearInterval(reloj); fs.closeSync(fd); fs.rmSync(relleno); } };
}

test('a full disk: one notice, a line on screen, a form being typed kept, the change saved once there is room', async (t) => {
  const carpeta = fs.mkdtempSync(path.join(os.tmpdir(), 'tormelin-lleno-'));
  let montado = false, matar = () => {};
  try {
    try {
      execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=96m', 'tmpfs', carpeta], { stdio: 'ignore' });
      montado = true;
    } catch (e) {
      // Without the right to mount (not root, no CAP_SYS_ADMIN) there is no small disk to fill here.
      t.skip('no se puede montar un disco pequeño (tmpfs) en esta máquina');
      return;
    }
    const perfil = await abrirPerfil(carpeta);
    matar = perfil.matar;
    const p = await perfil.navegador.contexts()[0].newPage();
    const errores = [];
    p.on('pageerror', (e) => errores.push(e));
    await p.goto(URL);
    await p.evaluate(() => almacenListo);
    await entrarSinLogin(p);
    await p.evaluate(() => esperarAlmacen());
    // Every notice opened from now on, by its title.
    await p.evaluate(() => {
      window.__avisos = [];
      const mostrar = showNotice;
      window.showNotice = (titulo, ...resto) => { window.__avisos.push(titulo); return mostrar(titulo, ...resto); };
    });

    const relleno = llenar(carpeta);
    // A photo chosen for a product (more than any slack left in the disk's
    // last pages), then an expense: their save is refused by the full disk.
    await p.evaluate(() => { S.products[1].img = 'data:image/jpeg;base64,' + btoa('x'.repeat(300000)) + Math.random(); });
    await p.evaluate(() => go('Gastos'));
    await p.locator('#gaDesc').fill('Hielo');
    await p.locator('#gaAmount').fill('2,50');
    await p.getByRole('button', { name: 'Agregar gasto' }).click();
    const linea = p.locator('#lineaNoGuardado');
    await linea.waitFor({ timeout: 30000 });
    assert.match(await linea.innerText(), /Sin guardar/);
    await modal(p).getByText('No se pudo guardar').waitFor();
    await modal(p).getByRole('button', { name: 'Aceptar' }).click();

    // A product form is typed while saves keep being refused (a sale, the retries).
    await p.evaluate(() => { go('Productos'); productForm(3); });
    const nombre = p.locator('#f_name');
    await nombre.fill('');
    await nombre.pressSequentially('Harina PAN blanca', { delay: 40 });
    await p.evaluate(() => { S.products[0].stock = 1; save(); });
    await p.waitForTimeout(8000);
    assert.equal(await nombre.inputValue(), 'Harina PAN blanca', 'what was typed stays');
    assert.ok(await p.evaluate(() => dialogOpen() && !!document.getElementById('f_name')), 'the form is still the dialog');
    assert.deepEqual(await p.evaluate(() => window.__avisos), ['No se pudo guardar'], 'told once');
    assert.ok(await linea.isVisible());
    for (const [ancho, alto, nombreCaptura] of [[1366, 768, 'disco-lleno'], [390, 844, 'disco-lleno-movil']]) {
      await p.setViewportSize({ width: ancho, height: alto });
      await captura(p, nombreCaptura);
    }
    // A backup can still be taken (from memory).
    const [descarga] = await Promise.all([p.waitForEvent('download'), linea.getByRole('button', { name: 'Guardar respaldo' }).click()]);
    const respaldo = JSON.parse(fs.readFileSync(await descarga.path(), 'utf8'));
    assert.ok(respaldo.expenses.some((g) => g.desc === 'Hielo'), 'the unsaved expense is in the backup');

    // Room again: the retry (or "Intentar otra vez") writes what waited, and the line goes.
    relleno.vaciar();
    await linea.getByRole('button', { name: 'Intentar otra vez' }).click();
    await linea.waitFor({ state: 'detached', timeout: 30000 });
    assert.equal(await nombre.inputValue(), 'Harina PAN blanca', 'the form is still being typed');
    const enDisco = await guardado(p);
    assert.ok(enDisco.expenses.some((g) => g.desc === 'Hielo' && g.amount === 2.5), 'the expense reached the disk');
    assert.equal(enDisco.products[0].stock, 1);
    assert.deepEqual(await p.evaluate(() => window.__avisos), ['No se pudo guardar']);
    // The cloud SDK's own sign-in store (firebaseLocalStorageDb) cannot open
    // on a full disk either, and reports that as an uncaught error of its own.
    assert.deepEqual(errores.filter((e) => !/opening backing store/.test(e.message)), []);
  } finally {
    matar();
    if (montado) {
      for (let i = 0; i < 20; i++) {
        try { execFileSync('umount', [carpeta], { stdio: 'ignore' }); break; } catch (e) { await new Promise((r) => setTimeout(r, 250)); }
      }
    }
    fs.rmSync(carpeta, { recursive: true, force: true });
  }
});
