// A supplier's life: saved with its logo, a delivery scanned and picked by hand,
// its invoice paid with Pago Móvil, the payment sheet, the chat notice, and the
// invoice deleted from one side and then the other.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { abrirNavegador, nuevaPagina, captura, entrarSinLogin, textoPdf, CAPTURAS } from './harness.mjs';

let navegador;
test.before(async () => { navegador = await abrirNavegador(); });
test.after(async () => { await navegador?.close(); });

const boton = (pagina, texto, dentro = 'body') => pagina.locator(`${dentro} button`, { hasText: texto }).first();
const plano = (t) => t.replace(/\s+/g, ' ').trim();

test('la vida de un proveedor: logo, entrega, pago, hoja, aviso por chat y eliminar la factura', async () => {
  const pagina = await nuevaPagina(navegador);
  // Noon of 15 March in Caracas.
  await pagina.clock.setFixedTime(new Date('2026-03-15T16:00:00Z'));
  await entrarSinLogin(pagina);
  const prod = await pagina.evaluate(() => {
    const [a, b] = S.products.filter((p) => p.unit === 'unidad');
    const k = S.products.find((p) => p.unit === 'kilo');
    a.barcode = '7592840016035';
    save();
    const d = (p) => ({ id: p.id, name: p.name, price: p.price, stock: p.stock });
    return { a: d(a), b: d(b), k: d(k) };
  });

  // 1. The supplier, with a logo twice as wide as it is high.
  await pagina.locator('#nav button', { hasText: 'Proveedores' }).click();
  await boton(pagina, '1. Guardar proveedor nuevo', '#main').click();
  const png = await pagina.evaluate(() => {
    const c = document.createElement('canvas');
    c.width = 2000; c.height = 1000;
    const g = c.getContext('2d');
    g.fillStyle = '#1565c0'; g.fillRect(0, 0, 2000, 1000);
    g.fillStyle = '#fff'; g.font = 'bold 300px sans-serif'; g.fillText('DISTRI', 200, 650);
    return c.toDataURL('image/png').split(',')[1];
  });
  await pagina.locator('#supFoto').setInputFiles({ name: 'logo.png', mimeType: 'image/png', buffer: Buffer.from(png, 'base64') });
  await pagina.locator('#supPrev img').waitFor();
  await pagina.fill('#supName', '  <b>Distri</b> Ñ ');
  await pagina.fill('#supPhone', '0414-1234567');
  await captura(pagina, 'proveedores-formulario');
  await boton(pagina, 'Guardar foto y proveedor', '#modalBox').click();
  await pagina.locator('#modal').waitFor({ state: 'hidden' });
  const sup = await pagina.evaluate(() => S.suppliers[S.suppliers.length - 1]);
  assert.equal(sup.name, '<b>Distri</b> Ñ');
  assert.equal(sup.phone, '0414-1234567');
  assert.match(sup.img, /^data:image\/jpeg;base64,/);
  const medidas = await pagina.evaluate((src) => new Promise((ok) => {
    const i = new Image();
    i.onload = () => ok([i.naturalWidth, i.naturalHeight]);
    i.src = src;
  }), sup.img);
  assert.deepEqual(medidas, [420, 210]);
  const tarjeta = pagina.locator('#main .supCard', { has: pagina.locator('h3', { hasText: '<b>Distri</b> Ñ' }) });
  assert.match(await tarjeta.innerText(), /\+58 0414-1234567[\s\S]*Sin artículos guardados todavía/);
  assert.equal(await tarjeta.locator('.phoneBtn').innerText(), 'Cambiar teléfono de <b>Distri</b> Ñ');
  await tarjeta.locator('.phoneBtn').click();
  await pagina.waitForFunction(() => document.activeElement?.id === 'supPhone');
  assert.equal(await pagina.locator('#modalBox h2').innerText(), 'Cambiar proveedor');
  // A picture narrower than 420 px keeps its size; a file that is no picture changes nothing.
  const chico = await pagina.evaluate(() => {
    const c = document.createElement('canvas');
    c.width = 300; c.height = 120;
    return c.toDataURL('image/png').split(',')[1];
  });
  await pagina.locator('#supFoto').setInputFiles({ name: 'chico.png', mimeType: 'image/png', buffer: Buffer.from(chico, 'base64') });
  await pagina.waitForFunction((viejo) => supFormImg !== viejo, sup.img);
  const chicoMedidas = await pagina.evaluate(() => new Promise((ok) => {
    const i = new Image();
    i.onload = () => ok([i.naturalWidth, i.naturalHeight]);
    i.src = supFormImg;
  }));
  assert.deepEqual(chicoMedidas, [300, 120]);
  const antes = await pagina.evaluate(() => supFormImg);
  await pagina.locator('#supFoto').setInputFiles({ name: 'nota.png', mimeType: 'image/png', buffer: Buffer.from('no soy una foto') });
  await pagina.waitForTimeout(500);
  assert.equal(await pagina.evaluate(() => supFormImg), antes);
  await boton(pagina, 'Cancelar', '#modalBox').click();
  assert.equal(await pagina.evaluate(() => S.suppliers[S.suppliers.length - 1].img), sup.img, 'Cancelar no guarda la foto');

  // 2. The delivery: three scans of one product and one of another, as the
  // scanner hands them over, then 1,5 kilos picked by hand.
  await boton(pagina, '2. Escanear entrega', `#main .supCard:has(h3:text-is("<b>Distri</b> Ñ"))`).click();
  await pagina.waitForFunction(() => document.activeElement?.id === 'scanCode');
  assert.equal(await pagina.evaluate(() => scanMode), 'proveedor');
  for (const id of [prod.a.id, prod.a.id, prod.a.id, prod.b.id]) {
    await pagina.evaluate((pid) => {
      const p = S.products.find((x) => x.id === pid);
      addDeliveryItem(p, 1);
      sndPip();
      deliveryModal('✓ ' + esc(p.name) + ' entró a la entrega. Escanea el siguiente pum pum.');
    }, id);
  }
  assert.match(await pagina.locator('#modalBox .delMsg').innerText(), /entró a la entrega\. Escanea el siguiente pum pum\./);
  // The dialog puts the focus back on the scanner's field 60 ms after each redraw; typing
  // before the last of those moments would see the keys land there instead of in the
  // quantity. A page timer set now for later fires after all of them.
  await pagina.evaluate(() => new Promise((ok) => setTimeout(ok, 120)));
  assert.equal(await pagina.evaluate(() => document.activeElement?.id), 'scanCode');
  await pagina.selectOption('#delProd', String(prod.k.id));
  await pagina.fill('#delQty', '1,5');
  await boton(pagina, 'Agregar', '#modalBox').click();
  await pagina.locator('#modalBox .delMsg', { hasText: `✓ ${prod.k.name} entró a la entrega.` }).waitFor();
  const filas = await pagina.locator('#modalBox .delTable tr').allInnerTexts();
  assert.equal(filas.length, 3);
  assert.match(filas[0], new RegExp(`${prod.a.name}\\s+3 unidades`));
  assert.match(filas[2], /1\.5 kilos/);
  // A new supplier: no cost is known yet, each is asked for; the total is what it charges.
  const dinero = (n) => '$ ' + n.toFixed(2).replace('.', ',');
  assert.deepEqual(await pagina.locator('#modalBox .delCosto input').evaluateAll((es) => es.map((e) => e.value)), ['', '', '']);
  await boton(pagina, 'Guardar entrega', '#modalBox').click();
  assert.match(await pagina.locator('#delNote').innerText(), new RegExp(`^Falta el costo de ${prod.a.name}`));
  for (const [i, costo] of ['1,20', '3', '4,5'].entries()) await pagina.fill(`#delCost_${i}`, costo);
  const total = 1.2 * 3 + 3 + 4.5 * 1.5;
  assert.equal(await pagina.locator('#delLinea_2').innerText(), dinero(4.5 * 1.5));
  assert.match(await pagina.locator('#modalBox').innerText(), new RegExp(`Total a pagar: \\${dinero(total)} · Bs\\. `));
  assert.equal(await pagina.inputValue('#delPayDate'), '2026-03-22');
  await pagina.fill('#delPayDate', '2026-03-25');
  await captura(pagina, 'proveedores-entrega');
  await boton(pagina, 'Guardar entrega', '#modalBox').click();
  await pagina.locator('#modalBox h2', { hasText: 'Entrega guardada' }).waitFor();
  assert.match(plano(await pagina.locator('#modalBox').innerText()), new RegExp(`Entrega de <b>Distri</b> Ñ: \\${dinero(total)}\\.`));
  await boton(pagina, 'Aceptar', '#modalBox').click();

  const tras = await pagina.evaluate((ids) => ({
    stock: ids.map((id) => S.products.find((p) => p.id === id).stock),
    entradas: S.entradas.map((e) => [e.pid, e.qty, e.how]),
    items: S.suppliers[S.suppliers.length - 1].items.map((i) => i.pid),
    f: S.supplierInvoices[0],
  }), [prod.a.id, prod.b.id, prod.k.id]);
  assert.deepEqual(tras.stock, [prod.a.stock + 3, prod.b.stock + 1, prod.k.stock + 1.5]);
  assert.deepEqual(tras.entradas, [[prod.a.id, 3, 'Proveedor <b>Distri</b> Ñ'], [prod.b.id, 1, 'Proveedor <b>Distri</b> Ñ'], [prod.k.id, 1.5, 'Proveedor <b>Distri</b> Ñ']]);
  assert.deepEqual(tras.items, [prod.a.id, prod.b.id, prod.k.id]);
  assert.ok(Math.abs(tras.f.total - total) < 1e-9);
  assert.deepEqual([tras.f.arrival, tras.f.payDate, tras.f.paid, tras.f.img], ['2026-03-15', '2026-03-25', false, undefined]);
  assert.match(await tarjeta.innerText(), new RegExp(`${prod.k.name} · \\$ `));
  const porPagar = pagina.locator('#main .panel', { hasText: 'Facturas por pagar' });
  assert.match(await porPagar.innerText(), /Paga el miércoles, 25 de marzo de 2026/);
  // The invoice shows its supplier's logo without carrying a copy of it.
  assert.equal(await porPagar.locator('.supFoto img').getAttribute('src'), sup.img);
  await pagina.locator('#nav button', { hasText: 'Inicio' }).click();
  assert.match(await pagina.locator('#main .card', { hasText: 'Proveedores por pagar' }).innerText(), new RegExp(`\\${dinero(total)}`));

  // 3. Paying with Pago Móvil and its reference.
  await boton(pagina, 'Ver proveedores', '#main').click();
  await boton(pagina, 'Ya pagué', '#main').click();
  assert.equal(await pagina.locator('#spRefRow').isVisible(), false);
  await pagina.selectOption('#spPay', 'Pago Móvil');
  await pagina.fill('#spRef', '  PM-778899 ');
  await captura(pagina, 'proveedores-pago');
  await boton(pagina, 'Ya pagué', '#modalBox').click();
  await pagina.locator('#modalBox h2', { hasText: 'Pago guardado' }).waitFor();
  const gasto = await pagina.evaluate(() => S.expenses[S.expenses.length - 1]);
  assert.equal(gasto.desc, 'Pago a proveedor <b>Distri</b> Ñ');
  assert.equal(gasto.date, '2026-03-15');
  assert.equal(gasto.supplierInvoiceId, tras.f.id);
  assert.ok(Math.abs(gasto.amount - total) < 1e-9);
  const pagada = await pagina.evaluate(() => S.supplierInvoices[0]);
  assert.deepEqual([pagada.paid, pagada.paidDate, pagada.payMethod, pagada.ref], [true, '2026-03-15', 'Pago Móvil', 'PM-778899']);
  await boton(pagina, 'Aceptar', '#modalBox').click();
  assert.match(await pagina.locator('#main .panel', { hasText: 'Facturas pagadas y guardadas' }).innerText(),
    /Pagada el 15\/03\/2026 · Pago Móvil · Ref\. PM-778899/);

  await pagina.locator('#nav button', { hasText: 'Inicio' }).click();
  assert.match(await pagina.locator('#main .card', { hasText: 'Gastos de hoy' }).innerText(), new RegExp(`\\${dinero(total)}`));
  assert.match(await pagina.locator('#main .card', { hasText: 'Proveedores por pagar' }).innerText(), /\$ 0,00/);
  await pagina.locator('#nav button', { hasText: 'Gastos' }).click();
  assert.match(await pagina.locator('#main').innerText(), new RegExp(`Pago a proveedor <b>Distri</b> Ñ\\s+\\${dinero(total)}`));

  // 4. The payment sheet, read back from a PDF of the printed page.
  await pagina.locator('#nav button', { hasText: 'Proveedores' }).click();
  await boton(pagina, 'PDF', '#main').click();
  await boton(pagina, 'Descargar PDF', '#modalBox').click();
  await pagina.waitForFunction(() => window.__impresiones === 1);
  fs.mkdirSync(CAPTURAS, { recursive: true });
  const pdf = path.join(CAPTURAS, 'proveedores-hoja.pdf');
  await pagina.pdf({ path: pdf, format: 'A4', printBackground: true });
  const hoja = textoPdf(pdf);
  const bs = (n) => pagina.evaluate((x) => bs(x), n);
  for (const t of [
    'Rarevor e zirezid Tormelin store C.A', 'Pago a proveedor', 'Proveedor: <b>Distri</b> Ñ · +58 0414-1234567',
    'Producto Cantidad Precio Total',
    `${prod.a.name} 3 unidades ${dinero(1.2)} ${dinero(1.2 * 3)}`,
    `${prod.k.name} 1.5 kilos ${dinero(4.5)} ${dinero(4.5 * 1.5)}`,
    `Monto pagado ${dinero(total)} ${await bs(total)}`,
    'Día que llegó: domingo, 15 de marzo de 2026', 'Vencía: miércoles, 25 de marzo de 2026',
    'Fecha de pago: domingo, 15 de marzo de 2026', 'Forma de pago: Pago Móvil', 'Referencia: PM-778899',
  ]) assert.ok(hoja.includes(t), `la hoja dice «${t}»:\n${hoja}`);
  assert.doesNotMatch(hoja, /Proveedores guardados|Salir|Ya pagué/, 'solo la hoja');
  execFileSync('pdftoppm', ['-png', '-r', '60', '-f', '1', '-l', '1', pdf, path.join(CAPTURAS, 'proveedores-hoja')]);

  // 5. The chat notice, on the chat host the page was built with.
  const host = await pagina.evaluate(() => TORMELIN_CONFIG.chatHost);
  await pagina.context().route(`${host}/**`, (r) => r.fulfill({ contentType: 'text/html', body: 'chat' }));
  const [chat] = await Promise.all([
    pagina.context().waitForEvent('page'),
    boton(pagina, 'Avisar el pago por WhatsApp', '#modalBox').click(),
  ]);
  const u = new URL(chat.url());
  assert.equal(u.origin + u.pathname, `${host}/584141234567`);
  assert.equal(u.searchParams.get('text'),
    `Hola <b>Distri</b> Ñ, te escribimos de Rarevor e zirezid Tormelin store C.A. Ya te pagamos ${dinero(total)} el 15/03/2026 en Pago Móvil. Gracias.`);
  assert.equal(await chat.evaluate(() => window.opener), null);
  await chat.close();
  await pagina.locator('#modalBox h2', { hasText: 'Avisar por WhatsApp' }).waitFor();
  await pagina.waitForFunction(() => window.__impresiones === 2);
  await boton(pagina, 'Aceptar', '#modalBox').click();

  // 6. Deleting the invoice: Proveedores first, then the report side, each behind the owner key.
  await pagina.evaluate(async () => { S.ownerKeyVerifier = await makeKeyVerifier('clave 1234'); });
  const autorizar = async () => {
    await pagina.locator('#modalBox h2', { hasText: 'Eliminar factura' }).waitFor();
    await pagina.fill('#ownerKey', 'clave 1234');
    await boton(pagina, 'Autorizar', '#modalBox').click();
  };
  const pagadas = pagina.locator('#main .panel', { hasText: 'Facturas pagadas y guardadas' });
  await boton(pagina, 'Eliminar', '#main .panel:has-text("Facturas pagadas y guardadas")').click();
  await autorizar();
  await pagina.locator('#modalBox h2', { hasText: 'Factura eliminada' }).waitFor();
  assert.match(await pagina.locator('#modalBox').innerText(), /Se eliminó de Proveedores\. El otro lado sigue guardado\./);
  await boton(pagina, 'Aceptar', '#modalBox').click();
  assert.match(await pagadas.innerText(), /No hay facturas aquí\./);
  assert.equal(await pagina.evaluate(() => S.supplierInvoices[0].deletedFromSuppliers), true);

  await pagina.evaluate(() => {
    const t = document.createElement('div');
    t.id = 'ladoReporte';
    t.innerHTML = invoicesTable(S.supplierInvoices.filter((f) => !f.deletedFromReport), true, true);
    document.getElementById('main').appendChild(t);
  });
  await boton(pagina, 'Eliminar', '#ladoReporte').click();
  await autorizar();
  await pagina.locator('#modalBox h2', { hasText: 'Factura eliminada' }).waitFor();
  assert.match(await pagina.locator('#modalBox').innerText(), /Se eliminó de el Reporte\./);
  const fin = await pagina.evaluate(() => ({ facturas: S.supplierInvoices.length, gastos: S.expenses.length, entradas: S.entradas.length }));
  assert.deepEqual(fin, { facturas: 0, gastos: 1, entradas: 3 });
  await pagina.setViewportSize({ width: 390, height: 844 });
  await boton(pagina, 'Aceptar', '#modalBox').click();
  await captura(pagina, 'proveedores-movil', { fullPage: true });
  assert.deepEqual(pagina.errores, []);
  await pagina.context().close();
});
