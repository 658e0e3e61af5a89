// What the page calls before the scanner is part of it: one line each, deleted when the real one lands.
var scanMode = 'venta';
function handleScan() { notYet('Escáner todavía no'); }
function cameraScan() { notYet('Escáner todavía no'); }
