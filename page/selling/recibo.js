// The customer's receipt of a cash sale: its text is built once
// (`reciboLineas`) and goes either onto a 58 mm or 80 mm ticket through the
// browser's print, or through the chat link to the number typed in the dialog.

/** The paper widths of the shop's ticket printers, in millimetres. */
const ANCHOS_RECIBO = [58, 80];

function ventaPorId(id) {
  return lista(S.sales).find((v) => v && mismoId(v.id, id)) || null;
}

/**
 * The hour of a sale, "HH:MM": sales carry it since receipts exist; an older
 * one reads it from its id, the moment of COBRAR, when that falls on its day.
 * @returns {string} '' when not known
 */
function horaDeVenta(v) {
  if (v.time) return String(v.time);
  const n = Number(v.id);
  if (!(n > 1e12)) return '';
  const d = new Date(n);
  return dayOf(d) === v.date ? pad2(d.getHours()) + ':' + pad2(d.getMinutes()) : '';
}

/**
 * The receipt's lines, the same on paper and in the chat: the shop, the day
 * and hour, each line with its amount, the total in dollars and in bolívares
 * at the sale's own rate, the way of paying and its reference, and the change.
 * @returns {string[]}
 */
function reciboLineas(v) {
  const tasa = num(v.tasa) || num(S.tasa);
  const hora = horaDeVenta(v);
  const raya = '------------------------------';
  const lineas = [TIENDA_NOMBRE, 'Recibo de venta', fmtDate(v.date) + (hora ? ' ' + hora : ''), raya];
  for (const l of lista(v.items)) lineas.push(String(l.name || ''), `  ${l.label || ''} = ${money(l.subtotal)}`);
  lineas.push(raya, `Total: ${money(v.total)}`, `Total en bolívares: ${bs(v.total, tasa)}`,
    `Tasa: ${bolivares(tasa)} por $1`, `Pagado en ${pagoTexto(v) || FORMAS_PAGO[0]}`);
  if (v.bank) lineas.push(`Banco: ${v.bank}`);
  if (v.ref) lineas.push(`Referencia: ${v.ref}`);
  const vuelto = vueltoDe(v.total, v.pay, v.recibido, tasa);
  if (vuelto && vuelto.monto >= 0) lineas.push(`Recibido: ${vuelto.enBs ? bolivares(v.recibido) : money(v.recibido)}`, vueltoTexto(vuelto, tasa));
  lineas.push('¡Gracias por su compra!');
  return lineas;
}

/** "Recibo": the ticket as it will read, its two printings and the chat. */
function abrirRecibo(id) {
  const v = ventaPorId(id);
  if (!v) { showNotice('Recibo', 'Esa venta ya no está en la lista.', false); return; }
  const vid = jsArg(v.id);
  openModal(`<div class="crDialog reciboBox">
    <h2>Recibo</h2>
    <pre class="reciboTexto">${esc(reciboLineas(v).join('\n'))}</pre>
    <div class="row confirmRow">${ANCHOS_RECIBO.map((a) =>
      `<button type="button" class="big dark" onclick="imprimirRecibo(${vid}, ${a})">Imprimir ${a} mm</button>`).join('')}</div>
    <label>WhatsApp del cliente<input id="reciboTel" type="tel" placeholder="0412-0000000"></label>
    <div id="reciboMsg" class="warn"></div>
    <button type="button" class="big green full" onclick="enviarRecibo(${vid})">Enviar por WhatsApp</button>
    <button type="button" class="big soft full" onclick="closeModal()">Cerrar</button>
  </div>`);
}

/**
 * Prints the ticket on paper `ancho` mm wide. The sheet has a page of its own
 * (a named page), as long as its lines, so a roll printer feeds no blank A4
 * and the other printed sheets keep theirs.
 * @param {unknown} id @param {number} ancho
 */
function imprimirRecibo(id, ancho) {
  const v = ventaPorId(id);
  const sheet = document.getElementById('printSheet');
  if (!v || !sheet) return;
  ancho = ANCHOS_RECIBO.includes(Number(ancho)) ? Number(ancho) : ANCHOS_RECIBO[0];
  const lineas = reciboLineas(v);
  // About 1.6 mm a character at the ticket's size, 4.2 mm a line, and the margins.
  const porLinea = Math.floor((ancho - 6) / (ancho === 58 ? 1.6 : 1.8));
  const filas = lineas.reduce((n, l) => n + Math.max(1, Math.ceil(l.length / porLinea)), 0);
  let pagina = document.getElementById('reciboPagina');
  if (!pagina) {
    pagina = document.createElement('style');
    pagina.id = 'reciboPagina';
    document.head.appendChild(pagina);
  }
  pagina.textContent = `@page recibo { size: ${ancho}mm ${Math.ceil(filas * 4.2 + 16)}mm; margin: 3mm; }`;
  sheet.innerHTML = `<div class="reciboSheet recibo${ancho}"><pre>${esc(lineas.join('\n'))}</pre></div>`;
  setTimeout(() => { try { window.print(); } catch (e) { /* no print dialog here */ } }, 100);
}

/** "Enviar por WhatsApp": the same text through the chat link, to the number typed. */
function enviarRecibo(id) {
  const v = ventaPorId(id);
  if (!v) return;
  const numero = waNumber(campo('reciboTel'));
  const aviso = document.getElementById('reciboMsg');
  // A Venezuelan mobile number: 58 and ten digits (0412-1234567 typed as people write it).
  if (!/^58\d{10}$/.test(numero)) {
    if (aviso) aviso.textContent = 'Escribe el número del cliente, por ejemplo 0412-1234567.';
    return;
  }
  if (aviso) aviso.textContent = '';
  const enlace = `${chatBase()}/${numero}?text=${encodeURIComponent(reciboLineas(v).join('\n'))}`;
  try { window.open(enlace, '_blank', 'noopener'); } catch (e) { /* no window could open */ }
}
