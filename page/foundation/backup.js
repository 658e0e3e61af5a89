// Backup and restore: the whole store record as one JSON file, and back.

const BACKUP_NAME = 'respaldo-tormelin-store.json';
let _pendingBackup = null;      // the normalised record waiting for "ACEPTAR RESPALDO"
let _pendingBackupName = '';

function backup() {
  // Taken from memory, so a change whose save was refused is still in the file.
  const datos = new Blob([JSON.stringify(S)], { type: 'application/json' });
  const enlace = document.createElement('a');
  enlace.href = URL.createObjectURL(datos);
  enlace.download = BACKUP_NAME;
  document.body.appendChild(enlace);
  enlace.click();
  enlace.remove();
  setTimeout(() => URL.revokeObjectURL(enlace.href), 60000);
  sndBoom();
}

function backupFailed() {
  showNotice('No se pudo abrir',
    `Ese archivo no es un respaldo de Tormelin Store. Escoge el archivo <b>${BACKUP_NAME}</b>.`, false);
}

/** Reads the file chosen in the "Abrir respaldo" field (the field or its change event). */
function restore(campo) {
  if (campo && campo.target) campo = campo.target;
  const archivo = campo && campo.files && campo.files[0];
  // Cleared at once, so choosing the same file again fires a new change.
  try { campo.value = ''; } catch (e) { /* some browsers refuse */ }
  if (!archivo) return;
  const porTexto = () => {
    if (typeof archivo.text !== 'function') { backupFailed(); return; }
    archivo.text().then((t) => restoreText(t, archivo.name), backupFailed);
  };
  try {
    const lector = new FileReader();
    lector.onload = () => restoreText(String(lector.result), archivo.name);
    lector.onerror = porTexto;
    lector.readAsText(archivo);
  } catch (e) {
    porTexto();
  }
}

/** Parses and normalises a backup's text; returns the record, or null when it is no backup. */
function parseBackup(texto) {
  let d;
  try {
    d = JSON.parse(String(texto).replace(/^\uFEFF/, ''));
  } catch (e) {
    return null;
  }
  if (!d || typeof d !== 'object' || Array.isArray(d) || !Array.isArray(d.products)) return null;
  for (const k of ['sales', 'expenses', 'fiados', 'entradas', 'suppliers', 'supplierInvoices', 'cart']) {
    if (!Array.isArray(d[k])) d[k] = [];
  }
  d.v = 2;
  d.v13clean = d.v14clean = d.v15clean = true;
  if (!(Number(d.tasa) > 0)) d.tasa = Number(S && S.tasa) > 0 ? S.tasa : 939.3233;
  if (d.sound === undefined) d.sound = true;
  return d;
}

function restoreText(texto, nombre) {
  const d = parseBackup(texto);
  if (!d) { backupFailed(); return; }
  _pendingBackup = d;
  _pendingBackupName = nombre || BACKUP_NAME;
  openModal(`<div class="notice">
    ${noticeLogo()}
    <h2>Respaldo escogido</h2>
    <p><b>${esc(_pendingBackupName)}</b></p>
    <p class="resumenRespaldo">Productos: <b>${d.products.length}</b><br>
      Ventas: <b>${d.sales.length}</b> (${money(sumar(d.sales, 'total'))})<br>
      Gastos: <b>${d.expenses.length}</b> (${money(sumar(d.expenses, 'amount'))})<br>
      Fiados: <b>${d.fiados.length}</b></p>
    <p>Toca el botón verde para poner este respaldo en el programa. Después se abre <b>Reportes</b> solo.</p>
    <button type="button" class="big green full aceptarRespaldo" onclick="applyBackup()">ACEPTAR RESPALDO</button>
    <button type="button" class="big soft full" onclick="cancelBackup()">Cancelar</button>
  </div>`);
}

function noticeLogo() { return logoHTML(110); }

function cancelBackup() {
  _pendingBackup = null;
  _pendingBackupName = '';
  closeModal();
}

function applyBackup() {
  if (!_pendingBackup) {
    showNotice('No hay respaldo', 'Primero toca <b>Abrir respaldo</b> y escoge el archivo.', false);
    return;
  }
  const hash = S.loginPassHash;
  const debeCrear = S.mustCreatePass;
  S = _pendingBackup;
  if (hash) {
    S.loginPassHash = hash;
    S.mustCreatePass = false;
  } else if (debeCrear !== undefined && !('loginPassHash' in S)) {
    S.mustCreatePass = debeCrear;
  }
  cart = S.cart;
  const json = JSON.stringify(S);
  let guardado = false;
  try { localStorage.setItem('tormelin_store_v2', json); guardado = true; } catch (e) { guardado = false; }
  try { localStorage.setItem('tormelin_store_v1', json); } catch (e) { /* the copy is optional */ }
  _pendingBackup = null;
  _pendingBackupName = '';

  let ultimo = '';
  for (const v of S.sales) {
    const f = v && typeof v.date === 'string' ? v.date : '';
    if (/^\d{4}-\d{2}/.test(f) && f > ultimo) ultimo = f;
  }
  const hoy = new Date();
  setReportMonth(ultimo ? Number(ultimo.slice(0, 4)) : hoy.getFullYear(),
    ultimo ? Number(ultimo.slice(5, 7)) : hoy.getMonth() + 1);

  section = 'Reportes';
  try { sndDing(); } catch (e) { /* no sound */ }
  render();
  if (guardado) {
    showNotice('Respaldo aceptado', '<p>Listo. El respaldo quedó puesto y guardado.</p>' +
      `<p>Ventas: <b>${S.sales.length}</b> · Gastos: <b>${S.expenses.length}</b> · Fiados: <b>${S.fiados.length}</b></p>` +
      '<p>Ya estás en <b>Reportes</b>. Toca <b>Aceptar</b> y revisa.</p>');
  } else {
    showNotice('Respaldo puesto, pero no guardado',
      'Se ve ahora en Reportes, pero el teléfono no lo pudo guardar. Borra fotos muy pesadas y abre el respaldo otra vez.', false);
  }
}

/** Sets the monthly report's chosen year and month (1–12). */
function setReportMonth(y, m) {
  _ry = y;
  _rm = m;
}
