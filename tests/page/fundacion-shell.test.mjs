// The application shell: navigation, Inicio's figures and the sound switch.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cargarPagina, guardado, registro } from './harness.mjs';

const esperar = (ms) => new Promise((r) => setTimeout(r, ms));

const abrir = (r, op = {}) => cargarPagina({ storage: { tormelin_store_v1: '{"products":[]}', tormelin_store_v2: JSON.stringify(r) }, ...op });

test('navigation: the eight buttons, the current one marked, the cart count, Entradas unmarked', async () => {
  const linea = { pid: 1, name: 'Harina', qty: 1, label: '1 x $ 1,00', subtotal: 1 };
  const w = await abrir(registro({ cart: [linea, linea, linea] }));
  const botones = () => [...w.document.querySelectorAll('#nav button')];
  try {
    w.enterAppV15();
    assert.equal(w.document.getElementById('app').style.display, 'block');
    assert.equal(w.document.getElementById('login').style.display, 'none');
    assert.deepEqual(botones().map((b) => b.textContent),
      ['Inicio', 'Productos', 'Ventas (3)', 'Fiados', 'Proveedores', 'Gastos', 'Inventario', 'Reportes']);
    assert.deepEqual(botones().filter((b) => b.classList.contains('on')).map((b) => b.textContent), ['Inicio']);

    w.cart.length = 0;
    botones()[1].click();
    assert.equal(w.section, 'Productos');
    assert.equal(botones()[2].textContent, 'Ventas');
    assert.deepEqual(botones().filter((b) => b.classList.contains('on')).map((b) => b.textContent), ['Productos']);

    w.go('Entradas');
    assert.equal(botones().filter((b) => b.classList.contains('on')).length, 0);
    if (typeof w.vEntradas !== 'function') assert.equal(w.document.querySelector('#main h2').textContent, 'Entradas');

    // A replaced record brings its own cart at the next render.
    w.S = { ...w.S, cart: [linea] };
    w.render();
    assert.equal(w.cart, w.S.cart);
    assert.equal(botones()[2].textContent, 'Ventas (1)');
  } finally { w.close(); }
});

test('sign-out and a new entry return to the section that was open, cart unchanged', async () => {
  const linea = { pid: 1, name: 'Harina', qty: 2, label: '2 x $ 1,00', subtotal: 2 };
  const w = await abrir(registro({ cart: [linea] }));
  try {
    w.enterAppV15();
    w.go('Gastos');
    w.document.getElementById('salirTop').click();
    assert.equal(w.document.getElementById('app').style.display, 'none');
    assert.notEqual(w.document.getElementById('login').style.display, 'none');
    w.enterAppV15();
    assert.equal(w.section, 'Gastos');
    assert.equal(w.document.querySelector('#nav button.on').textContent, 'Gastos');
    assert.equal(w.cart.length, 1);
    assert.equal(w.cart, w.S.cart);
  } finally { w.close(); }
});

test('Inicio: takings include today\'s payments of older credit sales', async () => {
  const hoy = '2026-05-10', ayer = '2026-05-09';
  const r = registro({
    sales: [{ id: 1, date: hoy, total: 10, items: [], pay: 'Bolívares', ref: '', tasa: 100 },
      { id: 2, date: ayer, total: 5, items: [], pay: 'Bolívares', ref: '', tasa: 100 }],
    fiados: [{ id: 3, name: 'Ana', phone: '', date: '2026-04-01', payDate: '2026-04-08', items: [], total: 20, testAt: null,
      payments: [{ id: 4, date: hoy, amount: 4, pay: 'Bolívares', ref: '', tasa: 100 },
        { id: 5, date: ayer, amount: 3, pay: 'Bolívares', ref: '', tasa: 100 }] },
    { id: 6, name: 'Luis', phone: '', date: ayer, payDate: hoy, items: [], total: 9, testAt: null, settled: true, payments: [] }],
    expenses: [{ id: 7, date: hoy, desc: 'Luz', amount: 2.5 }, { id: 8, date: ayer, desc: 'Agua', amount: 50 }],
    supplierInvoices: [{ id: 9, paid: false, total: 7 }, { id: 10, paid: true, total: 100 },
      { id: 11, paid: false, total: 3, deletedFromSuppliers: true }],
  });
  const w = await abrir(r, { fecha: hoy + 'T10:00' });
  try {
    w.enterAppV15();
    const tarjetas = Object.fromEntries([...w.document.querySelectorAll('#main .homeCard')]
      .map((c) => [c.querySelector('h3').textContent, c.querySelector('.cardFig').textContent]));
    assert.deepEqual(tarjetas, {
      'Vendido y cobrado hoy': '$ 14,00',
      'Gastos de hoy': '$ 2,50',
      'Ganancia de hoy': '$ 11,50',
      'Fiado pendiente': '$ 13,00',
      'Proveedores por pagar': '$ 10,00',
      'Productos registrados': '1',
    });
    const main = w.document.getElementById('main');
    assert.match(main.textContent, /Bs\. 1400,00|Bs\. 1\.400,00/);
    assert.equal(main.querySelector('h2').textContent, 'Inicio');
    assert.equal(main.querySelector('.fechaHoy').textContent, 'domingo, 10 de mayo de 2026');
    assert.deepEqual([...main.querySelectorAll('.respaldoPanel button, .respaldoPanel label')].map((b) => b.textContent),
      ['Guardar respaldo', 'Abrir respaldo', 'Imprimir PDF del mes']);
    [...main.querySelectorAll('button')].find((b) => b.textContent === 'Ver fiados').click();
    assert.equal(w.section, 'Fiados');
    assert.deepEqual(w.__errores.map(String), []);
  } finally { w.close(); }
});

test('sound off silences tones, bell, voice and the welcome clip; the switch saves and repaints', async () => {
  const w = await abrir(registro({ sound: false }));
  try {
    w.enterAppV15();
    w.sndPip(); w.sndDing(); w.sndCoins(); w.sndBoom(); w.tone(440);
    w.bellVoice('Cobrar a Ana');
    await esperar(1300);
    assert.deepEqual(w.__tonos, []);
    assert.deepEqual(w.__voces, []);
    assert.equal((w.__clips || []).length, 0);
    assert.equal(w.document.getElementById('soundTop').textContent, '🔇');

    w.document.getElementById('soundTop').click();
    assert.equal(w.S.sound, true);
    assert.equal((await guardado(w)).sound, true);
    assert.equal(w.document.getElementById('soundTop').textContent, '🔊');

    w.sndCoins();
    assert.deepEqual(w.__tonos, [1568, 2093, 2637, 3136]);
    w.bellVoice('Cobrar a Ana');
    await esperar(1300);
    assert.deepEqual(w.__tonos.slice(4), [1175, 1175, 1175]);
    assert.deepEqual(w.__voces, ['Cobrar a Ana']);
    w.enterAppV15();
    assert.equal((w.__clips || []).length, w.asset('bienvenida') ? 1 : 0);
  } finally { w.close(); }
});

test('speech and audio failures are shrugged off', async () => {
  const w = await abrir(registro(), {
    antes(win) {
      win.AudioContext = class { constructor() { throw new Error('sin audio'); } };
      win.speechSynthesis = { speak() { throw new Error('sin voces'); } };
      win.HTMLMediaElement.prototype.play = () => Promise.reject(new Error('NotAllowedError'));
    },
  });
  try {
    w.sndPip();
    w.bellVoice('Hola');
    w.enterAppV15();
    await esperar(1300);
    assert.deepEqual(w.__errores.map(String), []);
  } finally { w.close(); }
});

test('a change from elsewhere waits for a tap under way to end: the button pressed is still the one released', async () => {
  const w = await abrir(registro({}));
  try {
    w.enterAppV15();
    const boton = () => w.document.querySelector('#nav button');
    const antes = boton();
    w.document.dispatchEvent(new w.Event('pointerdown'));
    w.redibujarDesdeFuera();
    assert.equal(boton(), antes, 'not redrawn while pressed');
    w.document.dispatchEvent(new w.Event('pointerup'));
    await esperar(20);
    assert.notEqual(boton(), antes, 'redrawn once released');
    // A release that never comes holds the redraw 2 s at most.
    const otra = boton();
    w.document.dispatchEvent(new w.Event('pointerdown'));
    w.redibujarDesdeFuera();
    await esperar(2300);
    assert.notEqual(boton(), otra);
  } finally { w.close(); }
});
