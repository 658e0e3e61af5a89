// Nothing the shop did is lost to a full disk, a hostile backup or a careless
// tap: a refused save is told once and kept on screen, a backup that cannot be
// held is refused, restoring takes the owner key and keeps a safety copy with
// its undo, and every deletion asks once and can be undone.
import test from 'node:test';
import assert from 'node:assert/strict';
import { paginasDeCadaPrueba, guardado, nuevaBase } from './harness.mjs';

const pagina = paginasDeCadaPrueba(test);
const caja = (w) => w.document.getElementById('modalBox');
const texto = (w) => caja(w).textContent.replace(/\s+/g, ' ').trim();
const abierto = (w) => w.document.getElementById('modal').style.display === 'flex';
/** How many safety copies the page knows of. */
const copias = (w) => w.eval('_copias.length');
const pausa = (ms) => new Promise((r) => setTimeout(r, ms));
async function hasta(cond, ms = 5000) {
  for (const fin = Date.now() + ms; !cond();) {
    if (Date.now() > fin) throw new Error('la condición no llegó: ' + cond);
    await pausa(10);
  }
}
/** Every notice the page opens from now on, by its title. */
function contarAvisos(w) {
  const titulos = [];
  const mostrar = w.showNotice;
  w.showNotice = (t, ...r) => { titulos.push(t); return mostrar(t, ...r); };
  return titulos;
}

test('a refused save: told once, never over an open form, a line until a save succeeds, and the change reaches the disk', async () => {
  const w = await pagina();
  const avisos = contarAvisos(w);
  w.go('Gastos');
  w.__cuota = 10;
  w.S.expenses.push({ id: 1, date: w.localToday(), desc: 'Hielo', amount: 2.5 });
  assert.equal(await w.save(), false);
  assert.deepEqual(avisos, ['No se pudo guardar']);
  assert.match(texto(w), /El espacio que este equipo le da al programa está lleno\. Borra fotos muy pesadas o guarda un respaldo/);
  w.closeModal();

  // The owner types in a form while every save is refused (her actions, the store's round).
  w.productForm(3);
  const nombre = w.document.getElementById('f_name');
  nombre.value = 'Harina PAN blanca';
  for (let i = 0; i < 5; i++) { w.S.products[0].stock = i; assert.equal(await w.save(), false); }
  await pausa(700); // two turns of the store's background round
  assert.deepEqual(avisos, ['No se pudo guardar'], 'told once');
  assert.equal(w.document.getElementById('f_name'), nombre, 'the form is still the dialog');
  assert.equal(nombre.value, 'Harina PAN blanca');
  const linea = w.document.getElementById('lineaNoGuardado');
  assert.match(linea.textContent, /Sin guardar.*Guardar respaldo.*Intentar otra vez/);
  assert.ok(w.document.body.classList.contains('sinGuardar'));

  // Room again: the retry, by itself, writes what waited; the line goes.
  w.__cuota = null;
  await hasta(() => !w.document.getElementById('lineaNoGuardado'), 6000);
  const enDisco = await guardado(w);
  assert.deepEqual([enDisco.expenses.map((g) => g.desc), enDisco.products[0].stock], [['Hielo'], 4]);
  assert.equal(nombre.value, 'Harina PAN blanca');
  assert.deepEqual(avisos, ['No se pudo guardar']);

  // A later spell is told again.
  w.closeModal();
  w.__cuota = 10;
  w.S.expenses.push({ id: 2, date: w.localToday(), desc: 'Pan', amount: 1 });
  await w.save();
  assert.deepEqual(avisos, ['No se pudo guardar', 'No se pudo guardar']);
  w.__cuota = null;
  w.reintentarGuardar();
  await hasta(() => !w.document.getElementById('lineaNoGuardado'));
});

test('save() never throws: a value that cannot be written is refused, and nothing found before or after it is lost', async () => {
  const base = nuevaBase();
  const w = await pagina({ base });
  let hondo = [];
  for (let i = 0; i < 100000; i++) hondo = [hondo];
  w.S.expenses.push({ id: 1, date: '2026-01-05', desc: 'Hielo', amount: 2.5 });
  w.S.x = hondo;
  w.S.products[0].stock = 7;
  let r;
  assert.doesNotThrow(() => { r = w.save(); });
  assert.equal(await r, false);
  assert.ok(w.document.getElementById('lineaNoGuardado'));
  delete w.S.x;
  assert.equal(await w.save(), true);
  assert.equal(w.document.getElementById('lineaNoGuardado'), null);
  w.close();
  const otra = await pagina({ base });
  assert.deepEqual([otra.S.expenses.map((g) => g.desc).join(), otra.S.products[0].stock, 'x' in otra.S], ['Hielo', 7, false]);
});

test('hostile backups are refused with the not-a-backup notice and change nothing; the next change is saved', async (t) => {
  const anidado = (n, abre, cierra) => abre.repeat(n) + '1' + cierra.repeat(n);
  const casos = [
    ['100,000 nested arrays', `{"products":[],"x":${anidado(100000, '[', ']')}}`],
    ['100,000 nested objects', `{"products":[],"x":${anidado(100000, '{"a":', '}')}}`],
    ['deep inside a sale', `{"products":[],"sales":[{"id":1,"items":[],"n":${anidado(70, '[', ']')}}]}`],
  ];
  for (const [nombre, archivo] of casos) {
    await t.test(nombre, async () => {
      const w = await pagina();
      const antes = await guardado(w);
      w.restore({ files: [new w.File([archivo], 'r.json')], value: '' });
      await hasta(() => abierto(w), 30000);
      assert.match(texto(w), /No se pudo abrir.*no es un respaldo/);
      w.closeModal();
      w.applyBackup();
      assert.match(texto(w), /No hay respaldo/);
      assert.equal(w.S.products.length, 79);
      w.S.expenses.push({ id: 5, date: '2026-01-05', desc: 'Luz', amount: 3 });
      assert.equal(await w.save(), true);
      const despues = await guardado(w);
      assert.deepEqual(despues.expenses.map((g) => g.desc), ['Luz']);
      assert.deepEqual(despues.sales, antes.sales);
    });
  }
  // A 100 MB text (read through the file reader it takes minutes in jsdom: the reading is the same).
  const w0 = await pagina();
  assert.equal(w0.parseBackup('{"products":[],"nota":"' + 'a'.repeat(100 * 1000 * 1000) + '"}'), null);
  assert.notEqual(w0.parseBackup('{"products":[],"nota":"' + 'a'.repeat(1000 * 1000) + '"}'), null, 'a photo-sized text is fine');
  // A file larger than any shop's backup is not even read.
  const w = await pagina();
  w.restore({ files: [{ name: 'enorme.json', size: 400 * 1000 * 1000, text: () => assert.fail('read') }], value: '' });
  assert.match(texto(w), /No se pudo abrir/);
});

/** A backup file of one product and one sale, chosen and shown in its summary. */
async function escoger(w, extra = {}) {
  const datos = JSON.stringify({ products: [{ id: 1, name: 'Uno', price: 1, unit: 'unidad', stock: 3 }],
    sales: [{ id: 10, date: '2025-11-30', items: [], total: 12.5 }], tasa: 41.5, ownerKeyVerifier: w.S.ownerKeyVerifier, ...extra });
  w.closeModal();
  w.restore({ files: [new w.File([datos], 'r.json')], value: '' });
  await hasta(() => /Respaldo escogido/.test(texto(w)));
}
async function conClave(w, titulo, clave = 'clave 1234') {
  await hasta(() => w.document.getElementById('ownerKey'));
  assert.equal(caja(w).querySelector('h2').textContent, titulo);
  w.document.getElementById('ownerKey').value = clave;
  await w.ownerAuthorize();
}

test('restore takes the owner key, keeps the record as it was (the last three), and Deshacer el último respaldo puts it back', async () => {
  const base = nuevaBase();
  const w = await pagina({ base });
  w.S.ownerKeyVerifier = await w.makeKeyVerifier('clave 1234');
  w.S.expenses.push({ id: 7, date: '2026-01-05', desc: 'Hielo', amount: 2.5 });
  await w.save();
  const antes = await guardado(w);

  await escoger(w);
  w.applyBackup();
  await conClave(w, 'Poner respaldo', 'otra');
  assert.match(w.document.getElementById('ownerMsg').textContent, /Esa no es la clave/);
  assert.equal(w.S.products.length, 79, 'a wrong key changes nothing');
  w.document.getElementById('ownerKey').value = 'clave 1234';
  await w.ownerAuthorize();
  await hasta(() => /Respaldo aceptado/.test(texto(w)));
  assert.deepEqual([w.S.products.length, w.section], [1, 'Reportes']);
  assert.equal(copias(w), 1);
  w.closeModal();
  const boton = w.document.querySelector('#main .respaldoPanel .deshacerRespaldo');
  assert.match(boton.textContent, /Deshacer el último respaldo/);
  assert.equal(w.respaldoPanelHTML(null).includes('deshacerRespaldo'), false, 'only Reportes offers it');

  // Deshacer asks, with the key, and puts the record as it was back: in memory and on disk.
  w.deshacerRespaldo();
  assert.match(texto(w), /¿Deshacer el último respaldo\?/);
  await conClave(w, 'Deshacer el último respaldo');
  await hasta(() => /Respaldo deshecho/.test(texto(w)));
  const enDisco = await guardado(w);
  assert.deepEqual([enDisco.products.length, enDisco.expenses, enDisco.sales, enDisco.tasa],
    [antes.products.length, antes.expenses, antes.sales, antes.tasa]);
  await hasta(() => copias(w) === 0);
  w.closeModal();
  w.render();
  assert.equal(w.document.querySelector('#main .deshacerRespaldo'), null);

  // Four restores: the device keeps the last three copies, and undoing walks back through them.
  for (let i = 0; i < 4; i++) {
    await escoger(w, { tasa: 50 + i });
    w._ownerOkUntil = Date.now() + 60000;
    w.applyBackup();
    await hasta(() => /Respaldo aceptado/.test(texto(w)));
  }
  assert.equal(copias(w), 3);
  for (const tasa of [52, 51, 50]) {
    w.closeModal();
    w.deshacerRespaldo();
    w.confirmYes();
    await hasta(() => /Respaldo deshecho/.test(texto(w)));
    assert.equal(w.S.tasa, tasa);
  }
  assert.equal(copias(w), 0);
  // The button goes by itself once the last copy is gone.
  await hasta(() => !w.document.querySelector('#main .deshacerRespaldo'));
  w.close();
  const otra = await pagina({ base });
  assert.equal(otra.S.tasa, 50, 'after a reload, the record the last undo put back');
});

test('no room for the safety copy: the backup is not put in place and nothing changes', async () => {
  const w = await pagina();
  await escoger(w);
  w.guardarCopia = async () => false;
  w._ownerOkUntil = Date.now() + 60000;
  w.applyBackup();
  await hasta(() => /No se puso el respaldo/.test(texto(w)));
  assert.equal(w.S.products.length, 79);
  assert.equal((await guardado(w)).products.length, 79);
});

test('every deletion names what goes and asks once, inside the window too; Deshacer puts it back in its place, on disk too', async () => {
  const w = await pagina();
  const hoy = w.localToday();
  const S = w.S;
  S.expenses.push({ id: 31, date: hoy, desc: 'Hielo', amount: 2.5 }, { id: 32, date: hoy, desc: 'Luz', amount: 1 });
  S.sales.push({ id: 41, date: hoy, items: [{ pid: 3, name: 'Harina PAN', qty: 1, label: '1', subtotal: 1 }, { pid: 4, name: 'Pasta', qty: 1, label: '1', subtotal: 1 }], total: 2, pay: 'Efectivo' });
  S.fiados.push({ id: 51, name: 'Ana', phone: '', date: hoy, payDate: hoy, items: [], total: 5, settled: true,
    payments: [{ id: 52, date: hoy, amount: 5, pay: 'Efectivo' }] });
  S.entradas.push({ id: 61, date: hoy, time: '10:00', pid: 3, name: 'Harina PAN', qty: 3, how: 'Manual' });
  S.suppliers.push({ id: 71, name: 'Glup Dos', phone: '', img: '', items: [] });
  S.supplierInvoices.push({ id: 81, supplierId: 71, name: 'Glup Dos', total: 11, items: [], paid: true });
  await w.save();
  const casos = [
    // [the deletion, its question, the list, the record's id, how to see it back]
    [() => w.eliminarGasto(31), '¿Eliminar el gasto «Hielo» de $ 2,50?', 'expenses', 31],
    [() => w.eliminarVenta(41), /^¿Eliminar la venta de «Harina PAN» y 1 más del \d\d\/\d\d\/\d{4} de \$ 2,00\?$/, 'sales', 41],
    [() => w.eliminarPagoFiado(51, 52), /^¿Eliminar el pago de \$ 5,00 del .* del fiado de «Ana»\?$/, null, 52],
    [() => w.eliminarFiado(51), '¿Eliminar el fiado de «Ana» de $ 5,00?', 'fiados', 51],
    [() => w.eliminarEntrada(61), /^¿Eliminar la entrada de 3 «Harina PAN» del /, 'entradas', 61],
    [() => w.delProduct(3), '¿Quitar el producto «Harina PAN»?', 'products', 3],
    [() => w.borrarProveedor(71), '¿Borrar el proveedor «Glup Dos»?', 'suppliers', 71],
    [() => w.eliminarFacturaProveedor(81, false), '¿Eliminar la factura de «Glup Dos» de $ 11,00 de Proveedores?', null, 81],
  ];
  const donde = (lista, id) => (lista ? w.S[lista].findIndex((x) => x.id === id) : -1);
  w._ownerOkUntil = Date.now() + 300000;
  for (const [borrar, pregunta, lista, id] of casos) {
    const antes = JSON.stringify(await guardado(w));
    const lugar = donde(lista, id);
    w.closeModal();
    borrar();
    const p = caja(w).querySelector('p').textContent;
    if (typeof pregunta === 'string') assert.equal(p, pregunta); else assert.match(p, pregunta);
    // Cancelar: nothing goes.
    w.confirmNo();
    assert.equal(JSON.stringify(await guardado(w)), antes, `${id}: Cancelar`);
    borrar();
    w.confirmYes();
    if (lista) assert.equal(donde(lista, id), -1, `${id} went`);
    assert.notEqual(JSON.stringify(await guardado(w)), antes, `${id}: gone on disk`);
    const linea = w.document.getElementById('lineaDeshacer');
    assert.match(linea.textContent, /^Se (eliminó|quitó|borró) .*Deshacer$/);
    w.deshacerEliminado();
    assert.equal(w.document.getElementById('lineaDeshacer'), null);
    if (lista) assert.equal(donde(lista, id), lugar, `${id} back in its place`);
    assert.equal(JSON.stringify(await guardado(w)), antes, `${id}: back on disk as it was`);
  }

  // Outside the window the key's own dialog asks the question: one question, not two.
  w._ownerOkUntil = 0;
  w.S.ownerKeyVerifier = await w.makeKeyVerifier('clave 1234');
  w.closeModal();
  w.eliminarGasto(31);
  assert.match(caja(w).querySelector('.ownerPregunta').textContent, /¿Eliminar el gasto «Hielo» de \$ 2,50\?/);
  await conClave(w, 'Eliminar gasto');
  assert.equal(donde('expenses', 31), -1);
  assert.equal(abierto(w), false, 'no second question');
  assert.ok(w.document.getElementById('lineaDeshacer'));
});

test('the Deshacer offer goes by itself after ten seconds', async () => {
  const w = await pagina({ reloj: 'manual' });
  w.S.expenses.push({ id: 31, date: w.localToday(), desc: 'Hielo', amount: 2.5 });
  w._ownerOkUntil = Date.now() + 300000;
  w.eliminarGasto(31);
  w.confirmYes();
  assert.ok(w.document.getElementById('lineaDeshacer'));
  w.__avanzar(9000);
  assert.ok(w.document.getElementById('lineaDeshacer'));
  w.__avanzar(1500);
  assert.equal(w.document.getElementById('lineaDeshacer'), null);
  assert.equal(w.S.expenses.length, 0);
});
