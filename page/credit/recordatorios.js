// Reminders: banners of what is due, and the alarm that rings a bell, speaks
// and offers to record the payment or put the reminder off until tomorrow.
// A debt is due from its pay day on; a supplier invoice from two days before.

/** True while a pair of testOnOpen announcements is waiting to ring. */
var _testOnOpenPending = false;
/** Due records that have rung since the app screen was entered ('f' + id, 's' + id). */
var _rungThisEntry = new Set();

/** @param {{pauseUntil?: string|null}} r */
function reminderPaused(r) {
  return !!r.pauseUntil && String(r.pauseUntil) > localToday();
}

/** Stable sort by pay day, as text. */
function byPayDate(list) {
  return list.map((r, i) => ({ r, i, k: String(r.payDate) }))
    .sort((a, b) => (a.k < b.k ? -1 : a.k > b.k ? 1 : a.i - b.i))
    .map((x) => x.r);
}

/** Credit sales with a balance whose pay day is today or past; pauses do not matter here. */
function dueFiados() {
  const hoy = localToday();
  return byPayDate(lista(S.fiados).filter((f) => f && f.payDate && String(f.payDate) <= hoy && fiadoBalance(f) > 0));
}

/** Unpaid invoices to pay within two days or overdue, unless put off until a later day. */
function dueSupplierInvoices() {
  const limite = addDaysStr(localToday(), 2);
  return byPayDate(lista(S.supplierInvoices).filter((i) =>
    i && !i.paid && i.payDate && String(i.payDate) <= limite && !reminderPaused(i)));
}

function fiadoReminderHTML() {
  const due = dueFiados();
  if (!due.length) return '';
  return `<div class="banner reminderBanner"><h3>Recordatorio de fiado</h3>
    ${due.map((f) => `<div class="reminderLine"><b>${esc(f.name)}</b> debe <b>${money(fiadoBalance(f))}</b> · ${esc(f.phone)} · ${fiadoDueText(f)}</div>`).join('')}
    <button class="big danger" onclick="go('Fiados')">Ver fiados</button></div>`;
}

function supplierReminderHTML() {
  const due = dueSupplierInvoices();
  if (!due.length) return '';
  return `<div class="banner reminderBanner"><h3>Recordatorio de proveedores</h3>
    ${due.map((i) => `<div class="reminderLine"><b>${esc(i.name)}</b> · ${money(i.total)} · paga el ${esc(fmtDateLong(i.payDate))}</div>`).join('')}
    <button class="big danger" onclick="go('Proveedores')">Ver proveedores</button></div>`;
}

/** A test time that is set and has come. */
function testDue(r, ahora) {
  return !!r.testAt && Number(r.testAt) <= ahora;
}

/** Called by entering the app screen: every due record may ring once again. */
function newReminderEntry() {
  _rungThisEntry = new Set();
}

/**
 * The alarm: picks at most one reminder, rings and shows its dialog.
 * A dialog that is open keeps its place (and what was typed in it): the alarm
 * then waits and runs when that dialog closes.
 * @param {'faltan'|'hoy'} [fromTest] the announcements of a testOnOpen invoice
 */
function checkReminders(fromTest) {
  const app = document.getElementById('app');
  if (!app || app.style.display === 'none') return;
  if (dialogOpen()) {
    // Each waiting run shows at most one alarm when its turn comes; a test
    // already shown and a due record already rung are not shown twice.
    whenNoDialog(() => checkReminders(fromTest));
    return;
  }
  const ahora = Date.now();
  // The plain alarm (entry and test timers) rings a due record once per entry;
  // a timer's second run after its test must not ring the entry's reminder again.
  const otraVez = (r, k) => !!fromTest || !_rungThisEntry.has(k + r.id);

  let f = lista(S.fiados).find((x) => x && testDue(x, ahora) && fiadoBalance(x) > 0);
  if (f) {
    f.testAt = null;
    save();
  } else {
    f = dueFiados().find((x) => !reminderPaused(x) && otraVez(x, 'f'));
    if (f) _rungThisEntry.add('f' + f.id);
  }
  if (f) {
    const saldo = money(fiadoBalance(f));
    bellVoice(`Recordatorio de fiado de ${f.name}. ${f.name} debe ${saldo}. Hoy es el día de pago.`);
    fiadoAlarm(f);
    return;
  }

  let inv = lista(S.supplierInvoices).find((x) => x && !x.paid && (testDue(x, ahora) || (fromTest && x.testOnOpen === true)));
  if (!inv) {
    inv = dueSupplierInvoices().find((x) => otraVez(x, 's'));
    if (inv) _rungThisEntry.add('s' + inv.id);
  }
  if (!inv) return;
  if (inv.testAt) {
    inv.testAt = null;
    save();
  }
  if (fromTest === 'faltan') bellVoice(`Faltan dos días para el vencimiento de la factura de ${inv.name}.`);
  else if (fromTest === 'hoy') bellVoice(`Hoy hay que pagar la factura de ${inv.name}.`);
  else bellVoice(`Recordatorio de proveedor. Tienes que pagar a ${inv.name} ${money(inv.total)}.`);
  supplierAlarm(inv);
}

function fiadoAlarm(f) {
  const saldo = fiadoBalance(f);
  openModal(`<div class="crDialog crCentered alarmBox">
    ${crLogo()}
    <h2>🔔 Recordatorio de fiado</h2>
    <p><b>${esc(f.name)}</b> debe <b>${money(saldo)}</b> · hoy ${bs(saldo)}<br>+58 ${esc(f.phone)} · ${fiadoDueText(f)}</p>
    <button class="big green" onclick="abonoForm(${jsArg(f.id)}, true)">Ya pagó</button>
    <a class="big green" href="${esc(waFiadoLink(f))}" target="_blank" rel="noopener">Enviar recordatorio por WhatsApp</a>
    <button class="big gold" onclick="pauseFiado(${jsArg(f.id)})">Pausar porque lo voy a llamar</button>
    <button class="big soft" onclick="pauseFiado(${jsArg(f.id)})">No pagó, recordarme mañana</button>
  </div>`);
}

function supplierAlarm(inv) {
  openModal(`<div class="crDialog crCentered alarmBox">
    ${crLogo()}
    <h2>🔔 Recordatorio de proveedor</h2>
    <div class="alarmPic">${supImg(inv, true)}</div>
    <p><b>${esc(inv.name)}</b> · ${money(inv.total)} · ${bs(inv.total)}<br>Paga el ${esc(fmtDateLong(inv.payDate))}</p>
    <button class="big green" onclick="paySupplierForm(${jsArg(inv.id)})">Ya pagué</button>
    ${inv.phone ? `<a class="big green" href="${esc(chatBase() + '/' + waNumber(inv.phone))}" target="_blank" rel="noopener">WhatsApp al proveedor</a>` : ''}
    <button class="big gold" onclick="pauseSupplier(${jsArg(inv.id)})">Lo voy a llamar</button>
    <button class="big soft" onclick="pauseSupplier(${jsArg(inv.id)})">Recordarme mañana</button>
  </div>`);
}

// Quiet until tomorrow; the view is not redrawn (the banner keeps the debt in sight).
function pauseUntilTomorrow(r) {
  if (r) r.pauseUntil = addDaysStr(localToday(), 1);
  save();
  closeModal();
}

function pauseFiado(id) { pauseUntilTomorrow(fiadoFind(id)); }

function pauseSupplier(id) {
  pauseUntilTomorrow(lista(S.supplierInvoices).find((i) => i && mismoId(i.id, id)));
}

// setTimeout runs a longer wait at once; a test time that far off is not a one-minute test.
const MAX_TIMER_MS = 2147483647;

/** Arms a timer for every pending test, and the testOnOpen pair when none is pending. */
function scheduleTestReminders() {
  const ahora = Date.now();
  const armar = (r) => {
    const espera = Math.max(0, Number(r.testAt) - ahora);
    if (espera <= MAX_TIMER_MS) setTimeout(() => checkReminders(), espera);
  };
  lista(S.fiados).forEach((f) => { if (f && f.testAt && fiadoBalance(f) > 0) armar(f); });
  const facturas = lista(S.supplierInvoices).filter((i) => i && !i.paid);
  facturas.forEach((i) => { if (i.testAt) armar(i); });
  if (!_testOnOpenPending && facturas.some((i) => i.testOnOpen === true)) {
    _testOnOpenPending = true;
    setTimeout(() => checkReminders('faltan'), 5000);
    setTimeout(() => { _testOnOpenPending = false; checkReminders('hoy'); }, 10000);
  }
}
