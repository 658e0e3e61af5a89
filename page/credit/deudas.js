// Debts by customer: the open credit grouped by age, a credit limit per
// customer, and each customer's statement, printed or sent by chat.
//
// There is no customer record: a customer is the credit sales that share a
// telephone (its chat number), or a name when they carry no telephone. The
// limit (`creditLimit`, dollars; null for none) is written on every credit
// sale of the customer and copied into each new one, so it travels with
// them through backups and the cloud like any of their fields, and outlives
// the deletion of any one of them. The newest credit sale carrying the field
// holds the customer's limit.

/** The age groups of an open debt, in days since the credit was taken. */
const GRUPOS_EDAD = [
  { titulo: '0 a 7 días', hasta: 7 },
  { titulo: '8 a 30 días', hasta: 30 },
  { titulo: 'Más de 30 días', hasta: Infinity },
];

/** How many customers who owe nothing the panel lists, those seen last. */
const SIN_DEUDA_VISIBLES = 30;

/** Who a credit sale belongs to. @param {{name?: unknown, phone?: unknown}} f */
function clienteClave(f) {
  const tel = waNumber(f && f.phone);
  return tel ? 'tel:' + tel : 'nombre:' + String((f && f.name) || '').trim().toLowerCase();
}

/** Days since a credit sale was taken (0 for one dated ahead). */
function edadFiado(f, hoy) { return Math.max(0, fiadoDaysBetween(String(f.date || hoy), hoy)); }

/**
 * The customers, each with its credit sales in stored order, its balance and
 * its limit; the largest debts first, equal ones by name.
 * @returns {{clave: string, name: string, phone: string, fiados: any[], saldo: number, limite: number|null}[]}
 */
function clientesFiado() {
  const m = new Map();
  for (const f of lista(S.fiados)) {
    if (!f) continue;
    const k = clienteClave(f);
    let c = m.get(k);
    if (!c) m.set(k, c = { clave: k, name: '', phone: '', fiados: [], saldo: 0, limite: null, limiteId: -Infinity });
    c.fiados.push(f);
    // The newest credit sale names and reaches the customer.
    c.name = String(f.name || '');
    c.phone = String(f.phone || '');
    c.saldo = roundDec(c.saldo + fiadoBalance(f), 2);
    if ('creditLimit' in f && num(f.id) >= c.limiteId) {
      c.limiteId = num(f.id);
      c.limite = typeof f.creditLimit === 'number' && f.creditLimit >= 0 ? f.creditLimit : null;
    }
  }
  return [...m.values()].map(({ limiteId, ...c }) => c)
    .sort((a, b) => b.saldo - a.saldo || (a.name.toLowerCase() < b.name.toLowerCase() ? -1 : 1));
}

function clientePorClave(clave) { return clientesFiado().find((c) => c.clave === clave) || null; }

/**
 * The open debts in their age groups at a day.
 * @param {string} [hoy] @returns {{titulo: string, total: number, fiados: any[]}[]}
 */
function deudasPorEdad(hoy) {
  const dia = hoy || localToday();
  const grupos = GRUPOS_EDAD.map((g) => ({ titulo: g.titulo, total: 0, fiados: /** @type {any[]} */ ([]) }));
  for (const f of lista(S.fiados)) {
    const saldo = f ? fiadoBalance(f) : 0;
    if (!(saldo > 0)) continue;
    const edad = edadFiado(f, dia);
    const g = grupos[GRUPOS_EDAD.findIndex((x) => edad <= x.hasta)];
    g.total += saldo;
    g.fiados.push(f);
  }
  return grupos;
}

/** The panel of "Fiados": the age groups, then every customer with what they owe and their limit. */
function deudasPanel() {
  const grupos = deudasPorEdad();
  const clientes = clientesFiado();
  const fila = (c) => `<tr>
      <td><b>${esc(c.name)}</b>${c.phone ? `<div class="muted">+58 ${esc(c.phone)}</div>` : ''}</td>
      <td class="price">${c.saldo > 0 ? `<span class="warn">Debe ${money(c.saldo)}</span>` : '<span class="ok">No debe</span>'}</td>
      <td>${c.limite == null ? '<span class="muted">Sin límite</span>' : 'Límite ' + money(c.limite)}</td>
      <td class="deuActs">
        ${c.saldo > 0 ? `<button class="big dark" onclick="estadoCuenta(${jsArg(c.clave)})">Estado de cuenta</button>` : ''}
        <button class="big soft" onclick="limiteForm(${jsArg(c.clave)})">Límite</button></td>
    </tr>`;
  const conDeuda = clientes.filter((c) => c.saldo > 0);
  // Years of customers who paid: the ones seen last, a screenful of them.
  const reciente = (c) => Math.max(...c.fiados.map((f) => num(f.id)));
  const sinDeuda = clientes.filter((c) => !(c.saldo > 0)).sort((a, b) => reciente(b) - reciente(a));
  if (!clientes.length) return '';
  return `<div class="panel deuPanel">
    <h3>Deudas por antigüedad</h3>
    <div class="deuGrupos">${grupos.map((g) => `<div class="card deuGrupo">
      <h4>${esc(g.titulo)}</h4><div class="cardFig">${money(g.total)}</div><div class="muted">${g.fiados.length} fiado(s)</div></div>`).join('')}</div>
    <p class="muted">Días desde que se llevó el fiado. Un fiado sobre el límite del cliente pide la clave de la dueña.</p>
    <div class="crTableWrap"><table class="crTable deuTabla"><tbody>${conDeuda.map(fila).join('') ||
      '<tr><td class="muted">Nadie debe nada.</td></tr>'}</tbody></table></div>
    ${sinDeuda.length ? `<details class="deuSin"><summary>Clientes sin deuda (${sinDeuda.length})</summary>
      <div class="crTableWrap"><table class="crTable deuTabla"><tbody>${sinDeuda.slice(0, SIN_DEUDA_VISIBLES).map(fila).join('')}</tbody></table></div>
      ${sinDeuda.length > SIN_DEUDA_VISIBLES ? `<p class="muted">Y ${sinDeuda.length - SIN_DEUDA_VISIBLES} más que no han fiado hace tiempo.</p>` : ''}</details>` : ''}
  </div>`;
}

/* ---------- the limit ---------- */

/** A new credit sale takes its customer's limit. */
function heredarLimite(f) {
  const c = clientePorClave(clienteClave(f));
  if (c && c.fiados.some((x) => 'creditLimit' in x)) f.creditLimit = c.limite;
}

/**
 * What a new credit sale would leave its customer owing, when that passes
 * their limit; null when it does not (or there is no limit).
 * @param {any} f the credit sale not yet saved
 * @returns {{limite: number, debe: number, total: number}|null}
 */
function fiadoSobreLimite(f) {
  const c = clientePorClave(clienteClave(f));
  if (!c || c.limite == null) return null;
  const total = roundDec(c.saldo + num(f.total), 2);
  return total > c.limite ? { limite: c.limite, debe: c.saldo, total } : null;
}

/** Asks the owner's key for a credit sale over its customer's limit, then runs `guardar`. */
function pedirClaveLimite(f, sobre, guardar) {
  showConfirm('Fiado sobre el límite',
    `${esc(f.name)} debe ${money(sobre.debe)} y su límite es ${money(sobre.limite)}. ` +
    `Con este fiado de ${money(f.total)} quedaría debiendo ${money(sobre.total)}.<br>Para fiarle más hace falta la clave de la dueña.`,
    'Pedir la clave', () => askOwnerKey(guardar, 'Fiado sobre el límite', 'Para fiar por encima del límite se necesita la clave de la dueña.'));
}

/** Under the credit form's telephone: what that customer owes and their limit, as it is typed. */
function avisoLimiteFiado(total) {
  const out = document.getElementById('fiLimite');
  if (!out) return;
  const c = waNumber(campo('fiPhone')) ? clientePorClave(clienteClave({ phone: campo('fiPhone') })) : null;
  if (!c) { out.innerHTML = ''; return; }
  const pasa = c.limite != null && roundDec(c.saldo + num(total), 2) > c.limite;
  out.innerHTML = `${esc(c.name)} debe ${money(c.saldo)}` + (c.limite == null ? ' · sin límite' : ` · límite ${money(c.limite)}`) +
    (pasa ? '<br><b class="due">Con este fiado pasa el límite: hará falta la clave de la dueña.</b>' : '');
}

function limiteForm(clave) {
  const c = clientePorClave(clave);
  if (!c) return;
  openModal(`<div class="crDialog">
    ${crLogo()}
    <h2>Límite de crédito</h2>
    <p><b>${esc(c.name)}</b>${c.phone ? ' · +58 ' + esc(c.phone) : ''}<br>Debe ${money(c.saldo)}.</p>
    <form onsubmit="guardarLimite(event, ${jsArg(c.clave)})">
      <label>Límite en dólares (vacío: sin límite)
        <input id="limMonto" ${DECIMAL} placeholder="Sin límite" value="${c.limite == null ? '' : esc(enCampo(c.limite))}"></label>
      <p class="muted">Un fiado que pase el límite pide la clave de la dueña. Cambiar el límite también.</p>
      <div class="crButtons">
        <button type="submit" class="big green">Guardar límite</button>
        <button type="button" class="big soft" onclick="closeModal()">Cancelar</button>
      </div>
    </form>
  </div>`);
  enfocarAlAbrir('limMonto');
}

function guardarLimite(e, clave) {
  if (e && e.preventDefault) e.preventDefault();
  // Empty: no limit; 0: no credit at all; a sign is refused beside the field.
  const leido = revisarCifra(campo('limMonto'), 'el límite', { ...DINERO, cero: true });
  if (leido.aviso) { avisoCifra(leido.aviso, 'limMonto'); return; }
  const limite = leido.n;
  askOwnerKey(() => {
    const c = clientePorClave(clave);
    if (!c) return;
    for (const f of c.fiados) f.creditLimit = limite;
    save();
    sndPip();
    closeModal();
    render();
    showNotice('Límite guardado', limite == null
      ? `${esc(c.name)} no tiene límite de crédito.`
      : `El límite de crédito de ${esc(c.name)} es ${money(limite)}.`);
  }, 'Límite de crédito', 'Para cambiar un límite de crédito se necesita la clave de la dueña.');
}

/* ---------- the statement ---------- */

/** The customer's open credit sales, oldest first, each with its payments. */
function estadoFilas(c) {
  return c.fiados.filter((f) => fiadoBalance(f) > 0)
    .map((f, i) => ({ f, i })).sort((a, b) => (String(a.f.date) < String(b.f.date) ? -1 : String(a.f.date) > String(b.f.date) ? 1 : a.i - b.i))
    .map((x) => x.f);
}

/** The statement as a table: every open credit sale, its payments and what is left of it. */
function estadoTabla(c) {
  const filas = estadoFilas(c).map((f) => {
    const pagos = lista(f.payments).filter(Boolean).map((p) => `<tr class="estPago">
        <td>${esc(fmtDate(p.date))}</td><td>Abono · ${esc(p.pay)}${p.ref ? ' · Ref. ' + esc(p.ref) : ''}</td><td class="price">${money(-num(p.amount))}</td></tr>`).join('');
    return `<tr class="estFiado"><td>${esc(fmtDate(f.date))}</td><td>Fiado: ${fiadoItemsText(f.items)}</td><td class="price">${money(f.total)}</td></tr>
      ${pagos}
      <tr class="estSaldo"><td></td><td>Queda de este fiado</td><td class="price"><b>${money(fiadoBalance(f))}</b></td></tr>`;
  }).join('');
  return `<table class="crTable estTabla"><tbody>${filas}
    <tr class="estTotal"><td></td><td><b>Total que debe</b></td><td class="price"><b>${money(c.saldo)}</b></td></tr></tbody></table>`;
}

function estadoCuenta(clave) {
  const c = clientePorClave(clave);
  if (!c) return;
  openModal(`<div class="crDialog estBox">
    ${crLogo()}
    <h2>Estado de cuenta</h2>
    <p><b>${esc(c.name)}</b>${c.phone ? ' · +58 ' + esc(c.phone) : ''}<br>Al ${esc(fmtDateLong(localToday()))}</p>
    <div class="crTableWrap">${estadoTabla(c)}</div>
    <p class="muted">Hoy en bolívares: ${bs(c.saldo)}</p>
    <div class="crButtons">
      <button class="big dark" onclick="imprimirEstadoCuenta(${jsArg(c.clave)})">Imprimir</button>
      ${c.phone ? `<a class="big green" href="${esc(waEstadoLink(c))}" target="_blank" rel="noopener">Enviar por WhatsApp</a>` : ''}
      <button class="big soft" onclick="closeModal()">Cerrar</button>
    </div>
  </div>`);
}

/** The statement as a chat message. */
function estadoMensaje(c) {
  const lineas = [`Hola ${c.name}, este es tu estado de cuenta en Rarevor e zirezid Tormelin store C.A al ${fmtDate(localToday())}:`];
  for (const f of estadoFilas(c)) {
    lineas.push(`${fmtDate(f.date)} · Fiado ${money(f.total)}`);
    for (const p of lista(f.payments).filter(Boolean)) lineas.push(`  ${fmtDate(p.date)} · Abono ${money(p.amount)}`);
    lineas.push(`  Queda: ${money(fiadoBalance(f))}`);
  }
  lineas.push(`Total que debes: ${money(c.saldo)}. ¡Gracias!`);
  return lineas.join('\n');
}

function waEstadoLink(c) {
  return `${chatBase()}/${waNumber(c.phone)}?text=${encodeURIComponent(estadoMensaje(c))}`;
}

function imprimirEstadoCuenta(clave) {
  const c = clientePorClave(clave);
  const sheet = document.getElementById('printSheet');
  if (!c || !sheet) return;
  const src = logoSrc();
  sheet.innerHTML = `<div class="estSheet">
    ${src ? `<img src="${esc(src)}" alt="Tormelin Store">` : ''}
    <h1>Rarevor e zirezid Tormelin store C.A</h1>
    <h2>Estado de cuenta</h2>
    <p>${esc(c.name)}${c.phone ? ' · +58 ' + esc(c.phone) : ''}<br>Al ${esc(fmtDateLong(localToday()))}</p>
    ${estadoTabla(c)}
  </div>`;
  sndBoom();
  setTimeout(() => { try { window.print(); } catch (e) { /* no print dialog here */ } }, 350);
}
