// What sells: the chosen month's best sellers by quantity and by dollars, the
// margin of each where its cost is known, and the sales of each day of the
// month and of each hour of the day as bar charts the page draws itself as
// SVG. Reportes shows it under the close's cards; the close sheet prints it.
//
// Sales here are goods that left the shop: cash sales and credit sales on the
// day they were made (`lineasVendidas`), not the money collected of the
// close, where a credit sale counts only through its payments.

/** How many products each best-seller list shows. */
const TOP_VENDIDOS = 10;

/** The product's last cost when one is known, else null. */
function costoDe(p) {
  return p && typeof p.cost === 'number' && Number.isFinite(p.cost) && p.cost >= 0 ? p.cost : null;
}

/**
 * The month's sold goods, product by product, and by day and hour.
 * @param {string} key month key YYYY-MM
 */
function analisisMes(key) {
  const [y, m] = key.split('-').map(Number);
  const diasMes = new Date(y, m, 0).getDate();
  const lineas = lineasVendidas(key + '-01', key + '-' + pad2(diasMes));
  const productos = new Map();
  const dias = Array.from({ length: diasMes }, () => ({ contado: 0, fiado: 0 }));
  const horas = Array.from({ length: 24 }, () => 0);
  for (const l of lineas) {
    const k = String(l.pid);
    let a = productos.get(k);
    if (!a) {
      const p = productById(l.pid);
      a = { pid: l.pid, name: p ? String(p.name || '') : l.name.replace(/ por unidad$/, ''), costo: costoDe(p),
        unidades: 0, kilos: 0, dolares: 0, costoVendido: 0, sinCosto: false };
      productos.set(k, a);
    }
    // A weighed line says so in its label; anything else counts pieces.
    if (/ gramos$/.test(String(l.label || ''))) a.kilos += l.qty;
    else a.unidades += l.qty + l.piezas;
    a.dolares += l.subtotal;
    // A piece of a product kept by the kilo has no cost of its own.
    if (l.qty > 0 && a.costo != null) a.costoVendido += l.qty * a.costo;
    else a.sinCosto = true;
    const d = Number(l.date.slice(8, 10));
    if (d >= 1 && d <= diasMes) dias[d - 1][l.fiado ? 'fiado' : 'contado'] += l.subtotal;
    if (l.hora != null) horas[l.hora] += l.subtotal;
  }
  const todos = [...productos.values()].map((a) => ({
    ...a,
    cantidad: round3(a.unidades + a.kilos),
    ganancia: a.sinCosto ? null : a.dolares - a.costoVendido,
  }));
  // Equal figures keep a fixed order, by name.
  const porNombre = (a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0);
  return {
    key, diasMes, dias, horas,
    total: todos.reduce((t, a) => t + a.dolares, 0),
    porCantidad: todos.filter((a) => a.cantidad > 0).sort((a, b) => b.cantidad - a.cantidad || porNombre(a, b)).slice(0, TOP_VENDIDOS),
    porDolares: todos.filter((a) => a.dolares > 0).sort((a, b) => b.dolares - a.dolares || porNombre(a, b)).slice(0, TOP_VENDIDOS),
  };
}

/** "90", "7,5 kilos", "2,5 kilos y 3 unidades". */
function cantidadVendida(a) {
  const u = round3(a.unidades), k = round3(a.kilos);
  if (k > 0 && u > 0) return `${enCampo(k)} kilos y ${enCampo(u)} unidades`;
  return k > 0 ? `${enCampo(k)} kilos` : enCampo(u);
}

/** "25 %" of the sold dollars, or "" when the margin is unknown. */
function margenTexto(a) {
  if (a.ganancia == null || !(a.dolares > 0)) return '';
  return enCampo(roundDec(a.ganancia / a.dolares * 100, 1)) + ' %';
}

/**
 * A bar chart as SVG: one bar per entry, each stacked from its parts. Every
 * bar carries its figure (`data-valor`) and its name (`data-etiqueta`); its
 * height is in proportion to the tallest.
 * @param {{etiqueta: string, partes: number[]}[]} barras
 * @param {{titulo: string, clases: string[], cada?: number}} op clases: one style class per part; cada: label every n-th bar
 */
function graficoBarras(barras, op) {
  const W = 720, H = 230, izq = 58, der = 8, arriba = 14, abajo = 26;
  const alto = H - arriba - abajo, ancho = W - izq - der;
  const totales = barras.map((b) => b.partes.reduce((t, x) => t + x, 0));
  const max = Math.max(0, ...totales);
  const paso = ancho / Math.max(1, barras.length);
  const grueso = Math.max(2, paso * 0.7);
  const r2 = (n) => Math.round(n * 100) / 100;
  const piezas = [];
  for (const f of [0, 0.5, 1]) {
    const yy = r2(arriba + alto - f * alto);
    piezas.push(`<line class="gRaya" x1="${izq}" x2="${W - der}" y1="${yy}" y2="${yy}"/>`,
      `<text class="gEje" x="${izq - 4}" y="${r2(yy + 4)}" text-anchor="end">${esc(money(max * f))}</text>`);
  }
  barras.forEach((b, i) => {
    const x = r2(izq + i * paso + (paso - grueso) / 2);
    const total = totales[i];
    let base = arriba + alto;
    const trozos = b.partes.map((v, j) => {
      if (!(v > 0) || !(max > 0)) return '';
      const h = v / max * alto;
      base -= h;
      return `<rect class="${op.clases[j] || ''}" x="${x}" y="${r2(base)}" width="${r2(grueso)}" height="${r2(h)}"/>`;
    }).join('');
    piezas.push(`<g class="gBarra" data-etiqueta="${esc(b.etiqueta)}" data-valor="${r2(total)}"><title>${esc(b.etiqueta)}: ${esc(money(total))}</title>${trozos}</g>`);
    if (i % (op.cada || 1) === 0) {
      piezas.push(`<text class="gEje" x="${r2(x + grueso / 2)}" y="${H - 8}" text-anchor="middle">${esc(b.etiqueta)}</text>`);
    }
  });
  return `<svg class="grafico" viewBox="0 0 ${W} ${H}" role="img" aria-label="${esc(op.titulo)}" xmlns="http://www.w3.org/2000/svg" data-alto="${alto}">${piezas.join('')}</svg>`;
}

/** The chart of the month's days, cash and credit stacked. */
function graficoDias(a) {
  return graficoBarras(a.dias.map((d, i) => ({ etiqueta: String(i + 1), partes: [d.contado, d.fiado] })),
    { titulo: 'Ventas por día', clases: ['gContado', 'gFiado'] });
}

/** The chart of the hours of the day, from the first to the last hour anything sold. */
function graficoHoras(a) {
  const con = a.horas.map((v, h) => (v > 0 ? h : -1)).filter((h) => h >= 0);
  if (!con.length) return '<p class="muted">Sin ventas con hora en este mes.</p>';
  const barras = [];
  for (let h = con[0]; h <= con[con.length - 1]; h++) barras.push({ etiqueta: pad2(h) + 'h', partes: [a.horas[h]] });
  return graficoBarras(barras, { titulo: 'Ventas por hora', clases: ['gHora'] });
}

/** The two best-seller tables. @param {ReturnType<typeof analisisMes>} a */
function tablasVendidos(a) {
  const porCantidad = a.porCantidad.map((x, i) => `<tr><td>${i + 1}</td><td>${esc(x.name)}</td><td class="price">${esc(cantidadVendida(x))}</td></tr>`).join('');
  const porDolares = a.porDolares.map((x, i) => `<tr><td>${i + 1}</td><td>${esc(x.name)}</td><td class="price">${money(x.dolares)}</td>
      <td class="price">${x.ganancia == null ? '<span class="muted">sin costo</span>' : money(x.ganancia)}</td><td class="price">${esc(margenTexto(x))}</td></tr>`).join('');
  const vacio = (cols) => `<tr><td colspan="${cols}" class="muted">Nada vendido en este mes.</td></tr>`;
  return `<div class="anaTablas">
      <div><h4>Más vendidos por cantidad</h4>
        <table class="crTable anaTabla anaCantidad"><thead><tr><th></th><th>Producto</th><th>Cantidad</th></tr></thead>
        <tbody>${porCantidad || vacio(3)}</tbody></table></div>
      <div><h4>Más vendidos por dólares</h4>
        <table class="crTable anaTabla anaDolares"><thead><tr><th></th><th>Producto</th><th>Vendido</th><th>Ganancia</th><th>Margen</th></tr></thead>
        <tbody>${porDolares || vacio(5)}</tbody></table></div>
    </div>`;
}

const LEYENDA_DIAS = '<p class="anaLeyenda"><span class="gContado"></span> Contado <span class="gFiado"></span> Fiado</p>';

/** The panel of Reportes for a month key. */
function analisisPanel(key) {
  const a = analisisMes(key);
  return `<div class="panel anaPanel">
    <h3>Lo que más se vende este mes</h3>
    <p class="muted">Mercancía vendida de contado y fiada, por el día en que salió: ${money(a.total)}. La ganancia usa el último costo de cada producto.</p>
    ${tablasVendidos(a)}
    <h4>Ventas por día</h4>
    <div class="anaGrafico anaDias">${graficoDias(a)}</div>
    ${LEYENDA_DIAS}
    <h4>Ventas por hora del día</h4>
    <div class="anaGrafico anaHoras">${graficoHoras(a)}</div>
  </div>`;
}

/** The same on the close sheet, on a page of its own. */
function analisisHoja(key) {
  const a = analisisMes(key);
  return `<div class="anaHoja">
    <h3>Lo que más se vende</h3>
    <p>Mercancía vendida de contado y fiada: ${money(a.total)}</p>
    ${tablasVendidos(a)}
    <h3>Ventas por día</h3>
    ${graficoDias(a)}
    ${LEYENDA_DIAS}
    <h3>Ventas por hora del día</h3>
    ${graficoHoras(a)}
  </div>`;
}
