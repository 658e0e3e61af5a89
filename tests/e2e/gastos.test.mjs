// Adding the month's expenses through the form, with the browser's own checks.
import test from 'node:test';
import assert from 'node:assert/strict';
import { abrirNavegador, nuevaPagina, captura, entrarSinLogin } from './harness.mjs';

let navegador;
test.before(async () => { navegador = await abrirNavegador(); });
test.after(async () => { await navegador?.close(); });

test('Gastos: el formulario valida, agrega, lista solo el mes y borra con la clave', async () => {
  const pagina = await nuevaPagina(navegador);
  await pagina.clock.setFixedTime(new Date('2026-03-15T16:00:00Z'));
  await entrarSinLogin(pagina);
  await pagina.locator('#nav button', { hasText: 'Gastos' }).click();
  assert.equal(await pagina.inputValue('#gaDate'), '2026-03-15');
  const agregar = pagina.locator('#main form button', { hasText: 'Agregar gasto' });
  const cuantos = () => pagina.evaluate(() => S.expenses.length);

  // Refused: no description (by the browser), then a negative amount and three decimals, each with its notice.
  await pagina.fill('#gaAmount', '5');
  await agregar.click();
  await pagina.fill('#gaDesc', 'Hielo');
  for (const malo of ['-1', '1,234']) {
    await pagina.fill('#gaAmount', malo);
    await agregar.click();
    await pagina.locator('#modalBox h2', { hasText: 'Revisa el número' }).waitFor();
    await pagina.locator('#modalBox').getByRole('button', { name: 'Aceptar' }).click();
  }
  assert.equal(await cuantos(), 0);

  await pagina.fill('#gaDesc', '<b>Transporte</b>');
  await pagina.fill('#gaAmount', '12.5');
  await agregar.click();
  // Ids are creation times: let a minute pass before the next one.
  await pagina.clock.setFixedTime(new Date('2026-03-15T16:01:00Z'));
  await pagina.fill('#gaDate', '2026-02-27');
  await pagina.fill('#gaDesc', 'Del mes pasado');
  await pagina.fill('#gaAmount', '3');
  await agregar.click();
  assert.equal(await cuantos(), 2);
  assert.equal(await pagina.inputValue('#gaDesc'), '');

  const main = pagina.locator('#main');
  assert.match(await main.innerText(), /Gastos de este mes: \$ 12,50/);
  assert.match(await main.innerText(), /15\/03\/2026\s+<b>Transporte<\/b>\s+\$ 12,50/);
  assert.doesNotMatch(await main.innerText(), /Del mes pasado/);
  await captura(pagina, 'gastos');
  await pagina.setViewportSize({ width: 390, height: 844 });
  await captura(pagina, 'gastos-movil', { fullPage: true });

  await pagina.evaluate(() => { window.askOwnerKey = (accion) => accion(); });
  await main.locator('button', { hasText: 'Eliminar' }).click();
  assert.match(await main.innerText(), /Todavía no hay gastos este mes\./);
  assert.equal(await cuantos(), 1);
  assert.deepEqual(pagina.errores, []);
  await pagina.context().close();
});
