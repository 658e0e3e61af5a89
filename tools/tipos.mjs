// Type check of the page's scripts in the order the page runs them, with the
// JSDoc types they carry. It fails on what would break at run time in every
// browser alike: a name declared nowhere (a stand-in missing from
// page/<folder>/provisional.js) or a name declared twice (a stand-in left
// behind after the real function landed). Other type findings are listed
// with --todo but do not fail the run.
//
//   node tools/tipos.mjs [--todo]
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
`);

const programa = ts.createProgram([globales, ...archivos], {
  allowJs: true, checkJs: true, noEmit: true, target: ts.ScriptTarget.ES2022,
  lib: ['lib.es2022.d.ts', 'lib.dom.d.ts', 'lib.dom.iterable.d.ts'], skipLibCheck: true,
});
// 2304/2552: cannot find name; 2300/2393/2451: declared twice.
const GRAVES = new Set([2304, 2552, 2300, 2393, 2451]);
const todo = process.argv.includes('--todo');
let graves = 0, otros = 0;
for (const d of ts.getPreEmitDiagnostics(programa)) {
  const grave = GRAVES.has(d.code);
  if (grave) graves++; else otros++;
  if (!grave && !todo) continue;
  const donde = d.file ? `${path.relative(raiz, d.file.fileName)}:${d.file.getLineAndCharacterOfPosition(d.start).line + 1}` : '';
  console.log(`${grave ? 'ERROR' : 'aviso'} ${donde} TS${d.code}: ${ts.flattenDiagnosticMessageText(d.messageText, ' ')}`);
}
console.log(`tipos: ${archivos.length} archivos, ${graves} nombres sin declarar o repetidos, ${otros} otros avisos${todo ? '' : ' (--todo los lista)'}`);
process.exit(graves ? 1 : 0);
