// "🔄 Actualizar" in Chromium against the update document of the local
// Firestore emulator, and against answers the emulator does not give
// (refused, server error, no connection, no answer at all).
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { abrirNavegador, nuevaPagina, captura, entrarSinLogin } from './harness.mjs';

let navegador;
test.before(async () => { navegador = await abrirNavegador(); });
test.after(async () => { await navegador?.close(); });

const PROYECTO = JSON.parse(fs.readFileSync(path.resolve('config/pruebas.json'), 'utf8')).firebase.projectId;
const DOC = `http://127.0.0.1:8080/v1/projects/${PROYECTO}/databases/(default)/documents/updates/latest`;
const RUTA = '**/documents/updates/latest?*';
const ANDROID = 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0 Mobile Safari/537.36';

/** Publishes the update document as the maker would (the emulator's owner bypass). */
async function publicar(campos) {
  const r = await fetch(DOC, {
    method: 'PATCH', headers: { 'Content-Type': 'application/json', Authorization: 'Bearer owner' },
    body: JSON.stringify({ fields: Object.fromEntries(Object.entries(campos).map(([k, v]) => [k, { stringValue: v }])) }),
  });
  assert.ok(r.ok, `publicar: ${r.status}`);
}
async function retirar() {
  const r = await fetch(DOC, { method: 'DELETE', headers: { Authorization: 'Bearer owner' } });
  assert.ok(r.ok, `retirar: ${r.status}`);
}

/** Presses the button beside a badge and returns the notice's title, text and download address. */
async function revisar(p, boton = '#loginCard .updBtn') {
  await p.locator(boton).click();
  await p.locator('#modalBox .notice').waitFor();
  await p.waitForFunction((b) => document.querySelector(b).textContent === '🔄 Actualizar', boton);
  const aviso = {
    titulo: await p.locator('#modalBox h2').textContent(),
    texto: await p.locator('#modalBox .noticeMsg').innerText(),
    enlace: await p.locator('#modalBox .noticeMsg a').getAttribute('href', { timeout: 100 }).catch(() => null),
  };
  await p.locator('#modalBox').getByRole('button', { name: 'Aceptar' }).click();
  return aviso;
}

test('the emulator\'s update document: none, 3.4, 3.4.0 and 3.10 with its link; a javascript: link is not offered; nobody writes it through the API', async () => {
  const p = await nuevaPagina(navegador);
  try {
    await retirar();
    assert.equal(await p.locator('#loginCard .verBadge + .updBtn').textContent(), '🔄 Actualizar');
    assert.deepEqual(await revisar(p), { titulo: 'Estás al día ✓', texto: 'Versión 3.4. No hay actualización nueva publicada.', enlace: null });

    for (const version of ['3.4', '3.4.0']) {
      await publicar({ version, windowsUrl: 'https://descargas.tormelin.test/Tormelin.exe', apkUrl: '', notas: '' });
      assert.deepEqual(await revisar(p), { titulo: 'Estás al día ✓', texto: 'Versión 3.4. No hay actualización nueva.', enlace: null }, version);
    }

    await publicar({ version: '3.10', windowsUrl: 'https://descargas.tormelin.test/Tormelin-3.10.exe',
      apkUrl: 'https://descargas.tormelin.test/Tormelin-3.10.apk', notas: 'Cierre del mes más rápido.' });
    await p.locator('#loginCard .updBtn').click();
    await p.locator('#modalBox .updDescarga').waitFor();
    await captura(p, 'actualizar-disponible');
    await p.locator('#modalBox').getByRole('button', { name: 'Aceptar' }).click();
    assert.deepEqual(await revisar(p), { titulo: '🔄 Actualización disponible',
      texto: 'Hay una versión nueva: 3.10 (tienes la 3.4).\n\nCierre del mes más rápido.\n\n⬇ DESCARGAR ACTUALIZACIÓN 3.10\n\nSe instala encima y no borra tus datos.',
      enlace: 'https://descargas.tormelin.test/Tormelin-3.10.exe' });

    await publicar({ version: '3.10', windowsUrl: 'javascript:alert(document.cookie)', apkUrl: '', notas: '' });
    const aviso = await revisar(p);
    assert.equal(aviso.enlace, null);
    assert.match(aviso.texto, /La descarga todavía no está publicada\. Avisa a Oristo Quenzil\.$/);

    // The access rules: readable with the key alone, written by nobody through the API.
    const escrito = await fetch(`${DOC}?key=demo-api-key`, {
      method: 'PATCH', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ fields: { version: { stringValue: '9.9' } } }),
    });
    assert.equal(escrito.status, 403);
    assert.deepEqual(p.errores.map(String), []);
  } finally { await p.context().close(); }
});

test('on Android the package link is the one offered: without it the download is "not published yet"', async () => {
  await publicar({ version: '3.10', windowsUrl: 'https://descargas.tormelin.test/Tormelin-3.10.exe', apkUrl: '', notas: '' });
  const p = await nuevaPagina(navegador, { userAgent: ANDROID, viewport: { width: 412, height: 900 } });
  try {
    const aviso = await revisar(p);
    assert.equal(aviso.titulo, '🔄 Actualización disponible');
    assert.equal(aviso.enlace, null);
    assert.equal(aviso.texto, 'Hay una versión nueva: 3.10 (tienes la 3.4).\n\nLa descarga todavía no está publicada. Avisa a Oristo Quenzil.');

    await publicar({ version: '3.10', windowsUrl: 'https://descargas.tormelin.test/Tormelin-3.10.exe', apkUrl: 'https://descargas.tormelin.test/Tormelin-3.10.apk', notas: '' });
    assert.equal((await revisar(p)).enlace, 'https://descargas.tormelin.test/Tormelin-3.10.apk');
  } finally { await p.context().close(); }
});

test('403 stays "al día"; 500, a failed request and no connection say "No se pudo revisar"', async () => {
  const p = await nuevaPagina(navegador);
  try {
    await entrarSinLogin(p);
    const FALLO = { titulo: 'No se pudo revisar', texto: 'Revisa tu internet y toca otra vez 🔄 Actualizar.', enlace: null };
    for (const [caso, responder, esperado] of [
      ['403', (r) => r.fulfill({ status: 403, body: '{}' }), { titulo: 'Estás al día ✓', texto: 'Versión 3.4. No hay actualización nueva publicada.', enlace: null }],
      ['500', (r) => r.fulfill({ status: 500, body: 'error' }), FALLO],
      ['request fails', (r) => r.abort('connectionrefused'), FALLO],
    ]) {
      await p.route(RUTA, responder);
      assert.deepEqual(await revisar(p, '#top .updBtn'), esperado, caso);
      await p.unroute(RUTA);
    }
    let pedidos = 0;
    await p.route(RUTA, (r) => { pedidos++; return r.fulfill({ status: 404, body: '{}' }); });
    await p.context().setOffline(true);
    assert.deepEqual(await revisar(p, '#top .updBtn'), FALLO);
    assert.equal(pedidos, 0, 'no request without a connection');
    await p.context().setOffline(false);
  } finally { await p.context().close(); }
});

test('a request that never answers is given up after 15 s; meanwhile only its own button is busy', async () => {
  const p = await nuevaPagina(navegador);
  try {
    await entrarSinLogin(p);
    // The page clock stands still between the steps, so only runFor moves it.
    const ahora = Date.now();
    await p.clock.install({ time: ahora });
    await p.clock.pauseAt(ahora + 1000);
    await p.route(RUTA, () => { /* never answers */ });
    await p.evaluate(() => { buscarActualizacion(document.querySelector('#top .updBtn')); });
    const estado = (b) => p.locator(b).evaluate((e) => [e.disabled, e.textContent]);
    assert.deepEqual(await estado('#top .updBtn'), [true, '🔄 Buscando…']);
    assert.deepEqual(await estado('#loginCard .updBtn'), [false, '🔄 Actualizar']);
    await captura(p, 'actualizar-buscando');
    await p.clock.runFor(14000);
    assert.equal(await p.locator('#modalBox h2', { hasText: 'No se pudo revisar' }).count(), 0, await p.locator('#modalBox').innerText());
    assert.deepEqual(await estado('#top .updBtn'), [true, '🔄 Buscando…']);
    await p.clock.runFor(1100);
    await p.locator('#modalBox h2', { hasText: 'No se pudo revisar' }).waitFor();
    assert.deepEqual(await estado('#top .updBtn'), [false, '🔄 Actualizar']);
  } finally { await p.context().close(); }
});
