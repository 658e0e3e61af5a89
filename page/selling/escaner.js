// Barcode scanning: the scanner dialog, the keyboard-wedge field, what a code
// does in each scan mode (sell, goods received, supplier's delivery), the
// registration of an unknown code, and the camera with its frame decoding.
//
// A code comes from outside: a QR code can carry any text. It is escaped
// wherever it is shown and never written into a handler attribute; the
// dialog that needs it again finds it in _scanCode.

/** "venta", "entrada" or "proveedor": what a code does when it arrives. */
var scanMode = 'venta';
/** The code the dialog on screen is about (unknown code, registration form). */
let _scanCode = '';

// Camera state: one run at a time. The canvas and the ZXing reader are made
// once and kept for the life of the page.
let _camStream = null;
let _camTimer = null;
let _camRun = 0;
let _scanCanvas = null;
let _zxReader = null;

const SCAN_MODES = ['venta', 'entrada', 'proveedor'];
/** An arrival or a stock of this size is a code typed into the wrong field, not a count. */
const CANTIDAD_MAXIMA = 100000;

/**
 * Whether a stored barcode and a read code name the same product. Trade-item
 * numbers reach us with or without left zeros (the camera reads a UPC-A
 * label as 12 digits, many wedge scanners send the same label as 13), so two
 * all-digit codes of 8 to 14 digits are compared as 14-digit numbers; every
 * other code must match exactly, case included.
 */
function mismoCodigo(guardado, leido) {
  const a = String(guardado == null ? '' : guardado).trim();
  const b = String(leido == null ? '' : leido).trim();
  if (!a || !b) return false;
  if (a === b) return true;
  const gtin = /^\d{8,14}$/;
  return gtin.test(a) && gtin.test(b) && a.padStart(14, '0') === b.padStart(14, '0');
}

/** The first product of the catalogue that carries the code, or undefined. */
function findByBarcode(code) {
  return lista(S.products).find((p) => p && mismoCodigo(p.barcode, code));
}

/** A wedge scanner types its digits where the focus is: eight digits or more are a code. */
function pareceCodigo(texto) {
  return /^\d{8,}$/.test(String(texto == null ? '' : texto).trim());
}

function scanBox(html) {
  openModal(`<div class="scanBox">${logoHTML(96)}${html}</div>`);
}

/** The wedge field, the message area the camera uses, and the camera button. */
function wedgeHTML() {
  return `<input id="scanCode" class="scanCode" type="text" autocomplete="off" placeholder="Escanea el código de barras" onkeydown="scanKey(event)">
    <div id="scanMsg" class="scanMsg"></div>
    <button type="button" class="big dark full" onclick="cameraScan()">Escanear con la cámara</button>`;
}

/** Enter in a wedge field: the scanner finished typing a code. */
function scanKey(ev) {
  if (ev.key !== 'Enter') return;
  ev.preventDefault();
  handleScan(ev.target.value);
}

// ---- Scanner dialog and help ---------------------------------------------------

function openScanner(mode) {
  scanMode = SCAN_MODES.includes(mode) ? mode : 'venta';
  stopCamera();
  const entrada = scanMode === 'entrada';
  scanBox(`<h2>${entrada ? 'Entrada con escáner' : 'Vender con escáner'}</h2>
    <p>${entrada ? 'Apunta al código de barras de lo que llegó y aprieta el gatillo del escáner.'
    : 'Apunta al código de barras del producto y aprieta el gatillo del escáner. Entra solo a la cuenta.'}</p>
    ${wedgeHTML()}
    <button type="button" class="big soft full" onclick="stopCamera(); closeModal()">${entrada ? 'Cancelar' : 'Terminar y ver la cuenta'}</button>`);
  enfocarAlAbrir('scanCode');
}

function scannerHelp() {
  scanBox(`<h2>Conectar el escáner</h2>
    <p>El escáner no se programa. Solo se conecta una vez y el número del código entra solo al programa.</p>
    <ol class="scanSteps">
      <li>Si tu escáner trae una <b>piecita USB</b>, conéctala en la computadora. Cuando suene <b>pling</b>, ya se conectó solo. <b>No busques Bluetooth.</b></li>
      <li>Enciende el escáner.</li>
      <li>Abre el programa y toca <b>Entrada con escáner</b> o <b>Vender con escáner</b>.</li>
      <li>Apunta al código de barras y aprieta el gatillo. El número entra solo.</li>
    </ol>
    <p>Si tu escáner es solo Bluetooth, conéctalo una vez en Ajustes → Bluetooth → Agregar dispositivo. Si es de cable, conéctalo por USB.</p>
    <button type="button" class="big green full" onclick="closeModal()">Entendido</button>`);
}

// ---- A code arrives ----------------------------------------------------------------

function handleScan(raw) {
  const code = String(raw == null ? '' : raw).trim();
  if (!code) return;
  // A code has arrived: whatever the camera was looking for is found.
  stopCamera();
  const p = findByBarcode(code);
  if (scanMode === 'proveedor') {
    if (!p) { scanRegister(code, 'proveedor'); return; }
    addDeliveryItem(p, 1);
    sndPip();
    // The delivery dialog's message is markup, like a notice's: the name is escaped here.
    deliveryModal(`✓ ${esc(p.name)} entró a la entrega. Escanea el siguiente pum pum.`);
  } else if (scanMode === 'entrada') {
    if (p) scanEntryKnown(p);
    else scanRegister(code, 'entrada');
  } else if (p) scanSellKnown(p);
  else scanUnknownSale(code);
}

/** "<price> · <price in bolívares>" in red, under the picture of a scanning dialog. */
function scanPrice(p) {
  return `<p class="scanPrice">${money(p.price)} · ${bs(p.price)}</p>`;
}

// ---- Goods received ------------------------------------------------------------------

function scanEntryKnown(p) {
  scanBox(`<h2>${esc(p.name)}</h2>
    ${imgHTML(p)}
    ${scanPrice(p)}
    <p>En inventario quedan ${plain(p.stock)}.<br>¿Cuántos llegaron?</p>
    <input id="scanQty" class="scanCode" ${DECIMAL} placeholder="Cantidad que llegó" onkeydown="scanQtyKey(event, ${jsArg(p.id)})">
    <button type="button" class="big green full" onclick="confirmScanEntry(${jsArg(p.id)})">Sumar al inventario</button>
    <button type="button" class="big soft full" onclick="openScanner('entrada')">Escanear otro</button>`);
  enfocarAlAbrir('scanQty');
}

/**
 * Enter in the arrival quantity. The worker often scans the next product
 * while this field still has the focus: a run of digits as long as a code is
 * that next scan, not a quantity.
 */
function scanQtyKey(ev, id) {
  if (ev.key !== 'Enter') return;
  ev.preventDefault();
  const texto = ev.target.value;
  if (pareceCodigo(texto)) handleScan(texto);
  else confirmScanEntry(id);
}

function confirmScanEntry(id) {
  const p = productById(id);
  const texto = campo('scanQty').trim();
  if (!p || !texto) return;
  const r = revisarCifra(texto, 'la cantidad que llegó');
  if (r.aviso) avisoCifra(r.aviso, 'scanQty');
  const qty = r.n;
  if (qty == null) return;
  if (qty >= CANTIDAD_MAXIMA) {
    showNotice('Cantidad muy grande',
      `<b>${esc(texto)}</b> no puede ser lo que llegó. Si escaneaste un código, toca Entrada con escáner y escanéalo otra vez.`, false);
    return;
  }
  sumarLlegada(p, qty, 'Escáner');
  sndPip();
}

// ---- Registering an unknown code ---------------------------------------------------

function scanRegister(code, mode) {
  const modo = SCAN_MODES.includes(mode) ? mode : 'venta';
  _scanCode = String(code == null ? '' : code);
  formImg = '';
  scanBox(`<h2>Registrar producto</h2>
    <p>Es la primera vez que se escanea este código. Se registra una sola vez y después el programa lo reconoce solo.</p>
    <form id="scanRegForm" class="pform scanForm" onsubmit="saveScanRegister(event, _scanCode, '${modo}')">
      <div id="prev" class="emo prevEmo">🛒</div>
      <label>Foto del producto${botonArchivo('📷 Elegir foto', 'accept="image/*" onchange="pickPhoto(this)"')}</label>
      <label>Código de barras<input id="s_barcode" class="readOnly" type="text" readonly value="${esc(_scanCode)}"></label>
      <label>Nombre<input id="s_name" type="text" required placeholder="Nombre del producto"></label>
      <label>Categoría<input id="s_cat" type="text" required value="Víveres"></label>
      <label>Tamaño, litraje o sabor<input id="s_size" type="text" placeholder="Lata, 1 kg, medio litro..."></label>
      <label>Precio en dólares<input id="s_price" ${DECIMAL} required placeholder="Precio"></label>
      <label>${modo === 'venta' ? 'Cantidad en inventario' : 'Cuántos llegaron'}<input id="s_stock" ${DECIMAL} required placeholder="Cantidad"></label>
      <label>Se vende por<select id="s_unit"><option value="unidad" selected>Unidad</option><option value="kilo">Kilo y gramos</option></select></label>
      <div id="regMsg" class="scanWarn" role="alert"></div>
      <div class="formFoot">
        <button type="submit" class="big green full">💾 Guardar foto y producto</button>
      </div>
      <button type="button" class="big soft full" onclick="cancelScanRegister('${modo}')">Cancelar</button>
    </form>`);
  enfocarAlAbrir('s_name');
  buscarParaRegistro(_scanCode, modo);
}

/** "Cancelar" of the registration form: back to the dialog the scan came from. */
function cancelScanRegister(mode) {
  if (mode === 'proveedor') deliveryModal();
  else openScanner(mode);
}

/**
 * A number of the registration form, or null after saying in the form what is
 * wrong: the form stays as it is, so nothing typed or photographed is lost.
 */
function numeroRegistro(id, que) {
  const texto = campo(id).trim();
  const r = texto ? revisarCifra(texto, que, { cero: true }) : { n: 0, aviso: '' };
  const n = r.n;
  let aviso = r.aviso;
  if (!aviso && n != null && n >= CANTIDAD_MAXIMA) aviso = `${que[0].toUpperCase() + que.slice(1)} es demasiado grande. Si escaneaste un código en ese campo, bórralo y escribe el número.`;
  if (!aviso) return n;
  const msg = document.getElementById('regMsg');
  if (msg) msg.textContent = aviso;
  const el = document.getElementById(id);
  if (el) el.focus();
  return null;
}

function saveScanRegister(ev, code, mode) {
  if (ev && ev.preventDefault) ev.preventDefault();
  const price = numeroRegistro('s_price', 'el precio');
  if (price == null) return;
  const typed = numeroRegistro('s_stock', 'la cantidad');
  if (typed == null) return;
  let id = Date.now();
  while (lista(S.products).some((x) => x && mismoId(x.id, id))) id++;
  const p = {
    id,
    name: campo('s_name').trim(),
    cat: campo('s_cat').trim(),
    size: campo('s_size').trim(),
    price: Math.max(0, price),
    stock: mode === 'proveedor' ? 0 : round3(Math.max(0, typed)),
    unit: campo('s_unit') === 'kilo' ? 'kilo' : 'unidad',
    img: formImg,
    emoji: '🛒',
    barcode: String(code == null ? '' : code),
    unitPrice: 0,
  };
  S.products.push(p);
  if (mode === 'proveedor') {
    addDeliveryItem(p, typed > 0 ? round3(typed) : 1);
    save();
    sndPip();
    deliveryModal(`✓ ${esc(p.name)} quedó registrado y entró a la entrega.`);
    return;
  }
  if (mode === 'entrada' && p.stock > 0) recordEntry(p, p.stock, 'Escáner');
  save();
  sndPip();
  render();
  if (mode === 'entrada') {
    showNotice('Mercancía agregada',
      `<p><b>${esc(p.name)}</b></p><p>Entraron ${plain(p.stock)} y ya quedó registrado con su código.</p>`);
  } else {
    showNotice('Producto registrado',
      `<p><b>${esc(p.name)}</b></p><p>Ya quedó registrado con su código. Escanéalo para venderlo.</p>`);
  }
}

// ---- Selling by scan -------------------------------------------------------------------

function scanSellKnown(p) {
  if (p.unit === 'kilo' || p.unit === 'kilo-unidad') {
    closeModal();
    pickQty(p.id);
    return;
  }
  if (num(p.stock) <= 0) {
    showNotice('Producto agotado', `<b>${esc(p.name)}</b> está agotado.`, false);
    return;
  }
  const precio = num(p.price);
  let linea = cart.find((l) => l && mismoId(l.pid, p.id) && !String(l.name || '').includes('por unidad'));
  if (linea) {
    linea.qty = num(linea.qty) + 1;
    linea.subtotal = precio * linea.qty;
    linea.label = `${linea.qty} x ${money(precio)}`;
    linea.img = p.img || '';
    linea.emoji = p.emoji || '🛒';
  } else {
    linea = cartLine(p, p.name, 1, `1 x ${money(precio)}`, precio);
    cart.push(linea);
  }
  saveCart();
  sndPip();
  render();
  scanBox(`<div class="mark markOk">✓</div>
    <h2>${esc(p.name)}</h2>
    ${imgHTML(p)}
    ${scanPrice(p)}
    <p>Ya entró a la cuenta. En la cuenta van <b>${plain(linea.qty)}</b>.<br>Escanea otro producto o el mismo otra vez para sumar uno más.</p>
    ${wedgeHTML()}
    <button type="button" class="big green full" onclick="stopCamera(); closeModal()">Terminar y ver la cuenta</button>`);
  enfocarAlAbrir('scanCode');
}

function scanUnknownSale(code) {
  _scanCode = String(code == null ? '' : code);
  scanBox(`<div class="mark markBad">!</div>
    <h2>Producto no registrado</h2>
    <p>Este código todavía no está en el programa:<br><b class="scanCodeText">${esc(_scanCode)}</b></p>
    <button type="button" class="big green full" onclick="scanRegister(_scanCode, 'venta')">Registrar producto</button>
    <button type="button" class="big soft full" onclick="openScanner('venta')">Escanear otro</button>`);
}

// ---- Camera ------------------------------------------------------------------------------

function camWarn(msg, html) {
  msg.innerHTML = `<p class="scanWarn">${html}</p>`;
}

async function cameraScan() {
  const msg = document.getElementById('scanMsg');
  if (!msg) return;
  const md = navigator.mediaDevices;
  if (!md || typeof md.getUserMedia !== 'function') {
    camWarn(msg, 'Esta cámara no puede leer códigos aquí. Usa el escáner con su piecita USB, Bluetooth o de cable.');
    return;
  }
  stopCamera();
  const run = ++_camRun;
  let stream = null;
  try {
    stream = await md.getUserMedia({ audio: false,
      video: { facingMode: { ideal: 'environment' }, width: { ideal: 1280 }, height: { ideal: 720 } } });
  } catch (e) {
    try { stream = await md.getUserMedia({ audio: false, video: true }); } catch (e2) { stream = null; }
  }
  // While the browser asked, the dialog may have been replaced or another
  // camera started: a stream nobody shows must not stay open.
  if (run !== _camRun || !msg.isConnected) {
    pararPistas(stream);
    return;
  }
  if (!stream) {
    camWarn(msg, 'No se pudo abrir la cámara. Si el teléfono pidió permiso, toca <b>Permitir</b> y vuelve a tocar <b>Escanear con la cámara</b>. También puedes usar el escáner con su piecita USB, Bluetooth o de cable.');
    return;
  }
  _camStream = stream;
  msg.innerHTML = `<video id="scanVideo" class="scanVideo" autoplay playsinline muted></video>
    <p>Apunta la cámara al código de barras, cerquita y sin moverla.</p>`;
  const video = /** @type {HTMLVideoElement} */ (document.getElementById('scanVideo'));
  video.muted = true;
  video.srcObject = stream;
  try { Promise.resolve(video.play()).catch(() => {}); } catch (e) { /* playing is the browser's choice */ }
  let detector = null;
  if (typeof BarcodeDetector !== 'undefined') {
    try { detector = new BarcodeDetector(); } catch (e) { detector = null; }
  }
  let busy = false;
  let ticks = 0;
  _camTimer = setInterval(async () => {
    if (run !== _camRun || !_camStream) return;
    // The dialog showing the video was replaced: a removed video only
    // pauses, its camera would stay on.
    if (!video.isConnected) { stopCamera(); return; }
    if (busy) return;
    busy = true;
    ticks++;
    try {
      let code = '';
      if (detector) {
        try {
          const found = await detector.detect(video);
          if (found && found[0] && found[0].rawValue) code = String(found[0].rawValue);
        } catch (e) { detector = null; }
      }
      if (run !== _camRun) return;
      if (!code) code = zxingDecodeFrame(video, ticks % 5 === 0) || '';
      if (code) {
        stopCamera();
        handleScan(code);
      }
    } catch (e) {
      // A frame that cannot be read is skipped.
    } finally {
      busy = false;
    }
  }, 280);
}

function pararPistas(stream) {
  if (!stream) return;
  try { stream.getTracks().forEach((t) => { try { t.stop(); } catch (e) { /* already ended */ } }); } catch (e) { /* no tracks */ }
}

function stopCamera() {
  _camRun++;
  if (_camTimer) clearInterval(_camTimer);
  _camTimer = null;
  pararPistas(_camStream);
  _camStream = null;
}

/**
 * Decodes the middle band of the video frame with ZXing, turned a quarter
 * clockwise when asked (codes printed across the view). Returns the code's
 * text, or '' when there is none.
 */
function zxingDecodeFrame(video, rotate) {
  if (typeof ZXing === 'undefined' || !video) return '';
  const vw = video.videoWidth, vh = video.videoHeight;
  if (!vw || !vh) return '';
  if (!_zxReader) {
    const F = ZXing.BarcodeFormat;
    const hints = new Map();
    hints.set(ZXing.DecodeHintType.TRY_HARDER, true);
    hints.set(ZXing.DecodeHintType.POSSIBLE_FORMATS,
      [F.EAN_13, F.EAN_8, F.UPC_A, F.UPC_E, F.CODE_128, F.CODE_39, F.ITF, F.QR_CODE]);
    _zxReader = new ZXing.MultiFormatReader();
    _zxReader.setHints(hints);
  }
  const bandH = Math.floor(vh * 0.62);
  const top = Math.floor((vh - bandH) / 2);
  const s = Math.min(1, 1000 / vw);
  const w = Math.max(1, Math.floor(vw * s)), h = Math.max(1, Math.floor(bandH * s));
  if (!_scanCanvas) _scanCanvas = document.createElement('canvas');
  const c = _scanCanvas;
  c.width = rotate ? h : w;
  c.height = rotate ? w : h;
  const ctx = c.getContext('2d', { willReadFrequently: true });
  if (!ctx) return '';
  if (rotate) {
    ctx.save();
    ctx.translate(c.width / 2, c.height / 2);
    ctx.rotate(Math.PI / 2);
    ctx.drawImage(video, 0, top, vw, bandH, -w / 2, -h / 2, w, h);
    ctx.restore();
  } else {
    ctx.drawImage(video, 0, top, vw, bandH, 0, 0, w, h);
  }
  const px = ctx.getImageData(0, 0, c.width, c.height).data;
  const lum = new Uint8ClampedArray(c.width * c.height);
  for (let i = 0, j = 0; j < lum.length; i += 4, j++) {
    lum[j] = Math.round((299 * px[i] + 587 * px[i + 1] + 114 * px[i + 2]) / 1000);
  }
  try {
    const source = new ZXing.RGBLuminanceSource(lum, c.width, c.height);
    const bitmap = new ZXing.BinaryBitmap(new ZXing.HybridBinarizer(source));
    const result = _zxReader.decodeWithState(bitmap);
    return result ? String(result.getText()) : '';
  } catch (e) {
    return '';
  }
}
