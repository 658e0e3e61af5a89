// Assembles the page sources into one self-contained UTF-8 document.
//
//   node page/build.mjs [--config FILE] [--out FILE]
//
// Every folder below has a manifest.json whose "files" list fixes the order of
// its pieces: .css goes into the head, .html fragments into the body, .js runs
// as classic script in folder order (foundation, selling, credit, reports,
// accounts), so start-up code runs in document order. page/assets/manifest.json
// also names the pictures and sounds, which reach the scripts as data URLs in
// the global ASSETS (key = file name without extension).
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const raiz = path.dirname(fileURLToPath(import.meta.url));
export const CARPETAS = ['assets', 'foundation', 'selling', 'credit', 'reports', 'accounts'];
const TIPOS = { '.jpg': 'image/jpeg', '.jpeg': 'image/jpeg', '.png': 'image/png', '.svg': 'image/svg+xml',
  '.wav': 'audio/wav', '.mp3': 'audio/mpeg', '.ogg': 'audio/ogg' };

function argumento(nombre, porDefecto) {
  const i = process.argv.indexOf(nombre);
  return i > 0 ? process.argv[i + 1] : porDefecto;
}

/** The program's version ("3.4"): one file for the page, the Launcher and the tools. */
export const VERSION = fs.readFileSync(path.join(raiz, '..', 'VERSION'), 'utf8').trim();

/** Build-time configuration: defaults, overridden by the chosen JSON file. */
export function leerConfig(archivo) {
  const base = {
    firebase: null,        // the cloud project's web configuration, or null: cloud off
    emuladores: null,      // {auth: "http://127.0.0.1:9099", firestore: "127.0.0.1:8080"} for local runs
    // Mirroring the record to the cloud while signed in. Off unless the chosen
    // configuration turns it on; demo, tests and the shape of a real shop's
    // configuration all do (see README, Cloud sync).
    sincronizar: false,
    tasaHost: 'https://ve.dolarapi.com',
    chatHost: 'https://wa.me',
    // The barcode look-up: four open product-facts databases, a trial look-up,
    // the books volumes, a look-up service, three WooCommerce shops, two VTEX
    // catalogues and the two open relays the shops are reached through.
    codigoHosts: {
      openFoodFacts: 'https://world.openfoodfacts.org',
      openProductsFacts: 'https://world.openproductsfacts.org',
      openBeautyFacts: 'https://world.openbeautyfacts.org',
      openPetFoodFacts: 'https://world.openpetfoodfacts.org',
      upcItemDb: 'https://api.upcitemdb.com',
      googleBooks: 'https://www.googleapis.com',
      productGuru: 'https://api.productguru.net',
      miBodegaExpress: 'https://mibodegaexpress.com',
      suplymos: 'https://www.suplymos.com',
      tuZonaMarket: 'https://tuzonamarket.com',
      farmatodo: 'https://www.farmatodo.com.ve',
      locatel: 'https://www.locatel.com.ve',
      relayUrl: 'https://api.allorigins.win',
      relayQuest: 'https://api.codetabs.com',
    },
  };
  if (!archivo) return base;
  const leida = JSON.parse(fs.readFileSync(archivo, 'utf8'));
  return { ...base, ...leida, codigoHosts: { ...base.codigoHosts, ...leida.codigoHosts } };
}

function manifiesto(carpeta) {
  const f = path.join(raiz, carpeta, 'manifest.json');
  if (!fs.existsSync(f)) return { files: [] };
  return JSON.parse(fs.readFileSync(f, 'utf8'));
}

// The cloud SDK's browser modules, carried as text: the page turns them into
// blob-URL modules at start, so nothing is fetched from the network. Auth and
// Firestore import the app module by its CDN address; that specifier becomes a
// placeholder the page replaces with the carried app module's blob URL, so all
// three share one app module instance.
const SDK_MODULOS = { app: 'firebase-app.js', auth: 'firebase-auth.js', firestore: 'firebase-firestore.js' };
export const SDK_APP_MARCA = '__TORMELIN_FIREBASE_APP__';
export function leerSdk() {
  const dir = path.join(raiz, '..', 'node_modules', 'firebase');
  const version = JSON.parse(fs.readFileSync(path.join(dir, 'package.json'), 'utf8')).version;
  const cdn = `https://www.gstatic.com/firebasejs/${version}/firebase-app.js`;
  const sdk = { version };
  for (const [clave, archivo] of Object.entries(SDK_MODULOS)) {
    let texto = fs.readFileSync(path.join(dir, archivo), 'utf8');
    if (clave !== 'app') {
      if (!texto.includes(`"${cdn}"`)) throw new Error(`${archivo}: no importa ${cdn}`);
      texto = texto.split(`"${cdn}"`).join(`"${SDK_APP_MARCA}"`);
    }
    if (/\bfrom\s*"https?:/.test(texto) || /\bimport\s*\(\s*"https?:/.test(texto)) throw new Error(`${archivo}: importa de la red`);
    sdk[clave] = texto;
  }
  return sdk;
}

// The barcode library's browser build, carried as a classic script that
// defines the global ZXing, so the camera decodes frames without fetching.
export function leerZxing() {
  const archivo = path.join(raiz, '..', 'node_modules', '@zxing', 'library', 'umd', 'index.min.js');
  const texto = fs.readFileSync(archivo, 'utf8').replace(/\n\/\/# sourceMappingURL=\S*\s*$/, '\n');
  if (/\bimport\s*\(|\bfetch\s*\(|XMLHttpRequest/.test(texto)) throw new Error(`${archivo}: pide algo a la red`);
  return texto;
}

// Closing tags inside inline scripts would end the element early.
const seguroEnScript = (t) => t.replace(/<\/script/gi, '<\\/script').replace(/<!--/g, '<\\!--');

/** Returns the whole document as a string. */
export function construir(config) {
  const estilos = [], cuerpo = [], scripts = [], recursos = {};
  for (const carpeta of CARPETAS) {
    const m = manifiesto(carpeta);
    for (const [clave, archivo] of Object.entries(m.pictures || {})) {
      const ext = path.extname(archivo).toLowerCase();
      const datos = fs.readFileSync(path.join(raiz, carpeta, archivo)).toString('base64');
      recursos[clave] = `data:${TIPOS[ext] || 'application/octet-stream'};base64,${datos}`;
    }
    for (const entrada of m.files || []) {
      const archivo = typeof entrada === 'string' ? entrada : entrada.file;
      const texto = fs.readFileSync(path.join(raiz, carpeta, archivo), 'utf8');
      const ext = path.extname(archivo);
      if (ext === '.css') estilos.push(`/* ${carpeta}/${archivo} */\n${texto}`);
      else if (ext === '.html') cuerpo.push(texto.split('{{VERSION}}').join(VERSION));
      else if (ext === '.js' || ext === '.mjs') {
        const tipo = (typeof entrada === 'object' && entrada.type === 'module') || ext === '.mjs' ? ' type="module"' : '';
        // Strict mode: an assignment to a name declared nowhere fails at once instead of making a global.
        const estricto = tipo ? '' : "'use strict';\n";
        scripts.push(`<script${tipo} data-src="${carpeta}/${archivo}">\n${estricto}${seguroEnScript(texto)}\n</script>`);
      } else throw new Error(`tipo de archivo desconocido: ${carpeta}/${archivo}`);
    }
  }
  const global = `<script data-src="build">\nconst TORMELIN_VERSION = ${JSON.stringify(VERSION)};\nconst TORMELIN_CONFIG = ${seguroEnScript(JSON.stringify(config))};\n` +
    `const ASSETS = ${seguroEnScript(JSON.stringify(recursos))};\n</script>\n` +
    `<script data-src="firebase-sdk">\nconst TORMELIN_SDK = ${seguroEnScript(JSON.stringify(leerSdk()))};\n</script>\n` +
    `<script data-src="zxing">\n${seguroEnScript(leerZxing())}\n</script>`;
  return `<!DOCTYPE html>
<html lang="es-VE">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Rarevor e zirezid Tormelin store C.A · Versión ${VERSION}</title>
<style>
${estilos.join('\n')}
</style>
</head>
<body>
${cuerpo.join('\n')}
${global}
${scripts.join('\n')}
</body>
</html>
`;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const salida = argumento('--out', path.join(raiz, '..', 'build', 'index.html'));
  const config = leerConfig(argumento('--config', null));
  const html = construir(config);
  fs.mkdirSync(path.dirname(salida), { recursive: true });
  // Write only when changed, so the Launcher's embedding step is not redone for nothing.
  if (!fs.existsSync(salida) || fs.readFileSync(salida, 'utf8') !== html) fs.writeFileSync(salida, html);
  console.log(`página: ${salida} (${(Buffer.byteLength(html) / 1048576).toFixed(2)} MB)`);
}
