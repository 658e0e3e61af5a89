// The owner's sign-in in Chromium against the local Auth and Firestore
// emulators: online, offline (the context's offline switch), an unreachable
// service, a remembered sign-in, Salir and "Entregar el programa".
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { abrirNavegador, nuevaPagina, captura, crearCuenta, entrar, DUENA, AUTH_EMULADOR } from './harness.mjs';

let navegador;
before(async () => { navegador = await abrirNavegador(); });
after(async () => { await navegador?.close(); });

const MSG_ENTRA = 'Entra con el correo y la contraseña de la dueña.';
const MSG_OFFLINE = 'Sin internet: entraste con tu contraseña. Sigue trabajando normal; todo se guarda en este equipo y se sube solo cuando vuelva el internet.';
const MSG_SIN_CUENTA = 'Sin internet y este equipo todavía no conoce esa cuenta: la primera vez hay que entrar con internet. Después podrás entrar sin internet con tu misma contraseña.';
const NO_ENTRO = /^No se pudo entrar \((auth\/[a-z-]+)\)\. Revisa correo y contraseña, o toca OLVIDÉ MI CONTRASEÑA\.$/;

/** A fresh account of this test file, so tests do not share sign-in state. */
async function cuentaNueva(nombre) {
  const email = `${nombre}-${Date.now()}-${Math.random().toString(36).slice(2, 7)}@tormelin.test`;
  await crearCuenta(email, 'Clave segura 7');
  return { email, clave: 'Clave segura 7' };
}

const mensaje = (p) => p.locator('#onlineMsg').textContent();
const verificador = (p) => p.evaluate(() => JSON.parse(localStorage.getItem('tormelin_offline_verifier')));
async function esperarMensaje(p, esperado, timeout = 10000) {
  const fin = Date.now() + timeout;
  let ultimo;
  while (Date.now() < fin) {
    ultimo = await mensaje(p);
    if (typeof esperado === 'string' ? ultimo === esperado : esperado.test(ultimo)) return ultimo;
    await p.waitForTimeout(100);
  }
  assert.fail(`mensaje esperado ${esperado}, quedó "${ultimo}"`);
}
async function escribir(p, email, clave) {
  await p.locator('#onlineEmail').fill(email);
  await p.locator('#onlinePass').fill(clave);
  await p.locator('#onlineLogin').click();
}
async function salir(p) {
  await p.locator('#salirTop').click();
  await esperarMensaje(p, MSG_ENTRA);
}

test('online: empty and wrong passwords, sign-in stores a new verifier each time, Salir and reload', async () => {
  const c = await cuentaNueva('online');
  const p = await nuevaPagina(navegador);
  const intentos = [], fuera = [];
  p.on('request', (r) => {
    if (r.url().includes('accounts:signInWithPassword')) intentos.push(r.url());
    if (!/^(http:\/\/127\.0\.0\.1[:/]|blob:|data:)/.test(r.url())) fuera.push(r.url());
  });
  try {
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
    assert.notEqual(NO_ENTRO.exec(m)[1], 'auth/network-request-failed');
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
    await escribir(p, `  ${c.email.replace(/^./, (x) => x.toUpperCase())}  `, c.clave);
    await p.locator('#app').waitFor({ state: 'visible' });
    await esperarMensaje(p, MSG_OFFLINE);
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
    assert.equal(NO_ENTRO.exec(await esperarMensaje(p, NO_ENTRO))[1], 'auth/network-request-failed');
    assert.equal(await p.locator('#app').isVisible(), false);

    await escribir(p, c.email, c.clave);
    await p.locator('#app').waitFor({ state: 'visible' });
    await esperarMensaje(p, MSG_OFFLINE);
    assert.equal(await p.evaluate(() => __tormelinOfflineUnlocked), true);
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
