// Inventory, the goods-received log with its sheet, and the month's expenses.
import test from 'node:test';
import assert from 'node:assert/strict';
import { cargarPagina, guardado, fotoDibujada } from './harness.mjs';

async function paginaEn(y, m, d, h = 10) {
  return cargarPagina({
    antes(w) {
      const Real = w.Date;
      const fijo = new Real(y, m - 1, d, h, 7, 0).getTime();
      class Fijo extends Real {
        constructor(...a) { if (a.length) super(...a); else super(fijo); }
        static now() { return fijo; }
      }
      w.Date = Fijo;
    },
  });
}
const stored = guardado;
const entrada = (extra) => ({ id: Math.random(), date: '2026-03-02', time: '09:00', pid: 1, name: 'Harina', img: '',
  emoji: '🌾', barcode: '759', qty: 1, unit: 'unidad', how: 'Manual', ...extra });
const malo = '<img src=x onerror="window.__xss=1">';

test('Inventario: poco, agotado, kilos y el color de la celda', async () => {
  const w = await paginaEn(2026, 3, 2);
  const casos = [
    [5, 'unidad', '5 · ¡Queda poco!', 'invLow'],
    [5.5, 'unidad', '5.5', 'invOk'],
    [0, 'unidad', 'AGOTADO', 'invLow'],
    [-2, 'kilo', 'AGOTADO', 'invLow'],
    [2.5, 'kilo', '2.5 kilos · ¡Queda poco!', 'invLow'],
    [8, 'kilo-unidad', '8', 'invOk'],
    [12.25, 'kilo', '12.25 kilos', 'invOk'],
  ];
  w.S.products = casos.map(([stock, unit], i) => ({ id: i + 1, name: `P${i} ${malo}`, cat: 'Víveres', price: 1, unit, stock }));
  w.go('Inventario');
  const filas = [...w.document.querySelectorAll('#main .invTable tbody tr')];
  assert.equal(filas.length, casos.length);
  casos.forEach(([, , txt, clase], i) => {
    const celda = filas[i].children[1];
    assert.equal(celda.textContent, txt);
    assert.equal(celda.className, clase);
    assert.ok(filas[i].children[0].textContent.includes(malo));
  });
  assert.equal(w.document.querySelectorAll('#main img').length, 0);
  assert.deepEqual([...w.document.querySelectorAll('#main .invTable th')].map((t) => t.textContent),
    ['Producto', 'Quedan', 'Llegó mercancía', '']);
});

test('los botones del escáner abren la entrada con escáner y su ayuda', async () => {
  const w = await paginaEn(2026, 3, 2);
  w.go('Inventario');
  const boton = (t) => [...w.document.querySelectorAll('#main button')].find((b) => b.textContent === t);
  for (const [t, titulo] of [['Entrada con escáner', 'Entrada con escáner'], ['Ayuda para conectar el escáner', 'Conectar el escáner']]) {
    w.closeModal();
    boton(t).click();
    assert.equal(w.document.getElementById('modal').style.display, 'flex', t);
    assert.equal(w.document.querySelector('#modalBox h2').textContent, titulo);
  }
  const llamadas = [];
  w.openScanner = (modo) => llamadas.push(modo);
  w.scannerHelp = () => llamadas.push('ayuda');
  boton('Entrada con escáner').click();
  boton('Ayuda para conectar el escáner').click();
  assert.deepEqual(llamadas, ['entrada', 'ayuda']);
});

test('Sumar: 0,3333 kilos a 1 deja 1,333, anota la entrada y avisa; lo no positivo no hace nada', async () => {
  const w = await paginaEn(2026, 3, 2);
  w.S.products = [{ id: 7, name: 'Queso <duro>', cat: 'Charcutería', price: 9, unit: 'kilo', stock: 1,
    img: 'data:image/png;base64,AA', emoji: '', barcode: '123' }];
  w.S.entradas = [];
  w.go('Inventario');
  const campo = () => w.document.getElementById('invAdd_7');
  for (const v of ['', '0', '-1', 'abc']) {
    campo().value = v;
    w.addStock(7);
  }
  assert.equal(w.S.products[0].stock, 1);
  assert.equal(w.S.entradas.length, 0);

  campo().value = '0.3333';
  w.document.querySelector('#main .invTable button').click();
  assert.equal(w.S.products[0].stock, 1.333);
  const e = w.S.entradas[0];
  assert.deepEqual({ ...e, id: 0 }, { id: 0, date: '2026-03-02', time: '10:07', pid: 7, name: 'Queso <duro>',
    img: 'data:image/png;base64,AA', emoji: '🛒', barcode: '123', qty: 0.3333, unit: 'kilo', how: 'Manual' });
  assert.equal(w.horaDeId(e.id), w.Date.now(), 'its id tells when it came');
  assert.equal((await stored(w)).products[0].stock, 1.333);
  const aviso = w.document.getElementById('modalBox');
  assert.equal(aviso.querySelector('h2').textContent, 'Mercancía agregada');
  assert.match(aviso.textContent, /Queso <duro>Entraron 0\.3333 y ahora quedan 1\.333 en inventario\./);
});

test('total de entradas: unidades y kilos por separado, sin ruido de coma flotante', async () => {
  const w = await paginaEn(2026, 3, 2);
  const casos = [
    [[], '0 unidades'],
    [[{ qty: 1 }], '1 unidades'],
    [[{ qty: 3, unit: 'unidad' }, { qty: 2, unit: 'kilo-unidad' }, { qty: 1.5, unit: 'kilo' }], '5 unidades y 1.5 kilos'],
    [[{ qty: 0.25, unit: 'kilo' }, { qty: 0.5, unit: 'kilo' }], '0 unidades y 0.75 kilos'],
    [[{ qty: 0.1, unit: 'kilo' }, { qty: 0.2, unit: 'kilo' }], '0 unidades y 0.3 kilos'],
    [[{ qty: 1200 }, { qty: '2' }], '1202 unidades'],
  ];
  for (const [lista, txt] of casos) assert.equal(w.entradasTotalText(lista.map(entrada)), txt);
});

test('Entradas por mes y por día: la más nueva arriba, el total del período y el cambio de vista', async () => {
  const w = await paginaEn(2026, 3, 2);
  w.S.entradas = [
    entrada({ id: 1, date: '2026-02-27', name: 'Febrero' }),
    entrada({ id: 2, date: '2026-03-01', time: '08:00', name: 'Uno', qty: 3 }),
    entrada({ id: 3, date: '2026-03-02', time: '07:30', name: 'Dos', qty: 1.5, unit: 'kilo', img: 'data:image/png;base64,AA' }),
    entrada({ id: 4, date: '2026-03-02', time: '09:45', name: malo, qty: 2, how: 'Proveedor ' + malo }),
  ];
  w.go('Entradas');
  const nombres = () => [...w.document.querySelectorAll('#main .entTable tbody tr')].map((f) => f.children[2].textContent);
  const main = () => w.document.getElementById('main');
  assert.deepEqual(nombres(), [malo, 'Dos', 'Uno']);
  assert.match(main().textContent, /Total que entró: 5 unidades y 1\.5 kilos/);
  assert.equal(w.document.getElementById('entMonth').value, '2026-03');
  assert.equal(main().querySelector('.modeOn').textContent, 'Por mes');
  assert.equal(w.document.querySelectorAll('#nav .on').length, 0);
  const fila = main().querySelectorAll('.entTable tbody tr')[1];
  assert.equal(fotoDibujada(w, fila.querySelector('.entThumb')), 'data:image/png;base64,AA');
  assert.equal(fila.children[1].innerHTML, '02/03/2026<br>07:30');
  assert.equal(fila.children[4].textContent, '1.5 kilos');
  assert.equal(main().querySelectorAll('img, .fotoFondo').length, 1, 'los nombres con marcas no crean imágenes');

  const mes = w.document.getElementById('entMonth');
  mes.value = '2026-02';
  mes.dispatchEvent(new w.Event('change'));
  assert.deepEqual(nombres(), ['Febrero']);

  [...main().querySelectorAll('button')].find((b) => b.textContent === 'Por día').click();
  assert.equal(main().querySelector('.modeOn').textContent, 'Por día');
  assert.deepEqual(nombres(), [malo, 'Dos']);
  const dia = w.document.getElementById('entDay');
  dia.value = '2026-03-01';
  dia.dispatchEvent(new w.Event('change'));
  assert.deepEqual(nombres(), ['Uno']);
  dia.value = '2026-03-05';
  dia.dispatchEvent(new w.Event('change'));
  assert.equal(main().querySelector('.entTable tbody td').getAttribute('colspan'), '7');
  assert.match(main().textContent, /No hay entradas en este período\.[\s\S]*Total que entró|Total que entró: 0 unidades/);
  // An emptied field goes back to today.
  dia.value = '';
  w.setEntryDate('');
  assert.equal(w.document.getElementById('entDay').value, '2026-03-02');
});

test('borrar una entrada pide la clave y no toca el stock', async () => {
  const w = await paginaEn(2026, 3, 2);
  const titulos = [];
  w.askOwnerKey = (accion, titulo) => { titulos.push(titulo); accion(); };
  w.S.products[0].stock = 9;
  w.S.entradas = [entrada({ id: 11, pid: w.S.products[0].id, qty: 4 }), entrada({ id: 12 })];
  w.go('Entradas');
  w.document.querySelector('#main .entTable tbody tr:last-child button').click();
  assert.deepEqual(w.S.entradas.map((e) => e.id), [12]);
  assert.equal(w.S.products[0].stock, 9);
  assert.deepEqual(titulos, ['Eliminar entrada']);
  assert.equal((await stored(w)).entradas.length, 1);
});

test('hoja de entradas: la más vieja primero, período, fotos, total y la impresión 350 ms después', async () => {
  const w = await paginaEn(2026, 3, 2);
  w.S.entradas = [
    entrada({ id: 1, date: '2026-03-02', time: '09:45', name: 'Tarde', img: 'data:image/png;base64,AA' }),
    entrada({ id: 2, date: '2026-03-01', time: '18:00', name: malo, barcode: malo }),
    entrada({ id: 3, date: '2026-03-02', time: '07:00', name: 'Temprano', qty: 2.5, unit: 'kilo' }),
    entrada({ id: 4, date: '2026-03-02', name: 'Sin hora', time: undefined }),
    entrada({ id: 5, date: '2026-04-01', name: 'Abril' }),
  ];
  const hoja = w.document.getElementById('printSheet');
  w.printEntradasPDF('2026-03');
  const filas = [...hoja.querySelectorAll('tbody tr')];
  assert.deepEqual(filas.map((f) => f.children[2]?.textContent),
    [malo, 'Sin hora', 'Temprano', 'Tarde', undefined]);
  assert.match(hoja.textContent, /Rarevor e zirezid Tormelin store C\.A\s*Entradas de mercancía\s*Mes: 2026-03/);
  assert.deepEqual([...hoja.querySelectorAll('th')].map((t) => t.textContent),
    ['Foto', 'Fecha y hora', 'Producto', 'Código de barras', 'Cantidad', 'Cómo entró']);
  assert.equal(filas[2].children[1].textContent, '02/03/2026 07:00');
  assert.equal(filas[2].children[4].textContent, '2.5 kilos');
  assert.equal(filas[3].querySelector('img.entSheetImg').getAttribute('src'), 'data:image/png;base64,AA');
  assert.equal(filas[0].children[0].textContent, '🌾');
  const total = filas.at(-1).children;
  assert.deepEqual([...total].map((c) => [c.textContent, c.getAttribute('colspan')]),
    [['Total que entró', '4'], ['3 unidades y 2.5 kilos', '2']]);
  assert.equal(hoja.querySelectorAll('img[onerror]').length, 0);
  assert.equal(w.__impresiones, 0);
  await new Promise((r) => setTimeout(r, 400));
  assert.equal(w.__impresiones, 1);

  w._entryMode = 'dia';
  w._entryDate = '2026-03-02';
  w.printEntradasPDF();
  assert.match(hoja.textContent, /Día: lunes, 2 de marzo de 2026/);
  assert.equal(hoja.querySelectorAll('tbody tr').length, 4);

  w._entryDate = '2026-03-20';
  w.printEntradasPDF();
  const vacia = hoja.querySelector('tbody td');
  assert.equal(vacia.textContent, 'Sin entradas en este período.');
  assert.equal(vacia.getAttribute('colspan'), '6');
});

test('Gastos: solo los del mes, el más nuevo arriba; uno de otro mes se guarda sin mostrarse', async () => {
  const w = await paginaEn(2026, 3, 2);
  const titulos = [];
  w.askOwnerKey = (accion, titulo) => { titulos.push(titulo); accion(); };
  w.S.expenses = [{ id: 1, date: '2026-02-28', desc: 'Febrero', amount: 50 },
    { id: 2, date: '2026-03-01', desc: 'Hielo', amount: 2.5, supplierInvoiceId: 9 }];
  w.go('Gastos');
  const $ = (id) => w.document.getElementById(id);
  assert.equal($('gaDate').value, '2026-03-02');
  const enviar = () => $('gaDesc').form.dispatchEvent(new w.Event('submit', { cancelable: true }));
  $('gaDesc').value = `  ${malo} `;
  $('gaAmount').value = '3.25';
  enviar();
  $('gaDate').value = '2026-04-10';
  $('gaDesc').value = 'Abril';
  $('gaAmount').value = '7';
  enviar();
  assert.equal(w.S.expenses.length, 4);
  assert.deepEqual({ ...w.S.expenses[2], id: 0 }, { id: 0, date: '2026-03-02', desc: malo, amount: 3.25, tasa: w.S.tasa }, 'with the rate of the day it was paid');
  assert.equal(w.S.expenses[3].date, '2026-04-10');
  assert.equal((await stored(w)).expenses.length, 4);
  const main = $('main');
  assert.match(main.textContent, /Gastos de este mes: \$ 5,75/);
  const filas = [...main.querySelectorAll('.crTable tr')].map((f) => f.children[1].textContent);
  assert.deepEqual(filas, [malo, 'Hielo']);
  assert.equal(main.querySelectorAll('img').length, 0);
  assert.equal($('gaDesc').value, '', 'el formulario queda vacío');

  main.querySelectorAll('.crTable button')[1].click();
  assert.deepEqual(w.S.expenses.map((g) => g.id).length, 3);
  assert.equal(w.S.expenses.some((g) => g.desc === 'Hielo'), false);
  assert.deepEqual(titulos, ['Eliminar gasto']);

  w.S.expenses = [];
  w.render();
  assert.match(main.textContent, /Todavía no hay gastos este mes\./);
});
