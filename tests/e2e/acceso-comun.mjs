// Helpers of the sign-in tests (tests/e2e/acceso*.test.mjs).
import assert from 'node:assert/strict';
import { crearCuenta } from './harness.mjs';

export const MSG_ENTRA = 'Entra con el correo y la contraseña de la dueña.';
export const MSG_OFFLINE = 'Sin internet: entraste con tu contraseña. Sigue trabajando normal; todo se guarda en este equipo y se sube solo cuando vuelva el internet.';
export const MSG_SIN_CUENTA = 'Sin internet y este equipo todavía no conoce esa cuenta: la primera vez hay que entrar con internet. Después podrás entrar sin internet con tu misma contraseña.';
/** A refused sign-in says why in words, never the service's code. */
export const NO_ENTRO = /^No se pudo entrar: ([^/]+?) Si olvidaste la contraseña, toca OLVIDÉ MI CONTRASEÑA\.$/;
export const SIN_CONEXION = 'No hubo conexión con el servicio de cuentas, y este equipo no reconoce esa contraseña sin internet. Revisa el internet y vuelve a intentar.';

/** A fresh account of this test file, so tests do not share sign-in state. */
export async function cuentaNueva(nombre) {
  const email = `${nombre}-${Date.now()}-${Math.random().toString(36).slice(2, 7)}@tormelin.test`;
  await crearCuenta(email, 'Clave segura 7');
  return { email, clave: 'Clave segura 7' };
}

export const mensaje = (p) => p.locator('#onlineMsg').textContent();
export const verificador = (p) => p.evaluate(() => JSON.parse(localStorage.getItem('tormelin_offline_verifier')));
export async function esperarMensaje(p, esperado, timeout = 10000) {
  const fin = Date.now() + timeout;
  let ultimo;
  while (Date.now() < fin) {
    ultimo = await mensaje(p);
    if (typeof esperado === 'string' ? ultimo === esperado : esperado.test(ultimo)) return ultimo;
    await p.waitForTimeout(100);
  }
  assert.fail(`mensaje esperado ${esperado}, quedó "${ultimo}"`);
}
/**
 * Waits until the sign-in message has read `esperado` at some moment since
 * `vigilarMensajes(p)`: the sync's own status (a record waiting to go up, seen
 * offline) may replace it at the next turn of its 3 s loop.
 */
export async function vigilarMensajes(p) {
  await p.evaluate(() => {
    const e = document.getElementById('onlineMsg');
    window.__mensajesVistos = [e.textContent];
    new MutationObserver(() => window.__mensajesVistos.push(e.textContent)).observe(e, { childList: true, characterData: true, subtree: true });
  });
}
export async function esperarMensajeVisto(p, esperado, timeout = 10000) {
  const visto = await p.waitForFunction((m) => window.__mensajesVistos.includes(m), esperado, { timeout }).then(() => true, () => false);
  if (!visto) assert.fail(`mensaje esperado ${esperado}, vistos ${JSON.stringify(await p.evaluate(() => window.__mensajesVistos))}`);
}
export async function escribir(p, email, clave) {
  await p.locator('#onlineEmail').fill(email);
  await p.locator('#onlinePass').fill(clave);
  await p.locator('#onlineLogin').click();
}
export async function salir(p) {
  await p.locator('#salirTop').click();
  await esperarMensaje(p, MSG_ENTRA);
}
