// The two-device setup of the directed cloud-sync test files: one browser for
// the file, each test's two devices on a cloud of their own (dosEquipos), closed by cerrar().
import { before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { abrirNavegadorSync, nubeNueva, dispositivo, esperarQuietud, esperarIguales, documentosDeLaTienda, ponerDocumentos } from './sync-comun.mjs';

let navegador;
const abiertos = [];
before(async () => { navegador = await abrirNavegadorSync(); });
after(async () => { await navegador?.close(); });

/** One more device of the shop, signed in, closed with the others. */
export async function otroEquipo(nombre) {
  const p = await dispositivo(navegador, nombre);
  abiertos.push(p);
  return p;
}

// The cloud as the run's first two devices left it once alike: kept in the
// file tools/e2e.sh names (TORMELIN_HISTORIA) for the sync files after the first.
const ARCHIVO_HISTORIA = process.env.TORMELIN_HISTORIA;
let historia = ARCHIVO_HISTORIA && fs.existsSync(ARCHIVO_HISTORIA) ? JSON.parse(fs.readFileSync(ARCHIVO_HISTORIA, 'utf8')) : null;

/**
 * The shop's two devices, once both are quiet and alike: in the run's first
 * test on an empty cloud (the PC's first upload of the whole start-up record),
 * in the others on a cloud that already holds what those devices first agreed
 * on, which the PC joins (the same records: nothing to send), then the phone.
 */
export async function dosEquipos() {
  await nubeNueva();
  if (historia) await ponerDocumentos(historia);
  const pc = await dispositivo(navegador, 'PC');
  abiertos.push(pc);
  await esperarQuietud([pc]);
  const tel = await dispositivo(navegador, 'teléfono');
  abiertos.push(tel);
  await esperarIguales([pc, tel]);
  if (!historia) {
    historia = await documentosDeLaTienda();
    if (ARCHIVO_HISTORIA) fs.writeFileSync(ARCHIVO_HISTORIA, JSON.stringify(historia));
  }
  return [pc, tel];
}

/** Closes the devices of the test, which must have seen no page error. */
export async function cerrar() {
  for (const p of abiertos.splice(0)) {
    assert.deepEqual(p.errores.map(String), [], `${p.nombre}: errores de la página`);
    await p.context().close();
  }
}

export const HARINA = 3;   // start-up product sold by the piece, stock 20
export const ARROZ = 1;
export const PAPA = 65;    // sold by weight
export const SIN_INTERNET = /^Sin internet: sigue trabajando normal\. Todo se guarda en este equipo y se sube solo cuando vuelva el internet\. \(Pendiente por subir\)/;
