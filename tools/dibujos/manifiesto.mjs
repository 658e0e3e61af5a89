// Writes the "pictures" map of page/assets/manifest.json from the drawn files,
// leaving every other key of the manifest as it is.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const assets = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../page/assets');
const archivo = path.join(assets, 'manifest.json');
const m = JSON.parse(fs.readFileSync(archivo, 'utf8'));

const num = (f) => Number(/\d+/.exec(f)?.[0] ?? 0);
const imgs = fs.readdirSync(path.join(assets, 'img')).filter((f) => /\.(jpg|png)$/.test(f));
const orden = ['logo', 'lado-izquierdo', 'lado-derecho'];
const pictures = {};
for (const clave of orden) pictures[clave] = imgs.find((f) => path.parse(f).name === clave);
for (const f of imgs.filter((f) => f.startsWith('producto-')).sort((a, b) => num(a) - num(b))) {
  pictures[path.parse(f).name] = f;
}
for (const clave of ['marca-glup', 'marca-cocacola', 'marca-polar']) {
  pictures[clave] = imgs.find((f) => path.parse(f).name === clave);
}
for (const [clave, f] of Object.entries(pictures)) {
  if (!f) throw new Error(`falta el dibujo ${clave}`);
  pictures[clave] = `img/${f}`;
}
pictures.bienvenida = 'sonido/bienvenida.mp3';
m.pictures = pictures;
fs.writeFileSync(archivo, JSON.stringify(m, null, 2) + '\n');
console.log(`manifest.json: ${Object.keys(pictures).length} recursos`);
