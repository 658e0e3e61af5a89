// The screens that read a day's or a month's sales through the date index kept
// between drawings (Inicio, Reportes' takings by way of paying, the day close
// and its earlier days' references, the accountant's file) follow every
// change of the list: a sale annulled here, one annulled on the other device
// and taken out by the cloud, sales made there and merged here (one dated an
// earlier day, stored after today's).
import test from 'node:test';
import assert from 'node:assert/strict';
import { registro } from './harness.mjs';
import { NubeFalsa, dispositivo, iguales } from './nube-falsa.mjs';

const AYER = '2026-03-19', HOY = '2026-03-20';
const venta = (id, date, pay, total, ref = '') => ({ id, date, items: [], total, pay, ref, bank: ref ? '0134 Banesco' : '', tasa: 100 });

/** What the screens show on device `w`. */
function pantallas(w) {
  const main = w.document.getElementById('main');
  w.go('Inicio');
  const inicio = [...main.querySelectorAll('.homeCard')].find((c) => c.querySelector('h3').textContent === 'Vendido y cobrado hoy')
    .querySelector('.cardFig').textContent;
  w.go('Reportes');
  const porForma = Object.fromEntries([...main.querySelectorAll('.porForma tr')].map((tr) => [...tr.children].map((td) => td.textContent)));
  w.abrirCierreDia();
  const pendientes = [...main.querySelectorAll('.cierreRefs.pendientes tr')].map((tr) => tr.textContent.replace(/\s+/g, ' ')).join(' ');
  const delDia = [...main.querySelectorAll('.cierreRefs:not(.pendientes) tr')].map((tr) => tr.textContent.replace(/\s+/g, ' ')).join(' ');
  const csv = Array.from(w.csvContador('cobros', '2026-03').filas.slice(1), (f) => `${f[2]} ${f[3]} ${f[5]}`);
  return { inicio, porForma, pendientes, delDia, csv };
}

test('Inicio, the takings by way of paying, the close and the month\'s file follow sales annulled here and there and sales merged from the other device', async () => {
  const nube = new NubeFalsa(41);
  const inicial = registro({
    sales: [venta(1, AYER, 'Pago Móvil', 5, '111'), venta(2, AYER, 'Dólares físicos', 7), venta(3, HOY, 'Pago Móvil', 4, '333'),
      venta(4, HOY, 'Dólares físicos', 3)],
    cierres: [{ id: 9, date: AYER, verificados: [] }],
  });
  const a = await dispositivo(nube, { registro: inicial, fecha: HOY + 'T18:00' });
  const b = await dispositivo(nube, { registro: inicial, fecha: HOY + 'T18:00' });
  try {
    await iguales(a, b);
    let s = pantallas(a.w);
    assert.equal(s.inicio, '$ 7,00');
    assert.deepEqual([s.porForma['Pago Móvil'], s.porForma['Dólares físicos'], s.porForma.Transferencia], ['$ 9,00', '$ 10,00', '$ 0,00']);
    assert.match(s.pendientes, /111/);
    assert.match(s.delDia, /333/);
    assert.deepEqual(s.csv, ['1 Pago Móvil 5', '2 Dólares físicos 7', '3 Pago Móvil 4', '4 Dólares físicos 3']);

    // On the other device, yesterday's Pago Móvil annulled and a sale of today made: the cloud takes
    // the one out of the list here and puts the other at its end, the list as long as before.
    b.w.anularVenta(1);
    b.w.confirmYes();
    b.w.S.sales.push(venta(5, HOY, 'Pago Móvil', 6, '555'));
    b.w.save();
    await iguales(a, b);
    s = pantallas(a.w);
    assert.equal(s.inicio, '$ 13,00');
    assert.deepEqual([s.porForma['Pago Móvil'], s.porForma['Dólares físicos']], ['$ 10,00', '$ 10,00']);
    assert.doesNotMatch(s.pendientes, /111/);
    assert.match(s.delDia, /333.*555/);
    assert.deepEqual(s.csv, ['2 Dólares físicos 7', '3 Pago Móvil 4', '4 Dólares físicos 3', '5 Pago Móvil 6']);

    // Today's cash sale annulled here; there, a transfer of yesterday written down after today's sales.
    a.w.anularVenta(4);
    a.w.confirmYes();
    b.w.S.sales.push(venta(6, AYER, 'Transferencia', 2, '666'));
    b.w.save();
    await iguales(a, b);
    s = pantallas(a.w);
    assert.equal(s.inicio, '$ 10,00');
    assert.deepEqual([s.porForma['Pago Móvil'], s.porForma['Dólares físicos'], s.porForma.Transferencia], ['$ 10,00', '$ 7,00', '$ 2,00']);
    assert.match(s.pendientes, /666/);
    assert.deepEqual(s.csv, ['2 Dólares físicos 7', '3 Pago Móvil 4', '5 Pago Móvil 6', '6 Transferencia 2']);
  } finally { a.w.close(); b.w.close(); }
});
