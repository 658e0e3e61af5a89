// The update check: beside every version badge a "🔄 Actualizar" button reads
// the update document the maker publishes and tells whether a newer version
// exists, with its download link. Nothing is downloaded or installed here.

/** A request that has not answered by then counts as failed, so the button never stays busy. */
const UPDATE_TIMEOUT_MS = 15000;

/**
 * Compares dotted versions part by part; a part that is not a number, or a
 * missing one, counts as 0. Positive when a is newer, 0 when equal ("3.4.0" = "3.4").
 */
function cmpVer(a, b) {
  const pa = String(a == null ? '' : a).split('.');
  const pb = String(b == null ? '' : b).split('.');
  for (let i = 0; i < Math.max(pa.length, pb.length); i++) {
    const x = Number(pa[i]) || 0;
    const y = Number(pb[i]) || 0;
    if (x !== y) return x - y;
  }
  return 0;
}

/** Gives every version badge its update button, right after it (once). */
function placeUpdateButtons() {
  document.querySelectorAll('.verBadge').forEach((badge) => {
    const next = badge.nextElementSibling;
    if (next && next.tagName === 'BUTTON' && next.classList.contains('updBtn')) return;
    const b = document.createElement('button');
    b.type = 'button';
    b.className = 'updBtn';
    b.textContent = '🔄 Actualizar';
    b.title = 'Buscar actualización del programa';
    b.onclick = () => { buscarActualizacion(b); };
    badge.after(b);
  });
}

/**
 * The download address as published, when it may be offered: https only (http
 * too with the local emulators); anything else counts as not published.
 */
function safeDownloadUrl(text) {
  let u;
  try { u = new URL(String(text == null ? '' : text).trim()); } catch (e) { return ''; }
  if (u.protocol === 'https:' || (u.protocol === 'http:' && tormelinEmulators())) return u.href;
  return '';
}

/** Runs one check; `button` (the pressed one, or none) shows "🔄 Buscando…" meanwhile. */
async function buscarActualizacion(button) {
  const before = button ? button.textContent : '';
  if (button) {
    button.disabled = true;
    button.textContent = '🔄 Buscando…';
  }
  const mine = esc(TORMELIN_VERSION);
  const ctrl = new AbortController();
  const timer = setTimeout(() => ctrl.abort(), UPDATE_TIMEOUT_MS);
  try {
    if (!navigator.onLine) throw new Error('sin conexión');
    const cfg = tormelinFirebaseConfig() || {};
    const url = tormelinFirestoreUrl('updates/latest', { projectId: cfg.projectId || 'tormelin-store', apiKey: cfg.apiKey || '' });
    const r = await fetch(url, { cache: 'no-store', signal: ctrl.signal });
    // The maker relies on these two meaning "nothing published"; a wrong key or rules answer 403 too.
    if (r.status === 404 || r.status === 403) {
      showNotice('Estás al día ✓', 'Versión <b>' + mine + '</b>. No hay actualización nueva publicada.');
      return;
    }
    if (!r.ok) throw new Error('estado ' + r.status);
    const datos = await r.json();
    const fields = (datos && typeof datos.fields === 'object' && datos.fields) || {};
    const campo = (n) => (fields[n] && typeof fields[n].stringValue === 'string' ? fields[n].stringValue : '');
    const version = campo('version');
    if (!version || cmpVer(version, TORMELIN_VERSION) <= 0) {
      showNotice('Estás al día ✓', 'Versión <b>' + mine + '</b>. No hay actualización nueva.');
      return;
    }
    const link = safeDownloadUrl(/android/i.test(navigator.userAgent || '') ? campo('apkUrl') : campo('windowsUrl'));
    const notas = campo('notas');
    showNotice('🔄 Actualización disponible',
      '<p>Hay una versión nueva: <b>' + esc(version) + '</b> (tienes la ' + mine + ').</p>' +
      (notas ? '<p class="updNotas">' + esc(notas) + '</p>' : '') +
      (link
        ? '<a class="updDescarga" href="' + esc(link) + '" target="_blank" rel="noopener">⬇ DESCARGAR ACTUALIZACIÓN ' + esc(version) + '</a>' +
          '<p>Se instala encima y <b>no borra tus datos</b>.</p>'
        : '<p>La descarga todavía no está publicada. Avisa a Oristo Quenzil.</p>'));
  } catch (e) {
    showNotice('No se pudo revisar', 'Revisa tu internet y toca otra vez <b>🔄 Actualizar</b>.', false);
  } finally {
    clearTimeout(timer);
    if (button) {
      button.disabled = false;
      button.textContent = before || '🔄 Actualizar';
    }
  }
}

// At start, when the document is ready and every 1200 ms: badges drawn later
// (the header painter puts its badge back) get their button too.
placeUpdateButtons();
if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', placeUpdateButtons);
setInterval(placeUpdateButtons, 1200);
