// Saves that show it: a short confirmation at the foot of the window, never a
// dialog in the way of the counter; a saved product is shown where it landed;
// each section keeps its own search text.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cargarPagina, registro } from './harness.mjs';

const muchos = Array.from({ length: 80 }, (_, i) => ({ id: i + 1, name: 'Producto ' + (i + 1), cat: i % 2 ? 'Víveres' : 'Bebidas', price: 1, unit: 'unidad',
  unitPrice: 0, stock: 5, size: '', img: '', emoji: '🛒', barcode: '' }));

async function abrir() {
  const w = await cargarPagina({ storage: { tormelin_store_v2: JSON.stringify(registro({ products: muchos })) }, fecha: '2026-03-02T10:00' });
  w.enterAppV15();
  return w;
}
const poner = (w, valores) => { for (const [id, v] of Object.entries(valores)) w.document.getElementById(id).value = v; };
const enviar = (w, sel) => w.document.querySelector(sel).dispatchEvent(new w.Event('submit', { cancelable: true }));
const aviso = (w) => w.document.getElementById('avisoBreve');
const modalAbierto = (w) => w.document.getElementById('modal').style.display === 'flex';

test('saving the rate, a product, a supplier, an expense or a backup shows a short confirmation that blocks nothing', async () => {
  const w = await abrir();
  try {
    w.URL.createObjectURL = () => 'blob:x';
    w.URL.revokeObjectURL = () => {};
    const casos = [
      ['la tasa', () => { w.go('Inicio'); poner(w, { tasa2: '285,5' }); w.setTasa(); }, 'Tasa guardada: 285,50 Bs. por $1'],
      ['un producto', () => { w.go('Productos'); w.productForm(); poner(w, { f_name: 'Ron Añejo', f_cat: 'Licores', f_price: '12,50', f_stock: '6' }); enviar(w, '#productoForm'); },
        'Producto guardado: Ron Añejo'],
      ['un proveedor', () => { w.go('Proveedores'); w.supplierForm(); poner(w, { supName: 'Polar', supPhone: '' }); enviar(w, '#modalBox form'); }, 'Proveedor guardado: Polar'],
      ['un gasto', () => { w.go('Gastos'); poner(w, { gaDesc: 'Hielo', gaAmount: '1.234,5' }); enviar(w, '#main form.gastoForm'); }, 'Gasto guardado: $ 1.234,50'],
      ['un respaldo', () => w.backup(), 'Respaldo descargándose: respaldo-tormelin-store.json (carpeta Descargas)'],
    ];
    for (const [que, hacer, texto] of casos) {
      hacer();
      await w.esperarAlmacen();
      await new Promise((r) => setTimeout(r, 0));
      assert.equal(aviso(w).textContent, texto, que);
      assert.ok(aviso(w).classList.contains('visible'), que);
      assert.equal(aviso(w).getAttribute('role'), 'status');
      assert.equal(modalAbierto(w), false, `${que}: no dialog to close`);
    }
    await new Promise((r) => setTimeout(r, 3100));
    assert.ok(!aviso(w).classList.contains('visible'), 'and it goes by itself');
  } finally { w.close(); }
});

test('a new or edited product is marked and scrolled to, even when the filter on screen would hide it', async () => {
  const w = await abrir();
  try {
    const vistos = [];
    w.Element.prototype.scrollIntoView = function () { vistos.push(this.dataset.pid); };
    w.go('Productos');
    w.setSearch('Producto 1');
    w.productForm();
    poner(w, { f_name: 'Ron Añejo', f_cat: 'Licores', f_price: '12,50', f_stock: '6' });
    enviar(w, '#productoForm');
    const marcadas = () => [...w.document.querySelectorAll('#main .pcard.recienGuardado')].map((c) => c.querySelector('h3').textContent);
    assert.deepEqual(marcadas(), ['Ron Añejo']);
    assert.equal(w.document.querySelectorAll('#main .pcard').length, 81, 'the search gave way: the new product is 81st of 81');
    assert.deepEqual(vistos, [String(w.S.products.at(-1).id)]);
    w.productForm(40);
    poner(w, { f_price: '2' });
    enviar(w, '#productoForm');
    assert.deepEqual(marcadas(), ['Producto 40']);
    assert.deepEqual(vistos.slice(1), ['40']);
    w.render();
    assert.deepEqual(vistos.slice(1), ['40'], 'scrolled to once, not at every redraw');
    await w.esperarAlmacen();
  } finally { w.close(); }
});

test('the search typed in one section does not filter another', async () => {
  const w = await abrir();
  try {
    const tarjetas = (sel) => w.document.querySelectorAll(sel).length;
    w.go('Ventas');
    w.setSearch('Producto 7');
    assert.equal(w.document.getElementById('buscarProducto').value, 'Producto 7');
    w.go('Inventario');
    assert.equal(w.document.getElementById('buscarProducto').value, '');
    assert.equal(tarjetas('#main .invTable tr input[id^="invAdd_"]'), 80);
    w.go('Ventas');
    assert.equal(w.document.getElementById('buscarProducto').value, 'Producto 7', 'Ventas keeps its own');
  } finally { w.close(); }
});
