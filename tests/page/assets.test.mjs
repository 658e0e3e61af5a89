// The pictures and the welcome clip carried by the page: every key the scripts
// ask for is in the manifest, each file is what its name says, and the whole
// page stays small enough to embed.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { construir, leerConfig } from '../../page/build.mjs';

const ASSETS_DIR = path.resolve('page/assets');
const manifiesto = JSON.parse(fs.readFileSync(path.join(ASSETS_DIR, 'manifest.json'), 'utf8'));
const pictures = manifiesto.pictures || {};
const leer = (clave) => fs.readFileSync(path.join(ASSETS_DIR, pictures[clave]));
const KB = 1024;

// The start-up catalogue as the page itself defines it: [id, name, cat, price, size, emoji].
function catalogo() {
  const codigo = fs.readFileSync(path.resolve('page/foundation/catalogo.js'), 'utf8');
  return vm.runInNewContext(codigo + '\n;CATALOGO');
}

/** Width and height from a JPEG's frame header, or null when the stream is not a whole JPEG. */
function medidasJpeg(b) {
  if (b[0] !== 0xff || b[1] !== 0xd8 || b[2] !== 0xff) return null;
  if (b[b.length - 2] !== 0xff || b[b.length - 1] !== 0xd9) return null;
  let i = 2;
  while (i + 9 < b.length) {
    if (b[i] !== 0xff) return null;
    const marca = b[i + 1];
    const largo = b.readUInt16BE(i + 2);
    if (marca >= 0xc0 && marca <= 0xc3) return { ancho: b.readUInt16BE(i + 7), alto: b.readUInt16BE(i + 5) };
    i += 2 + largo;
  }
  return null;
}

const FIRMA_PNG = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

/** MPEG audio frames from the first one on: count and the sample rate of the first. */
function framesMp3(b) {
  let i = 0;
  if (b.subarray(0, 3).toString('latin1') === 'ID3') {
    i = 10 + ((b[6] << 21) | (b[7] << 14) | (b[8] << 7) | b[9]);
  }
  const TASAS = { 3: [32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320],
    2: [8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160] };
  const MUESTREO = { 3: [44100, 48000, 32000], 2: [22050, 24000, 16000], 0: [11025, 12000, 8000] };
  let frames = 0, hz = 0;
  while (i + 4 <= b.length) {
    if (b[i] !== 0xff || (b[i + 1] & 0xe0) !== 0xe0) break;
    const version = (b[i + 1] >> 3) & 3, capa = (b[i + 1] >> 1) & 3;
    const iTasa = b[i + 2] >> 4, iMuestreo = (b[i + 2] >> 2) & 3, relleno = (b[i + 2] >> 1) & 1;
    if (capa !== 1 || iTasa === 0 || iTasa === 15 || iMuestreo === 3 || version === 1) break; // layer III only
    const kbps = TASAS[version === 3 ? 3 : 2][iTasa - 1];
    const muestreo = MUESTREO[version][iMuestreo];
    hz ||= muestreo;
    i += Math.floor(((version === 3 ? 144 : 72) * kbps * 1000) / muestreo) + relleno;
    frames++;
  }
  return { frames, hz, fin: i };
}

test('el manifiesto nombra el logo, los dos lados, una foto por producto con foto, las tres marcas y la bienvenida', () => {
  const conFoto = catalogo().filter((p) => !p[5]).map((p) => 'producto-' + p[0]);
  assert.equal(conFoto.length, 50);
  const esperadas = ['logo', 'lado-izquierdo', 'lado-derecho', ...conFoto,
    'marca-glup', 'marca-cocacola', 'marca-polar', 'bienvenida'];
  assert.deepEqual(Object.keys(pictures).sort(), esperadas.sort());
  for (const clave of esperadas) {
    assert.ok(fs.existsSync(path.join(ASSETS_DIR, pictures[clave])), `${clave}: falta ${pictures[clave]}`);
  }
  // The manifest's other keys belong to the style sheets and stay a list.
  assert.ok(Array.isArray(manifiesto.files));
});

test('cada dibujo es un JPEG o PNG entero, del tamaño en que se muestra y liviano', () => {
  for (const clave of Object.keys(pictures).filter((c) => c !== 'bienvenida')) {
    const b = leer(clave);
    if (pictures[clave].endsWith('.png')) {
      assert.ok(b.subarray(0, 8).equals(FIRMA_PNG), `${clave}: no es PNG`);
      assert.equal(b.subarray(b.length - 8, b.length - 4).toString('latin1'), 'IEND', `${clave}: PNG cortado`);
      assert.ok(b.readUInt32BE(16) >= 300 && b.readUInt32BE(16) === b.readUInt32BE(20), `${clave}: logo redondo de 300 px o más`);
      assert.ok(b.length <= 60 * KB, `${clave}: ${b.length} bytes`);
      continue;
    }
    const m = medidasJpeg(b);
    assert.ok(m, `${clave}: no es un JPEG entero`);
    if (clave.startsWith('producto-') || clave.startsWith('marca-')) {
      // Cards show photos 150 px high, fitted inside a column at least 190 px wide.
      assert.ok(m.alto >= 150 && m.ancho >= 190 && m.ancho / m.alto < 1.6, `${clave}: ${m.ancho}×${m.alto}`);
      assert.ok(b.length <= 30 * KB, `${clave}: ${b.length} bytes`);
    } else {
      // The sign-in side strips are tall and narrow, cropped to cover.
      assert.ok(m.alto > 2 * m.ancho, `${clave}: ${m.ancho}×${m.alto}`);
      assert.ok(b.length <= 60 * KB, `${clave}: ${b.length} bytes`);
    }
  }
});

test('la bienvenida es un MP3 de unos 7 segundos y de poco peso', () => {
  const b = leer('bienvenida');
  assert.ok(pictures.bienvenida.endsWith('.mp3'));
  const { frames, hz, fin } = framesMp3(b);
  assert.ok(frames > 0, 'sin cuadros MPEG');
  assert.ok(fin >= b.length - 128, 'datos sueltos tras los cuadros'); // an ID3v1 tag may follow
  const segundos = (frames * (hz >= 32000 ? 1152 : 576)) / hz;
  assert.ok(segundos >= 5 && segundos <= 9, `${segundos.toFixed(1)} s`);
  assert.ok(b.length <= 60 * KB, `${b.length} bytes`);
});

test('la página armada lleva cada recurso como data URL y no pasa de 3,5 MB', () => {
  const html = construir(leerConfig(null));
  const tam = Buffer.byteLength(html);
  assert.ok(tam <= 3.5 * 1024 * 1024, `${(tam / 1048576).toFixed(2)} MB`);
  const m = /const ASSETS = (\{.*\});/.exec(html);
  const recursos = JSON.parse(m[1]);
  assert.deepEqual(Object.keys(recursos).sort(), Object.keys(pictures).sort());
  assert.match(recursos.logo, /^data:image\/png;base64,/);
  assert.match(recursos['producto-3'], /^data:image\/jpeg;base64,/);
  assert.match(recursos.bienvenida, /^data:audio\/mpeg;base64,/);
});
