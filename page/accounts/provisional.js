// What the sign-in calls before its real code is part of the page: one line
// each, deleted when the real function lands.
function startSync() {}
function stopSync() {}
function checkPending() {}
// Until the owner's key exists, a plain confirmation guards every deletion.
function askOwnerKey(action, title) { showConfirm(title || 'Clave de la dueña', '¿Seguro que quieres eliminar?', 'Sí, eliminar', action); }
function ownerPanel() { notYet('Panel de la dueña todavía no'); }
