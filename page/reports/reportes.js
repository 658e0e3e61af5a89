// Reportes: the month's close. What came in (cash sales and credit payments
// received), what went out (expenses, supplier payments among them), the
// difference, the open credit, the supplier invoices and the goods received,
// every list behind them, and the same close as a printed sheet.

/** The chosen year and month (1–12); unset means the current ones. A restore sets them too. */
var _ry, _rm;
/** What the last drawing of Reportes showed; the sheet prints it. */
var _rep = null;

const MESES = ['Enero', 'Febrero', 'Marzo', 'Abril', 'Mayo', 'Junio', 'Julio', 'Agosto', 'Septiembre', 'Octubre', 'Noviembre', 'Diciembre'];
/** The year the shop started keeping its books here. */
const PRIMER_ANO = 2026;

function pickReportMonth(v) { _rm = Number(v); render(); }
function pickReportYear(v) { _ry = Number(v); render(); }

/** @returns {number[]} the years of the list, oldest first */
function reportYears(chosen) {
  // From the earliest year anything was recorded in: a restored backup may
  // bring months older than the first year of the program.
  let desde = Math.min(PRIMER_ANO, chosen);
  const ver = (d) => {
    const m = /^(\d{4})-\d{2}/.exec(String(d || ''));
    if (m && Number(m[1]) >= 1970) desde = Math.min(desde, Number(m[1]));
  };
  // Sales, expenses and entries through their date index; credit sales and invoices carry dates of their own.
  desde = Math.min(desde, primerAnoDe(S.sales), primerAnoDe(S.expenses), primerAnoDe(S.entradas));
  lista(S.fiados).forEach((f) => { if (f) { ver(f.date); lista(f.payments).forEach((p) => p && ver(p.date)); } });
  lista(S.supplierInvoices).forEach((i) => { if (i) { ver(i.arrival); ver(i.paidDate); } });
  const hasta = Math.max(Math.max(PRIMER_ANO, new Date().getFullYear()) + 2, chosen);
  const anos = [];
  for (let y = desde; y <= hasta; y++) anos.push(y);
  return anos;
}

/** One row per credit payment of the month, by date; equal dates in stored order. */
function fiadoPaymentRowsFull(key) {
  const filas = [];
  for (const f of lista(S.fiados)) {
    if (!f) continue;
    for (const p of lista(f.payments)) {
      if (p && String(p.date || '').startsWith(key)) {
        filas.push({ fid: f.id, pid: p.id, date: String(p.date), name: f.name, pay: p.pay, ref: p.ref || '', amount: num(p.amount) });
      }
    }
  }
  return filas.map((r, i) => ({ r, i }))
    .sort((a, b) => (a.r.date < b.r.date ? -1 : a.r.date > b.r.date ? 1 : a.i - b.i))
    .map((x) => x.r);
}

/** The chosen month's figures and lists. */
function reportSnapshot() {
  const hoy = new Date();
  const selY = Number(_ry) || hoy.getFullYear();
  const selM = Number(_rm) >= 1 && Number(_rm) <= 12 ? Number(_rm) : hoy.getMonth() + 1;
  const key = selY + '-' + pad2(selM);
  const vs = delMes(S.sales, key);
  const gs = delMes(S.expenses, key);
  // The card sums the very rows the panel lists.
  const fiadoCobrado = sumar(fiadoPaymentRowsFull(key), 'amount');
  const facturas = lista(S.supplierInvoices).filter((i) => i && !i.deletedFromReport);
  return {
    vs, gs, selY, selM, key,
    monthName: MESES[selM - 1],
    tv: sumar(vs, 'total') + fiadoCobrado,
    tg: sumar(gs, 'amount'),
    ...bolivaresDelMes(vs, gs, key),
    fiadoCobrado,
    fiadoPend: fiadoPendingTotal(),
    fiadosMes: delMes(S.fiados, key),
    entradasMes: delMes(S.entradas, key),
    porPagar: facturas.filter((i) => !i.paid),
    pagadas: facturas.filter((i) => i.paid),
  };
}

const facturasTexto = (list) => cuenta(list.length) + ' factura(s)';
const sinFilas = (cols, texto) => `<tr><td colspan="${cols}" class="muted">${texto}</td></tr>`;
const refTexto = (ref) => (ref ? ' · Ref. ' + esc(ref) : '');

/**
 * The bolívares that came in and went out in the month, each sale, credit
 * payment and expense at the rate stored with it. Expenses kept no rate before,
 * nor did the oldest records: those count at the rate of their day, as the
 * day's other records tell it (else the nearest day before, else after, else today's).
 */
function bolivaresDelMes(vs, gs, key) {
  // The rates of every day are read only when a record of the month lacks its own.
  /** @type {Map<string, number>} */
  const porDia = new Map();
  /** @type {string[]|null} */
  let dias = null;
  const leerDias = () => {
    const anotar = (x) => { if (x && num(x.tasa) > 0 && x.date) porDia.set(String(x.date), num(x.tasa)); };
    lista(S.sales).forEach(anotar);
    lista(S.fiados).forEach((f) => f && lista(f.payments).forEach(anotar));
    lista(S.expenses).forEach(anotar);
    return [...porDia.keys()].sort();
  };
  const tasaDe = (x) => {
    if (num(x.tasa) > 0) return num(x.tasa);
    if (!dias) dias = leerDias();
    const d = String(x.date || '');
    if (porDia.has(d)) return porDia.get(d);
    const antes = dias.filter((k) => k < d).pop(), despues = dias.find((k) => k > d);
    return porDia.get(antes || despues || '') || num(S.tasa);
  };
  const enBs = (list, campo) => list.reduce((t, x) => t + num(x[campo]) * tasaDe(x), 0);
  const pagos = [];
  lista(S.fiados).forEach((f) => f && lista(f.payments).forEach((p) => { if (p && String(p.date || '').startsWith(key)) pagos.push(p); }));
  return { bsCobrado: enBs(vs, 'total') + enBs(pagos, 'amount'), bsGastado: enBs(gs, 'amount') };
}

/** A card's bolívares at today's rate, said so. */
const bsHoy = (n) => bs(n) + ' a la tasa de hoy';

function vReportes() {
  const r = reportSnapshot();
  const ganancia = r.tv - r.tg;
  const suma = (list) => sumar(list, 'total');
  const pagos = paginaReciente('repPagos:' + r.key, fiadoPaymentRowsFull(r.key), (p) => `<tr>
      <td data-label="Fecha">${esc(fmtDate(p.date))}</td>
      <td class="tdLineas">Pago de fiado de ${esc(p.name)} · ${esc(p.pay)}${refTexto(p.ref)}</td>
      <td class="price" data-label="Monto">${money(p.amount)}</td>
      <td class="tdAccion"><button class="gold" onclick="anularPagoFiado(${jsArg(p.fid)}, ${jsArg(p.pid)})">Anular</button></td>
      <td class="tdAccion"><button class="danger" onclick="eliminarPagoFiado(${jsArg(p.fid)}, ${jsArg(p.pid)})">Eliminar</button></td>
    </tr>`);
  const pagosFilas = pagos.filas || sinFilas(5, 'Todavía no hay pagos de fiado en este mes.');
  const fiados = paginaReciente('repFiados:' + r.key, r.fiadosMes, (f) => {
    const saldo = fiadoBalance(f);
    return `<tr>
      <td data-label="Fecha">${esc(fmtDate(f.date))}</td>
      <td class="tdLineas">${esc(f.name)} · +58 ${esc(f.phone)}<br><span class="muted">${fiadoItemsText(f.items)}</span></td>
      <td>Paga: ${esc(fmtDate(f.payDate))}</td>
      <td data-label="Total">${money(f.total)}<br>${saldo > 0 ? `<span class="warn">Debe ${money(saldo)}</span>` : '<span class="ok">Pagado</span>'}</td>
      <td class="tdAccion"><button class="danger" onclick="eliminarFiado(${jsArg(f.id)})">Eliminar</button></td>
    </tr>`;
  });
  const fiadosFilas = fiados.filas || sinFilas(5, 'Todavía no hay fiados en este mes.');
  const entradas = paginaReciente('repEntradas:' + r.key, r.entradasMes, (e) => `<tr>
      <td data-label="Fecha y hora">${esc(fmtDate(e.date))} ${esc(e.time)}</td>
      <td data-label="Producto">${esc(e.name)}</td>
      <td data-label="Cantidad">${esc(entradaQty(e))}</td>
      <td data-label="Cómo entró">${esc(e.how)}</td>
      <td class="tdAccion"><button class="danger" onclick="eliminarEntrada(${jsArg(e.id)})">Eliminar</button></td>
    </tr>`);
  const entradasFilas = entradas.filas || sinFilas(5, 'Todavía no hay entradas en este mes.');
  const gastos = paginaReciente('repGastos:' + r.key, r.gs, (g) => `<tr>
      <td data-label="Fecha">${esc(fmtDate(g.date))}</td>
      <td data-label="Gasto">${esc(g.desc)}</td>
      <td class="price" data-label="Monto">${money(g.amount)}</td>
      <td class="tdAccion"><button class="danger" onclick="eliminarGasto(${jsArg(g.id)})">Eliminar</button></td>
    </tr>`);
  const gastosFilas = gastos.filas || sinFilas(4, 'Todavía no hay gastos en este mes.');
  const opciones = (valores, elegido, texto) => valores.map((v) =>
    `<option value="${v}"${v === elegido ? ' selected' : ''}>${esc(texto(v))}</option>`).join('');

  const html = `<h2>Reportes</h2>
    <button class="big dark full ownerBtn" onclick="ownerPanel()">Panel de la dueña</button>
    <button class="big green full cierreBtn" onclick="abrirCierreDia()">Cierre del día</button>
    ${respaldoPanelHTML('printPDF()', true)}
    <div class="panel repMonth">
      <h3>Cierre del mes: ${esc(r.monthName.toLowerCase())} de ${r.selY}</h3>
      <div class="row">
        <select id="repMes" onchange="pickReportMonth(this.value)">${opciones(MESES.map((_, i) => i + 1), r.selM, (m) => MESES[m - 1])}</select>
        <select id="repAno" onchange="pickReportYear(this.value)">${opciones(reportYears(r.selY), r.selY, String)}</select>
      </div>
    </div>
    <div class="grid repGrid">
      ${tarjeta('Vendido y cobrado', money(r.tv), bsHoy(r.tv), `<div class="bsReal">Recibido: <b>${bolivares(r.bsCobrado)}</b>, cada venta y pago a su tasa</div>`)}
      ${tarjeta('Gastado', money(r.tg), bsHoy(r.tg), `<div class="bsReal">Pagado: <b>${bolivares(r.bsGastado)}</b>, cada gasto a su tasa</div>`)}
      ${tarjeta('Ganancia cobrada', cifraGanancia(ganancia), bsHoy(ganancia))}
      ${tarjeta('Fiado pendiente en dólares', money(r.fiadoPend), bsHoy(r.fiadoPend))}
      ${tarjeta('Fiado ya cobrado este mes', money(r.fiadoCobrado), bsHoy(r.fiadoCobrado))}
      ${tarjeta('Proveedores por pagar', money(suma(r.porPagar)), facturasTexto(r.porPagar))}
      ${tarjeta('Proveedores pagados', money(suma(r.pagadas)), facturasTexto(r.pagadas))}
      ${tarjeta('Entradas de mercancía del mes', cuenta(r.entradasMes.length), esc(entradasTotalText(r.entradasMes)))}
    </div>
    <div class="panel"><h3>Cobrado por forma de pago</h3>${porFormaHTML(r.key)}</div>
    <div class="row repPrint">
      <button class="big danger" onclick="printPDF()">Descargar PDF del mes</button>
      <button class="big dark" onclick="printPDF()">Imprimir PDF del mes</button>
    </div>
    ${analisisPanel(r.key)}
    <div class="panel"><h3>Ventas</h3>${salesTable(r.vs, 'repVentas:' + r.key)}</div>
    <div class="panel"><h3>Pagos de fiado de este mes</h3>
      <div class="crTableWrap"><table class="crTable repTable repPagos"><tbody>${pagosFilas}</tbody></table></div>${pagos.mas}</div>
    <div class="panel"><h3>Fiados de este mes</h3>
      <div class="crTableWrap"><table class="crTable repTable repFiados"><tbody>${fiadosFilas}</tbody></table></div>${fiados.mas}
      <button class="big gold crBack" onclick="go('Fiados')">Ver fiados</button></div>
    <div class="panel"><h3>Proveedores por pagar</h3>${invoicesTable(r.porPagar, false, true)}</div>
    <div class="panel"><h3>Proveedores pagados</h3>${invoicesTable(r.pagadas, true, true)}</div>
    <div class="panel"><h3>Entradas de mercancía de este mes</h3>
      <p><b>${esc(entradasTotalText(r.entradasMes))}</b></p>
      <div class="crTableWrap"><table class="crTable repTable repEntradas"><tbody>${entradasFilas}</tbody></table></div>${entradas.mas}
      <div class="row crBack">
        <button class="big dark" onclick="verEntradasMes(${jsArg(r.key)})">Ver entradas</button>
        <button class="big danger" onclick="printEntradasPDF(${jsArg(r.key)})">Descargar PDF de entradas</button>
      </div></div>
    <div class="panel"><h3>Gastos</h3>
      <div class="crTableWrap"><table class="crTable repTable repGastos"><tbody>${gastosFilas}</tbody></table></div>${gastos.mas}</div>
    ${contadorPanel(r.key)}`;
  _rep = r;
  return html;
}

/** "Ver entradas": the goods-received log of this month. */
function verEntradasMes(key) {
  _entryMode = 'mes';
  _entryMonth = key;
  go('Entradas');
}

/** Fills the print sheet with the close of the month last drawn, and prints it. */
function printPDF() {
  if (!_rep) return;
  const r = _rep;
  const sheet = document.getElementById('printSheet');
  if (!sheet) return;
  const suma = (list) => sumar(list, 'total');
  const fila = (...celdas) => '<tr>' + celdas.map((c) => `<td>${c}</td>`).join('') + '</tr>';
  const tabla = (filas, vacio, cols) => `<table>${filas.join('') || `<tr><td colspan="${cols}">${vacio}</td></tr>`}</table>`;
  const itemsFactura = (i) => lista(i.items).map((l) => `${esc(l.name)} x${esc(plain(l.qty))}`).join(', ');

  const resumen = [
    ['Vendido y cobrado', `${money(r.tv)}<br>${bsHoy(r.tv)}<br>Recibido: ${bolivares(r.bsCobrado)}, cada venta y pago a su tasa`],
    ['Gastado', `${money(r.tg)}<br>${bsHoy(r.tg)}<br>Pagado: ${bolivares(r.bsGastado)}, cada gasto a su tasa`],
    ['<b>Ganancia cobrada</b>', `<b>${cifraGanancia(r.tv - r.tg)}</b>`],
    ['Fiado pendiente por cobrar en dólares', money(r.fiadoPend)],
    ['Fiado ya cobrado este mes', money(r.fiadoCobrado)],
    ['Proveedores por pagar', money(suma(r.porPagar))],
    ['Proveedores pagados', money(suma(r.pagadas))],
    ['Entradas de mercancía del mes', esc(entradasTotalText(r.entradasMes))],
  ].map(([a, b]) => fila(a, b));
  const cobrado = r.vs.map((v) => fila(esc(fmtDate(v.date)), fiadoItemsText(v.items) + ' · ' + esc(pagoTexto(v)) + refTexto(v.ref), money(v.total)))
    .concat(fiadoPaymentRowsFull(r.key).map((p) =>
      fila(esc(fmtDate(p.date)), `Pago de fiado de ${esc(p.name)} · ${esc(p.pay)}${refTexto(p.ref)}`, money(p.amount))));
  const gastos = r.gs.map((g) => fila(esc(fmtDate(g.date)), esc(g.desc), money(g.amount)));
  const porPagar = r.porPagar.map((i) => fila(esc(i.name), `${itemsFactura(i)}<br>Paga: ${esc(fmtDate(i.payDate))}`, money(i.total)));
  const pagadas = r.pagadas.map((i) => fila(esc(i.name),
    `${itemsFactura(i)}<br>Pagada: ${esc(fmtDate(i.paidDate))} · ${esc(i.payMethod)}`, money(i.total)));
  const fiados = r.fiadosMes.map((f) => {
    const saldo = fiadoBalance(f);
    return fila(esc(fmtDate(f.date)), `${esc(f.name)} · +58 ${esc(f.phone)}<br>${fiadoItemsText(f.items)}<br>Paga: ${esc(fmtDate(f.payDate))}`,
      `${money(f.total)}<br>${saldo > 0 ? 'Debe ' + money(saldo) : 'Pagado'}`);
  });
  const entradas = r.entradasMes.map((e) => fila(`${esc(fmtDate(e.date))} ${esc(e.time)}`, esc(e.name), esc(e.barcode), esc(entradaQty(e)), esc(e.how)));
  const src = logoSrc();

  sheet.innerHTML = `<div class="cierreSheet">
    ${src ? `<img src="${esc(src)}" alt="Tormelin Store">` : ''}
    <h1>Rarevor e zirezid Tormelin store C.A</h1>
    <h2>Cierre de mes — ${esc(r.monthName)} ${r.selY}</h2>
    <table class="cierreResumen">${resumen.join('')}</table>
    <h3>Vendido y cobrado</h3>
    <table>${cobrado.join('')}</table>
    <h3>Gastado</h3>
    ${tabla(gastos, 'Sin gastos este mes.', 3)}
    <h3>Proveedores por pagar</h3>
    ${tabla(porPagar, 'Sin proveedores por pagar.', 3)}
    <h3>Proveedores pagados</h3>
    ${tabla(pagadas, 'Sin proveedores pagados.', 3)}
    <h3>Fiado pendiente y fiado ya cobrado</h3>
    ${tabla(fiados, 'Sin fiados este mes.', 3)}
    <h3>Entradas de mercancía del mes</h3>
    <table>
      <tr><th>Fecha y hora</th><th>Producto</th><th>Código</th><th>Cantidad</th><th>Cómo entró</th></tr>
      ${entradas.join('') || '<tr><td colspan="5">Sin entradas este mes.</td></tr>'}
      <tr><td colspan="3"><b>Total que entró</b></td><td colspan="2"><b>${esc(entradasTotalText(r.entradasMes))}</b></td></tr>
    </table>
    ${analisisHoja(r.key)}
    <h3>Cobrado por forma de pago</h3>
    ${porFormaHTML(r.key)}
  </div>`;
  sndBoom();
  setTimeout(() => { try { window.print(); } catch (e) { /* no print dialog here */ } }, 350);
}
