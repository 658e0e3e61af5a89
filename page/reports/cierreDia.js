// Cierre del día: at the end of a day the owner counts each way of paying in
// its own currency (dollar bills in $, bolívar bills, Pago Móvil and
// transfers in Bs.) before she sees what the day's sales and credit payments
// say should be there (a blind count), then sees the difference per line and
// in total. The day's Pago Móvil and transfer references are ticked off
// against the bank here too.
//
// The list `cierres` holds records of days, {id, date, fondo, verificados,
// cierre}: the opening float {usd, ves}; the references ticked as seen in the
// bank [{id: reference key, at}]; and, once the day is closed, `cierre` {at,
// tasa, esperado, contado: [{pay, cur, amount}], ventas, pagos: the ids
// counted}. A device writes into a record of that day it already holds, else
// makes one; two devices that made one each at the same time (one ticking a
// reference, the other closing) leave two records of one day, and the day is
// read across them: every tick counts, the latest close is the day's close.

/** The day on screen; empty: today. */
var _cierreDia = '';

function registrosDelDia(dia) { return lista(S.cierres).filter((r) => esObjeto(r) && r.date === dia); }

/**
 * A day read across its records: its close (the latest), the float that close
 * counted (or the one saved before closing), and how many closes it has.
 * @returns {{date: string, cierre: any, fondo: any, cierres: number}|null}
 */
function registroDelDia(dia) {
  const rs = registrosDelDia(dia);
  if (!rs.length) return null;
  const cerrados = rs.filter((r) => esObjeto(r.cierre)).sort((a, b) => num(b.cierre.at) - num(a.cierre.at));
  const conFondo = cerrados[0] || rs.find((r) => esObjeto(r.fondo));
  return { date: dia, cierre: cerrados.length ? cerrados[0].cierre : null, fondo: conFondo ? conFondo.fondo : null, cierres: cerrados.length };
}

/** A record of the day to write into, made when this device holds none. */
function registroParaEscribir(dia) {
  let r = registrosDelDia(dia)[0];
  if (!r) {
    if (!Array.isArray(S.cierres)) S.cierres = [];
    r = { id: newId(), date: dia, verificados: [] };
    S.cierres.push(r);
  }
  if (!Array.isArray(r.verificados)) r.verificados = [];
  return r;
}

/** "14:05" of a record made at time `id`, or empty. */
function horaDe(id) {
  const n = horaDeId(id);
  if (!n) return '';
  const d = new Date(n);
  return pad2(d.getHours()) + ':' + pad2(d.getMinutes());
}

/**
 * What a day's sales and credit payments brought in, per way of paying in its
 * own currency (the float not included), the ids counted, and the electronic
 * payments with their references. A month key (YYYY-MM) gives the month's.
 */
function cajaDelDia(dia) {
  const esDelDia = (d) => String(d || '').startsWith(dia);
  const pagos = [];
  for (const f of lista(S.fiados)) for (const pg of lista(f && f.payments)) if (pg && esDelDia(pg.date)) pagos.push({ f, pg });
  return cajaDe(conFecha(S.sales, dia), pagos);
}

/**
 * The takings of the sales `ventas` and the credit payments `pagos` ({f: the
 * credit sale, pg: its payment}), each list in stored order.
 * @param {any[]} ventas @param {{f: any, pg: any}[]} pagos
 */
function cajaDe(ventas, pagos) {
  /** @type {Map<string, {pay: string, cur: string, amount: number, usd: number}>} */
  const lineas = new Map(FORMAS_PAGO.map((f) => [f, { pay: f, cur: monedaDe(f), amount: 0, usd: 0 }]));
  const idsVentas = [], idsPagos = [], refs = [];
  const sumarParte = (p) => {
    if (!lineas.has(p.pay)) lineas.set(p.pay, { pay: p.pay, cur: p.cur, amount: 0, usd: 0 });
    const l = lineas.get(p.pay);
    l.amount += l.cur === p.cur ? p.amount : l.cur === 'USD' ? enDolares(p) : enDolares(p) * p.tasa;
    l.usd += enDolares(p);
  };
  // The origin's text is written only for a payment that needs a reference: a month holds thousands of cash sales.
  const anotarRef = (key, date, id, p, origen) => {
    if (pideReferencia(p.pay)) refs.push({ key, date, hora: horaDe(id), pay: p.pay, bank: p.bank, ref: p.ref, amount: p.amount, cur: p.cur, origen: origen() });
  };
  for (const v of ventas) {
    idsVentas.push(v.id);
    const partes = partesDe(v);
    const varias = lista(v.parts).length > 0;
    partes.forEach((p, i) => {
      sumarParte(p);
      anotarRef(varias ? `v${v.id}.${i}` : `v${v.id}`, v.date, v.id, p, () => `Venta de ${money(v.total)}`);
    });
  }
  for (const { f, pg } of pagos) {
    idsPagos.push(pg.id);
    const p = parteUnica(pg, num(pg.amount));
    sumarParte(p);
    anotarRef(`f${f.id}.${pg.id}`, pg.date, pg.id, p, () => `Pago de fiado de ${f.name}`);
  }
  return { lineas: [...lineas.values()], ventas: idsVentas, pagos: idsPagos, refs };
}

/** The float of a day's record, in its two currencies. */
function fondoDe(r) {
  const f = esObjeto(r && r.fondo) ? r.fondo : {};
  return { usd: num(f.usd), ves: num(f.ves) };
}

/** Expected lines: the day's takings plus the float in the cash drawer's two currencies. */
function esperadoConFondo(lineas, fondo) {
  return lineas.map((l) => ({ pay: l.pay, cur: l.cur,
    amount: l.amount + (l.pay === 'Dólares físicos' ? fondo.usd : l.pay === 'Bolívares' ? fondo.ves : 0) }));
}

/** The difference of a closed day, in dollars at the close's rate. */
function diferenciaTotal(c) {
  const tasa = Number(c.tasa) > 0 ? Number(c.tasa) : 1;
  const contado = new Map(lista(c.contado).map((l) => [l.pay, num(l.amount)]));
  return lista(c.esperado).reduce((t, l) => {
    const d = (contado.get(l.pay) || 0) - num(l.amount);
    return t + (l.cur === 'USD' ? d : d / tasa);
  }, 0);
}

/** The keys of every reference ticked as seen in the bank. */
function referenciasVerificadas() {
  const s = new Set();
  for (const r of lista(S.cierres)) for (const x of lista(r && r.verificados)) if (x) s.add(String(x.id));
  return s;
}

/**
 * Electronic payments of earlier days not ticked yet, from the first day a
 * record of closes exists (older payments were never meant to be ticked).
 */
function referenciasPendientes(antesDe, vistas) {
  const dias = lista(S.cierres).map((r) => String(r && r.date || '')).filter((d) => /^\d{4}-\d{2}-\d{2}$/.test(d)).sort();
  if (!dias.length) return [];
  const desde = dias[0];
  // Months of days since the first close: each day's sales through the date
  // index, only those that may carry a reference, and the credit payments read once.
  /** @type {Map<string, {f: any, pg: any}[]>} */
  const pagosPorDia = new Map();
  for (const d of diasCon(S.sales)) if (d >= desde && d < antesDe) pagosPorDia.set(d, []);
  for (const f of lista(S.fiados)) {
    for (const pg of lista(f && f.payments)) {
      if (!pg || !(pg.date >= desde && pg.date < antesDe)) continue;
      const d = String(pg.date);
      const del = pagosPorDia.get(d);
      if (del) del.push({ f, pg }); else pagosPorDia.set(d, [{ f, pg }]);
    }
  }
  const conReferencia = (v) => pideReferencia(String(v.pay || '')) || lista(v.parts).length > 0;
  return [...pagosPorDia.keys()].sort().flatMap((d) =>
    cajaDe(delDia(S.sales, d).filter(conReferencia), pagosPorDia.get(d) || []).refs.filter((x) => !vistas.has(x.key)));
}

function elegirDiaCierre(dia) {
  _cierreDia = /^\d{4}-\d{2}-\d{2}$/.test(String(dia)) ? String(dia) : '';
  render();
}

function vCierre() {
  const dia = _cierreDia || localToday();
  const r = registroDelDia(dia);
  const caja = cajaDelDia(dia);
  const vistas = referenciasVerificadas();
  const cerrado = r && esObjeto(r.cierre);
  return `<h2>Cierre del día</h2>
    <div class="panel cierreElegir">
      <label>Día<input id="cdDia" type="date" value="${esc(dia)}" onchange="elegirDiaCierre(this.value)"></label>
      <div class="muted">${esc(fmtDateLong(dia))}</div>
    </div>
    ${cerrado ? cierreHecho(dia, r, caja) : cierreConteo(r)}
    ${referenciasHTML('Pago Móvil y transferencias del día', caja.refs, vistas, 'No hubo Pago Móvil ni transferencias este día.')}
    ${pendientesHTML(referenciasPendientes(localToday(), vistas).filter((x) => x.date !== dia), vistas)}
    ${cierresAnteriores()}`;
}

/** The blind count: the float and what she counted, with nothing expected in view. */
function cierreConteo(r) {
  const fondo = fondoDe(r);
  const campoFondo = (id, v) => `<input id="${id}" ${DECIMAL} placeholder="0"${v ? ` value="${esc(enCampo(v))}"` : ''}>`;
  return `<div class="panel cierreConteo">
    <h3>Fondo de caja al abrir</h3>
    <div class="row">
      <label>En dólares ($)${campoFondo('cdFondoUsd', fondo.usd)}</label>
      <label>En bolívares (Bs.)${campoFondo('cdFondoVes', fondo.ves)}</label>
    </div>
    <button type="button" class="big soft" onclick="guardarFondo()">Guardar fondo</button>
    <h3>Lo que contaste</h3>
    <p class="muted">Cuenta la caja y revisa el banco primero: lo esperado se ve después de cerrar.</p>
    <div class="cierreCampos">${FORMAS_PAGO.map((f, i) =>
      `<label>${esc(f)} (en ${monedaDe(f) === 'USD' ? '$' : 'Bs.'})<input id="cdCont${i}" ${DECIMAL} placeholder="0"></label>`).join('')}</div>
    <button type="button" class="big green full" onclick="cerrarDia()">Cerrar el día y ver diferencias</button>
  </div>`;
}

/**
 * An amount field of the count, read by the one rule of typed numbers: empty
 * is nothing there (0), 0 is a count, a sign or text that is no number is
 * told (null).
 */
function montoContado(id, que) {
  const r = revisarCifra(campo(id), que, { ...DINERO, cero: true });
  if (r.aviso) { avisoCifra(r.aviso, id); return null; }
  return r.n == null ? 0 : r.n;
}

/** Reads the float fields; null (after saying what is wrong) when one cannot be read. */
function leerFondo() {
  const usd = montoContado('cdFondoUsd', 'el fondo de caja');
  const ves = usd == null ? null : montoContado('cdFondoVes', 'el fondo de caja');
  if (usd == null || ves == null) return null;
  return { usd, ves };
}

function guardarFondo() {
  const dia = _cierreDia || localToday();
  const fondo = leerFondo();
  if (!fondo) return;
  registroParaEscribir(dia).fondo = fondo;
  save();
  sndPip();
  redibujarDesdeFuera();
  showNotice('Fondo guardado', `Fondo de caja del ${esc(fmtDate(dia))}: ${money(fondo.usd)} y ${bolivares(fondo.ves)}.`);
}

function cerrarDia() {
  const dia = _cierreDia || localToday();
  const fondo = leerFondo();
  if (!fondo) return;
  const contado = [];
  for (let i = 0; i < FORMAS_PAGO.length; i++) {
    const n = montoContado('cdCont' + i, 'lo contado en ' + FORMAS_PAGO[i]);
    if (n == null) return;
    contado.push({ pay: FORMAS_PAGO[i], cur: monedaDe(FORMAS_PAGO[i]), amount: n });
  }
  const caja = cajaDelDia(dia);
  const r = registroParaEscribir(dia);
  r.fondo = fondo;
  r.cierre = { at: Date.now(), tasa: S.tasa, esperado: esperadoConFondo(caja.lineas, fondo), contado, ventas: caja.ventas, pagos: caja.pagos };
  save();
  sndDing();
  render();
  const d = diferenciaTotal(r.cierre);
  showNotice('Día cerrado', `Diferencia total: <b>${money(d)}</b>${Math.abs(d) < TOLERANCIA ? ' (cuadra)' : ''}.`);
}

/** The lines of a close: expected, counted and difference, and the total. */
function filasCierre(c) {
  const contado = new Map(lista(c.contado).map((l) => [l.pay, num(l.amount)]));
  return lista(c.esperado).map((l) => {
    const hay = contado.get(l.pay) || 0;
    const d = hay - num(l.amount);
    return { pay: l.pay, cur: l.cur, esperado: num(l.amount), contado: hay, diferencia: d };
  });
}

/** "Sobra Bs. 2,00" / "Falta $ 1,00" / "Cuadra". */
function diferenciaTexto(cur, d) {
  if (Math.abs(d) < TOLERANCIA) return 'Cuadra';
  return (d > 0 ? 'Sobra ' : 'Falta ') + enSuMoneda(cur, Math.abs(d));
}

/** Sales and credit payments of a closed day that the close did not count, and those gone since. */
function despuesDelCierre(dia, c) {
  const contadas = new Set(lista(c.ventas).map(String));
  const pagosContados = new Set(lista(c.pagos).map(String));
  const delDiaCerrado = conFecha(S.sales, dia).filter((v) => v.date === dia);
  const nuevas = delDiaCerrado.filter((v) => !contadas.has(String(v.id)));
  const nuevosPagos = [];
  for (const f of lista(S.fiados)) {
    for (const p of lista(f && f.payments)) if (p && p.date === dia && !pagosContados.has(String(p.id))) nuevosPagos.push({ f, p });
  }
  const hoy = new Set(delDiaCerrado.map((v) => String(v.id)));
  const idas = [...contadas].filter((id) => !hoy.has(id)).length;
  const filas = nuevas.map((v) => `Venta de ${money(v.total)} (${esc(pagoTexto(v))}) a las ${esc(horaDe(v.id))}`)
    .concat(nuevosPagos.map(({ f, p }) => `Pago de fiado de ${esc(f.name)}: ${money(p.amount)} (${esc(p.pay)})`));
  if (idas) filas.push(`${idas} venta(s) contada(s) en el cierre ya no están: se anularon o eliminaron después`);
  return filas;
}

/** A closed day: its lines, the total, what came after, print and do again. */
function cierreHecho(dia, r, caja) {
  const c = r.cierre;
  const filas = filasCierre(c).map((l) => `<tr>
      <td>${esc(l.pay)}</td><td>${enSuMoneda(l.cur, l.esperado)}</td><td>${enSuMoneda(l.cur, l.contado)}</td>
      <td class="${Math.abs(l.diferencia) < TOLERANCIA ? 'ok' : 'warn'}">${esc(diferenciaTexto(l.cur, l.diferencia))}</td>
    </tr>`).join('');
  const total = diferenciaTotal(c);
  const fondo = fondoDe(r);
  const despues = despuesDelCierre(dia, c);
  return `<div class="panel cierreHecho">
    <h3>Día cerrado el ${esc(fmtDate(diaDeHora(c.at)))} a las ${esc(horaDe(c.at))}</h3>
    <div class="crTableWrap"><table class="crTable cierreTabla">
      <tr><th>Forma de pago</th><th>Esperado</th><th>Contado</th><th>Diferencia</th></tr>
      ${filas}
      <tr><td colspan="3"><b>Diferencia total</b></td><td class="${Math.abs(total) < TOLERANCIA ? 'ok' : 'warn'}"><b>${money(total)}</b></td></tr>
    </table></div>
    <p class="muted">Lo esperado incluye el fondo de caja: ${money(fondo.usd)} y ${bolivares(fondo.ves)}. Bolívares a dólares a ${esc(enCampo(c.tasa))} Bs. por $.</p>
    ${r.cierres > 1 ? `<p class="warn">Este día se cerró ${r.cierres} veces (en más de un equipo): se ve el último cierre.</p>` : ''}
    ${despues.length ? `<div class="cierreDespues"><b>Después del cierre:</b><ul>${despues.map((t) => `<li>${t}</li>`).join('')}</ul></div>` : ''}
    <div class="row">
      <button type="button" class="big dark" onclick="printCierreDia()">Imprimir cierre del día</button>
      <button type="button" class="big danger" onclick="rehacerCierre()">Hacer el cierre otra vez</button>
    </div>
  </div>`;
}

/** The local day of a point in time. */
function diaDeHora(ms) { const n = Number(ms); return n > 0 ? dayOf(new Date(n)) : ''; }

/** Undoing a close (a count typed wrong) needs the owner: the close is the day's word on the drawer. */
function rehacerCierre() {
  const dia = _cierreDia || localToday();
  askOwnerKey(() => {
    for (const r of registrosDelDia(dia)) delete r.cierre;
    save();
    render();
  }, 'Hacer el cierre otra vez');
}

function referenciasHTML(titulo, refs, vistas, vacio, clase = '') {
  const filas = refs.map((x) => {
    const ok = vistas.has(x.key);
    return `<tr class="${ok ? 'verificada' : 'sinVerificar'}">
      <td>${esc(fmtDate(x.date))} ${esc(x.hora)}</td><td>${esc(x.pay)}</td><td>${esc(x.bank || '—')}</td>
      <td>${esc(x.ref || 'sin referencia')}</td><td>${enSuMoneda(x.cur, x.amount)}</td><td>${esc(x.origen)}</td>
      <td><label class="verificar"><input type="checkbox"${ok ? ' checked' : ''} onchange="verificarReferencia(${jsArg(x.date)}, ${jsArg(x.key)}, this.checked)"> Verificado</label></td>
    </tr>`;
  }).join('');
  return `<div class="panel cierreRefs${clase}"><h3>${titulo}</h3>
    ${filas ? `<div class="crTableWrap"><table class="crTable">${filas}</table></div>` : `<p class="muted">${vacio}</p>`}</div>`;
}

/** Earlier days' references not ticked yet, highlighted; the newest 50 drawn. */
function pendientesHTML(pendientes, vistas) {
  if (!pendientes.length) return '';
  const titulo = `Sin verificar de días anteriores (${pendientes.length})`;
  return referenciasHTML(titulo, pendientes.slice(-50).reverse(), vistas, '', ' pendientes');
}

/** Ticks (or unticks) a reference as seen in the bank, in the record of its day. */
function verificarReferencia(dia, key, si) {
  for (const r of registrosDelDia(dia)) {
    if (Array.isArray(r.verificados)) r.verificados = r.verificados.filter((x) => !(x && mismoId(x.id, key)));
  }
  if (si) registroParaEscribir(dia).verificados.push({ id: String(key), at: Date.now() });
  save();
  // Ticking comes in the middle of the count: what was typed stays.
  redibujarDesdeFuera();
}

/** The closed days, newest first (a month of them). */
function cierresAnteriores() {
  const dias = [...new Set(lista(S.cierres).filter((r) => esObjeto(r) && esObjeto(r.cierre)).map((r) => String(r.date)))];
  const hechos = dias.sort().reverse().slice(0, 31).map(registroDelDia);
  if (!hechos.length) return '';
  const filas = hechos.map((r) => `<tr><td>${esc(fmtDate(r.date))}</td><td>${money(diferenciaTotal(r.cierre))}</td>
    <td><button type="button" class="soft" onclick="elegirDiaCierre(${jsArg(r.date)})">Ver</button></td></tr>`).join('');
  return `<div class="panel"><h3>Días cerrados</h3><div class="crTableWrap"><table class="crTable cierresLista">
    <tr><th>Día</th><th>Diferencia</th><th></th></tr>${filas}</table></div></div>`;
}

/** The close of the day on screen as a printed sheet. */
function printCierreDia() {
  const dia = _cierreDia || localToday();
  const r = registroDelDia(dia);
  const sheet = document.getElementById('printSheet');
  if (!sheet || !r || !esObjeto(r.cierre)) return;
  const c = r.cierre;
  const fondo = fondoDe(r);
  const vistas = referenciasVerificadas();
  const fila = (...celdas) => '<tr>' + celdas.map((x) => `<td>${x}</td>`).join('') + '</tr>';
  const lineas = filasCierre(c).map((l) => fila(esc(l.pay), enSuMoneda(l.cur, l.esperado), enSuMoneda(l.cur, l.contado), esc(diferenciaTexto(l.cur, l.diferencia))));
  const refs = cajaDelDia(dia).refs.map((x) => fila(esc(x.hora), esc(x.pay), esc(x.bank || '—'), esc(x.ref || 'sin referencia'),
    enSuMoneda(x.cur, x.amount), vistas.has(x.key) ? 'Verificado' : 'Sin verificar'));
  const despues = despuesDelCierre(dia, c);
  const src = logoSrc();
  sheet.innerHTML = `<div class="cierreSheet">
    ${src ? `<img src="${esc(src)}" alt="Tormelin Store">` : ''}
    <h1>Rarevor e zirezid Tormelin store C.A</h1>
    <h2>Cierre del día — ${esc(fmtDateLong(dia))}</h2>
    <table class="cierreResumen">
      <tr><th>Forma de pago</th><th>Esperado</th><th>Contado</th><th>Diferencia</th></tr>
      ${lineas.join('')}
      <tr><td colspan="3"><b>Diferencia total</b></td><td><b>${money(diferenciaTotal(c))}</b></td></tr>
    </table>
    <p>Fondo de caja: ${money(fondo.usd)} y ${bolivares(fondo.ves)} · Tasa ${esc(enCampo(c.tasa))} · Cerrado el ${esc(fmtDate(diaDeHora(c.at)))} a las ${esc(horaDe(c.at))}</p>
    <h3>Pago Móvil y transferencias</h3>
    <table>${refs.join('') || '<tr><td>Sin Pago Móvil ni transferencias.</td></tr>'}</table>
    ${despues.length ? `<h3>Después del cierre</h3><table>${despues.map((t) => fila(t)).join('')}</table>` : ''}
  </div>`;
  sndBoom();
  setTimeout(() => { try { window.print(); } catch (e) { /* no print dialog here */ } }, 350);
}

/** "Cierre del día" in Inicio and Reportes: today's close. */
function abrirCierreDia() {
  _cierreDia = '';
  go('Cierre');
}

/**
 * What came in per way of paying, for the month's close: in dollars like the
 * rest of it (each part at its own rate), so the lines add up to "Vendido y cobrado".
 */
function porFormaHTML(clave) {
  const filas = cajaDelDia(clave).lineas.map((l) => `<tr><td>${esc(l.pay)}</td><td>${money(l.usd)}</td></tr>`).join('');
  return `<table class="porForma">${filas}</table>`;
}
