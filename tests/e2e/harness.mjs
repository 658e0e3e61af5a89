// Shared helpers for the end-to-end tests: Debian's Chromium driven through
// playwright-core against the one Launcher that tools/e2e.sh started.
import fs from 'node:fs';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { chromium } from 'playwright-core';

export const URL = process.env.TORMELIN_URL || 'http://127.0.0.1:46123/';
const PAGINA = process.env.TORMELIN_PAGINA || path.resolve('build/pruebas/index.html');
export const CAPTURAS = path.resolve('build/capturas');

const FLAGS = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--disable-dev-shm-usage'];

let verificado = false;
/** Makes sure the server on the port is the build under test, not another program. */
async function verificarServidor() {
  if (verificado) return;
  const r = await fetch(URL);
  const cuerpo = await r.text();
  if (cuerpo !== fs.readFileSync(PAGINA, 'utf8')) {
    throw new Error(`${URL} sirve otra página que ${PAGINA}: otro programa ocupa el puerto`);
  }
  verificado = true;
}

/**
 * A browser of its own on a profile folder that outlives it, driven over its
 * debugging port, so a test can kill the process as a power cut would.
 * @returns {Promise<{navegador: import('playwright-core').Browser, matar: () => void}>}
 */
export async function abrirPerfil(carpeta) {
  await verificarServidor();
  const { spawn } = await import('node:child_process');
  const proceso = spawn('/usr/bin/chromium', ['--headless=new', `--user-data-dir=${carpeta}`, '--remote-debugging-port=0', ...FLAGS, 'about:blank'],
    { detached: true, stdio: ['ignore', 'ignore', 'pipe'] });
  const ws = await new Promise((ok, mal) => {
    let texto = '';
    proceso.stderr.on('data', (d) => {
      texto += d;
      const m = texto.match(/DevTools listening on (ws:\/\/\S+)/);
      if (m) ok(m[1]);
    });
    proceso.on('exit', () => mal(new Error('chromium terminó: ' + texto)));
  });
  const navegador = await chromium.connectOverCDP(ws);
  return { navegador, matar: () => { try { process.kill(-proceso.pid, 'SIGKILL'); } catch (e) { /* already gone */ } } };
}

/**
 * One browser per test file.
 * @param {string[]} [masFlags] further command-line flags (the fake camera is chosen at launch)
 */
export async function abrirNavegador(masFlags = []) {
  await verificarServidor();
  return chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: [...FLAGS, ...masFlags] });
}

/**
 * A fresh context (its own empty local storage) and page, in es-VE and
 * Caracas time, with window.print counted instead of printing.
 * @param {import('playwright-core').Browser} navegador
 * @param {{viewport?: {width:number,height:number}, storage?: Record<string,string>, userAgent?: string,
 *   tactil?: boolean, script?: Function, scriptArg?: unknown}} [op] script: one more init script, run before
 *   the page's own; tactil: a phone's touch screen (coarse pointer, no hover, the viewport's meta tag honoured)
 */
export async function nuevaPagina(navegador, op = {}) {
  const contexto = await navegador.newContext({
    locale: 'es-VE', timezoneId: 'America/Caracas',
    viewport: op.viewport || { width: 1500, height: 950 },
    acceptDownloads: true,
    userAgent: op.userAgent,
    hasTouch: !!op.tactil, isMobile: !!op.tactil,
  });
  await contexto.addInitScript((storage) => {
    window.__impresiones = 0;
    window.print = () => { window.__impresiones++; };
    if (storage && !sessionStorage.getItem('__sembrado')) {
      sessionStorage.setItem('__sembrado', '1');
      for (const [k, v] of Object.entries(storage)) localStorage.setItem(k, v);
    }
  }, op.storage || null);
  if (op.script) await contexto.addInitScript(op.script, op.scriptArg);
  const pagina = await contexto.newPage();
  const errores = [];
  pagina.on('pageerror', (e) => errores.push(e));
  pagina.errores = errores;
  contarTiempoAgotado(pagina);
  await pagina.goto(URL);
  // The record loads behind the sign-in screen; a test that reads or changes it
  // at once must not find it still loading on a busy machine.
  await pagina.evaluate(() => almacenListo);
  return pagina;
}

/**
 * A wait that runs out says what the page showed then: whether a dialog was
 * open and what it held, the section, and the page's own errors. A timeout
 * alone ("Aceptar" not found) does not tell a slow machine from a dialog that
 * never came or was replaced.
 */
let locatorParcheado = false;
function contarTiempoAgotado(pagina) {
  if (locatorParcheado) return;
  locatorParcheado = true;
  // `metodo` of `proto` adds the page's state to its timeout; `paginaDe` finds the page from `this`.
  const anotar = (proto, metodo, paginaDe) => {
    const original = proto[metodo];
    proto[metodo] = async function (...args) {
      try {
        return await original.apply(this, args);
      } catch (e) {
        if (e && e.name === 'TimeoutError') e.message += '\n' + await estadoDePagina(paginaDe(this));
        throw e;
      }
    };
  };
  const deLocator = Object.getPrototypeOf(pagina.locator('body'));
  for (const m of ['click', 'fill', 'pressSequentially', 'waitFor', 'innerText', 'selectOption', 'check']) anotar(deLocator, m, (l) => l.page());
  anotar(Object.getPrototypeOf(pagina), 'waitForFunction', (p) => p);
}

async function estadoDePagina(pagina) {
  const estado = await pagina.evaluate(() => {
    const m = document.getElementById('modal'), caja = document.getElementById('modalBox');
    const abierto = !!m && m.style.display !== 'none' && getComputedStyle(m).display !== 'none';
    return `diálogo ${abierto ? 'abierto' : 'cerrado'}: ${(caja ? caja.innerText : '').replace(/\s+/g, ' ').slice(0, 400)}` +
      ` · sección: ${typeof section === 'string' ? section : '?'} · foco: ${document.activeElement ? document.activeElement.id || document.activeElement.tagName : '-'}` +
      ` · acceso: ${(document.getElementById('onlineMsg') || {}).textContent || '-'}`;
  }).catch((e) => `(la página no respondió: ${e.message.split('\n')[0]})`);
  const errores = (pagina.errores || []).map((e) => String(e && e.message || e).split('\n')[0]);
  return `en la página: ${estado}${errores.length ? ' · errores: ' + errores.join(' | ') : ''}`;
}

/**
 * The store record as stored (read back from the page's browser store, photos
 * included) once every write started so far is done; with `primero`, the
 * first-start record kept beside it.
 */
export function guardado(pagina, primero = false) {
  return pagina.evaluate((x) => esperarAlmacen().then(() => leerRegistroGuardado(x)), primero);
}

/** Saves a screenshot under build/capturas so a person can look at the screen. */
export async function captura(pagina, nombre, op = {}) {
  fs.mkdirSync(CAPTURAS, { recursive: true });
  const archivo = path.join(CAPTURAS, `${nombre}.png`);
  await pagina.screenshot({ path: archivo, fullPage: !!op.fullPage });
  return archivo;
}

/**
 * The words of a printed sheet (PDF) in the order they were drawn, blanks and
 * line breaks collapsed to single spaces: a heading or cell that wraps onto two
 * lines reads the same as one that fits, whatever the paper width or font.
 */
export function textoPdf(archivo) {
  return execFileSync('pdftotext', ['-raw', archivo, '-'], { encoding: 'utf8' }).replace(/\s+/g, ' ').trim();
}

/**
 * Enters the application without the sign-in screen (test-only shortcut; the
 * shipped page never opens the app without a sign-in).
 */
export async function entrarSinLogin(pagina) {
  await pagina.evaluate(() => enterAppV15());
  await pagina.locator('#app').waitFor();
}

// ---- Cloud accounts on the local Auth emulator (tools/emuladores.sh) ----

export const AUTH_EMULADOR = 'http://127.0.0.1:9099';
/** The test build's configuration (cloud project, owner account, fixture hosts). */
export const CONFIG_PRUEBAS = JSON.parse(fs.readFileSync(path.resolve('config/pruebas.json'), 'utf8'));
/**
 * The shop owner's test account, the one the access rules let create the store;
 * shared by every test that only needs to be signed in.
 */
export const DUENA = { email: CONFIG_PRUEBAS.duena, clave: 'clave-de-prueba-1' };

/** Creates an account on the Auth emulator; an existing one is left as it is. */
export async function crearCuenta(email, clave) {
  const r = await fetch(`${AUTH_EMULADOR}/identitytoolkit.googleapis.com/v1/accounts:signUp?key=demo-api-key`, {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ email, password: clave }),
  });
  if (r.ok) return;
  const cuerpo = await r.text();
  if (!cuerpo.includes('EMAIL_EXISTS')) throw new Error(`no se pudo crear ${email}: ${r.status} ${cuerpo}`);
}

let duenaUid = null;
/**
 * The shared owner account, created once, and its uid: one sign-in through
 * the emulator's REST for the whole test process, not one per test.
 */
export function uidDuena() {
  duenaUid ??= (async () => {
    await crearCuenta(DUENA.email, DUENA.clave);
    const r = await fetch(`${AUTH_EMULADOR}/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword?key=demo-api-key`, {
      method: 'POST', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ email: DUENA.email, password: DUENA.clave, returnSecureToken: true }),
    });
    if (!r.ok) throw new Error(`no se pudo entrar con ${DUENA.email}: ${r.status} ${await r.text()}`);
    return (await r.json()).localId;
  })().catch((e) => { duenaUid = null; throw e; });
  return duenaUid;
}

/**
 * Makes the shared owner account the owner and member of the cloud store
 * (through the emulator's rule bypass), whichever test account happened to
 * reach the store first, or after the cloud was emptied.
 */
export async function ponerTienda() {
  const uid = await uidDuena();
  const base = `http://127.0.0.1:8080/v1/projects/${CONFIG_PRUEBAS.firebase.projectId}/databases/(default)/documents/stores/tormelin-store`;
  const poner = (ruta, campos) => fetch(`${base}${ruta}?${Object.keys(campos).map((k) => `updateMask.fieldPaths=${k}`).join('&')}`, {
    method: 'PATCH', headers: { 'Content-Type': 'application/json', Authorization: 'Bearer owner' },
    body: JSON.stringify({ fields: Object.fromEntries(Object.entries(campos).map(([k, v]) => [k, { stringValue: v }])) }),
  }).then((x) => { if (!x.ok) throw new Error(`tienda de prueba: ${x.status}`); });
  await poner('', { name: 'Rarevor e zirezid Tormelin store C.A', ownerUid: uid });
  await poner(`/members/${uid}`, { role: 'owner', email: DUENA.email });
  return uid;
}

let duenaLista = null;
/** The shared owner account, owner of the cloud store: set up once per test process. */
export function prepararDuena() {
  duenaLista ??= ponerTienda();
  return duenaLista;
}

/**
 * Signs in through the sign-in box, as the owner does, and waits until the
 * application shows. Without arguments it uses the shared owner account.
 * @param {import('playwright-core').Page} pagina
 */
export async function entrar(pagina, email = DUENA.email, clave = DUENA.clave) {
  if (email === DUENA.email && clave === DUENA.clave) await prepararDuena();
  await pagina.locator('#onlineEmail').fill(email);
  await pagina.locator('#onlinePass').fill(clave);
  await pagina.locator('#onlineLogin').click();
  await pagina.locator('#app').waitFor({ state: 'visible', timeout: 15000 });
}
