// The seeded random run of the cloud sync over many seeds: `make soak`.
// VUELTAS=<n> seeds (default 50) from SEMILLA=<first> (default: from the clock);
// each seed runs in a process of its own; a failing one is printed with its
// replay command.
import { execFileSync } from 'node:child_process';

if (process.argv[2] === '--una') {
  const { correrAzar } = await import('./sync-azar.mjs');
  await correrAzar(Number(process.argv[3]), { operaciones: 300, registro: () => {} });
  process.exit(0);
}
const vueltas = Number(process.env.VUELTAS || 50);
const primera = Number(process.env.SEMILLA || Date.now() % 1e9);
let fallos = 0;
for (let i = 0; i < vueltas; i++) {
  const semilla = primera + i;
  try {
    execFileSync(process.execPath, [new URL(import.meta.url).pathname, '--una', String(semilla)], { stdio: ['ignore', 'ignore', 'pipe'], timeout: 300000 });
    console.log(`ok semilla ${semilla}`);
  } catch (e) {
    fallos++;
    const msg = String(e.stderr || e.message).split('\n').filter((l) => /semilla|últimos/.test(l)).slice(0, 3).join('\n');
    console.log(`FALLO semilla ${semilla} (repetir: SEMILLA=${semilla} node --test tests/page/sync.test.mjs)\n${msg}`);
  }
}
console.log(`sincronización en páginas: ${vueltas - fallos} de ${vueltas} semillas bien`);
process.exit(fallos ? 1 : 0);
