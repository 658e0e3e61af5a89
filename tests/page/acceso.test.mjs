// Sign-in logic that needs no cloud: the verifier's digests, the offline
// sign-in, the configuration fall-back, the card layout, Salir and the prefill.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cargarPagina, guardado } from './harness.mjs';

const esperar = (ms) => new Promise((r) => setTimeout(r, ms));
const verificador = (w) => JSON.parse(w.localStorage.getItem('tormelin_offline_verifier'));
const texto = (w, id) => w.document.getElementById(id).textContent;

test('digest known answers: SHA-256 and the fall-back hash', async () => {
  const w = await cargarPagina();
  try {
    // SHA-256 of "0123456789abcdef0123456789abcdef|duena@tienda.com|Clave ñ 1": the e-mail
    // is trimmed and lower-cased, the password kept exactly as typed.
    assert.equal(await w.tormelinDigest('sha256', '0123456789abcdef0123456789abcdef', '  Duena@Tienda.COM ', 'Clave ñ 1'),
      'b346ac500a0280872ac1e029a3eaae18c058586808aeb3ebc0f746b55a721c92');
    // Fall-back values from an independent BigInt implementation of the same steps.
    assert.equal(await w.tormelinDigest('fnv', 'abc', 'duena@x.com', 'Clave 1'), 'bf341a18:e264ace1');
    assert.equal(await w.tormelinDigest('fnv', 's', 'ÑANDÚ', 'pé€'), '48143b21:e9cc0b01');
    // An unknown method is hashed with the fall-back too.
    assert.equal(await w.tormelinDigest('otro', 'abc', 'duena@x.com', 'Clave 1'), 'bf341a18:e264ace1');
  } finally { w.close(); }
});

test('verifier: sha256 with a 32-hex salt; "fnv" without a text encoder; a new salt each time', async () => {
  const w = await cargarPagina();
  try {
    await w.tormelinSaveOfflineVerifier('  Duena@Tienda.com ', 'secreta');
    const a = verificador(w);
    assert.equal(a.email, 'duena@tienda.com');
    assert.equal(a.method, 'sha256');
    assert.match(a.salt, /^[0-9a-f]{32}$/);
    assert.match(a.hash, /^[0-9a-f]{64}$/);
    assert.equal(a.hash, await w.tormelinDigest('sha256', a.salt, 'duena@tienda.com', 'secreta'));
    assert.ok(Math.abs(a.savedAt - Date.now()) < 5000);
    await w.tormelinSaveOfflineVerifier('duena@tienda.com', 'secreta');
    const b = verificador(w);
    assert.notEqual(b.salt, a.salt);
    assert.notEqual(b.hash, a.hash);
  } finally { w.close(); }

  const sinEncoder = await cargarPagina({ antes: (win) => { win.TextEncoder = undefined; } });
  try {
    await sinEncoder.tormelinSaveOfflineVerifier('duena@tienda.com', 'secreta');
    const v = verificador(sinEncoder);
    assert.equal(v.method, 'fnv');
    assert.match(v.hash, /^[0-9a-f]{1,8}:[0-9a-f]{1,8}$/);
    assert.equal(await sinEncoder.tormelinOfflineLogin('duena@tienda.com', 'secreta'), true);
  } finally { sinEncoder.close(); }
});

test('offline sign-in: matching, mismatching and unusable verifiers', async () => {
  const w = await cargarPagina();
  try {
    await w.tormelinSaveOfflineVerifier('duena@tienda.com', 'secreta');
    const guardado = w.localStorage.getItem('tormelin_offline_verifier');
    for (const [email, clave] of [['otra@tienda.com', 'secreta'], ['duena@tienda.com', 'secreta '], ['duena@tienda.com', 'Secreta']]) {
      assert.equal(await w.tormelinOfflineLogin(email, clave), false, `${email} / "${clave}"`);
    }
    assert.equal(w.document.getElementById('app').style.display, 'none');
    assert.equal(await w.tormelinOfflineLogin(' DUENA@Tienda.com  ', 'secreta'), true);
    assert.equal(w.__tormelinUnlocked, true);
    assert.equal(w.__tormelinOfflineUnlocked, true);
    assert.notEqual(w.document.getElementById('app').style.display, 'none');
    assert.equal(w.document.getElementById('login').style.display, 'none');
    assert.match(texto(w, 'onlineMsg'), /^Sin internet: entraste con tu contraseña\./);
    assert.equal(w.localStorage.getItem('tormelin_offline_verifier'), guardado);

    // A sha256 verifier on a browser without the digest never matches.
    const sinDigest = await cargarPagina({ storage: { tormelin_offline_verifier: guardado }, antes: (win) => { win.TextEncoder = undefined; } });
    try { assert.equal(await sinDigest.tormelinOfflineLogin('duena@tienda.com', 'secreta'), false); } finally { sinDigest.close(); }
  } finally { w.close(); }

  const w2 = await cargarPagina();
  try {
    for (const malo of ['{roto', 'null', JSON.stringify({ email: 'duena@tienda.com', salt: 'x' }), JSON.stringify({ email: 'duena@tienda.com', hash: 'x' })]) {
      w2.localStorage.setItem('tormelin_offline_verifier', malo);
      assert.equal(await w2.tormelinOfflineLogin('duena@tienda.com', 'secreta'), false, malo);
    }
  } finally { w2.close(); }
});

test('a verifier that cannot be stored is simply absent', async () => {
  const w = await cargarPagina({ quota: 100 });
  try {
    await w.tormelinSaveOfflineVerifier('duena@tienda.com', 'secreta');
    assert.equal(w.localStorage.getItem('tormelin_offline_verifier'), null);
    assert.deepEqual(w.__errores, []);
  } finally { w.close(); }
});

test('ENTRAR without connection: empty password, unknown account', async () => {
  const w = await cargarPagina({ antes: (win) => { Object.defineProperty(win.navigator, 'onLine', { get: () => false }); } });
  try {
    await esperar(20);
    w.document.getElementById('onlineEmail').value = 'duena@tienda.com';
    await w.tormelinEntrar();
    assert.equal(texto(w, 'onlineMsg'), 'Escribe tu contraseña.');
    w.document.getElementById('onlinePass').value = 'secreta';
    await w.tormelinEntrar();
    assert.match(texto(w, 'onlineMsg'), /^Sin internet y este equipo todavía no conoce esa cuenta: la primera vez hay que entrar con internet\./);
    w.document.getElementById('onlineEmail').value = '';
    await w.tormelinOlvide();
    assert.equal(texto(w, 'onlineMsg'), 'Escribe tu correo.');
    w.document.getElementById('onlineEmail').value = 'duena@tienda.com';
    await w.tormelinOlvide();
    assert.match(texto(w, 'onlineMsg'), /^Para recuperar la contraseña hace falta internet\./);
  } finally { w.close(); }
});

test('configuration: none keeps the cloud off with its message; the stored fall-back needs an apiKey', async () => {
  // The built page carries a configuration; take it away once the page stands.
  const sin = async (op) => { const win = await cargarPagina(op); await esperar(20); win.TORMELIN_FIREBASE_CONFIG = null; return win; };
  const w = await sin();
  try {
    assert.equal(w.tormelinFirebaseConfig(), null);
    w.document.getElementById('onlinePass').value = 'secreta';
    await w.tormelinEntrar();
    assert.match(texto(w, 'onlineMsg'), /^Servidor online todavía no conectado: falta pegar la configuración de Firebase tormelin-store\./);
    assert.equal(w.__tormelinSyncMsg, texto(w, 'onlineMsg'));
    assert.equal(await w.tormelinInitCloud(), null);
    assert.equal(typeof w.tormelinOnlineSignOut, 'undefined');
  } finally { w.close(); }

  const sinClave = await sin({ storage: { tormelin_firebase_config: JSON.stringify({ projectId: 'p' }) } });
  try { assert.equal(sinClave.tormelinFirebaseConfig(), null); } finally { sinClave.close(); }
  const guardada = await sin({ storage: { tormelin_firebase_config: JSON.stringify({ apiKey: 'k', projectId: 'p' }) } });
  try {
    assert.deepEqual(JSON.parse(JSON.stringify(guardada.tormelinFirebaseConfig())), { apiKey: 'k', projectId: 'p' });
    // The REST paths go to the emulators the build names.
    assert.equal(guardada.tormelinIdentityUrl('/v1/accounts:sendOobCode'),
      'http://127.0.0.1:9099/identitytoolkit.googleapis.com/v1/accounts:sendOobCode?key=k');
    assert.equal(guardada.tormelinFirestoreUrl('updates/latest'),
      'http://127.0.0.1:8080/v1/projects/p/databases/(default)/documents/updates/latest?key=k');
  } finally { guardada.close(); }
});

test('login card: compact while mustCreatePass, full otherwise; box pieces come back', async () => {
  const nueva = await cargarPagina();
  const s = await guardado(nueva);
  const v1 = JSON.stringify(await guardado(nueva, true));
  try {
    await esperar(20);
    const d = nueva.document;
    assert.ok(d.getElementById('loginCard').classList.contains('compact'));
    const box = d.getElementById('onlineBox');
    const ids = [...box.children].map((e) => e.id).filter(Boolean);
    assert.deepEqual(ids, ['onlineTitle', 'onlineEmail', 'onlinePassWrap', 'onlineLogin', 'onlineForgot', 'onlineMsg', 'onlineNote', 'offlineNote']);
    assert.equal(d.getElementById('onlineLogin').textContent, 'ENTRAR');
    assert.equal(d.getElementById('onlineForgot').textContent, 'OLVIDÉ MI CONTRASEÑA');
    assert.equal(d.getElementById('onlineEmail').placeholder, 'Tu correo');
    assert.equal(d.getElementById('onlineEmail').autocomplete, 'username');
    assert.equal(d.getElementById('onlinePass').autocomplete, 'current-password');
    assert.equal(d.querySelector('#loginCard .verBadge').textContent, 'Versión 3.4');
    assert.match(d.getElementById('loginHelp').textContent, /^Quenzil, fundador y dueño del programaRaruvezo ze Dorudu¿Necesita ayuda\? WhatsApp \+\d+$/);
    assert.equal(d.querySelector('#loginHelp a').href, d.getElementById('loginFirma').href);
    assert.equal(d.getElementById('loginFirma').target, '_blank');

    const ver = d.getElementById('onlineVer');
    ver.click();
    assert.equal(d.getElementById('onlinePass').type, 'text');
    assert.equal(ver.textContent, 'Ocultar');
    assert.equal(d.activeElement, d.getElementById('onlinePass'));
    ver.click();
    assert.equal(d.getElementById('onlinePass').type, 'password');
    assert.equal(ver.textContent, '👁 Ver');

    for (const id of ['onlineTitle', 'onlineVer', 'onlineNote', 'offlineNote']) d.getElementById(id).remove();
    await esperar(1600);
    for (const id of ['onlineTitle', 'onlineVer', 'onlineNote', 'offlineNote']) assert.equal(d.querySelectorAll('#' + id).length, 1, id);
  } finally { nueva.close(); }

  const conClave = await cargarPagina({ storage: { tormelin_store_v1: v1,
    tormelin_store_v2: JSON.stringify({ ...s, loginPassHash: '0123456789abcdef', mustCreatePass: false }) } });
  try { assert.ok(!conClave.document.getElementById('loginCard').classList.contains('compact')); } finally { conClave.close(); }
});

test('Salir without a cloud connection locks the app and keeps its own message', async () => {
  const w = await cargarPagina();
  try {
    await w.tormelinSaveOfflineVerifier('duena@tienda.com', 'secreta');
    assert.equal(await w.tormelinOfflineLogin('duena@tienda.com', 'secreta'), true);
    w.document.getElementById('onlinePass').value = 'secreta';
    w.salirPrograma();
    await esperar(50);
    assert.equal(w.__tormelinUnlocked, false);
    assert.equal(w.__tormelinOfflineUnlocked, false);
    assert.equal(w.document.getElementById('app').style.display, 'none');
    assert.equal(w.document.getElementById('login').style.display, 'flex');
    assert.equal(w.document.getElementById('onlinePass').value, '');
    assert.equal(texto(w, 'onlineMsg'), 'Saliste. Entra otra vez con tu correo y tu contraseña.');

    w.entregarCrearContrasena();
    assert.equal(w.document.getElementById('modal').style.display, 'flex');
    assert.match(w.document.getElementById('modalBox').textContent, /Entregar el programa.*La dueña pone su contraseña ella misma.*Tú no conoces su contraseña\./s);
    assert.equal(w.document.getElementById('app').style.display, 'none');
  } finally { w.close(); }
});

test('ENTRAR right after Salir waits for Salir\'s sign-out, which waits on the last upload', async () => {
  const w = await cargarPagina();
  try {
    await esperar(20);
    const orden = [];
    let subida = null;
    w.subirAntesDeSalir = (salir) => { subida = salir; };
    w.tormelinOnlineSignOut = async () => { orden.push('salir'); };
    w.tormelinCloud = { auth: {}, sdk: { auth: { signInWithEmailAndPassword: async () => { orden.push('entrar'); } } } };
    w.tormelinInitCloud = async () => w.tormelinCloud;
    w.enterAppV15();
    w.salirPrograma();
    w.document.getElementById('onlineEmail').value = 'duena@tienda.com';
    w.document.getElementById('onlinePass').value = 'nueva';
    const entrada = w.tormelinEntrar();
    await esperar(30);
    assert.deepEqual(orden, [], 'the new sign-in waits while the last upload runs');
    subida();
    await entrada;
    assert.deepEqual(orden, ['salir', 'entrar'], 'signed out first: the late sign-out cannot end the new session');
  } finally { w.close(); }
});

test('e-mail prefill: once, into an empty field only', async () => {
  const v = JSON.stringify({ email: 'duena@tienda.com', salt: 'a', method: 'fnv', hash: 'b', savedAt: 1 });
  const w = await cargarPagina({ storage: { tormelin_offline_verifier: v } });
  try {
    await esperar(1300);
    assert.equal(w.document.getElementById('onlineEmail').value, 'duena@tienda.com');
    w.document.getElementById('onlineEmail').value = '';
    await esperar(1300);
    assert.equal(w.document.getElementById('onlineEmail').value, '', 'the prefill happens once per page');
  } finally { w.close(); }

  const escrito = await cargarPagina({ storage: { tormelin_offline_verifier: v } });
  try {
    await esperar(20);
    escrito.document.getElementById('onlineEmail').value = 'otra@tienda.com';
    await esperar(1300);
    assert.equal(escrito.document.getElementById('onlineEmail').value, 'otra@tienda.com');
  } finally { escrito.close(); }
});

test('cloud modules that cannot load count as a lost connection', async () => {
  // The harness leaves the SDK out, so the import fails without an error code.
  const w = await cargarPagina();
  try {
    await esperar(20);
    w.document.getElementById('onlineEmail').value = 'duena@tienda.com';
    w.document.getElementById('onlinePass').value = 'secreta';
    await w.tormelinEntrar();
    assert.equal(texto(w, 'onlineMsg'), 'No se pudo entrar: No hubo conexión con el servicio de cuentas, y este equipo no reconoce esa contraseña sin internet. Revisa el internet y vuelve a intentar. Si olvidaste la contraseña, toca OLVIDÉ MI CONTRASEÑA.');
    assert.equal(w.document.getElementById('app').style.display, 'none');
    await w.tormelinSaveOfflineVerifier('duena@tienda.com', 'secreta');
    await w.tormelinEntrar();
    assert.notEqual(w.document.getElementById('app').style.display, 'none');
    assert.match(texto(w, 'onlineMsg'), /^Sin internet: entraste con tu contraseña\./);
  } finally { w.close(); }
});

test('one shared initialisation attempt; a failed one is forgotten', async () => {
  // Here the modules never load, so every attempt fails without an error code.
  const w = await cargarPagina();
  try {
    await esperar(20);
    const a = w.tormelinInitCloud();
    const b = w.tormelinInitCloud();
    assert.equal(a, b, 'concurrent callers wait for the same attempt');
    await assert.rejects(a);
    const c = w.tormelinInitCloud();
    assert.notEqual(c, a, 'the next call starts afresh');
    await assert.rejects(c);
    assert.equal(w.tormelinCloud, null);
    assert.equal(typeof w.tormelinOnlineSignOut, 'undefined');
  } finally { w.close(); }
});

test('sign-in observer: each report as the page stands', async () => {
  const MSG_SIGUE = 'Sigue trabajando normal: todo se guarda en este equipo y se sube solo cuando vuelva el internet. Si con internet no sube, toca Salir y entra otra vez.';
  const casos = [
    // [flags before (unlocked, offline), reported user, flags after, message, sync calls, app shown after]
    [[false, false], { uid: 'u1', email: 'duena@tienda.com' }, [false, false], 'Online conectado: duena@tienda.com · sincronizando…', ['startSync'], false],
    [[true, true], { uid: 'u1', email: 'duena@tienda.com' }, [true, false], 'Online conectado: duena@tienda.com · sincronizando…', ['startSync'], true],
    [[true, true], null, [true, true], MSG_SIGUE, ['checkPending', 'stopSync'], true],
    [[true, false], null, [false, false], 'Entra con el correo y la contraseña de la dueña.', ['stopSync'], true],
  ];
  for (const [antes, u, despues, msg, llamadas, abierta] of casos) {
    const w = await cargarPagina();
    try {
      await esperar(20);
      const hechas = [];
      for (const f of ['startSync', 'stopSync', 'checkPending']) w[f] = () => { hechas.push(f); return false; };
      if (antes[0]) w.enterAppV15();
      let entradas = 0;
      const enter = w.enterAppV15;
      w.enterAppV15 = () => { entradas++; enter(); };
      [w.__tormelinUnlocked, w.__tormelinOfflineUnlocked] = antes;
      w.tormelinAuthObserver(u);
      const caso = JSON.stringify([antes, u]);
      assert.deepEqual([w.__tormelinUnlocked, w.__tormelinOfflineUnlocked], despues, caso);
      assert.equal(w.tormelinOnlineUser, u, caso);
      assert.equal(texto(w, 'onlineMsg'), msg, caso);
      assert.equal(w.__tormelinSyncMsg, msg, caso);
      assert.deepEqual(hechas, llamadas, caso);
      assert.equal(entradas, u && antes[0] ? 1 : 0, caso + ': the app is entered again only while unlocked');
      assert.equal(w.document.getElementById('app').style.display !== 'none', abierta, caso + ': the screens are not switched');
    } finally { w.close(); }
  }
});

test('a refused sign-in says why in plain words, never the service\'s code', async () => {
  const w = await cargarPagina();
  try {
    const casos = [
      ['auth/wrong-password', 'La contraseña no es correcta.'],
      ['auth/user-not-found', 'No hay ninguna cuenta con ese correo. Revisa cómo está escrito.'],
      ['auth/invalid-credential', 'El correo o la contraseña no son correctos.'],
      ['auth/invalid-email', 'Ese correo está mal escrito. Debe ser como nombre@gmail.com.'],
      ['auth/too-many-requests', 'Hubo demasiados intentos seguidos. Espera unos minutos y vuelve a intentar.'],
      ['auth/algo-nuevo', 'Algo falló al revisar la cuenta.'],
    ];
    w.document.getElementById('onlineEmail').value = 'duena@tienda.com';
    w.document.getElementById('onlinePass').value = 'secreta';
    for (const [code, motivo] of casos) {
      w.tormelinInitCloud = async () => ({ auth: {}, sdk: { auth: { signInWithEmailAndPassword: async () => { throw Object.assign(new Error('x'), { code }); } } } });
      await w.tormelinEntrar();
      assert.equal(texto(w, 'onlineMsg'), `No se pudo entrar: ${motivo} Si olvidaste la contraseña, toca OLVIDÉ MI CONTRASEÑA.`, code);
      assert.equal(w.document.getElementById('app').style.display, 'none', code);
    }
  } finally { w.close(); }
});

test('ENTRAR never waits without end: a sign-in with no answer, and a cloud silent after the app opened, say why after 20 s and offer to try again', async () => {
  const w = await cargarPagina({ reloj: 'manual', fecha: '2026-03-02T10:00' });
  const vuelta = () => esperar(5);
  try {
    w.document.getElementById('onlineEmail').value = 'duena@tienda.com';
    w.document.getElementById('onlinePass').value = 'secreta';
    for (const f of ['startSync', 'stopSync', 'checkPending']) w[f] = () => false;
    // The service of accounts never answers.
    w.tormelinInitCloud = () => new Promise(() => {});
    const entrar = w.tormelinEntrar();
    assert.equal(texto(w, 'onlineMsg'), 'Entrando…');
    w.__avanzar(19000);
    await vuelta();
    assert.equal(texto(w, 'onlineMsg'), 'Entrando…');
    w.__avanzar(1000);
    await entrar;
    assert.equal(texto(w, 'onlineMsg'), 'El servicio de cuentas no contestó en 20 s. Revisa el internet y toca ENTRAR otra vez.');
    assert.equal(w.document.getElementById('app').style.display, 'none');

    // Signed in, but the cloud sends nothing of the shop: the status line says so, and Reintentar starts it again.
    const renovadas = [];
    w.renovarFirestore = () => renovadas.push(1);
    w.tormelinCloud = { sdk: { auth: { signInWithEmailAndPassword: async () => ({}) } } };
    w.tormelinInitCloud = async () => w.tormelinCloud;
    await w.tormelinEntrar();
    assert.notEqual(w.document.getElementById('app').style.display, 'none');
    assert.equal(texto(w, 'onlineStatus'), 'Entrando…');
    w.__avanzar(20000);
    assert.match(texto(w, 'onlineStatus'), /^La nube no contesta desde hace 20 s \(el servidor no ha confirmado la tienda\)\. .*Toca Reintentar\.$/);
    const boton = w.document.getElementById('reintentarNube');
    assert.equal(boton.previousElementSibling.id, 'onlineStatus');
    boton.click();
    assert.deepEqual(renovadas, [1]);
    assert.equal(texto(w, 'onlineStatus'), 'Entrando…');
    assert.equal(w.document.getElementById('reintentarNube'), null);
    // An answer in time: nothing more is said.
    w.setOnlineMsg('Online conectado: duena@tienda.com · todo sincronizado ✓');
    w.__avanzar(20000);
    assert.equal(texto(w, 'onlineStatus'), 'Online conectado: duena@tienda.com · todo sincronizado ✓');
  } finally { w.close(); }
});
