// The owner's sign-in in Chromium against the local Auth and Firestore
// emulators: online, the reset mail, a remembered sign-in, Salir and
// "Entregar el programa".
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { abrirNavegador, nuevaPagina, captura, entrar, DUENA, AUTH_EMULADOR } from './harness.mjs';
import { MSG_ENTRA, MSG_OFFLINE, MSG_SIN_CUENTA, NO_ENTRO, cuentaNueva, verificador, esperarMensaje, escribir, salir } from './acceso-comun.mjs';

let navegador;
before(async () => { navegador = await abrirNavegador(); });
after(async () => { await navegador?.close(); });

test('online: empty and wrong passwords, sign-in stores a new verifier each time, Salir and reload', async () => {
  const c = await cuentaNueva('online');
  const p = await nuevaPagina(navegador);
  const intentos = [], fuera = [];
  p.on('request', (r) => {
    if (r.url().includes('accounts:signInWithPassword')) intentos.push(r.url());
    if (!/^(http:\/\/127\.0\.0\.1[:/]|blob:|data:)/.test(r.url())) fuera.push(r.url());
  });
  try {
    await esperarMensaje(p, MSG_ENTRA); // the cloud has answered at page start
    await p.locator('#onlineEmail').fill(c.email);
    await p.locator('#onlineLogin').click();
    await esperarMensaje(p, 'Escribe tu contraseña.');
    assert.equal(intentos.length, 0, 'an empty password sends nothing');

    await escribir(p, c.email, c.clave);
    await p.locator('#app').waitFor({ state: 'visible' });
    assert.equal(await p.locator('#login').isVisible(), false);
    assert.equal(await p.evaluate(() => [__tormelinUnlocked, __tormelinOfflineUnlocked].join()), 'true,false');
    await p.waitForFunction(() => localStorage.getItem('tormelin_offline_verifier'));
    const v1 = await verificador(p);
    assert.equal(v1.email, c.email);
    assert.equal(v1.method, 'sha256');
    assert.equal(await p.evaluate((v) => tormelinDigest('sha256', v.salt, v.email, 'Clave segura 7'), v1), v1.hash);

    await p.locator('#salirTop').click();
    assert.equal(await p.locator('#app').isVisible(), false);
    assert.equal(await p.locator('#login').evaluate((e) => e.style.display), 'flex');
    assert.equal(await p.locator('#onlinePass').inputValue(), '');
    await esperarMensaje(p, MSG_ENTRA);
    assert.equal(await p.evaluate(() => tormelinOnlineUser), null);

    await escribir(p, c.email, 'otra clave');
    const m = await esperarMensaje(p, NO_ENTRO);
    assert.equal(NO_ENTRO.exec(m)[1], 'La contraseña no es correcta.');
    assert.deepEqual(await verificador(p), v1, 'a refused sign-in keeps the verifier');
    assert.equal(await p.locator('#app').isVisible(), false);

    await escribir(p, '  ' + c.email.toUpperCase() + ' ', c.clave);
    await p.locator('#app').waitFor({ state: 'visible' });
    await p.waitForFunction((s) => JSON.parse(localStorage.getItem('tormelin_offline_verifier')).salt !== s, v1.salt);
    const v2 = await verificador(p);
    assert.equal(v2.email, c.email);
    assert.notEqual(v2.hash, v1.hash);

    await salir(p);
    await p.reload();
    await esperarMensaje(p, MSG_ENTRA);
    assert.equal(await p.locator('#app').isVisible(), false);
    await p.waitForFunction(() => document.getElementById('onlineEmail').value !== '', null, { timeout: 3000 });
    assert.equal(await p.locator('#onlineEmail').inputValue(), c.email);
    assert.deepEqual(fuera, [], 'the SDK is carried by the page: nothing comes from the network');
    assert.deepEqual(p.errores.map(String), []);
  } finally { await p.context().close(); }
});

test('OLVIDÉ MI CONTRASEÑA asks the service for a reset mail in Spanish', async () => {
  const c = await cuentaNueva('olvido');
  const p = await nuevaPagina(navegador);
  const idiomas = [];
  p.on('request', (r) => { if (r.url().includes('accounts:sendOobCode')) idiomas.push(r.headers()['x-firebase-locale']); });
  try {
    await esperarMensaje(p, MSG_ENTRA); // the cloud has answered at page start
    await p.locator('#onlineForgot').click();
    await esperarMensaje(p, 'Escribe tu correo.');
    await p.locator('#onlineEmail').fill(c.email);
    await p.locator('#onlineForgot').click();
    await esperarMensaje(p, 'Si ese correo está registrado, te llegará un enlace para crear una contraseña nueva. Revisa también spam.');
    const r = await fetch(`${AUTH_EMULADOR}/emulator/v1/projects/demo-tormelin/oobCodes`);
    const codigos = (await r.json()).oobCodes.filter((o) => o.email === c.email);
    assert.equal(codigos.length, 1);
    assert.equal(codigos[0].requestType, 'PASSWORD_RESET');
    assert.deepEqual(idiomas, ['es']);
  } finally { await p.context().close(); }
});

test('a remembered sign-in shows on the login screen but the app waits for ENTRAR', async () => {
  const p = await nuevaPagina(navegador);
  try {
    await entrar(p);
    // Record every status message of the next page start.
    await p.context().addInitScript(() => {
      let actual = '';
      window.__mensajes = [];
      Object.defineProperty(window, '__tormelinSyncMsg', {
        configurable: true, get: () => actual, set: (v) => { actual = v; window.__mensajes.push(v); },
      });
    });
    await p.reload();
    await p.waitForFunction(() => window.tormelinOnlineUser);
    const mensajes = await p.evaluate(() => window.__mensajes);
    assert.ok(mensajes.includes(`Online conectado: ${DUENA.email} · sincronizando…`), mensajes.join(' | '));
    await p.waitForTimeout(500);
    assert.equal(await p.locator('#app').isVisible(), false);
    assert.equal(await p.evaluate(() => __tormelinUnlocked), false);
    await captura(p, 'acceso-recordado');

    await p.locator('#onlineEmail').fill(DUENA.email);
    await p.locator('#onlinePass').fill(DUENA.clave);
    await p.locator('#onlineLogin').click();
    await p.locator('#app').waitFor({ state: 'visible' });
  } finally { await p.context().close(); }
});

test('"Entregar el programa" ends on the login screen, signed out, with its notice on top', async () => {
  const p = await nuevaPagina(navegador);
  try {
    await entrar(p);
    await p.evaluate(() => entregarCrearContrasena());
    assert.equal(await p.locator('#app').isVisible(), false);
    assert.equal(await p.locator('#login').isVisible(), true);
    assert.equal(await p.locator('#modal').isVisible(), true);
    assert.equal(await p.locator('#modalBox h2').textContent(), 'Entregar el programa');
    assert.equal(await p.locator('#modalBox p').count(), 2);
    await esperarMensaje(p, MSG_ENTRA);
    assert.equal(await p.evaluate(() => tormelinOnlineUser), null);
    await captura(p, 'acceso-entregar');
  } finally { await p.context().close(); }
});

test('login screen: full card, side pictures, and the phone layout', async () => {
  const p = await nuevaPagina(navegador);
  try {
    // A new installation shows the compact card.
    assert.equal(await p.locator('#loginCard').evaluate((e) => e.classList.contains('compact')), true);
    assert.equal(await p.locator('#loginHelp').isVisible(), false);
    await captura(p, 'acceso-login-nuevo');
    const ancho = () => p.evaluate(() => Math.round(document.getElementById('loginSideL').getBoundingClientRect().width / window.innerWidth * 100));
    assert.equal(await ancho(), 13);
    await p.setViewportSize({ width: 400, height: 800 });
    assert.equal(await ancho(), 8);
    await captura(p, 'acceso-login-telefono');
    assert.deepEqual(p.errores.map(String), []);
  } finally { await p.context().close(); }
});
