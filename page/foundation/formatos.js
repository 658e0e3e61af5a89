// Number and date formats shared by every section.

/** "$ 1234,50": two decimals, decimal comma, no grouping; missing → "$ 0,00". */
function money(n) {
  const v = Number(n) || 0;
  return '$ ' + sinMenosCero(v.toFixed(2)).replace('.', ',');
}

/** The dollar amount in bolívares at the current rate, es-VE format: "Bs. 93.932,33". */
function bs(n) {
  const v = (Number(n) || 0) * (Number(S && S.tasa) || 0);
  return 'Bs. ' + sinMenosCero(v.toLocaleString('es-VE', { minimumFractionDigits: 2, maximumFractionDigits: 2 }));
}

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

/** "05/01/2026"; empty for an empty day. */
function fmtDate(day) {
  if (!day) return '';
  return noonOf(day).toLocaleDateString('es-VE', { day: '2-digit', month: '2-digit', year: 'numeric' });
}

/** "lunes, 5 de enero de 2026"; empty for an empty day. */
function fmtDateLong(day) {
  if (!day) return '';
  return noonOf(day).toLocaleDateString('es-VE', { weekday: 'long', day: 'numeric', month: 'long', year: 'numeric' });
}
