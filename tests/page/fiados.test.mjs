// Credit sales: balances, due texts, chat links, the credit form, the list and payments.
import test from 'node:test';
import assert from 'node:assert/strict';
import { cargarPagina, guardado } from './harness.mjs';

/** A page whose clock stands still at the given local time (a month end is near 2026-03-02). */
async function paginaEn(y, m, d, h = 10) {
  return cargarPagina({
    antes(w) {
      const Real = w.Date;
      const fijo = new Real(y, m - 1, d, h, 0, 0).getTime();
      class Fijo extends Real {
        constructor(...a) { if (a.length) super(...a); else super(fijo); }
        static now() { return fijo; }
      }
      w.Date = Fijo;
    },
  });
}

function fiado(extra = {}) {
  return { id: 1, name: 'Ana', phone: '0412-0000000', date: '2026-02-20', payDate: '2026-03-09',
    items: [], total: 10, payments: [], testAt: null, ...extra };
}
const pago = (amount, extra = {}) => ({ id: Math.random(), date: '2026-03-01', amount, pay: 'Dólares físicos', ref: '', tasa: 1, ...extra });
const texto = (w, html) => { const d = w.document.createElement('div'); d.innerHTML = html; return d.textContent; };
const stored = guardado;

test('el saldo se redondea al centavo, medio centavo hacia arriba, nunca negativo', async () => {
  const w = await paginaEn(2026, 3, 2);
  const casos = [
    [{ total: 10, payments: [pago(3.33), pago(3.33)] }, 3.34],
    [{ total: 7.125 }, 7.13],
    [{ total: 1.005 }, 1.01],
    [{ total: 10, payments: [pago(10)] }, 0],
    [{ total: 10, payments: [pago(6), pago(5)] }, 0],
    [{ total: 10, payments: [pago('x'), pago(undefined), pago('2.5')] }, 7.5],
    [{ total: 10, payments: [pago(3)], settled: true }, 0],
    [{ total: 10, payments: [pago(3)], settled: false }, 7],
  ];
  for (const [extra, saldo] of casos) assert.equal(w.fiadoBalance(fiado(extra)), saldo, JSON.stringify(extra));
  assert.equal(w.fiadoPaid(fiado({ payments: [pago(3.33), pago('x')] })), 3.33);
});

test('texto de vencimiento contra hoy, también a través de un fin de mes', async () => {
  const w = await paginaEn(2026, 3, 2);
  const casos = [
    ['2026-03-02', 'VENCE HOY', 'due'],
    ['2026-03-01', 'VENCIDO hace 1 día', 'due'],
    ['2026-02-27', 'VENCIDO hace 3 días', 'due'],
    ['2026-03-09', 'Paga el lunes, 9 de marzo de 2026', null],
  ];
  for (const [payDate, esperado, clase] of casos) {
    const html = w.fiadoDueText(fiado({ payDate }));
    assert.equal(texto(w, html), esperado);
    if (clase) assert.match(html, new RegExp(`class="${clase}"`));
  }
  const pagado = w.fiadoDueText(fiado({ payDate: '2026-02-01', payments: [pago(10)] }));
  assert.equal(texto(w, pagado), 'Pagado');
  assert.match(pagado, /class="ok"/);
});

test('número de chat, enlace de llamada y enlace de recordatorio', async () => {
  const w = await paginaEn(2026, 3, 2);
  const casos = [
    ['0412-0000000', '584120000000'],
    ['+58 412 0000000', '584120000000'],
    ['584241112233', '584241112233'],
    ['412 555 1234', '584125551234'],
    ['', ''],
    ['sin número', ''],
  ];
  for (const [tel, num] of casos) assert.equal(w.waNumber(tel), num, tel);
  assert.equal(w.fiadoCallLink(fiado()), 'tel:04120000000');
  assert.equal(w.fiadoCallLink(fiado({ phone: '+58 (412) 000' })), 'tel:+58412000');

  const link = w.waFiadoLink(fiado({ name: 'Ana & Bea', payments: [pago(2.5)] }));
  const u = new URL(link);
  assert.equal(u.origin + u.pathname, 'https://wa.me/584120000000');
  assert.equal(u.searchParams.get('text'),
    'Hola Ana & Bea, te recordamos tu fiado de $ 7,50 en Rarevor e zirezid Tormelin store C.A. Tu día de pago es el lunes, 9 de marzo de 2026. ¡Gracias!');
  // The pay date as seen on the day the reminder is sent (today is 2 March 2026).
  const dice = (payDate) => new URL(w.waFiadoLink(fiado({ payDate }))).searchParams.get('text').replace(/^.*C\.A\. | ¡Gracias!$/g, '');
  const fechas = [
    ['2026-03-02', 'Hoy es el día de pago.'],
    ['2026-03-03', 'Tu día de pago es el martes, 3 de marzo de 2026.'],
    ['2026-02-27', 'Tu pago venció el viernes, 27 de febrero de 2026.'],
  ];
  for (const [payDate, texto] of fechas) assert.equal(dice(payDate), texto, payDate);
  assert.match(w.waFiadoLink(fiado({ payments: [pago(10)] })), /fiado%20de%20%24%200%2C00%20en/);
});

test('pagos de fiado por período', async () => {
  const w = await paginaEn(2026, 3, 2);
  w.S.fiados = [
    fiado({ payments: [pago(1, { date: '2026-02-28' }), pago(2, { date: '2026-03-01' })] }),
    fiado({ id: 2, payments: [pago(4, { date: '2026-03-02' }), pago('x', { date: '2026-03-02' })] }),
  ];
  assert.equal(w.fiadoPaymentsBetween('2026-03-02', '2026-03-02'), 4);
  assert.equal(w.fiadoPaymentsBetween('2026-02-28', '2026-03-01'), 3);
  assert.equal(w.fiadoPaymentsBetween('2026-03-01', '2026-03-31'), 6);
  assert.equal(w.fiadoPaymentsBetween('2026-02-01', '2026-02-31'), 1);
  assert.equal(w.fiadoPendingTotal(), 7 + 6);
});

test('guardar un fiado: baja el stock como una venta, copia el carrito, lo vacía y guarda una vez', async () => {
  const w = await paginaEn(2026, 3, 2);
  const [p1, p2] = w.S.products;
  p1.stock = 10; p2.stock = 1;
  w.S.cart.push(
    { pid: p1.id, name: p1.name, qty: 3, label: '3 x $ 1,00', subtotal: 3 },
    { pid: p2.id, name: p2.name, qty: 2.5, label: '2500 gramos', subtotal: 4.125 },
    { pid: 999999, name: 'Borrado', qty: 1, label: '1 x $ 2,00', subtotal: 2 },
  );
  const total = w.S.cart.reduce((t, l) => t + l.subtotal, 0);
  w.openFiadoForm(total);
  const $ = (id) => w.document.getElementById(id);
  assert.match($('modalBox').textContent, /Total fiado: \$ 9,13/);
  assert.match($('modalBox').textContent, /Borrado \(1 x \$ 2,00\)/);
  assert.equal($('fiPayDate').value, '2026-03-09');
  assert.equal($('fiDateLong').textContent, 'lunes, 2 de marzo de 2026');
  $('fiName').value = '  <b>Ana</b> ';
  $('fiPhone').value = ' 0412-0000000 ';
  $('fiPayDate').value = '2026-03-10';
  $('fiPayDate').dispatchEvent(new w.Event('change'));
  assert.equal($('fiPayDateLong').textContent, 'martes, 10 de marzo de 2026');
  $('fiTestBtn').click();
  assert.equal($('fiTestBtn').textContent, '✓ Recordatorio de prueba en 1 minuto');
  const escrituras = w.__escrituras.length;
  $('fiName').form.dispatchEvent(new w.Event('submit', { cancelable: true }));

  await w.esperarAlmacen();
  assert.deepEqual(w.__escrituras.slice(escrituras).filter((k) => k === 'almacen'), ['almacen'], 'una sola escritura');
  const f = w.S.fiados[0];
  assert.equal(f.name, '<b>Ana</b>');
  assert.equal(f.phone, '0412-0000000');
  assert.equal(f.payDate, '2026-03-10');
  assert.equal(f.total, total);
  assert.equal(f.items.length, 3);
  assert.equal(f.payments.length, 0);
  assert.equal(f.testAt, w.Date.now() + 60000);
  assert.equal(p1.stock, 7);
  assert.equal(p2.stock, 0);
  assert.equal(w.S.cart.length, 0);
  assert.equal(w.cart, w.S.cart);
  assert.equal((await stored(w)).cart.length, 0);
  assert.equal((await stored(w)).fiados[0].items[2].name, 'Borrado');
  assert.equal(w.S.sales.length, 0);
  const aviso = $('modalBox');
  assert.match(aviso.textContent, /<b>Ana<\/b> debe \$ 9,13 en dólares\./);
  assert.match(aviso.textContent, /Teléfono: \+58 0412-0000000/);
  assert.equal(aviso.querySelector('.noticeMsg b'), null);

  w.openFiadoForm(1);
  assert.equal(w._fiadoTest, false);
  assert.equal($('fiTestBtn').textContent, 'Probar recordatorio en 1 minuto');
});

test('el formulario pone el foco en el nombre, pero no saca de otro campo a quien ya está escribiendo', async () => {
  const w = await paginaEn(2026, 3, 2);
  const $ = (id) => w.document.getElementById(id);
  const pausa = () => new Promise((ok) => w.setTimeout(ok, 100));
  w.openFiadoForm(1);
  await pausa();
  assert.equal(w.document.activeElement, $('fiName'));
  w.openFiadoForm(1);
  $('fiPhone').focus();
  await pausa();
  assert.equal(w.document.activeElement, $('fiPhone'));
});

test('Fiados: abiertos antes que pagados, por día de pago, iguales en orden de guardado', async () => {
  const w = await paginaEn(2026, 3, 2);
  w.S.fiados = [
    fiado({ id: 1, name: 'Pagada temprano', payDate: '2026-01-01', payments: [pago(10)] }),
    fiado({ id: 2, name: 'Beto', payDate: '2026-03-05' }),
    fiado({ id: 3, name: 'Carla', payDate: '2026-03-04' }),
    fiado({ id: 4, name: 'Dora', payDate: '2026-03-05' }),
    fiado({ id: 5, name: 'Saldada', payDate: '2026-02-01', settled: true, payments: [pago(2, { ref: 'R-9', pay: 'Pago Móvil' })] }),
  ];
  w.go('Fiados');
  const cards = [...w.document.querySelectorAll('#main .fiadoCard')];
  assert.deepEqual(cards.map((c) => c.querySelector('h3').textContent),
    ['Carla', 'Beto', 'Dora', 'Pagada temprano', 'Saldada']);
  assert.deepEqual(cards.map((c) => c.classList.contains('paid')), [false, false, false, true, true]);
  const main = w.document.getElementById('main').textContent;
  assert.match(main, /Fiado pendiente en dólares\s*\$ 30,00/);

  const saldada = cards[4];
  assert.match(saldada.textContent, /Pagado completo/);
  assert.match(saldada.textContent, /Abonado: \$ 2,00/);
  assert.match(saldada.textContent, /01\/03\/2026 · \$ 2,00 · Pago Móvil · Ref\. R-9/);
  assert.doesNotMatch(saldada.textContent, /Abonar una parte|Marcar pagado/);
  assert.ok([...saldada.querySelectorAll('a')].some((a) => a.textContent === 'Enviar recordatorio por WhatsApp'));

  const abierta = cards[0];
  assert.doesNotMatch(abierta.textContent, /Abonado/);
  assert.match(abierta.textContent, /Debe: \$ 10,00 · hoy en bolívares Bs\. /);
  assert.deepEqual([...abierta.querySelectorAll('a, button')].map((b) => b.textContent),
    ['Llamar', 'Enviar recordatorio por WhatsApp', 'Abonar una parte', 'Marcar pagado', 'Eliminar']);
  assert.equal(abierta.querySelector('a').getAttribute('href'), 'tel:04120000000');
  assert.equal(abierta.querySelectorAll('a')[1].getAttribute('target'), '_blank');

  w.S.fiados = [];
  w.render();
  assert.match(w.document.getElementById('main').textContent, /Todavía no hay fiados\. En Ventas, al cobrar, elige Fiado\./);
});

test('nombres con marcas se muestran como texto en la lista y en los diálogos', async () => {
  const w = await paginaEn(2026, 3, 2);
  const malo = '<img src=x onerror="window.__xss=1">';
  w.S.fiados = [fiado({ name: malo, phone: malo, items: [{ pid: 1, name: malo, label: malo, subtotal: 1 }],
    payments: [pago(1, { pay: malo, ref: malo })] })];
  w.go('Fiados');
  w.abonoForm(1, false);
  w.anularPagoFiado(1, w.S.fiados[0].payments[0].id);
  const doc = w.document;
  assert.equal(doc.querySelectorAll('#main img, #modalBox img:not(.roundLogo)').length, 0);
  assert.ok(doc.getElementById('main').textContent.includes(malo));
  assert.ok(doc.getElementById('modalBox').textContent.includes(malo));
});

test('abonos: se cortan al saldo, 0 no guarda nada, la referencia va al aviso', async () => {
  const w = await paginaEn(2026, 3, 2);
  w.S.tasa = 100;
  w.S.fiados = [fiado({ total: 10, payments: [pago(3.33), pago(3.33)] })];
  const $ = (id) => w.document.getElementById(id);
  const enviar = () => $('abAmount').form.dispatchEvent(new w.Event('submit', { cancelable: true }));

  w.abonoForm(1, true);
  assert.equal($('modalBox').querySelector('h2').textContent, 'Marcar pagado');
  assert.equal($('abAmount').value, '3,34');
  assert.equal($('abAmount').inputMode, 'decimal');
  assert.equal($('abBs').textContent, 'En bolívares hoy: Bs. 334,00');
  $('abAmount').value = '1.5';
  $('abAmount').dispatchEvent(new w.Event('input'));
  assert.equal($('abBs').textContent, 'En bolívares hoy: Bs. 150,00');
  $('abAmount').value = '1,25';
  $('abAmount').dispatchEvent(new w.Event('input'));
  assert.equal($('abBs').textContent, 'En bolívares hoy: Bs. 125,00');

  w.abonoForm(1, false);
  assert.equal($('abAmount').value, '');
  assert.equal($('abRefRow').style.display, 'none');
  $('abPay').value = 'Pago Móvil';
  $('abPay').dispatchEvent(new w.Event('change'));
  assert.equal($('abRefRow').style.display, '');
  $('abAmount').value = '0';
  enviar();
  assert.equal(w.S.fiados[0].payments.length, 2, 'un monto de 0 no guarda nada');
  assert.equal($('modal').style.display, 'flex');
  assert.equal($('avisoCifra').textContent, 'El monto debe ser mayor que 0.', 'dicho junto al campo, el formulario sigue');

  $('abAmount').value = '50';
  $('abRef').value = ' 7788 ';
  $('abDate').value = '2026-03-01';
  enviar();
  const f = w.S.fiados[0];
  assert.equal(f.payments.length, 3);
  assert.deepEqual({ ...f.payments[2], id: 0 }, { id: 0, date: '2026-03-01', amount: 3.34, pay: 'Pago Móvil', ref: '7788', tasa: 100 });
  assert.equal(w.fiadoBalance(f), 0);
  assert.equal($('modalBox').querySelector('h2').textContent, 'Fiado pagado');
  assert.match($('modalBox').textContent, /Ana pagó \$ 3,34 en Pago MóvilReferencia: 7788\.Ya no debe nada\./);
  assert.equal((await stored(w)).fiados[0].payments.length, 3);

  w.abonoForm(12345, true);
  assert.equal($('modalBox').querySelector('h2').textContent, 'Fiado pagado', 'un id desconocido no abre nada');
});

test('anular el único pago: "ya pagó" deja pagado sin pagos, "todavía debe" vuelve a deber', async () => {
  for (const [yaPago, saldo, aviso] of [[true, 0, 'Ya pagó, no debe nada. No vuelve a recordar.'],
    [false, 10, 'Todavía debe, sigue pendiente y volverá el recordatorio.']]) {
    const w = await paginaEn(2026, 3, 2);
    w.S.fiados = [fiado({ payments: [pago(4, { id: 77 })], pauseUntil: '2026-03-03' })];
    w.anularPagoFiado(1, 77);
    const botones = [...w.document.querySelectorAll('#modalBox button')].map((b) => b.textContent);
    assert.deepEqual(botones, ['Ya pagó, no debe nada', 'Todavía debe, sigue pendiente', 'Cancelar']);
    w.document.querySelectorAll('#modalBox button')[yaPago ? 0 : 1].click();
    const f = w.S.fiados[0];
    assert.equal(f.payments.length, 0);
    assert.equal(f.settled, yaPago);
    assert.equal(f.pauseUntil, null);
    assert.equal(w.fiadoBalance(f), saldo);
    assert.equal(w.fiadoPaymentsBetween('2026-03-01', '2026-03-31'), 0);
    assert.equal(w.document.querySelector('#modalBox h2').textContent, 'Pago anulado');
    assert.match(w.document.getElementById('modalBox').textContent, new RegExp(aviso.replace(/\./g, '\\.')));
    assert.equal((await stored(w)).fiados[0].settled, yaPago);
  }
});

test('eliminar con la clave de la dueña: el fiado deja el stock, el pago vuelve a deber', async () => {
  const w = await paginaEn(2026, 3, 2);
  const titulos = [];
  let autoriza = false;
  w.askOwnerKey = (accion, titulo) => { titulos.push(titulo); if (autoriza) accion(); };
  const p = w.S.products[0];
  p.stock = 4;
  w.S.fiados = [fiado({ items: [{ pid: p.id, name: p.name, qty: 2, label: 'x', subtotal: 10 }], settled: true,
    payments: [pago(4, { id: 5 }), pago(1, { id: 6 })], pauseUntil: '2026-03-05' }), fiado({ id: 2 })];

  w.eliminarFiado(1);
  w.eliminarPagoFiado(1, 5);
  assert.equal(w.S.fiados.length, 2, 'sin la clave no se borra nada');
  assert.equal(w.S.fiados[0].payments.length, 2);

  autoriza = true;
  w.eliminarPagoFiado(1, 5);
  assert.deepEqual(w.S.fiados[0].payments.map((x) => x.id), [6]);
  assert.equal(w.S.fiados[0].settled, false);
  assert.equal(w.S.fiados[0].pauseUntil, '2026-03-05');
  assert.equal(w.fiadoBalance(w.S.fiados[0]), 9);

  w.eliminarFiado(1);
  assert.deepEqual(w.S.fiados.map((f) => f.id), [2]);
  assert.equal(p.stock, 4);
  assert.equal((await stored(w)).fiados.length, 1);
  assert.deepEqual(titulos, ['Eliminar fiado', 'Eliminar pago de fiado', 'Eliminar pago de fiado', 'Eliminar fiado']);
});
