// The seeded random run of the cloud sync over many seeds: `make soak`.
// VUELTAS=<n> seeds (default 50) from SEMILLA=<first> (default: from the clock);
// each failing seed is printed with its replay command.
import { correrAzar } from './sync-azar.mjs';

const vueltas = Number(process.env.VUELTAS || 50);
const primera = Number(process.env.SEMILLA || Date.now() % 1e9);
let fallos = 0;
for (let i = 0; i < vueltas; i++) {
  const semilla = primera + i;
  try {
    await correrAzar(semilla, { operaciones: 300, registro: () => {} });
    console.log(`ok semilla ${semilla}`);
  } catch (e) {
    fallos++;
    console.log(`FALLO semilla ${semilla} (repetir: SEMILLA=${semilla} node --test tests/page/sync.test.mjs)\n${e.message}`);
  }
}
console.log(`sincronización en páginas: ${vueltas - fallos} de ${vueltas} semillas bien`);
process.exit(fallos ? 1 : 0);
