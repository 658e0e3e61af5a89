// The counter: product grid, quantity dialog, the cart with its five ways of
// paying, COBRAR, and the sales table that Inicio and Reportes show.

/** The ways of paying a sale or a debt; "Fiado" is not one of them, it opens the credit form. */
const FORMAS_PAGO = ['Dólares físicos', 'Bolívares', 'Pago Móvil', 'Transferencia'];

/** Payments made from a phone or a bank leave a reference number to write down. */
function pideReferencia(forma) { return forma === 'Pago Móvil' || forma === 'Transferencia'; }

function productById(id) {
  return lista(S.products).find((p) => p && mismoId(p.id, id));
}

/**
 * Moves the stock of cart lines: signo -1 takes them out (a cash or a credit
 * sale; never below 0), +1 gives them back (an annulled sale). Rounded to
 * three decimals like every stock change.
 * @param {Array<{pid: unknown, qty: unknown}>} lineas @param {1|-1} signo
 */
function moverStock(lineas, signo) {
  for (const l of lista(lineas)) {
    const p = l && productById(l.pid);
    if (p) p.stock = Math.max(0, round3(num(p.stock) + signo * num(l.qty)));
  }
}

function cartTotal() {
  return cart.reduce((s, l) => s + (Number(l.subtotal) || 0), 0);
}

function vVentas() {
  const n = cart.length;
  const tarjetas = filtered().map((p) => {
    const stock = Number(p.stock) || 0;
    return `<div class="card pcard">
      ${imgHTML(p)}
      <h3>${esc(p.name)}</h3>
      <div class="muted">${esc(p.size || p.cat)}</div>
      <div class="price">${money(p.price)}${(p.unit || 'unidad') !== 'unidad' ? ' el kilo' : ''}</div>
      ${p.unit === 'kilo-unidad' ? `<div class="muted">o ${money(p.unitPrice)} por unidad</div>` : ''}
      <div class="muted">${bs(p.price)} · Quedan ${stock}</div>
      ${stock > 0
        ? `<button type="button" class="big green" onclick="pickQty(${jsArg(p.id)})">Agregar al carrito</button>`
        : '<button type="button" class="big agotado" disabled>AGOTADO</button>'}
    </div>`;
  }).join('');
  // The counter's screen: the heading with a compact scanner button, the
  // products with their filter on the left and the cart on the right, so a
  // sale on the shop's laptop needs no scroll. "Ver orden" serves one column.
  document.getElementById('main').innerHTML = `<div class="ventasHead">
      <h2>Ventas</h2>
      <button type="button" class="big green scanBtn" onclick="scanVenta()">📷 Vender con escáner</button>
      <button type="button" class="big soft scanHelp" onclick="scanAyuda()">Ayuda para conectar el escáner</button>
    </div>
    <button type="button" class="big green full verOrden" onclick="verOrden()">Ver orden${n ? ` (${n})` : ''}</button>
    <div class="ventasLayout">
      <div class="ventasProductos">${catBar()}<div class="grid pgrid">${tarjetas}</div></div>
      ${cartPanel()}
    </div>`;
  ajustarCarrito();
}

/**
 * In two columns the cart sticks under the sticky header and navigation, and
 * is never taller than the window left below where it starts before any
 * scroll: its total, ways of paying and COBRAR stay in view while its lines
 * scroll inside it.
 */
function ajustarCarrito() {
  const panel = document.getElementById('cartPanel');
  if (!panel) return;
  const top = document.getElementById('top'), nav = document.getElementById('nav');
  const pegado = (top ? top.offsetHeight : 0) + (nav ? nav.offsetHeight : 0) + 8;
  const main = document.getElementById('main');
  if (main) main.style.setProperty('--cartTop', pegado + 'px');
  const inicio = panel.getBoundingClientRect().top + window.scrollY;
  panel.style.setProperty('--cartAlto', Math.max(320, window.innerHeight - Math.max(pegado, inicio) - 12) + 'px');
}
window.addEventListener('resize', () => { if (section === 'Ventas') ajustarCarrito(); });

// The way of paying chosen for the order at the counter. Every drawing of
// Ventas starts again from cash, except one caused by a change made elsewhere
// (another window or device): the cashier did nothing, and the sale must be
// charged as she chose.
let _pagoElegido = FORMAS_PAGO[0];

function cartPanel() {
  const total = cartTotal();
  if (!_dibujoDeFuera || !cart.length) _pagoElegido = FORMAS_PAGO[0];
  const filas = cart.map((l, i) => `<tr>
      <td>${esc(l.name)}</td><td>${esc(l.label)}</td><td>${money(l.subtotal)}</td>
      <td><button type="button" class="soft quitar" onclick="quitarLinea(${i})">Quitar</button></td>
    </tr>`).join('');
  const boton = (v, texto, extra) =>
    `<button type="button" class="payBtn${extra || ''}${v === _pagoElegido ? ' on' : ''}" onclick="setPay(this, '${v}')">${texto}</button>`;
  const conRef = pideReferencia(_pagoElegido);
  return `<div id="cartPanel" class="cartPanel">
    <div class="cartHead"><h3>Orden / Carrito</h3>
      ${cart.length ? '<button type="button" class="soft vaciar" onclick="vaciarCarrito()">Vaciar carrito</button>' : ''}</div>
    <div class="cartLines">${cart.length ? `<table class="cartTable">${filas}</table>` : '<p class="muted">Toca un producto para agregarlo.</p>'}</div>
    <div class="cartPago">
    <div class="cartTotal">Total: ${money(total)} · ${bs(total)}</div>
    <div class="payGrid">
      ${FORMAS_PAGO.map((v) => boton(v, v)).join('')}
      ${boton('Fiado', 'Fiado — paga después', ' fiadoBtn')}
    </div>
    <input type="hidden" id="pay" value="${esc(_pagoElegido)}">
    <div id="refRow" class="refRow"${conRef ? '' : ' style="display:none"'}>
      ${camposReferencia('payRef', 'payBank')}<div class="muted">Monto: ${bs(total)}</div>
    </div>
    <label id="recibidoRow"${conRef ? ' style="display:none"' : ''}><span id="recibidoTxt">${recibidoTexto(_pagoElegido)}</span>
      <input id="recibido" ${DECIMAL} placeholder="Ejemplo: 20" oninput="calcVuelto(${total})"></label>
    <div id="vuelto" class="vuelto"></div>
    <button type="button" id="cobrarBtn" class="big green full" onclick="charge()">COBRAR ${money(total)} · ${bs(total)}</button>
    ${cart.length ? '<button type="button" class="big soft full dividir" onclick="openPagoDividido()">Pagar con varias formas</button>' : ''}
    </div>
  </div>`;
}

/** The received field's label: bolívares are counted in bolívares, every other way in dollars. */
function recibidoTexto(pay) {
  return pay === 'Bolívares' ? 'Recibido en Bs. (para calcular el vuelto)' : 'Recibido en $ (para calcular el vuelto)';
}

/**
 * The change of a payment: `recibido` is counted in bolívares when paying in
 * bolívares (and so is the change), in dollars otherwise; below zero, what
 * is still missing. Null when nothing was received.
 * @param {number} total in dollars @param {string} pay @param {unknown} recibido @param {number} tasa
 * @returns {{enBs: boolean, monto: number}|null}
 */
function vueltoDe(total, pay, recibido, tasa) {
  if (!(num(recibido) > 0)) return null;
  const enBs = pay === 'Bolívares';
  return { enBs, monto: roundDec(enBs ? num(recibido) - num(total) * num(tasa) : num(recibido) - num(total), 2) };
}

/**
 * "Vuelto: Bs. 460,72", or in dollars with the bolívares beside; "Falta: …"
 * when less than the total was received.
 * @param {{enBs: boolean, monto: number}} v @param {number} tasa
 */
function vueltoTexto(v, tasa) {
  const monto = Math.abs(v.monto), que = v.monto < 0 ? 'Falta' : 'Vuelto';
  return v.enBs ? `${que}: ${bolivares(monto)}` : `${que}: ${money(monto)} · ${bs(monto, tasa)}`;
}

function scanVenta() { openScanner('venta'); }

function scanAyuda() { scannerHelp(); }

function verOrden() {
  const panel = document.getElementById('cartPanel');
  if (panel) panel.scrollIntoView({ behavior: 'smooth', block: 'start' });
}

function saveCart() {
  S.cart = cart;
  save();
}

function quitarLinea(i) {
  cart.splice(i, 1);
  saveCart();
  render();
}

function setPay(boton, valor) {
  _pagoElegido = valor;
  const elegido = /** @type {HTMLInputElement|null} */ (document.getElementById('pay'));
  if (elegido) elegido.value = valor;
  document.querySelectorAll('#cartPanel .payBtn').forEach((b) => b.classList.toggle('on', b === boton));
  // A payment from a phone or a bank leaves a reference; cash leaves change.
  const fila = document.getElementById('refRow'), recibido = document.getElementById('recibidoRow');
  if (fila) fila.style.display = pideReferencia(valor) ? '' : 'none';
  if (recibido) recibido.style.display = pideReferencia(valor) ? 'none' : '';
  const texto = document.getElementById('recibidoTxt');
  if (texto) texto.textContent = recibidoTexto(valor);
  calcVuelto(cartTotal());
}

function calcVuelto(total) {
  const linea = document.getElementById('vuelto');
  if (!linea) return;
  const texto = campo('recibido').trim();
  const { n: recibido, aviso } = revisarCifra(texto, 'el monto recibido', { ...DINERO, cero: true });
  if (aviso) { linea.textContent = aviso; return; }
  if (!recibido) { linea.textContent = ''; return; }
  const pay = campo('pay') || FORMAS_PAGO[0];
  linea.textContent = vueltoTexto(/** @type {{enBs: boolean, monto: number}} */ (vueltoDe(total, pay, recibido, S.tasa)), S.tasa);
}

function vaciarCarrito() {
  showConfirm('Vaciar carrito', '¿Vaciar la orden completa?', 'Sí, vaciar', () => {
    cart.splice(0);
    saveCart();
    render();
  });
}

// ---- Quantity dialog -------------------------------------------------------

function pickQty(id) {
  const p = productById(id);
  if (!p) return;
  const pid = jsArg(p.id);
  if (p.unit !== 'kilo' && p.unit !== 'kilo-unidad') {
    openModal(`<div class="qtyBox">
      <h2>${esc(p.name)}</h2>
      ${imgHTML(p)}
      <p class="price">${money(p.price)} cada uno</p>
      <p>¿Cuántos quieres?</p>
      <div class="qtyBtns">${[1, 2, 3, 4, 6, 12].map((n) =>
        `<button type="button" class="big soft" onclick="addUnits(${pid}, ${n}, false)">${n}</button>`).join('')}</div>
      <input id="qty" ${DECIMAL} placeholder="Otra cantidad">
      <button type="button" class="big green full" onclick="addUnitsCampo(${pid}, 'qty', false)">Agregar al carrito</button>
      <button type="button" class="big soft full" onclick="closeModal()">Cancelar</button>
    </div>`);
    return;
  }
  const ku = p.unit === 'kilo-unidad';
  const up = Number(p.unitPrice) || 0;
  let linea = `${money(p.price)} el kilo`;
  if (ku) linea += up > 0 ? ` · ${money(up)} por unidad` : ' · precio por unidad al vender';
  const unidades = ku ? `<div id="unidadBox" style="display:none">
      <p>¿Cuántas unidades? Un solo plátano, por ejemplo.</p>
      ${up > 0 ? '' : `<label>Pon el precio por unidad<input id="unitPriceInput" ${DECIMAL} placeholder="Precio de uno solo en dólares"></label>`}
      <div class="qtyBtns">${[1, 2, 3, 4, 6].map((n) =>
        `<button type="button" class="big soft" onclick="addUnits(${pid}, ${n}, true)">${n}</button>`).join('')}</div>
      <input id="qtyU" ${DECIMAL} placeholder="Otra cantidad">
      <button type="button" class="big green full" onclick="addUnitsCampo(${pid}, 'qtyU', true)">Agregar al carrito</button>
    </div>` : '';
  openModal(`<div class="qtyBox">
    <h2>${esc(p.name)}</h2>
    ${imgHTML(p)}
    <p class="price">${linea}</p>
    ${ku ? `<div class="row modoBtns">
      <button type="button" class="big green" onclick="qtyModo('kilo')">Por kilo / gramos</button>
      <button type="button" class="big gold" onclick="qtyModo('unidad')">Por unidad</button>
    </div>` : ''}
    <div id="kiloBox">
      <p>Escribe los gramos que dio el peso:</p>
      <input id="grams" ${DECIMAL} placeholder="Gramos que dio el peso" oninput="gramsCalc(${Number(p.price) || 0})">
      <div id="gcalc" class="gcalc">Precio: ${money(0)}</div>
      <div class="qtyBtns">${[[250, '250 g'], [500, '500 g'], [1000, '1 kilo'], [1300, '1300 g']].map(([g, t]) =>
        `<button type="button" class="big soft" onclick="addGrams(${pid}, ${g})">${t}</button>`).join('')}</div>
      <button type="button" class="big green full" onclick="addGramsCampo(${pid})">Agregar al carrito</button>
    </div>
    ${unidades}
    <button type="button" class="big soft full" onclick="closeModal()">Cancelar</button>
  </div>`);
}

function qtyModo(modo) {
  const kilo = document.getElementById('kiloBox');
  const unidad = document.getElementById('unidadBox');
  if (kilo) kilo.style.display = modo === 'kilo' ? '' : 'none';
  if (unidad) unidad.style.display = modo === 'kilo' ? 'none' : '';
}

function gramsCalc(precio) {
  const g = numeroCampo('grams') || 0;
  const linea = document.getElementById('gcalc');
  if (linea) linea.textContent = `Precio: ${money(precio * g / 1000)}`;
}

function cartLine(p, name, qty, label, subtotal) {
  return { pid: p.id, name, qty, label, subtotal,
    img: p.img || '', emoji: p.emoji || '🛒', barcode: p.barcode || '' };
}

/** "Otra cantidad": the typed count, or a notice when it cannot be read. */
function addUnitsCampo(id, campoId, porUnidad) {
  const n = cifraCampo(campoId, 'la cantidad');
  if (n == null) return;
  addUnits(id, n, porUnidad);
}

function addGramsCampo(id) {
  const g = cifraCampo('grams', 'la cantidad de gramos');
  if (g == null) return;
  addGrams(id, g);
}

function addUnits(id, n, porUnidad) {
  n = Number(n);
  if (!(n > 0)) return;
  const p = productById(id);
  if (!p) return;
  let precio = porUnidad ? (Number(p.unitPrice) || 0) : Number(p.price) || 0;
  if (porUnidad && !(precio > 0)) {
    const texto = campo('unitPriceInput').trim();
    const leido = revisarCifra(texto, 'el precio por unidad', DINERO);
    if (leido.aviso) { avisoCifra(leido.aviso, 'unitPriceInput'); return; }
    const tecleado = leido.n || 0;
    if (!(tecleado > 0)) {
      showNotice('Pon el precio por unidad', 'Escribe primero cuánto cuesta <b>uno solo</b>. Así nunca sale en $0.', false);
      return;
    }
    precio = tecleado;
    p.unitPrice = tecleado;
    save();
  }
  cart.push(cartLine(p, porUnidad ? `${p.name} por unidad` : p.name, porUnidad ? 0 : n,
    `${n} x ${money(precio)}`, precio * n));
  saveCart();
  closeModal();
  sndPip();
  render();
}

function addGrams(id, g) {
  g = Number(g);
  if (!(g > 0)) return;
  const p = productById(id);
  if (!p) return;
  cart.push(cartLine(p, p.name, g / 1000, `${g} gramos`, (Number(p.price) || 0) * g / 1000));
  saveCart();
  closeModal();
  sndPip();
  render();
}

// ---- COBRAR -----------------------------------------------------------------

function charge() {
  if (!cart.length) {
    showNotice('Carrito vacío', 'Toca un producto para agregarlo al carrito.', false);
    return;
  }
  const total = cartTotal();
  const pay = campo('pay') || FORMAS_PAGO[0];
  if (pay === 'Fiado') {
    openFiadoForm(total);
    return;
  }
  const ref = campo('payRef').trim();
  const banco = pideReferencia(pay) ? campo('payBank') : '';
  // The amount received is kept for the change on the receipt; one that cannot be read is no amount.
  const recibido = pideReferencia(pay) ? 0 : leerNumero(campo('recibido').trim(), DINERO) || 0;
  revisarReferencias([ref], () => registrarVenta(total, { pay, ref },
    { ...(banco ? { bank: banco } : {}), ...(recibido > 0 ? { recibido } : {}) }));
}

/**
 * Records the cart as a sale paid as `pago` says ({pay, ref}, plus the bank,
 * the amount received or the parts of a split payment in `mas`) and empties it.
 */
function registrarVenta(total, pago, mas) {
  moverStock(cart, -1);
  const ahora = new Date();
  const venta = { id: newId(), date: localToday(), time: pad2(ahora.getHours()) + ':' + pad2(ahora.getMinutes()),
    items: JSON.parse(JSON.stringify(cart)), total, pay: pago.pay, ref: pago.ref, tasa: S.tasa, ...mas };
  S.sales.push(venta);
  // The sale and its stock changes reach storage in this one save.
  cart.splice(0);
  saveCart();
  sndCoins();
  render();
  const vuelto = vueltoDe(total, venta.pay, venta.recibido, venta.tasa);
  showNotice('Compra realizada', `<p class="cobrado">${money(total)} · ${bs(total)}</p>` +
    `<p>Pagado en ${esc(pagoTexto(venta))}${venta.ref ? `<br>Referencia: ${esc(venta.ref)}` : ''}</p>` +
    (vuelto && vuelto.monto >= 0 ? `<p class="cobrado">${vueltoTexto(vuelto, venta.tasa)}</p>` : '') +
    `<button type="button" class="big gold full" onclick="abrirRecibo(${jsArg(venta.id)})">Recibo</button>`);
}

// ---- Sales table --------------------------------------------------------------

function saleThumb(l) {
  const p = productById(l.pid);
  const img = l.img || (p && p.img) || '';
  if (img) return fotoHTML(img, 'thumb');
  return `<span class="thumbEmo">${esc(l.emoji || (p && p.emoji) || '🛒')}</span> `;
}

/**
 * The sales of a day or a month, newest first, a page at a time.
 * @param {any[]} lista in stored order @param {string} clave the list and its period (see paginaReciente)
 */
function salesTable(lista, clave = 'ventas') {
  if (!lista || !lista.length) {
    return '<table class="salesTable"><tr><td class="muted">Todavía no hay ventas.</td></tr></table>';
  }
  const { filas, mas } = paginaReciente(clave, lista, (v) => {
    const id = jsArg(v.id);
    const lineas = (v.items || []).map((l) =>
      `<div class="saleLine">${saleThumb(l)}${esc(l.name)} (${esc(l.label)})</div>`).join('');
    return `<tr>
      <td data-label="Fecha">${esc(fmtDate(v.date))}</td>
      <td class="tdLineas">${lineas}</td>
      <td data-label="Pago">${esc(pagoTexto(v))}${v.ref ? `<br>Ref. ${esc(v.ref)}` : ''}</td>
      <td data-label="Total">${money(v.total)}</td>
      <td class="tdAccion"><button type="button" class="soft" onclick="abrirRecibo(${id})">Recibo</button></td>
      <td class="tdAccion"><button type="button" class="gold" onclick="anularVenta(${id})">Anular</button></td>
      <td class="tdAccion"><button type="button" class="danger" onclick="eliminarVenta(${id})">Eliminar</button></td>
    </tr>`;
  });
  return `<table class="salesTable">${filas}</table>${mas}`;
}

function anularVenta(id) {
  showConfirm('Anular venta',
    'El cliente devolvió el producto: vuelve al inventario y la venta desaparece de la lista y del reporte.',
    'Sí, anular', () => {
      const venta = S.sales.find((v) => v && mismoId(v.id, id));
      if (!venta) return;
      moverStock(venta.items, +1);
      S.sales = S.sales.filter((v) => v !== venta);
      save();
      sndPip();
      render();
      showNotice('Venta anulada', 'El producto volvió al inventario.');
    });
}

function eliminarVenta(id) {
  const v = lista(S.sales).find((x) => x && mismoId(x.id, id));
  if (!v) return;
  const nombres = lista(v.items).map((l) => l && l.name).filter(Boolean);
  const de = nombres.length ? ` de «${esc(nombres[0])}»${nombres.length > 1 ? ` y ${nombres.length - 1} más` : ''}` : '';
  const cual = `la venta${de} del ${esc(fmtDate(v.date))} de ${money(v.total)}`;
  askOwnerKey(() => {
    const volver = quitarDeLista('sales', v);
    save();
    render();
    showNotice('Venta eliminada', 'La venta se eliminó del reporte.');
    ofrecerDeshacer(`Se eliminó ${cual}.`, volver);
  }, 'Eliminar venta', { pregunta: `¿Eliminar ${cual}?` });
}
