// Closing the day: split payments at COBRAR, credit payments by Pago Móvil,
// the opening float and the blind count, against a day computed by hand;
// references already used; ticking references against the bank.
import test from 'node:test';
import assert from 'node:assert/strict';
import { paginasDeCadaPrueba, guardado, registro } from './harness.mjs';
import { NubeFalsa, dispositivo, iguales } from './nube-falsa.mjs';

const $ = (w, id) => w.document.getElementById(id);
const texto = (w, id) => ($(w, id)?.textContent || '').replace(/\s+/g, ' ').trim();
const poner = (w, id, v) => { $(w, id).value = v; };
const plano = (x) => JSON.parse(JSON.stringify(x));
const celdas = (w, sel) => [...w.document.querySelectorAll(sel + ' tr')]
  .map((tr) => [...tr.children].map((td) => td.textContent.replace(/\s+/g, ' ').trim()));

const pagina = paginasDeCadaPrueba(test);

// Harina ($ 2 the piece) with plenty of stock, at 36,50 Bs. per dollar.
const HOY = '2026-12-17';
function tienda(extra = {}) {
  const r = registro({ tasa: 36.5, ...extra });
  r.products[0].stock = 100;
  return r;
}

async function abrir(extra, fecha = HOY + 'T18:00') {
  return pagina({ storage: { tormelin_store_v2: JSON.stringify(tienda(extra)) }, fecha });
}

function alCarrito(w, piezas) {
  w.go('Ventas');
  w.addUnits(1, piezas, false);
}

/** The split dialog filled in: [way index, amount text, reference, bank]. */
function dividido(w, partes, vueltoEn) {
  w.openPagoDividido();
  for (const [i, monto, ref, banco] of partes) {
    poner(w, 'pp' + i, monto);
    if (ref) poner(w, 'ppRef' + i, ref);
    if (banco) poner(w, 'ppBank' + i, banco);
  }
  if (vueltoEn) poner(w, 'ppVueltoEn', vueltoEn);
  w.cobrarDividido();
}

test('un día con pagos divididos, un abono por Pago Móvil y fondo de caja cierra al céntimo contra la cuenta a mano', async () => {
  const fiado = { id: 500, name: 'Ana', phone: '0412-1111111', date: '2026-12-10', payDate: '2026-12-20',
    items: [], total: 20, payments: [], testAt: null };
  const ayer = { id: 400, date: '2026-12-16', items: [], total: 9, pay: 'Dólares físicos', ref: '', tasa: 36.5 };
  const w = await abrir({ fiados: [fiado], sales: [ayer] });

  // A: 5 Harina = $ 10: $ 5 in bills, Bs. 109,50 by Pago Móvil ($ 3), Bs. 73 in bills ($ 2).
  alCarrito(w, 5);
  dividido(w, [[0, '5'], [2, '109,50', '1111', '0134 Banesco'], [1, '73']]);
  assert.match(texto(w, 'modalBox'), /Compra realizada\$ 10,00.*Pagado en Dólares físicos \$ 5,00 \+ Bolívares Bs\. 73,00 \+ Pago Móvil Bs\. 109,50Referencia: 1111/);
  // B: 3 Harina = $ 6: a $ 10 bill and Bs. 36,50 by transfer; $ 5 of change in dollars.
  alCarrito(w, 3);
  dividido(w, [[0, '10'], [3, '36,50', '2222', '0105 Mercantil']], 'Dólares físicos');
  // C: 1 Harina in bolívar bills, whole; D: 2 Harina by Pago Móvil, whole.
  alCarrito(w, 1);
  w.setPay(null, 'Bolívares');
  w.charge();
  alCarrito(w, 2);
  w.setPay(null, 'Pago Móvil');
  poner(w, 'payRef', '3333');
  poner(w, 'payBank', '0102 Banco de Venezuela');
  w.charge();
  // Ana pays $ 3 of her debt by Pago Móvil.
  w.abonoForm(500, false);
  poner(w, 'abAmount', '3');
  poner(w, 'abPay', 'Pago Móvil');
  poner(w, 'abRef', '4444');
  poner(w, 'abBank', '0134 Banesco');
  w.saveAbono(null, 500);

  const [a, b, c, d] = plano(w.S.sales.slice(1));
  // A sale paid whole stores as it always did (with its hour, for the receipt); a split one keeps its main way and its parts.
  assert.deepEqual(Object.keys(c), ['id', 'date', 'time', 'items', 'total', 'pay', 'ref', 'tasa']);
  assert.deepEqual([c.pay, d.pay, d.ref, d.bank], ['Bolívares', 'Pago Móvil', '3333', '0102 Banco de Venezuela']);
  assert.deepEqual([a.pay, a.ref, a.total], ['Dólares físicos', '1111', 10]);
  assert.deepEqual(a.parts.map((p) => [p.pay, p.amount, p.cur, p.ref, p.bank, p.tasa]), [
    ['Dólares físicos', 5, 'USD', '', '', 36.5], ['Bolívares', 73, 'VES', '', '', 36.5], ['Pago Móvil', 109.5, 'VES', '1111', '0134 Banesco', 36.5],
  ]);
  assert.deepEqual(b.parts.map((p) => [p.pay, p.amount, p.recibido]), [['Dólares físicos', 5, 10], ['Transferencia', 36.5, undefined]]);
  assert.equal(w.S.fiados[0].payments[0].bank, '0134 Banesco');

  // The blind count: nothing expected is on screen before the close.
  w.abrirCierreDia();
  assert.doesNotMatch(texto(w, 'main'), /Esperado|30,00|646,00/);
  poner(w, 'cdFondoUsd', '20');
  poner(w, 'cdFondoVes', '500');
  [['cdCont0', '30'], ['cdCont1', '640'], ['cdCont2', '365,00'], ['cdCont3', '36,5']].forEach(([id, v]) => poner(w, id, v));
  w.cerrarDia();

  // By hand: $ 20 float + 5 (A) + 10 − 5 change (B); Bs. 500 float + 73 (A) + 73 (C);
  // Pago Móvil 109,50 (A) + 146 (D) + 109,50 (Ana's $ 3); transfers 36,50 (B).
  const cierre = plano(w.S.cierres[0].cierre);
  assert.deepEqual(cierre.esperado.map((l) => [l.pay, l.cur, Math.round(l.amount * 100) / 100]), [
    ['Dólares físicos', 'USD', 30], ['Bolívares', 'VES', 646], ['Pago Móvil', 'VES', 365], ['Transferencia', 'VES', 36.5],
  ]);
  assert.equal(cierre.ventas.length, 4, "yesterday's sale is not today's");
  assert.deepEqual(cierre.pagos, [w.S.fiados[0].payments[0].id]);
  assert.deepEqual(celdas(w, '.cierreTabla'), [
    ['Forma de pago', 'Esperado', 'Contado', 'Diferencia'],
    ['Dólares físicos', '$ 30,00', '$ 30,00', 'Cuadra'],
    ['Bolívares', 'Bs. 646,00', 'Bs. 640,00', 'Falta Bs. 6,00'],
    ['Pago Móvil', 'Bs. 365,00', 'Bs. 365,00', 'Cuadra'],
    ['Transferencia', 'Bs. 36,50', 'Bs. 36,50', 'Cuadra'],
    ['Diferencia total', '$ -0,16'], // Bs. 6 short at 36,50
  ]);

  // A sale made afterwards on the same day is flagged, and the close stays as it was.
  alCarrito(w, 1);
  w.charge();
  w.abrirCierreDia();
  assert.match(texto(w, 'main'), /Después del cierre:Venta de \$ 2,00 \(Dólares físicos\)/);
  assert.match(texto(w, 'main'), /Diferencia total\$ -0,16/);

  // The close is a record of its own on disk, with the float and the count.
  const disco = await guardado(w);
  assert.deepEqual(disco.cierres.map((r) => [r.date, r.fondo]), [[HOY, { usd: 20, ves: 500 }]]);
  assert.ok(w.horaDeId(disco.cierres[0].id) > 1e12, 'a record id like any other');
  assert.deepEqual(disco.cierres[0].cierre.contado.map((l) => l.amount), [30, 640, 365, 36.5]);
});

test('el pago dividido no cobra de menos ni da vuelto sin efectivo; un solo monto es una venta de una forma', async () => {
  const w = await abrir();
  alCarrito(w, 2); // $ 4
  const casos = [
    [[[0, '1']], /Falta \$ 3,00/],
    [[[2, '200', '9']], /El vuelto \(\$ 1,48\) sale de Dólares físicos/],
    [[[0, 'dos']], /No se entiende el monto de Dólares físicos/],
    [[], /Escribe cuánto se pagó/],
  ];
  for (const [partes, aviso] of casos) {
    dividido(w, partes);
    assert.match(texto(w, 'ppCuenta'), aviso);
    assert.equal(w.S.sales.length, 0);
  }
  // "El resto" fills what is missing in that way's currency, rounded up to the céntimo.
  w.openPagoDividido();
  poner(w, 'pp0', '1');
  w.pagoDivididoResto(2);
  assert.equal($(w, 'pp2').value, '109,5');
  assert.equal(texto(w, 'ppCuenta'), 'Completo');
  dividido(w, [[2, '146', '77', '0134 Banesco']]);
  assert.deepEqual(plano(w.S.sales[0]), { ...plano(w.S.sales[0]), pay: 'Pago Móvil', ref: '77', bank: '0134 Banesco' });
  assert.equal(w.S.sales[0].parts, undefined);
});

test('una referencia ya usada en los últimos 90 días avisa antes de guardar, en la venta y en el abono', async () => {
  const venta = (id, date, ref, total, extra = {}) => ({ id, date, items: [], total, pay: 'Pago Móvil', ref, tasa: 36.5, ...extra });
  const w = await abrir({
    sales: [
      venta(1, '2026-12-12', '55 01', 4.5),
      venta(2, '2026-09-01', '7788', 1), // more than 90 days ago
      venta(3, '2026-12-01', 'X', 5, { parts: [{ pay: 'Transferencia', amount: 182.5, cur: 'VES', ref: '9090', bank: '', tasa: 36.5 }] }),
    ],
    fiados: [{ id: 9, name: 'Luis', phone: '', date: '2026-12-01', payDate: '2026-12-30', items: [], total: 10,
      payments: [{ id: 10, date: '2026-12-02', amount: 2, pay: 'Transferencia', ref: '3131', tasa: 36.5 }], testAt: null }],
  });
  const casos = [
    ['5501', /Esta referencia ya se usó el 12\/12 en una venta de \$ 4,50\./],
    ['9090', /ya se usó el 01\/12 en una venta de \$ 5,00/],
    ['3131', /ya se usó el 02\/12 en un pago de fiado de Luis de \$ 2,00/],
    ['7788', null],
  ];
  for (const [ref, aviso] of casos) {
    const antes = w.S.sales.length;
    alCarrito(w, 1);
    w.setPay(null, 'Pago Móvil');
    poner(w, 'payRef', ref);
    w.charge();
    if (!aviso) { assert.equal(w.S.sales.length, antes + 1, ref); continue; }
    assert.match(texto(w, 'modalBox'), aviso, ref);
    assert.equal(w.S.sales.length, antes, 'nothing saved before the answer');
    w.confirmNo();
    assert.equal(w.S.sales.length, antes);
    assert.equal(w.S.cart.length, 1, 'the cart waits');
    w.go('Ventas');
    w.setPay(null, 'Pago Móvil');
    poner(w, 'payRef', ref);
    w.charge();
    w.confirmYes();
    assert.equal(w.S.sales.length, antes + 1, 'saved once confirmed');
  }
  // A credit payment with a used reference asks too; two parts of one sale with one reference as well.
  w.abonoForm(9, false);
  poner(w, 'abAmount', '1');
  poner(w, 'abPay', 'Pago Móvil');
  poner(w, 'abRef', '55 01');
  w.saveAbono(null, 9);
  assert.match(texto(w, 'modalBox'), /Referencia repetida.*ya se usó/);
  w.confirmNo();
  assert.equal(w.S.fiados[0].payments.length, 1);
  alCarrito(w, 1);
  dividido(w, [[2, '36,5', 'AB12'], [3, '36,5', 'ab 12']]);
  assert.match(texto(w, 'modalBox'), /La referencia ab 12 está dos veces en este cobro/);
});

test('las referencias del día se marcan verificadas; las de días anteriores sin marcar siguen resaltadas', async () => {
  const pm = (id, date, ref) => ({ id, date, items: [], total: 2, pay: 'Pago Móvil', ref, bank: '0134 Banesco', tasa: 36.5 });
  const w = await abrir({
    sales: [pm(Date.parse('2026-12-15T10:00'), '2026-12-15', '111'), pm(Date.parse('2026-12-16T11:00'), '2026-12-16', '222'),
      pm(Date.parse('2026-12-17T12:00'), HOY, '333')],
    cierres: [{ id: 20261215, date: '2026-12-15', verificados: [] }],
  });
  w.abrirCierreDia();
  const pendientes = () => texto(w, 'main').match(/Sin verificar de días anteriores \((\d+)\)/)?.[1];
  assert.equal(pendientes(), '2');
  assert.match(texto(w, 'main'), /Pago Móvil y transferencias del día.*0134 Banesco ?333 ?Bs\. 73,00Venta de \$ 2,00/);
  w.verificarReferencia('2026-12-16', 'v' + w.S.sales[1].id, true);
  assert.equal(pendientes(), '1');
  w.verificarReferencia(HOY, 'v' + w.S.sales[2].id, true);
  const disco = await guardado(w);
  assert.deepEqual(disco.cierres.map((r) => [r.date, r.verificados.map((x) => x.id)]),
    [['2026-12-15', []], ['2026-12-16', ['v' + w.S.sales[1].id]], [HOY, ['v' + w.S.sales[2].id]]]);
  assert.equal(w.document.querySelectorAll('.cierreRefs:not(.pendientes) tr.verificada').length, 1);
  // Unticking puts it back among the earlier days' pending ones.
  w.verificarReferencia('2026-12-16', 'v' + w.S.sales[1].id, false);
  assert.equal(pendientes(), '2');
});

test('dos equipos escriben el mismo día a la vez (uno marca una referencia, el otro cierra): cada uno ve el día cerrado y la referencia marcada', async () => {
  const venta = { id: 700, date: '2026-01-05', items: [], total: 2, pay: 'Pago Móvil', ref: '81', bank: '0134 Banesco', tasa: 100 };
  const nube = new NubeFalsa(27);
  const a = await dispositivo(nube, { registro: registro({ sales: [venta] }) });
  const b = await dispositivo(nube, { registro: registro({ sales: [venta] }) });
  try {
    await iguales(a, b);
    a.w.verificarReferencia('2026-01-05', 'v700', true);
    b.w._cierreDia = '2026-01-05';
    b.w.go('Cierre');
    for (const [id, v] of [['cdFondoUsd', '10'], ['cdFondoVes', ''], ['cdCont0', '10'], ['cdCont1', ''], ['cdCont2', '200'], ['cdCont3', '']]) {
      b.w.document.getElementById(id).value = v;
    }
    b.w.cerrarDia();
    await iguales(a, b);
    // Each device made a record of the day; both read the day across them: closed, and the reference ticked.
    for (const { w } of [a, b]) {
      assert.deepEqual(plano(w.S.cierres.map((r) => r.date)), ['2026-01-05', '2026-01-05']);
      w._cierreDia = '2026-01-05';
      w.go('Cierre');
      assert.deepEqual(plano(w.registroDelDia('2026-01-05').cierre.esperado.map((l) => l.amount)), [10, 0, 200, 0]);
      assert.ok(w.document.querySelector('.cierreRefs tr.verificada'), 'the tick made on the other device');
      assert.match(w.document.getElementById('main').textContent, /Día cerrado el/);
    }
    // Unticking on one device takes the tick out of whichever record holds it, there too.
    b.w.verificarReferencia('2026-01-05', 'v700', false);
    await iguales(a, b);
    assert.equal(a.w.referenciasVerificadas().size, 0);
    assert.equal(Object.keys(nube.coleccion('stores/tormelin-store/cierres')).length, 2);
  } finally { a.w.close(); b.w.close(); }
});
