// What the credit, supplier and stock screens call before their real code is
// part of the page: one line each, deleted when the real function lands.
function vProveedores() { return '<h2>Proveedores</h2>'; }
function supplierForm(_id) { notYet('Proveedores todavía no'); }
function supImg(_s, _thumb) { return ''; }
function invoicesTable(_list, _paid, _report) { return '<table class="crTable"><tr><td class="muted">Las facturas se ven en Proveedores cuando esté lista.</td></tr></table>'; }
function paySupplierForm(_id) { notYet('Pagar proveedor todavía no'); }
