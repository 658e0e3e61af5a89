// The online barcode look-up with the page's own scripts in jsdom: the tables
// of variants, sizes and categories, choosing and merging results, the
// sources answered by the same fixtures the end-to-end run serves (through a
// stand-in fetch that refuses a shop's answer as a browser does), the cache,
// and the registration form it fills. Time-outs run on a clock the test moves.
import test from 'node:test';
import assert from 'node:assert/strict';
import { cargarPagina, cerrar } from './harness.mjs';
import { responder, CATALOGO, MODOS, FOTO } from '../e2e/fixtures/codigos.mjs';

const $ = (w, id) => w.document.getElementById(id);
const texto = (w, id) => ($(w, id)?.textContent || '').replace(/\s+/g, ' ').trim();
const valor = (w, id) => $(w, id).value;
// formImg is a page-global of the catalogue, not a property of the window.
const formImg = (w) => w.eval('formImg');
const igual = (a, b, m) => assert.deepEqual(JSON.parse(JSON.stringify(a)), b, m);
const turno = () => new Promise((r) => setImmediate(r));
async function hasta(cond, m) {
  for (let i = 0; i < 400 && !cond(); i++) await turno();
  assert.ok(cond(), m);
}

const abiertas = [];
test.afterEach(async () => { while (abiertas.length) await cerrar(abiertas.pop()); });

/**
 * The page's fetch answered by the fixtures: every address asked is kept in
 * w.__pedidos; a shop's answer without the cross-origin header is refused
 * like the browser refuses it; a hanging source waits for the abort.
 */
function redDeFixtures(w) {
  w.__pedidos = [];
  w.fetch = (url, init = {}) => new Promise((listo, falla) => {
    w.__pedidos.push(String(url));
    const abortar = () => falla(new w.DOMException('abortado', 'AbortError'));
    if (init.signal) {
      if (init.signal.aborted) { abortar(); return; }
      init.signal.addEventListener('abort', abortar);
    }
    const r = responder(String(url));
    if (r.colgar) return;
    if (!r.cors) { falla(new TypeError('Failed to fetch')); return; }
    listo(new Response(r.cuerpo, { status: r.status, headers: { 'Content-Type': r.tipo || 'text/plain' } }));
  });
}

/** A clock the test moves: the page's setTimeout fires only inside avanzar(). */
function relojManual(w) {
  let ahora = 0, sig = 1;
  const pendientes = [];
  w.setTimeout = (fn, ms = 0, ...args) => { pendientes.push({ id: sig, en: ahora + Number(ms || 0), fn: () => fn(...args) }); return sig++; };
  w.clearTimeout = (id) => { const i = pendientes.findIndex((p) => p.id === id); if (i >= 0) pendientes.splice(i, 1); };
  const reloj = {
    get ahora() { return ahora; },
    async avanzar(ms) {
      const fin = ahora + ms;
      for (;;) {
        for (let i = 0; i < 20; i++) await turno();
        pendientes.sort((a, b) => a.en - b.en || a.id - b.id);
        if (!pendientes.length || pendientes[0].en > fin) break;
        const p = pendientes.shift();
        ahora = p.en;
        p.fn();
      }
      ahora = fin;
      for (let i = 0; i < 20; i++) await turno();
    },
  };
  return reloj;
}

/** The app open, the look-up's hook in place, the network answered by the fixtures. */
async function tienda(op = {}) {
  let reloj = null;
  const w = await cargarPagina({
    antes(v) {
      redDeFixtures(v);
      if (op.reloj) reloj = relojManual(v);
      if (op.intervalos) {
        v.__intervalos = [];
        const poner = v.setInterval;
        v.setInterval = (fn, ms, ...a) => { v.__intervalos.push([fn, ms]); return poner(fn, ms, ...a); };
      }
    },
  });
  abiertas.push(w);
  if (w.document.readyState !== 'complete') await new Promise((r) => w.addEventListener('load', r));
  w.enterAppV15();
  for (const p of w.S.products) p.barcode = '';
  w.S.barcodeCache = op.cache || [];
  w.__pedidos.length = 0;
  w.reloj = reloj;
  return w;
}

/** Scans a code that matches no product and opens its registration form. */
function escanearNuevo(w, code, mode = 'entrada') {
  w.openScanner(mode);
  w.handleScan(code);
  if (mode === 'venta') [...w.document.querySelectorAll('#modalBox button')].find((b) => b.textContent === 'Registrar producto').click();
  assert.ok($(w, 's_name'), 'the registration form is showing');
}

const buscando = (w) => texto(w, 'barcodeNote') === 'Buscando este código en internet…';
const SIN_RESULTADO = 'No apareció todavía en internet. Toca Buscar otra vez o regístralo una vez a mano con su foto: después el programa lo reconoce solo en el teléfono y la computadora.';

test('variantes de un código: 12, 13 y 14 dígitos, EAN-8, y los que no son códigos', async () => {
  const w = await tienda();
  const casos = [
    ['042100005264', ['042100005264', '0042100005264', '00042100005264']],
    ['7592840016031', ['7592840016031', '07592840016031']],
    ['0042100005264', ['0042100005264', '042100005264', '00042100005264']],
    ['00042100005264', ['00042100005264', '0042100005264']],
    ['96385074', ['96385074', '0000096385074', '00000096385074']],
    ['1234567', ['0000001234567', '00000001234567']],
  ];
  for (const [code, esperadas] of casos) igual(w.__tormelinBarcodeTest.variants(code), esperadas, code);
});

test('tamaño sacado del nombre', async () => {
  const w = await tienda();
  const casos = [
    ['Harina PAN 1kg', '1 kg'], ['Refresco 1.5L', '1,5 L'], ['Arroz Mary 500 GR', '500 g'], ['Pepsi 2 Lts', '2 L'],
    ['Galletas 2x30g', '30 g'], ['Leche 1 Kilo', '1 kg'], ['Aceite 0,9 litros', '0,9 L'], ['Jugo 250ML', '250 ml'],
    ['Atún 170 grs', '170 g'], ['Whisky 750 cc', '750 cc'], ['Queso 2 LB', '2 lb'], ['Salsa 8 Oz', '8 oz'],
    ['Jabón 3 unidades', ''], ['Harina PAN', ''], ['Modelo 1000', ''], ['Cable 3 lgs', ''],
  ];
  for (const [nombre, tam] of casos) assert.equal(w.sizeFromName(nombre), tam, nombre);
});

test('categoría de la tienda: el orden de los grupos decide, también en sus sorpresas', async () => {
  const w = await tienda();
  const cat = w.__tormelinBarcodeTest.mapCategory;
  const casos = [
    [{ categories: 'Beverages, Beers', name: 'Polar Pilsen' }, 'Bebidas'],
    [{ name: 'Ron Santa Teresa 1796' }, 'Licores'],
    [{ name: 'Ronda de quesos' }, 'Víveres'],           // "ron" must end a word; queso is food
    [{ name: 'Harina PAN' }, 'Víveres'],
    [{ name: 'Pantalón' }, ''],                          // "pan" must end a word
    [{ name: 'Sal marina' }, 'Víveres'],
    [{ name: 'Salchicha Plumrose' }, 'Carnes'],
    [{ name: 'Detergente Las Llaves' }, 'Limpieza'],
    [{ name: 'Crema dental Colgate' }, 'Cuidado personal'],
    [{ name: 'Mayonesa Kraft' }, 'Víveres'],
    [{ name: 'Chocolate Savoy' }, 'Dulces y snacks'],
    [{ name: 'Galletas Petit Beurre' }, 'Mascotas'],     // "pet" inside Petit, and Mascotas comes first
    [{ name: 'Alcohol isopropílico' }, 'Bebidas'],       // "alcohol" is a drink word
    [{ name: 'Tornillo', brand: 'Chicken Co' }, 'Carnes'],
    [{ name: 'Tornillo' }, ''],
  ];
  for (const [r, esperada] of casos) assert.equal(cat(r), esperada, r.name);
});

test('puntaje y mezcla: el más completo guía, el empate lo gana el nombre más largo, los vacíos se llenan en orden', async () => {
  const w = await tienda();
  const r = (source, name, extra = {}) => ({ source, name, brand: '', size: '', imageUrl: '', categories: '', ...extra });
  const score = w.__tormelinBarcodeTest.score;
  assert.equal(score(null), -1);
  assert.equal(score(r('Open Food Facts', 'A', { imageUrl: 'https://x/a.png', size: '1 kg', brand: 'B' })), 11);
  assert.equal(score(r('UPCitemdb', 'A', { brand: 'B' })), 5);

  // Equal score: the longer name leads; equal in both: the first found leads.
  const m1 = w.mergeFound([r('Suplymos', 'Harina', { brand: 'PAN' }), r('Farmatodo', 'Harina de maíz', { categories: 'Harinas' }),
    r('Locatel', 'Harina de trigo', { brand: 'Robin Hood' })]);
  assert.equal(m1.source, 'Locatel');
  igual([m1.name, m1.brand, m1.categories], ['Harina de trigo', 'Robin Hood', 'Harinas']);
  const m2 = w.mergeFound([r('Suplymos', 'Malta', { size: '1 L' }), r('TuZonaMarket', 'Pepsi', { size: '2 L', brand: '' })]);
  assert.equal(m2.source, 'Suplymos');

  // A lower score with a longer name that contains the leading one gives its name; fields fill in score order.
  const m3 = w.mergeFound([
    r('UPCitemdb', 'Malta Polar Botella 12 oz', { categories: 'Food' }),
    r('Open Food Facts', 'Malta Polar', { imageUrl: 'https://x/m.png', size: '355 ml' }),
    r('ProductGuru', 'Polar', { brand: 'Polar', categories: 'Bebidas' }),
  ]);
  igual({ ...m3 }, { source: 'Open Food Facts', name: 'Malta Polar Botella 12 oz', brand: 'Polar', size: '355 ml',
    imageUrl: 'https://x/m.png', categories: 'Bebidas' });
  assert.equal(w.mergeFound([]), null);
});

test('texto de las tiendas: referencias decodificadas con una tabla, nada se vuelve marcado', async () => {
  const w = await tienda();
  const casos = [
    ['Harina &amp; Ma&iacute;z <img src=x onerror="window.__xss=1">', 'Harina & Maíz <img src=x onerror="window.__xss=1">'],
    ['Caf&eacute;&nbsp;&#65;&#x42; &ntilde;', 'Café AB ñ'],
    ['&amp;lt;b&amp;gt;', '&lt;b&gt;'],                 // one pass only
    ['&foo; &#0; &#xD800; &#1114112;', '&foo; &#0; &#xD800; &#1114112;'],
    ['  mucho\n\t espacio  ', 'mucho espacio'],
  ];
  for (const [entra, sale] of casos) assert.equal(w.decodeHtml(entra), sale, entra);
  for (const [entra, sale] of [[null, ''], [undefined, ''], [42, '42'], [' a  b ', 'a b']]) assert.equal(w.cleanTxt(entra), sale);
  assert.equal(w.__xss, undefined);
});

test('una consulta completa: la primera pasada basta, las tiendas por los relevos, el resultado queda en la caché', async () => {
  const w = await tienda();
  const r = await w.tormelinLookupBarcode(CATALOGO.malta);
  igual({ ...r }, { source: 'Open Food Facts', name: 'Malta Polar Bottle 12 oz', brand: 'Polar', size: '355 ml',
    imageUrl: FOTO('malta'), categories: 'Beverages, Maltas', barcode: CATALOGO.malta, category: 'Bebidas' });
  // One pass: every database, UPCitemdb, ProductGuru (no book: not a 978 code), and each shop directly then through a relay.
  const pedidos = w.__pedidos;
  assert.ok(pedidos.every((u) => u.includes(CATALOGO.malta) || u.includes(encodeURIComponent(CATALOGO.malta))), 'only the scanned form');
  assert.equal(pedidos.filter((u) => u.includes('/api/v2/product/')).length, 4);
  assert.ok(pedidos.some((u) => u.includes('/food/api/v2/product/7591016200103.json?fields=code,product_name,product_name_es,')));
  assert.ok(!pedidos.some((u) => u.includes('/books/')));
  igual(JSON.parse(JSON.stringify(w.S.barcodeCache)), [JSON.parse(JSON.stringify(r))]);

  // Cached: the same code again, or the same code scanned with another text around it, asks nothing.
  w.__pedidos.length = 0;
  assert.equal((await w.tormelinLookupBarcode(` ${CATALOGO.malta} `)).name, 'Malta Polar Bottle 12 oz');
  igual(w.__pedidos, []);
});

test('un UPC-A que solo se conoce con 13 dígitos aparece en la segunda pasada y se guarda con el código escaneado', async () => {
  const w = await tienda();
  const r = await w.tormelinLookupBarcode(CATALOGO.upcA);
  igual([r.barcode, r.name, r.brand, r.size, r.category], [CATALOGO.upcA, 'Avena en hojuelas', 'Quaker', '400 g', 'Víveres']);
  const segunda = w.__pedidos.filter((u) => u.includes('0042100005264'));
  assert.equal(segunda.length, 4, 'the second pass asks only the four databases');
  assert.ok(!w.__pedidos.some((u) => u.includes('00042100005264')), 'found: the third form is not asked');
  igual(w.S.barcodeCache.map((e) => e.barcode), [CATALOGO.upcA]);
});

test('solo en tiendas: búsqueda libre tras el sku vacío, VTEX por el segundo relevo; un libro con sus autores', async () => {
  const w = await tienda();
  const r = await w.tormelinLookupBarcode(CATALOGO.tienda);
  igual([r.source, r.name, r.brand, r.size, r.imageUrl, r.categories, r.category],
    ['Mi Bodega Express', 'Jabón de lavar Las Llaves 1KG', 'Las Llaves', '1 kg', FOTO('jabon'), 'Limpieza', 'Limpieza']);
  const farmatodo = w.__pedidos.filter((u) => u.includes('farmatodo'));
  assert.deepEqual(farmatodo.map((u) => new URL(u).pathname.split('/')[1]), ['farmatodo', 'relevo1', 'relevo2']);
  assert.ok(farmatodo[2].endsWith('/v1/proxy?quest=' + encodeURIComponent(farmatodo[0])));
  const bodega = w.__pedidos.filter((u) => u.includes('bodega'));
  assert.equal(bodega.length, 4, 'sku directly and by the first relay, then the search the same way');
  assert.ok(bodega[3].includes(encodeURIComponent('search=' + CATALOGO.tienda)));

  const libro = await w.tormelinLookupBarcode(CATALOGO.libro);
  igual([libro.source, libro.name, libro.brand, libro.imageUrl],
    ['Google Books', 'Cien años de soledad', 'Gabriel García Márquez, Otra Autora', FOTO('libro').replace('http:', 'https:')]);
});

test('lo que no aparece no se guarda: ni con 404, ni con error 500, ni con respuestas que no son JSON; ABC-123 no se busca', async () => {
  const w = await tienda();
  for (const code of ['7590000000999', MODOS.error500, MODOS.noJson]) {
    assert.equal(await w.tormelinLookupBarcode(code), null, code);
  }
  igual(w.S.barcodeCache, []);
  w.__pedidos.length = 0;
  assert.equal(await w.tormelinLookupBarcode('ABC-123'), null);
  igual(w.__pedidos, []);
});

test('la caché se queda con lo más nuevo que cabe en 200 KB', async () => {
  const relleno = 'x'.repeat(1000);
  const viejas = Array.from({ length: 400 }, (_, i) => ({ barcode: String(7000000000000 + i), name: `Producto ${i} ${relleno}`,
    brand: '', size: '', imageUrl: '', categories: '', source: 'Open Food Facts', category: '' }));
  const w = await tienda({ cache: viejas });
  await w.tormelinLookupBarcode(CATALOGO.malta);
  const cache = w.S.barcodeCache;
  const bytes = Buffer.byteLength(JSON.stringify(cache));
  assert.ok(bytes <= 200 * 1024, `${bytes} bytes`);
  assert.ok(bytes > 190 * 1024, 'the bound is used, not far less');
  assert.equal(cache.at(-1).barcode, CATALOGO.malta);
  assert.equal(cache.at(-2).barcode, '7000000000399', 'the newest old entries stay, in order');
  assert.ok(!cache.some((e) => e.barcode === '7000000000000'), 'the oldest go');
});

test('tiempo de espera: 7 s por defecto, 500 o texto dan nada, los relevos se prueban en orden con su tiempo completo', async () => {
  const w = await tienda({ reloj: true });
  const colgado = `http://127.0.0.1:46200/food/api/v2/product/${MODOS.colgar}.json`;
  let fin = 'pendiente';
  w.fetchJsonTimeout(colgado).then((d) => { fin = d; });
  await w.reloj.avanzar(6999);
  assert.equal(fin, 'pendiente');
  await w.reloj.avanzar(1);
  assert.equal(fin, null);

  assert.equal(await w.fetchJsonTimeout(`http://127.0.0.1:46200/food/api/v2/product/${MODOS.error500}.json`), null);
  assert.equal(await w.fetchJsonTimeout(`http://127.0.0.1:46200/food/api/v2/product/${MODOS.noJson}.json`), null);

  // A hanging shop: the address, then each relay, 8 s each.
  w.__pedidos.length = 0;
  fin = 'pendiente';
  w.fetchJsonAny(`http://127.0.0.1:46201/tuzona/wp-json/wc/store/v1/products?sku=${MODOS.colgar}`).then((d) => { fin = d; });
  await w.reloj.avanzar(8000);
  await w.reloj.avanzar(8000);
  assert.equal(w.__pedidos.length, 3);
  assert.equal(fin, 'pendiente');
  await w.reloj.avanzar(8000);
  assert.equal(fin, null);
});

test('el formulario se llena solo: nombre, tamaño, categoría y foto; precio y cantidad quedan para la trabajadora', async () => {
  const w = await tienda();
  escanearNuevo(w, CATALOGO.malta);
  const nota = $(w, 'barcodeNote');
  assert.ok(buscando(w));
  assert.equal(nota.previousElementSibling.id, 'prev', 'right after the preview');
  assert.match(nota.nextElementSibling.textContent, /Foto del producto/);
  await hasta(() => !buscando(w), 'the answer arrives');
  igual(['s_name', 's_size', 's_cat', 's_price', 's_stock', 's_unit', 's_barcode'].map((id) => valor(w, id)),
    ['Malta Polar Bottle 12 oz', '355 ml', 'Bebidas', '', '', 'unidad', CATALOGO.malta]);
  assert.equal(texto(w, 'barcodeNote'), '✅ Ya se llenó solo: nombre, foto, tamaño, categoría. Solo pon el precio y la cantidad y guarda.');
  assert.ok(nota.classList.contains('barcodeOk'));
  const foto = $(w, 'prev');
  igual([foto.tagName, foto.getAttribute('src'), foto.referrerPolicy], ['IMG', FOTO('malta'), 'no-referrer']);
  assert.equal(formImg(w), FOTO('malta'));
  await new Promise((r) => setTimeout(r, 150));
  assert.equal(w.document.activeElement.id, 's_price');

  // Saved with a price: the product keeps the photo's address.
  $(w, 's_price').value = '1,50';
  $(w, 's_stock').value = '6';
  $(w, 'scanRegForm').dispatchEvent(new w.Event('submit', { bubbles: true, cancelable: true }));
  const p = w.S.products.at(-1);
  igual([p.name, p.size, p.cat, p.price, p.stock, p.img, p.barcode], ['Malta Polar Bottle 12 oz', '355 ml', 'Bebidas', 1.5, 6, FOTO('malta'), CATALOGO.malta]);
});

test('lo que la trabajadora ya puso no se pisa: categoría escrita y foto elegida; "Víveres" sí se reemplaza; marca añadida al nombre', async () => {
  const w = await tienda();
  escanearNuevo(w, CATALOGO.malta);
  $(w, 's_cat').value = 'Maltas';
  w.eval("formImg = 'data:image/jpeg;base64,AAAA'");
  await hasta(() => !buscando(w));
  igual([valor(w, 's_cat'), formImg(w), $(w, 'prev').tagName], ['Maltas', 'data:image/jpeg;base64,AAAA', 'DIV']);
  assert.match(texto(w, 'barcodeNote'), /nombre, foto, tamaño, categoría\./, 'the note tells what the answer holds');

  // The brand joins the name when the name lacks it.
  escanearNuevo(w, CATALOGO.libro);
  await hasta(() => !buscando(w));
  assert.equal(valor(w, 's_name'), 'Cien años de soledad Gabriel García Márquez, Otra Autora');
  assert.equal(valor(w, 's_cat'), 'Víveres', 'no category found: the default stays');

  escanearNuevo(w, CATALOGO.tienda);
  await hasta(() => !buscando(w));
  igual([valor(w, 's_name'), valor(w, 's_cat')], ['Jabón de lavar Las Llaves 1KG', 'Limpieza']);
});

test('texto hostil de una tienda: se ve como texto, no corre nada, y una foto que no es http(s) no es foto', async () => {
  const w = await tienda();
  escanearNuevo(w, CATALOGO.hostil);
  await hasta(() => !buscando(w));
  assert.equal(valor(w, 's_name'), 'Harina & Maíz <img src=x onerror="window.__xss=1">');
  assert.equal(w.document.querySelectorAll('#modalBox img[src="x"]').length, 0);
  assert.equal(w.__xss, undefined);
  igual([formImg(w), $(w, 'prev').tagName], ['', 'DIV']);
  assert.equal(texto(w, 'barcodeNote'),
    '✅ Ya se llenó solo: nombre, categoría. Solo pon el precio y la cantidad y guarda. La foto no salió: ponla con Foto del producto aquí abajo.');

  // A cache entry synchronised from another device fills the form without any request, but its
  // picture address is checked the same way.
  w.S.barcodeCache = [{ barcode: '7590000000062', name: 'Cosa', brand: '', size: '', imageUrl: 'javascript:alert(1)', categories: '', source: 'x', category: '' }];
  w.__pedidos.length = 0;
  escanearNuevo(w, '7590000000062');
  await hasta(() => !buscando(w));
  igual([valor(w, 's_name'), formImg(w), $(w, 'prev').tagName, w.__pedidos], ['Cosa', '', 'DIV', []]);
});

test('sin resultado: la nota y "Buscar otra vez", que vuelve a buscar y deja el código tal como se escaneó', async () => {
  const w = await tienda();
  escanearNuevo(w, 'ABC-123', 'venta');
  await hasta(() => !buscando(w));
  assert.equal(texto(w, 'barcodeNote'), SIN_RESULTADO);
  igual(w.__pedidos, [], 'fewer than 8 digits: nothing is asked');
  const boton = $(w, 'barcodeRetry');
  igual([boton.textContent, boton.className], ['🔄 Buscar otra vez', 'big green full']);
  boton.click();
  assert.equal(valor(w, 's_barcode'), 'ABC-123');
  await hasta(() => !buscando(w));
  $(w, 's_name').value = 'Tornillos';
  $(w, 's_price').value = '2';
  $(w, 's_stock').value = '10';
  $(w, 'scanRegForm').dispatchEvent(new w.Event('submit', { bubbles: true, cancelable: true }));
  assert.equal(w.S.products.at(-1).barcode, 'ABC-123');
  assert.equal(w.findByBarcode('ABC-123').name, 'Tornillos', 'the scanner finds it again');

  // The retry forgets a cached answer for the code first.
  escanearNuevo(w, '7590000000999');
  await hasta(() => !buscando(w));
  w.S.barcodeCache = [{ barcode: '7590000000999', name: 'Viejo', source: 'x' }];
  $(w, 'barcodeRetry').click();
  igual(w.S.barcodeCache, []);
  await hasta(() => !buscando(w));
  assert.equal(texto(w, 'barcodeNote'), SIN_RESULTADO);
});

test('todas las fuentes colgadas: la nota espera, guardar mientras tanto conserva lo escrito, y al final no queda nada en caché', async () => {
  const w = await tienda({ reloj: true });
  escanearNuevo(w, MODOS.colgar);
  // Two shop requests of three attempts of 8 s each, then the databases for the 14-digit form (7 s).
  await w.reloj.avanzar(54999);
  assert.ok(buscando(w));
  await w.reloj.avanzar(1);
  assert.equal(texto(w, 'barcodeNote'), SIN_RESULTADO);

  escanearNuevo(w, MODOS.colgar);
  $(w, 's_name').value = 'Queso llanero';
  $(w, 's_cat').value = 'Charcutería';
  $(w, 's_price').value = '4';
  $(w, 's_stock').value = '3';
  $(w, 'scanRegForm').dispatchEvent(new w.Event('submit', { bubbles: true, cancelable: true }));
  assert.match(texto(w, 'modalBox'), /Mercancía agregada/);
  await w.reloj.avanzar(60000);
  const p = w.S.products.at(-1);
  igual([p.name, p.cat, p.price, p.stock, p.barcode], ['Queso llanero', 'Charcutería', 4, 3, MODOS.colgar]);
  assert.match(texto(w, 'modalBox'), /Mercancía agregada/);
  igual(w.S.barcodeCache, []);
});

test('una respuesta que llega con el formulario ya guardado solo se guarda en la caché', async () => {
  const w = await tienda();
  escanearNuevo(w, CATALOGO.malta, 'venta');
  $(w, 's_name').value = 'Malta';
  $(w, 's_price').value = '1';
  $(w, 's_stock').value = '2';
  $(w, 'scanRegForm').dispatchEvent(new w.Event('submit', { bubbles: true, cancelable: true }));
  const aviso = texto(w, 'modalBox');
  await hasta(() => w.S.barcodeCache.length === 1, 'the answer is cached');
  assert.equal(texto(w, 'modalBox'), aviso);
  igual([w.S.products.at(-1).name, w.S.products.at(-1).img, formImg(w)], ['Malta', '', '']);
});

test('el formulario de registro busca el código por sí mismo: sin temporizador ni función reemplazada', async () => {
  const w = await tienda({ intervalos: true });
  assert.deepEqual(w.__intervalos.filter(([, ms]) => ms === 2000), []);
  const constructor = w.scanRegister;
  escanearNuevo(w, CATALOGO.malta);
  assert.equal(w.scanRegister, constructor);
  assert.ok(buscando(w), 'the look-up started with the form');
  await hasta(() => !buscando(w), 'the answer arrives');
});
