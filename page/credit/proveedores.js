// "Proveedores": suppliers, their deliveries and the invoices they leave.
// Saving a delivery raises stock, logs every item as goods received and makes
// an invoice to pay; paying it books the expense. An invoice is deleted from
// this side and from Reportes separately, and leaves the store when both have.
//
// Pictures are not copied into delivery lines and invoices made here: a line
// draws its product's and an invoice its supplier's (through `pid` and
// `supplierId`). Copies would put about 250,000 characters of photos into a
// 20-line delivery's invoice, in storage and in one cloud document of at most
// 1 MiB. Older records keep the copies they carry.

/** The delivery in progress: {sid, items: delivery lines, test}, or null. */
var _del = null;
/** The picture being edited in the supplier form. */
var supFormImg = '';

function supplierById(id) { return lista(S.suppliers).find((s) => s && mismoId(s.id, id)); }
function invoiceById(id) { return lista(S.supplierInvoices).find((f) => f && mismoId(f.id, id)); }

function deliveryTotal(items) {
  return lista(items).reduce((t, l) => t + num(l.qty) * num(l.price), 0);
}

/* ---------- pictures ---------- */

/** The picture of a supplier, or of an invoice: its own copy if it has one, else its supplier's. */
function supPicture(s) {
  if (!s) return '';
  if (s.img) return s.img;
  const sup = s.supplierId != null ? supplierById(s.supplierId) : null;
  return (sup && sup.img) || '';
}

/**
 * The round badge or logo of a supplier or invoice.
 * @param {any} s supplier or invoice @param {boolean} [thumb] the small size
 */
function supImg(s, thumb) {
  const px = thumb ? 64 : 110;
  const size = `width:${px}px;height:${px}px`;
  const img = supPicture(s);
  if (img === 'coca') return `<div class="supPic supCoca" style="${size};font-size:${Math.round(px / 4.4)}px">Coca-Cola</div>`;
  if (img) return `<div class="supPic supFoto" style="${size}"><img src="${esc(img)}" alt=""></div>`;
  const ini = Array.from(String((s && s.name) || '').trim()).slice(0, 2).join('').toUpperCase() || '?';
  return `<div class="supPic supIni" style="${size};font-size:${Math.round(px / 2.6)}px">${esc(ini)}</div>`;
}

/* ---------- the section ---------- */

function vProveedores() {
  const lado = lista(S.supplierInvoices).filter((f) => f && !f.deletedFromSuppliers);
  const porPagar = lado.filter((f) => !f.paid);
  const pagadas = lado.filter((f) => f.paid);
  const suma = facturasTotal(porPagar);
  const sups = lista(S.suppliers).filter(Boolean);
  return `<h2>Proveedores</h2>
    ${supplierReminderHTML()}
    <p class="muted">Cada proveedor queda guardado en su ficha con su logo, sus artículos y su historial. Nada se borra automático al salir el PDF: eliminar pide la clave de la dueña.</p>
    <div class="supSteps">
      <div class="card supStep">
        <h3>1. Guardar proveedor nuevo</h3>
        <p>Solo nombre, foto y teléfono. Sin monto, sin factura y sin vencimiento.</p>
        <button class="big green full" onclick="supplierForm()">1. Guardar proveedor nuevo</button>
      </div>
      <div class="card supStep">
        <h3>2. Escanear entrega</h3>
        <p>Cuando ya llegó la mercancía, escoge el proveedor guardado y escanea cada cosa pum pum. Ahí sí se escoge el día de pago y el programa recuerda 2 días antes y ese día, sonando con la voz.</p>
      </div>
    </div>
    <div class="supTotals">
      <div class="card supTotal"><h3>Facturas por pagar</h3><div class="total">${money(suma)}</div><div class="muted">${porPagar.length} factura(s)</div></div>
      <div class="card supTotal"><h3>Facturas pagadas y guardadas</h3><div class="total">${pagadas.length}</div></div>
    </div>
    <h3 class="supHeading">Proveedores guardados (${sups.length})</h3>
    <div class="supList">${sups.map(supplierCardHTML).join('')}</div>
    <div class="panel"><h3>Facturas por pagar</h3>${invoicesTable(porPagar, false, false)}</div>
    <div class="panel"><h3>Facturas pagadas y guardadas</h3>${invoicesTable(pagadas, true, false)}</div>`;
}

function facturasTotal(invoices) { return lista(invoices).reduce((t, f) => t + num(f && f.total), 0); }

function supplierCardHTML(s) {
  const items = lista(s.items).map((it) => `<div>${esc(it && it.name)} · ${money(it && it.price)}</div>`).join('') ||
    '<div class="muted">Sin artículos guardados todavía</div>';
  return `<div class="card supCard">
    ${supImg(s, false)}
    <h3>${esc(s.name)}</h3>
    <div>${s.phone ? '+58 ' + esc(s.phone) : 'Sin teléfono'}</div>
    <div class="supItems">${items}</div>
    <button class="big dark full" onclick="startDelivery(${jsArg(s.id)})">2. Escanear entrega</button>
    <button class="big soft full" onclick="supplierForm(${jsArg(s.id)})">Cambiar foto, nombre y teléfono</button>
    <button class="big danger full" onclick="borrarProveedor(${jsArg(s.id)})">Borrar proveedor</button>
  </div>`;
}

/**
 * The invoices, newest first.
 * @param {any[]} list @param {boolean} paid the paid table @param {boolean} report shown in Reportes
 */
function invoicesTable(list, paid, report) {
  const rows = lista(list).slice().reverse().map((f) => {
    const lines = lista(f.items).map((l) => `<div>${esc(l.name)} x${esc(plain(l.qty))} · ${money(l.price)}</div>`).join('');
    const estado = paid
      ? `Pagada el ${esc(fmtDate(f.paidDate))} · ${esc(f.payMethod)}${f.ref ? ' · Ref. ' + esc(f.ref) : ''}`
      : `Paga el ${esc(fmtDateLong(f.payDate))}`;
    const boton = paid
      ? `<button class="big green" onclick="supplierPDFOptions(${jsArg(f.id)})">PDF</button>`
      : `<button class="big green" onclick="paySupplierForm(${jsArg(f.id)})">Ya pagué</button>`;
    return `<tr>
      <td class="tdFoto">${supImg(f, true)}</td>
      <td class="tdFicha"><b>${esc(f.name)}</b>${lines}<div class="muted">Llegó ${esc(fmtDate(f.arrival))} · ${estado}</div></td>
      <td class="price" data-label="Total"><b>${money(f.total)}</b><div class="muted">${bs(f.total)}</div></td>
      <td class="facActs tdAccion">${boton}
        <button class="big danger" onclick="eliminarFacturaProveedor(${jsArg(f.id)}, ${report ? 'true' : 'false'})">Eliminar</button></td>
    </tr>`;
  }).join('') || '<tr><td colspan="4" class="muted">No hay facturas aquí.</td></tr>';
  return `<div class="crTableWrap"><table class="crTable facTable"><tbody>${rows}</tbody></table></div>`;
}

/* ---------- the supplier form ---------- */

function supPreview() {
  return supFormImg && supFormImg !== 'coca'
    ? `<img src="${esc(supFormImg)}" alt="">`
    : '<div class="supTruck">🚚</div>';
}

/** @param {number|string} [id] the supplier to change; none for a new one */
function supplierForm(id) {
  const cambiar = id != null && id !== 0 && id !== '';
  const s = (cambiar && supplierById(id)) || { name: '', phone: '', img: '' };
  supFormImg = s.img || '';
  openModal(`<div class="crDialog supForm">
    <h2>${cambiar ? 'Cambiar proveedor' : '1. Guardar proveedor nuevo'}</h2>
    <p>Solo nombre, foto y teléfono. Sin vencimiento.</p>
    <form onsubmit="saveSupplier(event, ${jsArg(cambiar ? id : 0)})">
      <div id="supPrev" class="supPrev">${supPreview()}</div>
      <label>Foto o logo del proveedor
        ${botonArchivo('📷 Elegir foto o logo', 'id="supFoto" accept="image/*" onchange="pickSupPhoto(this)"')}</label>
      <label>Nombre del proveedor
        <input id="supName" type="text" required placeholder="Coca-Cola, Polar, el que sea" value="${esc(s.name)}"></label>
      <label>Teléfono · Venezuela +58
        <input id="supPhone" type="tel" placeholder="0412-0000000" value="${esc(s.phone || '')}"></label>
      <div id="supFormMsg" class="warn"></div>
      <div class="supFormBar">
        <button type="submit" class="big green">💾 Guardar foto y proveedor</button>
        <button type="button" class="big soft" onclick="closeModal()">Cancelar</button>
      </div>
    </form>
  </div>`);
}

/** The chosen picture, at most 420 px wide, into `supFormImg`; a file that is no picture changes nothing. */
function pickSupPhoto(input) {
  fotoReducida(input, 420, 0.8, (url) => {
    supFormImg = url;
    const prev = document.getElementById('supPrev');
    if (prev) prev.innerHTML = supPreview();
  });
}

/** @param {Event} e @param {number|string} id the supplier changed, 0 for a new one */
function saveSupplier(e, id) {
  if (e && e.preventDefault) e.preventDefault();
  const name = campo('supName').trim();
  const phone = campo('supPhone').trim();
  if (!name) {
    // Spaces pass the browser's "required"; a nameless card could not be told apart.
    const msg = document.getElementById('supFormMsg');
    if (msg) msg.textContent = 'Escribe el nombre del proveedor.';
    return;
  }
  const img = supFormImg || '';
  if (id) {
    const s = supplierById(id);
    if (!s) return;
    s.name = name; s.phone = phone; s.img = img;
    for (const f of lista(S.supplierInvoices)) {
      if (!f || !mismoId(f.supplierId, s.id)) continue;
      f.name = name; f.phone = phone;
      if (f.img) f.img = img;
    }
  } else {
    S.suppliers.push({ id: Date.now(), name, phone, img, items: [] });
  }
  save();
  closeModal();
  sndPip();
  render();
}

function borrarProveedor(id) {
  const s = supplierById(id);
  if (!s) return;
  const cual = `el proveedor «${esc(s.name)}»`;
  askOwnerKey(() => {
    const s = supplierById(id);
    if (!s) return;
    // Its invoices still show its logo once it is gone: those that drew it
    // from the supplier take their own copy now.
    for (const f of lista(S.supplierInvoices)) {
      if (f && mismoId(f.supplierId, s.id) && !f.img && s.img) f.img = s.img;
    }
    const volver = quitarDeLista('suppliers', s);
    save();
    render();
    showNotice('Proveedor borrado', 'El proveedor se borró.');
    ofrecerDeshacer(`Se borró ${cual}.`, volver);
  }, 'Borrar proveedor', { pregunta: `¿Borrar ${cual}?`, si: 'Sí, borrar' });
}

/** @param {number|string} id @param {boolean} report true when Reportes deletes it */
function eliminarFacturaProveedor(id, report) {
  const f = invoiceById(id);
  if (!f) return;
  const cual = `la factura de «${esc(f.name)}» de ${money(f.total)}`;
  askOwnerKey(() => {
    const f = invoiceById(id);
    if (!f) return;
    const campoBorrado = report ? 'deletedFromReport' : 'deletedFromSuppliers';
    const antes = f[campoBorrado];
    f[campoBorrado] = true;
    let volver = () => {};
    if (f.deletedFromReport && f.deletedFromSuppliers) volver = quitarDeLista('supplierInvoices', f);
    save();
    render();
    showNotice('Factura eliminada', report
      ? 'Se eliminó de el Reporte. El otro lado sigue guardado.'
      : 'Se eliminó de Proveedores. El otro lado sigue guardado.');
    ofrecerDeshacer(`Se eliminó ${cual}.`, () => {
      volver();
      if (antes === undefined) delete f[campoBorrado]; else f[campoBorrado] = antes;
    });
  }, 'Eliminar factura', { pregunta: `¿Eliminar ${cual}${report ? ' del Reporte' : ' de Proveedores'}?` });
}

/* ---------- the delivery ---------- */

function startDelivery(sid) {
  const s = supplierById(sid);
  if (!s) return;
  _del = { sid: s.id, items: [], test: false };
  scanMode = 'proveedor';
  deliveryModal();
}

/**
 * Adds a quantity of a product to the delivery in progress (nothing when there is none).
 * @param {any} p product @param {number} qty
 */
function addDeliveryItem(p, qty) {
  const q = num(qty);
  // Saving adds every line to stock: a negative line would take goods out.
  if (!_del || !p || !(q > 0)) return;
  const l = _del.items.find((x) => mismoId(x.pid, p.id));
  if (l) { l.qty = round3(num(l.qty) + q); return; }
  _del.items.push({ pid: p.id, name: p.name, qty: q, price: num(p.price), unit: p.unit === 'kilo' ? 'kilos' : 'unidades' });
}

/** Draws the delivery dialog; `msg` is markup, as in every notice: callers escape names. @param {string} [msg] */
function deliveryModal(msg) {
  const s = _del && supplierById(_del.sid);
  if (!s) return;
  const total = deliveryTotal(_del.items);
  const productos = lista(S.products).filter(Boolean)
    .map((p) => `<option value="${esc(String(p.id))}">${esc(p.name)} · ${money(p.price)}</option>`).join('');
  const filas = _del.items.map((l, i) => `<tr>
      <td data-label="Producto"><b>${esc(l.name)}</b></td>
      <td data-label="Cantidad">${esc(plain(l.qty))} ${esc(l.unit)}</td>
      <td class="price" data-label="Total">${money(num(l.qty) * num(l.price))}</td>
      <td class="tdAccion"><button type="button" class="big soft" onclick="quitarDeliveryItem(${i})">Quitar</button></td>
    </tr>`).join('');
  openModal(`<div class="crDialog delBox">
    <div class="supPicRow">${supImg(s, false)}</div>
    <h2>Entrega de ${esc(s.name)}</h2>
    ${msg ? `<p class="delMsg">${msg}</p>` : ''}
    <p>Escanea cada cosa que trajo pum pum, o agrégala a mano.</p>
    ${wedgeHTML()}
    <div class="row delHand">
      <select id="delProd">${productos}</select>
      <input id="delQty" ${DECIMAL} value="1" onkeydown="delQtyKey(event)">
      <button type="button" class="big gold" onclick="manualDeliveryItem()">Agregar</button>
    </div>
    <div id="delNote" class="warn"></div>
    ${_del.items.length ? `<div class="crTableWrap"><table class="crTable delTable"><tbody>${filas}</tbody></table></div>
      <p class="total">Total a pagar: ${money(total)} · ${bs(total)}</p>
      <label>Día que va a pagar
        <input id="delPayDate" type="date" value="${esc(addDaysStr(localToday(), 7))}"></label>
      <button type="button" id="delTestBtn" class="big soft" onclick="toggleDeliveryTest()">${deliveryTestLabel()}</button>
      <button type="button" class="big green" onclick="finishDelivery()">Guardar entrega</button>` : ''}
    <button type="button" class="big soft" onclick="cancelDelivery()">Cancelar</button>
  </div>`);
  enfocarAlAbrir('scanCode');
}

function deliveryTestLabel() {
  return _del && _del.test ? '✓ Recordatorio de prueba en 1 minuto' : 'Probar recordatorio en 1 minuto';
}

function toggleDeliveryTest() {
  if (!_del) return;
  _del.test = !_del.test;
  const b = document.getElementById('delTestBtn');
  if (b) b.textContent = deliveryTestLabel();
}

// A wedge scanner types a code and Enter into whatever field has the focus:
// in the quantity field that is a scan, not millions of pieces.
function delQtyKey(e) {
  if (e.key !== 'Enter') return;
  e.preventDefault();
  const el = /** @type {HTMLInputElement} */ (e.target);
  const texto = String(el.value || '').trim();
  if (pareceCodigo(texto)) { el.value = '1'; handleScan(texto); return; }
  manualDeliveryItem();
}

function delNote(texto) {
  const n = document.getElementById('delNote');
  if (n) n.textContent = texto;
}

function manualDeliveryItem() {
  if (!_del) return;
  const p = productById(campo('delProd'));
  if (!p) return;
  const r = revisarCifra(campo('delQty'), 'la cantidad');
  if (r.aviso) { delNote(r.aviso); return; }
  const qty = r.n;
  if (qty == null) return;
  if (qty >= CANTIDAD_MAXIMA) { delNote('Esa cantidad es demasiado grande. Si escaneaste un código, escanéalo en el campo de arriba.'); return; }
  addDeliveryItem(p, qty);
  sndPip();
  deliveryModal('✓ ' + esc(p.name) + ' entró a la entrega.');
}

function quitarDeliveryItem(i) {
  if (!_del) return;
  _del.items.splice(i, 1);
  deliveryModal();
}

function cancelDelivery() {
  _del = null;
  closeModal();
}

function finishDelivery() {
  const s = _del && supplierById(_del.sid);
  if (!s || !_del.items.length) return;
  const now = Date.now();
  const items = _del.items.map((l) => ({ ...l }));
  const total = deliveryTotal(items);
  const hoy = localToday();
  const inv = {
    id: now, supplierId: s.id, name: s.name, phone: s.phone || '',
    items, total, arrival: hoy, payDate: campo('delPayDate') || addDaysStr(hoy, 7),
    paid: false, testAt: _del.test ? now + 60000 : null,
  };
  if (!Array.isArray(s.items)) s.items = [];
  entradaMercancia(items, 'Proveedor ' + s.name);
  for (const l of items) {
    if (!s.items.some((it) => it && mismoId(it.pid, l.pid))) s.items.push({ pid: l.pid, name: l.name, price: l.price });
  }
  S.supplierInvoices.push(inv);
  // Saved once: a second "Guardar entrega" must not book the same goods again.
  _del = null;
  save();
  sndPip();
  render();
  scheduleTestReminders();
  showNotice('Entrega guardada', `<p>Entrega de ${esc(s.name)}: ${money(total)}.</p>` +
    '<p>Los productos ya entraron al inventario. El programa recuerda 2 días antes y el día de pago, sonando con la voz.</p>');
}

/* ---------- paying ---------- */

// Paid here, or on another device, or from a form left open: its expense is
// booked already and a second one would count the payment twice.
function facturaYaPagada(f) {
  return !!f.paid || lista(S.expenses).some((g) => g && g.supplierInvoiceId != null && mismoId(g.supplierInvoiceId, f.id));
}

function avisoYaPagada(f) {
  showNotice('Factura ya pagada',
    `<p>La factura de <b>${esc(f.name)}</b> ya estaba pagada${f.paidDate ? ' el ' + esc(fmtDate(f.paidDate)) : ''}.</p>` +
    '<p>No se anotó otro gasto.</p>', false);
}

function paySupplierForm(id) {
  const f = invoiceById(id);
  if (!f) return;
  if (facturaYaPagada(f)) { avisoYaPagada(f); return; }
  openModal(`<div class="crDialog supPay">
    <div class="supPicRow">${supImg(f, false)}</div>
    <h2>Pagar a ${esc(f.name)}</h2>
    <p class="total">${money(f.total)} · ${bs(f.total)}</p>
    <form onsubmit="paySupplier(event, ${jsArg(f.id)})">
      <label>Forma de pago
        <select id="spPay" onchange="spPayChanged()">${FORMAS_PAGO.map((w) => `<option>${esc(w)}</option>`).join('')}</select></label>
      <label id="spRefRow" style="display:none">Número de referencia
        <input id="spRef" type="text" placeholder="Referencia del pago"></label>
      <div class="crButtons">
        <button type="submit" class="big green">Ya pagué</button>
        <button type="button" class="big soft" onclick="closeModal()">Cancelar</button>
      </div>
    </form>
  </div>`);
}

function spPayChanged() {
  const way = campo('spPay');
  const row = document.getElementById('spRefRow');
  if (row) row.style.display = pideReferencia(way) ? '' : 'none';
}

function paySupplier(e, id) {
  if (e && e.preventDefault) e.preventDefault();
  const f = invoiceById(id);
  if (!f) return;
  if (facturaYaPagada(f)) { avisoYaPagada(f); return; }
  const hoy = localToday();
  f.paid = true;
  f.paidDate = hoy;
  f.payMethod = campo('spPay') || FORMAS_PAGO[0];
  f.ref = campo('spRef').trim();
  f.testOnOpen = false;
  f.testAt = null;
  if (!Array.isArray(S.expenses)) S.expenses = [];
  S.expenses.push({ id: Date.now(), date: hoy, desc: 'Pago a proveedor ' + f.name, amount: num(f.total), supplierInvoiceId: f.id });
  save();
  sndCoins();
  render();
  supplierPDFOptions(f.id);
}

function supplierPDFOptions(id) {
  const f = invoiceById(id);
  if (!f) return;
  openModal(`<div class="crDialog crCentered">
    ${crLogo()}
    <div class="mark markOk supMark">✓</div>
    <h2>Pago guardado</h2>
    <p>${esc(f.name)} · ${money(f.total)} · ${bs(f.total)}</p>
    <button class="big green" onclick="printSupplierPDF(${jsArg(f.id)})">Descargar PDF</button>
    <button class="big dark" onclick="printSupplierPDF(${jsArg(f.id)})">Imprimir PDF</button>
    ${f.phone ? `<button class="big gold" onclick="whatsappSupplierPDF(${jsArg(f.id)})">Avisar el pago por WhatsApp</button>` : ''}
    <button class="big soft" onclick="closeModal()">Aceptar</button>
  </div>`);
}

/** Fills the print sheet with the payment of an invoice. */
function supplierPDFSheet(f) {
  const sheet = document.getElementById('printSheet');
  if (!sheet || !f) return;
  const src = logoSrc();
  const foto = f.invoiceImg || f.imgFactura || f.photo || '';
  const filas = lista(f.items).map((l) => `<tr>
      <td>${esc(l.name)}</td>
      <td>${esc(plain(l.qty))} ${esc(l.unit)}</td>
      <td>${money(l.price)}</td>
      <td>${money(num(l.qty) * num(l.price))}</td>
    </tr>`).join('');
  sheet.innerHTML = `<div class="supSheet">
    ${src ? `<img src="${esc(src)}" alt="Tormelin Store">` : ''}
    <h1>Rarevor e zirezid Tormelin store C.A</h1>
    <h2>Pago a proveedor</h2>
    <p>Proveedor: ${esc(f.name)}${f.phone ? ' · +58 ' + esc(f.phone) : ''}${f.number ? '<br>Factura N°: ' + esc(f.number) : ''}</p>
    ${foto ? `<img class="supSheetFoto" src="${esc(foto)}" alt="">` : ''}
    <table>
      <thead><tr><th>Producto</th><th>Cantidad</th><th>Precio</th><th>Total</th></tr></thead>
      <tbody>${filas}
        <tr class="supSheetTotal"><td colspan="3"><b>Monto pagado</b></td><td><b>${money(f.total)}</b><br>${bs(f.total)}</td></tr>
      </tbody>
    </table>
    <p>Día que llegó: ${esc(fmtDateLong(f.arrival))}</p>
    <p>Vencía: ${esc(fmtDateLong(f.payDate))}</p>
    <p>Fecha de pago: ${esc(fmtDateLong(f.paidDate || localToday()))}</p>
    <p>Forma de pago: ${esc(f.payMethod || '')}</p>
    ${f.ref ? `<p>Referencia: ${esc(f.ref)}</p>` : ''}
  </div>`;
}

function printSupplierPDF(id) {
  const f = invoiceById(id);
  if (!f) return;
  supplierPDFSheet(f);
  sndBoom();
  setTimeout(() => { try { window.print(); } catch (e) { /* no print dialog here */ } }, 350);
}

/** The chat link that tells the supplier the invoice was paid. */
function waSupplierLink(f) {
  const msg = `Hola ${f.name}, te escribimos de Rarevor e zirezid Tormelin store C.A. Ya te pagamos ${money(f.total)} el ` +
    `${fmtDate(f.paidDate || localToday())}${f.payMethod ? ' en ' + f.payMethod : ''}. Gracias.`;
  return `${chatBase()}/${waNumber(f.phone)}?text=${encodeURIComponent(msg)}`;
}

function whatsappSupplierPDF(id) {
  const f = invoiceById(id);
  if (!f) return;
  try { window.open(waSupplierLink(f), '_blank', 'noopener'); } catch (e) { /* no window could open */ }
  supplierPDFSheet(f);
  setTimeout(() => { try { window.print(); } catch (e) { /* no print dialog here */ } }, 700);
  showNotice('Avisar por WhatsApp', `Se abrió el WhatsApp de ${esc(f.name)} solo avisando el pago. El PDF se descarga aparte.`);
}
