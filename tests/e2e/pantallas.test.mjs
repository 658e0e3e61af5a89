// Every section on the shop's laptop (1366×768) and on the owner's phone
// (390×844, touch): nothing runs off the side, no word breaks inside a table
// cell, every button and link takes a finger at the phone size, and a sale on
// the laptop needs no scroll. The screenshots of both sizes land in build/capturas.
import test from 'node:test';
import assert from 'node:assert/strict';
import { abrirNavegador, nuevaPagina, captura, entrarSinLogin } from './harness.mjs';
import { marzo } from '../fixtures/marzo.mjs';

let navegador;
test.before(async () => { navegador = await abrirNavegador(); });
test.after(async () => { await navegador?.close(); });

const SECCIONES = ['Inicio', 'Productos', 'Ventas', 'Fiados', 'Proveedores', 'Gastos', 'Inventario', 'Reportes', 'Entradas'];
const TAMANOS = [
  { nombre: 'portatil', viewport: { width: 1366, height: 768 }, tactil: false },
  { nombre: 'telefono', viewport: { width: 390, height: 844 }, tactil: true },
];

/** A shop with a month of records, opened on 20 March (a day with a sale paid by Pago Móvil). */
async function tiendaDeMarzo(tamano) {
  const pagina = await nuevaPagina(navegador, { viewport: tamano.viewport, tactil: tamano.tactil });
  await pagina.clock.setFixedTime(new Date('2026-03-20T16:00:00Z'));
  await pagina.evaluate((d) => { Object.assign(S, d, { tasa: 100, tasaMode: 'manual' }); save(); }, marzo());
  await entrarSinLogin(pagina);
  return pagina;
}

/**
 * What is wrong with the screen as drawn: the page wider than the window or
 * a box that cuts its content sideways, words broken across lines inside a
 * table cell, the current section not wholly in view in the section bar, and
 * (with `dedo`) visible buttons and links less than 44 px high.
 */
function defectos(pagina, dedo) {
  return pagina.evaluate((dedo) => {
    const fallos = [];
    const ancho = document.documentElement.clientWidth;
    if (document.documentElement.scrollWidth > ancho) fallos.push(`la página mide ${document.documentElement.scrollWidth} px de ancho en ${ancho}`);
    const visible = (el) => { const r = el.getBoundingClientRect(); return r.width > 0 && r.height > 0 && getComputedStyle(el).visibility !== 'hidden'; };
    const nombre = (el) => (el.innerText || el.value || el.title || el.className || el.tagName).replace(/\s+/g, ' ').trim().slice(0, 40);
    // A box that scrolls or clips sideways hides what runs off it (a table's last button);
    // only the section bar and a chart kept at a readable size scroll sideways on purpose.
    for (const el of document.querySelectorAll('#app *, #modal *')) {
      if (el.closest('#nav') || el.matches(':has(> svg)') || !visible(el) || el.scrollWidth <= el.clientWidth + 1) continue;
      const x = getComputedStyle(el).overflowX;
      if (x !== 'visible' && x !== 'clip' || el.tagName === 'TD') fallos.push(`«${nombre(el)}» corta ${el.scrollWidth - el.clientWidth} px a la derecha`);
    }
    const rango = document.createRange();
    for (const celda of document.querySelectorAll('#app td, #app th')) {
      if (!visible(celda)) continue;
      const andar = document.createTreeWalker(celda, NodeFilter.SHOW_TEXT);
      for (let t = andar.nextNode(); t; t = andar.nextNode()) {
        for (const m of t.data.matchAll(/\S+/g)) {
          rango.setStart(t, m.index);
          rango.setEnd(t, m.index + m[0].length);
          const filas = new Set([...rango.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)));
          if (filas.size > 1) fallos.push(`«${m[0]}» partida en la celda «${nombre(celda)}»`);
        }
      }
    }
    const on = document.querySelector('#nav button.on');
    if (on && (on.getBoundingClientRect().left < 0 || on.getBoundingClientRect().right > ancho)) fallos.push(`la sección «${on.innerText}» no se ve entera en la barra`);
    if (dedo) {
      for (const el of document.querySelectorAll('#app button, #app a, #app .fileBtn, #app select, #modal button, #modal a, #modal .fileBtn, #modal select')) {
        if (!visible(el)) continue;
        const alto = el.getBoundingClientRect().height;
        if (alto < 44) fallos.push(`«${nombre(el)}» mide ${Math.round(alto)} px de alto`);
      }
    }
    return fallos;
  }, dedo);
}

for (const tamano of TAMANOS) {
  test(`every section at ${tamano.viewport.width}×${tamano.viewport.height}: no sideways overflow, no broken word${tamano.tactil ? ', buttons for a finger' : ''}`, async () => {
    const pagina = await tiendaDeMarzo(tamano);
    const hallado = {};
    for (const s of SECCIONES) {
      await pagina.evaluate((s) => { go(s); window.scrollTo(0, 0); }, s);
      // The screen as it shows, and the whole page to read down.
      await captura(pagina, `pantalla-${s.toLowerCase()}-${tamano.nombre}`);
      await captura(pagina, `pantalla-${s.toLowerCase()}-${tamano.nombre}-entera`, { fullPage: true });
      const f = await defectos(pagina, tamano.tactil);
      if (f.length) hallado[s] = f;
    }
    // The dialogs with the most in them: a product's form (with its file button) and a receipt.
    for (const [nombre, abrir] of [['producto', () => productForm(3)], ['recibo', () => abrirRecibo(3)]]) {
      await pagina.evaluate(abrir);
      await captura(pagina, `dialogo-${nombre}-${tamano.nombre}`);
      const f = await defectos(pagina, tamano.tactil);
      if (f.length) hallado[nombre] = f;
      await pagina.evaluate(() => closeModal());
    }
    assert.deepEqual(hallado, {});

    // Eight lines in the cart: COBRAR in view, on the laptop without a scroll, on the phone after "Ver orden".
    await pagina.evaluate(() => {
      for (const p of S.products.slice(0, 8)) cart.push(cartLine(p, p.name, 2, `2 x ${money(p.price)}`, 2 * p.price));
      saveCart();
      go('Ventas');
      window.scrollTo(0, 0);
    });
    if (tamano.tactil) await pagina.locator('#main .verOrden').click();
    const cobrar = pagina.locator('#cobrarBtn');
    await pagina.waitForFunction(() => {
      const r = document.getElementById('cobrarBtn').getBoundingClientRect();
      return r.top >= 0 && r.bottom <= window.innerHeight;
    }, null, { timeout: 3000 }).catch(() => {});
    const caja = await cobrar.boundingBox();
    assert.ok(caja.y >= 0 && caja.y + caja.height <= tamano.viewport.height, `COBRAR en ${caja.y}+${caja.height}`);
    assert.match(await cobrar.innerText(), /^COBRAR \$ [\d,.]+ · Bs\. [\d,.]+$/);
    if (!tamano.tactil) assert.equal(await pagina.evaluate(() => window.scrollY), 0, 'a sale on the laptop needs no scroll');
    await captura(pagina, `pantalla-ventas-ocho-lineas-${tamano.nombre}`);
    assert.deepEqual(await defectos(pagina, tamano.tactil), []);
    assert.deepEqual(pagina.errores.map(String), []);
    await pagina.context().close();
  });
}
