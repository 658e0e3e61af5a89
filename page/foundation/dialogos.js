// The one modal dialog box: notices and confirmations replace its content.

var _confirmYes = null;
var _confirmNo = null;
/** What came up by itself while a dialog was open (a reminder), waiting for it to close. */
var _afterDialogs = [];

/** Source of the round shop logo ('' when the page carries none). */
function logoSrc() {
  const el = document.getElementById('loginLogo');
  const src = el && el.getAttribute('src');
  return src || asset('logo');
}

/** The round logo at the given size, or a round shop mark while the picture is missing. */
function logoHTML(px) {
  const src = logoSrc();
  if (src) return '<img class="roundLogo" src="' + src + '" alt="Tormelin Store" style="width:' + px + 'px;height:' + px + 'px">';
  return '<div class="roundLogo noLogo" style="width:' + px + 'px;height:' + px + 'px;font-size:' + Math.round(px / 2) + 'px">🏪</div>';
}

/** Puts markup into the box and shows the overlay. */
function openModal(html) {
  const box = document.getElementById('modalBox');
  box.innerHTML = html;
  document.getElementById('modal').style.display = 'flex';
  box.scrollTop = 0;
}

/**
 * Puts the focus in a field a moment after a dialog opens or changes, unless
 * something else took the focus meanwhile: on a slow machine the moment comes
 * late, and what the person typed in the field she tapped since would land in
 * this one. The focus is given only while it is still where it was when asked
 * for, or nowhere (the page's body).
 * @param {string} id
 */
function enfocarAlAbrir(id) {
  const antes = document.activeElement;
  setTimeout(() => {
    const campo = document.getElementById(id), ahora = document.activeElement;
    if (campo && (ahora === antes || !ahora || ahora === document.body)) campo.focus();
  }, 60);
}

/**
 * A notice with the logo, a green ✓ or red ! mark, a title and a message.
 * Title and message are markup: callers escape what users typed.
 * @param {string} title @param {string} msg @param {boolean} [ok=true]
 */
function showNotice(title, msg, ok) {
  if (ok === undefined) ok = true;
  openModal('<div class="notice">' + logoHTML(110) +
    '<div class="mark ' + (ok ? 'markOk' : 'markBad') + '">' + (ok ? '✓' : '!') + '</div>' +
    '<h2>' + title + '</h2><div class="noticeMsg">' + (msg == null ? '' : msg) + '</div>' +
    '<button class="big green full" onclick="closeModal()">Aceptar</button></div>');
}

/**
 * A question with a red button for yes and "Cancelar".
 * @param {string} title @param {string} msg @param {string} yesLabel
 * @param {Function} [onYes] @param {Function} [onNo]
 */
function showConfirm(title, msg, yesLabel, onYes, onNo) {
  _confirmYes = typeof onYes === 'function' ? onYes : null;
  _confirmNo = typeof onNo === 'function' ? onNo : null;
  openModal('<div class="notice">' + logoHTML(110) + '<h2>' + title + '</h2><p>' + (msg == null ? '' : msg) + '</p>' +
    '<div class="row confirmRow"><button class="big danger" onclick="confirmYes()">' + yesLabel + '</button>' +
    '<button class="big soft" onclick="confirmNo()">Cancelar</button></div></div>');
}

function confirmYes() { cerrarConfirmacion(_confirmYes); }
function confirmNo() { cerrarConfirmacion(_confirmNo); }

// The callback runs after the box closes, so it may open a dialog of its own.
function cerrarConfirmacion(fn) {
  _confirmYes = null;
  _confirmNo = null;
  closeModal();
  if (fn) fn();
}

/** Stops the camera if it runs and hides the overlay; the content stays until replaced. */
function closeModal() {
  try { stopCamera(); } catch (e) { /* camera already gone */ }
  const m = document.getElementById('modal');
  if (m) m.style.display = 'none';
  // Later, not now: a button that closes one dialog often opens the next one
  // (a confirmation's callback, a payment's notice), and that one goes first.
  if (_afterDialogs.length) setTimeout(runAfterDialogs, 0);
}

/** True while the overlay shows a dialog. */
function dialogOpen() {
  const m = document.getElementById('modal');
  return !!m && m.style.display !== 'none';
}

/**
 * Runs fn at once when no dialog is open, otherwise once the open dialog has
 * closed: something that comes up by itself must not replace a form, or what
 * was typed in it would be lost.
 * @param {Function} fn
 */
function whenNoDialog(fn) {
  if (dialogOpen()) _afterDialogs.push(fn);
  else fn();
}

// One at a time: whatever the first opens makes the rest wait for it in turn.
function runAfterDialogs() {
  while (_afterDialogs.length && !dialogOpen()) {
    const fn = _afterDialogs.shift();
    try { fn(); } catch (e) { /* the next one still gets its turn */ }
  }
}
