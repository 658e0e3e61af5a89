// Debts by customer: the age groups at chosen days, the credit limit (its
// owner's key, the sale over it, its way through backups and the cloud), and
// the customer's statement on screen, on paper and in the chat link.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cargarPagina, guardado, registro } from './harness.mjs';
import { NubeFalsa, dispositivo, iguales } from './nube-falsa.mjs';

const pago = (id, date, amount) => ({ id, date, amount, pay: 'Dólares físicos', ref: '', tasa: 100 });
const fiado = (id, name, phone, date, total, extra = {}) => ({ id, name, phone, date, payDate: '2026-06-01',
  items: [{ pid: 1, name: 'Harina', qty: total / 2, label: `${total / 2} x $ 2,00`, subtotal: total }], total, payments: [], testAt: null, ...extra });

async function abrir(fiados, fecha = '2026-04-15T10:00') {
  const w = await cargarPagina({ storage: { tormelin_store_v2: JSON.stringify(registro({ fiados })) }, fecha, reloj: 'manual' });
  w.S.ownerKeyVerifier = await w.makeKeyVerifier('1234');
  w.enterAppV15();
  return w;
}
const limpio = (t) => t.replace(/\s+/g, ' ').trim();
const filas = (el) => [...el.querySelectorAll('tr')].map((tr) => [...tr.querySelectorAll('td')].map((td) => limpio(td.textContent)).filter(Boolean));
const boton = (raiz, texto) => [...raiz.querySelectorAll('button, a')].find((b) => limpio(b.textContent) === texto);
const caja = (w) => w.document.getElementById('modalBox');
const titulo = (w) => caja(w).querySelector('h2').textContent;
/** The owner's key typed and authorised; the check is asynchronous. */
async function clave(w, texto) {
  w.document.getElementById('ownerKey').value = texto;
  caja(w).querySelector('#ownerMsg').textContent = '';
  boton(caja(w), 'Autorizar').click();
  for (let i = 0; i < 100 && caja(w).querySelector('#ownerKey') && !limpio(caja(w).querySelector('#ownerMsg').textContent); i++) await new Promise((r) => setTimeout(r, 10));
}

test('open debts by age (days since the credit was taken) at chosen days', async () => {
  const w = await abrir([
    fiado(1, 'Ana', '0412-1', '2026-04-15', 10),
    fiado(2, 'Beto', '0412-2', '2026-04-08', 20),
    fiado(3, 'Cira', '0412-3', '2026-04-07', 30, { payments: [pago(31, '2026-04-10', 5)] }),
    fiado(4, 'Dani', '0412-4', '2026-03-16', 40),
    fiado(5, 'Eva', '0412-5', '2026-03-15', 50),
    fiado(6, 'Fito', '0412-6', '2026-03-01', 60, { payments: [pago(61, '2026-03-02', 60)] }),
    fiado(7, 'Gabi', '0412-7', '2026-04-20', 7),
    fiado(8, 'Hugo', '0412-8', '2026-01-01', 100, { settled: true }),
  ]);
  try {
    const grupos = (dia) => JSON.parse(JSON.stringify(w.deudasPorEdad(dia).map((g) => [g.titulo, g.total, g.fiados.map((f) => f.name).join(' ')])));
    for (const [dia, esperado] of [
      // Paid (Fito) and settled (Hugo) debts are in no group; one dated ahead (Gabi) is new.
      ['2026-04-15', [['0 a 7 días', 37, 'Ana Beto Gabi'], ['8 a 30 días', 65, 'Cira Dani'], ['Más de 30 días', 50, 'Eva']]],
      ['2026-04-23', [['0 a 7 días', 7, 'Gabi'], ['8 a 30 días', 55, 'Ana Beto Cira'], ['Más de 30 días', 90, 'Dani Eva']]],
      ['2026-06-01', [['0 a 7 días', 0, ''], ['8 a 30 días', 0, ''], ['Más de 30 días', 152, 'Ana Beto Cira Dani Eva Gabi']]],
    ]) assert.deepEqual(grupos(dia), esperado, dia);

    w.go('Fiados');
    const panel = w.document.querySelector('#main .deuPanel');
    assert.deepEqual([...panel.querySelectorAll('.deuGrupo')].map((g) => [...g.children].map((c) => c.textContent).join(' ')),
      ['0 a 7 días $ 37,00 3 fiado(s)', '8 a 30 días $ 65,00 2 fiado(s)', 'Más de 30 días $ 50,00 1 fiado(s)']);
    assert.deepEqual(filas(panel.querySelector('.deuSin')).map((f) => f[0]), ['Hugo+58 0412-8', 'Fito+58 0412-6'], 'who owe nothing, the last seen first');
    assert.deepEqual(w.__errores.map(String), []);
  } finally { w.close(); }
});

test('a credit limit: set with the owner\'s key, carried by every credit sale of the customer; a sale up to it goes, one over it needs the key', async () => {
  const w = await abrir([
    fiado(10, 'Carla', '0412-1110000', '2026-04-01', 20, { payments: [pago(11, '2026-04-05', 5)] }),
    fiado(12, 'Carla', '+58 412 111 0000', '2026-04-10', 5),
    fiado(13, 'Pedro', '', '2026-04-12', 8),
  ]);
  const doc = w.document;
  const fila = (nombre) => [...doc.querySelectorAll('#main .deuTabla tr')].find((tr) => tr.textContent.includes(nombre));
  const fiar = (nombre, tel, subtotal) => {
    w.cart.push({ pid: 1, name: 'Harina', qty: subtotal / 2, label: `${subtotal / 2} x $ 2,00`, subtotal, img: '', emoji: '', barcode: '' });
    w.openFiadoForm(subtotal);
    doc.getElementById('fiName').value = nombre;
    doc.getElementById('fiPhone').value = tel;
    doc.getElementById('fiName').form.dispatchEvent(new w.Event('submit', { cancelable: true }));
  };
  try {
    w.go('Fiados');
    // Two telephones written differently are one customer.
    assert.deepEqual(filas(doc.querySelector('#main .deuTabla')).map((f) => f.slice(0, 3)),
      [['Carla+58 +58 412 111 0000', 'Debe $ 20,00', 'Sin límite'], ['Pedro', 'Debe $ 8,00', 'Sin límite']]);

    boton(fila('Carla'), 'Límite').click();
    for (const [malo, aviso] of [['veinte', /^No se entiende el límite/], ['-5', /^El límite no puede ser menor que 0\.$/]]) {
      doc.getElementById('limMonto').value = malo;
      doc.getElementById('limMonto').form.dispatchEvent(new w.Event('submit', { cancelable: true }));
      assert.match(doc.getElementById('avisoCifra').textContent, aviso, 'said beside the field; the form stays');
      assert.equal(titulo(w), 'Límite de crédito');
    }
    doc.getElementById('limMonto').value = '25,00';
    doc.getElementById('limMonto').form.dispatchEvent(new w.Event('submit', { cancelable: true }));
    assert.equal(titulo(w), 'Límite de crédito');
    assert.match(caja(w).textContent, /Para cambiar un límite de crédito se necesita la clave de la dueña\./);
    await clave(w, '9999');
    assert.equal(w.S.fiados.filter((f) => 'creditLimit' in f).length, 0, 'a wrong key changes nothing');
    await clave(w, '1234');
    assert.equal(titulo(w), 'Límite guardado');
    assert.deepEqual(Array.from(w.S.fiados, (f) => f.creditLimit), [25, 25, undefined]);
    assert.equal(limpio(fila('Carla').querySelectorAll('td')[2].textContent), 'Límite $ 25,00');

    // Up to the limit: saved with no question, and the new sale carries the limit.
    fiar('Carla', '0412-111-0000', 5);
    assert.equal(titulo(w), 'Fiado guardado');
    assert.deepEqual([w.S.fiados.length, w.S.fiados[3].creditLimit, w.cart.length], [4, 25, 0]);

    // The form tells, as the telephone is typed, what the customer owes and whether this sale passes the limit.
    w.openFiadoForm(2);
    const tel = doc.getElementById('fiPhone');
    for (const [texto, aviso] of [['0412', ''], ['0412-1110000', 'Carla debe $ 25,00 · límite $ 25,00Con este fiado pasa el límite: hará falta la clave de la dueña.'],
      ['0414-0000000', ''], ['', '']]) {
      tel.value = texto;
      tel.dispatchEvent(new w.Event('input'));
      assert.equal(doc.getElementById('fiLimite').textContent, aviso, texto);
    }
    tel.value = '';
    tel.dispatchEvent(new w.Event('input'));
    w.closeModal();

    // One dollar over: the question, then the key; cancelled, nothing is saved and the cart stays.
    fiar('Carla', '04121110000', 2);
    assert.equal(titulo(w), 'Fiado sobre el límite');
    assert.equal(limpio(caja(w).querySelector('p').textContent),
      'Carla debe $ 25,00 y su límite es $ 25,00. Con este fiado de $ 2,00 quedaría debiendo $ 27,00.Para fiarle más hace falta la clave de la dueña.');
    boton(caja(w), 'Cancelar').click();
    assert.deepEqual([w.S.fiados.length, w.cart.length, w.S.products[0].stock], [4, 1, 6.5]);
    w.openFiadoForm(2);
    doc.getElementById('fiName').value = 'Carla';
    doc.getElementById('fiPhone').value = '04121110000';
    doc.getElementById('fiName').form.dispatchEvent(new w.Event('submit', { cancelable: true }));
    boton(caja(w), 'Pedir la clave').click();
    assert.equal(titulo(w), 'Fiado sobre el límite');
    assert.match(caja(w).textContent, /Para fiar por encima del límite se necesita la clave de la dueña\./);
    await clave(w, '1234');
    assert.equal(titulo(w), 'Fiado guardado');
    assert.deepEqual([w.S.fiados.length, w.cart.length, w.S.products[0].stock], [5, 0, 5.5]);

    // Pedro has no limit; removing Carla's (an empty field) lets her sales through again.
    fiar('Pedro', '', 4);
    assert.equal(titulo(w), 'Fiado guardado');
    boton(fila('Carla'), 'Límite').click();
    assert.equal(doc.getElementById('limMonto').value, '25');
    doc.getElementById('limMonto').value = '';
    doc.getElementById('limMonto').form.dispatchEvent(new w.Event('submit', { cancelable: true }));
    await clave(w, '1234');
    assert.equal(titulo(w), 'Límite guardado');
    fiar('Carla', '0412-1110000', 50);
    assert.equal(titulo(w), 'Fiado guardado');
    assert.equal(w.S.fiados.at(-1).creditLimit, null);

    // A backup carries the field; the stored record too.
    const respaldo = JSON.parse(w.partesRespaldo(w.S).join(''));
    assert.deepEqual(respaldo.fiados.map((f) => f.creditLimit), [null, null, undefined, null, null, undefined, null]);
    assert.deepEqual((await guardado(w)).fiados.map((f) => f.creditLimit), [null, null, undefined, null, null, undefined, null]);
    assert.deepEqual(w.__errores.map(String), []);
  } finally { w.close(); }
});

test('a limit set on one device reaches the other, and a payment made there meanwhile joins it', async () => {
  const nube = new NubeFalsa(28);
  const r = registro({ fiados: [fiado(10, 'Carla', '0412-1110000', '2026-04-01', 20)] });
  const a = await dispositivo(nube, { registro: r }), b = await dispositivo(nube, { registro: r });
  try {
    await iguales(a, b);
    a.w.S.fiados[0].creditLimit = 30;
    a.w.save();
    b.w.S.fiados[0].payments.push(pago(11, '2026-04-05', 5));
    b.w.save();
    await iguales(a, b);
    for (const { w } of [a, b]) {
      assert.deepEqual(JSON.parse(JSON.stringify([w.S.fiados[0].creditLimit, w.S.fiados[0].payments.length])), [30, 1]);
      assert.equal(w.clientesFiado()[0].limite, 30);
    }
  } finally { a.w.close(); b.w.close(); }
});

test('the statement: every open credit sale with its payments, printed and sent by chat', async () => {
  const w = await abrir([
    fiado(10, 'Carla', '0412-1110000', '2026-04-01', 20, { payments: [pago(11, '2026-04-05', 5), pago(12, '2026-04-09', 2.5)] }),
    fiado(12, 'Carla', '0412-1110000', '2026-03-20', 6),
    fiado(14, 'Carla', '0412-1110000', '2026-03-01', 4, { payments: [pago(15, '2026-03-02', 4)] }),
  ]);
  try {
    w.go('Fiados');
    boton(w.document.querySelector('#main .deuTabla'), 'Estado de cuenta').click();
    assert.equal(titulo(w), 'Estado de cuenta');
    // Oldest first; the paid one is not there.
    const tabla = [
      ['20/03/2026', 'Fiado: Harina (3 x $ 2,00)', '$ 6,00'], ['Queda de este fiado', '$ 6,00'],
      ['01/04/2026', 'Fiado: Harina (10 x $ 2,00)', '$ 20,00'], ['05/04/2026', 'Abono · Dólares físicos', '$ -5,00'],
      ['09/04/2026', 'Abono · Dólares físicos', '$ -2,50'], ['Queda de este fiado', '$ 12,50'], ['Total que debe', '$ 18,50'],
    ];
    assert.deepEqual(filas(caja(w).querySelector('.estTabla')), tabla);
    const enlace = boton(caja(w), 'Enviar por WhatsApp').getAttribute('href');
    assert.ok(enlace.startsWith(w.chatBase() + '/584121110000?text='), enlace);
    assert.equal(decodeURIComponent(enlace.split('?text=')[1]), [
      'Hola Carla, este es tu estado de cuenta en Rarevor e zirezid Tormelin store C.A al 15/04/2026:',
      '20/03/2026 · Fiado $ 6,00', '  Queda: $ 6,00',
      '01/04/2026 · Fiado $ 20,00', '  05/04/2026 · Abono $ 5,00', '  09/04/2026 · Abono $ 2,50', '  Queda: $ 12,50',
      'Total que debes: $ 18,50. ¡Gracias!'].join('\n'));

    boton(caja(w), 'Imprimir').click();
    const hoja = w.document.querySelector('#printSheet .estSheet');
    assert.deepEqual([hoja.querySelector('h2').textContent, filas(hoja.querySelector('table'))], ['Estado de cuenta', tabla]);
    w.__avanzar(350);
    assert.equal(w.__impresiones, 1);
    assert.deepEqual(w.__errores.map(String), []);
  } finally { w.close(); }
});
