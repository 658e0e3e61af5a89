// The store record: save, start-up with the move from local storage, and the one-time clean-ups.

const STORE_KEY = 'tormelin_store_v2';
const FIRST_KEY = 'tormelin_store_v1';

/** The store record. Every action changes it in place, calls save() and render(). */
var S = null;
/** The open order at the counter: always the same list as S.cart. */
var cart = [];

/** Settles once the whole store record is loaded (or made): the backup, the cloud sync and every report may use it. */
let _abrirListo;
const almacenListo = new Promise((r) => { _abrirListo = r; });
/**
 * Settles once the counter may work on the record: every list but the sales
 * of earlier months is in (historial.js); those may still be loading.
 */
let _abrirVendible;
const almacenVendible = new Promise((r) => { _abrirVendible = r; });
/** Settles once the record is loaded and every write started so far is on disk or refused. */
function esperarAlmacen() { return almacenListo.then(escriturasTerminadas); }
/** Whether S holds the store record yet, whole. */
function almacenAbierto() { return puedeVender() && !historialCargando(); }
/** Whether S holds the record for the counter (the older sales may still be loading). */
function puedeVender() { return S !== null && _reg.estado !== 'cargando' && _reg.estado !== 'migrando'; }

/**
 * Saves what changed in S since the last save: each changed record is written
 * on its own (registros.js); the write completes in the background. A refused
 * write (full disk quota, storage blocked) is told once and then shown as a
 * line on screen until a save succeeds (noGuardado.js); the change stays in
 * memory and goes with the next save or the retry. Never throws.
 * @returns {Promise<boolean|'yaHay'>} whether the write reached the disk (callers may ignore it)
 */
function save() {
  _hist.ultimoGuardado = Date.now();
  try {
    if (!S) return Promise.resolve(false);
    if (_reg.estado === 'sinBase') { avisoNoGuardado(_reg.errorBase); return Promise.resolve(false); }
    if (_reg.estado !== 'listo') return Promise.resolve(false); // start-up writes the whole record once it is ready
    return guardarCambios();
  } catch (e) {
    try { avisoNoGuardado(e); } catch (x) { /* nothing more to say */ }
    return Promise.resolve(false);
  }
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
  for (const l of ['sales', 'fiados', 'entradas']) revisarListaCompleta(l);
  for (const s of lista(S.suppliers)) if (s && s.phone == null) s.phone = '';
  if (!S.loginPassHash) S.mustCreatePass = true;
  save();
}

/** The value when it is a list, else an empty list (not stored back). */
function lista(x) { return Array.isArray(x) ? x : []; }

/** A mark on the page's timeline (the bench reads where the start-up's time goes). */
function marcaDeArranque(nombre) {
  try { performance.mark(nombre); } catch (e) { /* no timeline here */ }
}

/**
 * Start-up, run while the sign-in screen shows: the store record loaded from
 * IndexedDB, or at the first start moved over from local storage (or made new),
 * then the clean-ups and the guards. Settles `almacenVendible` once the
 * counter can work, and `almacenListo` once the older sales are in too.
 */
async function arrancarAlmacen() {
  let resto = null, viejos = null;
  marcaDeArranque('almacen:inicio');
  try {
    _reg.db = await abrirBase();
    for (let intento = 0; intento < 3; intento++) {
      let leido = await leerArranque(_reg.db), partes;
      try {
        partes = entradasDeArranque(leido);
      } catch (e) {
        // A packed month that cannot be read: every sale from its own entry.
        leido = await leerArranque(_reg.db, false);
        partes = entradasDeArranque(leido);
      }
      if (leido.estado) {
        marcaDeArranque('almacen:leido');
        tomarFotos(leido.fotos);
        S = normalizarRegistro(registroDeEntradas(partes.entradas, true));
        _reg.visto = Number(leido.contador) || 0;
        _reg.estado = 'listo';
        resto = partes.resto || paquetesDeTodo(partes.entradas, leido.contador);
        viejos = leido.viejos;
        if (viejos && !(S.v13clean && S.v14clean && S.v15clean)) {
          // The clean-ups go over every sale: all of them first.
          resto = await cargarHistorial(viejos, resto);
          viejos = null;
        }
        prepararRegistro();
        break;
      }
      if (await moverRegistroLocal() !== 'yaHay') break;
      // Another window moved the record in the meantime: load that one.
      _reg.info = new WeakMap();
      _reg.listas = {};
      _reg.borrados = [];
      _reg.restoTxt = _reg.carritoTxt = null;
      _reg.primera = false;
      _reg.estado = 'cargando';
    }
  } catch (e) {
    // No store at all: the page works from memory, and every save says it could not.
    _reg.errorBase = e;
    _reg.estado = 'cargando';
    S = normalizarRegistro(registroLocal() || registroNuevo());
    prepararRegistro();
    _reg.estado = 'sinBase';
    avisoNoGuardado(e);
    _abrirVendible();
    _abrirListo();
    return;
  }
  escucharOtrasVentanas();
  marcaDeArranque('almacen:vendible');
  if (viejos) {
    _hist.cargando = true;
    _abrirVendible();
    // Should even the entry-by-entry read fail (the store closed under the page), the record
    // stays not whole: the backup and the cloud sync never see it in part. A reload reads again.
    resto = await cargarHistorial(viejos, resto);
    _hist.cargando = false;
    // The screen's scripts come after this one: a small store may be whole before they are there.
    if (typeof redibujarDesdeFuera === 'function') redibujarDesdeFuera();
  }
  marcaDeArranque('almacen:entero');
  _abrirVendible();
  _abrirListo();
  if (_hist.otrasVentanas || viejos) { _hist.otrasVentanas = false; recargarCambios(); }
  rondaDeRevision();
  if (resto) _hist.empaque = new Promise((ok) => setTimeout(() => empaquetar(resto).then(ok), 1000));
}

/** The record under tormelin_store_v2 when it is one this program can use, else null. */
function registroLocal() {
  const v2 = leerGuardado(STORE_KEY);
  return v2 && typeof v2 === 'object' && !Array.isArray(v2) && v2.v === 2 && Array.isArray(v2.products) ? v2 : null;
}

/**
 * First start on this store: the record under tormelin_store_v2 (or a new
 * install) and the first-start record under tormelin_store_v1 (or a new one)
 * are written into the store in one transaction; each local-storage key whose
 * record moved is removed once that is on disk, one that could not be read
 * stays untouched. @returns the outcome of that first write
 */
async function moverRegistroLocal() {
  const v1 = leerGuardado(FIRST_KEY);
  const v1Sirve = !!(v1 && typeof v1 === 'object' && !Array.isArray(v1) && v1.products);
  const v2 = registroLocal();
  S = v2 ? normalizarRegistro(v2) : registroNuevo();
  _reg.quitarClaves = [v2 && STORE_KEY, v1Sirve && FIRST_KEY].filter(Boolean);
  const refs = [];
  const primero = textoGuardado(v1Sirve ? v1 : primerRegistro(), refs);
  _reg.extraPrimera = [{ l: LISTA_PRIMER, k: 'primer', o: 0, c: 0, i: null, j: primero, f: refs }];
  _reg.primera = true;
  _reg.estado = 'migrando';
  prepararRegistro();
  _reg.estado = 'listo';
  return guardarCambios();
}

/** The clean-ups and guards every start runs on the record in memory. */
function prepararRegistro() {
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
