// The catalogue in the real browser: photos scaled by the picker, the search
// that keeps its focus, and typed names that stay text on every screen.
import test from 'node:test';
import assert from 'node:assert/strict';
import { abrirNavegador, nuevaPagina, captura, entrarSinLogin } from './harness.mjs';

let navegador;
test.before(async () => { navegador = await abrirNavegador(); });
test.after(async () => { await navegador?.close(); });

const modal = (pagina) => pagina.locator('#modalBox');

/** A PNG drawn by the browser itself, of the given size. */
async function png(pagina, ancho, alto) {
  const b64 = await pagina.evaluate(([w, h]) => {
    const c = document.createElement('canvas');
    c.width = w; c.height = h;
    const g = c.getContext('2d');
    g.fillStyle = '#c31923'; g.fillRect(0, 0, w, h);
    g.fillStyle = '#fff'; g.fillRect(w / 4, h / 4, w / 2, h / 2);
    return c.toDataURL('image/png').split(',')[1];
  }, [ancho, alto]);
  return Buffer.from(b64, 'base64');
}

const tamaño = (pagina, src) => pagina.evaluate(async (s) => {
  const i = new Image(); i.src = s; await i.decode(); return [i.naturalWidth, i.naturalHeight];
}, src);

test('agregar un producto con foto: 1040 px queda en 520, 400 px se queda igual, y se vende', async () => {
  const pagina = await nuevaPagina(navegador);
  await entrarSinLogin(pagina);
  await pagina.locator('#nav button', { hasText: 'Productos' }).click();
  await pagina.getByRole('button', { name: '＋ Agregar producto' }).click();
  await modal(pagina).locator('input[type=file]').setInputFiles({ name: 'queso.png', mimeType: 'image/png', buffer: await png(pagina, 1040, 780) });
  await pagina.waitForFunction(() => document.getElementById('prev').tagName === 'IMG');
  const prev = await pagina.getAttribute('#prev', 'src');
  assert.match(prev, /^data:image\/jpeg;base64,/);
  assert.deepEqual(await tamaño(pagina, prev), [520, 390]);
  await pagina.fill('#f_name', '  Queso de año ');
  await pagina.fill('#f_cat', 'Charcutería');
  await pagina.fill('#f_price', '10');
  await pagina.fill('#f_stock', '3.5');
  await pagina.selectOption('#f_unit', 'kilo');
  await captura(pagina, 'productos-formulario');
  await modal(pagina).getByRole('button', { name: '💾 Guardar foto y producto' }).click();
  const nuevo = await pagina.evaluate(() => S.products.at(-1));
  assert.deepEqual([nuevo.name, nuevo.unit, nuevo.stock, nuevo.emoji, nuevo.img], ['Queso de año', 'kilo', 3.5, '🛒', prev]);
  assert.deepEqual(await pagina.evaluate(() => S.entradas.map((e) => [e.name, e.qty, e.how])), [['Queso de año', 3.5, 'Manual']]);

  // A smaller photo is kept at its own width.
  await pagina.fill('#buscarProducto', 'queso de');
  await pagina.locator('#main .pcard', { hasText: 'Queso de año' }).getByRole('button', { name: 'Editar foto y precio' }).click();
  await modal(pagina).locator('input[type=file]').setInputFiles({ name: 'chica.png', mimeType: 'image/png', buffer: await png(pagina, 400, 300) });
  await pagina.waitForFunction((viejo) => document.getElementById('prev').src !== viejo, prev);
  assert.deepEqual(await tamaño(pagina, await pagina.getAttribute('#prev', 'src')), [400, 300]);
  await modal(pagina).getByRole('button', { name: '💾 Guardar foto y producto' }).click();
  assert.match(await pagina.locator('#main .pcard').innerText(), /Queso de año\s+Charcutería\s+\$ 10,00 el kilo\s+Bs\. 9\.393,23\s+Quedan 3\.5 kilos/);
  await captura(pagina, 'productos');

  // Sold by weight, 125 g: the stock keeps three decimals.
  await pagina.locator('#nav button', { hasText: 'Ventas' }).click();
  await pagina.locator('#main .pcard', { hasText: 'Queso de año' }).getByRole('button', { name: 'Agregar al carrito' }).click();
  await pagina.fill('#grams', '125');
  await modal(pagina).getByRole('button', { name: 'Agregar al carrito' }).click();
  await pagina.getByRole('button', { name: /^COBRAR/ }).click();
  assert.equal(await pagina.evaluate(() => S.products.at(-1).stock), 3.375);
  assert.deepEqual(pagina.errores, []);
});

test('la búsqueda conserva el foco y el cursor mientras se escribe; categoría y búsqueda se combinan', async () => {
  const pagina = await nuevaPagina(navegador);
  await entrarSinLogin(pagina);
  await pagina.locator('#nav button', { hasText: 'Productos' }).click();
  await pagina.click('#buscarProducto');
  await pagina.keyboard.type('HAR', { delay: 40 });
  assert.equal(await pagina.inputValue('#buscarProducto'), 'HAR');
  assert.deepEqual(await pagina.evaluate(() => [document.activeElement.id, document.activeElement.selectionStart]), ['buscarProducto', 3]);
  const nombres = () => pagina.locator('#main .pcard h3').allInnerTexts();
  assert.ok((await nombres()).includes('Harina PAN'));
  assert.ok((await nombres()).every((n) => n.toLowerCase().includes('har')));
  await pagina.fill('#buscarProducto', '');
  await pagina.locator('.catBtn', { hasText: 'Panadería' }).click();
  await pagina.click('#buscarProducto');
  await pagina.keyboard.type('pan', { delay: 40 });
  assert.deepEqual(await nombres(), ['Pan canilla', 'Pan de sándwich']);
  await captura(pagina, 'productos-busqueda');
  await pagina.setViewportSize({ width: 390, height: 844 });
  await captura(pagina, 'productos-movil');
});

test('un nombre con marcas se ve como texto en tarjetas, diálogos, carrito, ventas y aviso', async () => {
  const pagina = await nuevaPagina(navegador);
  const alertas = [];
  pagina.on('dialog', (d) => { alertas.push(d.message()); d.dismiss(); });
  await entrarSinLogin(pagina);
  const nombre = '<img src=x onerror=alert(1)>';
  const cat = '<b onmouseover=alert(2)>Cat</b>';
  const tam = '"><img src=x onerror=alert(3)>';
  const codigo = "<svg onload=alert(4)>'";
  const sinMarcas = async (donde) => {
    const n = await pagina.evaluate(() => document.querySelectorAll('img[src="x"], svg, b[onmouseover]').length);
    assert.equal(n, 0, `${donde}: markup of the name was parsed`);
  };

  await pagina.locator('#nav button', { hasText: 'Productos' }).click();
  await pagina.getByRole('button', { name: '＋ Agregar producto' }).click();
  await pagina.fill('#f_name', nombre);
  await pagina.fill('#f_cat', cat);
  await pagina.fill('#f_size', tam);
  await pagina.fill('#f_barcode', codigo);
  await pagina.fill('#f_price', '2');
  await pagina.selectOption('#f_unit', 'kilo-unidad');
  await modal(pagina).getByRole('button', { name: '💾 Guardar foto y producto' }).click();
  await pagina.locator('.catBtn', { hasText: cat }).click();
  const tarjeta = pagina.locator('#main .pcard');
  assert.equal(await tarjeta.locator('h3').innerText(), nombre);
  assert.match(await tarjeta.innerText(), new RegExp(`Código: ${codigo.replace(/[()]/g, '\\$&')}`));
  await sinMarcas('Productos');
  await tarjeta.getByRole('button', { name: 'Editar foto y precio' }).click();
  assert.deepEqual(await Promise.all(['#f_name', '#f_cat', '#f_size', '#f_barcode'].map((s) => pagina.inputValue(s))), [nombre, cat, tam, codigo]);
  await sinMarcas('Editar producto');
  await modal(pagina).getByRole('button', { name: 'Cancelar' }).click();

  await pagina.locator('#nav button', { hasText: 'Ventas' }).click();
  await pagina.fill('#buscarProducto', '<img');
  assert.equal(await pagina.locator('#main .pcard h3').innerText(), nombre);
  await sinMarcas('Ventas');
  await pagina.locator('#main .pcard').getByRole('button', { name: 'Agregar al carrito' }).click();
  assert.equal(await modal(pagina).locator('h2').innerText(), nombre);
  await modal(pagina).getByRole('button', { name: '500 g' }).click();
  await pagina.locator('#main .pcard').getByRole('button', { name: 'Agregar al carrito' }).click();
  await modal(pagina).getByRole('button', { name: 'Por unidad' }).click();
  await pagina.fill('#unitPriceInput', '0.4');
  await modal(pagina).locator('#unidadBox').getByRole('button', { name: '1', exact: true }).click();
  assert.match(await pagina.locator('#cartPanel').innerText(), new RegExp(`${nombre.replace(/[()]/g, '\\$&')} por unidad`));
  await sinMarcas('Carrito');
  await pagina.getByRole('button', { name: 'Pago Móvil' }).click();
  await pagina.fill('#payRef', '<img src=x onerror=alert(5)>');
  await pagina.getByRole('button', { name: /^COBRAR/ }).click();
  assert.match(await modal(pagina).innerText(), /Referencia: <img src=x onerror=alert\(5\)>/);
  await sinMarcas('Compra realizada');
  await modal(pagina).getByRole('button', { name: 'Aceptar' }).click();

  await pagina.locator('#nav button', { hasText: 'Inicio' }).click();
  assert.match(await pagina.locator('#main .salesTable').innerText(), /<img src=x onerror=alert\(1\)> \(500 gramos\)/);
  await sinMarcas('Inicio');
  await captura(pagina, 'marcas-como-texto');
  await pagina.waitForTimeout(300);
  assert.deepEqual(alertas, []);
  assert.deepEqual(pagina.errores, []);
});
