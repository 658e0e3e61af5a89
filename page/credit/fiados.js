// Sales on credit ("fiados"): the debt is kept in dollars; every bolívar
// figure beside it is worked out at the current rate when it is shown.

var _fiadoTest = false;

function fiadoFind(id) { return (S.fiados || []).find((f) => mismoId(f.id, id)); }

function fiadoPaid(f) {
  return (f.payments || []).reduce((t, p) => t + num(p && p.amount), 0);
}

function fiadoBalance(f) {
  if (!f || f.settled === true) return 0;
  return Math.max(0, roundDec(num(f.total) - fiadoPaid(f), 2));
}

function fiadoPendingTotal() {
  return (S.fiados || []).reduce((t, f) => t + fiadoBalance(f), 0);
}

/** Credit payments received from day `from` to day `to`, both included (YYYY-MM-DD). */
function fiadoPaymentsBetween(from, to) {
  let t = 0;
  for (const f of lista(S.fiados)) {
    for (const p of lista(f && f.payments)) {
      const d = String(p && p.date || '');
      if (d >= from && d <= to) t += num(p.amount);
    }
  }
  return t;
}

// Whole days between two day texts, both read at local noon so a clock change
// cannot shift the count.
function fiadoDaysBetween(from, to) {
  return Math.round((noonOf(to).getTime() - noonOf(from).getTime()) / 86400000);
}

function fiadoDueText(f) {
  if (fiadoBalance(f) <= 0) return '<span class="ok">Pagado</span>';
  const today = localToday();
  const pay = String(f.payDate || '');
  if (pay === today) return '<b class="due">VENCE HOY</b>';
  if (pay && pay < today) {
    const n = fiadoDaysBetween(pay, today);
    return `<b class="due">VENCIDO hace ${n} ${n === 1 ? 'día' : 'días'}</b>`;
  }
  return 'Paga el ' + esc(fmtDateLong(pay));
}

function waNumber(phone) {
  let d = String(phone || '').replace(/\D/g, '');
  if (d.startsWith('0')) d = '58' + d.slice(1);
  else if (d && !d.startsWith('58')) d = '58' + d;
  return d;
}

/** What the chat reminder says of the pay date, as seen on the day it is sent. */
function fiadoPayDateText(f) {
  const hoy = localToday();
  if (!f.payDate || f.payDate === hoy) return 'Hoy es el día de pago.';
  return f.payDate > hoy ? `Tu día de pago es el ${fmtDateLong(f.payDate)}.` : `Tu pago venció el ${fmtDateLong(f.payDate)}.`;
}

function waFiadoLink(f) {
  const msg = `Hola ${f.name}, te recordamos tu fiado de ${money(fiadoBalance(f))} en Rarevor e zirezid Tormelin store C.A. ${fiadoPayDateText(f)} ¡Gracias!`;
  return `${chatBase()}/${waNumber(f.phone)}?text=${encodeURIComponent(msg)}`;
}

function fiadoCallLink(f) {
  return 'tel:' + String(f.phone || '').replace(/[^\d+]/g, '');
}

function fiadoItemsText(items) {
  return (items || []).map((l) => `${esc(l.name)} (${esc(l.label)})`).join(', ');
}

/* ---------- the credit form, opened from COBRAR ---------- */

function openFiadoForm(total) {
  _fiadoTest = false;
  const today = localToday();
  const payDay = addDaysStr(today, 7);
  openModal(`<div class="crDialog">
    ${crLogo()}
    <h2>Fiado</h2>
    <p>${fiadoItemsText(S.cart)}</p>
    <p class="total">Total fiado: ${money(total)}</p>
    <div class="fiadoNote">El fiado se guarda en dólares, para que la deuda no se devalúe. Al pagar en bolívares se saca la cuenta a la tasa del día de pago.</div>
    <form onsubmit="saveFiado(event)">
      <label>Nombre de quien agarra el fiado
        <input id="fiName" type="text" required placeholder="Nombre de la persona"></label>
      <label>Número de teléfono · Venezuela +58
        <input id="fiPhone" type="tel" required placeholder="0412-0000000" oninput="avisoLimiteFiado(${jsArg(total)})"></label>
      <div id="fiLimite" class="fiLimite"></div>
      <label>Día que pidió el fiado
        <input id="fiDate" type="date" required value="${esc(today)}" onchange="fiadoDateLong('fiDate')" oninput="fiadoDateLong('fiDate')"></label>
      <div id="fiDateLong" class="muted">${esc(fmtDateLong(today))}</div>
      <label>Día que va a pagar
        <input id="fiPayDate" type="date" required value="${esc(payDay)}" onchange="fiadoDateLong('fiPayDate')" oninput="fiadoDateLong('fiPayDate')"></label>
      <div id="fiPayDateLong" class="muted">${esc(fmtDateLong(payDay))}</div>
      <button type="button" id="fiTestBtn" class="big soft" onclick="toggleFiadoTest()">Probar recordatorio en 1 minuto</button>
      <div class="crButtons">
        <button type="submit" class="big gold">Guardar fiado</button>
        <button type="button" class="big soft" onclick="closeModal()">Cancelar</button>
      </div>
    </form>
  </div>`);
  enfocarAlAbrir('fiName');
}

function fiadoDateLong(fieldId) {
  const f = /** @type {HTMLInputElement|null} */ (document.getElementById(fieldId));
  const out = document.getElementById(fieldId + 'Long');
  if (f && out) out.textContent = fmtDateLong(f.value);
}

function toggleFiadoTest() {
  _fiadoTest = !_fiadoTest;
  const b = document.getElementById('fiTestBtn');
  if (b) b.textContent = _fiadoTest ? '✓ Recordatorio de prueba en 1 minuto' : 'Probar recordatorio en 1 minuto';
}

function saveFiado(e) {
  if (e && e.preventDefault) e.preventDefault();
  const val = campo;
  const lines = S.cart || [];
  const total = lines.reduce((t, l) => t + num(l.subtotal), 0);
  const now = Date.now();
  const f = {
    id: newId(),
    name: val('fiName').trim(),
    phone: val('fiPhone').trim(),
    date: val('fiDate'),
    payDate: val('fiPayDate'),
    items: JSON.parse(JSON.stringify(lines)),
    total,
    payments: [],
    testAt: _fiadoTest ? now + 60000 : null,
  };
  heredarLimite(f);
  const sobre = fiadoSobreLimite(f);
  if (sobre) pedirClaveLimite(f, sobre, () => guardarFiado(f));
  else guardarFiado(f);
}

/** Books a credit sale built by the form: stock out, the record in, the cart emptied. */
function guardarFiado(f) {
  const lines = S.cart || [];
  const total = f.total;
  moverStock(f.items, -1);
  if (!Array.isArray(S.fiados)) S.fiados = [];
  S.fiados.push(f);
  // Empty the same list the page's cart points at, then one save of everything.
  lines.length = 0;
  cart.length = 0;
  saveCart();
  sndPip();
  render();
  scheduleTestReminders();
  showNotice('Fiado guardado',
    `<p>${esc(f.name)} debe ${money(total)} en dólares.</p>` +
    `<p>Teléfono: +58 ${esc(f.phone)}</p>` +
    `<p>Va a pagar el ${esc(fmtDateLong(f.payDate))}.</p>`);
}

/* ---------- the section "Fiados" ---------- */

function fiadoCardHTML(f) {
  const bal = fiadoBalance(f);
  const paid = fiadoPaid(f);
  const payments = f.payments || [];
  const items = (f.items || []).map((l) => `<div>${esc(l.name)} (${esc(l.label)}) — ${money(l.subtotal)}</div>`).join('');
  const pays = payments.length
    ? `<div class="fiadoPays"><b>Pagos: </b>${payments.map((p) =>
      `<div>${esc(fmtDate(p.date))} · ${money(p.amount)} · ${esc(p.pay)}${p.ref ? ' · Ref. ' + esc(p.ref) : ''}</div>`).join('')}</div>`
    : '';
  return `<div class="card fiadoCard${bal > 0 ? '' : ' paid'}">
    <h3>${esc(f.name)}</h3>
    <div>Teléfono: +58 ${esc(f.phone)}</div>
    <div class="fiadoItems">${items}</div>
    <div>Total en dólares: <b>${money(f.total)}</b></div>
    ${paid > 0 ? `<div>Abonado: ${money(paid)}</div>` : ''}
    ${bal > 0
      ? `<div class="price">Debe: ${money(bal)} · hoy en bolívares ${bs(bal)}</div>`
      : '<div class="ok"><b>Pagado completo</b></div>'}
    <div>Pidió el fiado: ${esc(fmtDateLong(f.date))}</div>
    <div>Va a pagar: ${esc(fmtDateLong(f.payDate))}</div>
    <div>${fiadoDueText(f)}</div>
    ${pays}
    <div class="row crButtons">
      <a class="big dark" href="${esc(fiadoCallLink(f))}">Llamar</a>
      <a class="big green" href="${esc(waFiadoLink(f))}" target="_blank" rel="noopener">Enviar recordatorio por WhatsApp</a>
      ${bal > 0 ? `<button class="big gold" onclick="abonoForm(${jsArg(f.id)}, false)">Abonar una parte</button>
      <button class="big green" onclick="abonoForm(${jsArg(f.id)}, true)">Marcar pagado</button>` : ''}
      <button class="big danger" onclick="eliminarFiado(${jsArg(f.id)})">Eliminar</button>
    </div>
  </div>`;
}

// Open debts first, then paid ones; each group by pay day, equal days keeping
// the order in which they were saved.
function fiadosOrdered() {
  return (S.fiados || [])
    .map((f, i) => ({ f, i, open: fiadoBalance(f) > 0 ? 0 : 1, key: String(f.payDate || '') }))
    .sort((a, b) => a.open - b.open || (a.key < b.key ? -1 : a.key > b.key ? 1 : 0) || a.i - b.i)
    .map((x) => x.f);
}

function vFiados() {
  const pending = fiadoPendingTotal();
  const list = S.fiados || [];
  const tarjetas = pagina('fiados', fiadosOrdered(), fiadoCardHTML);
  return `<h2>Fiados</h2>
    ${fiadoReminderHTML()}
    <div class="card fiadoSummary">
      <h3>Fiado pendiente en dólares</h3>
      <div class="total">${money(pending)}</div>
      <div class="muted">Hoy en bolívares: ${bs(pending)}</div>
    </div>
    ${deudasPanel()}
    ${list.length
      ? `<div class="fiadoList">${tarjetas.filas}</div>${tarjetas.mas}`
      : '<div class="panel">Todavía no hay fiados. En Ventas, al cobrar, elige Fiado.</div>'}`;
}

/* ---------- payments ---------- */

function abonoForm(id, full) {
  const f = fiadoFind(id);
  if (!f) return;
  const bal = fiadoBalance(f);
  openModal(`<div class="crDialog">
    ${crLogo()}
    <h2>${full ? 'Marcar pagado' : 'Abonar una parte'}</h2>
    <p>${esc(f.name)} debe ${money(bal)} en dólares.<br>Hoy a la tasa del Banco Central son ${bs(bal)}.</p>
    <form onsubmit="saveAbono(event, ${jsArg(f.id)})">
      <label>Monto que pagó en dólares
        <input id="abAmount" ${DECIMAL} required
          ${full ? `value="${esc(enCampo(bal))}"` : 'placeholder="Monto"'} oninput="abonoBs()"></label>
      <div id="abBs" class="muted">En bolívares hoy: ${bs(full ? bal : 0)}</div>
      <label>Forma de pago
        <select id="abPay" onchange="abonoPayChanged()">
          ${FORMAS_PAGO.map((w) => `<option>${esc(w)}</option>`).join('')}
        </select></label>
      <div id="abRefRow" style="display:none">${camposReferencia('abRef', 'abBank')}</div>
      <label>Día del pago
        <input id="abDate" type="date" required value="${esc(localToday())}"></label>
      <div class="crButtons">
        <button type="submit" class="big green">${full ? 'Marcar pagado' : 'Guardar abono'}</button>
        <button type="button" class="big soft" onclick="closeModal()">Cancelar</button>
      </div>
    </form>
  </div>`);
}

function abonoBs() {
  const f = /** @type {HTMLInputElement|null} */ (document.getElementById('abAmount'));
  const out = document.getElementById('abBs');
  if (f && out) out.textContent = 'En bolívares hoy: ' + bs(leerNumero(f.value, DINERO) || 0);
}

function abonoPayChanged() {
  const way = /** @type {HTMLSelectElement} */ (document.getElementById('abPay')).value;
  const row = document.getElementById('abRefRow');
  if (row) row.style.display = pideReferencia(way) ? '' : 'none';
}

function saveAbono(e, id) {
  if (e && e.preventDefault) e.preventDefault();
  const f = fiadoFind(id);
  if (!f) return;
  const val = campo;
  const tecleado = cifraCampo('abAmount', 'el monto', DINERO);
  if (tecleado == null) return;
  const amount = Math.min(tecleado, fiadoBalance(f));
  if (!(amount > 0)) return;
  const way = val('abPay') || FORMAS_PAGO[0];
  const day = val('abDate') || localToday();
  const ref = val('abRef').trim();
  const banco = pideReferencia(way) ? val('abBank') : '';
  revisarReferencias([ref], () => guardarAbono(f, { id: newId(), date: day, amount, pay: way, ref, tasa: S.tasa, ...(banco ? { bank: banco } : {}) }));
}

function guardarAbono(f, pago) {
  const { amount, pay: way, ref } = pago;
  if (!Array.isArray(f.payments)) f.payments = [];
  f.payments.push(pago);
  const left = fiadoBalance(f);
  save();
  sndCoins();
  render();
  showNotice(left > 0 ? 'Abono guardado' : 'Fiado pagado',
    `<p>${esc(f.name)} pagó ${money(amount)} en ${esc(way)}${ref ? '<br>Referencia: ' + esc(ref) : ''}.</p>` +
    `<p>${left > 0 ? `Todavía debe ${money(left)}.` : 'Ya no debe nada.'}</p>`);
}

/* ---------- deleting and annulling ---------- */

function eliminarFiado(id) {
  const f = fiadoFind(id);
  if (!f) return;
  const cual = `el fiado de «${esc(f.name)}» de ${money(f.total)}`;
  askOwnerKey(() => {
    const volver = quitarDeLista('fiados', f);
    save();
    render();
    ofrecerDeshacer(`Se eliminó ${cual}.`, volver);
  }, 'Eliminar fiado', { pregunta: `¿Eliminar ${cual}?` });
}

function anularPagoFiado(fid, pid) {
  const f = fiadoFind(fid);
  if (!f) return;
  openModal(`<div class="crDialog crCentered">
    ${crLogo()}
    <h2>Anular pago de fiado</h2>
    <p>¿Qué pasa con la deuda de ${esc(f.name)}?</p>
    <button class="big green" onclick="confirmAnularPagoFiado(${jsArg(fid)}, ${jsArg(pid)}, true)">Ya pagó, no debe nada</button>
    <button class="big gold" onclick="confirmAnularPagoFiado(${jsArg(fid)}, ${jsArg(pid)}, false)">Todavía debe, sigue pendiente</button>
    <button class="big soft" onclick="closeModal()">Cancelar</button>
  </div>`);
}

function confirmAnularPagoFiado(fid, pid, yaPago) {
  const f = fiadoFind(fid);
  if (!f) return;
  f.payments = (f.payments || []).filter((p) => !mismoId(p.id, pid));
  f.settled = !!yaPago;
  f.pauseUntil = null;
  save();
  closeModal();
  sndPip();
  render();
  showNotice('Pago anulado', yaPago
    ? 'Ya pagó, no debe nada. No vuelve a recordar.'
    : 'Todavía debe, sigue pendiente y volverá el recordatorio.');
}

function eliminarPagoFiado(fid, pid) {
  const f = fiadoFind(fid);
  const pago = f && lista(f.payments).find((p) => p && mismoId(p.id, pid));
  if (!pago) return;
  const cual = `el pago de ${money(pago.amount)} del ${esc(fmtDate(pago.date))} del fiado de «${esc(f.name)}»`;
  askOwnerKey(() => {
    const f = fiadoFind(fid);
    const pagos = lista(f && f.payments), i = pagos.findIndex((p) => p && mismoId(p.id, pid));
    if (!f || i < 0) return;
    const pago = pagos[i], saldado = f.settled;
    f.payments = pagos.filter((p) => p !== pago);
    f.settled = false;
    save();
    render();
    ofrecerDeshacer(`Se eliminó ${cual}.`, () => {
      if (!Array.isArray(f.payments) || f.payments.includes(pago)) return;
      f.payments.splice(Math.min(i, f.payments.length), 0, pago);
      f.settled = saldado;
    });
  }, 'Eliminar pago de fiado', { pregunta: `¿Eliminar ${cual}?` });
}
