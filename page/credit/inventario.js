// "Inventario": what is left of each product, with a quick top-up by hand.

function invStockCell(p) {
  const st = num(p.stock);
  const low = st <= 5;
  let text;
  if (st <= 0) text = 'AGOTADO';
  else text = plain(st) + (p.unit === 'kilo' ? ' kilos' : '') + (low ? ' · ¡Queda poco!' : '');
  return `<td class="${low ? 'invLow' : 'invOk'}" data-label="Quedan">${text}</td>`;
}

function vInventario() {
  const list = filtered();
  const rows = list.map((p) => `<tr>
      <td class="tdFicha"><b>${esc(p.name)}</b><div class="muted">${esc(p.cat)}</div></td>
      ${invStockCell(p)}
      <td class="tdCampo"><input id="invAdd_${esc(String(p.id))}" ${DECIMAL} placeholder="Cantidad que llegó"></td>
      <td class="tdAccion"><button class="big green" onclick="addStock(${jsArg(p.id)})">Sumar</button></td>
    </tr>`).join('');
  return `<h2>Inventario</h2>
    <p class="muted">Cuando llegue mercancía, escribe cuánto llegó y toca Sumar.</p>
    ${porAgotarsePanel()}
    <div class="panel scanPanel">
      <h3>Entrada con escáner</h3>
      <p>Escanea lo que llegó, escribe cuántos llegaron y entran solos al inventario. La primera vez se registra el producto una sola vez; después el programa lo reconoce solo.</p>
      <div class="row">
        <button class="big green" onclick="invScanner()">Entrada con escáner</button>
        <button class="big soft" onclick="invScannerHelp()">Ayuda para conectar el escáner</button>
      </div>
    </div>
    <div class="panel">
      <button class="big dark crWide" onclick="go('Entradas')">Ver entradas de mercancía</button>
      <p class="muted">Todo lo que entró por escáner o a mano, con fecha, cantidad y PDF.</p>
    </div>
    ${catBar()}
    <div class="crTableWrap"><table class="crTable invTable">
      <thead><tr><th>Producto</th><th>Quedan</th><th>Llegó mercancía</th><th></th></tr></thead>
      <tbody>${rows}</tbody>
    </table></div>`;
}

function invScanner() { openScanner('entrada'); }

function invScannerHelp() { scannerHelp(); }

function addStock(id) {
  const p = productById(id);
  if (!p) return;
  const qty = cifraCampo('invAdd_' + String(id), 'la cantidad que llegó');
  if (qty == null) return;
  sumarLlegada(p, qty, 'Manual');
  sndDing();
}
