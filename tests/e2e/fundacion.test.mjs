// The real page in Chromium: start-up, the shell, every section's button,
// the print style, and screenshots of Inicio on a wide and a phone screen.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { abrirNavegador, nuevaPagina, captura, entrarSinLogin, guardado } from './harness.mjs';

let navegador;
before(async () => { navegador = await abrirNavegador(); });
after(async () => { await navegador?.close(); });

const SECCIONES = ['Inicio', 'Productos', 'Ventas', 'Fiados', 'Proveedores', 'Gastos', 'Inventario', 'Reportes'];

test('a fresh profile starts on the sign-in screen with the new-install record stored', async () => {
  const p = await nuevaPagina(navegador);
  try {
    assert.equal(await p.title(), 'Rarevor e zirezid Tormelin store C.A · Versión 3.4');
    assert.equal(await p.locator('#app').isVisible(), false);
    assert.notEqual(await p.locator('#login').evaluate((e) => getComputedStyle(e).display), 'none');
    const v2 = await guardado(p), v1 = await guardado(p, true);
    assert.deepEqual({ n2: v2.products.length, n1: v1.products.length, tasa: v2.tasa, flags: !!(v2.v13clean && v2.v14clean && v2.v15clean) },
      { n2: 79, n1: 74, tasa: 939.3233, flags: true });
    assert.deepEqual(await p.evaluate(() => [localStorage.getItem('tormelin_store_v2'), localStorage.getItem('tormelin_store_v1')]), [null, null],
      'the record lives in the browser store, not in the 5 MB local storage');
    // The browser's own es-VE formats.
    assert.deepEqual(await p.evaluate(() => [bs(100), bs(1), bs(0.1 + 0.7 - 0.8), fmtDate('2026-01-05'), fmtDateLong('2026-01-05'), addDaysStr('2026-03-31', 1)]),
      ['Bs. 93.932,33', 'Bs. 939,32', 'Bs. 0,00', '05/01/2026', 'lunes, 5 de enero de 2026', '2026-04-01']);
    assert.deepEqual(p.errores.map(String), []);
  } finally { await p.context().close(); }
});

test('every section opens from the navigation; Inicio at 1500×950 and 390×844', async () => {
  for (const [nombre, viewport] of [['inicio-1500x950', { width: 1500, height: 950 }], ['inicio-390x844', { width: 390, height: 844 }]]) {
    const p = await nuevaPagina(navegador, { viewport });
    try {
      await entrarSinLogin(p);
      await p.locator('#app').waitFor();
      assert.equal(await p.locator('#main .homeCard').count(), 6);
      await p.waitForTimeout(300);
      await captura(p, nombre);
      await captura(p, nombre + '-completa', { fullPage: true });
      if (viewport.width < 700) {
        // Narrow rules: the logo shrinks and nothing spills sideways.
        assert.equal(await p.locator('#logoTop').evaluate((e) => getComputedStyle(e).width), '48px');
        assert.ok(await p.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth + 1));
      }
      for (const s of SECCIONES) {
        await p.locator('#nav button', { hasText: s }).first().click();
        assert.equal(await p.locator('#nav button.on').textContent(), s);
        assert.equal(await p.evaluate(() => section), s);
        assert.ok((await p.locator('#main').textContent()).length > 0);
      }
      await p.locator('#nav button', { hasText: 'Inicio' }).click();
      assert.deepEqual(p.errores.map(String), []);
    } finally { await p.context().close(); }
  }
});

test('printing shows only the print sheet; speech without voices is harmless', async () => {
  const p = await nuevaPagina(navegador);
  try {
    await entrarSinLogin(p);
    await p.evaluate(() => { document.getElementById('printSheet').innerHTML = '<h1>Hoja</h1>'; });
    assert.equal(await p.locator('#printSheet').isVisible(), false);
    await p.emulateMedia({ media: 'print' });
    assert.equal(await p.locator('#printSheet').isVisible(), true);
    assert.equal(await p.locator('#app').isVisible(), false);
    await p.emulateMedia({ media: 'screen' });
    await p.evaluate(() => bellVoice('Hola'));
    await p.waitForTimeout(1400);
    assert.deepEqual(p.errores.map(String), []);
  } finally { await p.context().close(); }
});

test('Inicio with a day of work: banners, figures and today\'s sales', async () => {
  const p = await nuevaPagina(navegador);
  try {
    await p.evaluate(() => {
      const hoy = localToday(), antes = addDaysStr(hoy, -9);
      const linea = (pid, n) => {
        const pr = S.products.find((x) => x.id === pid);
        return { pid, name: pr.name, qty: n, label: n + ' x ' + money(pr.price), subtotal: pr.price * n, img: pr.img, emoji: pr.emoji, barcode: '' };
      };
      const venta = (id, items, pay) => ({ id, date: hoy, items, total: items.reduce((a, l) => a + l.subtotal, 0), pay, ref: '', tasa: S.tasa });
      S.sales.push(venta(Date.now() - 5000, [linea(3, 2), linea(1, 6)], 'Dólares físicos'),
        venta(Date.now() - 1000, [linea(29, 1)], 'Pago Móvil'));
      S.fiados.push({ id: 1, name: 'María Pérez', phone: '0412-5550000', date: antes, payDate: addDaysStr(hoy, -2), items: [linea(39, 1)],
        total: 9, testAt: null, payments: [{ id: 2, date: hoy, amount: 4, pay: 'Bolívares', ref: '', tasa: S.tasa }] });
      S.expenses.push({ id: 3, date: hoy, desc: 'Bolsas', amount: 3.5 });
      S.supplierInvoices.push({ id: 4, supplierId: 1, name: 'Glup', phone: '', img: '', items: [], total: 22, arrival: antes,
        payDate: addDaysStr(hoy, 5), paid: false, testAt: null });
      save();
    });
    await entrarSinLogin(p);
    const cifras = await p.locator('#main .homeCard .cardFig').allTextContents();
    assert.deepEqual(cifras.slice(0, 3), ['$ 43,80', '$ 3,50', '$ 40,30']);
    assert.equal(cifras[4], '$ 22,00');
    await captura(p, 'inicio-con-ventas', { fullPage: true });
    assert.deepEqual(p.errores.map(String), []);
  } finally { await p.context().close(); }
});
