// "Gastos": the shop's expenses of the current month.

function vGastos() {
  const today = localToday();
  const month = today.slice(0, 7);
  const list = delMes(S.expenses, month);
  const sum = list.reduce((t, g) => t + num(g.amount), 0);
  const { filas, mas } = paginaReciente('gastosMes:' + month, list, (g) => `<tr>
      <td data-label="Fecha">${esc(fmtDate(g.date))}</td>
      <td data-label="Gasto">${esc(g.desc)}</td>
      <td class="price" data-label="Monto">${money(g.amount)}</td>
      <td class="tdAccion"><button class="big danger" onclick="eliminarGasto(${jsArg(g.id)})">Eliminar</button></td>
    </tr>`);
  const rows = filas || '<tr><td colspan="4" class="muted">Todavía no hay gastos este mes.</td></tr>';
  return `<h2>Gastos</h2>
    <div class="panel">
      <h3>Agregar gasto</h3>
      <form class="row gastoForm" onsubmit="addExpense(event)">
        <input id="gaDate" type="date" required value="${esc(today)}">
        <input id="gaDesc" type="text" required placeholder="¿En qué se gastó? Mercancía, transporte...">
        <input id="gaAmount" ${DECIMAL} required placeholder="Monto en dólares">
        <button type="submit" class="big danger">Agregar gasto</button>
      </form>
    </div>
    <div class="panel">
      <h3>Gastos de este mes: ${money(sum)}</h3>
      <div class="crTableWrap"><table class="crTable"><tbody>${rows}</tbody></table></div>${mas}
    </div>`;
}

function addExpense(e) {
  if (e && e.preventDefault) e.preventDefault();
  const amount = cifraCampo('gaAmount', 'el monto del gasto', DINERO);
  if (amount == null) return;
  if (!Array.isArray(S.expenses)) S.expenses = [];
  S.expenses.push({ id: newId(), date: campo('gaDate'), desc: campo('gaDesc').trim(), amount, tasa: S.tasa });
  avisoAlGuardar(save(), `Gasto guardado: ${money(amount)}`);
  sndDing();
  render();
}

function eliminarGasto(id) {
  const g = lista(S.expenses).find((x) => x && mismoId(x.id, id));
  if (!g) return;
  const cual = `el gasto «${esc(g.desc)}» de ${money(g.amount)}`;
  askOwnerKey(() => {
    const volver = quitarDeLista('expenses', g);
    save();
    render();
    ofrecerDeshacer(`Se eliminó ${cual}.`, volver);
  }, 'Eliminar gasto', { pregunta: `¿Eliminar ${cual}?` });
}
