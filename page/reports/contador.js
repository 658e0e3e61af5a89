// "Para el contador": the chosen month as CSV files a Spanish spreadsheet
// opens as it is: semicolons between fields, decimal commas, no thousands
// marks (so amounts read as numbers), dates dd/mm/yyyy, UTF-8 with its mark
// so accents survive. One file per list: the sales line by line, the sales'
// payment parts, the expenses, the credit payments and the supplier invoices.
// The payment parts and the credit payments add up to the close's "Vendido y
// cobrado", the expenses to its "Gastado".

/**
 * The parts a sale was paid in, each in dollars at its own rate (a sale paid
 * one way is one part, its way of paying, for its total).
 * @param {any} v sale @returns {{pay: string, ref: string, amount: number, tasa: number}[]}
 */
function partesDePago(v) {
  return partesDe(v).map((p) => ({ pay: p.pay, ref: p.ref, amount: enDolares(p), tasa: p.tasa }));
}

/** An amount as the spreadsheet reads it: "12,50", "0,4662" (stored amounts are not rounded, up to four decimals here). */
function csvMonto(n) {
  let t = roundDec(n, 4).toFixed(4);
  while (/\.\d{2,}0$/.test(t)) t = t.slice(0, -1);
  return sinMenosCero(t).replace('.', ',');
}

/** "05/03/2026" from a day text; anything else as it is. */
function csvFecha(dia) {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(String(dia || ''));
  return m ? `${m[3]}/${m[2]}/${m[1]}` : String(dia || '');
}

/** "14:05": the time a record was made, when it was made on its own day. */
function csvHora(r) { return horaDeVenta(r); }

/**
 * One field. Numbers go as amounts; text in quotes when it holds a
 * separator, a quote or a line break; text that a spreadsheet would run as a
 * formula ("=", "+", "-", "@") starts with an apostrophe.
 * @param {unknown} v
 */
function csvCampo(v) {
  if (typeof v === 'number') return csvMonto(v);
  let t = String(v == null ? '' : v);
  if (/^[=+\-@\t\r]/.test(t)) t = "'" + t;
  return /[;"\r\n]/.test(t) ? '"' + t.replace(/"/g, '""') + '"' : t;
}

/** @param {unknown[][]} filas the header first */
function csvTexto(filas) {
  return '\ufeff' + filas.map((f) => f.map(csvCampo).join(';')).join('\r\n') + '\r\n';
}

/** The files, in the order the panel offers them. */
const ARCHIVOS_CONTADOR = [
  ['ventas', 'Ventas (una fila por producto)'],
  ['cobros', 'Cobros de ventas (una fila por forma de pago)'],
  ['gastos', 'Gastos'],
  ['pagosFiado', 'Pagos de fiado'],
  ['facturas', 'Facturas de proveedores'],
];

/**
 * One month's file.
 * @param {string} tipo one of ARCHIVOS_CONTADOR @param {string} key month key YYYY-MM
 * @returns {{nombre: string, filas: unknown[][]}}
 */
function csvContador(tipo, key) {
  const tasa = (r) => num(r && r.tasa);
  if (tipo === 'ventas') {
    const filas = /** @type {unknown[][]} */ ([['Fecha', 'Hora', 'Venta', 'Producto', 'Código', 'Cantidad', 'Unidad', 'Detalle', 'Subtotal $', 'Forma de pago', 'Tasa Bs/$', 'Subtotal Bs']]);
    for (const v of conFecha(S.sales, key)) {
      const partes = partesDePago(v);
      const forma = partes.length === 1 ? partes[0].pay : 'Varias: ' + partes.map((p) => p.pay).join(' + ');
      for (const l of lista(v.items)) {
        if (!l) continue;
        const kilos = / gramos$/.test(String(l.label || ''));
        const cantidad = num(l.qty) > 0 ? num(l.qty) : piezasDeLinea(l);
        filas.push([csvFecha(v.date), csvHora(v), String(v.id), String(l.name || ''), String(l.barcode || ''),
          enCampo(roundDec(cantidad, 3)), kilos ? 'kilos' : 'unidades', String(l.label || ''), num(l.subtotal), forma, tasa(v), num(l.subtotal) * tasa(v)]);
      }
    }
    return { nombre: `ventas-${key}.csv`, filas };
  }
  if (tipo === 'cobros') {
    const filas = /** @type {unknown[][]} */ ([['Fecha', 'Hora', 'Venta', 'Forma de pago', 'Referencia', 'Monto $', 'Tasa Bs/$', 'Monto Bs']]);
    for (const v of conFecha(S.sales, key)) {
      for (const p of partesDePago(v)) filas.push([csvFecha(v.date), csvHora(v), String(v.id), p.pay, p.ref, p.amount, p.tasa, p.amount * p.tasa]);
    }
    return { nombre: `ventas-cobros-${key}.csv`, filas };
  }
  if (tipo === 'gastos') {
    const filas = /** @type {unknown[][]} */ ([['Fecha', 'Descripción', 'Monto $', 'Factura de proveedor']]);
    for (const g of conFecha(S.expenses, key)) {
      const f = g.supplierInvoiceId != null ? invoiceById(g.supplierInvoiceId) : null;
      filas.push([csvFecha(g.date), String(g.desc || ''), num(g.amount), f ? `${f.name} · llegó ${csvFecha(f.arrival)}` : '']);
    }
    return { nombre: `gastos-${key}.csv`, filas };
  }
  if (tipo === 'pagosFiado') {
    const filas = /** @type {unknown[][]} */ ([['Fecha', 'Cliente', 'Teléfono', 'Fiado del', 'Forma de pago', 'Referencia', 'Monto $', 'Tasa Bs/$', 'Monto Bs']]);
    for (const r of fiadoPaymentRowsFull(key)) {
      const f = fiadoFind(r.fid);
      const p = f && lista(f.payments).find((x) => x && mismoId(x.id, r.pid));
      filas.push([csvFecha(r.date), String(r.name || ''), String((f && f.phone) || ''), csvFecha(f && f.date), String(r.pay || ''), r.ref,
        r.amount, tasa(p), r.amount * tasa(p)]);
    }
    return { nombre: `pagos-de-fiado-${key}.csv`, filas };
  }
  const filas = /** @type {unknown[][]} */ ([['Proveedor', 'Llegó', 'Vence', 'Productos', 'Total $', 'Estado', 'Pagada el', 'Forma de pago', 'Referencia']]);
  for (const f of lista(S.supplierInvoices)) {
    if (!f || f.deletedFromReport || !String(f.arrival || '').startsWith(key)) continue;
    filas.push([String(f.name || ''), csvFecha(f.arrival), csvFecha(f.payDate),
      lista(f.items).map((l) => `${l && l.name} x${plain(l && l.qty)}`).join(', '), num(f.total),
      f.paid ? 'Pagada' : 'Por pagar', f.paid ? csvFecha(f.paidDate) : '', f.paid ? String(f.payMethod || '') : '', f.paid ? String(f.ref || '') : '']);
  }
  return { nombre: `facturas-proveedores-${key}.csv`, filas };
}

function contadorPanel(key) {
  return `<div class="panel contadorPanel">
    <h3>Para el contador</h3>
    <p class="muted">El mes en archivos CSV que abre Excel o cualquier hoja de cálculo en español: montos con coma decimal y fechas dd/mm/aaaa.</p>
    <div class="row">${ARCHIVOS_CONTADOR.map(([tipo, texto]) =>
      `<button class="big dark" onclick="descargarCsv(${jsArg(tipo)}, ${jsArg(key)})">${esc(texto)}</button>`).join('')}</div>
  </div>`;
}

/** Downloads one month's file. */
function descargarCsv(tipo, key) {
  const { nombre, filas } = csvContador(tipo, key);
  let enlace;
  try {
    enlace = document.createElement('a');
    enlace.href = URL.createObjectURL(new Blob([csvTexto(filas)], { type: 'text/csv;charset=utf-8' }));
  } catch (e) {
    showNotice('No se pudo armar el archivo', 'Este equipo no pudo armar el archivo. Cierra otros programas y prueba otra vez.', false);
    return;
  }
  enlace.download = nombre;
  document.body.appendChild(enlace);
  enlace.click();
  enlace.remove();
  setTimeout(() => URL.revokeObjectURL(enlace.href), 60000);
  sndPip();
}
