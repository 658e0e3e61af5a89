// Inicio: the day at a glance.

function sumar(list, campo) {
  return lista(list).reduce((a, x) => a + (Number(x && x[campo]) || 0), 0);
}

/** A profit in dollars: a loss (below half a cent) is drawn red, whatever colour its card gives profits. */
function cifraGanancia(n) {
  return num(n) <= -0.005 ? `<span class="perdida">${money(n)}</span>` : money(n);
}

function tarjeta(titulo, valor, conBs, boton) {
  return '<div class="card homeCard"><h3>' + titulo + '</h3><div class="cardFig">' + valor + '</div>' +
    (conBs != null ? '<div class="muted">' + conBs + '</div>' : '') + (boton || '') + '</div>';
}

/**
 * The "Respaldo e imprimir" panel shared by Inicio and Reportes.
 * @param {string|null} imprimir handler of "Imprimir PDF del mes", or null for no such button
 * @param {boolean} [deshacer] with "Deshacer el último respaldo" while a safety copy is kept (Reportes)
 */
function respaldoPanelHTML(imprimir, deshacer) {
  return '<div class="panel respaldoPanel"><h3>Respaldo e imprimir</h3>' +
    '<div class="muted">' + VERSION_TXT + ' online · Igual en teléfono y en Windows</div>' +
    '<div class="row">' +
    '<button class="big dark" onclick="backup()">Guardar respaldo</button>' +
    '<label class="big soft fileBtn">Abrir respaldo<input type="file" onchange="restore(this)"></label>' +
    (imprimir ? '<button class="big danger" onclick="' + imprimir + '">Imprimir PDF del mes</button>' : '') +
    (deshacer ? deshacerRespaldoHTML() : '') +
    '</div></div>';
}

/** @returns {string} the markup of Inicio */
function vInicio() {
  const hoy = localToday();
  const ventasHoy = delDia(S.sales, hoy);
  const cobrado = sumar(ventasHoy, 'total') + fiadoPaymentsBetween(hoy, hoy);
  const gastos = sumar(delDia(S.expenses, hoy), 'amount');
  const ganancia = cobrado - gastos;
  const pendiente = fiadoPendingTotal();
  const porPagar = sumar(lista(S.supplierInvoices).filter((f) => f && !f.paid), 'total');
  return '<h2>Inicio</h2>' +
    '<div class="muted fechaHoy">' + esc(fmtDateLong(hoy)) + '</div>' +
    fiadoReminderHTML() + supplierReminderHTML() +
    respaldoPanelHTML('go(\'Reportes\')') +
    '<button class="big green full cierreBtn" onclick="abrirCierreDia()">Cierre del día</button>' +
    '<div class="grid homeGrid">' +
    tarjeta('Vendido y cobrado hoy', money(cobrado), bs(cobrado)) +
    tarjeta('Gastos de hoy', money(gastos), bs(gastos)) +
    tarjeta('Ganancia de hoy', cifraGanancia(ganancia), bs(ganancia)) +
    tarjeta('Fiado pendiente', money(pendiente), bs(pendiente), '<button class="big gold full" onclick="go(\'Fiados\')">Ver fiados</button>') +
    tarjeta('Proveedores por pagar', money(porPagar), bs(porPagar), '<button class="big dark full" onclick="go(\'Proveedores\')">Ver proveedores</button>') +
    tarjeta('Productos registrados', cuenta(lista(S.products).length), null) +
    '</div>' +
    tasaHTML() +
    '<div class="panel"><h3>Ventas de hoy</h3>' +
    salesTable(ventasHoy, 'ventasDia:' + hoy) +
    '</div>';
}
