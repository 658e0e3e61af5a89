// Signing in without a connection (the context's offline switch) and with the
// sign-in service unreachable, in Chromium against the local emulators.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { abrirNavegador, nuevaPagina, captura, entrar, DUENA, AUTH_EMULADOR } from './harness.mjs';
import { MSG_ENTRA, MSG_OFFLINE, MSG_SIN_CUENTA, NO_ENTRO, SIN_CONEXION, cuentaNueva, verificador, esperarMensaje, vigilarMensajes, esperarMensajeVisto, escribir, salir } from './acceso-comun.mjs';

let navegador;
before(async () => { navegador = await abrirNavegador(); });
after(async () => { await navegador?.close(); });

test('offline switch: only this device\'s account with its exact password opens the app', async () => {
  const c = await cuentaNueva('sinred');
  const p = await nuevaPagina(navegador);
  try {
    await entrar(p, c.email, c.clave);
    await p.waitForFunction(() => localStorage.getItem('tormelin_offline_verifier'));
    await salir(p);
    await p.context().setOffline(true);

    await p.locator('#onlinePass').fill('');
    await p.locator('#onlineLogin').click();
    await esperarMensaje(p, 'Escribe tu contraseña.');
    for (const [email, clave] of [['nadie@tormelin.test', c.clave], [c.email, c.clave + ' ']]) {
      await p.locator('#onlineMsg').evaluate((e) => { e.textContent = ''; });
      await escribir(p, email, clave);
      await esperarMensaje(p, MSG_SIN_CUENTA);
      assert.equal(await p.locator('#app').isVisible(), false, `${email} / "${clave}"`);
    }
    await vigilarMensajes(p);
    await escribir(p, `  ${c.email.replace(/^./, (x) => x.toUpperCase())}  `, c.clave);
    await p.locator('#app').waitFor({ state: 'visible' });
    await esperarMensajeVisto(p, MSG_OFFLINE);
    assert.equal(await p.evaluate(() => [__tormelinUnlocked, __tormelinOfflineUnlocked].join()), 'true,true');
    await captura(p, 'acceso-sin-internet');
  } finally { await p.context().close(); }
});

test('offline on a device that never signed in online', async () => {
  const p = await nuevaPagina(navegador);
  try {
    await esperarMensaje(p, MSG_ENTRA);
    await p.context().setOffline(true);
    await escribir(p, DUENA.email, DUENA.clave);
    await esperarMensaje(p, MSG_SIN_CUENTA);
    assert.equal(await p.locator('#app').isVisible(), false);
  } finally { await p.context().close(); }
});

test('service unreachable: a matching verifier opens the app offline, anything else is refused', async () => {
  const c = await cuentaNueva('caido');
  const p = await nuevaPagina(navegador);
  try {
    await entrar(p, c.email, c.clave);
    await p.waitForFunction(() => localStorage.getItem('tormelin_offline_verifier'));
    await salir(p);
    // The browser still reports a connection, but the sign-in service does not answer.
    await p.context().route(`${AUTH_EMULADOR}/**`, (r) => r.abort('connectionrefused'));

    await escribir(p, c.email, 'otra clave');
    assert.equal(NO_ENTRO.exec(await esperarMensaje(p, NO_ENTRO))[1], SIN_CONEXION);
    assert.equal(await p.locator('#app').isVisible(), false);

    await vigilarMensajes(p);
    await escribir(p, c.email, c.clave);
    await p.locator('#app').waitFor({ state: 'visible' });
    await esperarMensajeVisto(p, MSG_OFFLINE);
    assert.equal(await p.evaluate(() => __tormelinOfflineUnlocked), true);
  } finally { await p.context().close(); }
});

