// Helpers of the cloud-sync tests (tests/e2e/sync*.test.mjs): devices (one
// browser context each, so each has its own storage, as the PC and the phone),
// their connection, the cloud read through the Firestore emulator's REST with
// the owner bypass, the emulator frozen or restarted, waiting for quiet, and
// the counter's actions through the real screens.
//
// These tests empty the cloud and fill the one shop store, so tools/e2e.sh runs
// them after the other end-to-end tests, one file at a time.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import fs from 'node:fs';
import path from 'node:path';
import { abrirNavegador, nuevaPagina, entrar, ponerTienda, DUENA, URL } from './harness.mjs';

export const espera = (ms) => new Promise((r) => setTimeout(r, ms));
const ejecutar = promisify(execFile);

export const PROYECTO = JSON.parse(fs.readFileSync(path.resolve('config/pruebas.json'), 'utf8')).firebase.projectId;
const FIRESTORE = 'http://127.0.0.1:8080';
const DOCUMENTOS = `${FIRESTORE}/v1/projects/${PROYECTO}/databases/(default)/documents`;
const TIENDA = `${DOCUMENTOS}/stores/tormelin-store`;
const DUENO = { Authorization: 'Bearer owner' };
/** The synchronised lists, in the order the page uploads them. */
export const LISTAS = ['products', 'sales', 'expenses', 'fiados', 'suppliers', 'supplierInvoices', 'entradas', 'cierres'];
/** The owner key the tests set on the first deletion. */
export const CLAVE = 'Dueña 2024';

// ---- The cloud through the emulator's REST -------------------------------------

/** Empties the emulator (every document of the project) and puts back the shop's store and its owner. */
export async function nubeNueva() {
  const r = await fetch(`${FIRESTORE}/emulator/v1/projects/${PROYECTO}/databases/(default)/documents`, { method: 'DELETE' });
  assert.ok(r.ok, `vaciar la nube: ${r.status}`);
  await ponerTienda();
}

/** A REST value as the JavaScript value the page wrote. */
function valor(v) {
  if ('nullValue' in v) return null;
  if ('booleanValue' in v) return v.booleanValue;
  if ('integerValue' in v) return Number(v.integerValue);
  if ('doubleValue' in v) return Number(v.doubleValue);
  if ('stringValue' in v) return v.stringValue;
  if ('arrayValue' in v) return (v.arrayValue.values || []).map(valor);
  if ('mapValue' in v) return campos(v.mapValue.fields);
  if ('timestampValue' in v) return v.timestampValue;
  throw new Error('valor de Firestore desconocido: ' + JSON.stringify(v));
}
const campos = (f) => Object.fromEntries(Object.entries(f || {}).map(([k, v]) => [k, valor(v)]));

/** Every document of one collection under the store: [{id, data, updateTime}]. */
async function coleccion(nombre) {
  const docs = [];
  let token = '';
  do {
    const r = await fetch(`${TIENDA}/${nombre}?pageSize=300${token ? `&pageToken=${encodeURIComponent(token)}` : ''}`, { headers: DUENO });
    assert.ok(r.ok, `leer ${nombre}: ${r.status}`);
    const j = await r.json();
    for (const d of j.documents || []) {
      docs.push({ id: decodeURIComponent(d.name.split('/').pop()), data: campos(d.fields), updateTime: d.updateTime, crudo: { name: d.name, fields: d.fields } });
    }
    token = j.nextPageToken || '';
  } while (token);
  return docs;
}

/**
 * The store as the cloud holds it, shaped like a store record: each list's
 * documents (fields as written, `_rev` and `_by` included) and the settings
 * document's fields at the top; `_tiempos` maps each document to its last write time.
 */
export async function leerNube() {
  const reg = { _tiempos: {} };
  for (const l of [...LISTAS, 'settings']) {
    const docs = await coleccion(l);
    for (const d of docs) reg._tiempos[`${l}/${d.id}`] = d.updateTime;
    if (l === 'settings') Object.assign(reg, (docs.find((d) => d.id === 'main') || {}).data || {});
    else reg[l] = docs.map((d) => ({ id: d.id, ...d.data }));
  }
  return reg;
}

/** Every document of the store's lists and settings as the REST API gives them, to put back with ponerDocumentos. */
export async function documentosDeLaTienda() {
  const r = [];
  for (const l of [...LISTAS, 'settings']) for (const d of await coleccion(l)) r.push(d.crudo);
  return r;
}

/** Writes documents read by documentosDeLaTienda, hundreds to a request. */
export async function ponerDocumentos(docs) {
  for (let i = 0; i < docs.length; i += 300) {
    const r = await fetch(`${DOCUMENTOS}:commit`, {
      method: 'POST', headers: { 'Content-Type': 'application/json', ...DUENO },
      body: JSON.stringify({ writes: docs.slice(i, i + 300).map((d) => ({ update: d })) }),
    });
    assert.ok(r.ok, `poner documentos: ${r.status} ${await r.text()}`);
  }
}

// ---- The emulator's process ------------------------------------------------------

const emuladores = (...args) => ejecutar(path.resolve('tools/emuladores.sh'), args, { encoding: 'utf8' });

let congelado = 0;
process.on('exit', () => { if (congelado) try { process.kill(-congelado, 'SIGCONT'); } catch (e) { /* gone */ } });

/**
 * Freezes the Firestore emulator's whole process group (SIGSTOP): the server
 * neither answers nor drops connections, as a server that hangs. Returns the
 * function that thaws it.
 */
export async function congelarFirestore() {
  const grupo = Number((await emuladores('grupo', 'firestore')).stdout.trim());
  assert.ok(grupo > 1, 'grupo de Firestore');
  process.kill(-grupo, 'SIGSTOP');
  congelado = grupo;
  return () => { process.kill(-grupo, 'SIGCONT'); congelado = 0; };
}

/**
 * Restarts the Firestore emulator keeping its data (export, stop, start from
 * the export), as the service coming back after an outage. The devices `ps`
 * cannot reach it from before the export until it is back, and every request
 * they had sent it has had its answer: a write the server acknowledged after
 * the export would be lost in the restart, which a real service never does.
 */
export async function reiniciarFirestore(ps = []) {
  const cortar = (r) => r.abort('connectionrefused');
  for (const p of ps) await p.context().route(FIRESTORE_RUTAS, cortar);
  const fin = Date.now() + 30000;
  while (ps.some((p) => p.enviosNube.size) && Date.now() < fin) await espera(50);
  try {
    await emuladores('reiniciar-firestore');
  } finally {
    for (const p of ps) await p.context().unroute(FIRESTORE_RUTAS, cortar);
  }
}
const FIRESTORE_RUTAS = /^http:\/\/127\.0\.0\.1:8080\//;

/**
 * Keeps in `p.enviosNube` the device's requests to the Firestore emulator
 * that carry something to it (writes, commits, reads of a transaction) and
 * have no answer yet; the listeners' long polls are left out.
 */
function seguirEnvios(p) {
  p.enviosNube = new Set();
  p.sondeosNube = new Map(); // the listeners' long polls on their way, and since when
  p.ultimoSondeo = 0;
  const ctx = p.context();
  ctx.on('request', (q) => {
    if (!FIRESTORE_RUTAS.test(q.url())) return;
    if (q.method() === 'POST') p.enviosNube.add(q);
    else p.sondeosNube.set(q, Date.now());
  });
  const fuera = (q) => {
    p.enviosNube.delete(q);
    if (p.sondeosNube.delete(q)) p.ultimoSondeo = Date.now();
  };
  ctx.on('requestfinished', fuera);
  ctx.on('requestfailed', fuera);
}

// ---- Devices --------------------------------------------------------------------

/**
 * The browser of the sync tests. A page the test serves itself (see
 * `dispositivo`) has no address the browser can place on this machine, so its
 * local-network checks would refuse the emulators on 127.0.0.1 to it; the
 * Launcher's own page is local and never meets them.
 */
export function abrirNavegadorSync() {
  return abrirNavegador(['--disable-features=LocalNetworkAccessChecks,BlockInsecurePrivateNetworkRequests,PrivateNetworkAccessSendPreflights']);
}

/**
 * A device of the shop: a browser context of its own (its own storage) signed
 * in to the shop as the owner. `p.nombre` names it in messages.
 * @param {import('playwright-core').Browser} navegador
 */
export async function dispositivo(navegador, nombre) {
  const p = await nuevaPagina(navegador);
  p.nombre = nombre;
  seguirEnvios(p);
  // The page comes from the Launcher on this machine, which a cut internet
  // connection does not reach: serve it from here, so a reload works offline.
  await p.context().route(URL, (r) => r.fulfill({ status: 200, contentType: 'text/html; charset=utf-8', body: pagina() }));
  await entrar(p);
  await anotarFallos(p);
  return p;
}

/**
 * Notes in the page the last errors of its cloud operations (time, code,
 * message), so that a device that never gets quiet says why.
 */
function anotarFallos(p) {
  return p.evaluate(() => {
    if (window.__fallosNube) return;
    window.__fallosNube = [];
    window.__enCursoNube = new Set();
    const hora = () => new Date().toISOString().slice(11, 23);
    for (const n of ['cloudTransaction', 'cloudSetMerge', 'cloudGet', 'cloudDelete']) {
      const propio = window[n];
      window[n] = (...a) => {
        const op = `${hora()} ${n} ${a[1] && a[1].path}`;
        window.__enCursoNube.add(op);
        return propio(...a).then((r) => { window.__enCursoNube.delete(op); return r; }, (e) => {
          window.__enCursoNube.delete(op);
          window.__fallosNube.push(`${hora()} ${n} ${e && e.code}: ${String(e && e.message).slice(0, 200)}`);
          window.__fallosNube.splice(0, window.__fallosNube.length - 6);
          throw e;
        });
      };
    }
    // When the cloud connection was made anew (a deaf listener, the SDK failing inside).
    window.__renovaciones = [];
    const renovar = window.renovarFirestore;
    window.renovarFirestore = () => { window.__renovaciones.push(hora()); return renovar(); };
    // When each list last heard from the cloud, so a device deaf to the other says so.
    window.__oidoNube = {};
    const aplicar = window.applyRemote;
    window.applyRemote = (lista, cambios, info) => {
      window.__oidoNube[lista] = `${hora()} ${cambios.length}${info && info.fromCache ? ' caché' : ''}`;
      return aplicar(lista, cambios, info);
    };
    // Each way a record went from this device or from the cloud, kept across reloads (the tab's
    // session storage), so that a record lost or back at the end says how.
    const huella = (clave, texto) => {
      try {
        const h = JSON.parse(sessionStorage.getItem('__huellas') || '{}');
        h[clave] = [...(h[clave] || []), `${hora()} ${texto}`].slice(-8);
        sessionStorage.setItem('__huellas', JSON.stringify(h));
      } catch (e) { /* a trace only */ }
    };
    const quitar = window.quitarRemoto;
    window.quitarRemoto = (lista, id, idx) => {
      const local = !!(idx && idx.get(String(id)));
      const m = _sync.meta && _sync.meta.m[lista + ':' + id] !== undefined;
      const r = quitar(lista, id, idx);
      huella(lista + '/' + id, `borrado en la nube: local ${local}, conocido ${m}, quitado ${r}`);
      return r;
    };
    const tomar = window.tomarRemoto;
    window.tomarRemoto = (lista, id, data, idx) => {
      const antes = !idx || !!idx.get(String(id));
      const r = tomar(lista, id, data, idx);
      if (!antes && idx.get(String(id))) huella(lista + '/' + id, `llegó de la nube (_rev ${data._rev}, de ${data._by})`);
      return r;
    };
    const borrar = window.borrarUno;
    window.borrarUno = (c, lista, id, ...resto) => {
      huella(lista + '/' + id, 'se borra en la nube');
      return borrar(c, lista, id, ...resto);
    };
  });
}

/** The trace of a record on each device (anotarFallos), for a failure's message. */
export async function huellas(ps, clave) {
  const r = await Promise.all(ps.map((p) => p.evaluate((k) => JSON.parse(sessionStorage.getItem('__huellas') || '{}')[k] || [], clave).catch(() => [])));
  return ps.map((p, i) => `${p.nombre}: ${r[i].join(' · ') || '—'}`).join(' | ');
}

/** What a device's sync shows of itself: whether it runs, its listeners, what it last heard, its last failures. */
function estadoSync(p) {
  const ahora = Date.now();
  const sondeos = `long polls abiertos: ${[...p.sondeosNube.values()].map((t) => `${((ahora - t) / 1000).toFixed(0)} s`).join(', ') || 'ninguno'}; ` +
    `último terminado hace ${p.ultimoSondeo ? ((ahora - p.ultimoSondeo) / 1000).toFixed(0) + ' s' : '—'}; `;
  return p.evaluate(() => JSON.stringify({
    enLinea: navigator.onLine, iniciado: _sync.iniciado, oyentes: Object.keys(_sync.oyentes).length,
    delServidor: [..._sync.servidor], oido: window.__oidoNube, fallos: window.__fallosNube, renovaciones: window.__renovaciones,
  })).then((j) => sondeos + j, (e) => sondeos + String(e));
}
let _pagina = null;
const pagina = () => (_pagina ??= fs.readFileSync(process.env.TORMELIN_PAGINA || path.resolve('build/pruebas/index.html'), 'utf8'));

/** Cuts or gives back a device's connection (the browser reports it, as unplugging the network). */
export async function conectar(p, si) {
  await p.context().setOffline(!si);
}

/** ENTRAR on the sign-in screen with the owner's account (online, or offline with the same password). */
export async function entrarDeNuevo(p) {
  await p.locator('#onlineEmail').fill(DUENA.email);
  await p.locator('#onlinePass').fill(DUENA.clave);
  await p.locator('#onlineLogin').click();
  await p.locator('#app').waitFor({ state: 'visible', timeout: 20000 });
  await anotarFallos(p);
}

/** Reloads the page and signs in again. */
export async function recargar(p) {
  await p.reload();
  await entrarDeNuevo(p);
}

/** Salir from the header, then, `pausa` ms later, ENTRAR again. */
export async function salirYEntrar(p, pausa = 0) {
  await p.locator('#salirTop').click();
  await p.locator('#login').waitFor({ state: 'visible' });
  if (pausa) await espera(pausa);
  await entrarDeNuevo(p);
}

// ---- Waiting for quiet ------------------------------------------------------------

export const pendiente = (p) => p.evaluate(() => localStorage.getItem('tormelin_pending_sync'));
export const barra = (p) => p.evaluate(() => (document.getElementById('onlineStatus') || {}).textContent || '');

/**
 * Whether the device has nothing to upload and says so: pending "0" in
 * storage, "todo sincronizado" in the status bar, and, once its writes are on
 * disk, nothing its next pass would look at (a change made just before is
 * only marked pending by that pass).
 */
async function quieto(p) {
  const [pend, texto, nada] = await Promise.all([pendiente(p), barra(p),
    p.evaluate(async () => { await esperarAlmacen(); return !hayAlgoQueSubir(); })]);
  return { ok: pend === '0' && texto.includes('todo sincronizado') && nada, pend, texto };
}

/**
 * Waits until every device is quiet (above) at two looks in a row. Fails with
 * what each device shows after `ms`; with `siNo`, answers false instead.
 */
export async function esperarQuietud(ps, ms = 60000, siNo = false) {
  const fin = Date.now() + ms;
  let ultimo = [], seguidas = 0;
  while (Date.now() < fin) {
    ultimo = await Promise.all(ps.map(quieto));
    seguidas = ultimo.every((q) => q.ok) ? seguidas + 1 : 0;
    if (seguidas >= 2) return true;
    await espera(300);
  }
  if (siNo) return false;
  const fallos = await Promise.all(ps.map((p) => p.evaluate(() => [...(window.__fallosNube || []),
    ...[...(window.__enCursoNube || [])].slice(0, 4).map((x) => 'sin respuesta desde ' + x),
    'estado ' + JSON.stringify({ pase: _sync.pase && Date.now() - _sync.pase.inicio, iniciado: _sync.iniciado, reg: _reg.estado,
      usuario: !!tormelinOnlineUser, nube: !!tormelinCloud, meta: !!_sync.meta, iniciando: !!_sync.iniciando, enLinea: navigator.onLine, vacio: _sync.vacio, vista: nubeVista(),
      servidor: [..._sync.servidor], hecho: _sync.hecho, sello: selloGuardado(), sucios: [..._sync.sucios].slice(0, 5),
      enVuelo: [..._sync.enVuelo].slice(0, 5), turno: _sync.turno, unlocked: __tormelinUnlocked })]).catch((e) => [String(e)])));
  assert.fail('sin quietud en ' + ms + ' ms: ' + ps.map((p, i) => `${p.nombre}: pendiente ${ultimo[i].pend}, "${ultimo[i].texto}"` +
    (fallos[i].length ? `; últimos fallos de la nube: ${fallos[i].join(' / ')}` : '')).join(' | '));
}

// ---- Comparing records ---------------------------------------------------------------

/**
 * A store record reduced for comparison: per list, id → the record as
 * canonical JSON (fields sorted at every level, `_rev`/`_by` left out, texts
 * cleaned as the cloud copy holds them: photos over 60,000 characters and other
 * texts over 150,000 empty; long texts as their length and a hash), and the
 * five shared settings. Self-contained: it also runs inside the page.
 */
export function resumirRegistro(reg) {
  const LISTAS = ['products', 'sales', 'expenses', 'fiados', 'suppliers', 'supplierInvoices', 'entradas', 'cierres'];
  const FOTO = ['img', 'image', 'foto', 'photo'];
  const limpiar = (v, k) => {
    if (typeof v === 'string') {
      if (v.length > (FOTO.includes(k) ? 60000 : 150000)) return '';
      if (v.length <= 120) return v;
      let h = 2166136261;
      for (let i = 0; i < v.length; i++) { h ^= v.charCodeAt(i); h = Math.imul(h, 16777619); }
      return `#${v.length}:${(h >>> 0).toString(16)}`;
    }
    if (Array.isArray(v)) return v.map((x) => limpiar(x, k));
    if (v && typeof v === 'object') {
      const o = {};
      for (const c of Object.keys(v).sort()) {
        if (c === '_rev' || c === '_by' || c === '_revs' || c === '_t' || c === 'loginPassHash' || c === 'mustCreatePass' || v[c] === undefined) continue;
        o[c] = limpiar(v[c], c);
      }
      return o;
    }
    return v;
  };
  const r = {};
  for (const l of LISTAS) {
    r[l] = {};
    for (const x of Array.isArray(reg[l]) ? reg[l] : []) if (x && x.id != null) r[l][String(x.id)] = JSON.stringify(limpiar(x));
  }
  r.settings = JSON.stringify(limpiar({ tasa: reg.tasa, tasaMode: reg.tasaMode, sound: reg.sound,
    barcodeCache: reg.barcodeCache || [], ownerKeyVerifier: reg.ownerKeyVerifier == null ? null : reg.ownerKeyVerifier }));
  return r;
}

/** The device's stored record (what its sync reads), reduced inside the page. */
export function resumenDe(p) {
  return p.evaluate(async (src) => {
    const resumir = (0, eval)('(' + src + ')');
    await esperarAlmacen();
    return resumir(await leerRegistroGuardado());
  }, resumirRegistro.toString());
}

/** The differences between two reduced records, as short readable lines. */
export function diferencias(a, b, nombreA, nombreB) {
  const d = [];
  for (const l of LISTAS) {
    for (const id of new Set([...Object.keys(a[l]), ...Object.keys(b[l])])) {
      const x = a[l][id], y = b[l][id];
      if (x === y) continue;
      if (x === undefined) d.push(`${l}/${id} solo en ${nombreB}`);
      else if (y === undefined) d.push(`${l}/${id} solo en ${nombreA}`);
      else d.push(`${l}/${id} distinto: ${nombreA} ${x.slice(0, 400)} ≠ ${nombreB} ${y.slice(0, 400)}`);
    }
  }
  if (a.settings !== b.settings) d.push(`ajustes distintos: ${nombreA} ${a.settings.slice(0, 300)} ≠ ${nombreB} ${b.settings.slice(0, 300)}`);
  return d;
}

/** Every device's reduced record and the cloud's, and their differences against the first device. */
export async function comparar(ps) {
  const resumenes = await Promise.all(ps.map(resumenDe));
  const nube = resumirRegistro(await leerNube());
  const d = [];
  for (let i = 1; i < ps.length; i++) d.push(...diferencias(resumenes[0], resumenes[i], ps[0].nombre, ps[i].nombre));
  d.push(...diferencias(resumenes[0], nube, ps[0].nombre, 'nube'));
  return { resumenes, nube, diferencias: d };
}

/**
 * Waits for quiet and then for every device and the cloud to hold the same
 * records (a snapshot may still be on its way when both say "todo
 * sincronizado"); fails listing what differs, or what the devices show when
 * they never got quiet.
 */
export async function esperarIguales(ps, ms = 60000) {
  const fin = Date.now() + ms;
  let c = null;
  while (Date.now() < fin) {
    if (!await esperarQuietud(ps, fin - Date.now(), true)) break;
    c = await comparar(ps);
    if (!c.diferencias.length) return c;
    await espera(700);
  }
  if (!c) await esperarQuietud(ps, 1000);
  const conLaNube = ps.map((p, i) => `${p.nombre}: ${diferencias(c.resumenes[i], c.nube, p.nombre, 'nube').length} diferencias con la nube; `);
  for (let i = 0; i < ps.length; i++) conLaNube[i] += await estadoSync(ps[i]);
  assert.fail(`los registros no coinciden tras ${ms} ms:\n` + c.diferencias.slice(0, 25).join('\n') +
    (c.diferencias.length > 25 ? `\n… y ${c.diferencias.length - 25} más` : '') + '\n' + conLaNube.join('\n'));
}

// ---- Counting writes ------------------------------------------------------------------

/**
 * Wraps the cloud layer's write operations on this page (set, update, delete,
 * batches, transactions) so that every write is noted in `window.__escrituras`
 * as the document's path ("borrar " before a deletion); a transaction counts
 * the writes of its attempt that committed. Again after a reload or a new
 * sign-in (the connection is made anew).
 */
export function contarEscrituras(p) {
  return p.evaluate(() => {
    const c = window.tormelinCloud;
    if (!c) throw new Error('sin conexión a la nube todavía');
    if (c.__contando) return;
    const f = c.sdk.firestore;
    const anotar = (que, ref) => { (window.__escrituras ||= []).push((/delete/i.test(que) ? 'borrar ' : '') + (ref && ref.path)); };
    const envuelto = { ...f };
    for (const n of ['setDoc', 'updateDoc', 'deleteDoc', 'addDoc']) {
      envuelto[n] = (ref, ...resto) => { anotar(n, ref); return f[n](ref, ...resto); };
    }
    const espiar = (objeto, nota) => {
      for (const n of ['set', 'update', 'delete']) {
        const propio = objeto[n].bind(objeto);
        objeto[n] = (ref, ...resto) => { nota(n, ref); propio(ref, ...resto); return objeto; };
      }
      return objeto;
    };
    envuelto.writeBatch = (...a) => espiar(f.writeBatch(...a), anotar);
    envuelto.runTransaction = (db, fn, ...resto) => {
      let intento = [];
      return f.runTransaction(db, (tx) => { intento = []; return fn(espiar(tx, (n, ref) => intento.push([n, ref]))); }, ...resto)
        .then((r) => { for (const [n, ref] of intento) anotar(n, ref); return r; });
    };
    c.sdk = { ...c.sdk, firestore: envuelto };
    c.__contando = true;
  });
}
/** The writes noted since the last call (and forgets them). */
export const escrituras = (p) => p.evaluate(() => (window.__escrituras || []).splice(0));

/**
 * Idles `ms` with every device quiet and asserts nothing was written: neither
 * through any device's cloud layer nor in the cloud itself (each document's
 * last write time, and the documents present, unchanged).
 */
export async function sinEscriturasEnReposo(ps, ms = 10000) {
  for (const p of ps) { await contarEscrituras(p); await escrituras(p); }
  const antes = (await leerNube())._tiempos;
  await espera(ms);
  const despues = (await leerNube())._tiempos;
  const porDispositivo = await Promise.all(ps.map(escrituras));
  ps.forEach((p, i) => assert.deepEqual(porDispositivo[i], [], `${p.nombre} escribió en reposo`));
  const cambiados = [...new Set([...Object.keys(antes), ...Object.keys(despues)])].filter((k) => antes[k] !== despues[k]);
  assert.deepEqual(cambiados, [], 'documentos escritos en la nube durante el reposo');
}

// ---- The counter's actions, through the screens -----------------------------------------
//
// A change arriving from the other device re-renders the section on screen,
// which empties what was typed into it and resets the chosen way of paying: a
// form of the section itself is therefore filled and sent in one step
// (`enUnPaso`), as a person's typing would not be cut between two keys.

/** Fills fields of the section on screen and clicks a button of it, in one turn of the page. */
function enUnPaso(p, campos, boton) {
  return p.evaluate(([cs, b]) => {
    for (const [sel, v] of cs) {
      const e = document.querySelector(sel);
      if (!e) throw new Error('falta ' + sel);
      e.value = v;
      e.dispatchEvent(new Event('input', { bubbles: true }));
    }
    const x = document.querySelector(b);
    if (!x) throw new Error('falta ' + b);
    x.click();
  }, [campos, boton]);
}

export const ir = async (p, seccion) => {
  await p.evaluate(() => { search = ''; cat = 'Todas'; });
  await p.locator('#nav button', { hasText: seccion }).first().click();
};
const modal = (p) => p.locator('#modalBox');
/** Closes the notice that an action leaves, when one shows. */
export async function aceptar(p) {
  const b = modal(p).getByRole('button', { name: 'Aceptar' });
  if (await p.locator('#modal').isVisible() && await b.count()) await b.first().click();
}

/** Puts lines into the cart from the Ventas cards: [product id, pieces or grams]. */
async function alCarrito(p, lineas) {
  await ir(p, 'Ventas');
  for (const [id, n] of lineas) {
    // The other device's changes redraw the cards: a tap the redraw swallowed is tapped again.
    const dialogo = p.locator('#modalBox #grams, #modalBox #qty');
    for (let vez = 1; ; vez++) {
      await p.locator(`#main button[onclick='pickQty(${JSON.stringify(id)})']`).click();
      if (await dialogo.first().waitFor({ timeout: 5000 }).then(() => true, () => false)) break;
      assert.ok(vez < 3, `${p.nombre}: el producto ${id} no abrió su cantidad`);
    }
    if (await p.locator('#modalBox #grams').count()) {
      await p.fill('#grams', String(n));
      await modal(p).locator('#kiloBox').getByRole('button', { name: 'Agregar al carrito' }).click();
    } else {
      await p.fill('#qty', String(n));
      await modal(p).locator('.qtyBox > button', { hasText: 'Agregar al carrito' }).click();
    }
  }
}

/** The page's clock now (record ids are its milliseconds). */
const ahora = (p) => p.evaluate(() => Date.now());
/** An id read back from a document name or a map key, in the form its record holds: a number for the old ids, text for the new. */
export const idGuardado = (id) => (/^\d+$/.test(String(id)) ? Number(id) : String(id));
/**
 * The record of a list that the action begun at page time `desde` created: the
 * newest with an id from then on (a record arriving meanwhile from the other
 * device was made before the action began).
 */
async function creado(p, lista, desde) {
  const x = await p.evaluate(([l, t]) => {
    const nuevos = S[l].filter((r) => r && horaDeId(r.id) >= t);
    return nuevos.length === 1 ? JSON.parse(JSON.stringify(nuevos[0])) : nuevos.length;
  }, [lista, desde]);
  assert.equal(typeof x, 'object', `${p.nombre}: ${x} registros nuevos en ${lista}`);
  return x;
}

/**
 * A cash sale at the counter: lines [product id, pieces (or grams for a
 * product sold by weight)], paid one way; returns the sale as recorded.
 */
export async function vender(p, lineas, forma = 'Dólares físicos') {
  const desde = await ahora(p);
  await alCarrito(p, lineas);
  await p.evaluate((f) => {
    [...document.querySelectorAll('#cartPanel .payBtn')].find((b) => b.textContent === f).click();
    document.getElementById('cobrarBtn').click();
  }, forma);
  await modal(p).locator('h2', { hasText: 'Compra realizada' }).waitFor();
  await aceptar(p);
  return creado(p, 'sales', desde);
}

/** A sale on credit from the counter; returns the credit sale as recorded. */
export async function venderFiado(p, lineas, nombre) {
  const desde = await ahora(p);
  await alCarrito(p, lineas);
  await p.evaluate(() => {
    document.querySelector('#cartPanel .fiadoBtn').click();
    document.getElementById('cobrarBtn').click();
  });
  // The form gives its first field the focus a moment after it opens: type after that.
  await p.waitForFunction(() => document.activeElement && document.activeElement.id === 'fiName');
  await p.fill('#fiName', nombre);
  await p.fill('#fiPhone', '0412-5550000');
  await modal(p).getByRole('button', { name: 'Guardar fiado' }).click();
  await modal(p).locator('h2', { hasText: 'Fiado guardado' }).waitFor();
  await aceptar(p);
  return creado(p, 'fiados', desde);
}

/** A part payment on a credit sale from the Fiados section. */
export async function abonar(p, fiadoId, monto) {
  await ir(p, 'Fiados');
  await p.locator(`#main button[onclick='abonoForm(${JSON.stringify(fiadoId)}, false)']`).click();
  await p.fill('#abAmount', String(monto).replace('.', ','));
  await modal(p).getByRole('button', { name: 'Guardar abono' }).click();
  await modal(p).locator('h2', { hasText: /Abono guardado|Fiado pagado/ }).waitFor();
  await aceptar(p);
}

/** Annuls a sale of today from Inicio (the stock comes back). */
export async function anular(p, ventaId) {
  await ir(p, 'Inicio');
  await p.locator(`#main button[onclick='anularVenta(${JSON.stringify(ventaId)})']`).click();
  await modal(p).getByRole('button', { name: 'Sí, anular' }).click();
  await modal(p).locator('h2', { hasText: 'Venta anulada' }).waitFor();
  await aceptar(p);
}

/**
 * Gets a deletion already asked for through the owner key: sets the key on a
 * device that has none (proving the account password), types it otherwise;
 * nothing to do inside an open authorisation window. Waits until `hecho` holds in the page.
 */
/** The owner-key dialogs give their first field the focus a moment after opening: type after that. */
const focoEnClave = (p) => p.waitForFunction(() => {
  const f = document.querySelector('#modalBox .ownerBox input');
  return f && document.activeElement === f;
}, null, { timeout: 2000 }).catch(() => { /* a second try on the same dialog: the focus left it for its button */ });

async function conClave(p, hecho, arg, claves = [CLAVE]) {
  const fin = Date.now() + 15000;
  while (Date.now() < fin) {
    if (await p.evaluate(hecho, arg)) return;
    // Inside the owner's window (or once the key is set) the deletion is asked once on its own.
    const si = modal(p).getByRole('button', { name: /^Sí, (eliminar|quitar|borrar)$/ });
    if (await si.count() && await si.isVisible()) {
      await si.click();
      await espera(150);
      continue;
    }
    const caja = p.locator('#modalBox .ownerBox');
    if (await caja.count() && await caja.isVisible()) {
      await focoEnClave(p);
      if (await p.locator('#ownerNew').count() && !await p.locator('#ownerKey').count()) {
        await p.fill('#ownerPass', DUENA.clave);
        await p.fill('#ownerNew', claves[claves.length - 1]);
        await caja.getByRole('button', { name: 'Guardar clave de la dueña' }).click();
      } else {
        // The key this device knows: the newest one whose verifier it holds.
        const clave = await p.evaluate(async (cs) => {
          for (const c of cs.slice().reverse()) if (await checkVerifier(S.ownerKeyVerifier, 'duena', c)) return c;
          return cs[cs.length - 1];
        }, claves);
        await p.fill('#ownerKey', clave);
        await caja.getByRole('button', { name: 'Autorizar' }).click();
      }
      await espera(150);
      continue;
    }
    await espera(100);
  }
  assert.fail(`${p.nombre}: el borrado no se hizo`);
}

/** Deletes a sale from Inicio ("Eliminar": the stock stays as it is). */
export async function eliminarVenta(p, ventaId, claves) {
  await ir(p, 'Inicio');
  await p.locator(`#main button[onclick='eliminarVenta(${JSON.stringify(ventaId)})']`).click();
  await conClave(p, (id) => !S.sales.some((v) => String(v.id) === String(id)), ventaId, claves);
  await espera(450);
  await aceptar(p);
}

/** Deletes a credit sale from Fiados. */
export async function eliminarFiado(p, fiadoId, claves) {
  await ir(p, 'Fiados');
  await p.locator(`#main button[onclick='eliminarFiado(${JSON.stringify(fiadoId)})']`).click();
  await conClave(p, (id) => !S.fiados.some((f) => String(f.id) === String(id)), fiadoId, claves);
  await espera(450);
  await aceptar(p);
}

/** An expense of today from the Gastos form; returns it as recorded. */
export async function gasto(p, desc, monto) {
  await ir(p, 'Gastos');
  const desde = await ahora(p);
  await enUnPaso(p, [['#gaDesc', desc], ['#gaAmount', String(monto).replace('.', ',')]], '#main form.gastoForm button[type=submit]');
  return creado(p, 'expenses', desde);
}

/** Deletes an expense of this month from Gastos. */
export async function eliminarGasto(p, id, claves) {
  await ir(p, 'Gastos');
  await p.locator(`#main button[onclick='eliminarGasto(${JSON.stringify(id)})']`).click();
  await conClave(p, (x) => !S.expenses.some((g) => String(g.id) === String(x)), id, claves);
  await espera(450);
  await aceptar(p);
}

/**
 * Edits a product through its form in Productos: `cambios` maps form fields
 * (name, price, stock, size) to new values; `foto` is a picture file to upload.
 */
export async function editarProducto(p, id, cambios = {}, foto = null) {
  await ir(p, 'Productos');
  await p.locator(`#main button[onclick='productForm(${JSON.stringify(id)})']`).click();
  await llenarProducto(p, cambios, foto);
}

async function llenarProducto(p, cambios, foto) {
  const ids = { name: '#f_name', cat: '#f_cat', size: '#f_size', price: '#f_price', stock: '#f_stock' };
  for (const [k, v] of Object.entries(cambios)) await p.fill(ids[k], String(v).replace('.', ','));
  if (foto) {
    // The preview is a new element once the picture is read (the same picture again leaves formImg as it was).
    await p.evaluate(() => { document.getElementById('prev').dataset.antes = '1'; });
    await modal(p).locator('input[type=file]').setInputFiles(foto);
    await p.waitForFunction(() => formImg && !document.getElementById('prev').dataset.antes);
  }
  await modal(p).getByRole('button', { name: /Guardar foto y producto/ }).click();
  await p.locator('#modal').waitFor({ state: 'hidden' });
}

/** Adds a product through "＋ Agregar producto"; returns it as recorded. */
export async function agregarProducto(p, datos) {
  await ir(p, 'Productos');
  const desde = await ahora(p);
  await p.locator('#main .addProd').click();
  await llenarProducto(p, { cat: 'Víveres', ...datos }, null);
  return creado(p, 'products', desde);
}

/** Removes a product from its form ("Quitar producto"). */
export async function quitarProducto(p, id, claves) {
  await ir(p, 'Productos');
  await p.locator(`#main button[onclick='productForm(${JSON.stringify(id)})']`).click();
  await modal(p).getByRole('button', { name: 'Quitar producto' }).click();
  await conClave(p, (x) => !S.products.some((q) => String(q.id) === String(x)), id, claves);
  await p.evaluate(() => closeModal());
}

/** Goods arrived by hand: "Sumar" in Inventario. */
export async function sumarStock(p, id, n) {
  await ir(p, 'Inventario');
  await enUnPaso(p, [[`#invAdd_${id}`, String(n)]], `#main button[onclick='addStock(${JSON.stringify(id)})']`);
  await modal(p).locator('h2', { hasText: 'Mercancía agregada' }).waitFor();
  await aceptar(p);
}

/** A supplier's delivery typed by hand (Proveedores → "2. Escanear entrega"): lines [product id, quantity], at the last cost or a dollar. */
export async function entrega(p, proveedorId, lineas) {
  await ir(p, 'Proveedores');
  await p.locator(`#main button[onclick='startDelivery(${JSON.stringify(proveedorId)})']`).click();
  for (const [id, n] of lineas) {
    await p.selectOption('#delProd', String(id));
    await p.fill('#delQty', String(n).replace('.', ','));
    await modal(p).locator('.delHand button', { hasText: 'Agregar' }).click();
    await modal(p).locator('.delMsg').waitFor();
  }
  // A product this supplier never brought asks for its cost: the supplier charges a dollar.
  const costos = modal(p).locator('.delCosto input');
  for (let i = 0; i < await costos.count(); i++) {
    if (!await costos.nth(i).inputValue()) await costos.nth(i).fill('1');
  }
  await modal(p).getByRole('button', { name: 'Guardar entrega' }).click();
  await modal(p).locator('h2', { hasText: 'Entrega guardada' }).waitFor();
  await aceptar(p);
}

/** Pays a supplier's invoice ("Ya pagué"): the invoice is marked paid and booked as an expense. */
export async function pagarFactura(p, facturaId) {
  await ir(p, 'Proveedores');
  await p.locator(`#main button[onclick='paySupplierForm(${JSON.stringify(facturaId)})']`).click();
  await modal(p).locator('form button[type=submit]', { hasText: 'Ya pagué' }).click();
  await modal(p).getByRole('button', { name: 'Aceptar' }).waitFor();
  await aceptar(p);
}

/**
 * Changes the owner key from the ask dialog of "Panel de la dueña" (Reportes),
 * knowing the keys set so far (the device may hold any of them); sets one
 * where the device has none. Returns the verifier the device then holds.
 */
export async function cambiarClave(p, claves, nueva) {
  await ir(p, 'Reportes');
  // The key is changed from its ask dialog, which the panel skips while a
  // deletion authorised in the last 5 minutes holds: those minutes run out.
  await p.evaluate(() => { _ownerOkUntil = 0; });
  await p.locator('#main .ownerBtn').click();
  await p.locator('#modalBox .ownerBox').waitFor();
  if (await p.locator('#ownerKey').count()) {
    const actual = await p.evaluate(async (cs) => {
      for (const c of cs.slice().reverse()) if (await checkVerifier(S.ownerKeyVerifier, 'duena', c)) return c;
      return '';
    }, claves);
    await p.locator('#modalBox a', { hasText: 'Cambiar la clave de la dueña' }).click();
    await p.waitForFunction(() => document.activeElement && document.activeElement.id === 'ownerOld');
    await p.fill('#ownerOld', actual);
    await p.fill('#ownerNew', nueva);
    await modal(p).getByRole('button', { name: 'Guardar clave nueva' }).click();
    await modal(p).locator('h2', { hasText: 'Clave cambiada' }).waitFor();
    await aceptar(p);
  } else {
    await focoEnClave(p);
    await p.fill('#ownerPass', DUENA.clave);
    await p.fill('#ownerNew', nueva);
    await modal(p).getByRole('button', { name: 'Guardar clave de la dueña' }).click();
    await modal(p).locator('h2', { hasText: 'Panel de la dueña' }).waitFor();
    await p.evaluate(() => closeModal());
  }
  return p.evaluate(() => S.ownerKeyVerifier);
}

/** Types a manual rate on Inicio's rate panel. */
export async function tasaManual(p, tasa) {
  await ir(p, 'Inicio');
  const panel = p.locator('#main .tasaPanel');
  if (await p.evaluate(() => S.tasaMode) !== 'manual') await panel.getByRole('button', { name: 'MANUAL' }).click();
  await enUnPaso(p, [['#tasa2', String(tasa).replace('.', ',')]], '#main .tasaPanel button.danger');
  await p.waitForFunction((t) => S.tasa === t, Number(tasa));
}

/** The sound switch in the header. */
export const cambiarSonido = (p) => p.locator('#soundTop').click();

/** Stock of a product on the device (null when it has none). */
export const stockDe = (p, id) => p.evaluate((i) => {
  const x = S.products.find((q) => String(q.id) === String(i));
  return x ? x.stock : null;
}, id);

/**
 * A picture file of random noise (24-bit BMP) that the page's photo reducer
 * turns into a JPEG far over 60,000 characters.
 */
export function fotoGrande(carpeta, ancho = 520, alto = 520) {
  const fila = Math.ceil(ancho * 3 / 4) * 4;
  const b = Buffer.alloc(54 + fila * alto);
  b.write('BM', 0);
  b.writeUInt32LE(b.length, 2);
  b.writeUInt32LE(54, 10);
  b.writeUInt32LE(40, 14);
  b.writeInt32LE(ancho, 18);
  b.writeInt32LE(alto, 22);
  b.writeUInt16LE(1, 26);
  b.writeUInt16LE(24, 28);
  b.writeUInt32LE(fila * alto, 34);
  let x = 12345;
  for (let i = 54; i < b.length; i++) { x = (x * 1103515245 + 12345) >>> 0; b[i] = x >>> 24; }
  const archivo = path.join(carpeta, 'ruido.bmp');
  fs.writeFileSync(archivo, b);
  return archivo;
}
