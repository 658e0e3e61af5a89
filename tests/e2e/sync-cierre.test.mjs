// The day close on two devices through the Firestore emulator: a close made
// on the PC is seen, with its figures, on the phone; a reference ticked on the
// phone is seen ticked on the PC.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { leerNube, esperarIguales, vender, ir, aceptar } from './sync-comun.mjs';
import { dosEquipos, cerrar, HARINA } from './sync-dos-equipos.mjs';

const tabla = (p) => p.locator('#main .cierreTabla tr').evaluateAll((trs) => trs.map((tr) => [...tr.children].map((c) => c.innerText.trim())));

async function abrirCierre(p) {
  await ir(p, 'Inicio');
  await p.locator('#main button', { hasText: 'Cierre del día' }).click();
  await p.locator('#main h2', { hasText: 'Cierre del día' }).waitFor();
}

test('un cierre hecho en la PC se ve en el teléfono; una referencia marcada en el teléfono se ve marcada en la PC', async () => {
  try {
    const [pc, tel] = await dosEquipos();
    const venta = await vender(pc, [[HARINA, 2]], 'Pago Móvil');
    await vender(tel, [[HARINA, 1]]);
    await esperarIguales([pc, tel]);

    await abrirCierre(pc);
    await pc.fill('#cdFondoUsd', '5');
    await pc.fill('#cdCont0', '6');
    const pagoMovil = Number((2 * venta.tasa).toFixed(2));
    await pc.fill('#cdCont2', String(pagoMovil).replace('.', ','));
    await pc.locator('#main button', { hasText: 'Cerrar el día y ver diferencias' }).click();
    await pc.locator('#modalBox h2', { hasText: 'Día cerrado' }).waitFor();
    await aceptar(pc);
    const enLaPc = await tabla(pc);
    assert.deepEqual(enLaPc.slice(1, 2).concat(enLaPc.slice(-1)), [['Dólares físicos', '$ 6,00', '$ 6,00', 'Cuadra'], ['Diferencia total', '$ 0,00']]);

    const c = await esperarIguales([pc, tel]);
    const cierres = Object.values(c.nube.cierres).map((t) => JSON.parse(t));
    assert.equal(cierres.length, 1);
    assert.deepEqual(cierres[0].cierre.contado.map((l) => l.amount), [6, 0, pagoMovil, 0]);

    await abrirCierre(tel);
    assert.deepEqual(await tabla(tel), enLaPc, 'the phone shows the same close');
    await tel.locator('#main .cierreRefs input[type=checkbox]').check();
    await esperarIguales([pc, tel]);
    await ir(pc, 'Inicio');
    await abrirCierre(pc);
    assert.equal(await pc.locator('#main .cierreRefs tr.verificada').count(), 1, 'ticked on the phone, ticked here');
    const nube = await leerNube();
    assert.equal(Object.keys(nube.cierres).length, 1, 'the tick went into the record the phone holds');
  } finally { await cerrar(); }
});
