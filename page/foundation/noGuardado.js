// A refused save (the disk or the browser's share of it is full, storage is
// blocked): told once in a notice, then kept as a line at the foot of the
// screen until a save succeeds, while the change stays in memory and the
// write is tried again at a slowing pace. A notice at every refusal would
// come back several times a second (every save and the store's background
// round find the unsaved record again) and wipe whatever form is open, so
// the owner could not even delete the photos the notice asks her to delete.

const _noGuardado = {
  desde: 0,        // when the first refused write of this spell was told (0: the last write went through)
  intentos: 0,     // retries since then, for the pause before the next
  reintento: /** @type {any} */ (0), // the retry's timer
  porque: '',
};

/** Pause before the next retry: 2 s, doubling, at most a minute. */
function pausaReintento(n) { return Math.min(60000, 2000 * Math.pow(2, n)); }

/** Whether the last write was refused and none has gone through since. */
function guardadoRechazado() { return _noGuardado.desde > 0; }

/**
 * A write was refused: the first of a spell gets the notice (once the open
 * dialog, if any, has closed: what is typed there stays), every one keeps the
 * line on screen and the retry on its way.
 * @param {any} e the refusal
 */
function avisoNoGuardado(e) {
  const nombre = e && e.name;
  _noGuardado.porque = nombre === 'QuotaExceededError' ? 'El espacio que este equipo le da al programa está lleno. '
    : (_reg.estado === 'sinBase' ? 'Este navegador no deja guardar los datos del programa. ' : '');
  const primera = !_noGuardado.desde;
  if (primera) _noGuardado.desde = Date.now();
  mostrarLineaNoGuardado();
  programarReintento();
  if (!primera) return;
  try {
    whenNoDialog(() => {
      if (!guardadoRechazado()) return;
      showNotice('No se pudo guardar', _noGuardado.porque + 'Borra fotos muy pesadas o guarda un respaldo. ' +
        'Lo que hiciste sigue en pantalla y el programa lo vuelve a intentar solo.', false);
    });
  } catch (x) { /* no dialog yet: the line says it */ }
}

/** A write went through: everything in memory is on disk, so the line goes. */
function guardadoBien() {
  if (!_noGuardado.desde) return;
  _noGuardado.desde = 0;
  _noGuardado.intentos = 0;
  clearTimeout(_noGuardado.reintento);
  _noGuardado.reintento = 0;
  const linea = document.getElementById('lineaNoGuardado');
  if (linea) linea.remove();
  document.body.classList.remove('sinGuardar');
  // Photos the owner deleted to make room leave the store only now.
  limpiarFotos();
}

function programarReintento() {
  if (_noGuardado.reintento || _reg.estado === 'sinBase') return;
  _noGuardado.reintento = setTimeout(() => {
    _noGuardado.reintento = 0;
    _noGuardado.intentos++;
    save();
  }, pausaReintento(_noGuardado.intentos));
}

/** "Intentar otra vez" on the line: at once, and the pause starts over. */
function reintentarGuardar() {
  clearTimeout(_noGuardado.reintento);
  _noGuardado.reintento = 0;
  _noGuardado.intentos = 0;
  save();
}

function mostrarLineaNoGuardado() {
  if (!document.body) return;
  const linea = lineaAlPie('lineaNoGuardado', 'alert');
  document.body.classList.add('sinGuardar');
  const reintentar = _reg.estado === 'sinBase' ? ''
    : '<button type="button" class="soft" onclick="reintentarGuardar()">Intentar otra vez</button>';
  const html = '<span><b>⚠ Sin guardar.</b> ' + esc(_noGuardado.porque) +
    'Lo nuevo sigue aquí mientras el programa esté abierto. Borra fotos muy pesadas o guarda un respaldo.</span>' +
    '<span class="lineaBotones"><button type="button" class="dark" onclick="backup()">Guardar respaldo</button>' + reintentar + '</span>';
  // Drawn again only when it says something else: a button being pressed stays.
  if (linea.innerHTML !== html) linea.innerHTML = html;
}
