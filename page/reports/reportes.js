// Reportes: for now the backup panel only; the month's close fills in the rest.

/** The month the report shows: year and month 1–12 (a restore moves it to the backup's last sale). */
var _ry = new Date().getFullYear();
var _rm = new Date().getMonth() + 1;

/** @returns {string} the markup of Reportes */
function vReportes() {
  return '<h2>Reportes</h2>' + respaldoPanelHTML('printPDF()');
}
