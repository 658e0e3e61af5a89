// The owner's key guards every deletion. Until the key dialog is part of the
// page, a plain confirmation stands in its place: this is where the owner key goes.
if (typeof askOwnerKey === 'undefined') {
  window.askOwnerKey = function (action, title) {
    showConfirm(title || 'Clave de la dueña', '¿Seguro que quieres eliminar?', 'Sí, eliminar', action);
  };
}
