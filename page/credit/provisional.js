// What the page calls before the suppliers' screen is part of it: one line each.
function supImg(s, thumb) { return ''; }
function invoicesTable(list, paid, report) { return '<table class="crTable"><tr><td class="muted">Las facturas se ven en Proveedores cuando esté lista.</td></tr></table>'; }
function paySupplierForm(id) { notYet('Pagar proveedor todavía no'); }
