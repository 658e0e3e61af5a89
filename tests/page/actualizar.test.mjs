// The update check: the buttons beside the version badges, the version
// comparison, and every answer of the published update document.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cargarPagina } from './harness.mjs';

const esperar = (ms) => new Promise((r) => setTimeout(r, ms));
const titulo = (w) => w.document.querySelector('#modalBox h2').textContent;
const cuerpo = (w) => w.document.querySelector('#modalBox .noticeMsg');
const marca = (w) => w.document.querySelector('#modalBox .mark').textContent;

/** The update document as the database's REST path returns it. */
const documento = (campos) => ({ name: 'updates/latest', fields: Object.fromEntries(Object.entries(campos).map(([k, v]) => [k, typeof v === 'string' ? { stringValue: v } : v])) });
const respuesta = (status, cuerpoJson) => ({ ok: status >= 200 && status < 300, status, json: async () => (cuerpoJson === undefined ? JSON.parse('<html>') : cuerpoJson) });

test('cmpVer: part by part, missing or non-numeric parts count as 0', async () => {
  const w = await cargarPagina();
  try {
    for (const [a, b, signo] of [
      ['3.10', '3.4', 1], ['3.4', '3.10', -1], ['3.4.0', '3.4', 0], ['3.4', '3.4.0.0', 0], ['3.4.1', '3.4', 1],
      ['4', '3.99', 1], ['3.x', '3.0', 0], ['', '0', 0], ['3.4', '3.4', 0], ['3.3.9', '3.4', -1],
    ]) assert.equal(Math.sign(w.cmpVer(a, b)), signo, `${a} vs ${b}`);
  } finally { w.close(); }
});

test('every version badge gets one "🔄 Actualizar" button right after it, also when drawn or removed later', async () => {
  const w = await cargarPagina();
  try {
    const botones = () => [...w.document.querySelectorAll('.verBadge')].map((b) => b.nextElementSibling);
    assert.equal(botones().length, 2, 'login card and header');
    for (const b of botones()) {
      assert.equal(b.tagName, 'BUTTON');
      assert.equal(b.className, 'updBtn');
      assert.equal(b.textContent, '🔄 Actualizar');
      assert.equal(b.title, 'Buscar actualización del programa');
    }
    w.placeUpdateButtons();
    assert.equal(w.document.querySelectorAll('.updBtn').length, 2, 'not added twice');
    w.document.querySelector('#top .updBtn').remove();
    const nueva = w.document.createElement('span');
    nueva.className = 'verBadge';
    w.document.getElementById('main').appendChild(nueva);
    await esperar(1300);
    assert.equal(w.document.querySelectorAll('.updBtn').length, 3);
    assert.ok(botones().every((b) => b && b.className === 'updBtn'));
  } finally { w.close(); }
});

// [case, answer (or a failed request), user agent, title, message, mark]
const ACTUAL = 'Versión 3.4. No hay actualización nueva.';
const PUBLICADA = 'Versión 3.4. No hay actualización nueva publicada.';
const FALLO = 'Revisa tu internet y toca otra vez 🔄 Actualizar.';
const WIN = 'https://descargas.tormelin.test/Tormelin-3.10.exe';
const APK = 'https://descargas.tormelin.test/Tormelin-3.10.apk';
const PC = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) Chrome/126';
const ANDROID = 'Mozilla/5.0 (Linux; ANDROID 14; Pixel) Chrome/126 Mobile';
/** The table's answers are made when their case runs. */
const contesta = (...a) => () => respuesta(...a);
const CASOS = [
  ['published 3.4', contesta(200, documento({ version: '3.4', windowsUrl: WIN })), PC, 'Estás al día ✓', ACTUAL, '✓'],
  ['published 3.4.0', contesta(200, documento({ version: '3.4.0', windowsUrl: WIN })), PC, 'Estás al día ✓', ACTUAL, '✓'],
  ['published 3.3.9', contesta(200, documento({ version: '3.3.9', windowsUrl: WIN })), PC, 'Estás al día ✓', ACTUAL, '✓'],
  ['no version field', contesta(200, documento({ windowsUrl: WIN })), PC, 'Estás al día ✓', ACTUAL, '✓'],
  ['version of another type', contesta(200, documento({ version: { doubleValue: 9 } })), PC, 'Estás al día ✓', ACTUAL, '✓'],
  ['no fields at all', contesta(200, {}), PC, 'Estás al día ✓', ACTUAL, '✓'],
  ['404', contesta(404, {}), PC, 'Estás al día ✓', PUBLICADA, '✓'],
  ['403', contesta(403, {}), PC, 'Estás al día ✓', PUBLICADA, '✓'],
  ['500', contesta(500, {}), PC, 'No se pudo revisar', FALLO, '!'],
  ['unreadable answer', contesta(200), PC, 'No se pudo revisar', FALLO, '!'],
  ['request fails', () => Promise.reject(new TypeError('Failed to fetch')), PC, 'No se pudo revisar', FALLO, '!'],
  ['3.10 on Windows', contesta(200, documento({ version: '3.10', apkUrl: APK, windowsUrl: WIN, notas: 'Más rápido.' })), PC,
    '🔄 Actualización disponible', 'Hay una versión nueva: 3.10 (tienes la 3.4).Más rápido.⬇ DESCARGAR ACTUALIZACIÓN 3.10Se instala encima y no borra tus datos.', '✓', WIN],
  ['3.10 on Android', contesta(200, documento({ version: '3.10', apkUrl: APK, windowsUrl: WIN })), ANDROID,
    '🔄 Actualización disponible', 'Hay una versión nueva: 3.10 (tienes la 3.4).⬇ DESCARGAR ACTUALIZACIÓN 3.10Se instala encima y no borra tus datos.', '✓', APK],
  ['Android without apkUrl', contesta(200, documento({ version: '3.10', apkUrl: '', windowsUrl: WIN })), ANDROID,
    '🔄 Actualización disponible', 'Hay una versión nueva: 3.10 (tienes la 3.4).La descarga todavía no está publicada. Avisa a Oristo Quenzil.', '✓'],
  ['a javascript: link', contesta(200, documento({ version: '3.10', windowsUrl: 'javascript:alert(1)' })), PC,
    '🔄 Actualización disponible', 'Hay una versión nueva: 3.10 (tienes la 3.4).La descarga todavía no está publicada. Avisa a Oristo Quenzil.', '✓'],
  ['a link that is not an address', contesta(200, documento({ version: '3.10', windowsUrl: 'Tormelin.exe' })), PC,
    '🔄 Actualización disponible', 'Hay una versión nueva: 3.10 (tienes la 3.4).La descarga todavía no está publicada. Avisa a Oristo Quenzil.', '✓'],
  ['http with the local emulators', contesta(200, documento({ version: '3.10', windowsUrl: 'http://127.0.0.1:9000/T.exe' })), PC,
    '🔄 Actualización disponible', 'Hay una versión nueva: 3.10 (tienes la 3.4).⬇ DESCARGAR ACTUALIZACIÓN 3.10Se instala encima y no borra tus datos.', '✓', 'http://127.0.0.1:9000/T.exe'],
];

test('buscarActualizacion: every answer of the update document, read from the database\'s REST path without cache', async () => {
  for (const [caso, contestacion, ua, esperaTitulo, esperaTexto, esperaMarca, enlace] of CASOS) {
    const w = await cargarPagina({ antes: (win) => { Object.defineProperty(win.navigator, 'userAgent', { get: () => ua }); } });
    try {
      const pedidos = [];
      w.fetch = (url, op) => { pedidos.push([String(url), op.cache]); return Promise.resolve().then(contestacion); };
      await w.buscarActualizacion(null);
      assert.equal(titulo(w), esperaTitulo, caso);
      assert.equal(cuerpo(w).textContent, esperaTexto, caso);
      assert.equal(marca(w), esperaMarca, caso);
      assert.deepEqual(pedidos, [['http://127.0.0.1:8080/v1/projects/demo-tormelin/databases/(default)/documents/updates/latest?key=demo-api-key', 'no-store']], caso);
      const a = cuerpo(w).querySelector('a');
      assert.equal(a && a.getAttribute('href'), enlace ?? null, caso);
      if (esperaTitulo === 'Estás al día ✓') assert.equal(cuerpo(w).querySelector('b').textContent, '3.4', caso);
    } finally { w.close(); }
  }
});

test('the published texts stay text, and plain http is refused against the real service', async () => {
  const w = await cargarPagina();
  try {
    w.eval('TORMELIN_CONFIG.emuladores = null');
    const pedidos = [];
    w.fetch = async (url) => {
      pedidos.push(String(url));
      return respuesta(200, documento({ version: '3.10.<img src=x onerror=alert(1)>', windowsUrl: 'https://x.test/a.exe?a=1&b="2"', notas: 'Línea 1\n<b>no</b> negrita' }));
    };
    await w.buscarActualizacion(null);
    assert.match(pedidos[0], /^https:\/\/firestore\.googleapis\.com\/v1\/projects\/demo-tormelin\//);
    assert.equal(cuerpo(w).querySelector('b').textContent, '3.10.<img src=x onerror=alert(1)>');
    assert.equal(cuerpo(w).querySelector('img'), null);
    assert.equal(cuerpo(w).querySelector('.updNotas').textContent, 'Línea 1\n<b>no</b> negrita');
    assert.equal(cuerpo(w).querySelector('a').getAttribute('href'), 'https://x.test/a.exe?a=1&b=%222%22');

    w.fetch = async () => respuesta(200, documento({ version: '3.10', windowsUrl: 'http://descargas.tormelin.test/T.exe' }));
    await w.buscarActualizacion(null);
    assert.equal(cuerpo(w).querySelector('a'), null);
    assert.match(cuerpo(w).textContent, /La descarga todavía no está publicada\./);
  } finally { w.close(); }
});

test('a configuration without project id or key still asks, for the shop\'s project', async () => {
  const w = await cargarPagina();
  try {
    w.eval('TORMELIN_CONFIG.emuladores = null; TORMELIN_FIREBASE_CONFIG = null');
    const pedidos = [];
    w.fetch = async (url) => { pedidos.push(String(url)); return respuesta(404, {}); };
    await w.buscarActualizacion(null);
    assert.deepEqual(pedidos, ['https://firestore.googleapis.com/v1/projects/tormelin-store/databases/(default)/documents/updates/latest?key=']);
  } finally { w.close(); }
});

test('offline: no request, "No se pudo revisar"; while a check runs its button is busy and the other badge\'s stays usable', async () => {
  const w = await cargarPagina();
  try {
    const pedidos = [];
    let contestar;
    w.fetch = () => { pedidos.push(1); return new Promise((r) => { contestar = r; }); };
    Object.defineProperty(w.navigator, 'onLine', { configurable: true, get: () => false });
    const [login, cabecera] = [w.document.querySelector('#loginCard .updBtn'), w.document.querySelector('#top .updBtn')];
    await w.buscarActualizacion(login);
    assert.equal(titulo(w), 'No se pudo revisar');
    assert.equal(cuerpo(w).innerHTML, 'Revisa tu internet y toca otra vez <b>🔄 Actualizar</b>.');
    assert.equal(pedidos.length, 0);
    assert.deepEqual([login.disabled, login.textContent], [false, '🔄 Actualizar']);
    delete w.navigator.onLine;

    w.closeModal();
    login.click();
    assert.deepEqual([login.disabled, login.textContent], [true, '🔄 Buscando…']);
    assert.deepEqual([cabecera.disabled, cabecera.textContent], [false, '🔄 Actualizar']);
    login.click();
    assert.equal(pedidos.length, 1, 'a busy button does not ask twice');
    contestar(respuesta(200, documento({ version: '3.4' })));
    await esperar(20);
    assert.equal(titulo(w), 'Estás al día ✓');
    assert.deepEqual([login.disabled, login.textContent], [false, '🔄 Actualizar']);

    // A button gets its own earlier text back; one without text gets the usual one.
    const otro = w.document.createElement('button');
    otro.textContent = 'Buscar';
    w.fetch = async () => respuesta(404, {});
    await w.buscarActualizacion(otro);
    assert.equal(otro.textContent, 'Buscar');
    otro.textContent = '';
    const vacio = w.buscarActualizacion(otro);
    assert.equal(otro.textContent, '🔄 Buscando…');
    await vacio;
    assert.equal(otro.textContent, '🔄 Actualizar');
  } finally { w.close(); }
});
