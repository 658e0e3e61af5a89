// Small helpers shared by the credit, inventory, goods-received and expense screens.

// A value written into an inline handler: JSON keeps its type, esc keeps the attribute whole.
function crArg(v) { return esc(JSON.stringify(v)); }

// Ids travel through markup and the cloud; compare them as text so 17 and "17" match.
function crSameId(a, b) { return String(a) === String(b); }

function crNum(v) { const n = Number(v); return Number.isFinite(n) ? n : 0; }

// Rounds to the given decimals with an exact half going up; the detour through
// 12 significant digits removes binary noise (1.005 * 100 = 100.4999…).
function crRound(n, dec) {
  const f = Math.pow(10, dec);
  return Math.round(Number((n * f).toPrecision(12))) / f;
}

// Plain decimal text for quantities: float noise removed (0.1 + 0.2 shows 0.3).
function crPlain(n) { return String(Number(crNum(n).toPrecision(12))); }

function crLogo() {
  if (typeof logoHTML === 'function') return `<div class="crLogoBox">${logoHTML(96)}</div>`;
  const src = typeof logoSrc === 'function' ? logoSrc() : '';
  return src ? `<div class="crLogoBox"><img class="crLogo" src="${esc(src)}" alt="Tormelin Store"></div>` : '';
}

// Opens the one modal box with the given content.
function crModal(html) {
  if (typeof openModal === 'function') { openModal(html); return; }
  const box = document.getElementById('modalBox');
  const modal = document.getElementById('modal');
  if (!box || !modal) return;
  box.innerHTML = html;
  modal.style.display = 'flex';
}

// A view hands its markup to render(), which places it in the main area.
function crMain(html) { return html; }

// Deletions go through the owner's key. Until that guard is part of the page,
// a plain confirmation stands in for it here (this is where the owner key goes).
function crOwnerKey(action, title) {
  if (typeof askOwnerKey === 'function') { askOwnerKey(action, title); return; }
  showConfirm(title, '¿Seguro que quieres eliminarlo?', 'Sí, eliminar', action);
}
