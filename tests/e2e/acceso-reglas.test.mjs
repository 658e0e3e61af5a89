// firestore.rules as the Firestore emulator enforces it, over its REST API,
// with users of the Auth emulator. tools/emuladores.sh wrote the rules for the
// test configuration's owner account (DUENA). Each test works in a project of its own.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { AUTH_EMULADOR, DUENA, crearCuenta } from './harness.mjs';

const FIRESTORE = 'http://127.0.0.1:8080';
const TIENDA = 'stores/tormelin-store';
const NOMBRE = 'Rarevor e zirezid Tormelin store C.A';

async function entrarComo(email, clave) {
  const r = await fetch(`${AUTH_EMULADOR}/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword?key=demo-api-key`, {
    method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ email, password: clave, returnSecureToken: true }),
  });
  const j = await r.json();
  return { uid: j.localId, token: j.idToken };
}

/** A new account of its own (a stranger, a worker). */
async function usuario(nombre) {
  const email = `${nombre}-${Date.now()}-${Math.random().toString(36).slice(2, 7)}@tormelin.test`;
  await crearCuenta(email, 'Clave segura 7');
  return entrarComo(email, 'Clave segura 7');
}

/** The shop's owner account, named by the configuration. */
async function laDuena() {
  await crearCuenta(DUENA.email, DUENA.clave);
  return entrarComo(DUENA.email, DUENA.clave);
}

const valor = (v) => typeof v === 'number' ? { integerValue: String(v) } : { stringValue: String(v) };
const campos = (o) => Object.fromEntries(Object.entries(o).map(([k, v]) => [k, valor(v)]));

/** A client of one project; quien: a user, null (no sign-in) or 'admin' (the emulator's rule bypass). */
function proyecto() {
  const id = `demo-reglas-${Date.now()}-${Math.random().toString(36).slice(2, 7)}`;
  const base = `${FIRESTORE}/v1/projects/${id}/databases/(default)/documents`;
  const cabeceras = (quien) => ({ 'Content-Type': 'application/json',
    ...(quien === 'admin' ? { Authorization: 'Bearer owner' } : quien ? { Authorization: `Bearer ${quien.token}` } : {}) });
  return {
    /** Set with merge of the given fields; answers the HTTP status. */
    async escribir(quien, ruta, datos) {
      const mascara = Object.keys(datos).map((k) => `updateMask.fieldPaths=${k}`).join('&');
      const r = await fetch(`${base}/${ruta}?${mascara}`, { method: 'PATCH', headers: cabeceras(quien), body: JSON.stringify({ fields: campos(datos) }) });
      return r.status;
    },
    async leer(quien, ruta) { return (await fetch(`${base}/${ruta}`, { headers: cabeceras(quien) })).status; },
    async borrar(quien, ruta) { return (await fetch(`${base}/${ruta}`, { method: 'DELETE', headers: cabeceras(quien) })).status; },
  };
}

/** A project whose store the owner has set up as the page does. */
async function tiendaConDuena() {
  const p = proyecto();
  const duena = await laDuena();
  assert.equal(await p.escribir(duena, TIENDA, { name: NOMBRE, ownerUid: duena.uid }), 200);
  assert.equal(await p.escribir(duena, `${TIENDA}/members/${duena.uid}`, { role: 'owner', email: DUENA.email }), 200);
  return { p, duena };
}

test('the owner sets up her store and then reads and writes its documents', async () => {
  const { p, duena } = await tiendaConDuena();
  assert.equal(await p.escribir(duena, `${TIENDA}/products/1`, { name: 'Harina', _by: 'd1' }), 200);
  assert.equal(await p.escribir(duena, `${TIENDA}/settings/main`, { tasa: 40 }), 200);
  assert.equal(await p.leer(duena, `${TIENDA}/products/1`), 200);
  assert.equal(await p.leer(duena, TIENDA), 200);
  // Whole lists, as the live listeners read them.
  assert.equal(await p.leer(duena, `${TIENDA}/products`), 200);
  assert.equal(await p.leer(duena, `${TIENDA}/settings`), 200);
  // Setting up again (every sign-in does) is allowed for her.
  assert.equal(await p.escribir(duena, TIENDA, { name: NOMBRE, ownerUid: duena.uid }), 200);
  assert.equal(await p.escribir(duena, `${TIENDA}/members/${duena.uid}`, { role: 'owner', email: DUENA.email }), 200);
  assert.equal(await p.borrar(duena, `${TIENDA}/products/1`), 200);
  // Only the shop's lists and settings are kept under the store.
  for (const lista of ['sales', 'expenses', 'fiados', 'suppliers', 'supplierInvoices', 'entradas']) {
    assert.equal(await p.escribir(duena, `${TIENDA}/${lista}/1`, { id: 1 }), 200, lista);
  }
  assert.equal(await p.escribir(duena, `${TIENDA}/archivos/1`, { datos: 'x' }), 403);
  assert.equal(await p.leer(duena, `${TIENDA}/archivos/1`), 403);
});

test('only the owner account creates the shop\'s store, under its own uid; no other store is created', async () => {
  const p = proyecto();
  const duena = await laDuena();
  const extrano = await usuario('extrano');
  // Before the owner ever signs in, a stranger can neither create the store nor enrol in it.
  assert.equal(await p.escribir(null, TIENDA, { ownerUid: 'nadie' }), 403);
  assert.equal(await p.escribir(extrano, TIENDA, { name: NOMBRE, ownerUid: extrano.uid }), 403);
  assert.equal(await p.escribir(extrano, `${TIENDA}/members/${extrano.uid}`, { role: 'owner', email: 'x@x' }), 403);
  assert.equal(await p.escribir(extrano, `${TIENDA}/products/1`, { name: 'Harina' }), 403);
  // Nor a store of its own, or anything under one.
  for (const ruta of ['stores/otra-tienda', 'stores/tormelin-store-2']) {
    assert.equal(await p.escribir(extrano, ruta, { ownerUid: extrano.uid }), 403, ruta);
    assert.equal(await p.escribir(extrano, `${ruta}/members/${extrano.uid}`, { role: 'owner' }), 403, ruta);
    assert.equal(await p.escribir(extrano, `${ruta}/products/1`, { name: 'Relleno' }), 403, ruta);
    assert.equal(await p.escribir(duena, ruta, { ownerUid: duena.uid }), 403, `${ruta}, even for the owner`);
  }
  assert.equal(await p.escribir(extrano, 'otra/1', { relleno: 'x' }), 403);
  // The owner account creates it under its own uid only.
  assert.equal(await p.escribir(duena, TIENDA, { name: NOMBRE, ownerUid: extrano.uid }), 403);
  assert.equal(await p.escribir(duena, TIENDA, { name: NOMBRE, ownerUid: duena.uid }), 200);
  assert.equal(await p.escribir(extrano, `${TIENDA}/members/${extrano.uid}`, { role: 'owner', email: 'x@x' }), 403);
  assert.equal(await p.escribir(duena, `${TIENDA}/members/${duena.uid}`, { role: 'owner', email: DUENA.email }), 200);
  assert.equal(await p.escribir(duena, `${TIENDA}/products/1`, { name: 'Harina' }), 200);
});

test('the owner account takes back a store that a stranger set up first', async () => {
  const p = proyecto();
  const extrano = await usuario('extrano');
  // As rules that let any account create the store would have allowed.
  assert.equal(await p.escribir('admin', TIENDA, { name: NOMBRE, ownerUid: extrano.uid }), 200);
  assert.equal(await p.escribir('admin', `${TIENDA}/members/${extrano.uid}`, { role: 'owner', email: 'x@x' }), 200);
  const duena = await laDuena();
  assert.equal(await p.escribir(duena, `${TIENDA}/members/${duena.uid}`, { role: 'owner', email: DUENA.email }), 403);
  // Her sign-in's set-up (the store, then her member document) goes through.
  assert.equal(await p.escribir(duena, TIENDA, { name: NOMBRE, ownerUid: duena.uid }), 200);
  assert.equal(await p.escribir(duena, `${TIENDA}/members/${duena.uid}`, { role: 'owner', email: DUENA.email }), 200);
  assert.equal(await p.escribir(duena, `${TIENDA}/sales/1`, { total: 3 }), 200);
  assert.equal(await p.escribir(extrano, TIENDA, { name: NOMBRE, ownerUid: extrano.uid }), 403, 'and keeps it');
  // The stranger's member document stays until she deletes it, which she may.
  assert.equal(await p.borrar(extrano, `${TIENDA}/members/${duena.uid}`), 403);
  assert.equal(await p.borrar(duena, `${TIENDA}/members/${extrano.uid}`), 200);
  assert.equal(await p.leer(extrano, `${TIENDA}/sales/1`), 403);
});

test('a non-member is refused everything, and cannot take the store over or enrol as owner', async () => {
  const { p } = await tiendaConDuena();
  const extrano = await usuario('extrano');
  assert.equal(await p.escribir('admin', `${TIENDA}/products/1`, { name: 'Harina' }), 200);
  for (const quien of [null, extrano]) {
    assert.equal(await p.leer(quien, TIENDA), 403);
    assert.equal(await p.leer(quien, `${TIENDA}/products/1`), 403);
    assert.equal(await p.leer(quien, `${TIENDA}/products`), 403);
    assert.equal(await p.escribir(quien, `${TIENDA}/products/2`, { name: 'Otra' }), 403);
    assert.equal(await p.escribir(quien, `${TIENDA}/settings/main`, { tasa: 1 }), 403);
    assert.equal(await p.borrar(quien, `${TIENDA}/products/1`), 403);
  }
  assert.equal(await p.escribir(extrano, TIENDA, { ownerUid: extrano.uid }), 403);
  assert.equal(await p.escribir(extrano, `${TIENDA}/members/${extrano.uid}`, { role: 'owner' }), 403);
  // Its own (missing) member document may be looked at: the page checks it.
  assert.equal(await p.leer(extrano, `${TIENDA}/members/${extrano.uid}`), 404);
});

test('a worker keeps its role and its access lasts as long as its member document', async () => {
  const { p, duena } = await tiendaConDuena();
  const trabajador = await usuario('trabajador');
  const ficha = `${TIENDA}/members/${trabajador.uid}`;
  assert.equal(await p.escribir('admin', ficha, { role: 'worker', email: 'w@x' }), 200);

  assert.equal(await p.escribir(trabajador, ficha, { role: 'owner', email: 'w@x' }), 403, 'a member cannot raise its role');
  assert.equal(await p.escribir(trabajador, ficha, { role: 'worker', email: 'nuevo@x' }), 200);
  assert.equal(await p.escribir(trabajador, TIENDA, { ownerUid: trabajador.uid }), 403);
  assert.equal(await p.leer(trabajador, ficha), 200);
  assert.equal(await p.escribir(trabajador, `${TIENDA}/sales/9`, { total: 5 }), 200);
  assert.equal(await p.leer(trabajador, `${TIENDA}/sales/9`), 200);
  assert.equal(await p.escribir(trabajador, `${TIENDA}/settings/main`, { tasa: 41 }), 200);
  assert.equal(await p.leer(trabajador, TIENDA), 200);
  assert.equal(await p.escribir(trabajador, `${TIENDA}/archivos/1`, { datos: 'x' }), 403);
  // Members cannot write someone else's member document.
  assert.equal(await p.escribir(trabajador, `${TIENDA}/members/${duena.uid}`, { role: 'worker' }), 403);
  assert.equal(await p.borrar(trabajador, `${TIENDA}/members/${duena.uid}`), 403);

  assert.equal(await p.borrar(duena, ficha), 200);
  assert.equal(await p.leer(trabajador, `${TIENDA}/sales/9`), 403);
  assert.equal(await p.escribir(trabajador, `${TIENDA}/sales/10`, { total: 5 }), 403);
});

test('the update notice is readable by anyone and written by nobody through the API', async () => {
  const p = proyecto();
  const alguien = await usuario('alguien');
  assert.equal(await p.leer(null, 'updates/latest'), 404, 'nothing published yet');
  assert.equal(await p.escribir('admin', 'updates/latest', { version: '3.5' }), 200);
  assert.equal(await p.leer(null, 'updates/latest'), 200);
  assert.equal(await p.escribir(alguien, 'updates/latest', { version: '9.9' }), 403);
  assert.equal(await p.escribir(null, 'updates/latest', { version: '9.9' }), 403);
});
