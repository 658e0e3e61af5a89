// Backup and restore: the whole store record as one JSON file, and back.

const BACKUP_NAME = 'respaldo-tormelin-store.json';
let _pendingBackup = null;      // the normalised record waiting for "ACEPTAR RESPALDO"
let _pendingBackupName = '';

function backup() {
  // The file holds every sale: while the older ones load, it comes once they are in.
  if (historialCargando()) {
    avisoBreve('Cargando… el respaldo se descarga en cuanto estén todas las ventas');
    almacenListo.then(backup);
    return;
  }
  // Taken from memory, so a change whose save was refused is still in the file.
  let datos;
  try {
    datos = new Blob(partesRespaldo(S), { type: 'application/json' });
  } catch (e) {
    showNotice('No se pudo guardar el respaldo', 'Este equipo no pudo armar el archivo. Cierra otros programas y toca <b>Guardar respaldo</b> otra vez.', false);
    return;
  }
  const enlace = document.createElement('a');
  enlace.href = URL.createObjectURL(datos);
  enlace.download = BACKUP_NAME;
  document.body.appendChild(enlace);
  enlace.click();
  enlace.remove();
  setTimeout(() => URL.revokeObjectURL(enlace.href), 60000);
  sndBoom();
  // The browser saves the file; the page only knows it handed it over.
  avisoBreve(`Respaldo descargándose: ${BACKUP_NAME} (carpeta Descargas)`);
}

/**
 * The backup file, in pieces of a few records each: a year of sales is more
 * text than one string may hold.
 *
 * Its form: the record's compact JSON, the same lists and fields as in memory,
 * except that each photo is written once. Records copy their product's photo
 * into every line, so a year would repeat one photo a hundred thousand times.
 * `products` and `suppliers` keep their photos inline, so an earlier version
 * still shows the catalogue. In the other lists (`LISTAS_CON_REFERENCIAS`) a
 * photo found more than once in the file, or in those two lists, is written as
 * `"img": ""` plus `"img@foto": <key>` (the store's photo key); the top-level
 * table `fotos` ({key: data URL}) holds each referenced photo that is not
 * inline in `products` or `suppliers`. An earlier version shows such a line
 * without its own copy: the product's current photo, or the emoji. A record
 * with no repeated photo is written exactly as JSON.stringify(S) gives it.
 */
function partesRespaldo(s) {
  const omitido = (x) => x === undefined || typeof x === 'function' || typeof x === 'symbol';
  const comoReferencia = referenciasDeFotos(s);
  const tabla = new Map();
  const aReferencia = (v) => {
    const h = comoReferencia(v);
    if (h && h.enTabla && !tabla.has(h.clave)) tabla.set(h.clave, v);
    return h && h.clave;
  };
  const partes = [];
  for (const k of Object.keys(s)) {
    const v = s[k];
    if (omitido(v) || k === TABLA_FOTOS) continue;
    partes.push((partes.length ? ',' : '{') + JSON.stringify(k) + ':');
    if (!Array.isArray(v)) { partes.push(JSON.stringify(v)); continue; }
    const conRef = LISTAS_CON_REFERENCIAS.includes(k);
    for (let i = 0; i < v.length; i += 50) {
      const trozo = v.slice(i, i + 50).map((x) => (omitido(x) ? 'null'
        : JSON.stringify(conRef && x && typeof x === 'object' ? conReferencias(x, aReferencia) : x))).join(',');
      partes.push((i ? ',' : '[') + trozo);
    }
    partes.push(v.length ? ']' : '[]');
  }
  // A table left in the record by an earlier version that took in such a
  // file: its photos are still what those lines refer to.
  const vieja = s[TABLA_FOTOS];
  if (esObjeto(vieja)) {
    for (const h of Object.keys(vieja)) if (h.length <= 100 && !tabla.has(h) && fotoDeRespaldo(vieja[h])) tabla.set(h, vieja[h]);
  }
  if (tabla.size) {
    partes.push((partes.length ? ',' : '{') + JSON.stringify(TABLA_FOTOS) + ':{');
    let i = 0;
    for (const [h, foto] of tabla) partes.push((i++ ? ',' : '') + JSON.stringify(h) + ':' + JSON.stringify(foto));
    partes.push('}');
  }
  partes.push(partes.length ? '}' : '{}');
  return partes;
}

const TABLA_FOTOS = 'fotos';
const REF_FOTO = '@foto';
/** Lists whose records always carry their photos inline. */
const LISTAS_MAESTRAS = ['products', 'suppliers'];
/** Lists whose records may carry a photo as a reference. */
const LISTAS_CON_REFERENCIAS = LISTAS_REGISTRO.filter((l) => !LISTAS_MAESTRAS.includes(l)).concat('cart');

/** A photo a backup may carry: a data URL of an image. */
function fotoDeRespaldo(v) { return typeof v === 'string' && /^data:image\//i.test(v); }

/** Calls fn(object, field, text) for each image data URL held in a field of an object inside x. */
function cadaFoto(x, fn) {
  const pila = [x];
  while (pila.length) {
    const o = pila.pop();
    if (Array.isArray(o)) { for (const v of o) if (v && typeof v === 'object') pila.push(v); continue; }
    for (const k of Object.keys(o)) {
      const v = o[k];
      if (typeof v === 'string') { if (esFoto(v) && fotoDeRespaldo(v)) fn(o, k, v); } else if (v && typeof v === 'object') pila.push(v);
    }
  }
}

/**
 * Which photos of the lists with references are written as references:
 * those found twice or more there, or inline in the master lists. Returns
 * text -> {clave, enTabla} or null.
 */
function referenciasDeFotos(s) {
  const maestras = new Set();
  for (const l of LISTAS_MAESTRAS) if (Array.isArray(s[l])) cadaFoto(s[l], (o, k, v) => maestras.add(fotoDe(v)));
  const veces = new Map();
  for (const l of LISTAS_CON_REFERENCIAS) {
    if (Array.isArray(s[l])) cadaFoto(s[l], (o, k, v) => { const h = fotoDe(v); veces.set(h, (veces.get(h) || 0) + 1); });
  }
  return (v) => {
    if (!esFoto(v) || !fotoDeRespaldo(v)) return null;
    const h = fotoDe(v);
    if (maestras.has(h)) return { clave: h, enTabla: false };
    return veces.get(h) > 1 ? { clave: h, enTabla: true } : null;
  };
}

/** A record with its repeated photos as references: the record itself when none, else a copy. */
function conReferencias(x, aReferencia) {
  let copia = null;
  if (Array.isArray(x)) {
    for (let i = 0; i < x.length; i++) {
      const v = x[i];
      if (!v || typeof v !== 'object') continue;
      const n = conReferencias(v, aReferencia);
      if (n !== v) { copia = copia || x.slice(); copia[i] = n; }
    }
    return copia || x;
  }
  for (const k of Object.keys(x)) {
    const v = x[k];
    if (typeof v === 'string') {
      const h = aReferencia(v);
      if (h) { copia = copia || { ...x }; copia[k] = ''; copia[k + REF_FOTO] = h; }
    } else if (v && typeof v === 'object') {
      const n = conReferencias(v, aReferencia);
      if (n !== v) { copia = copia || { ...x }; copia[k] = n; }
    }
  }
  return copia || x;
}

/**
 * Puts the photos of a parsed backup back in place of their references and
 * takes the `fotos` table out of the record. Every line referring to one photo
 * gets the one same string. A reference whose photo the file lacks, or whose
 * photo is no image, leaves an empty photo.
 */
function ponerFotosDeRespaldo(d) {
  const tabla = d[TABLA_FOTOS];
  delete d[TABLA_FOTOS];
  const fotos = new Map();
  if (esObjeto(tabla)) {
    for (const h of Object.keys(tabla)) if (h.length <= 100 && fotoDeRespaldo(tabla[h])) fotos.set(h, tabla[h]);
  }
  let maestras = null;
  const foto = (h) => {
    if (typeof h !== 'string') return '';
    if (fotos.has(h)) return fotos.get(h);
    if (!maestras) {
      maestras = new Map();
      for (const l of LISTAS_MAESTRAS) {
        cadaFoto(d[l], (o, k, v) => {
          const c = claveFoto(v);
          if (!maestras.has(c)) maestras.set(c, v);
        });
      }
    }
    return maestras.get(h) || '';
  };
  for (const l of LISTAS_CON_REFERENCIAS) {
    const pila = [d[l]];
    while (pila.length) {
      const o = pila.pop();
      if (Array.isArray(o)) { for (const v of o) if (v && typeof v === 'object') pila.push(v); continue; }
      for (const k of Object.keys(o)) {
        const v = o[k];
        if (k.endsWith(REF_FOTO)) {
          delete o[k];
          const campo = k.slice(0, -REF_FOTO.length);
          if (campo) o[campo] = foto(v);
        } else if (v && typeof v === 'object') pila.push(v);
      }
    }
  }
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
  // A file larger than any shop's years of records is no backup; reading it
  // whole would only exhaust the memory.
  if (Number(archivo.size) > RESPALDO_MAX) { backupFailed(); return; }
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

/** The largest file "Abrir respaldo" reads: some fifteen years of a busy shop, photos written once. */
const RESPALDO_MAX = 300 * 1000 * 1000;

/**
 * Parses and normalises a backup's text; returns the record, or null when it
 * is no backup. Records that are not objects are dropped and nested lists
 * that are not lists become empty, so every screen can draw what is restored;
 * a file with a number no amount can hold (1e999), nesting deeper than any
 * record or a text longer than any photo is refused (valorAcotado), and so is
 * anything that fails while it is read.
 */
function parseBackup(texto) {
  try {
    return leerRespaldo(texto);
  } catch (e) {
    return null;
  }
}

function leerRespaldo(texto) {
  const d = JSON.parse(String(texto).replace(/^\uFEFF/, ''));
  if (!d || typeof d !== 'object' || Array.isArray(d) || !Array.isArray(d.products)) return null;
  if (!valorAcotado(d)) return null;
  for (const k of ['sales', 'expenses', 'fiados', 'entradas', 'suppliers', 'supplierInvoices', 'cart']) {
    if (!Array.isArray(d[k])) d[k] = [];
  }
  normalizarRegistro(d);
  ponerFotosDeRespaldo(d);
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
    <p class="resumenRespaldo">Productos: <b>${cuenta(d.products.length)}</b><br>
      Ventas: <b>${cuenta(d.sales.length)}</b> (${money(sumar(d.sales, 'total'))})<br>
      Gastos: <b>${cuenta(d.expenses.length)}</b> (${money(sumar(d.expenses, 'amount'))})<br>
      Fiados: <b>${cuenta(d.fiados.length)}</b></p>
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

/**
 * "ACEPTAR RESPALDO": the file replaces the whole shop, so it takes the
 * owner's key (a worker, or a wrong file, could wipe weeks of sales), and the
 * record as it is now is first kept as a safety copy on this device.
 */
function applyBackup() {
  if (!_pendingBackup) {
    showNotice('No hay respaldo', 'Primero toca <b>Abrir respaldo</b> y escoge el archivo.', false);
    return;
  }
  const d = _pendingBackup;
  askOwnerKey(() => ponerRespaldo(d), 'Poner respaldo', 'Poner un respaldo reemplaza todo lo de este equipo: se necesita la clave de la dueña.');
}

async function ponerRespaldo(d) {
  if (d !== _pendingBackup) return;
  openModal('<div class="notice">' + noticeLogo() + '<h2>Guardando una copia de lo de ahora…</h2></div>');
  // The copy, and the record put in its place, are of every sale: the older ones first.
  await almacenListo;
  if (!await guardarCopia(S)) {
    showNotice('No se puso el respaldo', 'No se pudo guardar en este equipo una copia de lo que hay ahora, así que no se cambió nada. ' +
      'Borra fotos muy pesadas o guarda un respaldo, y abre el archivo otra vez.', false);
    return;
  }
  if (d !== _pendingBackup) return;
  _pendingBackup = null;
  _pendingBackupName = '';
  const ventas = d.sales.length, gastos = d.expenses.length, fiados = d.fiados.length;
  ponerRegistro(d, (ok) => {
    if (ok) {
      showNotice('Respaldo aceptado', '<p>Listo. El respaldo quedó puesto y guardado.</p>' +
        `<p>Ventas: <b>${cuenta(ventas)}</b> · Gastos: <b>${cuenta(gastos)}</b> · Fiados: <b>${cuenta(fiados)}</b></p>` +
        '<p>Ya estás en <b>Reportes</b>. Toca <b>Aceptar</b> y revisa.</p>');
    } else {
      showNotice('Respaldo puesto, pero no guardado',
        'Se ve ahora en Reportes, pero el teléfono no lo pudo guardar. Borra fotos muy pesadas y abre el respaldo otra vez.', false);
    }
  });
}

/**
 * Puts a record read as a backup (a file or a safety copy) in the place of S,
 * keeping this device's password fields, opens Reportes at the month of its
 * latest sale and calls `alFin(true)` once it is on disk, `alFin(false)` when
 * the write was refused (it stays in memory and on screen, and goes with the
 * next save that succeeds). Anything failing before the write leaves the
 * previous record in place and says so.
 * @param {any} d @param {(ok: boolean) => void} alFin
 */
function ponerRegistro(d, alFin) {
  if (historialCargando()) { almacenListo.then(() => ponerRegistro(d, alFin)); return; }
  const antes = S, carritoAntes = cart, seccionAntes = section;
  let guardado;
  try {
    const hash = S.loginPassHash;
    const debeCrear = S.mustCreatePass;
    if (hash) {
      d.loginPassHash = hash;
      d.mustCreatePass = false;
    } else if (debeCrear !== undefined && !('loginPassHash' in d)) {
      d.mustCreatePass = debeCrear;
    }
    S = d;
    cart = S.cart;
    // Written record by record like any change: the old records leave the store
    // as the new ones come in, and equal photos stay stored once.
    guardado = _reg.estado === 'listo' ? guardarCambios() : Promise.resolve(false);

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
  } catch (e) {
    if (!guardado) {
      S = antes;
      cart = carritoAntes;
      section = seccionAntes;
      try { render(); } catch (x) { /* the next action draws it */ }
      showNotice('No se pudo poner el respaldo', 'Algo en el archivo no se pudo poner en el programa. Todo quedó como estaba.', false);
      return;
    }
  }
  openModal('<div class="notice">' + noticeLogo() + '<h2>Guardando el respaldo…</h2></div>');
  guardado.then((ok) => alFin(ok === true));
}

/** Sets the monthly report's chosen year and month (1–12). */
function setReportMonth(y, m) {
  _ry = y;
  _rm = m;
}
