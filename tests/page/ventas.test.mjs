// Selling at the counter, with the page's own scripts in jsdom: cart lines,
// checkout, annulling and deleting, the rate panel and the catalogue.
import test from 'node:test';
import assert from 'node:assert/strict';
import { paginasDeCadaPrueba, guardado, fotoDibujada } from './harness.mjs';

const $ = (w, id) => w.document.getElementById(id);
const texto = (w, id) => ($(w, id)?.textContent || '').replace(/\s+/g, ' ').trim();
const producto = (w, id) => w.S.products.find((p) => p.id === id);
// Lists made inside the page belong to another realm: compare their plain copies.
const igual = (a, b, m) => assert.deepEqual(JSON.parse(JSON.stringify(a)), b, m);
const modalAbierto = (w) => $(w, 'modal').style.display !== 'none';

const pagina = paginasDeCadaPrueba(test);
async function enVentas(op) {
  const w = await pagina(op);
  w.go('Ventas');
  return w;
}

// Ids of the start-up catalogue: 3 Harina PAN $1 (unidad), 41 Mortadela $1.40 /kg (kilo),
// 65 Papa $2.50 /kg and 62 Plátano maduro $3 /kg, $0.50 a piece (kilo-unidad).
test('líneas de carrito: piezas, gramos y por unidad, con sus etiquetas, subtotales y el stock al cobrar', async () => {
  const w = await enVentas();
  w.pickQty(3); w.addUnits(3, 3, false);
  w.pickQty(65); w.addGrams(65, 333);
  w.pickQty(41); w.addGrams(41, 333);
  w.pickQty(62); w.qtyModo('unidad'); w.addUnits(62, 2, true);
  const lineas = w.S.cart.map((l) => [l.name, l.qty, l.label, l.subtotal]);
  igual(lineas, [
    ['Harina PAN', 3, '3 x $ 1,00', 3],
    ['Papa', 0.333, '333 gramos', 2.5 * 333 / 1000],
    ['Mortadela Punta de Monte', 0.333, '333 gramos', 1.4 * 333 / 1000],
    ['Plátano maduro por unidad', 0, '2 x $ 0,50', 1],
  ]);
  assert.equal(w.S.cart[1].subtotal, 0.8325);
  assert.match(texto(w, 'cartPanel'), /Papa333 gramos\$ 0,83/);
  assert.equal((await guardado(w)).cart.length, 4, 'each line is saved at once');

  const escriturasAntes = w.__escrituras.length;
  w.charge();
  const venta = w.S.sales.at(-1);
  assert.equal(venta.total, 3 + 0.8325 + 0.4662 + 1);
  assert.equal(venta.pay, 'Dólares físicos');
  assert.equal(venta.tasa, w.S.tasa);
  igual([3, 65, 41, 62].map((id) => producto(w, id).stock), [17, 19.667, 19.667, 20]);
  // The sale and its stock changes reach storage together, in one write.
  const enDisco = (await guardado(w));
  igual(w.__escrituras.slice(escriturasAntes).filter((k) => k.startsWith('tormelin_store_v') || k === 'almacen'), ['almacen']);
  assert.equal(enDisco.sales.length, 1);
  assert.equal(enDisco.products.find((p) => p.id === 65).stock, 19.667);
  igual(enDisco.cart, []);
  assert.match(texto(w, 'modalBox'), /Compra realizada\$ 5,30 · Bs\. [\d.]+,\d\dPagado en Dólares físicos/);

  // Annulling gives back what was taken; per-unit pieces never touched the stock.
  w.anularVenta(venta.id);
  w.confirmYes();
  igual([3, 65, 41, 62].map((id) => producto(w, id).stock), [20, 20, 20, 20]);
  assert.equal(w.S.sales.length, 0);
  assert.match(texto(w, 'modalBox'), /Venta anulada/);
});

test('el mismo producto dos veces da dos líneas; cantidades inválidas no hacen nada y el diálogo sigue', async () => {
  const w = await enVentas();
  w.pickQty(3); w.addUnits(3, 1, false);
  w.pickQty(3); w.addUnits(3, 2, false);
  igual(w.S.cart.map((l) => l.label), ['1 x $ 1,00', '2 x $ 1,00']);
  w.pickQty(3);
  for (const n of [0, -2, NaN, undefined]) w.addUnits(3, n, false);
  w.pickQty(41);
  for (const g of [0, -5, NaN]) w.addGrams(41, g);
  w.addUnits(999, 1, false);
  assert.equal(w.S.cart.length, 2);
  assert.ok(modalAbierto(w));
  assert.equal(w.pickQty(999), undefined);
});

test('el precio por unidad se pide una sola vez y queda guardado en el producto', async () => {
  const w = await enVentas();
  producto(w, 65).unitPrice = 0;
  w.pickQty(65);
  assert.match(texto(w, 'modalBox'), /precio por unidad al vender/);
  w.qtyModo('unidad');
  w.addUnits(65, 2, true);
  assert.match(texto(w, 'modalBox'), /Pon el precio por unidad.*uno solo/);
  assert.equal(w.S.cart.length, 0);

  w.pickQty(65);
  $(w, 'unitPriceInput').value = '0.3';
  w.addUnits(65, 2, true);
  assert.equal(producto(w, 65).unitPrice, 0.3);
  assert.equal((await guardado(w)).products.find((p) => p.id === 65).unitPrice, 0.3);
  assert.equal(w.S.cart[0].label, '2 x $ 0,30');
  w.pickQty(65);
  assert.equal($(w, 'unitPriceInput'), null);
  assert.match(texto(w, 'modalBox'), /\$ 2,50 el kilo · \$ 0,30 por unidad/);
});

test('vuelto, referencia y forma de pago', async () => {
  const w = await enVentas();
  w.pickQty(3); w.addUnits(3, 1, false);
  producto(w, 3).price = 11.5;
  w.pickQty(3); w.addUnits(3, 1, false);   // total 12.5
  const vuelto = (v) => { $(w, 'recibido').value = v; w.calcVuelto(12.5); return texto(w, 'vuelto'); };
  assert.equal(vuelto('20'), `Vuelto: $ 7,50 · ${w.bs(7.5)}`);
  assert.equal(vuelto('12,50'), 'Vuelto: $ 0,00 · Bs. 0,00');
  assert.equal(vuelto('10'), `Falta: $ 2,50 · ${w.bs(2.5)}`);
  assert.equal(vuelto(''), '');

  const boton = (t) => [...w.document.querySelectorAll('#cartPanel .payBtn')].find((b) => b.textContent === t);
  w.setPay(boton('Pago Móvil'), 'Pago Móvil');
  assert.equal($(w, 'refRow').style.display, '');
  $(w, 'payRef').value = '  0412-778  ';
  w.setPay(boton('Bolívares'), 'Bolívares');
  assert.equal($(w, 'refRow').style.display, 'none');
  // In bolívares the amount received is typed in bolívares, and so is the change.
  w.S.tasa = 100;
  igual([texto(w, 'recibidoTxt'), vuelto('1.500'), vuelto('1000')],
    ['Recibido en Bs. (para calcular el vuelto)', 'Vuelto: Bs. 250,00', 'Falta: Bs. 250,00']);
  $(w, 'recibido').value = '';
  igual([...w.document.querySelectorAll('#cartPanel .payBtn.on')].map((b) => b.textContent), ['Bolívares']);
  w.charge();
  const venta = w.S.sales.at(-1);
  igual([venta.pay, venta.ref, venta.total], ['Bolívares', '0412-778', 12.5]);
  assert.match(texto(w, 'modalBox'), /Pagado en BolívaresReferencia: 0412-778/);
});

test('cada dibujo de Ventas vuelve a Dólares físicos con la referencia vacía', async () => {
  const w = await enVentas();
  w.setPay(w.document.querySelectorAll('#cartPanel .payBtn')[3], 'Transferencia');
  $(w, 'payRef').value = 'X1';
  $(w, 'recibido').value = '5';
  w.pickQty(3); w.addUnits(3, 1, false);
  assert.equal($(w, 'pay').value, 'Dólares físicos');
  assert.equal($(w, 'refRow').style.display, 'none');
  igual([$(w, 'payRef').value, $(w, 'recibido').value, texto(w, 'vuelto')], ['', '', '']);
  assert.equal(w.document.querySelector('#cartPanel .payBtn.on').textContent, 'Dólares físicos');
});

test('vender más que el stock lo deja en 0; anular devuelve todo lo vendido', async () => {
  const w = await enVentas();
  producto(w, 3).stock = 2;
  producto(w, 41).stock = 0.5;
  w.pickQty(3); w.addUnits(3, 5, false);
  w.pickQty(41); w.addGrams(41, 750);
  w.charge();
  igual([producto(w, 3).stock, producto(w, 41).stock], [0, 0]);
  w.anularVenta(w.S.sales[0].id);
  w.confirmYes();
  igual([producto(w, 3).stock, producto(w, 41).stock], [5, 0.75]);
});

test('Eliminar quita la venta sin tocar el stock; Cancelar no hace nada', async () => {
  const w = await enVentas();
  w.pickQty(3); w.addUnits(3, 4, false);
  w.charge();
  const id = w.S.sales[0].id;
  // The owner key itself has tests of its own; here it answers no, then yes.
  const titulos = [];
  let autoriza = false;
  w.askOwnerKey = (accion, titulo) => { titulos.push(titulo); if (autoriza) accion(); };
  w.eliminarVenta(id);
  assert.equal(w.S.sales.length, 1);
  autoriza = true;
  w.eliminarVenta(id);
  assert.equal(w.S.sales.length, 0);
  assert.deepEqual(titulos, ['Eliminar venta', 'Eliminar venta']);
  assert.equal(producto(w, 3).stock, 16);
  assert.match(texto(w, 'modalBox'), /Venta eliminada/);
});

test('COBRAR con el carrito vacío avisa; con Fiado abre el fiado y no vende', async () => {
  const w = await enVentas();
  w.charge();
  assert.match(texto(w, 'modalBox'), /Carrito vacío/);
  const abiertos = [];
  w.openFiadoForm = (t) => abiertos.push(t);
  w.pickQty(3); w.addUnits(3, 2, false);
  w.setPay(w.document.querySelector('#cartPanel .fiadoBtn'), 'Fiado');
  w.charge();
  igual(abiertos, [2]);
  igual([w.S.sales.length, w.S.cart.length, producto(w, 3).stock], [0, 1, 20]);
});

test('Vaciar carrito pregunta y vacía; Quitar quita una línea al momento', async () => {
  const w = await enVentas();
  for (const n of [1, 2, 3]) { w.pickQty(3); w.addUnits(3, n, false); }
  assert.equal(w.document.querySelector('#nav .on').textContent, 'Ventas (3)');
  w.quitarLinea(1);
  igual(w.S.cart.map((l) => l.label), ['1 x $ 1,00', '3 x $ 1,00']);
  w.vaciarCarrito();
  w.confirmYes();
  igual([w.S.cart.length, (await guardado(w)).cart.length], [0, 0]);
  assert.match(texto(w, 'cartPanel'), /Toca un producto para agregarlo/);
});

test('tabla de ventas: la más nueva primero, miniaturas, referencia, y sin ventas', async () => {
  const w = await enVentas();
  assert.match(w.salesTable([]), /Todavía no hay ventas\./);
  w.S.products.push({ id: 500, name: 'Foto', img: 'data:image/png;base64,AAAA', emoji: '', price: 1, unit: 'unidad', stock: 1 });
  const html = w.salesTable([
    { id: 1, date: '2026-01-05', items: [{ pid: 500, name: 'Foto', label: '1 x $ 1,00', img: '', emoji: '' }], total: 1, pay: 'Pago Móvil', ref: 'R9' },
    { id: 2, date: '2026-01-06', items: [{ pid: 77777, name: 'Borrado', label: '2 gramos', img: '', emoji: '' }], total: 2, pay: 'Bolívares', ref: '' },
  ]);
  const t = w.document.createElement('table');
  t.innerHTML = html.replace(/^<table[^>]*>|<\/table>$/g, '');
  const filas = [...t.querySelectorAll('tr')].map((r) => [...r.cells].map((c) => c.textContent.trim()));
  igual(filas[0].slice(0, 4), ['06/01/2026', '🛒 Borrado (2 gramos)', 'Bolívares', '$ 2,00']);
  igual(filas[1].slice(0, 4), ['05/01/2026', 'Foto (1 x $ 1,00)', 'Pago MóvilRef. R9', '$ 1,00']);
  assert.equal(fotoDibujada(w, t.querySelector('.thumb')), 'data:image/png;base64,AAAA');
});

// ---- Rate --------------------------------------------------------------------

async function conServicio(respuesta) {
  return enVentas({
    antes(w) {
      w.__pedidos = [];
      w.fetch = (url) => {
        w.__pedidos.push(url);
        return respuesta(w);
      };
    },
  });
}
// jsdom has no fetch Response: the little the rate code reads of one.
const respuesta = (cuerpo, status = 200) => ({ ok: status >= 200 && status < 300, status,
  json: () => new Promise((r) => r(JSON.parse(cuerpo))) });
const json = (w, cuerpo, status = 200) => Promise.resolve(respuesta(JSON.stringify(cuerpo), status));
const espera = () => new Promise((r) => setTimeout(r, 20));

test('el servicio de tasa: primer campo no nulo; respuestas inutilizables dejan la tasa y avisan', async () => {
  const casos = [
    [(w) => json(w, { promedio: 0, venta: 41.2, compra: 40 }), 41.2],
    [(w) => json(w, { promedio: '', venta: null, compra: '39.5' }), 39.5],
    [(w) => json(w, { fuente: 'oficial' }), null],
    [(w) => json(w, { promedio: -3 }), null],
    [() => Promise.resolve(respuesta('{"promedio":1e999}')), null],
    [(w) => json(w, { promedio: 50 }, 500), null],
    [() => Promise.resolve(respuesta('<html>')), null],
    [(w) => json(w, null), null],
    [() => Promise.reject(new TypeError('sin red')), null],
    // Only a JSON number or a plain decimal text is a rate.
    [(w) => json(w, { promedio: true }), null],
    [(w) => json(w, { promedio: '0x10' }), null],
    [(w) => json(w, { promedio: '1e3' }), null],
    [(w) => json(w, { promedio: [45] }), null],
    [(w) => json(w, { promedio: '0x10', venta: 40.5 }), 40.5],
    [(w) => json(w, { promedio: '36,50' }), 36.5],
  ];
  for (const [respuesta, esperado] of casos) {
    const w = await conServicio(respuesta);
    w.S.tasaMode = 'manual';
    w.fetchTasa(true);
    await espera();
    assert.ok(w.__pedidos.every((u) => u === 'http://127.0.0.1:46190/v1/dolares/oficial'));
    if (esperado) {
      assert.equal(w.S.tasa, esperado);
      assert.equal((await guardado(w)).tasa, esperado);
      assert.match(texto(w, 'modalBox'), new RegExp(`Tasa actualizada.*Bs\\. ${w.fmtTasa(esperado)} por \\$1`));
    } else {
      assert.equal(w.S.tasa, 939.3233);
      assert.match(texto(w, 'modalBox'), /Sin internet.*Queda la última guardada: Bs\. 939,323Aceptar$/);
      assert.ok(w.document.querySelector('#modalBox .markBad'));
    }
  }
});

test('un servicio de tasa que nunca contesta: se corta a los 10 s y avisa', async () => {
  const w = await enVentas({
    antes(w) {
      // Ten seconds pass in a few milliseconds; the request ends only when aborted.
      const real = w.setTimeout;
      w.setTimeout = (fn, ms, ...a) => real(fn, ms === 10000 ? 5 : ms, ...a);
      w.fetch = (url, op) => new Promise((_, no) => op.signal.addEventListener('abort', () => no(new w.DOMException('cortado', 'AbortError'))));
    },
  });
  w.S.tasaMode = 'manual';
  w.fetchTasa(true);
  await espera();
  assert.equal(w.S.tasa, 939.3233);
  assert.match(texto(w, 'modalBox'), /Sin internet.*Queda la última guardada: Bs\. 939,323/);
});

test('formato de la tasa en los avisos y campo de tasa', async () => {
  const w = await enVentas();
  igual([939.3233, 36.5, 41.2, 1234.5678].map(w.fmtTasa), ['939,323', '36,50', '41,20', '1.234,568']);
});

test('Guardar tasa manual: solo números mayores que 0', async () => {
  const w = await enVentas();
  w.S.tasaMode = 'manual';
  w.go('Inicio');
  // What was typed, and what the notice says (none: nothing typed, nothing to say).
  const casos = [['', null], ['  ', null], ['0', 'La tasa debe ser mayor que 0.'], ['-4', 'La tasa debe ser mayor que 0.'],
    ['0,00', 'La tasa debe ser mayor que 0.'], ['abc', /^No se entiende la tasa/], ['1e400', /^No se entiende la tasa/], ['36,5,1', /^No se entiende la tasa/]];
  for (const [malo, aviso] of casos) {
    $(w, 'tasa2').value = malo;
    w.setTasa();
    assert.equal(w.S.tasa, 939.3233);
    if (aviso === null) { assert.equal(modalAbierto(w), false, `"${malo}"`); continue; }
    assert.equal($(w, 'modalBox').querySelector('h2').textContent, 'Revisa el número', malo);
    const msg = $(w, 'modalBox').querySelector('.noticeMsg').textContent;
    if (typeof aviso === 'string') assert.equal(msg, aviso); else assert.match(msg, aviso);
    w.closeModal();
  }
  assert.equal(modalAbierto(w), false);
  $(w, 'tasa2').value = '36.5';
  w.setTasa();
  assert.equal((await guardado(w)).tasa, 36.5);
  assert.equal($(w, 'tasa2').value, '36,5');
  $(w, 'tasa2').value = '1.234,56';
  w.setTasa();
  assert.equal((await guardado(w)).tasa, 1234.56);
});

test('la palanca: automático busca en silencio; volver a manual antes de la respuesta guarda la tasa igual', async () => {
  let soltar;
  const w = await conServicio(() => new Promise((r) => { soltar = () => r(respuesta('{"promedio":45.1}')); }));
  await espera();  // the entry fetch of automatic mode
  soltar();
  await espera();
  assert.equal(w.S.tasa, 45.1);
  w.go('Inicio');
  w.setTasaMode('manual');
  assert.equal($(w, 'tasa2').disabled, false);
  assert.match(texto(w, 'main'), /Guardar/);
  w.setTasaMode('automatico');
  assert.equal($(w, 'tasa2').disabled, true);
  assert.match(w.document.querySelector('.lever .on').textContent, /AUTOMÁTICO/);
  w.setTasaMode('manual');
  soltar();
  await espera();
  assert.equal((await guardado(w)).tasaMode, 'manual');
  assert.equal(w.S.tasa, 45.1);
  assert.equal(modalAbierto(w), false, 'silent fetches show nothing');
});

test('automático sin conexión: modo guardado, campo desactivado, ningún aviso', async () => {
  const w = await conServicio(() => Promise.reject(new TypeError('sin red')));
  w.S.tasaMode = 'manual';
  w.go('Inicio');
  w.setTasaMode('automatico');
  await espera();
  igual([(await guardado(w)).tasaMode, w.S.tasa, $(w, 'tasa2').disabled, modalAbierto(w)],
    ['automatico', 939.3233, true, false]);
});

// ---- Catalogue -----------------------------------------------------------------

test('filtro: categorías en orden de aparición y búsqueda sin mayúsculas', async () => {
  const w = await enVentas();
  igual(w.cats().slice(0, 4), ['Todas', 'Cervezas', 'Víveres', 'Licores']);
  w.setSearch('HAR');
  const nombres = () => w.filtered().map((p) => p.name);
  assert.ok(nombres().includes('Harina PAN'));
  assert.ok(nombres().every((n) => n.toLowerCase().includes('har')));
  assert.equal(w.document.activeElement.id, 'buscarProducto');
  assert.equal(w.document.activeElement.selectionStart, 3);
  w.setCat(w.cats().indexOf('Panadería'));
  w.setSearch('pan');
  igual(nombres(), ['Pan canilla', 'Pan de sándwich']);
  assert.equal(w.document.querySelector('.catBtn.on').textContent, 'Panadería');
});

test('guardar producto: entradas de mercancía solo por lo que sube el stock', async () => {
  const w = await enVentas();
  w.go('Productos');
  const llenar = (campos) => { for (const [k, v] of Object.entries(campos)) $(w, k).value = v; };
  const antes = w.S.entradas.length;
  w.productForm();
  llenar({ f_name: '  Queso llanero ', f_cat: 'Charcutería', f_price: '8.5', f_stock: '20', f_unit: 'kilo', f_barcode: ' 759 ' });
  w.saveProduct({ preventDefault() {} }, 0);
  const nuevo = w.S.products.at(-1);
  igual([nuevo.name, nuevo.barcode, nuevo.unit, nuevo.price, nuevo.unitPrice, nuevo.emoji],
    ['Queso llanero', '759', 'kilo', 8.5, 0, '🛒']);
  const entradas = () => w.S.entradas.slice(antes).map((e) => [e.name, e.qty, e.how, e.unit]);
  igual(entradas(), [['Queso llanero', 20, 'Manual', 'kilo']]);

  w.productForm();
  llenar({ f_name: 'Sin stock', f_cat: 'X', f_price: '1', f_stock: '0' });
  w.saveProduct({ preventDefault() {} }, 0);
  assert.equal(w.S.entradas.length, antes + 1);

  const editar = (stock) => { w.productForm(nuevo.id); $(w, 'f_stock').value = stock; w.saveProduct({ preventDefault() {} }, nuevo.id); };
  nuevo.stock = 10;
  editar('12.5');
  editar('3');
  nuevo.stock = 19.875;
  editar(String(nuevo.stock));
  igual(entradas().slice(1), [['Queso llanero', 2.5, 'Manual', 'kilo']]);
  assert.equal(nuevo.stock, 19.875);
  assert.equal((await guardado(w)).products.find((p) => p.id === nuevo.id).stock, 19.875);
  assert.match(texto(w, 'main'), /Queso llanero.*\$ 8,50 el kilo.*Quedan 19\.875 kilos/);
});

test('quitar producto pide la clave y deja la línea del carrito', async () => {
  const w = await enVentas();
  w.pickQty(3); w.addUnits(3, 1, false);
  w.go('Productos');
  w.productForm(3);
  const titulos = [];
  w.askOwnerKey = (accion, titulo) => { titulos.push(titulo); accion(); };
  w.delProduct(3);
  assert.deepEqual(titulos, ['Quitar producto']);
  assert.equal(producto(w, 3), undefined);
  assert.equal(modalAbierto(w), false);
  assert.equal(w.S.cart[0].name, 'Harina PAN');
  w.go('Ventas');
  w.charge();
  assert.equal(w.S.sales[0].total, 1);
});

test('tarjetas: kilo-unidad sin "el kilo" en Productos y con él en Ventas; AGOTADO desactivado', async () => {
  const w = await enVentas();
  producto(w, 41).stock = 0;
  w.render();
  const tarjeta = (nombre) => [...w.document.querySelectorAll('.pcard')].find((c) => c.querySelector('h3').textContent === nombre);
  assert.match(tarjeta('Papa').textContent, /\$ 2,50 el kilo/);
  assert.match(tarjeta('Papa').textContent, /o \$ 0,50 por unidad/);
  assert.ok(tarjeta('Mortadela Punta de Monte').querySelector('button[disabled]'));
  w.go('Productos');
  assert.doesNotMatch(tarjeta('Papa').textContent, /el kilo/);
  assert.match(tarjeta('Papa').textContent, /Quedan 20(?! kilos)/);
  assert.match(tarjeta('Mortadela Punta de Monte').querySelector('.warn').textContent, /AGOTADO/);
});
