// Writes the cloud's access rules for one shop: firestore.rules with the owner
// account's e-mail (the configuration's "duena") in place of '{{duena}}'.
//
//   node tools/reglas.mjs --config config/demo.json --out build/firestore.rules
//
// tools/emuladores.sh runs it before starting the Firestore emulator; for a
// real shop, `make reglas` writes build/firestore.rules to publish.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const raiz = path.join(path.dirname(fileURLToPath(import.meta.url)), '..');
const MARCA = '{{duena}}';

/**
 * The rules text for the owner's e-mail. The sign-in service keeps e-mails in
 * lower case, so the rule compares with the lower-case form.
 */
function reglasPara(duena, plantilla = fs.readFileSync(path.join(raiz, 'firestore.rules'), 'utf8')) {
  const correo = String(duena ?? '').trim().toLowerCase();
  // Written into a quoted string of the rules: nothing that could end it.
  if (!/^[^\s@'"\\]+@[^\s@'"\\]+\.[^\s@'"\\]+$/.test(correo)) {
    throw new Error(`la configuración no nombra la cuenta de la dueña ("duena": su correo), o no es un correo: ${JSON.stringify(duena)}`);
  }
  if (!plantilla.includes(`'${MARCA}'`)) throw new Error(`firestore.rules no tiene '${MARCA}'`);
  return plantilla.split(`'${MARCA}'`).join(`'${correo}'`);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const arg = (n) => { const i = process.argv.indexOf(n); return i > 0 ? process.argv[i + 1] : undefined; };
  const config = arg('--config'), salida = arg('--out');
  if (!config || !salida) {
    console.error('uso: node tools/reglas.mjs --config ARCHIVO --out ARCHIVO');
    process.exit(2);
  }
  try {
    const texto = reglasPara(JSON.parse(fs.readFileSync(config, 'utf8')).duena);
    fs.mkdirSync(path.dirname(path.resolve(salida)), { recursive: true });
    fs.writeFileSync(salida, texto);
  } catch (e) {
    console.error(`reglas: ${config}: ${e.message}`);
    process.exit(1);
  }
}
