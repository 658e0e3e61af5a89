// Backup files put back: what restore accepts, how it normalises, what it keeps of the device.
import test from 'node:test';
import assert from 'node:assert/strict';
import { paginasDeCadaPrueba, guardado, aceptarRespaldo } from './harness.mjs';

const pagina = paginasDeCadaPrueba(test);
const texto = (w) => w.document.getElementById('modalBox').textContent.replace(/\s+/g, ' ').trim();
/** Waits until the reading of the file opened a dialog (the box is closed before choosing). */
async function espera(w) {
  for (let i = 0; i < 200 && w.document.getElementById('modal').style.display !== 'flex'; i++) {
    await new Promise((r) => setTimeout(r, 10));
  }
}

/** Chooses a file in a stand-in of the "Abrir respaldo" field and waits for the reading. */
async function escoger(w, contenido, nombre = 'respaldo-tormelin-store.json') {
  const campo = { files: [new w.File([contenido], nombre, { type: 'application/json' })], value: 'C:\\fakepath\\' + nombre };
  w.restore(campo);
  await espera(w);
  return campo;
}

const respaldo = (extra = {}) => JSON.stringify({
  v: 2, products: [{ id: 1, name: 'Uno', price: 1, unit: 'unidad', stock: 3 }, { id: 2, name: 'Dos', price: 2, unit: 'kilo', stock: 1.5 }],
  sales: [
    { id: 10, date: '2025-11-30', items: [], total: 12.5, pay: 'Bolívares', ref: '', tasa: 40 },
    { id: 11, date: '2025-10-02', items: [], total: 'x', pay: 'Bolívares', ref: '', tasa: 40 },
  ],
  expenses: [{ id: 5, date: '2025-11-01', desc: 'Luz', amount: 3.25 }],
  fiados: [], cart: [{ pid: 1, name: 'Uno', qty: 1, label: '1 x $ 1,00', subtotal: 1 }],
  tasa: 41.5, tasaMode: 'manual', sound: false, extraDelOtroEquipo: { a: 1 }, ...extra,
});

test('un respaldo con marca de orden de bytes: resumen, aceptar, ambas claves y Reportes en su mes', async () => {
  const w = await pagina();
  const campo = await escoger(w, '\uFEFF' + respaldo(), 'mi copia.json');
  assert.equal(campo.value, '', 'the field is cleared so the same file can be chosen again');
  assert.match(texto(w), /Respaldo escogido mi copia\.json Productos: 2 Ventas: 2 \(\$ 12,50\) Gastos: 1 \(\$ 3,25\) Fiados: 0/);
  assert.match(texto(w), /ACEPTAR RESPALDO Cancelar$/);
  assert.equal(w.S.products.length, 79, 'nothing changes before ACEPTAR');

  await aceptarRespaldo(w);
  assert.deepEqual([w.S.products.length, w.S.tasa, w.S.tasaMode, w.S.sound, w.S.v, w.S.v15clean], [2, 41.5, 'manual', false, 2, true]);
  assert.deepEqual(JSON.parse(JSON.stringify(w.S.extraDelOtroEquipo)), { a: 1 });
  assert.equal(w.cart, w.S.cart);
  assert.equal(w.cart.length, 1);
  assert.equal((await guardado(w)).products.length, 2);
  assert.deepEqual([w.localStorage.getItem('tormelin_store_v2'), w.localStorage.getItem('tormelin_store_v1')], [null, null],
    'no second copy of the record');
  assert.deepEqual([w.section, w._ry, w._rm], ['Reportes', 2025, 11]);
  assert.match(texto(w), /Respaldo aceptado.*Ventas: 2 · Gastos: 1 · Fiados: 0.*Ya estás en Reportes/);

  // A later edit and save keeps the field this program does not know.
  w.S.tasa = 50; w.save();
  assert.deepEqual((await guardado(w)).extraDelOtroEquipo, { a: 1 });
});

test('un respaldo con solo productos se completa; sin ventas, Reportes abre el mes actual', async () => {
  const w = await pagina();
  await escoger(w, JSON.stringify({ products: [{ id: 1, name: 'Uno' }] }));
  assert.match(texto(w), /Productos: 1 Ventas: 0 \(\$ 0,00\) Gastos: 0 \(\$ 0,00\) Fiados: 0/);
  await aceptarRespaldo(w);
  for (const k of ['sales', 'expenses', 'fiados', 'entradas', 'suppliers', 'supplierInvoices', 'cart']) {
    assert.ok(Array.isArray(w.S[k]) && w.S[k].length === 0, k);
  }
  const hoy = new Date();
  assert.deepEqual([w._ry, w._rm, w.S.sound, w.S.tasa, w.S.tasaMode], [hoy.getFullYear(), hoy.getMonth() + 1, true, 939.3233, undefined]);
});

test('una tasa 0 o que no es número se cambia por la tasa actual', async () => {
  for (const tasa of [0, 'abc', -2, null]) {
    const w = await pagina();
    w.S.tasa = 36.5;
    await escoger(w, respaldo({ tasa }));
    await aceptarRespaldo(w);
    assert.equal(w.S.tasa, 36.5, String(tasa));
  }
});

test('lo que no es un respaldo no toca nada', async () => {
  const w = await pagina();
  const antes = JSON.stringify(w.S);
  const S = w.S;
  for (const malo of ['no es json', '[]', 'null', '{"sales":[]}', '{"products":{}}', '"products"', '']) {
    w.closeModal();
    await escoger(w, malo, 'fotos.zip');
    assert.match(texto(w), /No se pudo abrir.*Escoge el archivo respaldo-tormelin-store\.json/, malo);
    assert.ok(w.document.querySelector('#modalBox .markBad'));
  }
  assert.equal(w.S, S);
  assert.equal(JSON.stringify(w.S), antes);
  w.applyBackup();
  assert.match(texto(w), /No hay respaldo.*Primero toca Abrir respaldo/);
});

test('el mismo archivo dos veces abre el resumen las dos veces; Cancelar deja todo igual', async () => {
  const w = await pagina();
  w.go('Ventas');
  w.pickQty(3); w.addUnits(3, 2, false);
  const archivo = new w.File([respaldo()], 'respaldo-tormelin-store.json');
  for (let i = 0; i < 2; i++) {
    w.closeModal();
    const campo = { files: [archivo], value: 'x' };
    w.restore(campo);
    await espera(w);
    assert.match(texto(w), /Respaldo escogido/);
  }
  w.cancelBackup();
  assert.deepEqual([w.section, w.S.products.length, w.cart.length], ['Ventas', 79, 1]);
  w.applyBackup();
  assert.match(texto(w), /No hay respaldo/);
});

test('la contraseña local del equipo se queda; sin ella valen las del archivo', async () => {
  const casos = [
    // [device hash, device mustCreatePass, fields in the file, expected hash, expected mustCreatePass]
    ['0123456789abcdef', false, { loginPassHash: 'ffffffffffffffff', mustCreatePass: true }, '0123456789abcdef', false],
    ['0123456789abcdef', true, {}, '0123456789abcdef', false],
    ['', true, {}, undefined, true],
    ['', true, { loginPassHash: '' }, '', undefined],
    ['', true, { loginPassHash: 'aaaaaaaaaaaaaaaa', mustCreatePass: false }, 'aaaaaaaaaaaaaaaa', false],
  ];
  for (const [hash, debe, archivo, hashFinal, debeFinal] of casos) {
    const w = await pagina();
    w.S.loginPassHash = hash;
    w.S.mustCreatePass = debe;
    await escoger(w, respaldo(archivo));
    await aceptarRespaldo(w);
    assert.deepEqual([w.S.loginPassHash, w.S.mustCreatePass], [hashFinal, debeFinal], JSON.stringify(archivo));
    assert.equal((await guardado(w)).loginPassHash, hashFinal);
  }
});

test('si el almacenamiento no acepta el respaldo, queda puesto en memoria y lo dice', async () => {
  const w = await pagina();
  await escoger(w, respaldo());
  w.__cuota = 10; // the record's entries are refused (the safety copy holds no such text)
  await aceptarRespaldo(w);
  assert.deepEqual([w.S.products.length, w.section], [2, 'Reportes']);
  assert.match(texto(w), /Respaldo puesto, pero no guardado.*Borra fotos muy pesadas/);
  assert.ok(w.document.querySelector('#modalBox .markBad'));
});
