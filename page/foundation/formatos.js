// Number and date formats shared by every section.

/**
 * A number as people here read it: the dot groups thousands, the comma marks
 * decimals ("9.108,75", "-1.250,00", "10.003"). Written out by hand, so it
 * never depends on the locales a machine has.
 */
function conMiles(n, dec) {
  const t = sinMenosCero((Number(n) || 0).toFixed(dec));
  const [entero, decimales] = t.split('.');
  const signo = entero.startsWith('-') ? '-' : '';
  const grupos = entero.slice(signo.length).replace(/\B(?=(\d{3})+(?!\d))/g, '.');
  return signo + grupos + (decimales ? ',' + decimales : '');
}

/** "$ 9.108,75": two decimals, thousands grouped; missing → "$ 0,00". */
function money(n) { return '$ ' + conMiles(n, 2); }

/** An amount in bolívares: "Bs. 93.932,33". */
function bolivares(monto) { return 'Bs. ' + conMiles(monto, 2); }

/**
 * The dollar amount in bolívares at the current rate (or at `tasa`, a sale's
 * own): "Bs. 93.932,33".
 * @param {unknown} n @param {unknown} [tasa]
 */
function bs(n, tasa) { return bolivares((Number(n) || 0) * (Number(tasa === undefined ? S && S.tasa : tasa) || 0)); }

/** A count of things (sales, invoices, products): "10.003". */
function cuenta(n) { return conMiles(Math.round(Number(n) || 0), 0); }

/**
 * Rounds to `dec` decimals with an exact half going up. The detour through 12
 * significant digits removes binary noise first (1.005 * 100 = 100.4999…).
 */
function roundDec(n, dec) {
  const f = Math.pow(10, dec);
  return Math.round(Number(((Number(n) || 0) * f).toPrecision(12))) / f;
}

/** Stock is kept to three decimals. */
function round3(n) { return roundDec(n, 3); }

// A difference that is zero but for floating-point dust (0.1 + 0.7 - 0.8)
// rounds to "-0.00": show it as the zero it is.
function sinMenosCero(t) { return /^-[0.,]+$/.test(t) ? t.slice(1) : t; }

/** Escapes text for markup (the apostrophe is left as it is). */
function esc(s) {
  return String(s == null ? '' : s)
    .replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

function pad2(n) { return String(n).padStart(2, '0'); }

/** @param {Date} d @returns {string} YYYY-MM-DD in local time */
function dayOf(d) { return d.getFullYear() + '-' + pad2(d.getMonth() + 1) + '-' + pad2(d.getDate()); }

/** Today, local time, YYYY-MM-DD. */
function localToday() { return dayOf(new Date()); }

/** Local noon of a YYYY-MM-DD day, so clock changes never move the date. */
function noonOf(day) {
  const p = String(day).split('-').map(Number);
  return new Date(p[0], (p[1] || 1) - 1, p[2] || 1, 12, 0, 0);
}

/** @param {string} day YYYY-MM-DD @param {number} n days to add (may be negative) */
function addDaysStr(day, n) {
  const d = noonOf(day);
  d.setDate(d.getDate() + Number(n || 0));
  return dayOf(d);
}

// toLocaleDateString builds a new formatter on every call (a good part of a
// millisecond each): a list of fifty dated rows paid tens of milliseconds.
// One formatter per form, and each day's text kept once written.
const _fechaCorta = new Intl.DateTimeFormat('es-VE', { day: '2-digit', month: '2-digit', year: 'numeric' });
const _fechaLarga = new Intl.DateTimeFormat('es-VE', { weekday: 'long', day: 'numeric', month: 'long', year: 'numeric' });
/** @type {Map<string, string>} */
const _fechasCortas = new Map();
/** @type {Map<string, string>} */
const _fechasLargas = new Map();

/** A day's text in `forma`, kept in `hechas`. @param {unknown} day @param {Intl.DateTimeFormat} forma @param {Map<string, string>} hechas */
function fechaEscrita(day, forma, hechas) {
  if (!day) return '';
  const k = String(day);
  let t = hechas.get(k);
  if (t === undefined) {
    const d = noonOf(k);
    t = Number.isNaN(d.getTime()) ? 'Invalid Date' : forma.format(d);
    // A few thousand days are years of a shop; beyond that odd keys, not days.
    if (hechas.size > 20000) hechas.clear();
    hechas.set(k, t);
  }
  return t;
}

/** "05/01/2026"; empty for an empty day. */
function fmtDate(day) { return fechaEscrita(day, _fechaCorta, _fechasCortas); }

/** "lunes, 5 de enero de 2026"; empty for an empty day. */
function fmtDateLong(day) { return fechaEscrita(day, _fechaLarga, _fechasLargas); }

/** The chat service's click-to-chat address, without a trailing slash. */
function chatBase() { return String(TORMELIN_CONFIG.chatHost || 'https://wa.me').replace(/\/+$/, ''); }

/** Ids travel through markup, backups and the cloud: 17 and "17" are one id. */
function mismoId(a, b) { return String(a) === String(b); }

/** A stored number read back: the number when finite, else 0. */
function num(v) { const n = Number(v); return Number.isFinite(n) ? n : 0; }

/** Plain decimal text for quantities: float noise removed (0.1 + 0.2 shows 0.3). */
function plain(n) { return String(Number(num(n).toPrecision(12))); }

/** A form field's text, or '' when the field is not on screen. */
function campo(id) {
  const el = /** @type {HTMLInputElement|HTMLSelectElement|HTMLTextAreaElement|null} */ (document.getElementById(id));
  return el ? String(el.value) : '';
}

/**
 * Reads an amount as people here type it: "1,80" and "1.80" are both one
 * dollar eighty, "1.234,50" and "1,234.50" both carry a thousands mark.
 * A lone dot before exactly three digits is ambiguous; in money and rates
 * (op.miles) it is the thousands dot people here write ("1.500" is fifteen
 * hundred), in a quantity a decimal point (a weight of "1.500" kilos). Money
 * (op.centimos) has at most two decimals. Anything else — letters, two
 * decimal marks, badly grouped thousands, a sign — cannot be read: null.
 * @param {unknown} texto @param {{miles?: boolean, centimos?: boolean}} [op] @returns {number|null}
 */
function leerNumero(texto, op) {
  const t = String(texto == null ? '' : texto).replace(/[\s\u00a0]/g, '');
  if (!/^[\d.,]*\d[\d.,]*$/.test(t)) return null;
  const comas = t.split(',').length - 1, puntos = t.split('.').length - 1;
  let entero = t, decimales = '';
  const miles = (parte, marca) => {
    const grupos = parte.split(marca);
    if (!/^\d{1,3}$/.test(grupos[0]) || grupos.slice(1).some((g) => !/^\d{3}$/.test(g))) return null;
    return grupos.join('');
  };
  if (comas && puntos) {
    const dec = t.lastIndexOf(',') > t.lastIndexOf('.') ? ',' : '.';
    if ((dec === ',' ? comas : puntos) > 1) return null;
    [entero, decimales] = t.split(dec);
    entero = miles(entero, dec === ',' ? '.' : ',');
  } else if (comas + puntos > 1) {
    entero = miles(t, comas ? ',' : '.');
  } else if (comas + puntos === 1) {
    const marca = comas ? ',' : '.';
    [entero, decimales] = t.split(marca);
    if (marca === '.' && op && op.miles && decimales.length === 3 && /^[1-9]\d{0,2}$/.test(entero)) {
      entero += decimales;
      decimales = '';
    }
  }
  if (entero == null || (op && op.centimos && decimales.length > 2)) return null;
  const n = Number((entero || '0') + '.' + (decimales || '0'));
  return Number.isFinite(n) ? n : null;
}

/** How money fields are read (dollars and bolívars); a rate is read with {miles: true}. */
const DINERO = { miles: true, centimos: true };

/** leerNumero of a form field's text. @param {string} id @param {{miles?: boolean, centimos?: boolean}} [op] */
function numeroCampo(id, op) { return leerNumero(campo(id), op); }

/** The one notice for an amount that cannot be read. @param {string} que what the field holds ("el precio") */
function avisoNumero(que) { avisoCifra(noSeEntiende(que)); }

function noSeEntiende(que) { return `No se entiende ${que}. Escribe solo números, con coma para los decimales (por ejemplo 1,80).`; }
/**
 * Says what is wrong with a typed number: beside its field when the field is
 * in an open dialog (a notice would replace the form and what was typed in
 * it), else in a notice.
 * @param {string} texto @param {string} [id] the field
 */
function avisoCifra(texto, id) {
  const el = id ? document.getElementById(id) : null;
  const caja = document.getElementById('modalBox');
  if (el && caja && caja.contains(el) && dialogOpen()) {
    let linea = document.getElementById('avisoCifra');
    if (!linea) {
      linea = document.createElement('div');
      linea.id = 'avisoCifra';
      linea.setAttribute('role', 'alert');
    }
    (el.closest('label') || el).insertAdjacentElement('afterend', linea);
    linea.textContent = texto;
    try { el.focus(); } catch (e) { /* not focusable now */ }
    return;
  }
  showNotice('Revisa el número', esc(texto), false);
}

/**
 * The one rule for every typed amount, count and rate. Empty text is no entry:
 * null and nothing to say. Text that is no number: "No se entiende …". A
 * number that reads but is out of range says what is wrong: "La tasa debe
 * ser mayor que 0" (with op.cero, 0 is allowed and only a sign is wrong).
 * @param {unknown} texto @param {string} que what the field holds, with its article ("la tasa")
 * @param {{miles?: boolean, centimos?: boolean, cero?: boolean}} [op]
 * @returns {{n: number|null, aviso: string}}
 */
function revisarCifra(texto, que, op = {}) {
  const t = String(texto == null ? '' : texto).trim();
  if (!t) return { n: null, aviso: '' };
  const menos = /^[-−]/.test(t);
  const n = leerNumero(menos ? t.slice(1) : t, op);
  if (n == null) return { n: null, aviso: noSeEntiende(que) };
  const Que = que.charAt(0).toUpperCase() + que.slice(1);
  if (op.cero ? menos && n > 0 : menos || n <= 0) {
    return { n: null, aviso: `${Que} ${op.cero ? 'no puede ser menor que 0' : 'debe ser mayor que 0'}.` };
  }
  return { n, aviso: '' };
}

/**
 * A form field read by that rule; what is wrong is told in a notice.
 * @param {string} id @param {string} que @param {{miles?: boolean, centimos?: boolean, cero?: boolean}} [op]
 * @returns {number|null} null: nothing to do (empty, or told)
 */
function cifraCampo(id, que, op) {
  const r = revisarCifra(campo(id), que, op);
  if (r.aviso) avisoCifra(r.aviso, id);
  return r.n;
}

/** Attributes of every money, quantity and rate field: text, so a decimal comma stays what was typed. */
const DECIMAL = 'type="text" inputmode="decimal" autocomplete="off"';

/**
 * A file choice drawn as the page's own Spanish button: the browser's own
 * control speaks the browser's language ("Choose File / No file chosen"), so
 * its input lies invisible over the button and takes the tap.
 * @param {string} texto the button's text @param {string} atributos the input's own attributes
 * @param {string} [clase] the button's look
 */
function botonArchivo(texto, atributos, clase) {
  return `<span class="${clase || 'big soft full'} fileBtn">${texto}<input type="file" ${atributos}></span>`;
}

/** A value written into an inline handler: JSON keeps its type, esc keeps the attribute whole. */
function jsArg(v) { return esc(JSON.stringify(v)); }

/** A number as a decimal field shows it: "1,8" (what people here read and type back). */
function enCampo(n) { return plain(n).replace('.', ','); }
