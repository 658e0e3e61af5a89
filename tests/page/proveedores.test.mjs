// Suppliers: the section, deliveries, invoices, paying them, the sheet, the chat link and deleting.
import test from 'node:test';
import assert from 'node:assert/strict';
import { cargarPagina, guardado } from './harness.mjs';

const malo = '<img src=x onerror="window.__xss=1">';
const FOTO = 'data:image/jpeg;base64,AAAA';

async function pagina() {
  const w = await cargarPagina({ fecha: '2026-03-02T10:00' });
  w.S.products = [
    { id: 1, name: 'Caja Glup', cat: 'Refrescos', price: 5.5, unit: 'unidad', stock: 4, img: FOTO, emoji: '', barcode: '7591' },
    { id: 2, name: 'Paca de Harina', cat: 'Víveres', price: 21, unit: 'unidad', stock: 0, img: FOTO, emoji: '', barcode: '' },
    { id: 3, name: 'Queso', cat: 'Charcutería', price: 9, unit: 'kilo', stock: 1.25, img: '', emoji: '🧀', barcode: '' },
  ];
  w.S.suppliers = [{ id: 7, name: 'Kali', phone: '0424-5550414', img: FOTO, items: [{ pid: 2, name: 'Paca de Harina', price: 20 }] }];
  w.S.supplierInvoices = [];
  w.S.expenses = [];
  w.S.entradas = [];
  return w;
}
// Values made inside the page belong to its own realm: compare them as data.
const igual = (real, esperado, msg) => assert.deepEqual(JSON.parse(JSON.stringify(real)), esperado, msg);
const caja = (w) => w.document.getElementById('modalBox');
const titulo = (w) => caja(w).querySelector('h2').textContent;
const boton = (raiz, t) => [...raiz.querySelectorAll('button')].find((b) => b.textContent.trim() === t);
const factura = (extra = {}) => ({ id: 50, supplierId: 7, name: 'Kali', phone: '0424-5550414',
  items: [{ pid: 1, name: 'Caja Glup', qty: 2, price: 5.5, unit: 'unidades' }], total: 11,
  arrival: '2026-03-01', payDate: '2026-03-08', paid: false, testAt: null, ...extra });

/** A delivery as the worker makes it: three scans of one box, half a box by hand, one paca. */
function entrega(w) {
  w.startDelivery(7);
  for (let i = 0; i < 3; i++) w.addDeliveryItem(w.S.products[0], 1);
  w.document.getElementById('delProd').value = '1';
  w.document.getElementById('delQty').value = '0,5';
  w.manualDeliveryItem();
  w.document.getElementById('delProd').value = '2';
  w.document.getElementById('delQty').value = '1';
  w.manualDeliveryItem();
}

test('una entrega: escaneos y a mano en una línea, total, stock, entradas, artículos y factura sin fotos', async () => {
  const w = await pagina();
  w.addDeliveryItem(w.S.products[0], 1);
  assert.equal(w._del, null, 'sin entrega en curso no pasa nada');
  entrega(w);
  assert.equal(w.scanMode, 'proveedor');
  igual(w._del.items.map((l) => [l.name, l.qty, l.unit]), [['Caja Glup', 3.5, 'unidades'], ['Paca de Harina', 1, 'unidades']]);
  assert.equal(caja(w).querySelector('.delMsg').textContent, '✓ Paca de Harina entró a la entrega.');
  // The paca comes at what Kali charged last time; the box is new: its cost is asked for.
  igual(['delCost_0', 'delCost_1'].map((id) => w.document.getElementById(id).value), ['', '20']);
  assert.match(w.document.getElementById('delTotal').textContent, /^Total a pagar: \$ 20,00 · Bs\. /);
  boton(caja(w), 'Guardar entrega').click();
  assert.equal(w.document.getElementById('delNote').textContent, 'Falta el costo de Caja Glup: escribe cuánto te cobra Kali por cada uno.');
  assert.equal(w.S.supplierInvoices.length, 0);
  const costo = w.document.getElementById('delCost_0');
  costo.value = '3,20';
  costo.dispatchEvent(new w.Event('input'));
  assert.equal(w.document.getElementById('delLinea_0').textContent, '$ 11,20');
  assert.match(w.document.getElementById('delTotal').textContent, /^Total a pagar: \$ 31,20 · Bs\. /);
  assert.equal(w.document.getElementById('delPayDate').value, '2026-03-09');
  w.document.getElementById('delPayDate').value = '2026-03-20';
  boton(caja(w), 'Probar recordatorio en 1 minuto').click();
  assert.ok(boton(caja(w), '✓ Recordatorio de prueba en 1 minuto'));
  boton(caja(w), 'Guardar entrega').click();

  assert.equal(titulo(w), 'Entrega guardada');
  assert.match(caja(w).textContent, /Entrega de Kali: \$ 31,20\./);
  const [f] = w.S.supplierInvoices;
  assert.equal(f.total, 31.2);
  igual(f.items.map((l) => [l.name, l.qty, l.price]), [['Caja Glup', 3.5, 3.2], ['Paca de Harina', 1, 20]]);
  assert.equal(f.payDate, '2026-03-20');
  assert.equal(f.arrival, '2026-03-02');
  assert.equal(f.paid, false);
  assert.ok(f.testAt > w.Date.now());
  assert.equal(f.supplierId, 7);
  assert.ok(!('img' in f), 'la factura no copia el logo');
  assert.ok(f.items.every((l) => !('img' in l)), 'las líneas no copian fotos');
  igual(w.S.products.map((p) => p.stock), [7.5, 1, 1.25]);
  igual(w.S.products.map((p) => p.cost ?? null), [3.2, 20, null], 'each product keeps its last cost');
  igual(w.S.entradas.map((e) => [e.name, e.qty, e.how]), [['Caja Glup', 3.5, 'Proveedor Kali'], ['Paca de Harina', 1, 'Proveedor Kali']]);
  // The paca was already on the card at its last price; the box is new, at what was paid for it.
  igual(w.S.suppliers[0].items, [{ pid: 2, name: 'Paca de Harina', price: 20 }, { pid: 1, name: 'Caja Glup', price: 3.2 }]);
  assert.equal(w._del, null);
  const enDisco = await guardado(w);
  assert.equal(enDisco.supplierInvoices.length, 1);
  assert.ok(!JSON.stringify(enDisco.supplierInvoices).includes(FOTO));

  // A second save of the same delivery books nothing again.
  w.finishDelivery();
  assert.equal(w.S.supplierInvoices.length, 1);
  igual(w.__errores, []);
});

test('entrega: quitar, cantidades ilegibles o enormes, código en la cantidad, producto borrado y Cancelar', async () => {
  const w = await pagina();
  const escaneados = [];
  w.handleScan = (c) => escaneados.push(c);
  w.startDelivery(7);
  assert.equal(boton(caja(w), 'Guardar entrega'), undefined, 'sin líneas no hay Guardar');
  const qty = w.document.getElementById('delQty');
  for (const [texto, aviso] of [['dos', /No se entiende la cantidad/], ['7592840016035', /demasiado grande/]]) {
    qty.value = texto;
    boton(caja(w), 'Agregar').click();
    assert.match(w.document.getElementById('delNote').textContent, aviso, texto);
    assert.equal(w._del.items.length, 0);
  }
  qty.value = '0';
  boton(caja(w), 'Agregar').click();
  assert.equal(w._del.items.length, 0);
  // A wedge scanner typing into the quantity field: the code goes to the scanner.
  qty.value = ' 7592840016035 ';
  qty.dispatchEvent(new w.KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
  igual(escaneados, ['7592840016035']);
  assert.equal(w._del.items.length, 0);
  const wedge = w.document.getElementById('scanCode');
  wedge.value = '7591';
  wedge.dispatchEvent(new w.KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
  igual(escaneados, ['7592840016035', '7591']);

  for (const q of [-2, 0, 'x']) w.addDeliveryItem(w.S.products[0], q);
  assert.equal(w._del.items.length, 0);
  w.addDeliveryItem(w.S.products[0], 2);
  // A name with markup is shown as text in the hand-added line's message.
  w.S.products[2].name = malo;
  w.document.getElementById('delProd').value = '3';
  w.document.getElementById('delQty').value = '0.25';
  w.manualDeliveryItem();
  assert.equal(caja(w).querySelector('.delMsg').textContent, '✓ ' + malo + ' entró a la entrega.');
  w.S.products[2].name = 'Queso';
  w._del.items[1].name = 'Queso';
  assert.match(caja(w).textContent, /0\.25 kilos/);
  // A registration form drawn over the delivery and cancelled: the delivery comes back whole.
  w.openModal('<form><h2>Registrar producto</h2></form>');
  w.deliveryModal();
  assert.equal(caja(w).querySelectorAll('.delTable tr').length, 2);
  boton(caja(w), 'Quitar').click();
  igual(w._del.items.map((l) => l.name), ['Queso']);
  w.addDeliveryItem(w.S.products[0], 2);
  w.deliveryModal();
  w.S.products = w.S.products.filter((p) => p.id !== 1);
  w.delCosto(0, '8');
  w.delCosto(1, 'ocho');
  w.finishDelivery();
  assert.equal(w.document.getElementById('delNote').textContent, 'No se entiende el costo de Caja Glup. Escribe solo números, con coma para los decimales (por ejemplo 1,80).');
  assert.equal(w.document.getElementById('delCost_1').className, 'mal');
  w.delCosto(1, '5,5');
  w.finishDelivery();
  assert.equal(w.S.supplierInvoices[0].total, 0.25 * 8 + 11, 'la línea del producto borrado cuenta');
  igual(w.S.entradas.map((e) => e.name), ['Queso']);

  w.startDelivery(7);
  w.addDeliveryItem(w.S.products[0], 1);
  boton(caja(w), 'Cancelar').click();
  assert.equal(w._del, null);
  assert.equal(w.document.getElementById('modal').style.display, 'none');
  assert.equal(w.S.supplierInvoices.length, 1);
  w.startDelivery(999);
  assert.equal(w._del, null, 'proveedor que no existe');
  assert.equal(w.__xss, undefined);
});

test('los ids de las entradas no se repiten aunque una entrega anote muchas líneas en el mismo milisegundo', async () => {
  const w = await pagina();
  w.Date.now = () => 1767225600000;
  w.Math.random = () => 0.5;
  w.startDelivery(7);
  for (let i = 0; i < 30; i++) {
    w.S.products.push({ id: 100 + i, name: 'P' + i, price: 1, unit: 'unidad', stock: 0 });
    w.addDeliveryItem(w.S.products[w.S.products.length - 1], 1);
    w.delCosto(i, '1');
  }
  w.finishDelivery();
  const ids = w.S.entradas.map((e) => e.id);
  assert.equal(ids.length, 30);
  assert.equal(new Set(ids).size, 30);
  w.askOwnerKey = (accion) => accion();
  w.eliminarEntrada(ids[3]);
  assert.equal(w.S.entradas.length, 29);
});

test('pagar: gasto de hoy, referencia, y un segundo pago se rechaza sin otro gasto', async () => {
  const w = await pagina();
  w.S.supplierInvoices.push(factura({ testAt: 123, testOnOpen: true }));
  w.go('Proveedores');
  boton(w.document.getElementById('main'), 'Ya pagué').click();
  assert.equal(titulo(w), 'Pagar a Kali');
  const fila = w.document.getElementById('spRefRow');
  assert.equal(fila.style.display, 'none');
  const forma = w.document.getElementById('spPay');
  igual([...forma.options].map((o) => o.value), ['Dólares físicos', 'Bolívares', 'Pago Móvil', 'Transferencia']);
  forma.value = 'Pago Móvil';
  forma.dispatchEvent(new w.Event('change'));
  assert.equal(fila.style.display, '');
  w.document.getElementById('spRef').value = '  PM-0042 ';
  caja(w).querySelector('form').dispatchEvent(new w.Event('submit', { cancelable: true }));

  const f = w.S.supplierInvoices[0];
  igual([f.paid, f.paidDate, f.payMethod, f.ref, f.testAt, f.testOnOpen], [true, '2026-03-02', 'Pago Móvil', 'PM-0042', null, false]);
  assert.equal(w.S.expenses.length, 1);
  const g = w.S.expenses[0];
  igual([g.date, g.desc, g.amount, g.supplierInvoiceId], ['2026-03-02', 'Pago a proveedor Kali', 11, 50]);
  assert.equal(titulo(w), 'Pago guardado');
  assert.ok(boton(caja(w), 'Avisar el pago por WhatsApp'));

  // The same form left open on another screen, sent again.
  w.paySupplier({ preventDefault() {} }, 50);
  assert.equal(titulo(w), 'Factura ya pagada');
  assert.equal(caja(w).querySelector('.mark').textContent, '!');
  assert.equal(w.S.expenses.length, 1);
  w.paySupplierForm(50);
  assert.equal(titulo(w), 'Factura ya pagada');

  // Another device's expense arrived before its invoice did.
  w.S.supplierInvoices.push(factura({ id: 51 }));
  w.S.expenses.push({ id: 9, date: '2026-03-02', desc: 'Pago a proveedor Kali', amount: 11, supplierInvoiceId: '51' });
  w.paySupplier({ preventDefault() {} }, 51);
  assert.equal(titulo(w), 'Factura ya pagada');
  assert.equal(w.S.supplierInvoices[1].paid, false);
  assert.equal(w.S.expenses.length, 2);

  w.go('Inicio');
  const card = [...w.document.querySelectorAll('#main .card')].find((c) => c.querySelector('h3').textContent === 'Gastos de hoy');
  assert.match(card.textContent, /\$ 22,00/);
});

test('hoja de pago y enlace de chat', async () => {
  const w = await pagina();
  w.S.supplierInvoices.push(factura({ paid: true, paidDate: '2026-03-02', payMethod: 'Transferencia', ref: 'T-9', number: 'A-77', imgFactura: FOTO }));
  w.printSupplierPDF(50);
  const hoja = w.document.getElementById('printSheet');
  const texto = [...hoja.querySelectorAll('h1, h2, p, tr')]
    .map((e) => (e.tagName === 'TR' ? [...e.children].map((c) => c.textContent).join(' ') : e.textContent))
    .join(' ').replace(/\s+/g, ' ');
  for (const t of ['Rarevor e zirezid Tormelin store C.A', 'Pago a proveedor', 'Proveedor: Kali · +58 0424-5550414', 'Factura N°: A-77',
    'Producto Cantidad Precio Total', 'Caja Glup 2 unidades $ 5,50 $ 11,00', 'Monto pagado $ 11,00', w.bs(11),
    'Día que llegó: domingo, 1 de marzo de 2026', 'Vencía: domingo, 8 de marzo de 2026',
    'Fecha de pago: lunes, 2 de marzo de 2026', 'Forma de pago: Transferencia', 'Referencia: T-9']) {
    assert.ok(texto.includes(t), t);
  }
  assert.ok(hoja.querySelector(`img.supSheetFoto[src="${FOTO}"]`));

  const u = new URL(w.waSupplierLink(w.S.supplierInvoices[0]));
  assert.equal(u.origin + u.pathname, 'https://wa.me/584245550414');
  assert.equal(u.searchParams.get('text'),
    'Hola Kali, te escribimos de Rarevor e zirezid Tormelin store C.A. Ya te pagamos $ 11,00 el 02/03/2026 en Transferencia. Gracias.');
  const abiertos = [];
  w.open = (...a) => { abiertos.push(a); return null; };
  w.whatsappSupplierPDF(50);
  assert.equal(abiertos[0][0], u.href);
  assert.equal(abiertos[0][2], 'noopener');
  assert.equal(titulo(w), 'Avisar por WhatsApp');

  // Without a phone there is nothing to tell.
  w.S.supplierInvoices[0].phone = '';
  w.supplierPDFOptions(50);
  assert.equal(boton(caja(w), 'Avisar el pago por WhatsApp'), undefined);
  igual([...caja(w).querySelectorAll('button')].map((b) => b.textContent), ['Descargar PDF', 'Imprimir PDF', 'Aceptar']);
});

test('la sección: tarjetas, totales del lado de proveedores, tablas y botón de teléfono', async () => {
  const w = await pagina();
  w.S.suppliers.push({ id: 8, name: 'Coca-Cola', phone: '', img: 'coca', items: [] }, { id: 9, name: malo, phone: '', img: '', items: [] });
  w.S.supplierInvoices.push(
    factura({ id: 1 }),
    factura({ id: 2, total: 4, deletedFromReport: true }),
    factura({ id: 3, total: 100, deletedFromSuppliers: true }),
    factura({ id: 4, paid: true, paidDate: '2026-03-02', payMethod: 'Pago Móvil', ref: 'R1', supplierId: 8, name: 'Coca-Cola' }),
  );
  w.go('Proveedores');
  const main = w.document.getElementById('main');
  const tarjeta = (h) => [...main.querySelectorAll('.card')].find((c) => c.querySelector('h3') && c.querySelector('h3').textContent === h);
  assert.match(tarjeta('Facturas por pagar').textContent, /\$ 15,00\s*2 factura\(s\)/);
  assert.match(tarjeta('Facturas pagadas y guardadas').textContent, /1/);
  assert.ok(main.textContent.includes('Proveedores guardados (3)'));
  assert.match(tarjeta('Kali').textContent, /\+58 0424-5550414[\s\S]*Paca de Harina · \$ 20,00/);
  assert.match(tarjeta('Coca-Cola').textContent, /Sin teléfono[\s\S]*Sin artículos guardados todavía/);
  assert.equal(tarjeta('Coca-Cola').querySelector('.supCoca').textContent, 'Coca-Cola');
  assert.equal(tarjeta(malo).querySelector('.supIni').textContent, '<I');
  assert.equal(tarjeta('Kali').querySelector('.phoneBtn').textContent, 'Cambiar teléfono de Kali');
  assert.equal(tarjeta('Coca-Cola').querySelector('.phoneBtn').textContent, 'Poner teléfono de Coca-Cola');

  const filas = (i) => [...main.querySelectorAll('.panel .facTable')[i].querySelectorAll('tr')];
  igual(filas(0).map((r) => r.children[1].querySelector('b').textContent), ['Kali', 'Kali']);
  assert.match(filas(0)[1].textContent, /Caja Glup x2 · \$ 5,50[\s\S]*Llegó 01\/03\/2026 · Paga el domingo, 8 de marzo de 2026/);
  assert.match(filas(1)[0].textContent, /Pagada el 02\/03\/2026 · Pago Móvil · Ref\. R1/);
  assert.ok(boton(filas(1)[0], 'PDF'));
  // An invoice draws its supplier's logo when it carries none of its own.
  assert.equal(filas(0)[0].querySelector('.supFoto img').getAttribute('src'), FOTO);
  assert.ok(filas(1)[0].querySelector('.supCoca'));

  // Inicio counts every unpaid invoice, whichever side deleted it.
  w.go('Inicio');
  const porPagar = [...main.querySelectorAll('.card')].find((c) => c.querySelector('h3').textContent === 'Proveedores por pagar');
  assert.match(porPagar.textContent, /\$ 115,00/);

  w.S.supplierInvoices = [];
  w.go('Proveedores');
  assert.equal(main.querySelectorAll('.facTable td').length, 2);
  assert.equal(main.querySelector('.facTable td').textContent, 'No hay facturas aquí.');
  assert.equal(w.__xss, undefined);
});

test('eliminar una factura de un lado y del otro; el gasto, el stock y las entradas quedan', async () => {
  const w = await pagina();
  w.S.supplierInvoices.push(factura({ paid: true }));
  w.S.expenses.push({ id: 9, date: '2026-03-02', desc: 'Pago a proveedor Kali', amount: 11, supplierInvoiceId: 50 });
  // The owner key has tests of its own; here it answers no, then yes.
  const titulos = [];
  let autoriza = false;
  w.askOwnerKey = (accion, t) => { titulos.push(t); if (autoriza) accion(); };
  w.eliminarFacturaProveedor(50, false);
  assert.equal(w.S.supplierInvoices[0].deletedFromSuppliers, undefined, 'cancelar no borra');
  autoriza = true;
  const casos = [
    [false, 'Se eliminó de Proveedores. El otro lado sigue guardado.', 1],
    [true, 'Se eliminó de el Reporte. El otro lado sigue guardado.', 0],
  ];
  for (const [report, msg, quedan] of casos) {
    w.eliminarFacturaProveedor(50, report);
    assert.equal(titulo(w), 'Factura eliminada');
    assert.equal(caja(w).querySelector('.noticeMsg').textContent, msg);
    assert.equal(w.S.supplierInvoices.length, quedan);
  }
  assert.equal(w.S.expenses.length, 1);
  igual(titulos, ['Eliminar factura', 'Eliminar factura', 'Eliminar factura']);
});

test('proveedor: nuevo, nombre vacío, cambiar copia nombre y teléfono a sus facturas, borrar deja las facturas con su logo', async () => {
  const w = await pagina();
  w.S.supplierInvoices.push(factura({ id: 1 }), factura({ id: 2, img: 'data:image/jpeg;base64,VIEJA' }), factura({ id: 3, supplierId: 70 }));
  w.supplierForm();
  assert.equal(titulo(w), '1. Guardar proveedor nuevo');
  assert.ok(caja(w).querySelector('.supTruck'));
  w.document.getElementById('supName').value = '   ';
  caja(w).querySelector('form').dispatchEvent(new w.Event('submit', { cancelable: true }));
  assert.equal(w.document.getElementById('supFormMsg').textContent, 'Escribe el nombre del proveedor.');
  assert.equal(w.S.suppliers.length, 1);
  w.document.getElementById('supName').value = '  Polar ';
  w.document.getElementById('supPhone').value = ' 0412-1112233 ';
  caja(w).querySelector('form').dispatchEvent(new w.Event('submit', { cancelable: true }));
  const nuevo = w.S.suppliers[1];
  igual([nuevo.name, nuevo.phone, nuevo.img, nuevo.items], ['Polar', '0412-1112233', '', []]);

  w.supplierForm(7);
  assert.equal(titulo(w), 'Cambiar proveedor');
  assert.equal(caja(w).querySelector('#supPrev img').getAttribute('src'), FOTO);
  w.document.getElementById('supName').value = 'Kali C.A.';
  w.document.getElementById('supPhone').value = '';
  w.supFormImg = 'data:image/jpeg;base64,NUEVA';
  caja(w).querySelector('form').dispatchEvent(new w.Event('submit', { cancelable: true }));
  const [a, b, c] = w.S.supplierInvoices;
  igual([a.name, a.phone, 'img' in a], ['Kali C.A.', '', false]);
  igual([b.name, b.img], ['Kali C.A.', 'data:image/jpeg;base64,NUEVA'], 'la copia vieja sigue al proveedor');
  assert.equal(c.name, 'Kali', 'la factura de otro proveedor no cambia');

  w.supplierForm(8);
  w.S.suppliers.push({ id: 8, name: 'Coca-Cola', phone: '', img: 'coca', items: [] });
  w.supplierForm(8);
  assert.ok(caja(w).querySelector('.supTruck'), 'coca muestra el camión en el formulario');
  caja(w).querySelector('form').dispatchEvent(new w.Event('submit', { cancelable: true }));
  assert.equal(w.S.suppliers[2].img, 'coca');

  const titulos = [];
  w.askOwnerKey = (accion, t) => { titulos.push(t); accion(); };
  w.borrarProveedor(7);
  igual(titulos, ['Borrar proveedor']);
  assert.equal(titulo(w), 'Proveedor borrado');
  assert.equal(w.S.suppliers.some((s) => s.id === 7), false);
  assert.equal(w.S.supplierInvoices[0].img, 'data:image/jpeg;base64,NUEVA', 'toma su copia del logo al irse el proveedor');
  assert.equal(w.S.supplierInvoices.length, 3);
});

test('costos de entrega: cada línea al costo del proveedor, el total de la factura y el "Gastado" del cierre', async () => {
  const w = await pagina();
  // Two deliveries of Kali: [product, quantity, cost typed (null: the one filled in is kept), cost filled in, line total].
  const entregas = [
    { lineas: [[2, 10, null, '20', '$ 200,00'], [1, 3, '1,35', '', '$ 4,05'], [3, 0.5, '7', '', '$ 3,50']], total: 207.55 },
    { lineas: [[2, 1, '19,5', '20', '$ 19,50'], [1, 2, null, '1,35', '$ 2,70'], [3, 1.25, null, '7', '$ 8,75']], total: 30.95 },
  ];
  for (const [n, { lineas, total }] of entregas.entries()) {
    w.startDelivery(7);
    for (const [pid, qty] of lineas) w.addDeliveryItem(w.S.products.find((p) => p.id === pid), qty);
    w.deliveryModal();
    for (const [i, [, , tecleado, lleno, linea]] of lineas.entries()) {
      const costo = w.document.getElementById('delCost_' + i);
      assert.equal(costo.value, lleno, `entrega ${n + 1}, línea ${i + 1}: el último costo pagado`);
      if (tecleado != null) { costo.value = tecleado; costo.dispatchEvent(new w.Event('input')); }
      assert.equal(w.document.getElementById('delLinea_' + i).textContent, linea, `entrega ${n + 1}, línea ${i + 1}`);
    }
    boton(caja(w), 'Guardar entrega').click();
    assert.equal(w.S.supplierInvoices[n].total, total, `entrega ${n + 1}`);
  }
  igual(w.S.suppliers[0].items.map((it) => [it.pid, it.price]), [[2, 19.5], [1, 1.35], [3, 7]], 'lo último que se pagó');
  igual(w.S.products.map((p) => p.cost), [1.35, 19.5, 7]);
  // Sale prices stay as they were; the card shows cost and margin beside them.
  igual(w.S.products.map((p) => p.price), [5.5, 21, 9]);
  w.go('Productos');
  assert.equal(w.document.querySelector('#main .pcard .pcosto').textContent, 'Costo $ 1,35 · margen $ 4,15 (75 %)');

  // Both paid this month, beside an expense of the shop: "Gastado" is what the suppliers charged.
  for (const f of w.S.supplierInvoices) {
    w.paySupplierForm(f.id);
    caja(w).querySelector('form').dispatchEvent(new w.Event('submit', { cancelable: true }));
  }
  w.S.expenses.push({ id: 1, date: '2026-03-02', desc: 'Hielo', amount: 2 });
  w.S.sales.push({ id: 2, date: '2026-03-02', items: [], total: 250, pay: 'Efectivo', ref: '' });
  w.go('Reportes');
  const cifra = (t) => [...w.document.querySelectorAll('#main .repGrid .homeCard')].find((c) => c.querySelector('h3').textContent === t)
    .querySelector('.cardFig').textContent;
  assert.deepEqual(['Gastado', 'Ganancia cobrada', 'Proveedores pagados'].map(cifra), ['$ 240,50', '$ 9,50', '$ 238,50']);
});

test('el costo en la ficha del producto: se guarda con coma decimal, muestra el margen, y uno ilegible no guarda nada', async () => {
  const w = await pagina();
  w.go('Productos');
  w.productForm(1);
  const poner = (id, v) => { const el = w.document.getElementById(id); el.value = v; el.dispatchEvent(new w.Event('input')); };
  poner('f_cost', '4,40');
  assert.equal(w.document.getElementById('f_margen').textContent, 'Costo $ 4,40 · margen $ 1,10 (20 %)');
  poner('f_price', '4');
  assert.equal(w.document.getElementById('f_margen').textContent, 'Costo $ 4,40 · margen $ -0,40 (-10 %)');
  poner('f_cost', 'cuatro');
  w.document.getElementById('productoForm').dispatchEvent(new w.Event('submit', { cancelable: true }));
  assert.equal(w.S.products[0].cost, undefined, 'an unreadable cost saves nothing');
  w.productForm(1);
  poner('f_cost', '4,40');
  w.document.getElementById('productoForm').dispatchEvent(new w.Event('submit', { cancelable: true }));
  assert.equal(w.S.products[0].cost, 4.4);
  w.productForm(1);
  assert.equal(w.document.getElementById('f_cost').value, '4,4');
  poner('f_cost', '');
  w.document.getElementById('productoForm').dispatchEvent(new w.Event('submit', { cancelable: true }));
  assert.ok(!('cost' in w.S.products[0]), 'emptied: an unknown cost, not a free product');
});

test('agregar a mano: el buscador deja en la lista solo los productos con ese nombre, con o sin acentos', async () => {
  const w = await pagina();
  w.startDelivery(7);
  const opciones = () => [...w.document.getElementById('delProd').options].map((o) => o.textContent);
  assert.equal(opciones().length, 3);
  for (const [q, quedan] of [['harina', ['Paca de Harina']], ['QUÉSO', ['Queso']], ['a', ['Caja Glup', 'Paca de Harina']], ['zz', ['Ningún producto con ese nombre']]]) {
    const f = w.document.getElementById('delBuscar');
    f.value = q;
    f.dispatchEvent(new w.Event('input'));
    igual(opciones(), quedan, q);
  }
});
