// Whatever reaches the store record from outside (a backup file, the stored
// record, later the cloud) is brought into a shape every screen can draw:
// list elements that are not objects are dropped, nested lists that are not
// lists become empty. Fields the program does not know are kept as they are.

/** The record's lists of records, in the order the cloud mirrors them. */
const LISTAS_REGISTRO = ['products', 'sales', 'fiados', 'expenses', 'entradas', 'suppliers', 'supplierInvoices', 'cierres'];
/** Lists inside a record of each list. */
const LISTAS_INTERNAS = {
  sales: ['items'], fiados: ['items', 'payments'], suppliers: ['items'], supplierInvoices: ['items'], cierres: ['verificados'],
};

function esObjeto(x) { return x !== null && typeof x === 'object' && !Array.isArray(x); }

/** One record of a list, fit to draw, or null when it is no record at all. Changes it in place. */
function normalizarElemento(nombre, r) {
  if (!esObjeto(r)) return null;
  for (const k of LISTAS_INTERNAS[nombre] || []) {
    if (!Array.isArray(r[k])) r[k] = [];
    else if (r[k].some((x) => !esObjeto(x))) r[k] = r[k].filter(esObjeto);
  }
  return r;
}

/** Whether a record of a list is already fit to draw (so nothing needs writing back). */
function elementoEnForma(nombre, r) {
  if (!esObjeto(r)) return false;
  for (const k of LISTAS_INTERNAS[nombre] || []) {
    if (!Array.isArray(r[k])) return false;
    for (const x of r[k]) if (!esObjeto(x)) return false;
  }
  return true;
}

/** A list of records, fit to draw: the same list when nothing had to go. */
function normalizarLista(nombre, l) {
  if (!Array.isArray(l)) return [];
  let fuera = false;
  for (const r of l) if (normalizarElemento(nombre, r) === null) fuera = true;
  return fuera ? l.filter(esObjeto) : l;
}

/** The whole record's lists and cart, fit to draw. Changes it in place and returns it. */
function normalizarRegistro(d) {
  for (const k of LISTAS_REGISTRO) d[k] = normalizarLista(k, d[k]);
  d.cart = normalizarLista('cart', d.cart);
  if (d.barcodeCache !== undefined && !Array.isArray(d.barcodeCache)) d.barcodeCache = [];
  else if (Array.isArray(d.barcodeCache)) d.barcodeCache = d.barcodeCache.filter(esObjeto);
  return d;
}

/** How deep a value from outside may nest: a record is a few levels deep, and every walk over it recurses. */
const PROFUNDIDAD_MAX = 64;
/** The longest text a value from outside may hold: a photo is some hundred thousand characters. */
const TEXTO_MAX = 10 * 1000 * 1000;

/**
 * Whether a value from outside is one the program can hold: every number
 * finite (JSON text such as 1e999 reads as Infinity, which no amount can show
 * and no store keeps), no nesting deeper than PROFUNDIDAD_MAX (serialising it
 * would exhaust the call stack) and no text longer than TEXTO_MAX. Walks with
 * a list of its own, so a hostile value cannot exhaust the stack here either.
 */
function valorAcotado(x) {
  const pila = [x], hondo = [0];
  while (pila.length) {
    const v = pila.pop(), h = hondo.pop();
    if (typeof v === 'number') { if (!Number.isFinite(v)) return false; }
    else if (typeof v === 'string') { if (v.length > TEXTO_MAX) return false; }
    else if (v && typeof v === 'object') {
      if (h >= PROFUNDIDAD_MAX) return false;
      if (Array.isArray(v)) { for (let i = 0; i < v.length; i++) { pila.push(v[i]); hondo.push(h + 1); } }
      else for (const k in v) { if (k.length > TEXTO_MAX) return false; pila.push(v[k]); hondo.push(h + 1); }
    }
  }
  return true;
}
