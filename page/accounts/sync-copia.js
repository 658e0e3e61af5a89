// Cloud sync: a record as its cloud document. Where it lives (docRef), the
// copy that goes up (clean: texts and photos too large for the service left
// out, the sign-in fields kept on the device), the canonical text with its
// keys sorted that both sides hash alike, the marks of a write, the shop's
// settings as their document holds them, and this device's photos put back
// into a version that came without them.

const CAMPOS_FOTO = new Set(['img', 'image', 'foto', 'photo']);
/** Characters of a document's text above which the service refuses it (its limit is 1 MiB, names and overhead included). */
const LIMITE_DOC = 1000000;

/** Change hash of a text: 31-multiplier over its UTF-16 units, wrapped to 32 bits, ":" and its length. */
function hash(texto) {
  let h = 0;
  for (let i = 0; i < texto.length; i++) h = (Math.imul(h, 31) + texto.charCodeAt(i)) | 0;
  return h + ':' + texto.length;
}

/**
 * Compact JSON with the keys sorted at every level: the service returns a
 * document's fields in an order of its own, so a version is hashed in this form
 * on both sides. With `fotosComoClave`, each photo is its short content key.
 */
function textoCanonico(v, fotosComoClave = false) {
  if (v === null || v === undefined) return 'null';
  if (typeof v === 'string') return JSON.stringify(fotosComoClave && esFoto(v) ? '\u0001' + claveFoto(v) : v);
  if (typeof v !== 'object') return typeof v === 'number' && !Number.isFinite(v) ? 'null' : (JSON.stringify(v) ?? 'null');
  if (Array.isArray(v)) return '[' + v.map((x) => (x === undefined || typeof x === 'function' ? 'null' : textoCanonico(x, fotosComoClave))).join(',') + ']';
  let t = '';
  for (const k of Object.keys(v).sort()) {
    const x = v[k];
    if (x === undefined || typeof x === 'function') continue;
    t += (t ? ',' : '') + JSON.stringify(k) + ':' + textoCanonico(x, fotosComoClave);
  }
  return '{' + t + '}';
}

/**
 * The cloud copy of a value under a field name: a photo over 60,000
 * characters, or any other text over 150,000, becomes empty; the sign-in
 * fields never leave the device; what JSON cannot hold goes as JSON leaves it.
 */
function clean(v, campo) {
  if (typeof v === 'string') {
    const tope = CAMPOS_FOTO.has(campo) ? 60000 : 150000;
    return v.length > tope ? '' : v;
  }
  if (typeof v === 'number') return Number.isFinite(v) ? v : null;
  if (Array.isArray(v)) return v.map((x) => (x === undefined || typeof x === 'function' ? null : clean(x, campo)));
  if (v && typeof v === 'object') {
    const r = {};
    for (const k of Object.keys(v)) {
      if (k === 'loginPassHash' || k === 'mustCreatePass') continue;
      const x = v[k];
      if (x === undefined || typeof x === 'function') continue;
      r[k] = clean(x, k);
    }
    return r;
  }
  return v;
}

/**
 * A record as its document holds it, with its text and hash. A record that
 * would exceed the service's limit goes without its lines' photos (each line
 * keeps its product's id; the device that has the photo keeps it).
 */
function paraNube(r) {
  const d = clean(r);
  let t = textoCanonico(d);
  if (t.length > LIMITE_DOC && sinFotosDeLineas(d)) t = textoCanonico(d);
  return { d, t, h: hash(t) };
}

function sinFotosDeLineas(d) {
  let quitada = false;
  for (const k of ['items']) {
    for (const l of Array.isArray(d[k]) ? d[k] : []) {
      if (!esObjeto(l)) continue;
      for (const f of CAMPOS_FOTO) if (typeof l[f] === 'string' && l[f]) { l[f] = ''; quitada = true; }
    }
  }
  return quitada;
}

/** How a field's value is compared when merging: its cloud copy, photos as keys. */
function formaCampo(k, v) { return textoCanonico(clean(v, k), true); }

/** The version kept as a merge's common base: its cloud copy with photos as keys (small enough for local storage). */
function formaBase(d) { return JSON.parse(textoCanonico(d, true)); }

/** A document's record: its fields without the marks of the write. */
function sinMarcas(data) {
  const r = {};
  for (const k of Object.keys(data || {})) if (k !== '_rev' && k !== '_by' && k !== '_revs' && k !== '_t') r[k] = data[k];
  return r;
}

/** The marks of this device's merged write numbered `rev` (`_revs` merges field by field with the document's). */
function marcasDe(rev) {
  return { _rev: rev, _by: _sync.dispositivo, _revs: { [_sync.dispositivo]: rev } };
}

/** The shop's settings as the settings document holds them. */
function ajustesDe(s) {
  return {
    tasa: s.tasa, tasaMode: s.tasaMode, sound: s.sound,
    barcodeCache: Array.isArray(s.barcodeCache) ? s.barcodeCache : [],
    ownerKeyVerifier: s.ownerKeyVerifier == null ? null : s.ownerKeyVerifier,
    // Only once the owner chose it, so a shop that never did sends the document as before.
    ...(s.diasAgotarse == null ? {} : { diasAgotarse: s.diasAgotarse }),
  };
}

/**
 * The remote version with this device's photos where it has none and the
 * cloud copy would be the same with them: photos too large for the cloud, and
 * the lines' photos of a record too large with them. What else the version
 * holds does not matter; a photo removed elsewhere stays removed.
 */
function conFotosLocales(item, local) {
  const r = { ...item };
  for (const f of CAMPOS_FOTO) {
    if (!item[f] && typeof local[f] === 'string' && local[f] && clean(local[f], f) === '') r[f] = local[f];
  }
  if (!Array.isArray(item.items) || !Array.isArray(local.items)) return r;
  let puesta = false;
  const items = item.items.map((l, i) => {
    const m = local.items[i];
    if (!esObjeto(l) || !esObjeto(m) || String(l.pid ?? l.id) !== String(m.pid ?? m.id)) return l;
    let c = l;
    for (const f of CAMPOS_FOTO) if (!l[f] && typeof m[f] === 'string' && m[f]) { if (c === l) c = { ...l }; c[f] = m[f]; puesta = true; }
    return c;
  });
  return puesta && paraNube({ ...r, items }).h === paraNube(r).h ? { ...r, items } : r;
}

function docRef(c, lista, id) {
  return lista === 'settings' ? cloudDoc(c, 'stores', TORMELIN_STORE_ID, 'settings', 'main')
    : cloudDoc(c, 'stores', TORMELIN_STORE_ID, lista, encodeURIComponent(id));
}

function idDeDoc(docId) {
  try { return decodeURIComponent(docId); } catch (e) { return docId; }
}
