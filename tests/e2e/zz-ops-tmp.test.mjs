import test from 'node:test';
import assert from 'node:assert/strict';
import { abrirNavegador } from './harness.mjs';
import { LISTAS, CLAVE, nubeNueva, dispositivo, cambiarClave, fotoGrande, tasaManual, conectar, recargar } from './sync-comun.mjs';
import { operacion, Modelo, generador } from './sync-azar.test.mjs';

test('ops', async () => {
  const nav = await abrirNavegador();
  await nubeNueva();
  const pc = await dispositivo(nav, 'PC'), tel = await dispositivo(nav, 'tel');
  const ps = [pc, tel];
  const r = generador(Number(process.env.S || 7));
  await tasaManual(pc, 40);
  const m = new Modelo(await pc.evaluate(() => S.products.map((x) => ({ id: String(x.id), stock: x.stock }))));
  for (const l of LISTAS) if (l !== 'products') for (const x of await pc.evaluate((k) => S[k].map((y) => String(y.id)), l)) m.anotar(l, { id: x });
  const claves = [CLAVE];
  await cambiarClave(pc, claves, CLAVE);
  await cambiarClave(tel, claves, CLAVE);
  const foto = fotoGrande('/tmp/e2esync');
  const t0 = Date.now();
  const tiempos = {};
  for (let i = 0; i < 160; i++) {
    const p = ps[i % 2];
    if (i === 40) { await conectar(pc, false); await recargar(pc); }
    const t = Date.now();
    const h = await operacion(p, r, m, claves, foto, i === 30 || i === 90);
    const tipo = h.split(' ')[0];
    (tiempos[tipo] ||= []).push(Date.now() - t);
    await m.registrar(p);
  }
  console.log('total', Date.now() - t0);
  for (const [k, v] of Object.entries(tiempos)) console.log(k, v.length, Math.round(v.reduce((a, b) => a + b) / v.length));
  assert.deepEqual(pc.errores.map(String), []);
  await nav.close();
});
