// What the counter calls before its real code is part of the page: one line
// each, deleted when the real function lands.
function openScanner(_modo) { notYet('Escáner todavía no'); }
function scannerHelp() { notYet('Escáner todavía no'); }
function stopCamera() {}
var scanMode = 'venta';
function handleScan(_codigo) { notYet('Escáner todavía no'); }
function cameraScan() { notYet('Escáner todavía no'); }
function wedgeHTML() { return '<input id="scanCode" class="scanCode" type="text" autocomplete="off" placeholder="Escanea el código de barras" onkeydown="if(event.key===\'Enter\'){event.preventDefault();handleScan(this.value)}"><div id="scanMsg" class="scanMsg"></div><button type="button" class="big dark full" onclick="cameraScan()">Escanear con la cámara</button>'; }
function pareceCodigo(texto) { return /^\d{8,}$/.test(String(texto == null ? '' : texto).trim()); }
