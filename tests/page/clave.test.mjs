// The owner key: setting it on the first deletion, asking for it, the
// five-minute window, changing it, and its recovery by mail.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cargarPagina } from './harness.mjs';

const esperar = (ms) => new Promise((r) => setTimeout(r, ms));
/** Waits for the fall-back hash, which takes its time. */
async function hasta(cond, ms = 5000) {
  const fin = Date.now() + ms;
  while (!cond()) { assert.ok(Date.now() < fin, 'no llegó a tiempo'); await esperar(20); }
}
const EMAIL = 'duena@tienda.com';
const PASS = 'Entrar con esta 1';
const MSG_MALA = 'Esa no es la clave de la dueña. No se eliminó nada. Si se te olvidó, toca OLVIDÉ LA CLAVE DE LA DUEÑA y te llega el enlace a tu correo.';

const modalAbierto = (w) => w.document.getElementById('modal').style.display !== 'none';
const titulo = (w) => (modalAbierto(w) ? w.document.querySelector('#modalBox h2').textContent : null);
const mensaje = (w) => w.document.getElementById('ownerMsg').textContent;
const boton = (w, nombre) => [...w.document.querySelectorAll('#modalBox button, #modalBox a')].find((b) => b.textContent === nombre);
const escribir = (w, id, valor) => { w.document.getElementById(id).value = valor; };

/** Clicks a dialog button and waits until its checks have answered (message shown, or the dialog gone). */
async function pulsar(w, nombre) {
  const b = boton(w, nombre);
  assert.ok(b, `no hay botón "${nombre}"`);
  const linea = w.document.getElementById('ownerMsg');
  if (linea) linea.textContent = '';
  b.click();
  await hasta(() => !linea || !linea.isConnected || !modalAbierto(w) || linea.textContent !== '');
}

/** The page's clock, moved on by hand. */
function reloj(w) {
  const real = w.Date.now.bind(w.Date);
  let extra = 0;
  w.Date.now = () => real() + extra;
  return (ms) => { extra += ms; };
}

/** A page whose owner signed in online once on this device, with a key when given. */
async function tienda(op = {}) {
  const w = await cargarPagina({ antes: op.antes });
  await w.tormelinSaveOfflineVerifier(EMAIL, PASS);
  if (op.clave) w.S.ownerKeyVerifier = await w.makeKeyVerifier(op.clave);
  return w;
}

test('first deletion without a key: the set dialog checks its fields, saving runs the action 400 ms later and opens the window', async () => {
  const w = await tienda();
  try {
    const hechos = [];
    let corrio = 0;
    w.askOwnerKey(() => { corrio = Date.now(); hechos.push('gasto'); }, 'Eliminar gasto');
    assert.equal(titulo(w), 'Poner la clave de la dueña');
    const caja = w.document.querySelector('#modalBox .ownerBox');
    assert.match(caja.textContent, /Para eliminar se necesita la clave de la dueña\. La pones tú misma, una sola vez, y nadie más la conoce\./);
    assert.deepEqual([...caja.querySelectorAll('label')].map((l) => l.textContent),
      ['Tu contraseña online (la del correo)', 'Clave nueva de la dueña (para eliminar)']);
    assert.deepEqual([...caja.querySelectorAll('input')].map((i) => [i.placeholder, i.type]),
      [['Contraseña online', 'password'], ['Clave de la dueña', 'password']]);
    await esperar(80);
    assert.equal(w.document.activeElement.id, 'ownerPass', 'the first field takes the focus');

    const ver = caja.querySelectorAll('.ownerVer')[1];
    ver.click();
    assert.deepEqual([w.document.getElementById('ownerNew').type, ver.textContent], ['text', 'Ocultar']);
    ver.click();
    assert.deepEqual([w.document.getElementById('ownerNew').type, ver.textContent], ['password', 'Ver']);

    for (const [pass, clave, esperado] of [
      ['', '', 'Escribe tu contraseña online y la clave nueva de la dueña.'],
      [PASS, '', 'Escribe tu contraseña online y la clave nueva de la dueña.'],
      [PASS, 'ab3', 'La clave de la dueña debe tener por lo menos 4 letras o números.'],
      [PASS + ' ', 'abcd', 'Esa no es tu contraseña online. Revísala. Si se te olvidó, sal y toca OLVIDÉ MI CONTRASEÑA.'],
    ]) {
      escribir(w, 'ownerPass', pass);
      escribir(w, 'ownerNew', clave);
      await pulsar(w, 'Guardar clave de la dueña');
      assert.equal(mensaje(w), esperado, `"${pass}" / "${clave}"`);
    }
    assert.equal(w.S.ownerKeyVerifier ?? null, null);

    escribir(w, 'ownerPass', PASS);
    escribir(w, 'ownerNew', 'abcd');
    let guardados = 0;
    const save = w.save;
    w.save = () => { guardados++; save(); };
    const antes = Date.now();
    await pulsar(w, 'Guardar clave de la dueña');
    assert.equal(titulo(w), 'Clave de la dueña guardada');
    assert.match(w.document.querySelector('#modalBox .noticeMsg').innerHTML,
      /^Ya quedó tu clave de la dueña\. Se sincroniza sola al teléfono y la computadora\. Si se te olvida, toca <b>OLVIDÉ LA CLAVE DE LA DUEÑA<\/b> y te llega el enlace a tu correo\.$/);
    const v = w.S.ownerKeyVerifier;
    assert.deepEqual(Object.keys(v).sort(), ['hash', 'method', 'salt', 'updatedAt']);
    assert.equal(v.method, 'sha256');
    assert.match(v.salt, /^[0-9a-f]{32}$/);
    assert.equal(v.hash, await w.tormelinDigest('sha256', v.salt, 'duena', 'abcd'));
    assert.ok(v.updatedAt >= antes && v.updatedAt <= Date.now());
    assert.equal(guardados, 1, 'saved with the record');
    assert.ok(w._ownerOkUntil >= antes + 300000 && w._ownerOkUntil <= Date.now() + 300000);

    assert.deepEqual(hechos, []);
    await hasta(() => hechos.length === 1);
    assert.ok(corrio - antes >= 400, `ran ${corrio - antes} ms after Guardar, not before 400 ms`);
    assert.deepEqual(hechos, ['gasto']);
    w.askOwnerKey(() => hechos.push('venta'), 'Eliminar venta');
    assert.deepEqual(hechos, ['gasto', 'venta'], 'inside the window the next deletion runs at once');
    assert.equal(titulo(w), 'Clave de la dueña guardada');
  } finally { w.close(); }
});

test('set dialog: without an offline verifier, or with one that has no e-mail, no key can be set', async () => {
  for (const [verificador, esperado] of [
    [null, 'Primero entra una vez con internet con tu correo y tu contraseña. Después pones tu clave de la dueña.'],
    [{ salt: 'aa', method: 'fnv', hash: 'x' }, 'Esa no es tu contraseña online. Revísala. Si se te olvidó, sal y toca OLVIDÉ MI CONTRASEÑA.'],
  ]) {
    const w = await cargarPagina();
    try {
      if (verificador) {
        verificador.hash = await w.tormelinDigest('fnv', 'aa', '', PASS);
        w.localStorage.setItem('tormelin_offline_verifier', JSON.stringify(verificador));
      }
      let hecho = false;
      w.askOwnerKey(() => { hecho = true; }, 'Quitar producto');
      escribir(w, 'ownerPass', PASS);
      escribir(w, 'ownerNew', 'abcd');
      await pulsar(w, 'Guardar clave de la dueña');
      assert.equal(mensaje(w), esperado);
      assert.equal(w.S.ownerKeyVerifier ?? null, null);
      await esperar(450);
      assert.equal(hecho, false);
    } finally { w.close(); }
  }
});

test('ask dialog: a wrong or empty key deletes nothing; a correct key runs the one waiting action; the next deletion asks again', async () => {
  const w = await tienda({ clave: '1234' });
  try {
    const hechos = [];
    w.askOwnerKey(() => hechos.push('viejo'), 'Eliminar fiado');
    w.askOwnerKey(() => hechos.push('venta'), 'Eliminar venta');
    assert.equal(titulo(w), 'Eliminar venta');
    const caja = w.document.querySelector('#modalBox .ownerBox');
    assert.deepEqual([...caja.children].map((e) => e.tagName === 'BUTTON' ? e.textContent : e.tagName).filter((x) => x !== 'IMG'),
      ['H2', 'P', 'LABEL', 'DIV', 'Autorizar', 'Cancelar', 'OLVIDÉ LA CLAVE DE LA DUEÑA', 'SMALL', 'DIV']);
    assert.equal(caja.querySelector('p').textContent, 'Para eliminar se necesita la clave de la dueña.');
    assert.equal(caja.querySelector('label').textContent, 'Clave de la dueña');
    assert.equal(caja.querySelector('input').placeholder, 'Clave de la dueña');
    assert.equal(caja.querySelector('small').textContent, '¿La quieres cambiar? Cambiar la clave de la dueña');
    await esperar(80);
    assert.equal(w.document.activeElement.id, 'ownerKey');

    for (const clave of ['', '123', '12345', ' 1234']) {
      escribir(w, 'ownerKey', clave);
      await pulsar(w, 'Autorizar');
      assert.equal(mensaje(w), MSG_MALA, `"${clave}"`);
      assert.equal(titulo(w), 'Eliminar venta', 'the dialog stays for another try');
    }
    assert.deepEqual(hechos, []);

    await pulsar(w, 'Cancelar');
    assert.equal(modalAbierto(w), false);
    assert.deepEqual(hechos, []);

    w.askOwnerKey(() => hechos.push('gasto'), 'Eliminar gasto');
    escribir(w, 'ownerKey', '1234');
    const tonos = w.__tonos.length;
    await pulsar(w, 'Autorizar');
    assert.deepEqual(hechos, ['gasto'], 'only the latest request runs');
    assert.equal(modalAbierto(w), false);
    assert.ok(w.__tonos.length > tonos, 'sndPip');
    assert.equal(w._ownerCb, null);

    // No window: the next deletion asks again; Enter in the field authorises; no title gives the default.
    w.askOwnerKey(() => hechos.push('entrada'));
    assert.equal(titulo(w), 'Clave de la dueña');
    escribir(w, 'ownerKey', '1234');
    w.document.getElementById('ownerKey').dispatchEvent(new w.KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    await esperar(30);
    assert.deepEqual(hechos, ['gasto', 'entrada']);

    // A guarded change that deletes nothing (a restore, a credit limit) says so when the key is wrong.
    w.askOwnerKey(() => hechos.push('respaldo'), 'Poner respaldo', 'Poner un respaldo reemplaza todo lo de este equipo.');
    escribir(w, 'ownerKey', '12');
    await pulsar(w, 'Autorizar');
    assert.equal(mensaje(w), MSG_MALA.replace('No se eliminó nada.', 'No se hizo ningún cambio.'));
    w.askOwnerKey(() => hechos.push('otra'), 'Eliminar gasto');
    escribir(w, 'ownerKey', '12');
    await pulsar(w, 'Autorizar');
    assert.equal(mensaje(w), MSG_MALA);
    assert.deepEqual(hechos, ['gasto', 'entrada']);
  } finally { w.close(); }
});

test('the five-minute window of the owner panel, read from the page clock: open at 4:59, closed at 5:01', async () => {
  const w = await tienda({ clave: '1234' });
  try {
    const adelantar = reloj(w);
    w.ownerPanel();
    assert.equal(titulo(w), 'Panel de la dueña');
    escribir(w, 'ownerKey', '1234');
    await pulsar(w, 'Autorizar');
    assert.equal(titulo(w), 'Panel de la dueña');
    const panel = w.document.querySelector('#modalBox .ownerPanel');
    assert.match(panel.textContent, /Todo está en esta misma aplicación: ventas, gastos, inventario, fiados, proveedores y reportes\./);
    assert.deepEqual([...panel.querySelectorAll('button')].map((b) => [b.textContent, b.className]), [
      ['Autorizar eliminar por 5 minutos', 'big green full'],
      ['Entregar el programa: crear contraseña nueva', 'big gold full'],
      ['Cancelar', 'big soft full'],
    ]);
    assert.equal(w._ownerOkUntil, 0, 'the key alone opens no window');
    await pulsar(w, 'Autorizar eliminar por 5 minutos');
    assert.equal(titulo(w), 'Panel de la dueña');
    assert.equal(w.document.querySelector('#modalBox .noticeMsg').textContent, 'Ya puedes eliminar por 5 minutos.');
    w.closeModal();

    const hechos = [];
    adelantar(4 * 60000 + 59000);
    w.askOwnerKey(() => hechos.push('4:59'), 'Eliminar gasto');
    w.ownerPanel();
    assert.deepEqual(hechos, ['4:59']);
    assert.ok(w.document.querySelector('#modalBox .ownerPanel'), 'the panel shows at once inside the window');
    await pulsar(w, 'Cancelar');
    assert.equal(modalAbierto(w), false);

    adelantar(2000);
    w.askOwnerKey(() => hechos.push('5:01'), 'Eliminar gasto');
    assert.equal(titulo(w), 'Eliminar gasto');
    assert.deepEqual(hechos, ['4:59']);
  } finally { w.close(); }
});

test('"Entregar el programa" from the panel signs out to the login screen with its notice', async () => {
  const w = await tienda({ clave: '1234' });
  try {
    w.enterAppV15();
    w.ownerPanelShow();
    await pulsar(w, 'Entregar el programa: crear contraseña nueva');
    assert.equal(w.document.getElementById('app').style.display, 'none');
    assert.equal(w.document.getElementById('login').style.display, 'flex');
    assert.equal(titulo(w), 'Entregar el programa');
  } finally { w.close(); }
});

test('change dialog: checks, then the new key replaces the old; the waiting deletion does not run and no window opens', async () => {
  const w = await tienda({ clave: '1234' });
  try {
    const pedido = JSON.stringify({ email: 'otra@tienda.com', oldHash: '', at: 1 });
    w.localStorage.setItem('tormelin_owner_reset_pending', pedido);
    const hechos = [];
    w.askOwnerKey(() => hechos.push('venta'), 'Eliminar venta');
    await pulsar(w, 'Cambiar la clave de la dueña');
    assert.equal(titulo(w), 'Cambiar la clave de la dueña');
    assert.deepEqual([...w.document.querySelectorAll('#modalBox input')].map((i) => i.placeholder), ['Clave actual', 'Clave nueva']);
    assert.deepEqual([...w.document.querySelectorAll('#modalBox label')].map((i) => i.textContent), ['Clave actual de la dueña', 'Clave nueva de la dueña']);
    for (const [actual, nueva, esperado] of [
      ['1234', '', 'Escribe la clave actual y la nueva.'],
      ['', 'nueva', 'Escribe la clave actual y la nueva.'],
      ['1234', 'ñu5', 'La clave nueva debe tener por lo menos 4 letras o números.'],
      ['4321', 'ñu56', 'Esa no es la clave actual de la dueña. No se cambió nada.'],
    ]) {
      escribir(w, 'ownerOld', actual);
      escribir(w, 'ownerNew', nueva);
      await pulsar(w, 'Guardar clave nueva');
      assert.equal(mensaje(w), esperado);
    }
    const viejo = w.S.ownerKeyVerifier;
    escribir(w, 'ownerOld', '1234');
    escribir(w, 'ownerNew', 'ñu56');
    await pulsar(w, 'Guardar clave nueva');
    assert.equal(titulo(w), 'Clave cambiada');
    assert.equal(w.document.querySelector('#modalBox .noticeMsg').textContent, 'Ya quedó la clave nueva de la dueña. Se sincroniza sola al teléfono y la computadora.');
    assert.notEqual(w.S.ownerKeyVerifier.salt, viejo.salt);
    await esperar(450);
    assert.deepEqual(hechos, [], 'the owner repeats the deletion herself');
    assert.equal(w._ownerOkUntil, 0);
    assert.equal(w.localStorage.getItem('tormelin_owner_reset_pending'), pedido);

    w.closeModal();
    w.askOwnerKey(() => hechos.push('otra vez'), 'Eliminar venta');
    escribir(w, 'ownerKey', '1234');
    await pulsar(w, 'Autorizar');
    assert.equal(mensaje(w), MSG_MALA, 'the old key is refused');
    escribir(w, 'ownerKey', 'ñu56');
    await pulsar(w, 'Autorizar');
    assert.deepEqual(hechos, ['otra vez']);
  } finally { w.close(); }
});

/** Opens the recovery dialog from the ask dialog, with fetch answered by `responder`. */
function recuperacion(w, responder) {
  const pedidos = [];
  w.fetch = (url, op) => { pedidos.push({ url: String(url), ...op }); return responder(url, op); };
  w.askOwnerKey(() => {}, 'Eliminar gasto');
  boton(w, 'OLVIDÉ LA CLAVE DE LA DUEÑA').click();
  return pedidos;
}

test('recovery dialog: bad addresses and no connection send nothing; a refused request and a sent one', async () => {
  const w = await tienda({ clave: '1234' });
  try {
    let contestar;
    const pedidos = recuperacion(w, () => new Promise((r) => { contestar = r; }));
    assert.equal(titulo(w), 'Olvidé la clave de la dueña');
    const caja = w.document.querySelector('#modalBox .ownerBox');
    assert.equal(caja.querySelector('p').innerHTML, 'Te mandamos un enlace a <b>tu correo</b>. Nadie más tiene que ver con esto.');
    assert.equal(w.document.getElementById('ownerMail').value, EMAIL, 'the verifier\'s e-mail');
    assert.equal(w.document.getElementById('ownerMail').placeholder, 'Tu correo');
    assert.match(caja.querySelector('.ownerSteps').textContent,
      /^Así se recupera:1\. Abre el enlace que te llega al correo y pon una contraseña online nueva\.2\. Entra al programa con tu correo y esa contraseña nueva\.3\. Al eliminar, el programa te deja poner tu clave de la dueña nueva\.$/);

    for (const malo of ['', '   ', 'duena.tienda.com', '@tienda.com', ' @tienda.com']) {
      escribir(w, 'ownerMail', malo);
      await pulsar(w, 'Enviarme el enlace a mi correo');
      assert.equal(mensaje(w), 'Escribe tu correo.', `"${malo}"`);
    }
    escribir(w, 'ownerMail', '  Duena@Tienda.COM ');
    Object.defineProperty(w.navigator, 'onLine', { configurable: true, get: () => false });
    await pulsar(w, 'Enviarme el enlace a mi correo');
    assert.equal(mensaje(w), 'Para enviar el enlace hace falta internet. Cuando vuelva, toca otra vez.');
    assert.equal(pedidos.length, 0);
    delete w.navigator.onLine;

    const b = w.document.getElementById('ownerSend');
    b.click();
    assert.deepEqual([b.disabled, b.textContent], [true, 'Enviando…']);
    contestar({ ok: false, status: 400 });
    await esperar(20);
    assert.equal(mensaje(w), 'No se pudo enviar. Revisa el correo y tu internet, y toca otra vez.');
    assert.deepEqual([b.disabled, b.textContent], [false, 'Enviarme el enlace a mi correo']);
    assert.equal(w.localStorage.getItem('tormelin_owner_reset_pending'), null);

    b.click();
    contestar({ ok: true, status: 200 });
    await esperar(20);
    assert.equal(mensaje(w), 'Listo: si ese correo está registrado, te llegará un enlace. Revisa también spam. Pon tu contraseña online nueva, entra al programa con ella y podrás poner tu clave de la dueña nueva.');
    assert.equal(pedidos.length, 2);
    assert.match(pedidos[1].url, /\/identitytoolkit\.googleapis\.com\/v1\/accounts:sendOobCode\?key=demo-api-key$/);
    assert.equal(pedidos[1].method, 'POST');
    assert.equal(pedidos[1].headers['Content-Type'], 'application/json');
    assert.deepEqual(JSON.parse(pedidos[1].body), { requestType: 'PASSWORD_RESET', email: EMAIL });
    const v = JSON.parse(w.localStorage.getItem('tormelin_offline_verifier'));
    const r = JSON.parse(w.localStorage.getItem('tormelin_owner_reset_pending'));
    assert.deepEqual({ ...r, at: 0 }, { email: EMAIL, oldHash: v.hash, at: 0, salt: v.salt, method: v.method });
    assert.ok(Math.abs(r.at - Date.now()) < 5000);

    // Another address than the verifier's: no old verifier to keep.
    escribir(w, 'ownerMail', 'otra@tienda.com');
    b.click();
    contestar({ ok: true, status: 200 });
    await esperar(20);
    assert.deepEqual(Object.keys(JSON.parse(w.localStorage.getItem('tormelin_owner_reset_pending'))), ['email', 'oldHash', 'at']);
    assert.equal(JSON.parse(w.localStorage.getItem('tormelin_owner_reset_pending')).oldHash, '');
  } finally { w.close(); }
});

test('recovery: a sign-in with the unchanged password keeps the ask dialog; a new password opens "Pon tu clave de la dueña nueva" until a key is saved', async () => {
  const w = await tienda({ clave: '1234' });
  try {
    recuperacion(w, async () => ({ ok: true, status: 200 }));
    await pulsar(w, 'Enviarme el enlace a mi correo');
    w.closeModal();
    /** What a successful online sign-in does with the password (ENTRAR). */
    const entrarOnline = async (pass) => { await w.ownerResetSignIn(EMAIL, pass); await w.tormelinSaveOfflineVerifier(EMAIL, pass); };

    await entrarOnline(PASS);
    w.askOwnerKey(() => {}, 'Eliminar gasto');
    assert.equal(titulo(w), 'Eliminar gasto', 'whoever knows the sign-in password cannot replace the key');

    await entrarOnline('Nueva del correo 2');
    const hechos = [];
    for (let i = 0; i < 2; i++) {
      w.askOwnerKey(() => hechos.push('gasto'), 'Eliminar gasto');
      assert.equal(titulo(w), 'Pon tu clave de la dueña nueva');
      assert.match(w.document.querySelector('#modalBox .ownerBox p').textContent,
        /^Ya entraste con tu contraseña nueva del correo\. Ahora pon tu clave de la dueña nueva\.$/);
      await pulsar(w, 'Cancelar');
    }
    // A later sign-in with the old password again (a worker) changes nothing now.
    await entrarOnline(PASS);
    w.askOwnerKey(() => hechos.push('gasto'), 'Eliminar gasto');
    assert.equal(titulo(w), 'Pon tu clave de la dueña nueva');
    escribir(w, 'ownerPass', 'Nueva del correo 2');
    escribir(w, 'ownerNew', 'nueva');
    await pulsar(w, 'Guardar clave de la dueña');
    assert.equal(mensaje(w), 'Esa no es tu contraseña online. Revísala. Si se te olvidó, sal y toca OLVIDÉ MI CONTRASEÑA.', 'checked against the verifier of the last sign-in');
    await entrarOnline('Nueva del correo 2');
    w.askOwnerKey(() => hechos.push('gasto'), 'Eliminar gasto');
    escribir(w, 'ownerPass', 'Nueva del correo 2');
    escribir(w, 'ownerNew', 'nueva');
    await pulsar(w, 'Guardar clave de la dueña');
    assert.equal(titulo(w), 'Clave de la dueña guardada');
    assert.equal(w.localStorage.getItem('tormelin_owner_reset_pending'), null);
    await esperar(450);
    assert.deepEqual(hechos, ['gasto']);
    assert.equal(await w.checkVerifier(w.S.ownerKeyVerifier, 'duena', 'nueva'), true);
  } finally { w.close(); }
});

test('recovery requests without the old verifier\'s salt and method: done once a new verifier of that address stands', async () => {
  const NUEVA = 'Pon tu clave de la dueña nueva';
  for (const [nombre, pedido, antes, despues] of [
    ['old hash kept', (v) => ({ email: EMAIL, oldHash: v.hash, at: 1 }), 'Eliminar gasto', NUEVA],
    ['empty old hash', () => ({ email: EMAIL, oldHash: '', at: 1 }), NUEVA, NUEVA],
    ['another address', () => ({ email: 'otra@tienda.com', oldHash: '', at: 1 }), 'Eliminar gasto', 'Eliminar gasto'],
  ]) {
    const w = await tienda({ clave: '1234' });
    try {
      const v = JSON.parse(w.localStorage.getItem('tormelin_offline_verifier'));
      w.localStorage.setItem('tormelin_owner_reset_pending', JSON.stringify(pedido(v)));
      w.askOwnerKey(() => {}, 'Eliminar gasto');
      assert.equal(titulo(w), antes, nombre);
      await w.tormelinSaveOfflineVerifier(EMAIL, PASS);
      w.askOwnerKey(() => {}, 'Eliminar gasto');
      assert.equal(titulo(w), despues, nombre);
    } finally { w.close(); }
  }
});

test('"fnv" path: without the digest the key verifier uses the fall-back hash; a "sha256" key cannot match there', async () => {
  const sinDigest = { antes: (w) => { w.TextEncoder = undefined; } };
  const w = await tienda(sinDigest);
  try {
    const hechos = [];
    w.askOwnerKey(() => hechos.push('uno'), 'Eliminar entrada');
    escribir(w, 'ownerPass', PASS);
    escribir(w, 'ownerNew', 'clave ñ');
    await pulsar(w, 'Guardar clave de la dueña');
    await hasta(() => hechos.length === 1);
    const v = w.S.ownerKeyVerifier;
    assert.equal(v.method, 'fnv');
    assert.match(v.hash, /^[0-9a-f]{1,8}:[0-9a-f]{1,8}$/);
    assert.equal(v.hash, await w.tormelinDigest('fnv', v.salt, 'duena', 'clave ñ'));
    w._ownerOkUntil = 0;
    w.askOwnerKey(() => hechos.push('dos'), 'Eliminar entrada');
    escribir(w, 'ownerKey', 'clave ñ');
    await pulsar(w, 'Autorizar');
    await hasta(() => hechos.length === 2);
    assert.deepEqual(hechos, ['uno', 'dos']);
  } finally { w.close(); }

  const conSha = await tienda({ clave: '1234' });
  const verificador = conSha.S.ownerKeyVerifier;
  conSha.close();
  const w2 = await tienda(sinDigest);
  try {
    w2.S.ownerKeyVerifier = verificador;
    let hecho = false;
    w2.askOwnerKey(() => { hecho = true; }, 'Eliminar entrada');
    escribir(w2, 'ownerKey', '1234');
    await pulsar(w2, 'Autorizar');
    assert.equal(mensaje(w2), MSG_MALA);
    assert.equal(hecho, false);
  } finally { w2.close(); }
});
