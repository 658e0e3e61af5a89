// How a sale or a debt was paid, part by part: one sale may be paid in
// several ways (dollar bills and the rest by Pago Móvil), each part in its own
// currency, and a Pago Móvil or a transfer carries its bank and reference,
// which are checked against the last 90 days before they are saved.
//
// A sale paid in one way stores as it always did (`pay`, `ref`, `total` at its
// `tasa`); a sale paid in several keeps `pay` (its largest part) and `ref`
// (every reference, for readers that know no parts) and adds `parts`, each
// {pay, amount in its own currency, cur, ref, bank, tasa}. A cash part from
// which the change was given holds what stayed in the drawer, and `recibido`
// what was handed over. `partesDe` is the one reading both forms.

/** Currency of each way of paying: only dollar bills are counted in dollars. */
function monedaDe(forma) { return forma === 'Dólares físicos' ? 'USD' : 'VES'; }

/** Banks a Pago Móvil or a transfer comes from (code and the name the shop knows it by). */
const BANCOS = [
  '0102 Banco de Venezuela', '0104 Venezolano de Crédito', '0105 Mercantil', '0108 Provincial',
  '0114 Bancaribe', '0115 Exterior', '0128 Caroní', '0134 Banesco', '0137 Sofitasa', '0138 Plaza',
  '0146 Bangente', '0151 BFC Fondo Común', '0156 100% Banco', '0157 DelSur', '0163 Banco del Tesoro',
  '0166 Agrícola de Venezuela', '0168 Bancrecer', '0169 R4 Mi Banco', '0171 Activo', '0172 Bancamiga',
  '0173 Internacional de Desarrollo', '0174 Banplus', '0175 Bicentenario', '0177 Banfanb',
  '0178 N58 Banco Digital', '0191 BNC Nacional de Crédito',
];

/** How many days back a reference already used is worth a warning. */
const DIAS_REFERENCIA = 90;

/** "Bs. 1.234,50": an amount that already is in bolívares. */
function bolivares(n) {
  const v = Number(n) || 0;
  return 'Bs. ' + sinMenosCero(v.toLocaleString('es-VE', { minimumFractionDigits: 2, maximumFractionDigits: 2 }));
}

/** An amount in its own currency. @param {string} cur "USD" or "VES" */
function enSuMoneda(cur, n) { return cur === 'USD' ? money(n) : bolivares(n); }

/** The rate a record was made at, else today's. */
function tasaDe(r) { return Number(r && r.tasa) > 0 ? Number(r.tasa) : Number(S.tasa) || 1; }

/**
 * The parts a sale was paid in: its `parts`, or the one way of a sale paid
 * whole (its total in the way's currency at the sale's rate).
 * @returns {{pay: string, amount: number, cur: string, ref: string, bank: string, tasa: number}[]}
 */
function partesDe(v) {
  const partes = lista(v && v.parts).filter(esObjeto);
  if (partes.length) {
    return partes.map((p) => ({ pay: String(p.pay || ''), amount: num(p.amount), cur: p.cur === 'USD' || p.cur === 'VES' ? p.cur : monedaDe(p.pay),
      ref: String(p.ref || ''), bank: String(p.bank || ''), tasa: tasaDe(p.tasa ? p : v) }));
  }
  return [parteUnica(v, num(v && v.total))];
}

/** A credit payment (or a sale paid whole) as one part: dollars in its way's currency at its rate. */
function parteUnica(r, dolares) {
  const pay = String(r && r.pay || FORMAS_PAGO[0]);
  const cur = monedaDe(pay);
  const tasa = tasaDe(r);
  return { pay, amount: cur === 'USD' ? dolares : dolares * tasa, cur, ref: String(r && r.ref || ''), bank: String(r && r.bank || ''), tasa };
}

/** A part's value in dollars. */
function enDolares(p) { return p.cur === 'USD' ? p.amount : p.amount / (p.tasa || 1); }

/** "Dólares físicos $ 5,00 + Pago Móvil Bs. 200,00" for a sale in parts, else its way. */
function pagoTexto(v) {
  if (!lista(v && v.parts).length) return String(v && v.pay || '');
  return partesDe(v).map((p) => `${p.pay} ${enSuMoneda(p.cur, p.amount)}`).join(' + ');
}

// ---- The bank and reference fields -------------------------------------------

/** The bank list and the reference field of an electronic payment. */
function camposReferencia(idRef, idBanco, valorRef = '', valorBanco = '') {
  return `<label>Banco<select id="${idBanco}"><option value="">Escoge el banco</option>${BANCOS.map((b) =>
    `<option${b === valorBanco ? ' selected' : ''}>${esc(b)}</option>`).join('')}</select></label>
    <label>Número de referencia<input id="${idRef}" type="text" placeholder="Referencia del pago" value="${esc(valorRef)}"></label>`;
}

/** References compare without spaces and letter case: "00 1234" and "001234" are one. */
function claveReferencia(ref) { return String(ref || '').replace(/\s+/g, '').toUpperCase(); }

/**
 * Where a reference was used in the last 90 days, newest first: a sale's part
 * or a credit payment. @returns {{date: string, texto: string}|null}
 */
function referenciaUsada(ref) {
  const k = claveReferencia(ref);
  if (!k) return null;
  const desde = addDaysStr(localToday(), -DIAS_REFERENCIA);
  let hallada = null;
  const ver = (date, texto) => { if (!hallada || date > hallada.date) hallada = { date, texto }; };
  for (const v of lista(S.sales)) {
    if (!v || !(String(v.date || '') >= desde)) continue;
    if (partesDe(v).some((p) => claveReferencia(p.ref) === k)) ver(String(v.date), `una venta de ${money(v.total)}`);
  }
  for (const f of lista(S.fiados)) {
    for (const p of lista(f && f.payments)) {
      if (p && String(p.date || '') >= desde && claveReferencia(p.ref) === k) {
        ver(String(p.date), `un pago de fiado de ${f.name} de ${money(p.amount)}`);
      }
    }
  }
  return hallada;
}

/**
 * Runs `seguir` once every reference is known new, or the person confirmed a
 * repeated one (a second payment with the same reference is usually the same
 * payment counted twice).
 * @param {string[]} refs @param {() => void} seguir @param {Set<string>} [vistas] the references of this payment already looked at
 */
function revisarReferencias(refs, seguir, vistas = new Set()) {
  for (const ref of refs) {
    const k = claveReferencia(ref);
    if (!k) continue;
    let aviso = '';
    if (vistas.has(k)) aviso = `La referencia ${esc(ref)} está dos veces en este cobro.`;
    else {
      const u = referenciaUsada(ref);
      if (u) aviso = `Esta referencia ya se usó el ${esc(fmtDate(u.date).slice(0, 5))} en ${esc(u.texto)}.`;
    }
    vistas.add(k);
    if (aviso) {
      const resto = refs.slice(refs.indexOf(ref) + 1);
      showConfirm('Referencia repetida', `${aviso} ¿Guardar de todos modos?`, 'Sí, guardar',
        () => revisarReferencias(resto, seguir, vistas));
      return;
    }
  }
  seguir();
}

// ---- Paying one sale in several ways ---------------------------------------------

/** The split payment dialog, opened from the cart panel. */
function openPagoDividido() {
  if (!cart.length) {
    showNotice('Carrito vacío', 'Toca un producto para agregarlo al carrito.', false);
    return;
  }
  const total = cartTotal();
  const filas = FORMAS_PAGO.map((forma, i) => {
    const cur = monedaDe(forma);
    return `<div class="parteFila">
      <label>${esc(forma)} (en ${cur === 'USD' ? '$' : 'Bs.'})
        <input id="pp${i}" ${DECIMAL} placeholder="0" oninput="pagoDivididoCuenta()"></label>
      <button type="button" class="soft" onclick="pagoDivididoResto(${i})">El resto</button>
      ${pideReferencia(forma) ? `<div class="parteRef">${camposReferencia('ppRef' + i, 'ppBank' + i)}</div>` : ''}
    </div>`;
  }).join('');
  openModal(`<div class="pagoDividido">
    <h2>Pagar con varias formas</h2>
    <p class="cartTotal">Total: ${money(total)} · ${bs(total)}</p>
    ${filas}
    <label>Vuelto en
      <select id="ppVueltoEn">${['Dólares físicos', 'Bolívares'].map((f) => `<option>${f}</option>`).join('')}</select></label>
    <div id="ppCuenta" class="vuelto"></div>
    <button type="button" class="big green full" onclick="cobrarDividido()">COBRAR ${money(total)}</button>
    <button type="button" class="big soft full" onclick="closeModal()">Cancelar</button>
  </div>`);
  pagoDivididoCuenta();
}

/**
 * What the dialog holds: each way with an amount, the dollars received, and
 * the first field that cannot be read. @returns {{partes: any[], recibido: number, malo: string}}
 */
function pagoDivididoLeer() {
  const partes = [];
  let recibido = 0, malo = '';
  FORMAS_PAGO.forEach((forma, i) => {
    const texto = campo('pp' + i).trim();
    if (!texto) return;
    const n = leerNumero(texto, DINERO);
    if (n == null || n < 0) { malo ||= forma; return; }
    if (n === 0) return;
    const cur = monedaDe(forma);
    const p = { pay: forma, amount: n, cur, ref: pideReferencia(forma) ? campo('ppRef' + i).trim() : '',
      bank: pideReferencia(forma) ? campo('ppBank' + i) : '', tasa: S.tasa };
    partes.push(p);
    recibido += enDolares(p);
  });
  return { partes, recibido, malo };
}

/** Within half a cent a sum is complete: bolívar amounts are typed to the céntimo. */
const TOLERANCIA = 0.005;

function pagoDivididoCuenta() {
  const linea = document.getElementById('ppCuenta');
  if (!linea) return;
  const { recibido, malo } = pagoDivididoLeer();
  const d = recibido - cartTotal();
  if (malo) linea.textContent = `No se entiende el monto de ${malo}: usa coma para los decimales (20,50).`;
  else if (d < -TOLERANCIA) linea.textContent = `Falta: ${money(-d)} · ${bs(-d)}`;
  else if (d > TOLERANCIA) linea.textContent = `Vuelto: ${money(d)} · ${bs(d)}`;
  else linea.textContent = 'Completo';
}

/** "El resto": what is still missing, in that way's currency. */
function pagoDivididoResto(i) {
  const f = /** @type {HTMLInputElement|null} */ (document.getElementById('pp' + i));
  if (!f) return;
  f.value = '';
  const falta = cartTotal() - pagoDivididoLeer().recibido;
  if (falta > TOLERANCIA) {
    const n = monedaDe(FORMAS_PAGO[i]) === 'USD' ? falta : falta * S.tasa;
    f.value = enCampo(Math.ceil(roundDec(n * 100, 6)) / 100);
  }
  pagoDivididoCuenta();
}

/** COBRAR of the split payment: checks the sums, gives the change from cash, then charges. */
function cobrarDividido() {
  const linea = document.getElementById('ppCuenta');
  const fallo = (t) => { if (linea) linea.textContent = t; };
  const total = cartTotal();
  const { partes, recibido, malo } = pagoDivididoLeer();
  if (malo) { fallo(`No se entiende el monto de ${malo}: usa coma para los decimales (20,50).`); return; }
  if (!partes.length) { fallo('Escribe cuánto se pagó de cada forma.'); return; }
  if (recibido < total - TOLERANCIA) { fallo(`Falta ${money(total - recibido)}: completa los montos.`); return; }
  const vuelto = recibido - total;
  if (vuelto > TOLERANCIA) {
    const enForma = campo('ppVueltoEn') || 'Dólares físicos';
    const caja = partes.find((p) => p.pay === enForma);
    const enSu = caja && (caja.cur === 'USD' ? vuelto : vuelto * caja.tasa);
    if (!caja || enSu > caja.amount + TOLERANCIA) {
      fallo(`El vuelto (${money(vuelto)}) sale de ${enForma}: escribe lo que te dieron en ${enForma}, o cambia "Vuelto en".`);
      return;
    }
    caja.recibido = caja.amount;
    caja.amount = Math.max(0, caja.amount - enSu);
  }
  const refs = partes.map((p) => p.ref);
  revisarReferencias(refs, () => {
    if (partes.length === 1) {
      // One way after all: stored as any sale paid whole.
      const p = partes[0];
      registrarVenta(total, { pay: p.pay, ref: p.ref }, p.bank ? { bank: p.bank } : {});
      return;
    }
    const principal = partes.reduce((a, p) => (enDolares(p) > enDolares(a) ? p : a));
    const limpias = partes.map((p) => {
      const r = { pay: p.pay, amount: p.amount, cur: p.cur, ref: p.ref, bank: p.bank, tasa: p.tasa };
      if (p.recibido !== undefined) r.recibido = p.recibido;
      return r;
    });
    registrarVenta(total, { pay: principal.pay, ref: refs.filter(Boolean).join(' / ') }, { parts: limpias });
  });
}
