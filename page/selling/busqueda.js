// Online barcode look-up: when a scanned code matches no product, the
// registration form asks public product databases and shops for it, merges
// what they answer into one best result and fills name, size, category and
// photo, so the worker only types the price and the quantity. The price
// never comes from the internet and nothing is saved until the worker saves.
//
// Everything a source answers is outside text: it reaches the form only as
// field values and as an image address, never as markup.

// ---- Sources --------------------------------------------------------------------

/** The hosts of the sources and relays, from the build configuration. */
function hostCodigo(clave) {
  const hosts = TORMELIN_CONFIG.codigoHosts || {};
  return String(hosts[clave] || '').replace(/\/+$/, '');
}

const OPEN_FACTS_CAMPOS = ['code', 'product_name', 'product_name_es', 'product_name_en', 'generic_name',
  'generic_name_es', 'abbreviated_product_name', 'brands', 'quantity', 'product_quantity',
  'product_quantity_unit', 'image_front_url', 'image_front_small_url', 'image_url', 'image_small_url',
  'categories', 'selected_images'].join(',');

/**
 * The twelve sources in the order their results are collected. soloPrimera:
 * asked only for the scanned code itself, not for its other forms.
 */
const FUENTES_CODIGO = [
  { label: 'Open Food Facts', buscar: (c) => lookupOpenFacts(hostCodigo('openFoodFacts'), 'Open Food Facts', c) },
  { label: 'Open Products Facts', buscar: (c) => lookupOpenFacts(hostCodigo('openProductsFacts'), 'Open Products Facts', c) },
  { label: 'Open Beauty Facts', buscar: (c) => lookupOpenFacts(hostCodigo('openBeautyFacts'), 'Open Beauty Facts', c) },
  { label: 'Open Pet Food Facts', buscar: (c) => lookupOpenFacts(hostCodigo('openPetFoodFacts'), 'Open Pet Food Facts', c) },
  { label: 'UPCitemdb', soloPrimera: true, buscar: (c) => lookupUpcItemDb(c) },
  { label: 'Google Books', soloPrimera: true, buscar: (c) => (/^97[89]/.test(c) ? lookupGoogleBooks(c) : null) },
  { label: 'ProductGuru', soloPrimera: true, buscar: (c) => lookupProductGuru(c) },
  { label: 'Mi Bodega Express', soloPrimera: true, buscar: (c) => lookupWoo(hostCodigo('miBodegaExpress'), 'Mi Bodega Express', c) },
  { label: 'Suplymos', soloPrimera: true, buscar: (c) => lookupWoo(hostCodigo('suplymos'), 'Suplymos', c) },
  { label: 'TuZonaMarket', soloPrimera: true, buscar: (c) => lookupWoo(hostCodigo('tuZonaMarket'), 'TuZonaMarket', c) },
  { label: 'Farmatodo', soloPrimera: true, buscar: (c) => lookupVtex(hostCodigo('farmatodo'), 'Farmatodo', c) },
  { label: 'Locatel', soloPrimera: true, buscar: (c) => lookupVtex(hostCodigo('locatel'), 'Locatel', c) },
];

// ---- Texts -----------------------------------------------------------------------

/** Any value as one line of text: runs of white space become one space, ends trimmed. */
function cleanTxt(v) {
  return (v == null ? '' : String(v)).replace(/\s+/g, ' ').trim();
}

function soloDigitos(v) {
  return cleanTxt(v).replace(/\D/g, '');
}

/** The first value that is present and not empty once cleaned, or ''. */
function primero(...valores) {
  for (const v of valores) {
    const t = cleanTxt(v);
    if (t) return t;
  }
  return '';
}

// Named character references a shop's catalogue uses: the Latin-1 letters and
// signs (160–255, in code order) and the usual punctuation. Decoding with a
// table keeps the shop's text away from any markup parser.
const LATIN1_NOMBRES = ('nbsp iexcl cent pound curren yen brvbar sect uml copy ordf laquo not shy reg macr ' +
  'deg plusmn sup2 sup3 acute micro para middot cedil sup1 ordm raquo frac14 frac12 frac34 iquest ' +
  'Agrave Aacute Acirc Atilde Auml Aring AElig Ccedil Egrave Eacute Ecirc Euml Igrave Iacute Icirc Iuml ' +
  'ETH Ntilde Ograve Oacute Ocirc Otilde Ouml times Oslash Ugrave Uacute Ucirc Uuml Yacute THORN szlig ' +
  'agrave aacute acirc atilde auml aring aelig ccedil egrave eacute ecirc euml igrave iacute icirc iuml ' +
  'eth ntilde ograve oacute ocirc otilde ouml divide oslash ugrave uacute ucirc uuml yacute thorn yuml').split(' ');
const REFERENCIAS_HTML = Object.assign(
  Object.fromEntries(LATIN1_NOMBRES.map((n, i) => [n, String.fromCharCode(160 + i)])),
  { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'", ndash: '–', mdash: '—', lsquo: '‘', rsquo: '’',
    sbquo: '‚', ldquo: '“', rdquo: '”', bdquo: '„', hellip: '…', bull: '•', euro: '€', trade: '™' });

/** One numeric reference as its character; an invalid code point stays as written. */
function caracterNumerico(ref, cuerpo) {
  const n = /^#x/i.test(cuerpo) ? parseInt(cuerpo.slice(2), 16) : parseInt(cuerpo.slice(1), 10);
  if (!Number.isFinite(n) || n <= 0 || n > 0x10ffff || (n >= 0xd800 && n <= 0xdfff)) return ref;
  return String.fromCodePoint(n);
}

/** A shop's text with its character references decoded (one pass), then cleaned. */
function decodeHtml(v) {
  const t = (v == null ? '' : String(v)).replace(/&(#\d+|#x[0-9a-f]+|[a-z][a-z0-9]*);/gi, (ref, cuerpo) => {
    if (cuerpo[0] === '#') return caracterNumerico(ref, cuerpo);
    return Object.prototype.hasOwnProperty.call(REFERENCIAS_HTML, cuerpo) ? REFERENCIAS_HTML[cuerpo] : ref;
  });
  return cleanTxt(t);
}

/** A picture address worth showing: http or https only; anything else is no picture. */
function direccionImagen(v) {
  const t = cleanTxt(v);
  if (!t) return '';
  try {
    const u = new URL(t);
    return u.protocol === 'http:' || u.protocol === 'https:' ? u.href : '';
  } catch (e) {
    return '';
  }
}

/** A source's result, every text cleaned; the look-up adds barcode and category. */
function resultado(source, r) {
  return {
    name: cleanTxt(r.name), brand: cleanTxt(r.brand), size: cleanTxt(r.size),
    imageUrl: direccionImagen(r.imageUrl), categories: cleanTxt(r.categories), source,
  };
}

// ---- Requests ---------------------------------------------------------------------

/**
 * GET of a JSON answer. Resolves to the parsed answer, or to null on a
 * time-out (the request is then aborted), a status outside 200–299, a
 * network failure or a body that is not JSON; it never rejects.
 */
async function fetchJsonTimeout(url, ms) {
  const corte = new AbortController();
  let reloj = null;
  const tiempo = new Promise((listo) => {
    reloj = setTimeout(() => { corte.abort(); listo(null); }, ms || 7000);
  });
  const pedido = (async () => {
    const r = await fetch(url, { headers: { Accept: 'application/json' }, signal: corte.signal });
    if (r.status < 200 || r.status > 299) return null;
    return await r.json();
  })().catch(() => null);
  try {
    return await Promise.race([pedido, tiempo]);
  } finally {
    clearTimeout(reloj);
  }
}

/** The two open relays that fetch an address for a page the shop's server does not allow. */
function proxyUrls(url) {
  const destino = encodeURIComponent(url);
  return [`${hostCodigo('relayUrl')}/raw?url=${destino}`, `${hostCodigo('relayQuest')}/v1/proxy?quest=${destino}`];
}

/** The address itself, then each relay, each with its full time-out: the first answer present wins. */
async function fetchJsonAny(url, ms) {
  for (const u of [url, ...proxyUrls(url)]) {
    const d = await fetchJsonTimeout(u, ms || 8000);
    if (d) return d;
  }
  return null;
}

// ---- Readers, one per kind of source ----------------------------------------------

async function lookupOpenFacts(host, label, code) {
  const d = await fetchJsonTimeout(`${host}/api/v2/product/${encodeURIComponent(code)}.json?fields=${OPEN_FACTS_CAMPOS}&lc=es`, 7000);
  const p = d && d.product;
  if (!p || typeof p !== 'object') return null;
  const brand = cleanTxt(cleanTxt(p.brands).split(',')[0]);
  const name = primero(p.product_name_es, p.product_name, p.product_name_en, p.abbreviated_product_name,
    p.generic_name_es, p.generic_name) || brand;
  if (!name) return null;
  const cantidad = cleanTxt(p.product_quantity);
  const frente = (p.selected_images && p.selected_images.front) || {};
  return resultado(label, {
    name, brand,
    size: primero(p.quantity) || (cantidad ? `${cantidad} ${cleanTxt(p.product_quantity_unit)}` : ''),
    imageUrl: primero(p.image_front_url, p.image_url, p.image_front_small_url, p.image_small_url,
      frente.display && frente.display.es, frente.display && frente.display.en,
      frente.small && frente.small.es, frente.small && frente.small.en),
    categories: p.categories,
  });
}

async function lookupUpcItemDb(code) {
  const d = await fetchJsonTimeout(`${hostCodigo('upcItemDb')}/prod/trial/lookup?upc=${encodeURIComponent(code)}`, 7000);
  const it = d && Array.isArray(d.items) ? d.items[0] : null;
  if (!it || !cleanTxt(it.title)) return null;
  return resultado('UPCitemdb', {
    name: it.title, brand: it.brand, size: primero(it.size, it.weight, it.dimension),
    imageUrl: Array.isArray(it.images) ? it.images[0] : '', categories: it.category,
  });
}

async function lookupGoogleBooks(code) {
  const d = await fetchJsonTimeout(`${hostCodigo('googleBooks')}/books/v1/volumes?q=isbn:${encodeURIComponent(code)}`, 7000);
  const v = d && Array.isArray(d.items) && d.items[0] ? d.items[0].volumeInfo : null;
  if (!v || !cleanTxt(v.title)) return null;
  const enlaces = v.imageLinks || {};
  const unidos = (x) => (Array.isArray(x) ? x.map(cleanTxt).filter(Boolean).join(', ') : cleanTxt(x));
  return resultado('Google Books', {
    name: v.title, brand: unidos(v.authors), size: '',
    imageUrl: primero(enlaces.thumbnail, enlaces.smallThumbnail).replace(/^http:/i, 'https:'),
    categories: unidos(v.categories),
  });
}

async function lookupProductGuru(code) {
  const d = await fetchJsonTimeout(`${hostCodigo('productGuru')}/lookup/${encodeURIComponent(code)}.json`, 7000);
  if (!d || typeof d !== 'object') return null;
  const p = d.product || d.item || d;
  const name = primero(p.name, p.title);
  if (!name) return null;
  return resultado('ProductGuru', {
    name, brand: p.brand, size: primero(p.size, p.quantity) || sizeFromName(name),
    imageUrl: primero(p.imageUrl, p.image_url, p.image), categories: primero(p.category, p.categories),
  });
}

/** The product of a WooCommerce store answer whose sku, in digits, is the code. */
function wooItem(lista, code, label) {
  if (!Array.isArray(lista)) return null;
  const it = lista.find((x) => x && soloDigitos(x.sku) === code && decodeHtml(x.name));
  if (!it) return null;
  const name = decodeHtml(it.name);
  const nombres = (xs) => (Array.isArray(xs) ? xs.map((x) => decodeHtml(x && x.name)).filter(Boolean) : []);
  return resultado(label, {
    name,
    categories: nombres(it.categories).join(', '),
    brand: nombres(it.brands)[0] || '',
    size: sizeFromName(name),
    imageUrl: Array.isArray(it.images) && it.images[0] ? it.images[0].src : '',
  });
}

/** A WooCommerce shop: by sku first, by free search only when the sku finds nothing. */
async function lookupWoo(host, label, code) {
  const base = `${host}/wp-json/wc/store/v1/products`;
  const c = encodeURIComponent(code);
  return wooItem(await fetchJsonAny(`${base}?sku=${c}&per_page=5`, 8000), code, label)
    || wooItem(await fetchJsonAny(`${base}?search=${c}&per_page=5`, 8000), code, label);
}

async function lookupVtex(host, label, code) {
  const d = await fetchJsonAny(`${host}/api/catalog_system/pub/products/search?fq=alternateIds_Ean:${encodeURIComponent(code)}`, 8000);
  if (!Array.isArray(d)) return null;
  for (const p of d) {
    for (const it of (p && Array.isArray(p.items) ? p.items : [])) {
      if (!it || soloDigitos(it.ean) !== code) continue;
      const name = primero(p.productName, it.name);
      if (!name) return null;
      return resultado(label, {
        name,
        imageUrl: Array.isArray(it.images) && it.images[0] ? it.images[0].imageUrl : '',
        brand: p.brand,
        categories: Array.isArray(p.categories) ? p.categories.map(cleanTxt).join(', ') : p.categories,
        size: sizeFromName(name),
      });
    }
  }
  return null;
}

// ---- Choosing and merging -----------------------------------------------------------

/** How complete a result is: name 4, image 3, size 2, brand 1, and 1 for the open databases. */
function scoreFound(r) {
  if (!r) return -1;
  return (r.name ? 4 : 0) + (r.imageUrl ? 3 : 0) + (r.size ? 2 : 0) + (r.brand ? 1 : 0)
    + (String(r.source || '').startsWith('Open') ? 1 : 0);
}

const CAMPOS_FUSION = ['name', 'brand', 'size', 'imageUrl', 'categories', 'source'];

/** One result out of all found: the best one, its empty fields filled from the others. */
function mergeFound(found) {
  const lista = (Array.isArray(found) ? found : []).filter(Boolean);
  if (!lista.length) return null;
  // sort is stable: results equal in score and name length keep the order they were found in.
  const orden = lista.slice().sort((a, b) => (scoreFound(b) - scoreFound(a))
    || (cleanTxt(b.name).length - cleanTxt(a.name).length));
  const m = { ...orden[0] };
  for (const r of orden) {
    for (const k of CAMPOS_FUSION) if (!m[k] && r[k]) m[k] = r[k];
    const nombre = cleanTxt(r.name);
    if (nombre.length > cleanTxt(m.name).length && nombre.toLowerCase().includes(cleanTxt(m.name).toLowerCase())) {
      m.name = nombre;
    }
  }
  return m;
}

/** The forms a trade-item code is known by in the databases, the scanned form first. */
function barcodeVariants(code) {
  const c = soloDigitos(code);
  const n = c.length;
  const todas = [c];
  if (n === 12) todas.push('0' + c);
  if (n === 13 && c[0] === '0') todas.push(c.slice(1));
  if (n === 14 && c[0] === '0') todas.push(c.slice(1));
  if (n < 13) todas.push(c.padStart(13, '0'));
  if (n < 14) todas.push(c.padStart(14, '0'));
  const quedan = [];
  for (const v of todas) if (v.length >= 8 && v.length <= 14 && !quedan.includes(v)) quedan.push(v);
  return quedan;
}

const UNIDADES_TAMANO = { kilo: 'kg', kilos: 'kg', gr: 'g', grs: 'g', gramo: 'g', gramos: 'g',
  litro: 'L', litros: 'L', lt: 'L', lts: 'L', l: 'L' };

/** The size written in a name ("Harina 1kg" → "1 kg", "1.5L" → "1,5 L"), or ''. */
function sizeFromName(name) {
  const m = /(\d+(?:[.,]\d+)?)\s*(kilos|kilo|kg|gramos|gramo|grs|gr|g|ml|cc|litros|litro|lts|lt|l|oz|lb)\b/i.exec(cleanTxt(name));
  if (!m) return '';
  const unidad = m[2].toLowerCase();
  return `${m[1].replace('.', ',')} ${UNIDADES_TAMANO[unidad] || unidad}`;
}

// The shop's categories, tested in this order. Keywords are found inside longer
// words too, except those written with "$": they must end a word.
const GRUPOS_CATEGORIA = [
  ['Limpieza', 'detergent|laundry|cleaning|limpieza|detergente|jabon de lavar|jabón de lavar|blanqueador|desinfect|suavizante'],
  ['Cuidado personal', 'shampoo|champu|champú|soap|jabon de tocador|jabón de tocador|toothpaste|crema dental|deodorant|desodorante|hygiene|higiene|cosmetic|beauty|belleza|cuidado personal'],
  ['Bebidas', 'beverage|drink|bebida|refresco|juice|jugo|soda|gaseosa|water|agua mineral|beer|cerveza|wine|vino|licor|alcohol'],
  ['Mascotas', 'pet|mascota|dog food|cat food|alimento para perros|alimento para gatos'],
  ['Dulces y snacks', 'snack|dulce|candy|chocolate|galleta|cookie|chips|papas fritas'],
  ['Víveres', 'mayonesa|mayonnaise|salsa|ketchup|mostaza|mustard|aderezo|vinagre|aceite de|oil'],
  ['Víveres', 'harina|arroz|rice|pasta|azucar|azúcar|sugar|sal$|cafe|café|coffee|leche|milk|queso|cheese|mantequilla|butter|margarina|atun|atún|tuna|sardina|granos|caraotas|lentejas|avena|oat|cereal|pan$|bread|alimentos|food|viveres|víveres|grocery'],
  ['Licores', 'cerveza|beer|ron$|rum|whisky|vodka|vino|wine|licor|aguardiente'],
  ['Carnes', 'carne|beef|pollo|chicken|cerdo|pork|jamon|jamón|mortadela|salchicha|chorizo'],
].map(([categoria, claves]) => ({ categoria, claves: claves.split('|') }));

/** Whether a keyword appears in the text; a word-end keyword must not run on into a letter, digit or _. */
function tieneClave(texto, clave) {
  if (!clave.endsWith('$')) return texto.includes(clave);
  const palabra = clave.slice(0, -1);
  for (let i = texto.indexOf(palabra); i >= 0; i = texto.indexOf(palabra, i + 1)) {
    if (!/[A-Za-z0-9_]/.test(texto.charAt(i + palabra.length))) return true;
  }
  return false;
}

/** The shop category of a result, from its categories, name and brand; '' when none fits. */
function mapCategory(r) {
  const texto = `${cleanTxt(r && r.categories)} ${cleanTxt(r && r.name)} ${cleanTxt(r && r.brand)}`.toLowerCase();
  for (const g of GRUPOS_CATEGORIA) {
    if (g.claves.some((k) => tieneClave(texto, k))) return g.categoria;
  }
  return '';
}

// ---- The cache ------------------------------------------------------------------------

/**
 * The cache travels in the shop's settings document, whose cloud copy may not
 * pass 1 MiB: it keeps the newest entries that fit in this many bytes of JSON.
 */
const CACHE_CODIGOS_BYTES = 200 * 1024;

function cacheDeCodigo(digitos) {
  return lista(S.barcodeCache).find((e) => e && String(e.barcode) === digitos) || null;
}

function quitarDeCache(digitos) {
  S.barcodeCache = lista(S.barcodeCache).filter((e) => !(e && String(e.barcode) === digitos));
}

function bytesUtf8(t) {
  let n = 0;
  for (const ch of t) {
    const c = ch.codePointAt(0) || 0;
    n += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  }
  return n;
}

/** The newest entries whose JSON fits in the bound, in their order; an entry too big alone is left out. */
function acotarCache(entradas) {
  const medir = (e) => bytesUtf8(JSON.stringify(e)) + 1;
  const quedan = [];
  let total = 2;
  for (let i = entradas.length - 1; i >= 0; i--) {
    const n = medir(entradas[i]);
    if (total + n > CACHE_CODIGOS_BYTES) continue;
    total += n;
    quedan.unshift(entradas[i]);
  }
  return quedan;
}

function guardarEnCache(r) {
  quitarDeCache(r.barcode);
  S.barcodeCache = acotarCache([...lista(S.barcodeCache), r]);
  save();
}

// ---- The look-up ------------------------------------------------------------------------

/**
 * The best result the sources give for a code, or null. A cached code costs
 * no request; a code found nowhere is not cached.
 * @returns {Promise<any>}
 */
async function lookupBarcode(code) {
  const digitos = soloDigitos(code);
  if (digitos.length < 8 || digitos.length > 14) return null;
  const guardado = cacheDeCodigo(digitos);
  if (guardado) return guardado;
  const found = [];
  const variantes = barcodeVariants(digitos);
  for (let i = 0; i < variantes.length; i++) {
    const fuentes = FUENTES_CODIGO.filter((f) => i === 0 || !f.soloPrimera);
    const respuestas = await Promise.all(fuentes.map((f) => Promise.resolve().then(() => f.buscar(variantes[i])).catch(() => null)));
    for (const r of respuestas) if (r && r.name) found.push({ ...r, barcode: digitos });
    const m = mergeFound(found);
    if (m && m.name && m.imageUrl && m.size) break;
  }
  const m = mergeFound(found);
  if (!m) return null;
  if (!m.size) m.size = sizeFromName(m.name);
  m.category = mapCategory(m);
  guardarEnCache(m);
  return m;
}

var tormelinLookupBarcode = lookupBarcode;
var __tormelinBarcodeTest = { variants: barcodeVariants, score: scoreFound, mapCategory, lookup: lookupBarcode };

// ---- The registration form ----------------------------------------------------------------

const NOTA_BUSCANDO = 'Buscando este código en internet…';
const NOTA_SIN_RESULTADO = 'No apareció todavía en internet. Toca <b>Buscar otra vez</b> o regístralo una vez a mano con su foto: después el programa lo reconoce solo en el teléfono y la computadora.';

/** Whether the form that holds this note is the one on screen. */
function formularioVigente(nota) {
  const modal = document.getElementById('modal');
  return nota.isConnected && !!modal && modal.style.display !== 'none';
}

/** Looks up the code of the registration form just built, and fills what the answer holds. */
function buscarParaRegistro(code, mode) {
  const digitos = soloDigitos(code);
  const prev = document.getElementById('prev');
  if (!prev) return;
  const nota = document.createElement('div');
  nota.id = 'barcodeNote';
  nota.className = 'barcodeNote';
  nota.textContent = NOTA_BUSCANDO;
  prev.after(nota);
  lookupBarcode(digitos).then((r) => {
    if (!formularioVigente(nota)) return;
    if (r) llenarRegistro(r, nota);
    else sinResultado(nota, code, mode, digitos);
  }, () => {
    if (formularioVigente(nota)) sinResultado(nota, code, mode, digitos);
  });
}

/**
 * "Buscar otra vez": forgets the cached answer and opens the form again. The
 * form keeps the code as it was scanned, so the product is saved under the
 * code the scanner sends; only the look-up uses its digits.
 */
function sinResultado(nota, code, mode, digitos) {
  nota.className = 'barcodeNote';
  nota.innerHTML = NOTA_SIN_RESULTADO;
  const boton = document.createElement('button');
  boton.type = 'button';
  boton.id = 'barcodeRetry';
  boton.className = 'big green full';
  boton.textContent = '🔄 Buscar otra vez';
  boton.addEventListener('click', () => {
    quitarDeCache(digitos);
    scanRegister(code, mode);
  });
  nota.after(boton);
}

function ponerValor(id, valor) {
  const el = /** @type {HTMLInputElement|null} */ (document.getElementById(id));
  if (el) el.value = valor;
}

/** Fills the empty fields from the answer; price, quantity and unit are the worker's. */
function llenarRegistro(r, nota) {
  const name = cleanTxt(r.name), brand = cleanTxt(r.brand), size = cleanTxt(r.size);
  const category = cleanTxt(r.category), imagen = direccionImagen(r.imageUrl);
  if (!campo('s_name').trim()) {
    ponerValor('s_name', brand && !name.toLowerCase().includes(brand.toLowerCase()) ? `${name} ${brand}` : name);
  }
  if (!campo('s_size').trim()) ponerValor('s_size', size);
  const cat = campo('s_cat').trim();
  if (category && (!cat || cat === 'Víveres')) ponerValor('s_cat', category);
  if (imagen && !formImg) fotoEnFormulario(imagen, 'barcodeFoto');
  const lleno = `nombre${imagen ? ', foto' : ''}${size ? ', tamaño' : ''}${category ? ', categoría' : ''}`;
  nota.className = 'barcodeNote barcodeOk';
  nota.innerHTML = `✅ <b>Ya se llenó solo:</b> ${lleno}. <b>Solo pon el precio y la cantidad</b> y guarda.`
    + (imagen ? '' : ' La foto no salió: ponla con <b>Foto del producto</b> aquí abajo.');
  setTimeout(() => {
    const precio = document.getElementById('s_price');
    if (!precio || !precio.isConnected) return;
    precio.focus();
    precio.scrollIntoView({ block: 'center' });
  }, 80);
}
