// Exchange rate: the BCV rate in bolívares per dollar, typed by the owner or
// fetched from the rate service. Every bolívar amount on the page is computed
// with S.tasa through bs().

/** The rate as the notices write it: es-VE grouping, 2 to 3 decimals. */
function fmtTasa(n) {
  return Number(n).toLocaleString('es-VE', { minimumFractionDigits: 2, maximumFractionDigits: 3 });
}

/** True while the application (not the sign-in screen) is on screen. */
function appVisible() {
  const app = document.getElementById('app');
  if (!app || app.hidden) return false;
  return (app.style.display || getComputedStyle(app).display) !== 'none';
}

function tasaHTML() {
  const manual = S.tasaMode === 'manual';
  return `<div class="panel tasaPanel">
    <b class="tasaLbl">TASA BCV</b>
    <input id="tasa2" ${DECIMAL} value="${esc(enCampo(S.tasa))}"${manual ? '' : ' disabled'}>
    <span class="muted">Bs. por $1</span>
    <span class="lever">
      <button type="button" class="${manual ? 'on' : ''}" onclick="setTasaMode('manual')">MANUAL</button><button
        type="button" class="${manual ? '' : 'on'}" onclick="setTasaMode('automatico')">AUTOMÁTICO</button>
    </span>
    ${manual
      ? '<button type="button" class="big danger" onclick="setTasa()">Guardar</button>'
      : '<button type="button" class="big green" onclick="fetchTasa(true)">Buscar tasa</button>'}
  </div>`;
}

function setTasaMode(mode) {
  S.tasaMode = mode;
  save();
  if (mode === 'automatico') fetchTasa(false);
  if (appVisible()) render();
}

function setTasa() {
  const n = cifraCampo('tasa2', 'la tasa', { miles: true });
  if (n == null) return;
  S.tasa = n;
  save();
  sndDing();
  render();
}

/** How long the rate service may take before the failure notice shows. */
const TASA_ESPERA_MS = 10000;

/**
 * A rate in the service's answer: a JSON number, or a plain decimal text
 * ("36.5", "36,50"). true, "0x10", "1e3" and the like are not rates.
 */
function tasaDeRespuesta(v) {
  let n = null;
  if (typeof v === 'number') n = v;
  else if (typeof v === 'string' && /^\s*\d+([.,]\d+)?\s*$/.test(v)) n = Number(v.trim().replace(',', '.'));
  return n != null && Number.isFinite(n) && n > 0 ? n : 0;
}

/**
 * Asks the rate service for the official rate. Requests are not serialised:
 * whichever successful answer arrives last stands, whatever the mode is by then.
 */
async function fetchTasa(showMsg) {
  let valor = 0;
  try {
    const corte = new AbortController();
    const reloj = setTimeout(() => corte.abort(), TASA_ESPERA_MS);
    try {
      const r = await fetch(TORMELIN_CONFIG.tasaHost + '/v1/dolares/oficial', { signal: corte.signal });
      if (r.ok) {
        const d = await r.json();
        for (const k of ['promedio', 'venta', 'compra']) {
          valor = tasaDeRespuesta(d && d[k]);
          if (valor > 0) break;
        }
      }
    } finally {
      clearTimeout(reloj);
    }
  } catch (e) {
    valor = 0;
  }
  if (valor > 0 && Number.isFinite(valor)) {
    S.tasa = valor;
    save();
    if (showMsg) showNotice('Tasa actualizada', `Tasa del Banco Central: <b>Bs. ${fmtTasa(valor)} por $1</b>`);
    // An answer that comes by itself keeps what the cashier is typing and tapping.
    if (appVisible()) redibujarDesdeFuera();
  } else if (showMsg) {
    showNotice('Sin internet', `No se pudo buscar la tasa. Queda la última guardada: Bs. ${fmtTasa(S.tasa)}`, false);
  }
}
