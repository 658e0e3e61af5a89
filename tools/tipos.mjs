// Type check of the page's scripts in the order the page runs them, with the
// JSDoc types they carry. Every finding fails the run (and so `make test`): a
// name declared nowhere (a stand-in missing from page/<folder>/provisional.js)
// or twice (a stand-in left behind after the real function landed), and any
// other type fault, such as an element read as an input without saying it is
// one (`/** @type {HTMLInputElement|null} */ (document.getElementById(id))`,
// or `campo(id)` for a field's text) or an argument of the wrong shape. A
// finding let pass would make the types a guess for the next change.
//
//   node tools/tipos.mjs
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import ts from 'typescript';
import { CARPETAS } from '../page/build.mjs';

const raiz = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..');
const archivos = [];
for (const carpeta of CARPETAS) {
  const m = path.join(raiz, 'page', carpeta, 'manifest.json');
  if (!fs.existsSync(m)) continue;
  for (const e of JSON.parse(fs.readFileSync(m, 'utf8')).files || []) {
    const f = typeof e === 'string' ? e : e.file;
    if (f.endsWith('.js')) archivos.push(path.join(raiz, 'page', carpeta, f));
  }
}
// What the build step puts before the scripts (page/build.mjs), and what the browser has beyond the DOM library.
const globales = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'tipos-')), 'construccion.d.ts');
fs.writeFileSync(globales, `declare const TORMELIN_VERSION: string;
declare const TORMELIN_CONFIG: any;
declare const ASSETS: Record<string, string>;
declare const TORMELIN_SDK: any;
declare const ZXing: any;
// The browser's own barcode detector, missing from TypeScript's DOM library.
declare const BarcodeDetector: any;
// The audio context's older prefixed name, which the sounds fall back on.
interface Window { webkitAudioContext?: typeof AudioContext }
`);

const programa = ts.createProgram([globales, ...archivos], {
  // The cloud SDK's modules are loaded with import() from classic scripts (nube.js): a module setting that has it.
  allowJs: true, checkJs: true, noEmit: true, target: ts.ScriptTarget.ES2022, module: ts.ModuleKind.ES2022,
  lib: ['lib.es2022.d.ts', 'lib.dom.d.ts', 'lib.dom.iterable.d.ts'], skipLibCheck: true,
});
// 2304/2552: cannot find name; 2300/2393/2451: declared twice.
const FALTA = new Set([2304, 2552]), REPETIDO = new Set([2300, 2393, 2451]);
let hallazgos = 0;
for (const d of ts.getPreEmitDiagnostics(programa)) {
  hallazgos++;
  const donde = d.file ? `${path.relative(raiz, d.file.fileName)}:${d.file.getLineAndCharacterOfPosition(d.start).line + 1}` : '';
  const pista = FALTA.has(d.code) ? ' (¿falta su línea en provisional.js?)' : REPETIDO.has(d.code) ? ' (¿quedó su línea en provisional.js?)' : '';
  console.log(`ERROR ${donde} TS${d.code}: ${ts.flattenDiagnosticMessageText(d.messageText, ' ')}${pista}`);
}
console.log(`tipos: ${archivos.length} archivos, ${hallazgos} ${hallazgos === 1 ? 'hallazgo' : 'hallazgos'}`);
process.exit(hallazgos ? 1 : 0);
