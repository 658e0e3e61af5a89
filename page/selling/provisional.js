// What the counter calls before its real code is part of the page: one line
// each, deleted when the real function lands.
function openScanner(_modo) { notYet('Escáner todavía no'); }
function scannerHelp() { notYet('Escáner todavía no'); }
function stopCamera() {}
