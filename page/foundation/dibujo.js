// What a screen draws of a long history: each photo enters the page once, a
// long list shows a page of rows at a time, and the records of a day or a
// month are found without walking years of them.
//
// A busy month holds thousands of sale lines, most with a product's photo of
// some 50 KB as a data URL: written into every line, Reportes drew hundreds of
// millions of characters of markup (and past a few tens of thousands of lines
// the markup no longer fits in one string). Each distinct photo becomes one
// rule of one style sheet instead, and a line only names its class.

/** Rows a long list shows at first, and how many more each "Ver más" adds. */
const FILAS_POR_PAGINA = 50;

/** photo text -> the class whose rule draws it */
const _fotosDibujadas = new Map();
/** @type {HTMLStyleElement|null} the one style sheet of the photos drawn so far */
let _hojaFotos = null;

/** The class that draws `img` as a background, its rule added the first time. */
function fotoClase(img) {
  let c = _fotosDibujadas.get(img);
  if (c) return c;
  c = 'foto' + (_fotosDibujadas.size + 1);
  if (!_hojaFotos || !_hojaFotos.isConnected) {
    _hojaFotos = document.createElement('style');
    _hojaFotos.id = 'fotosDibujadas';
    document.head.appendChild(_hojaFotos);
  }
  // A data URL holds no quote, but an address typed or found elsewhere might.
  const url = String(img).replace(/["\\\n\r]/g, (x) => '\\' + x.charCodeAt(0).toString(16) + ' ');
  _hojaFotos.appendChild(document.createTextNode(`.${c}{background-image:url("${url}")}\n`));
  _fotosDibujadas.set(img, c);
  return c;
}

/**
 * A small picture drawn from its one style rule.
 * @param {string} img the photo (data URL or address) @param {string} clase its size and shape
 */
function fotoHTML(img, clase) {
  return `<span class="${clase} fotoFondo ${fotoClase(img)}" role="img" aria-hidden="true"></span>`;
}

// ---------------------------------------------------------------- a page at a time

/** list's key -> rows it shows now (the key names the list and its period) */
const _filasVistas = new Map();

/**
 * The first rows of `list` (in the order shown), drawn by `fila`, as many as
 * its key shows now, and below them the "Ver más" button when more remain.
 * @template T
 * @param {string} clave the list and its period, e.g. "ventasMes:2026-03"
 * @param {T[]} list @param {(x: T) => string} fila @param {boolean} [alReves] from the list's end (newest first)
 * @returns {{filas: string, mas: string}}
 */
function pagina(clave, list, fila, alReves = false) {
  const n = Math.min(list.length, _filasVistas.get(clave) || FILAS_POR_PAGINA);
  let filas = '';
  for (let i = 0; i < n; i++) filas += fila(list[alReves ? list.length - 1 - i : i]);
  const mas = n < list.length
    ? `<div class="verMas"><span class="muted">Se muestran ${n.toLocaleString('es-VE')} de ${list.length.toLocaleString('es-VE')}.</span>` +
      `<button type="button" class="big soft" onclick="verMas(${jsArg(clave)})">Ver más</button></div>`
    : '';
  return { filas, mas };
}

/**
 * The newest rows of `list`, stored oldest first: see pagina.
 * @template T @param {string} clave @param {T[]} list @param {(x: T) => string} fila
 */
function paginaReciente(clave, list, fila) { return pagina(clave, list, fila, true); }

/** "Ver más": the list shows another page of rows. */
function verMas(clave) {
  _filasVistas.set(clave, (_filasVistas.get(clave) || FILAS_POR_PAGINA) + FILAS_POR_PAGINA);
  render();
}

/** Another section starts its lists from their first page again. */
function olvidarPaginas() { _filasVistas.clear(); }

// ---------------------------------------------------------------- by day and month

/**
 * @typedef {{n: number, primero: any, medio: any, ultimo: any, dias: Map<string, any[]>, meses: Map<string, any[]>}} IndiceFechas
 * @type {WeakMap<any[], IndiceFechas>}
 */
const _indicesFechas = new WeakMap();

/**
 * The records of a dated list by day ("2026-03-05") and by month ("2026-03"),
 * each in stored order. Kept per list object and brought up to date on use:
 * records appended since are added; a list replaced (a removal makes a new
 * one) or changed at its ends or middle is indexed again, and a record taken
 * in from another window in place of its older version drops the index
 * (olvidarFechas). Dates are never edited in place.
 * @param {any[]} a @returns {IndiceFechas}
 */
function indiceFechas(a) {
  let x = _indicesFechas.get(a);
  const medio = (k) => a[Math.floor(k / 2)];
  if (x && (a.length < x.n || (x.n > 0 && (a[x.n - 1] !== x.ultimo || a[0] !== x.primero || medio(x.n) !== x.medio)))) x = undefined;
  if (!x) {
    x = { n: 0, primero: undefined, medio: undefined, ultimo: undefined, dias: new Map(), meses: new Map() };
    _indicesFechas.set(a, x);
  }
  for (; x.n < a.length; x.n++) {
    const r = a[x.n];
    if (!r) continue;
    const d = String(r.date || '');
    const dia = x.dias.get(d);
    if (dia) dia.push(r); else x.dias.set(d, [r]);
    const m = d.slice(0, 7);
    const mes = x.meses.get(m);
    if (mes) mes.push(r); else x.meses.set(m, [r]);
  }
  x.primero = a[0];
  x.medio = medio(a.length);
  x.ultimo = a[a.length - 1];
  return x;
}

/** A record of `a` was replaced by another object: the next reading indexes the list again. */
function olvidarFechas(a) { _indicesFechas.delete(a); }

/** The records of `list` dated `dia` ("2026-03-05"), in stored order; never store into it. */
function delDia(list, dia) { return indiceFechas(lista(list)).dias.get(dia) || []; }

/** The records of `list` of month `mes` ("2026-03"), in stored order; never store into it. */
function delMes(list, mes) { return indiceFechas(lista(list)).meses.get(mes) || []; }

/**
 * The records of `list` whose date begins with `clave`, a day ("2026-03-05")
 * or a month ("2026-03"), in stored order: read from the month's records, so a
 * day costs its month, not the history. A shorter key reads the whole list.
 * @param {unknown} list @param {string} clave
 */
function conFecha(list, clave) {
  const k = String(clave || '');
  if (k.length < 7) return lista(list).filter((x) => x && String(x.date || '').startsWith(k));
  const mes = delMes(list, k.slice(0, 7));
  return k.length === 7 ? mes : mes.filter((x) => String(x.date || '').startsWith(k));
}

/**
 * The days (keys of the index) of `list` that hold a record, unsorted.
 * @param {unknown} list @returns {IterableIterator<string>}
 */
function diasCon(list) { return indiceFechas(lista(list)).dias.keys(); }

/**
 * The records of `list` of the months from day `desde` to day `hasta`
 * ("2026-03-05"), month by month; the caller picks the days it wants.
 */
function delPeriodo(list, desde, hasta) {
  const de = String(desde).slice(0, 7), a = String(hasta).slice(0, 7);
  const r = [];
  for (const [m, xs] of indiceFechas(lista(list)).meses) if (m >= de && m <= a) for (const x of xs) r.push(x);
  return r;
}

/** The earliest year with a record in `list`, or Infinity. */
function primerAnoDe(list) {
  let y = Infinity;
  for (const m of indiceFechas(lista(list)).meses.keys()) {
    const r = /^(\d{4})-\d{2}$/.exec(m);
    if (r && Number(r[1]) >= 1970) y = Math.min(y, Number(r[1]));
  }
  return y;
}
