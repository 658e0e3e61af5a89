// The start-up catalogue and the two records a new profile starts with.

/**
 * The 74 catalogue products in id order: [id, name, category, price, size, emoji].
 * An empty emoji means the product has a photo (ASSETS['producto-<id>']).
 * @type {[number, string, string, number, string, string][]}
 */
const CATALOGO = [
  [1, 'Cerveza Polar', 'Cervezas', 0.8, 'Botella', ''],
  [2, 'Caja de cerveza Polar Light', 'Cervezas', 21, 'Caja completa', ''],
  [3, 'Harina PAN', 'Víveres', 1, '1 kg', ''],
  [4, 'Espagueti Capri', 'Víveres', 1.5, 'Paquete 1 kg', ''],
  [5, 'Espagueti Primor', 'Víveres', 0.75, 'Medio kilo', ''],
  [6, 'Maizoritos Cronch Flakes', 'Víveres', 1.2, '300 g', ''],
  [7, 'Salsa de tomate Heinz', 'Víveres', 0.8, '', ''],
  [8, 'Mayonesa Mavesa', 'Víveres', 0.8, '', ''],
  [9, 'Picante Iberia Piri Piri', 'Víveres', 0.9, '', ''],
  [10, 'Mostaza Preparada McCormick', 'Víveres', 0.7, '', ''],
  [11, 'Aceite', 'Víveres', 1.5, '1 litro', ''],
  [12, 'Harina de trigo Robin Hood', 'Víveres', 0.9, '1 kg', ''],
  [13, 'Harina de trigo Doña María', 'Víveres', 0.9, '1 kg', ''],
  [14, 'Arroz', 'Víveres', 1.1, '1 kg', '🍚'],
  [15, 'Azúcar', 'Víveres', 0.9, '1 kg', '🍬'],
  [16, 'Café', 'Víveres', 2.5, '500 g', '☕'],
  [17, 'Leche en polvo', 'Víveres', 3.5, '', '🥛'],
  [18, 'Leche condensada', 'Víveres', 1.6, '', '🥛'],
  [19, 'Avena Quaker', 'Víveres', 1.8, '', ''],
  [20, 'Mantequilla Mavesa', 'Víveres', 2.2, '', ''],
  [21, 'Rikesa Cheddar', 'Víveres', 1.2, '200 g', ''],
  [22, 'Sardinas Margarita', 'Víveres', 0.7, 'Lata', ''],
  [23, 'Caja de sardinas Margarita', 'Víveres', 21, 'Caja completa', ''],
  [24, 'Pepitonas Margarita', 'Víveres', 1.2, '', ''],
  [25, 'Atún en lata', 'Víveres', 1.4, '', '🐟'],
  [26, 'Caraotas negras', 'Víveres', 1.2, '500 g', '🫘'],
  [27, 'Lentejas', 'Víveres', 1.1, '500 g', '🫘'],
  [28, 'Sal', 'Víveres', 0.4, '', '🧂'],
  [29, 'Whisky Buchanan', 'Licores', 33, 'Botella', ''],
  [30, 'Whisky Black Label', 'Licores', 34, 'Botella', ''],
  [31, 'Ron', 'Licores', 8, 'Botella', ''],
  [32, 'Vodka', 'Licores', 10, 'Botella', ''],
  [33, 'Vino', 'Licores', 7, 'Botella', '🍷'],
  [34, 'Refresco Glup', 'Refrescos y maltas', 1, 'Sabor a elegir', ''],
  [35, 'Malta de lata', 'Refrescos y maltas', 0.6, 'Lata', ''],
  [36, 'Refresco de lata', 'Refrescos y maltas', 0.6, 'Lata', '🥤'],
  [37, 'Jugo Yukery', 'Refrescos y maltas', 0.9, '', ''],
  [38, 'Saco de hielo', 'Refrescos y maltas', 2, 'Saco', ''],
  [39, 'Queso blanco', 'Charcutería', 9, '', ''],
  [40, 'Jamón de pierna', 'Charcutería', 8, '', ''],
  [41, 'Mortadela Punta de Monte', 'Charcutería', 1.4, '', ''],
  [42, 'Mortadela Especial Plumrose', 'Charcutería', 1.4, '', ''],
  [43, 'Mortadela rebanada', 'Charcutería', 1.4, '', ''],
  [44, 'Salchicha', 'Charcutería', 4, '', ''],
  [45, 'Chuleta de cochino', 'Carne', 7, '', ''],
  [46, 'Bistec', 'Carne', 7, '', ''],
  [47, 'Carne molida', 'Carne', 7, '', ''],
  [48, 'Pollo completo', 'Pollo', 5, '', ''],
  [49, 'Pechuga de pollo', 'Pollo', 6, '', ''],
  [50, 'Muslo de pollo', 'Pollo', 3, '', ''],
  [51, 'Alitas de pollo', 'Pollo', 4, '', ''],
  [52, 'Medio cartón de huevos', 'Víveres', 3, '15 huevos', ''],
  [53, 'Cartón de huevos completo', 'Víveres', 6, '30 huevos', ''],
  [54, 'Huevo detallado', 'Víveres', 0.25, 'Por unidad', ''],
  [55, 'Pan canilla', 'Panadería', 0.4, 'Cada una', ''],
  [56, 'Pan de sándwich', 'Panadería', 1.6, '', '🍞'],
  [57, 'Cebolla', 'Hortalizas', 4, '', '🧅'],
  [58, 'Tomate', 'Hortalizas', 4, '', '🍅'],
  [59, 'Ají', 'Hortalizas', 3, '', '🌶️'],
  [60, 'Pepino', 'Hortalizas', 3, '', '🥒'],
  [61, 'Repollo', 'Hortalizas', 3, '', '🥬'],
  [62, 'Plátano maduro', 'Hortalizas', 3, '', '🍌'],
  [63, 'Aguacate', 'Hortalizas', 3, '', '🥑'],
  [64, 'Zanahoria', 'Hortalizas', 2, '', '🥕'],
  [65, 'Papa', 'Hortalizas', 2.5, '', '🥔'],
  [66, 'Yuca', 'Hortalizas', 2, '', '🍠'],
  [67, 'Productos de limpieza', 'Limpieza', 1.5, 'Botella', ''],
  [68, 'Cloro Clorox', 'Limpieza', 1.8, '', ''],
  [69, 'Detergente Ace', 'Limpieza', 3.5, '2 kg', ''],
  [70, 'Jabón Anita', 'Limpieza', 0.6, '', ''],
  [71, 'Papel higiénico detallado', 'Limpieza', 0.5, 'Por uno', ''],
  [72, 'Paquete de papel higiénico Rosal Plus', 'Limpieza', 2.5, 'Paquete de 4', ''],
  [73, 'Lavaplatos', 'Limpieza', 1.2, '', '🧽'],
  [74, 'Desinfectante', 'Limpieza', 1.5, '', '🧴'],
];

/** Categories sold by weight. */
const CATEGORIAS_KILO = ['Charcutería', 'Carne', 'Pollo', 'Hortalizas'];

/** Per-piece prices of the vegetables, by exact name. */
const PRECIO_UNIDAD = { 'Cebolla': 0.5, 'Tomate': 0.5, 'Ají': 0.2, 'Pepino': 0.5, 'Repollo': 1,
  'Plátano maduro': 0.5, 'Aguacate': 1, 'Zanahoria': 0.3, 'Papa': 0.5, 'Yuca': 0.5 };

/** A picture carried by the page, or the empty text while it is missing. */
function asset(key) { return (typeof ASSETS === 'object' && ASSETS && ASSETS[key]) || ''; }

/** A catalogue product's photo and emoji; a photo product whose picture is missing shows a basket. */
function fotoCatalogo(id, emoji) {
  if (emoji) return { img: '', emoji };
  const img = asset('producto-' + id);
  return { img, emoji: img ? '' : '🛒' };
}

/** Stock of the first-start record: a fixed figure from 6 to 90 per product. */
function stockInicial(id) { return 6 + ((id * 37) % 85); }

/** The first-start record kept under tormelin_store_v1. */
function primerRegistro() {
  return {
    products: CATALOGO.map(([id, name, cat, price, size, emoji]) => ({
      id, name, cat, price, unit: CATEGORIAS_KILO.includes(cat) ? 'kilo' : 'unidad',
      stock: stockInicial(id), size, ...fotoCatalogo(id, emoji),
    })),
    sales: [], expenses: [], fiados: [], entradas: [],
    tasa: 240.5, sound: true,
  };
}

const TELEFONO_COCA = '04125550131';
const TELEFONO_KALI = '04245550414';

/** The record a new installation starts with (tormelin_store_v2). */
function registroNuevo() {
  const products = CATALOGO.map(([id, name, cat, price, size, emoji]) => ({
    id, name, cat, price,
    unit: cat === 'Hortalizas' ? 'kilo-unidad' : (CATEGORIAS_KILO.includes(cat) ? 'kilo' : 'unidad'),
    unitPrice: PRECIO_UNIDAD[name] || 0,
    stock: 20, size, ...fotoCatalogo(id, emoji), barcode: '',
  }));
  const extra = (id, name, cat, price, size, img) =>
    ({ id, name, cat, price, unit: 'unidad', unitPrice: 0, stock: 20, size, img, emoji: '', barcode: '' });
  const glup = asset('marca-glup'), coca = asset('marca-cocacola'), harina = asset('producto-3');
  products.push(
    extra(76, 'Caja de refresco Glup 2 litros', 'Refrescos y maltas', 5.5, 'Caja · sabor a elegir', glup),
    extra(77, 'Caja de refresco Glup litro y medio', 'Refrescos y maltas', 4.4, 'Caja · sabor a elegir', glup),
    extra(78, 'Refresco Coca-Cola', 'Refrescos y maltas', 1, 'Sabor a elegir', coca),
    extra(79, 'Caja de refresco Coca-Cola', 'Refrescos y maltas', 4, 'Caja', coca),
    extra(75, 'Paca de Harina PAN', 'Víveres', 21, 'Paca', harina),
  );
  return {
    v: 2,
    products,
    sales: [], expenses: [], fiados: [], entradas: [], supplierInvoices: [], cart: [],
    suppliers: [
      { id: 1, name: 'Glup', phone: '', img: glup, items: [
        { pid: 76, name: 'Caja de refresco Glup 2 litros', price: 5.5, size: 'Caja · sabor a elegir' },
        { pid: 77, name: 'Caja de refresco Glup litro y medio', price: 4.4, size: 'Caja · sabor a elegir' }] },
      { id: 2, name: 'Alimentos Polar', phone: '', img: asset('marca-polar'), items: [
        { pid: 75, name: 'Paca de Harina PAN', price: 21, size: 'Paca' }] },
      { id: 3, name: 'Coca-Cola', phone: TELEFONO_COCA, img: 'coca', items: [
        { pid: 79, name: 'Caja de refresco Coca-Cola', price: 4, size: 'Caja' }] },
      { id: 4, name: 'HARINA KALI', phone: TELEFONO_KALI, img: harina, items: [
        { pid: 75, name: 'Paca de Harina PAN', price: 21, size: 'Paca' }] },
    ],
    tasa: 939.3233,
    tasaMode: 'automatico',
    sound: true,
  };
}

/** Product 79, as the clean-up appends it when a record lacks it. */
function productoCocaCaja() {
  return { id: 79, name: 'Caja de refresco Coca-Cola', cat: 'Refrescos y maltas', price: 4, unit: 'unidad',
    unitPrice: 0, stock: 20, size: 'Caja', img: asset('marca-cocacola'), emoji: '', barcode: '' };
}
