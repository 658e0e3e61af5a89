// Safety copies: before a backup replaces the whole record, the record as it
// was is kept on this device (the last three), so a wrong file, or one put
// back by someone who should not, costs nothing: "Deshacer el último
// respaldo" in Reportes puts the copy back, and the cloud receives that as
// ordinary changes.
//
// Each copy is a note of the store's "meta" under ['copia', <when it was
// made>]: {at, partes}, partes being the text of a backup file in pieces
// (partesRespaldo), so a copy reads back exactly as a backup file does.

const COPIA = 'copia';
const COPIAS_MAX = 3;
/** When each safety copy on this device was made (milliseconds), oldest first. */
let _copias = [];

function rangoCopias() { return IDBKeyRange.bound([COPIA], [COPIA, []]); }

/** Reads which copies this device keeps (start-up; Reportes draws its button from it). */
async function leerCopias() {
  if (!_reg.db) { _copias = []; return; }
  try {
    const tx = _reg.db.transaction('meta', 'readonly');
    const claves = await pedido(tx.objectStore('meta').getAllKeys(rangoCopias()));
    _copias = claves.map((k) => Number(k[1])).filter(Number.isFinite).sort((a, b) => a - b);
  } catch (e) { _copias = []; }
}

/**
 * Keeps the record `s` as a new safety copy and drops all but the newest
 * three, in one write. Settles true once it is on disk, false when it could
 * not be kept (no store, the disk full).
 * @returns {Promise<boolean>}
 */
async function guardarCopia(s) {
  if (!_reg.db || _reg.estado !== 'listo') return false;
  try {
    const partes = partesRespaldo(s);
    const at = Math.max(Date.now(), (_copias[_copias.length - 1] || 0) + 1);
    const tx = _reg.db.transaction('meta', 'readwrite', { durability: 'strict' });
    const fin = finDe(tx);
    const meta = tx.objectStore('meta');
    meta.put({ at, partes }, [COPIA, at]);
    meta.getAllKeys(rangoCopias()).onsuccess = (ev) => {
      const claves = ev.target.result.slice().sort((a, b) => Number(a[1]) - Number(b[1]));
      for (const k of claves.slice(0, Math.max(0, claves.length - COPIAS_MAX))) meta.delete(k);
    };
    await fin;
    await leerCopias();
    return true;
  } catch (e) {
    return false;
  }
}

/** The newest copy read as a backup (parseBackup), or null when there is none or it cannot be read. */
async function leerUltimaCopia() {
  const at = _copias[_copias.length - 1];
  if (!at || !_reg.db) return null;
  try {
    const tx = _reg.db.transaction('meta', 'readonly');
    const c = await pedido(tx.objectStore('meta').get([COPIA, at]));
    if (!c || !Array.isArray(c.partes)) return null;
    const d = parseBackup(c.partes.join(''));
    return d ? { at, d } : null;
  } catch (e) { return null; }
}

async function borrarCopia(at) {
  _copias = _copias.filter((x) => x !== at); // a second undo at once takes the copy before it
  try {
    const tx = _reg.db.transaction('meta', 'readwrite');
    const fin = finDe(tx);
    tx.objectStore('meta').delete([COPIA, at]);
    await fin;
  } catch (e) { /* stays as an older copy */ }
  await leerCopias();
}

/** "15/12/2026 10:40": when a copy was made, as the owner reads it. */
function momentoCopia(at) {
  const d = new Date(at);
  return fmtDate(dayOf(d)) + ' ' + pad2(d.getHours()) + ':' + pad2(d.getMinutes());
}

/** The button of Reportes' backup panel, while a copy is kept. */
function deshacerRespaldoHTML() {
  const at = _copias[_copias.length - 1];
  if (!at) return '';
  return '<button type="button" class="big gold deshacerRespaldo" onclick="deshacerRespaldo()">Deshacer el último respaldo' +
    '<small>Vuelve a como estaba el ' + esc(momentoCopia(at)) + '</small></button>';
}

/** "Deshacer el último respaldo": behind the owner's key, then the newest copy goes back in place. */
function deshacerRespaldo() {
  const at = _copias[_copias.length - 1];
  if (!at) return;
  askOwnerKey(async () => {
    const copia = await leerUltimaCopia();
    if (!copia) {
      showNotice('No se pudo deshacer', 'La copia de antes del respaldo no se pudo leer. No se cambió nada.', false);
      return;
    }
    ponerRegistro(copia.d, (ok) => {
      if (!ok) {
        showNotice('Deshecho, pero no guardado', 'Se ve ahora como estaba, pero este equipo no lo pudo guardar. Borra fotos muy pesadas o guarda un respaldo.', false);
        return;
      }
      borrarCopia(copia.at).then(() => { if (section === 'Reportes') render(); });
      showNotice('Respaldo deshecho', `<p>Volvió todo como estaba el <b>${esc(momentoCopia(copia.at))}</b>, antes del último respaldo.</p>` +
        `<p>Ventas: <b>${copia.d.sales.length}</b> · Gastos: <b>${copia.d.expenses.length}</b> · Fiados: <b>${copia.d.fiados.length}</b></p>`);
    });
  }, 'Deshacer el último respaldo', {
    pregunta: `¿Deshacer el último respaldo? Todo vuelve a como estaba el <b>${esc(momentoCopia(at))}</b>, antes de ponerlo.`,
    si: 'Sí, deshacer',
    why: 'Deshacer un respaldo cambia todo el registro: se necesita la clave de la dueña.',
  });
}

almacenListo.then(leerCopias);
