// The store record in local storage: keys, save, start-up and the one-time clean-ups.

const STORE_KEY = 'tormelin_store_v2';
const FIRST_KEY = 'tormelin_store_v1';

/** The store record. Every action changes it in place, calls save() and render(). */
var S = null;
/** The open order at the counter: always the same list as S.cart. */
var cart = [];

/**
 * Writes the whole record under tormelin_store_v2. A refused write (full quota,
 * storage blocked) leaves the change in memory and tells the user; never throws.
 */
function save() {
  try {
    localStorage.setItem(STORE_KEY, JSON.stringify(S));
  } catch (e) {
    avisoNoGuardado();
  }
}

function avisoNoGuardado() {
  try { showNotice('No se pudo guardar', 'Borra fotos muy pesadas o guarda un respaldo.', false); } catch (e) { /* no dialog yet */ }
}

/** Parses a stored key; anything unreadable counts as missing. */
function leerGuardado(key) {
  try {
    const t = localStorage.getItem(key);
    return t == null ? null : JSON.parse(t);
  } catch (e) { return null; }
}

/** Clean-up v13: drops the demonstration invoices and the demonstration entry 9001. */
function limpiezaV13() {
  if (S.v13clean) return;
  S.v13clean = true;
  S.supplierInvoices = lista(S.supplierInvoices).filter((f) => !(f && f.testOnOpen === true));
  if (Array.isArray(S.entradas)) S.entradas = S.entradas.filter((e) => !(e && e.id === 9001));
  save();
}

/** Clean-up v14: brand pictures for Glup and Coca-Cola products, product 79, Coca-Cola supplier items. */
function limpiezaV14() {
  if (S.v14clean) return;
  S.v14clean = true;
  const glup = asset('marca-glup'), coca = asset('marca-cocacola');
  for (const p of S.products) {
    const n = String(p && p.name || '').toUpperCase();
    if (n.includes('GLUP')) p.img = glup;
    if (n.includes('COCA-COLA') || n.includes('COCA COLA')) p.img = coca;
  }
  if (!S.products.some((p) => p && p.id === 79)) S.products.push(productoCocaCaja());
  for (const s of lista(S.suppliers)) {
    if (!String(s && s.name || '').toUpperCase().includes('COCA')) continue;
    for (const it of lista(s.items)) {
      if (String(it && it.name || '').toUpperCase().includes('COCA')) it.pid = 79;
    }
  }
  save();
}

/** Clean-up v15: name fixes, butter size, one product per barcode, line pictures from their product, phones. */
function limpiezaV15() {
  if (S.v15clean) return;
  S.v15clean = true;
  const vistos = new Set();
  for (const p of S.products) {
    if (!p) continue;
    if (typeof p.name === 'string') p.name = p.name.split('Dona Maria').join('Doña María').split('mavesa').join('Mavesa');
    if (/mantequilla/i.test(p.name || '') && (!p.size || /250\s*ml/i.test(p.size))) p.size = '250 g';
    const code = String(p.barcode == null ? '' : p.barcode).trim();
    if (code) {
      if (vistos.has(code)) p.barcode = '';
      else vistos.add(code);
    }
  }
  const porId = new Map();
  for (const p of S.products) if (p && !porId.has(p.id)) porId.set(p.id, p);
  const ajustar = (l, conCodigo) => {
    const p = l && porId.get(l.pid);
    if (!p) return;
    l.img = p.img || '';
    l.emoji = p.emoji || '🛒';
    if (conCodigo) l.barcode = p.barcode || l.barcode || '';
  };
  lista(S.cart).forEach((l) => ajustar(l, true));
  for (const v of lista(S.sales).concat(lista(S.fiados))) lista(v && v.items).forEach((l) => ajustar(l, true));
  lista(S.entradas).forEach((e) => ajustar(e, false));
  for (const s of lista(S.suppliers)) if (s && s.phone == null) s.phone = '';
  if (!S.loginPassHash) S.mustCreatePass = true;
  save();
}

/** The value when it is a list, else an empty list (not stored back). */
function lista(x) { return Array.isArray(x) ? x : []; }

/**
 * Start-up, run once while the page loads: the first-start record, the store
 * record (loaded or new), the clean-ups and the guards.
 */
function arrancarAlmacen() {
  const v1 = leerGuardado(FIRST_KEY);
  if (!v1 || typeof v1 !== 'object' || !v1.products) {
    try { localStorage.setItem(FIRST_KEY, JSON.stringify(primerRegistro())); } catch (e) { avisoNoGuardado(); }
  }
  const v2 = leerGuardado(STORE_KEY);
  if (v2 && typeof v2 === 'object' && !Array.isArray(v2) && v2.v === 2 && Array.isArray(v2.products)) {
    S = v2;
  } else {
    S = registroNuevo();
    save();
  }
  limpiezaV13();
  limpiezaV14();
  if (!Array.isArray(S.suppliers)) S.suppliers = [];
  if (!Array.isArray(S.supplierInvoices)) S.supplierInvoices = [];
  if (!Array.isArray(S.cart)) S.cart = [];
  for (const k of ['sales', 'fiados', 'expenses', 'entradas']) if (!Array.isArray(S[k])) S[k] = [];
  if (!S.tasaMode) S.tasaMode = 'automatico';
  cart = S.cart;
  limpiezaV15();
}
