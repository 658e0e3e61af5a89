// Reminders in the real browser with its clock under test control: speech is recorded by a
// stub of speechSynthesis.speak and the bell is counted through the audio context.
import test from 'node:test';
import assert from 'node:assert/strict';
import { abrirNavegador, nuevaPagina, captura, entrarSinLogin, entrar } from './harness.mjs';

let navegador;
test.before(async () => { navegador = await abrirNavegador(); });
test.after(async () => { await navegador?.close(); });

const BELL = 1175;
const boton = (pagina, texto, dentro = 'body') => pagina.locator(`${dentro} :is(button,a)`, { hasText: texto }).first();
const titulo = (pagina) => pagina.locator('#modalBox h2').first().innerText();
const abierto = (pagina) => pagina.locator('#modal').isVisible();
const oido = (pagina) => pagina.evaluate(() => ({ campanas: window.__tonos.filter((f) => f === 1175).length, voces: window.__voces.slice() }));

/**
 * Counts every tone the page starts and records what it would say. `voces`
 * replaces what the browser offers, which depends on the machine's speech service.
 */
async function escuchar(pagina, voces) {
  await pagina.evaluate((ofrecidas) => {
    window.__tonos = [];
    window.__voces = [];
    const crear = AudioContext.prototype.createOscillator;
    AudioContext.prototype.createOscillator = function () {
      const o = crear.call(this);
      const empezar = o.start.bind(o);
      o.start = (...a) => { window.__tonos.push(o.frequency.value); return empezar(...a); };
      return o;
    };
    speechSynthesis.speak = (u) => { window.__voces.push(u.text); };
    if (ofrecidas) speechSynthesis.getVoices = () => ofrecidas;
  }, voces);
}
const VOZ_VE = [{ name: 'Paola', lang: 'es-VE', default: false, localService: true, voiceURI: 'Paola' }];

/** 10:00 in Caracas on 10 March 2026. */
const DIEZ = new Date('2026-03-10T14:00:00Z');

/** The page's clock stands at DIEZ and moves only by clock.runFor. */
async function relojParado(pagina) {
  // The installed clock runs until paused: a minute of margin for a busy machine.
  await pagina.clock.install({ time: new Date(DIEZ.getTime() - 60000) });
  await pagina.clock.pauseAt(DIEZ);
}

async function fiadoDesdeVentas(pagina, nombre, { prueba = false, guardar = true } = {}) {
  const id = await pagina.evaluate(() => S.products.find((x) => x.unit === 'unidad' && x.stock > 3).id);
  await pagina.locator('#nav button', { hasText: 'Ventas' }).click();
  await pagina.locator(`button[onclick="pickQty(${id})"]`).click();
  await pagina.locator('#modalBox button', { hasText: /^2$/ }).click();
  await pagina.locator('.fiadoBtn').click();
  await pagina.locator('#cobrarBtn').click();
  await pagina.fill('#fiName', nombre);
  await pagina.fill('#fiPhone', '0412-0000000');
  if (prueba) await boton(pagina, 'Probar recordatorio', '#modalBox').click();
  if (!guardar) return;
  await boton(pagina, 'Guardar fiado', '#modalBox').click();
  await pagina.locator('#modalBox h2', { hasText: 'Fiado guardado' }).waitFor();
  await boton(pagina, 'Aceptar', '#modalBox').click();
}

test('a credit sale saved with the test on rings a minute later, waiting while a form is being filled', async () => {
  const pagina = await nuevaPagina(navegador);
  await relojParado(pagina);
  await escuchar(pagina, VOZ_VE);
  await entrarSinLogin(pagina);
  await pagina.clock.runFor(1000);

  await fiadoDesdeVentas(pagina, 'Ana', { prueba: true });
  const f = await pagina.evaluate(() => S.fiados[0]);
  assert.equal(f.testAt, await pagina.evaluate((id) => horaDeId(id), f.id) + 60000);

  // A second credit sale being typed when the minute comes.
  await fiadoDesdeVentas(pagina, 'Beto escribiendo', { guardar: false });
  await pagina.clock.runFor(62000);
  assert.equal(await titulo(pagina), 'Fiado');
  assert.equal(await pagina.inputValue('#fiName'), 'Beto escribiendo');
  assert.deepEqual(await oido(pagina), { campanas: 0, voces: [] });

  await boton(pagina, 'Cancelar', '#modalBox').click();
  await pagina.clock.runFor(1300);
  assert.equal(await titulo(pagina), '🔔 Recordatorio de fiado');
  const saldo = await pagina.evaluate(() => money(fiadoBalance(S.fiados[0])));
  assert.deepEqual(await oido(pagina), { campanas: 3, voces: [`Recordatorio de fiado de Ana. Ana debe ${saldo}. Hoy es el día de pago.`] });
  assert.match(await pagina.locator('#modalBox').innerText(), /Ana debe \$ [\d,]+ · hoy Bs\. [\d.,]+\n\+58 0412-0000000 · Paga el martes, 17 de marzo de 2026/);
  assert.equal(await pagina.evaluate(() => S.fiados[0].testAt), null);
  await captura(pagina, 'recordatorio-fiado');

  await boton(pagina, 'Ya pagó', '#modalBox').click();
  await boton(pagina, 'Marcar pagado', '#modalBox form').click();
  await pagina.locator('#modalBox h2', { hasText: 'Fiado pagado' }).waitFor();
  await boton(pagina, 'Aceptar', '#modalBox').click();
  await pagina.clock.runFor(120000);
  assert.equal(await abierto(pagina), false);
  assert.equal((await oido(pagina)).voces.length, 1);
  assert.deepEqual(pagina.errores.map(String), []);
  await pagina.context().close();
});

/** Each delivery line still without a cost gets one: the supplier charges a dollar fifty. */
async function costos(pagina) {
  const campos = pagina.locator('#modalBox .delCosto input');
  for (let i = 0; i < await campos.count(); i++) if (!await campos.nth(i).inputValue()) await campos.nth(i).fill('1,5');
}

test('a delivery saved with the test on waits while the next delivery of 30 lines is scanned and saved, then rings', async () => {
  const pagina = await nuevaPagina(navegador);
  await relojParado(pagina);
  await escuchar(pagina, VOZ_VE);
  await entrarSinLogin(pagina);
  await pagina.clock.runFor(1000);
  const sup = await pagina.evaluate(() => S.suppliers[0].name);
  const productos = await pagina.evaluate(() => S.products.slice(0, 30).map((p) => String(p.id)));
  const carta = pagina.locator('#main .supCard', { hasText: sup }).first();

  await pagina.locator('#nav button', { hasText: 'Proveedores' }).click();
  await carta.locator('button', { hasText: '2. Escanear entrega' }).click();
  await pagina.selectOption('#delProd', productos[0]);
  await boton(pagina, 'Agregar', '#modalBox').click();
  await costos(pagina);
  await pagina.fill('#delPayDate', '2026-03-12');
  await boton(pagina, 'Probar recordatorio', '#modalBox').click();
  await boton(pagina, 'Guardar entrega', '#modalBox').click();
  await boton(pagina, 'Aceptar', '#modalBox').click();
  assert.match(await pagina.locator('#main .reminderBanner').innerText(), new RegExp(`Recordatorio de proveedores\\s+${sup} · \\$ [\\d,]+ · paga el jueves, 12 de marzo de 2026`));

  await carta.locator('button', { hasText: '2. Escanear entrega' }).click();
  for (const id of productos) {
    await pagina.selectOption('#delProd', id);
    await boton(pagina, 'Agregar', '#modalBox').click();
  }
  await costos(pagina);
  await pagina.clock.runFor(62000);
  assert.equal(await pagina.locator('#modalBox .delTable tr').count(), 30);
  assert.deepEqual(await oido(pagina), { campanas: 0, voces: [] });
  await boton(pagina, 'Guardar entrega', '#modalBox').click();
  assert.equal(await titulo(pagina), 'Entrega guardada');
  assert.deepEqual(await pagina.evaluate(() => S.supplierInvoices.map((f) => f.items.length)), [1, 30]);
  await boton(pagina, 'Aceptar', '#modalBox').click();

  await pagina.clock.runFor(1300);
  assert.equal(await titulo(pagina), '🔔 Recordatorio de proveedor');
  const total = await pagina.evaluate(() => money(S.supplierInvoices[0].total));
  assert.deepEqual(await oido(pagina), { campanas: 3, voces: [`Recordatorio de proveedor. Tienes que pagar a ${sup} ${total}.`] });
  assert.equal(await pagina.evaluate(() => S.supplierInvoices[0].testAt), null);
  await boton(pagina, 'Ya pagué', '#modalBox').click();
  assert.equal(await titulo(pagina), `Pagar a ${sup}`);
  assert.deepEqual(pagina.errores.map(String), []);
  await pagina.context().close();
});

test('entering with a due invoice: banner on Inicio, the testOnOpen pair at 5 s and 10 s; no voice means the bell alone', async () => {
  const pagina = await nuevaPagina(navegador);
  await relojParado(pagina);
  await escuchar(pagina, []);
  await pagina.evaluate(() => {
    const hoy = localToday();
    S.supplierInvoices.push(
      { id: 1, supplierId: 1, name: 'Polar', phone: '0414-1112233', img: '', items: [], total: 32, arrival: hoy, payDate: addDaysStr(hoy, 2), paid: false, testAt: null },
      { id: 2, supplierId: 2, name: 'Coca-Cola', phone: '', img: 'coca', items: [], total: 12, arrival: hoy, payDate: addDaysStr(hoy, 20), paid: false, testAt: null, testOnOpen: true });
    save();
  });
  await entrarSinLogin(pagina);
  assert.match(await pagina.locator('#main .reminderBanner').innerText(),
    /Recordatorio de proveedores\s+Polar · \$ 32,00 · paga el jueves, 12 de marzo de 2026\s+Ver proveedores/);
  await captura(pagina, 'recordatorio-inicio');

  await pagina.clock.runFor(2200);
  assert.equal(await titulo(pagina), '🔔 Recordatorio de proveedor');
  assert.deepEqual(await oido(pagina), { campanas: 3, voces: [] }, 'a browser without voices: the bell alone');
  assert.equal(await pagina.locator('#modalBox a', { hasText: 'WhatsApp al proveedor' }).getAttribute('href'), 'https://wa.me/584141112233');
  await captura(pagina, 'recordatorio-proveedor');
  await boton(pagina, 'Recordarme mañana', '#modalBox').click();
  assert.equal(await pagina.locator('#main .reminderBanner').count(), 1, 'the view is not redrawn');

  // The page waits a moment for voices still loading; none come: still the bell alone.
  await pagina.clock.runFor(1500);
  assert.deepEqual((await oido(pagina)).voces, []);

  await pagina.evaluate((v) => { speechSynthesis.getVoices = () => v; }, VOZ_VE);
  await pagina.clock.runFor(1300 + 1300);
  assert.equal((await oido(pagina)).voces.at(-1), 'Faltan dos días para el vencimiento de la factura de Coca-Cola.');
  await boton(pagina, 'Lo voy a llamar', '#modalBox').click();
  await pagina.clock.runFor(5000);
  assert.deepEqual(await oido(pagina), { campanas: 9, voces: ['Faltan dos días para el vencimiento de la factura de Coca-Cola.', 'Hoy hay que pagar la factura de Coca-Cola.'] });
  assert.deepEqual(await pagina.evaluate(() => S.supplierInvoices.map((i) => i.pauseUntil)), ['2026-03-11', '2026-03-11']);
  assert.deepEqual(pagina.errores.map(String), []);
  await pagina.context().close();
});

test('an online sign-in rings a due debt once, though the cloud\'s report enters the app screen again', async () => {
  const pagina = await nuevaPagina(navegador);
  await escuchar(pagina, VOZ_VE);
  await pagina.evaluate(() => {
    window.__entradas = 0;
    const entrarReal = enterAppV15;
    enterAppV15 = () => { window.__entradas++; entrarReal(); };
    const hoy = localToday();
    S.fiados.push({ id: 1, name: 'Debe Hoy', phone: '0412-0000000', date: addDaysStr(hoy, -7), payDate: hoy, items: [], total: 9, payments: [], testAt: null });
    save();
  });
  await entrar(pagina);
  await pagina.waitForFunction(() => window.__voces.length > 0, null, { timeout: 15000 });
  // The sign-in observer reports the signed-in user while the app is unlocked, as the SDK
  // does when its report comes after the password's answer: it enters once more.
  await pagina.evaluate(() => { if (window.__entradas < 2) tormelinAuthObserver(tormelinOnlineUser); });
  await pagina.waitForTimeout(2000);
  // Leaving the alarm by its payment form without paying: nothing else is waiting to ring.
  await boton(pagina, 'Ya pagó', '#modalBox').click();
  await boton(pagina, 'Cancelar', '#modalBox').click();
  await pagina.waitForTimeout(2500);
  assert.equal(await abierto(pagina), false);
  const { campanas, voces } = await oido(pagina);
  assert.deepEqual([await pagina.evaluate(() => window.__entradas), campanas, voces.length], [2, 3, 1]);
  assert.deepEqual(pagina.errores.map(String), []);
  await pagina.context().close();
});
