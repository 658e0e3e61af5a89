// Reportes: for now the backup panel only; the month's close fills in the rest.

/** @returns {string} the markup of Reportes */
function vReportes() {
  const imprimir = typeof printPDF === 'function' ? 'printPDF()' : null;
  return '<h2>Reportes</h2>' + respaldoPanelHTML(imprimir);
}
