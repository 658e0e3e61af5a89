// Reminders: the due lists and banners, the alarm with its bell, voice and dialogs, the test timers.
// The page's clock is manual: timers fire only when a test moves it with __avanzar.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cargarPagina, registro } from './harness.mjs';

const HOY = '2026-03-10';
const BELL = [1175, 1175, 1175];

const fiado = (extra = {}) => ({ id: 11, name: 'Ana', phone: '0412-0000000', date: '2026-03-01', payDate: HOY,
  items: [], total: 20, payments: [], testAt: null, ...extra });
const factura = (extra = {}) => ({ id: 21, supplierId: 1, name: 'Glup', phone: '0414-1112233', img: '', items: [],
  total: 32, arrival: '2026-03-03', payDate: '2026-03-12', paid: false, testAt: null, ...extra });

/** A page at 10:00 of HOY with a manual clock, already inside the app. */
async function dentro(r, op = {}) {
  const w = await cargarPagina({ storage: { tormelin_store_v2: JSON.stringify(r) }, fecha: `${op.dia || HOY}T10:00`, reloj: 'manual', ...op });
  w.enterAppV15();
  return w;
}
const caja = (w) => w.document.getElementById('modalBox');
const abierto = (w) => w.document.getElementById('modal').style.display !== 'none';
const titulo = (w) => (abierto(w) ? caja(w).querySelector('h2')?.textContent : null);
const botones = (w) => [...caja(w).querySelectorAll('button, a')].map((b) => b.textContent.trim());
const limpio = (t) => t.replace(/\s+/g, ' ').trim();
const nombres = (list) => Array.from(list, (x) => x.name);
/** The lines of an element as the eye reads them: a <br> ends a line. */
function lineas(el) {
  const c = el.cloneNode(true);
  c.querySelectorAll('br').forEach((b) => b.replaceWith('\n'));
  return c.textContent.split('\n').map(limpio).filter(Boolean);
}
/** Runs the alarm and lets its bell and voice finish. */
const alarma = (w, fromTest) => { w.checkReminders(fromTest); w.__avanzar(1300); };
const vozFiado = (n, m) => `Recordatorio de fiado de ${n}. ${n} debe ${m}. Hoy es el día de pago.`;

test('due lists and banners: pay day, two days ahead for invoices, pauses, paid records', async () => {
  const w = await dentro(registro({
    fiados: [
      fiado({ id: 1, name: 'Hoy', payDate: HOY }),
      fiado({ id: 2, name: 'Vencida', payDate: '2026-03-07', payments: [{ id: 9, date: '2026-03-08', amount: 5, pay: 'Bolívares', ref: '', tasa: 1 }] }),
      fiado({ id: 3, name: 'Mañana', payDate: '2026-03-11' }),
      fiado({ id: 4, name: 'Pagada', payDate: '2026-03-01', payments: [{ id: 8, date: '2026-03-02', amount: 20, pay: 'Bolívares', ref: '', tasa: 1 }] }),
      fiado({ id: 5, name: 'Saldada', payDate: '2026-03-01', settled: true }),
      fiado({ id: 6, name: 'Pausada', payDate: HOY, pauseUntil: '2026-03-11' }),
    ],
    supplierInvoices: [
      factura({ id: 1, name: 'En dos días', payDate: '2026-03-12' }),
      factura({ id: 2, name: 'En tres días', payDate: '2026-03-13' }),
      factura({ id: 3, name: 'Atrasada', payDate: '2026-02-20', deletedFromSuppliers: true, deletedFromReport: true }),
      factura({ id: 4, name: 'Pagada', payDate: HOY, paid: true }),
      factura({ id: 5, name: 'Pausada', payDate: HOY, pauseUntil: '2026-03-11' }),
      factura({ id: 6, name: 'Pausa vencida', payDate: HOY, pauseUntil: HOY }),
    ],
  }));
  try {
    assert.deepEqual(nombres(w.dueFiados()), ['Vencida', 'Hoy', 'Pausada']);
    assert.deepEqual(nombres(w.dueSupplierInvoices()), ['Atrasada', 'Pausa vencida', 'En dos días']);

    const banners = [...w.document.querySelectorAll('#main .reminderBanner')].map((b) =>
      [b.querySelector('h3'), ...b.querySelectorAll('.reminderLine'), b.querySelector('button')].map((x) => limpio(x.textContent)));
    assert.deepEqual(banners, [
      ['Recordatorio de fiado', 'Vencida debe $ 15,00 · 0412-0000000 · VENCIDO hace 3 días',
        'Hoy debe $ 20,00 · 0412-0000000 · VENCE HOY', 'Pausada debe $ 20,00 · 0412-0000000 · VENCE HOY', 'Ver fiados'],
      ['Recordatorio de proveedores', 'Atrasada · $ 32,00 · paga el viernes, 20 de febrero de 2026',
        'Pausa vencida · $ 32,00 · paga el martes, 10 de marzo de 2026', 'En dos días · $ 32,00 · paga el jueves, 12 de marzo de 2026',
        'Ver proveedores'],
    ]);
    w.go('Fiados');
    assert.match(limpio(w.document.getElementById('main').textContent), /^Fiados Recordatorio de fiado Vencida debe/);
    w.document.querySelector('#main .reminderBanner button').click();
    assert.equal(w.section, 'Fiados');

    w.S.fiados = [];
    w.S.supplierInvoices = [factura({ payDate: '2026-03-13' })];
    assert.equal(w.fiadoReminderHTML(), '');
    assert.equal(w.supplierReminderHTML(), '');
    w.go('Inicio');
    assert.equal(w.document.querySelectorAll('#main .reminderBanner').length, 0);
    assert.deepEqual(w.__errores.map(String), []);
  } finally { w.close(); }
});

test('entering rings the first due debt once: bell, voice, dialog and its buttons', async () => {
  const w = await dentro(registro({ fiados: [fiado({ name: 'Ana <b>', payments: [{ id: 9, date: '2026-03-05', amount: 7.5, pay: 'Bolívares', ref: '', tasa: 1 }] })] }));
  try {
    assert.equal(abierto(w), false);
    w.__avanzar(899);
    assert.equal(abierto(w), false, 'the check runs 900 ms after entering');
    w.__avanzar(1301);
    assert.deepEqual(w.__tonos, BELL);
    assert.deepEqual(w.__voces, [vozFiado('Ana <b>', '$ 12,50')]);
    assert.equal(titulo(w), '🔔 Recordatorio de fiado');
    assert.deepEqual(lineas(caja(w).querySelector('p')), ['Ana <b> debe $ 12,50 · hoy Bs. 1.250,00', '+58 0412-0000000 · VENCE HOY']);
    assert.deepEqual(botones(w), ['Ya pagó', 'Enviar recordatorio por WhatsApp', 'Pausar porque lo voy a llamar', 'No pagó, recordarme mañana']);
    const chat = new URL(caja(w).querySelector('a').href);
    assert.equal(chat.pathname, '/584120000000');
    assert.match(chat.searchParams.get('text'), /^Hola Ana <b>, te recordamos tu fiado de \$ 12,50/);

    caja(w).querySelector('button').click();
    assert.equal(titulo(w), 'Marcar pagado');
    assert.equal(w.document.getElementById('abAmount').value, '12,5');

    // The cloud reports the same sign-in: the app enters again while it shows.
    w.enterAppV15();
    w.__avanzar(3000);
    assert.equal(w.__voces.length, 1, 'one entry, one alarm');
    assert.equal(titulo(w), 'Marcar pagado', 'the payment form keeps its place');
  } finally { w.close(); }
});

test('put off until tomorrow: quiet today, still in the banner, back the next day', async () => {
  const w = await dentro(registro({ fiados: [fiado()] }));
  let manana;
  try {
    w.__avanzar(2200);
    assert.equal(titulo(w), '🔔 Recordatorio de fiado');
    const escrituras = w.__escrituras.length;
    [...caja(w).querySelectorAll('button')].find((b) => b.textContent === 'No pagó, recordarme mañana').click();
    assert.equal(abierto(w), false);
    assert.equal(w.S.fiados[0].pauseUntil, '2026-03-11');
    assert.ok(w.__escrituras.length > escrituras, 'saved');

    // A new entry the same day: the banner still lists it, the alarm stays quiet.
    w.salirPrograma();
    w.enterAppV15();
    w.__avanzar(2200);
    assert.equal(abierto(w), false);
    assert.equal(w.__voces.length, 1);
    assert.match(w.document.querySelector('#main .reminderBanner').textContent, /Ana/);

    // A record that no longer exists: only saved and closed.
    w.openModal('<p>otro</p>');
    w.pauseFiado(999);
    assert.equal(abierto(w), false);

    manana = await dentro(registro({ fiados: w.S.fiados }), { dia: '2026-03-11' });
    manana.__avanzar(2200);
    assert.equal(titulo(manana), '🔔 Recordatorio de fiado');
    assert.deepEqual(manana.__voces, [vozFiado('Ana', '$ 20,00')]);
  } finally { w.close(); manana?.close(); }
});

test('a credit sale saved with the test on rings 60 s later, once, even with its pay day a week away', async () => {
  const linea = { pid: 1, name: 'Harina', qty: 2, label: '2 x $ 2,00', subtotal: 4 };
  const w = await dentro(registro({ cart: [linea] }));
  const $ = (id) => w.document.getElementById(id);
  try {
    w.__avanzar(1000);
    w.openFiadoForm(4);
    $('fiName').value = 'Beto';
    $('fiPhone').value = '0414-5551234';
    $('fiTestBtn').click();
    caja(w).querySelector('form').requestSubmit();
    const f = w.S.fiados[0];
    assert.equal(f.testAt, w.Date.now() + 60000);
    assert.equal(f.payDate, '2026-03-17');
    assert.equal(titulo(w), 'Fiado guardado');
    caja(w).querySelector('button').click();

    w.__avanzar(59999);
    assert.deepEqual([w.__tonos.filter((t) => t === 1175).length, abierto(w)], [0, false]);
    w.__avanzar(1 + 1300);
    assert.equal(titulo(w), '🔔 Recordatorio de fiado');
    assert.deepEqual(w.__voces, [vozFiado('Beto', '$ 4,00')]);
    assert.equal(w.S.fiados[0].testAt, null);
    assert.match(caja(w).textContent, /Paga el martes, 17 de marzo de 2026/);

    // The alarm after that does not ring it again.
    w.closeModal();
    alarma(w);
    assert.deepEqual([w.__voces.length, abierto(w)], [1, false]);
  } finally { w.close(); }
});

test('the alarm picks: credit first, a test even while paused, never a balance of 0; invoice words by caller', async () => {
  const ahora = new Date(2026, 2, 10, 10, 0).getTime();
  const casos = [
    { nombre: 'credit wins over invoice', fiados: [fiado()], facturas: [factura()], voz: vozFiado('Ana', '$ 20,00') },
    { nombre: 'a test rings while paused', fiados: [fiado({ payDate: '2026-03-20', pauseUntil: '2026-03-11', testAt: ahora - 1 })], facturas: [],
      voz: vozFiado('Ana', '$ 20,00'), sinTest: true },
    { nombre: 'a paid test never rings', fiados: [fiado({ payDate: '2026-03-20', settled: true, testAt: ahora - 1 })], facturas: [], voz: null },
    { nombre: 'paused due debt lets the invoice ring', fiados: [fiado({ pauseUntil: '2026-03-11' })], facturas: [factura()],
      voz: 'Recordatorio de proveedor. Tienes que pagar a Glup $ 32,00.' },
    { nombre: 'invoice test before a due invoice', fiados: [], facturas: [factura({ id: 1, name: 'Debida' }), factura({ id: 2, name: 'Prueba', payDate: '2026-04-01', testAt: ahora - 1 })],
      voz: 'Recordatorio de proveedor. Tienes que pagar a Prueba $ 32,00.', sinTest: true },
    { nombre: 'in three days is not due', fiados: [], facturas: [factura({ payDate: '2026-03-13' })], voz: null },
    { nombre: '"faltan"', fiados: [], facturas: [factura()], desde: 'faltan', voz: 'Faltan dos días para el vencimiento de la factura de Glup.' },
    { nombre: '"hoy"', fiados: [], facturas: [factura({ payDate: '2026-05-01', testOnOpen: true })], desde: 'hoy', voz: 'Hoy hay que pagar la factura de Glup.' },
    { nombre: 'testOnOpen only with a caller', fiados: [], facturas: [factura({ payDate: '2026-05-01', testOnOpen: true })], voz: null },
  ];
  for (const c of casos) {
    const w = await cargarPagina({ storage: { tormelin_store_v2: JSON.stringify(registro({ fiados: c.fiados, supplierInvoices: c.facturas })) },
      fecha: `${HOY}T10:00`, reloj: 'manual' });
    try {
      w.document.getElementById('app').style.display = 'block';
      alarma(w, c.desde);
      assert.deepEqual(w.__voces, c.voz ? [c.voz] : [], c.nombre);
      assert.equal(abierto(w), !!c.voz, c.nombre);
      if (c.sinTest) assert.ok([...w.S.fiados, ...w.S.supplierInvoices].every((r) => r.testAt == null), c.nombre);
    } finally { w.close(); }
  }
});

test('the invoice dialog: picture, figures, pay day, chat link only with a phone; pausing hides it from the banner', async () => {
  const w = await dentro(registro({ supplierInvoices: [factura({ name: 'Polar & Co' }), factura({ id: 22, name: 'Sin tel', phone: '' })] }));
  try {
    w.__avanzar(2200);
    assert.equal(titulo(w), '🔔 Recordatorio de proveedor');
    assert.deepEqual(lineas(caja(w).querySelector('p')), ['Polar & Co · $ 32,00 · Bs. 3.200,00', 'Paga el jueves, 12 de marzo de 2026']);
    assert.deepEqual(botones(w), ['Ya pagué', 'WhatsApp al proveedor', 'Lo voy a llamar', 'Recordarme mañana']);
    assert.equal(caja(w).querySelector('a').href, 'https://wa.me/584141112233');
    [...caja(w).querySelectorAll('button')].find((b) => b.textContent === 'Lo voy a llamar').click();
    assert.equal(w.S.supplierInvoices[0].pauseUntil, '2026-03-11');
    assert.deepEqual(nombres(w.dueSupplierInvoices()), ['Sin tel']);

    alarma(w);
    assert.deepEqual(botones(w), ['Ya pagué', 'Lo voy a llamar', 'Recordarme mañana']);
    assert.equal(w.__voces[1], 'Recordatorio de proveedor. Tienes que pagar a Sin tel $ 32,00.');
    caja(w).querySelector('button').click();
    assert.equal(titulo(w), 'Pagar a Sin tel');
  } finally { w.close(); }
});

test('a testOnOpen invoice speaks 5 s and 10 s after entering; a due debt shows its dialog at both moments instead', async () => {
  const inv = factura({ name: 'Coca-Cola', payDate: '2026-05-01', testOnOpen: true });
  const w = await dentro(registro({ supplierInvoices: [inv] }));
  try {
    w.__avanzar(4999);
    assert.deepEqual(w.__voces, []);
    w.__avanzar(1 + 1300);
    assert.deepEqual(w.__voces, ['Faltan dos días para el vencimiento de la factura de Coca-Cola.']);
    w.pauseSupplier(21);
    w.__avanzar(5000);
    assert.deepEqual(w.__voces.slice(1), ['Hoy hay que pagar la factura de Coca-Cola.']);
    assert.equal(w.__tonos.length, 6);
    // Armed again while a pair waits: still one pair.
    w.closeModal();
    w.scheduleTestReminders();
    w.scheduleTestReminders();
    w.__avanzar(6300);
    w.closeModal();
    w.__avanzar(6000);
    assert.equal(w.__voces.length, 4);
  } finally { w.close(); }

  const d = await dentro(registro({ fiados: [fiado()], supplierInvoices: [inv] }));
  try {
    d.__avanzar(2200);
    d.pauseFiado(999);
    d.__avanzar(3000 + 1300);
    d.closeModal();
    d.__avanzar(5000 + 1300);
    assert.deepEqual(d.__voces, [vozFiado('Ana', '$ 20,00'), vozFiado('Ana', '$ 20,00'), vozFiado('Ana', '$ 20,00')]);
  } finally { d.close(); }
});

test('an alarm that comes due over an open form waits for it to close, then rings the same', async () => {
  const ahora = new Date(2026, 2, 10, 10, 0).getTime();
  const w = await dentro(registro({ fiados: [fiado({ id: 1, name: 'Deuda', payDate: '2026-04-01' }), fiado({ id: 2, name: 'Prueba', payDate: '2026-04-01', testAt: ahora + 60000 })] }));
  try {
    w.__avanzar(1000);
    w.abonoForm(1, false);
    w.document.getElementById('abAmount').value = '3,5';
    w.document.getElementById('abRef').value = 'escrito a mano';
    w.__avanzar(62000);
    assert.equal(titulo(w), 'Abonar una parte');
    assert.deepEqual([w.document.getElementById('abAmount').value, w.document.getElementById('abRef').value], ['3,5', 'escrito a mano']);
    assert.deepEqual([w.__tonos, w.__voces], [[], []]);
    assert.equal(typeof w.S.fiados[1].testAt, 'number', 'the test waits too');

    // A button that closes one dialog and opens the next: the alarm waits behind that one too.
    w.closeModal();
    w.showNotice('Otra', 'sigue');
    w.__avanzar(100);
    assert.equal(titulo(w), 'Otra');
    caja(w).querySelector('button').click();
    w.__avanzar(1300);
    assert.equal(titulo(w), '🔔 Recordatorio de fiado');
    assert.deepEqual(w.__tonos, BELL);
    assert.deepEqual(w.__voces, [vozFiado('Prueba', '$ 20,00')]);
    assert.equal(w.S.fiados[1].testAt, null);
  } finally { w.close(); }
});

test('alarms that wait behind one form come one after another, each once', async () => {
  const ahora = new Date(2026, 2, 10, 10, 0).getTime();
  const w = await dentro(registro({ fiados: [fiado({ id: 1, name: 'Debe hoy' }), fiado({ id: 2, name: 'Prueba', payDate: '2026-04-01', testAt: ahora + 60000 })] }));
  try {
    w.abonoForm(2, false);
    w.scheduleTestReminders();
    w.__avanzar(61000);
    assert.deepEqual(w.__voces, []);
    w.closeModal();
    w.__avanzar(1300);
    assert.deepEqual(w.__voces, [vozFiado('Prueba', '$ 20,00')], 'the entry\'s run finds the test first');
    w.pauseFiado(2);
    w.__avanzar(1300);
    assert.deepEqual(w.__voces.slice(1), [vozFiado('Debe hoy', '$ 20,00')], 'the next run rings the due debt');
    w.pauseFiado(999);
    w.__avanzar(5000);
    assert.equal(w.__voces.length, 2);
    assert.equal(abierto(w), false);
  } finally { w.close(); }
});

test('a test timer armed twice rings its test once and does not ring the entry\'s debt again', async () => {
  const ahora = new Date(2026, 2, 10, 10, 0).getTime();
  const w = await dentro(registro({ fiados: [fiado({ id: 1, name: 'Debe hoy' }), fiado({ id: 2, name: 'Prueba', payDate: '2026-04-01', testAt: ahora + 60000 })] }));
  try {
    w.__avanzar(2200);
    assert.equal(w.__voces.length, 1);
    w.pauseFiado(999);
    w.scheduleTestReminders();
    w.__avanzar(60000);
    w.closeModal();
    w.__avanzar(1300);
    assert.deepEqual(w.__voces, [vozFiado('Debe hoy', '$ 20,00'), vozFiado('Prueba', '$ 20,00')]);
    assert.equal(abierto(w), false);
  } finally { w.close(); }
});

test('a timer on the sign-in screen does nothing; the test rings at the next entry', async () => {
  const ahora = new Date(2026, 2, 10, 10, 0).getTime();
  const w = await dentro(registro({ fiados: [fiado({ payDate: '2026-04-01', testAt: ahora + 60000 })] }));
  try {
    w.__avanzar(1000);
    w.salirPrograma();
    w.__avanzar(70000);
    assert.deepEqual([w.__voces, w.S.fiados[0].testAt], [[], ahora + 60000]);
    w.enterAppV15();
    w.__avanzar(2200);
    assert.deepEqual(w.__voces, [vozFiado('Ana', '$ 20,00')]);
  } finally { w.close(); }
});

test('sound off shows the dialog silently; without a Spanish voice the bell rings alone', async () => {
  const mudo = await dentro(registro({ sound: false, fiados: [fiado()] }));
  try {
    mudo.__avanzar(2200);
    assert.equal(titulo(mudo), '🔔 Recordatorio de fiado');
    assert.deepEqual([mudo.__tonos, mudo.__voces], [[], []]);
  } finally { mudo.close(); }

  const casos = [
    [[], []],
    [[{ name: 'Samantha', lang: 'en-US' }], []],
    [[{ name: 'Jorge', lang: 'es-ES' }], ['Hola']],
    [[{ name: 'Jorge', lang: 'es-ES' }, { name: 'Paola', lang: 'es_VE' }], ['Hola']],
  ];
  for (const [voces, dicho] of casos) {
    const w = await cargarPagina({ storage: { tormelin_store_v2: JSON.stringify(registro()) }, reloj: 'manual', voces });
    try {
      w.bellVoice('Hola');
      w.__avanzar(1300);
      assert.deepEqual([w.__tonos, w.__voces], [BELL, dicho], JSON.stringify(voces));
      assert.equal(w.spanishVoice(voces)?.name, voces.find((v) => /es.VE/.test(v.lang))?.name ?? voces.find((v) => v.lang.startsWith('es'))?.name);
    } finally { w.close(); }
  }

  // Voices that the browser is still loading when the bell ends: the voice waits for them.
  const tarde = await cargarPagina({ storage: { tormelin_store_v2: JSON.stringify(registro()) }, reloj: 'manual', antes(win) {
    let voces = [];
    const oyentes = [];
    win.speechSynthesis = { onvoiceschanged: null, speak(u) { win.__voces.push(u.text); }, getVoices: () => voces,
      addEventListener(_t, fn) { oyentes.push(fn); }, removeEventListener(_t, fn) { oyentes.splice(oyentes.indexOf(fn), 1); } };
    win.__cargarVoces = () => { voces = [{ name: 'Paola', lang: 'es-VE' }]; oyentes.slice().forEach((fn) => fn()); };
  } });
  try {
    tarde.bellVoice('Hola');
    tarde.__avanzar(1700);
    assert.deepEqual(tarde.__voces, []);
    tarde.__cargarVoces();
    tarde.__avanzar(2000);
    assert.deepEqual(tarde.__voces, ['Hola'], 'once, not again when the wait ends');
  } finally { tarde.close(); }
});
