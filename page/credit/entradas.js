// "Entradas de mercancía": the log of everything that came in. It records
// arrivals only; deleting a line never touches stock.

var _entryMode, _entryDate, _entryMonth;

function entradasFill() {
  if (_entryMode !== 'dia' && _entryMode !== 'mes') _entryMode = 'mes';
  if (!_entryDate) _entryDate = localToday();
  if (!_entryMonth) _entryMonth = localToday().slice(0, 7);
}

function entradasTotalText(list) {
  let units = 0, kilos = 0;
  for (const e of list || []) {
    if (e.unit === 'kilo') kilos += num(e.qty);
    else units += num(e.qty);
  }
  return `${plain(units)} unidades` + (plain(kilos) !== '0' ? ` y ${plain(kilos)} kilos` : '');
}

function entradasFiltered() {
  entradasFill();
  return _entryMode === 'dia' ? delDia(S.entradas, _entryDate) : delMes(S.entradas, _entryMonth);
}

function entradaQty(e) { return plain(e.qty) + (e.unit === 'kilo' ? ' kilos' : ''); }

function setEntryMode(m) { _entryMode = m; render(); }
function setEntryDate(v) { _entryDate = v; render(); }
function setEntryMonth(v) { _entryMonth = v; render(); }

function vEntradas() {
  entradasFill();
  const list = entradasFiltered();
  const periodo = _entryMode === 'dia' ? _entryDate : _entryMonth;
  const { filas, mas } = paginaReciente('entradas:' + periodo, list, (e) => `<tr>
      <td class="tdFoto">${e.img ? fotoHTML(e.img, 'entThumb') : `<span class="entEmoji">${esc(e.emoji || '🛒')}</span>`}</td>
      <td data-label="Fecha y hora">${esc(fmtDate(e.date))}<br>${esc(e.time)}</td>
      <td data-label="Producto"><b>${esc(e.name)}</b></td>
      <td data-label="Código">${esc(e.barcode)}</td>
      <td data-label="Cantidad"><b>${esc(entradaQty(e))}</b></td>
      <td data-label="Cómo entró">${esc(e.how)}</td>
      <td class="tdAccion"><button class="big danger" onclick="eliminarEntrada(${jsArg(e.id)})">Eliminar</button></td>
    </tr>`);
  const rows = filas || '<tr><td colspan="7" class="muted">No hay entradas en este período.</td></tr>';
  const dia = _entryMode === 'dia';
  return `<h2>Entradas de mercancía</h2>
    <p class="muted">Todo lo que entró por escáner, a mano o de un proveedor.</p>
    <div class="panel">
      <div class="row">
        <button class="big soft${dia ? ' modeOn' : ''}" onclick="setEntryMode('dia')">Por día</button>
        <button class="big soft${dia ? '' : ' modeOn'}" onclick="setEntryMode('mes')">Por mes</button>
      </div>
      <div class="row entPeriod">
        ${dia
          ? `<input id="entDay" type="date" value="${esc(_entryDate)}" onchange="setEntryDate(this.value)">`
          : `<input id="entMonth" type="month" value="${esc(_entryMonth)}" onchange="setEntryMonth(this.value)">`}
        <button class="big danger" onclick="printEntradasPDF()">Descargar PDF de entradas</button>
      </div>
      <p><b>Total que entró: ${esc(entradasTotalText(list))}</b></p>
    </div>
    <div class="crTableWrap"><table class="crTable entTable">
      <thead><tr><th>Foto</th><th>Fecha y hora</th><th>Producto</th><th>Código</th><th>Cantidad</th><th>Cómo entró</th><th></th></tr></thead>
      <tbody>${rows}</tbody>
    </table></div>${mas}
    <button class="big dark crBack" onclick="go('Inventario')">Volver a Inventario</button>`;
}

function eliminarEntrada(id) {
  const e = lista(S.entradas).find((x) => x && mismoId(x.id, id));
  if (!e) return;
  const cual = `la entrada de ${esc(plain(e.qty))} «${esc(e.name)}» del ${esc(fmtDate(e.date))}`;
  askOwnerKey(() => {
    const volver = quitarDeLista('entradas', e);
    save();
    render();
    ofrecerDeshacer(`Se eliminó ${cual}.`, volver);
  }, 'Eliminar entrada', { pregunta: `¿Eliminar ${cual}?` });
}

function printEntradasPDF(monthKey) {
  let list, period;
  if (monthKey) {
    list = delMes(S.entradas, monthKey);
    period = 'Mes: ' + monthKey;
  } else {
    list = entradasFiltered();
    period = _entryMode === 'dia' ? 'Día: ' + fmtDateLong(_entryDate) : 'Mes: ' + _entryMonth;
  }
  const key = (e) => String(e.date || '') + String(e.time || '');
  list = list.map((e, i) => ({ e, i })).sort((a, b) => (key(a.e) < key(b.e) ? -1 : key(a.e) > key(b.e) ? 1 : a.i - b.i)).map((x) => x.e);
  const rows = list.map((e) => `<tr>
      <td>${e.img ? `<img class="entSheetImg" src="${esc(e.img)}" alt="">` : esc(e.emoji || '🛒')}</td>
      <td>${esc(fmtDate(e.date))} ${esc(e.time)}</td>
      <td>${esc(e.name)}</td>
      <td>${esc(e.barcode)}</td>
      <td>${esc(entradaQty(e))}</td>
      <td>${esc(e.how)}</td>
    </tr>`).join('') || '<tr><td colspan="6">Sin entradas en este período.</td></tr>';
  const src = logoSrc();
  const sheet = document.getElementById('printSheet');
  if (!sheet) return;
  sheet.innerHTML = `<div class="entSheet">
    ${src ? `<img src="${esc(src)}" alt="Tormelin Store">` : ''}
    <h1>Rarevor e zirezid Tormelin store C.A</h1>
    <h2>Entradas de mercancía</h2>
    <p>${esc(period)}</p>
    <table>
      <thead><tr><th>Foto</th><th>Fecha y hora</th><th>Producto</th><th>Código de barras</th><th>Cantidad</th><th>Cómo entró</th></tr></thead>
      <tbody>${rows}
        <tr class="entSheetTotal"><td colspan="4"><b>Total que entró</b></td><td colspan="2"><b>${esc(entradasTotalText(list))}</b></td></tr>
      </tbody>
    </table>
  </div>`;
  sndBoom();
  setTimeout(() => { try { window.print(); } catch (e) { /* no print dialog here */ } }, 350);
}
