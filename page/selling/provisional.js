// What the page calls before the scanner is part of it: one line each, deleted when the real one lands.
var scanMode = 'venta';
function handleScan() { notYet('Escáner todavía no'); }
function cameraScan() { notYet('Escáner todavía no'); }
function wedgeHTML() { return '<input id="scanCode" class="scanCode" type="text" autocomplete="off" placeholder="Escanea el código de barras" onkeydown="if(event.key===\'Enter\'){event.preventDefault();handleScan(this.value)}"><div id="scanMsg" class="scanMsg"></div><button type="button" class="big dark full" onclick="cameraScan()">Escanear con la cámara</button>'; }
function pareceCodigo(texto) { return /^\d{8,}$/.test(String(texto == null ? '' : texto).trim()); }
