// "Por agotarse" in Inventario: the products whose stock lasts fewer than N
// days at the pace they sold over the last 28 days, how much to order to
// cover 14 days, and the supplier who last brought each; a tap starts that
// supplier's delivery with the product and the quantity ready to add.
//
// N is a setting of the shop (`S.diasAgotarse`, 7 when unset): it travels in
// backups and, with the other settings, to the other device.

/** Days of sales the pace is taken over. */
const DIAS_RITMO = 28;
/** Days an order should cover. */
const DIAS_PEDIDO = 14;
const DIAS_AGOTARSE_DEFECTO = 7;

/** N: a product that lasts fewer days than this is running out. */
function diasAgotarse() {
  const n = Number(S.diasAgotarse);
  return Number.isInteger(n) && n >= 1 && n <= 365 ? n : DIAS_AGOTARSE_DEFECTO;
}

/**
 * The supplier whose delivery of each product arrived last: pid → invoice.
 * Invoices deleted from both sides are gone; one deleted from one side still
 * tells who brought the goods.
 * @returns {Map<string, any>}
 */
function ultimaEntregaPorProducto() {
  const m = new Map();
  for (const f of lista(S.supplierInvoices)) {
    if (!f) continue;
    const llego = String(f.arrival || '');
    for (const l of lista(f.items)) {
      if (!l) continue;
      const k = String(l.pid);
      const antes = m.get(k);
      // Stored order breaks a tie of days: the later one was saved later.
      if (!antes || llego >= String(antes.arrival || '')) m.set(k, f);
    }
  }
  return m;
}

/** Whether a product's stock is kept in kilos. */
function enKilos(p) { return p.unit === 'kilo' || p.unit === 'kilo-unidad'; }

/**
 * What to order to cover DIAS_PEDIDO days at the pace of `vendido` in
 * DIAS_RITMO days: whole pieces, or kilos to one decimal, always rounded up;
 * 0 when the stock covers them already.
 */
function cantidadAPedir(p, vendido) {
  const falta = round3(vendido * DIAS_PEDIDO / DIAS_RITMO - num(p.stock));
  if (!(falta > 0)) return 0;
  return enKilos(p) ? Math.ceil(roundDec(falta * 10, 6)) / 10 : Math.ceil(roundDec(falta, 6));
}

/**
 * The products running out, the first to run out first.
 * @param {string} [hoy] the last day of the pace (today)
 * @returns {{p: any, porDia: number, dias: number, pedir: number, factura: any, proveedor: any}[]}
 */
function porAgotarse(hoy) {
  const hasta = hoy || localToday();
  const desde = addDaysStr(hasta, 1 - DIAS_RITMO);
  const vendido = new Map();
  for (const l of lineasVendidas(desde, hasta)) {
    if (l.qty > 0) vendido.set(String(l.pid), (vendido.get(String(l.pid)) || 0) + l.qty);
  }
  const n = diasAgotarse();
  const entregas = ultimaEntregaPorProducto();
  const filas = [];
  for (const p of lista(S.products)) {
    if (!p) continue;
    const total = vendido.get(String(p.id)) || 0;
    if (!(total > 0)) continue;
    // Multiplied before dividing: 5 left of 10 sold in 28 days lasts 14 days, not 13.99….
    const dias = roundDec(Math.max(0, num(p.stock)) * DIAS_RITMO / total, 9);
    if (dias >= n) continue;
    const factura = entregas.get(String(p.id)) || null;
    filas.push({ p, porDia: total / DIAS_RITMO, dias, pedir: cantidadAPedir(p, total), factura, proveedor: factura ? supplierById(factura.supplierId) : null });
  }
  return filas.sort((a, b) => a.dias - b.dias);
}

/** "2,5 kilos" or "3": a quantity in the product's stock unit, with a decimal comma. */
function cantidadDe(p, n) { return enCampo(roundDec(n, 3)) + (enKilos(p) ? ' kilos' : ''); }

/** The panel at the top of Inventario. */
function porAgotarsePanel() {
  const n = diasAgotarse();
  const filas = porAgotarse().map(({ p, porDia, dias, pedir, factura, proveedor }) => {
    const quien = proveedor
      ? `<button class="big gold" onclick="pedirAProveedor(${jsArg(p.id)})">Pedir a ${esc(proveedor.name)}</button>`
      : factura ? `<span class="muted">${esc(factura.name)} (ya no está en Proveedores)</span>` : '<span class="muted">Sin proveedor todavía</span>';
    return `<tr>
      <td><b>${esc(p.name)}</b></td>
      <td class="${num(p.stock) > 0 ? '' : 'invLow'}">${num(p.stock) > 0 ? 'Quedan ' + esc(cantidadDe(p, num(p.stock))) : 'AGOTADO'}</td>
      <td>Se venden ${esc(cantidadDe(p, roundDec(porDia, 2)))} por día</td>
      <td class="invLow">${dias > 0 ? 'Dura ' + esc(enCampo(roundDec(dias, 1))) + ' días' : 'Ya no hay'}</td>
      <td>${pedir > 0 ? `<b>Pedir ${esc(cantidadDe(p, pedir))}</b>` : 'No hace falta pedir'}</td>
      <td>${quien}</td>
    </tr>`;
  }).join('');
  return `<div class="panel agotarPanel">
    <h3>Por agotarse</h3>
    <p class="muted">Lo que dura menos de ${n} días al ritmo de venta de los últimos ${DIAS_RITMO} días (ventas y fiados). Pedir alcanza para ${DIAS_PEDIDO} días.</p>
    ${filas
      ? `<div class="crTableWrap"><table class="crTable agotarTable"><tbody>${filas}</tbody></table></div>`
      : '<p class="agotarNada">Nada se está por agotar.</p>'}
    <div class="row agotarDias">
      <label for="agotarDias">Avisar cuando dure menos de</label>
      <span class="agotarN"><input id="agotarDias" type="text" inputmode="numeric" autocomplete="off" value="${n}"> días</span>
      <button class="big soft" onclick="guardarDiasAgotarse()">Guardar</button>
    </div>
  </div>`;
}

function guardarDiasAgotarse() {
  const texto = campo('agotarDias').trim();
  const n = Number(texto);
  if (!/^\d+$/.test(texto) || n < 1 || n > 365) {
    showNotice('Revisa los días', 'Escribe un número entero de días, de 1 a 365 (por ejemplo 7).', false);
    return;
  }
  S.diasAgotarse = n;
  save();
  sndPip();
  render();
}

/** Starts the delivery of the supplier who last brought the product, with it and the quantity to order ready to add. */
function pedirAProveedor(pid) {
  const fila = porAgotarse().find((x) => mismoId(x.p.id, pid));
  if (!fila || !fila.proveedor) return;
  startDelivery(fila.proveedor.id);
  const prod = /** @type {HTMLSelectElement|null} */ (document.getElementById('delProd'));
  const qty = /** @type {HTMLInputElement|null} */ (document.getElementById('delQty'));
  if (prod) prod.value = String(fila.p.id);
  if (qty && fila.pedir > 0) qty.value = enCampo(fila.pedir);
}
