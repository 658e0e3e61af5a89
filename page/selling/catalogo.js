// Product catalogue: the category bar and search shared by Productos, Ventas
// and Inventario, the product picture, the Productos section and its dialog.

let cat = 'Todas';   // selected category of the catalogue filter
/** Text typed in "Buscar producto", per section: what was looked for in Ventas does not filter Inventario. */
const busquedas = {};
let formImg = '';    // photo of the product in the open dialog
/** The product saved last, marked and scrolled to when Productos is drawn next. */
let _recienGuardado = null;

/** The search text of the section on screen. */
function buscado() { return busquedas[section] || ''; }

function cats() {
  const lista = ['Todas'];
  for (const p of S.products) if (!lista.includes(p.cat)) lista.push(p.cat);
  return lista;
}

function filtered() {
  const q = buscado().toLowerCase();
  return S.products.filter((p) => (cat === 'Todas' || p.cat === cat) &&
    String(p.name || '').toLowerCase().includes(q));
}

function catBar() {
  // Buttons carry the index into cats(), so no typed category text ends up
  // inside a script attribute.
  const botones = cats().map((c, i) =>
    `<button type="button" class="catBtn${c === cat ? ' on' : ''}" onclick="setCat(${i})">${esc(c)}</button>`).join('');
  return `<div class="catBar">${botones}</div>
    <input id="buscarProducto" class="searchBox" type="text" placeholder="Buscar producto"
      value="${esc(buscado())}" oninput="setSearch(this.value)" autocomplete="off">`;
}

function setCat(i) {
  const lista = cats();
  if (i >= 0 && i < lista.length) cat = lista[i];
  render();
}

function setSearch(texto) {
  busquedas[section] = texto;
  render();
  // The view was rebuilt: give the new field the focus back, caret at the end.
  const campo = /** @type {HTMLInputElement|null} */ (document.getElementById('buscarProducto'));
  if (campo) {
    campo.focus();
    const fin = campo.value.length;
    try { campo.setSelectionRange(fin, fin); } catch (e) { /* field kinds without a caret */ }
  }
}

function imgHTML(p) {
  if (p && p.img) return fotoHTML(p.img, 'pimg');
  return `<div class="emo">${esc((p && p.emoji) || '🛒')}</div>`;
}

function vProductos() {
  const tarjetas = filtered().map((p) => {
    const stock = Number(p.stock) || 0;
    const stockTxt = stock <= 0 ? 'AGOTADO' : `Quedan ${stock}${p.unit === 'kilo' ? ' kilos' : ''}`;
    const marcado = _recienGuardado != null && mismoId(p.id, _recienGuardado);
    return `<div class="card pcard${marcado ? ' recienGuardado' : ''}" data-pid="${esc(String(p.id))}">
      ${imgHTML(p)}
      <h3>${esc(p.name)}</h3>
      <div class="muted">${esc(p.cat)}${p.size ? ' · ' + esc(p.size) : ''}</div>
      ${p.barcode ? `<div class="codigo">Código: ${esc(p.barcode)}</div>` : ''}
      <div class="price">${money(p.price)}${p.unit === 'kilo' ? ' el kilo' : ''}</div>
      <div class="muted">${bs(p.price)}</div>
      ${num(p.cost) > 0 ? `<div class="muted pcosto">${esc(costoYMargen(p.price, p.cost))}</div>` : ''}
      <div class="${stock <= 5 ? 'warn' : 'muted'}">${stockTxt}</div>
      <button type="button" class="big soft" onclick="productForm(${jsArg(p.id)})">Editar foto y precio</button>
    </div>`;
  }).join('');
  document.getElementById('main').innerHTML = `<h2>Productos</h2>
    <button type="button" class="big green addProd" onclick="productForm()">＋ Agregar producto</button>
    ${catBar()}
    <div class="grid pgrid">${tarjetas}</div>`;
  const marcada = document.querySelector('#main .pcard.recienGuardado');
  if (marcada && _recienGuardado != null) {
    _recienGuardado = null;
    try { marcada.scrollIntoView({ block: 'center' }); } catch (e) { /* drawn off screen */ }
  }
}

function productForm(id) {
  const p = (id && productById(id)) || {
    name: '', cat: '', size: '', barcode: '', price: '', unitPrice: '', unit: 'unidad',
    stock: 20, img: '', emoji: '🛒',
  };
  const editando = !!(id && productById(id));
  formImg = p.img || '';
  const prev = formImg
    ? `<img id="prev" class="prevImg" src="${esc(formImg)}" alt="">`
    : `<div id="prev" class="emo prevEmo">${esc(p.emoji || '🛒')}</div>`;
  const opcion = (v, t) => `<option value="${v}"${(p.unit || 'unidad') === v ? ' selected' : ''}>${t}</option>`;
  const up = Number(p.unitPrice) || 0;
  openModal(`<h2>${editando ? 'Editar producto' : 'Agregar producto'}</h2>
    <form id="productoForm" class="pform" onsubmit="saveProduct(event, ${editando ? jsArg(p.id) : 0})">
      ${prev}
      <label>Foto del producto${botonArchivo('📷 Elegir foto', 'accept="image/*" onchange="pickPhoto(this)"')}</label>
      <label>Nombre<input id="f_name" type="text" required placeholder="Escribe el nombre que quieras" value="${esc(p.name)}"></label>
      <label>Categoría<input id="f_cat" type="text" required placeholder="Escribe la categoría que quieras" value="${esc(p.cat)}"></label>
      <label>Tamaño, litraje o sabor<input id="f_size" type="text" placeholder="250 ml, medio litro, 1 litro, sabor que escribas..." value="${esc(p.size || '')}"></label>
      <label>Código de barras del escáner<input id="f_barcode" type="text" placeholder="Escanea el producto o escribe su código" value="${esc(p.barcode || '')}"></label>
      <label>Precio en dólares<input id="f_price" ${DECIMAL} required oninput="margenEnFormulario()" value="${p.price == null || p.price === '' ? '' : esc(enCampo(p.price))}"></label>
      <label>Costo en dólares (lo que te cobra el proveedor)<input id="f_cost" ${DECIMAL} placeholder="Último costo" oninput="margenEnFormulario()" value="${num(p.cost) > 0 ? esc(enCampo(p.cost)) : ''}"></label>
      <div id="f_margen" class="muted">${num(p.cost) > 0 ? esc(costoYMargen(p.price, p.cost)) : ''}</div>
      <label>Precio por unidad (hortalizas: un solo plátano, pepino, cebolla...)<input id="f_unitprice" ${DECIMAL} placeholder="Precio de uno solo" value="${up ? esc(enCampo(up)) : ''}"></label>
      <label>Cantidad en inventario<input id="f_stock" ${DECIMAL} required value="${esc(enCampo(p.stock ?? 0))}"></label>
      <label>Se vende por<select id="f_unit">${opcion('unidad', 'Unidad')}${opcion('kilo', 'Kilo y gramos')}${opcion('kilo-unidad', 'Kilo / unidad')}</select></label>
      <div class="formFoot">
        <button type="submit" class="big green full">💾 Guardar foto y producto</button>
      </div>
      <div class="formMas">
        ${editando ? `<button type="button" class="big danger full" onclick="delProduct(${jsArg(p.id)})">Quitar producto</button>` : ''}
        <button type="button" class="big soft full" onclick="closeModal()">Cancelar</button>
      </div>
    </form>`);
}

/** The chosen photo, at most 520 px wide, becomes the product's photo in the open form. */
function pickPhoto(input) {
  fotoReducida(input, 520, 0.78, fotoEnFormulario);
}

/**
 * `src` becomes the photo of the product in the open form: kept in `formImg` for
 * saving and shown in place of the preview. A picture found at a web address is
 * fetched with no referrer. `clase` marks where the photo came from.
 */
function fotoEnFormulario(src, clase) {
  formImg = src;
  const prev = document.getElementById('prev');
  if (!prev) return;
  const foto = document.createElement('img');
  foto.id = 'prev';
  foto.className = clase ? 'prevImg ' + clase : 'prevImg';
  foto.alt = '';
  foto.referrerPolicy = 'no-referrer';
  foto.src = src;
  prev.replaceWith(foto);
}

function saveProduct(ev, id) {
  if (ev && ev.preventDefault) ev.preventDefault();
  // An empty unit price means "none"; any other text must read as a number.
  /** @type {[string, string, {miles?: boolean, centimos?: boolean}][]} */
  const cifras = [['f_price', 'el precio', DINERO], ['f_cost', 'el costo', DINERO], ['f_unitprice', 'el precio por unidad', DINERO],
    ['f_stock', 'la cantidad en inventario', {}]];
  const leidos = {};
  for (const [k, que, op] of cifras) {
    const r = revisarCifra(campo(k), que, { ...op, cero: true });
    if (r.aviso) { avisoCifra(r.aviso, k); return; }
    leidos[k] = r.n || 0;
  }
  const datos = {
    name: campo('f_name').trim(),
    cat: campo('f_cat').trim(),
    size: campo('f_size').trim(),
    barcode: campo('f_barcode').trim(),
    price: leidos.f_price,
    unitPrice: leidos.f_unitprice,
    stock: round3(leidos.f_stock),
    unit: campo('f_unit') || 'unidad',
    img: formImg,
    emoji: '🛒',
  };
  let p, llegada = 0;
  if (id) {
    p = productById(id);
    if (!p) { closeModal(); render(); return; }
    const antes = Number(p.stock) || 0;
    Object.assign(p, datos);
    if (datos.stock > antes) llegada = round3(datos.stock - antes);
  } else {
    p = { id: newId(), ...datos };
    S.products.push(p);
    llegada = datos.stock;
  }
  // An empty cost is an unknown one, not a free product: the margins leave it out.
  if (campo('f_cost').trim()) p.cost = leidos.f_cost;
  else delete p.cost;
  if (llegada > 0) recordEntry(p, llegada, 'Manual');
  avisoAlGuardar(save(), `Producto guardado: ${p.name}`);
  closeModal();
  sndPip();
  // Shown where it landed (a new one is last of the catalogue): the filter
  // gives way when it would hide it.
  _recienGuardado = p.id;
  if (section === 'Productos' && !filtered().includes(p)) { cat = 'Todas'; busquedas[section] = ''; }
  render();
}

/** "Costo $ 1,20 · margen $ 0,80 (40 %)": the margin over the sale price. */
function costoYMargen(precio, costo) {
  const margen = num(precio) - num(costo);
  const pct = num(precio) > 0 ? ` (${Math.round((margen / num(precio)) * 100)} %)` : '';
  return `Costo ${money(costo)} · margen ${money(margen)}${pct}`;
}

/** The margin under the form's price and cost, as they are typed. */
function margenEnFormulario() {
  const el = document.getElementById('f_margen');
  if (!el) return;
  const precio = leerNumero(campo('f_price'), DINERO), costo = leerNumero(campo('f_cost'), DINERO);
  el.textContent = precio != null && costo ? costoYMargen(precio, costo) : '';
}

function delProduct(id) {
  const p = productById(id);
  if (!p) return;
  const cual = `el producto «${esc(p.name)}»`;
  askOwnerKey(() => {
    const volver = quitarDeLista('products', p);
    save();
    closeModal();
    render();
    ofrecerDeshacer(`Se quitó ${cual}.`, volver);
  }, 'Quitar producto', { pregunta: `¿Quitar ${cual}?`, si: 'Sí, quitar' });
}
