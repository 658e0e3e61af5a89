// Barcode scanning with the page's own scripts in jsdom: matching a code,
// the wedge field in each scan mode, registering an unknown code, and codes
// that carry markup. The camera runs in the real browser (tests/e2e/escaner).
import test from 'node:test';
import assert from 'node:assert/strict';
import { paginasDeCadaPrueba, guardado } from './harness.mjs';

const $ = (w, id) => w.document.getElementById(id);
const texto = (w, id) => ($(w, id)?.textContent || '').replace(/\s+/g, ' ').trim();
const producto = (w, id) => w.S.products.find((p) => String(p.id) === String(id));
const igual = (a, b, m) => assert.deepEqual(JSON.parse(JSON.stringify(a)), b, m);
const botón = (w, t) => [...w.document.querySelectorAll('#modalBox button')].find((b) => b.textContent.trim() === t);

const pagina = paginasDeCadaPrueba(test);

// Ids of the start-up catalogue: 3 Harina PAN $1 (unidad), 41 Mortadela (kilo),
// 62 Plátano maduro (kilo-unidad).
async function tienda(barcodes = {}) {
  const w = await pagina();
  for (const p of w.S.products) p.barcode = '';
  for (const [id, code] of Object.entries(barcodes)) producto(w, id).barcode = code;
  w.S.entradas = [];
  w.go('Ventas');
  return w;
}

/** The wedge scanner: types the text into the focused wedge field and presses Enter. */
function escanear(w, code, id = 'scanCode') {
  const campo = $(w, id);
  assert.ok(campo, `no hay campo ${id} en el diálogo`);
  campo.value = code;
  const ev = new w.KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true });
  campo.dispatchEvent(ev);
  assert.ok(ev.defaultPrevented, 'Enter must not submit or do anything else');
}

/** Fills the registration form and submits it as the browser does. */
function registrar(w, datos) {
  for (const [k, v] of Object.entries(datos)) $(w, k).value = v;
  $(w, 'scanRegForm').dispatchEvent(new w.Event('submit', { bubbles: true, cancelable: true }));
}

/** Stand-ins for the supplier's delivery that record what the scanner asked of them. */
function entregaEspía(w) {
  const llamadas = [];
  w.addDeliveryItem = (p, qty) => llamadas.push(['item', p.name, qty]);
  w.deliveryModal = (msg) => llamadas.push(['dialogo', msg]);
  return llamadas;
}

test('un código encuentra su producto: espacios, mayúsculas, el primero de dos y el mismo artículo en 12 o 13 dígitos', async () => {
  const w = await tienda();
  const [a, b, c, d, e] = w.S.products;
  a.barcode = ' ABC-12 '; b.barcode = 'abc-12'; c.barcode = '0042100005264'; d.barcode = '7592840016035'; e.barcode = '96385074';
  w.S.products[5].barcode = '7592840016035';
  const casos = [
    ['ABC-12', a], ['abc-12', b], ['  ABC-12\t', a], ['Abc-12', undefined],
    // UPC-A read as 12 digits, EAN-13 as 13, GTIN-14 with two zeros: one trade item.
    ['042100005264', c], ['0042100005264', c], ['00042100005264', c],
    // Two products with one code: the first in catalogue order.
    ['7592840016035', d], ['07592840016035', d],
    ['96385074', e], ['00000096385074', e],
    // Other codes keep exact matching: a different number, short numbers, letters.
    ['42100005265', undefined], ['0096385074x', undefined], ['', undefined],
  ];
  for (const [code, esperado] of casos) assert.equal(w.findByBarcode(code), esperado, JSON.stringify(code));
  w.S.products[6].barcode = '0001234';
  assert.equal(w.findByBarcode('1234'), undefined, 'seven digits or fewer are not trade-item numbers');
});

test('vender escaneando: tres escaneos dan una línea de 3, la línea de 6 pasa a 7, "por unidad" nunca se junta', async () => {
  const w = await tienda({ 3: '7592840016035', 62: 'PLATANO' });
  w.openScanner('venta');
  assert.equal(w.scanMode, 'venta');
  assert.match(texto(w, 'modalBox'), /Vender con escáner Apunta al código de barras del producto y aprieta el gatillo del escáner\. Entra solo a la cuenta\./);
  for (let i = 0; i < 3; i++) escanear(w, ' 7592840016035  ');
  igual(w.S.cart.map((l) => [l.name, l.qty, l.label, l.subtotal]), [['Harina PAN', 3, '3 x $ 1,00', 3]]);
  igual((await guardado(w)).cart.length, 1, 'the cart is saved');
  assert.match(texto(w, 'modalBox'), /Harina PAN.*Ya entró a la cuenta\. En la cuenta van 3\./);
  assert.equal(w.document.querySelector('#modalBox .markOk').textContent, '✓');
  assert.match(texto(w, 'cartPanel'), /Harina PAN3 x \$ 1,00\$ 3,00/, 'the cart behind the dialog is redrawn');

  // A line of 6 from the quantity dialog grows; a price change reaches the whole line.
  w.S.cart.splice(0);
  w.pickQty(3); w.addUnits(3, 6, false);
  producto(w, 3).price = 1.5;
  w.openScanner('venta');
  escanear(w, '7592840016035');
  igual(w.S.cart.map((l) => [l.qty, l.label, l.subtotal]), [[7, '7 x $ 1,50', 10.5]]);

  // Per-piece lines of a kilo-unidad product never merge with a scan.
  w.S.cart.splice(0);
  producto(w, 3).barcode = 'PAN-UNIDAD';
  producto(w, 3).name = 'Pan por unidad';
  w.openScanner('venta');
  escanear(w, 'PAN-UNIDAD');
  escanear(w, 'PAN-UNIDAD');
  igual(w.S.cart.map((l) => l.qty), [1, 1]);
});

test('vender escaneando: agotado por unidad no toca la cuenta; un producto por peso abre su diálogo aunque esté en 0', async () => {
  const w = await tienda({ 3: '111', 41: '222', 62: '333' });
  producto(w, 3).stock = 0;
  producto(w, 41).stock = 0;
  w.openScanner('venta');
  escanear(w, '111');
  assert.match(texto(w, 'modalBox'), /Producto agotadoHarina PAN está agotado\./);
  assert.ok(w.document.querySelector('#modalBox .markBad'));
  assert.equal(w.S.cart.length, 0);
  w.openScanner('venta');
  escanear(w, '222');
  assert.ok($(w, 'kiloBox'), 'the weighed product opens its quantity dialog');
  w.openScanner('venta');
  escanear(w, '333');
  assert.ok($(w, 'unidadBox'));
  assert.equal(w.S.cart.length, 0);
});

test('código desconocido al vender: registrar con 10 no lo mete en la cuenta ni hace entrada; escanearlo otra vez lo vende', async () => {
  const w = await tienda();
  w.openScanner('venta');
  escanear(w, '7590000000017');
  assert.match(texto(w, 'modalBox'), /Producto no registrado Este código todavía no está en el programa:7590000000017/);
  botón(w, 'Registrar producto').click();
  assert.equal($(w, 's_barcode').value, '7590000000017');
  assert.ok($(w, 's_barcode').readOnly);
  assert.equal($(w, 's_cat').value, 'Víveres');
  assert.match(texto(w, 'modalBox'), /Cantidad en inventario/);
  registrar(w, { s_name: '  Café Flor  ', s_price: '2,40', s_stock: '10', s_size: ' 250 g ' });
  const p = w.S.products.at(-1);
  igual([p.name, p.size, p.cat, p.price, p.stock, p.unit, p.barcode, p.emoji, p.unitPrice, p.img],
    ['Café Flor', '250 g', 'Víveres', 2.4, 10, 'unidad', '7590000000017', '🛒', 0, '']);
  assert.match(texto(w, 'modalBox'), /Producto registradoCafé FlorYa quedó registrado con su código\. Escanéalo para venderlo\./);
  assert.equal(w.S.cart.length, 0);
  assert.equal(w.S.entradas.length, 0);
  w.openScanner('venta');
  escanear(w, '7590000000017');
  igual(w.S.cart.map((l) => [l.name, l.qty]), [['Café Flor', 1]]);
});

test('registrar en "entrada" y en "proveedor" con 0 y con cantidad', async () => {
  const casos = [
    // mode, typed quantity, stock, goods-received entries, what the delivery got
    ['entrada', '0', 0, [], []],
    ['entrada', '5,5', 5.5, [[5.5, 'Escáner']], []],
    ['proveedor', '0', 0, [], [['item', 'Nuevo', 1]]],
    ['proveedor', '', 0, [], [['item', 'Nuevo', 1]]],
    ['proveedor', '12', 0, [], [['item', 'Nuevo', 12]]],
  ];
  for (const [modo, cantidad, stock, entradas, entrega] of casos) {
    const w = await tienda();
    const llamadas = entregaEspía(w);
    if (modo === 'entrada') w.openScanner('entrada');
    else w.scanMode = 'proveedor';
    w.handleScan('CODIGO-NUEVO');
    assert.match(texto(w, 'modalBox'), /Registrar producto Es la primera vez que se escanea este código\./);
    assert.match(texto(w, 'modalBox'), /Cuántos llegaron/);
    registrar(w, { s_name: 'Nuevo', s_price: '1', s_stock: cantidad });
    const p = w.S.products.at(-1);
    const caso = `${modo} ${JSON.stringify(cantidad)}`;
    igual([p.name, p.stock, p.barcode], ['Nuevo', stock, 'CODIGO-NUEVO'], caso);
    igual(w.S.entradas.map((e) => [e.qty, e.how]), entradas, caso);
    igual(llamadas, modo === 'proveedor' ? [...entrega, ['dialogo', '✓ Nuevo quedó registrado y entró a la entrega.']] : [], caso);
    if (modo === 'entrada') assert.match(texto(w, 'modalBox'), new RegExp(`Mercancía agregadaNuevoEntraron ${String(stock).replace('.', '\\.')} y ya quedó registrado con su código\\.`));
  }
});

test('entrega de proveedor: un código conocido suma 1 y vuelve al diálogo; Cancelar del registro vuelve sin tocar la entrega', async () => {
  const w = await tienda({ 3: '7592840016035' });
  const llamadas = entregaEspía(w);
  w.scanMode = 'proveedor';
  w.handleScan('\n7592840016035 ');
  const tonos = w.__tonos.length;
  assert.ok(tonos > 0, 'pip');
  w.handleScan('NO-EXISTE');
  botón(w, 'Cancelar').click();
  igual(llamadas, [
    ['item', 'Harina PAN', 1],
    ['dialogo', '✓ Harina PAN entró a la entrega. Escanea el siguiente pum pum.'],
    ['dialogo', null],
  ]);
  assert.equal(w.S.products.length, w.S.products.filter((p) => p.barcode !== 'NO-EXISTE').length, 'nothing registered');
});

test('entrada con escáner: sumar lo que llegó; un código escaneado en la cantidad es el siguiente escaneo, no una cantidad', async () => {
  const w = await tienda({ 3: '7592840016035', 41: '96385074' });
  w.go('Inventario');
  w.invScanner();
  assert.equal(w.scanMode, 'entrada');
  assert.match(texto(w, 'modalBox'), /Entrada con escáner Apunta al código de barras de lo que llegó y aprieta el gatillo del escáner\./);
  escanear(w, '7592840016035');
  assert.match(texto(w, 'modalBox'), /Harina PAN \$ 1,00 · Bs\. [\d.,]+ En inventario quedan 20\.¿Cuántos llegaron\?/);

  // The worker scans the next product while the quantity field has the focus.
  escanear(w, '96385074', 'scanQty');
  assert.equal(producto(w, 3).stock, 20);
  assert.match(texto(w, 'modalBox'), /Mortadela Punta de Monte.*¿Cuántos llegaron\?/);

  // Nothing typed does nothing; zero or a sign is told what is wrong.
  $(w, 'scanQty').value = '';
  w.confirmScanEntry(41);
  assert.ok($(w, 'scanQty'), 'the arrival dialog stays');
  for (const v of ['0', '0,00', '-3']) {
    $(w, 'scanQty').value = v;
    w.confirmScanEntry(41);
    assert.equal($(w, 'avisoCifra').textContent, 'La cantidad que llegó debe ser mayor que 0.', v);
    assert.equal($(w, 'scanQty').value, v, 'said beside the field: the dialog and what was typed stay');
  }
  w.scanEntryKnown(producto(w, 41));
  assert.equal(producto(w, 41).stock, 20);
  $(w, 'scanQty').value = '2,5';
  escanear(w, '2,5', 'scanQty');   // Enter with a quantity adds it
  assert.equal(producto(w, 41).stock, 22.5);
  igual(w.S.entradas.map((e) => [e.pid, e.qty, e.how]), [[41, 2.5, 'Escáner']]);
  assert.match(texto(w, 'modalBox'), /Mercancía agregadaMortadela Punta de MonteEntraron 2\.5 y ahora quedan 22\.5 en inventario\./);

  // A code typed into the quantity without Enter, then the button: refused.
  w.scanEntryKnown(producto(w, 41));
  $(w, 'scanQty').value = '7592840016035';
  botón(w, 'Sumar al inventario').click();
  assert.match(texto(w, 'modalBox'), /Cantidad muy grande7592840016035 no puede ser lo que llegó/);
  w.scanEntryKnown(producto(w, 41));
  $(w, 'scanQty').value = 'dos';
  botón(w, 'Sumar al inventario').click();
  assert.match($(w, 'avisoCifra').textContent, /^No se entiende la cantidad que llegó/);
  assert.equal(producto(w, 41).stock, 22.5);
  assert.equal(w.S.entradas.length, 1);

  // "Escanear otro" comes back to the scanner in the same mode.
  w.scanEntryKnown(producto(w, 41));
  botón(w, 'Escanear otro').click();
  assert.equal(w.scanMode, 'entrada');
  assert.ok($(w, 'scanCode'));
});

test('el formulario de registro rechaza un código en la cantidad o el precio sin perder lo escrito', async () => {
  const w = await tienda();
  w.openScanner('entrada');
  escanear(w, 'NUEVO-1');
  const antes = w.S.products.length;
  registrar(w, { s_name: 'Ron añejo', s_price: '12', s_stock: '7592840016035' });
  registrar(w, { s_name: 'Ron añejo', s_price: '12', s_stock: '7592840016035' });
  assert.equal(w.S.products.length, antes);
  assert.match(texto(w, 'regMsg'), /La cantidad es demasiado grande/);
  assert.equal($(w, 's_name').value, 'Ron añejo', 'the form is still there');
  registrar(w, { s_price: '12.5x' });
  assert.match(texto(w, 'regMsg'), /No se entiende el precio/);
  registrar(w, { s_price: '12,50', s_stock: '3' });
  igual([w.S.products.length, w.S.products.at(-1).price, w.S.products.at(-1).stock], [antes + 1, 12.5, 3]);
});

test('un código con marcas se muestra como texto y nunca entra en un atributo de evento', async () => {
  const CODIGO = `x'"><img src=x onerror=alert(1)>`;
  const w = await tienda();
  const sinCodigoEnEventos = () => [...w.document.querySelectorAll('#modalBox *')].every((el) =>
    [...el.attributes].every((a) => !a.name.startsWith('on') || !a.value.includes('onerror')));
  w.openScanner('venta');
  escanear(w, CODIGO);
  assert.equal(w.document.querySelector('#modalBox .scanCodeText').textContent, CODIGO);
  assert.equal(w.document.querySelectorAll('#modalBox img[src="x"]').length, 0);
  assert.ok(sinCodigoEnEventos());
  botón(w, 'Registrar producto').click();
  assert.equal($(w, 's_barcode').value, CODIGO);
  assert.ok(sinCodigoEnEventos());
  registrar(w, { s_name: '<b>Raro</b>', s_price: '1', s_stock: '2' });
  assert.equal(w.S.products.at(-1).barcode, CODIGO);
  assert.equal(w.document.querySelectorAll('#modalBox b b').length, 0, 'the name is shown as text');
  w.openScanner('venta');
  escanear(w, CODIGO);
  assert.equal(w.S.cart.at(-1).barcode, CODIGO);
  assert.equal(w.document.querySelectorAll('img[src="x"]').length, 0);
  // In a delivery the product's name reaches the dialog's message escaped.
  const llamadas = entregaEspía(w);
  w.scanMode = 'proveedor';
  w.handleScan(CODIGO);
  assert.equal(llamadas[1][1], '✓ &lt;b&gt;Raro&lt;/b&gt; entró a la entrega. Escanea el siguiente pum pum.');
});

test('ayuda del escáner y botones de Ventas e Inventario', async () => {
  const w = await pagina({ librerias: true });
  w.go('Ventas');
  w.scanAyuda();
  assert.match(texto(w, 'modalBox'), /Conectar el escáner El escáner no se programa\./);
  igual([...w.document.querySelectorAll('#modalBox ol li')].map((li) => li.querySelector('b')?.textContent ?? ''),
    ['piecita USB', '', 'Entrada con escáner', '']);
  botón(w, 'Entendido').click();
  assert.equal($(w, 'modal').style.display, 'none');
  w.go('Inventario');
  w.invScannerHelp();
  assert.match(texto(w, 'modalBox'), /Conectar el escáner/);
  w.scanVenta();
  assert.equal(w.scanMode, 'venta');
  assert.equal($(w, 'scanCode').getAttribute('autocomplete'), 'off');
  // The barcode library travels inside the page; a video with no picture yet has no code.
  assert.equal(typeof w.ZXing.MultiFormatReader, 'function');
  assert.equal(w.zxingDecodeFrame(w.document.createElement('video'), false), '');
});

test('el foco vuelve al campo del escáner solo si nadie lo tomó mientras tanto', async () => {
  const w = await tienda({ 3: '7592840016035' });
  const pausa = () => new Promise((ok) => w.setTimeout(ok, 100));
  w.openScanner('venta');
  await pausa();
  assert.equal(w.document.activeElement, $(w, 'scanCode'), 'nothing else took it: the wedge field has it');

  // Late timers on a slow machine: the worker tapped another field before they fired.
  for (const abrir of [() => w.openScanner('venta'), () => escanear(w, '7592840016035'), () => w.scanEntryKnown(producto(w, 3))]) {
    w.document.activeElement.blur();
    abrir();
    const buscar = $(w, 'buscarProducto');
    buscar.focus();
    await pausa();
    assert.equal(w.document.activeElement.id, 'buscarProducto', 'the field she is typing in keeps the focus');
  }
});
