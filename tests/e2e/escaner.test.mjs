// The camera in the real browser: Chromium's fake capture device playing a
// video with a real barcode (one launch per video, the flag is per launch),
// then the default fake device with stand-ins for the built-in detector and
// for a camera that is refused, late or absent, and the wedge typed by keys.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { abrirNavegador, nuevaPagina, entrarSinLogin, captura } from './harness.mjs';
import { videoConCodigo } from './fixtures/video-codigo.mjs';

const CAMARA = ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream'];
const MARCAS = `x'"><img src=x onerror=alert(1)>`;
const HARINA = 3;   // Harina PAN of the start-up catalogue, sold by the piece
// The machine may be busy with other browsers: waits are generous.
const ESPERA = { timeout: 30000 };

/**
 * Init script: records every camera request and stream, and stands in for
 * the browser's barcode detector (absent unless op.detector says how it answers).
 * @param {{detector?: 'codigo'|'nada'|'error'|'colgado', codigo?: string,
 *   rechazos?: number, demora?: number, sinCamara?: boolean}} op
 */
function camaraFalsa(op) {
  window.__pedidos = [];
  window.__flujos = [];
  window.__detecciones = 0;
  if (op.sinCamara) {
    Object.defineProperty(Navigator.prototype, 'mediaDevices', { get: () => undefined, configurable: true });
  } else {
    const md = navigator.mediaDevices;
    const original = md.getUserMedia.bind(md);
    let rechazos = op.rechazos || 0;
    md.getUserMedia = async (pedido) => {
      window.__pedidos.push(JSON.parse(JSON.stringify(pedido)));
      if (rechazos > 0) { rechazos--; throw new DOMException('negado', 'NotAllowedError'); }
      if (op.demora) await new Promise((r) => setTimeout(r, op.demora));
      const flujo = await original(pedido);
      window.__flujos.push(flujo);
      return flujo;
    };
  }
  delete window.BarcodeDetector;
  if (op.detector) {
    window.BarcodeDetector = class {
      async detect() {
        window.__detecciones++;
        if (op.detector === 'codigo') return [{ rawValue: op.codigo, format: 'ean_13' }];
        if (op.detector === 'error') throw new DOMException('sin detector', 'NotSupportedError');
        if (op.detector === 'colgado') return new Promise(() => {});
        return [];
      }
    };
  }
}

/** Opens the app with the stand-ins, gives one product the code, counts ZXing's frames. */
async function tienda(navegador, op, pid = HARINA, codigo = '7592840016035') {
  const pagina = await nuevaPagina(navegador, { script: camaraFalsa, scriptArg: op });
  const alertas = [];
  pagina.on('dialog', (d) => { alertas.push(d.message()); d.dismiss(); });
  pagina.alertas = alertas;
  await entrarSinLogin(pagina);
  await pagina.evaluate(({ pid, codigo }) => {
    for (const p of S.products) p.barcode = '';
    if (codigo) productById(pid).barcode = codigo;
    save();
    window.__zx = { cuadros: 0, leido: null, girado: null };
    const zx = zxingDecodeFrame;
    window.zxingDecodeFrame = (video, girar) => {
      window.__zx.cuadros++;
      const c = zx(video, girar);
      if (c) Object.assign(window.__zx, { leido: c, girado: girar });
      return c;
    };
  }, { pid, codigo });
  return pagina;
}

async function abrirCamara(pagina, modo) {
  await pagina.evaluate((m) => openScanner(m), modo);
  await pagina.locator('#modalBox button', { hasText: 'Escanear con la cámara' }).click();
}

/** Every stream the page opened has all its tracks ended. */
const camaraApagada = (pagina) => pagina.waitForFunction(() =>
  _camStream === null && _camTimer === null &&
  window.__flujos.every((f) => f.getTracks().every((t) => t.readyState === 'ended')), null, ESPERA);

const CASOS = [
  { nombre: 'EAN-13', bcid: 'ean13', text: '7592840016035', guardado: '7592840016035', modo: 'venta' },
  // The camera reads this UPC-A label as 12 digits; the catalogue has it as 13.
  { nombre: 'UPC-A en 12 cifras, guardado en 13', bcid: 'upca', text: '042100005264', guardado: '0042100005264', modo: 'venta' },
  { nombre: 'EAN-8', bcid: 'ean8', text: '96385074', guardado: '96385074', modo: 'entrada' },
  { nombre: 'CODE_128', bcid: 'code128', text: 'TM-CAJA-128', guardado: 'TM-CAJA-128', modo: 'venta' },
  { nombre: 'EAN-13 girado un cuarto', bcid: 'ean13', text: '7592840016035', guardado: '7592840016035', modo: 'entrada', girado: true },
  { nombre: 'QR con marcas', bcid: 'qrcode', text: MARCAS, guardado: null, modo: 'venta' },
];

const carpeta = fs.mkdtempSync(path.join(os.tmpdir(), 'camara-'));
test.after(() => fs.rmSync(carpeta, { recursive: true, force: true }));

for (const caso of CASOS) {
  test(`la cámara lee ${caso.nombre} con ZXing`, async () => {
    const video = videoConCodigo(path.join(carpeta, `${caso.bcid}${caso.girado ? '-girado' : ''}.y4m`), caso);
    const navegador = await abrirNavegador([...CAMARA, `--use-file-for-fake-video-capture=${video}`]);
    try {
      const pagina = await tienda(navegador, {}, HARINA, caso.guardado);
      await abrirCamara(pagina, caso.modo);
      if (!caso.guardado) {
        await pagina.locator('#modalBox h2', { hasText: 'Producto no registrado' }).waitFor(ESPERA);
        assert.equal(await pagina.locator('#modalBox .scanCodeText').innerText(), MARCAS);
        assert.equal(await pagina.locator('img[src="x"]').count(), 0);
        await pagina.locator('#modalBox button', { hasText: 'Registrar producto' }).click();
        assert.equal(await pagina.inputValue('#s_barcode'), MARCAS);
        await captura(pagina, 'escaner-registro');
      } else if (caso.modo === 'venta') {
        await pagina.locator('#modalBox .markOk').waitFor(ESPERA);
        assert.deepEqual(await pagina.evaluate(() => S.cart.map((l) => [l.pid, l.qty])), [[HARINA, 1]]);
        if (caso.bcid === 'ean13') await captura(pagina, 'escaner-venta');
      } else {
        await pagina.locator('#scanQty').waitFor(ESPERA);
        assert.match(await pagina.locator('#modalBox h2').innerText(), /Harina PAN/);
      }
      const zx = await pagina.evaluate(() => window.__zx);
      assert.equal(zx.leido, caso.text);
      assert.equal(zx.girado, !!caso.girado, 'an upright code on the plain ticks, a turned one on every fifth');
      assert.equal(await pagina.evaluate(() => productById(3).barcode), caso.guardado || '', 'the stored code stays as it was');
      await camaraApagada(pagina);
      assert.deepEqual(pagina.alertas, []);
      assert.deepEqual(pagina.errores, []);
    } finally {
      await navegador.close();
    }
  });
}

test('cámara falsa sin código: detector que responde, que no halla nada, que falla o que no contesta; la cámara se apaga al cambiar el diálogo', async (t) => {
  const navegador = await abrirNavegador(CAMARA);
  t.after(() => navegador.close());

  await t.test('el detector del navegador responde un código: se vende sin pasar por ZXing', async () => {
    const pagina = await tienda(navegador, { detector: 'codigo', codigo: ' 7592840016035' });
    await abrirCamara(pagina, 'venta');
    await pagina.locator('#modalBox .markOk').waitFor(ESPERA);
    assert.deepEqual(await pagina.evaluate(() => S.cart.map((l) => [l.pid, l.qty])), [[HARINA, 1]]);
    assert.equal(await pagina.evaluate(() => window.__zx.cuadros), 0);
    await camaraApagada(pagina);
    await pagina.context().close();
  });

  await t.test('el detector no halla nada: ZXing mira el mismo cuadro; cambiar el diálogo apaga la cámara', async () => {
    const pagina = await tienda(navegador, { detector: 'nada' });
    await abrirCamara(pagina, 'venta');
    await pagina.waitForFunction(() => window.__zx.cuadros >= 3 && window.__detecciones >= 3, null, ESPERA);
    const vivas = await pagina.evaluate(() => window.__flujos.flatMap((f) => f.getTracks()).map((p) => p.readyState));
    assert.deepEqual(vivas, ['live']);
    await captura(pagina, 'escaner-camara');
    // Another dialog takes the box without closing it: the camera must not stay on.
    await pagina.evaluate(() => showNotice('Otra cosa', 'Otro diálogo'));
    await camaraApagada(pagina);
    await pagina.context().close();
  });

  await t.test('el detector falla: se deja por el resto de la lectura y sigue ZXing', async () => {
    const pagina = await tienda(navegador, { detector: 'error' });
    await abrirCamara(pagina, 'entrada');
    await pagina.waitForFunction(() => window.__zx.cuadros >= 4, null, ESPERA);
    assert.equal(await pagina.evaluate(() => window.__detecciones), 1);
    await pagina.locator('#modalBox button', { hasText: 'Cancelar' }).click();
    await camaraApagada(pagina);
    await pagina.context().close();
  });

  await t.test('un detector que no contesta no deja que los cuadros se amontonen', async () => {
    const pagina = await tienda(navegador, { detector: 'colgado' });
    await abrirCamara(pagina, 'venta');
    await pagina.waitForFunction(() => window.__detecciones === 1, null, ESPERA);
    await pagina.waitForTimeout(1500);
    assert.deepEqual(await pagina.evaluate(() => [window.__detecciones, window.__zx.cuadros]), [1, 0]);
    await pagina.evaluate(() => closeModal());
    await camaraApagada(pagina);
    await pagina.context().close();
  });

  await t.test('la cámara trasera se niega una vez: se pide cualquier cámara', async () => {
    const pagina = await tienda(navegador, { rechazos: 1 });
    await abrirCamara(pagina, 'venta');
    await pagina.waitForFunction(() => _camStream && document.getElementById('scanVideo').videoWidth > 0, null, ESPERA);
    assert.deepEqual(await pagina.evaluate(() => window.__pedidos), [
      { audio: false, video: { facingMode: { ideal: 'environment' }, width: { ideal: 1280 }, height: { ideal: 720 } } },
      { audio: false, video: true },
    ]);
    assert.match(await pagina.locator('#scanMsg').innerText(), /Apunta la cámara al código de barras, cerquita y sin moverla\./);
    await pagina.locator('#modalBox button', { hasText: 'Terminar y ver la cuenta' }).click();
    await camaraApagada(pagina);
    await pagina.context().close();
  });

  await t.test('la cámara se niega siempre: aviso, y el escáner de teclado sigue funcionando', async () => {
    const pagina = await tienda(navegador, { rechazos: 99 });
    await abrirCamara(pagina, 'venta');
    await pagina.locator('#scanMsg', { hasText: 'No se pudo abrir la cámara' }).waitFor(ESPERA);
    assert.match(await pagina.locator('#scanMsg').innerText(),
      /Si el teléfono pidió permiso, toca Permitir y vuelve a tocar Escanear con la cámara\. También puedes usar el escáner/);
    assert.equal(await pagina.locator('#scanMsg b').allInnerTexts().then((b) => b.join('|')), 'Permitir|Escanear con la cámara');
    // The wedge scanner types into the focused field, spaces and Enter included.
    await pagina.locator('#scanCode').focus();
    await pagina.keyboard.type('  7592840016035 ');
    await pagina.keyboard.press('Enter');
    await pagina.locator('#modalBox .markOk').waitFor(ESPERA);
    await pagina.waitForFunction(() => document.activeElement && document.activeElement.id === 'scanCode', null, ESPERA);
    await pagina.keyboard.type('7592840016035');
    await pagina.keyboard.press('Enter');
    await pagina.locator('#modalBox', { hasText: 'En la cuenta van 2' }).waitFor(ESPERA);
    assert.deepEqual(await pagina.evaluate(() => S.cart.map((l) => [l.pid, l.qty])), [[HARINA, 2]]);
    await pagina.context().close();
  });

  await t.test('sin cámara en el navegador: aviso', async () => {
    const pagina = await tienda(navegador, { sinCamara: true });
    await abrirCamara(pagina, 'entrada');
    await pagina.locator('#scanMsg', { hasText: 'Esta cámara no puede leer códigos aquí.' }).waitFor(ESPERA);
    await pagina.context().close();
  });

  await t.test('la cámara llega cuando el diálogo ya cambió: se apaga en vez de quedar prendida', async () => {
    const pagina = await tienda(navegador, { demora: 1500 });
    await abrirCamara(pagina, 'venta');
    await pagina.waitForFunction(() => window.__pedidos.length === 1, null, ESPERA);
    await pagina.evaluate(() => scannerHelp());
    await pagina.waitForFunction(() => window.__flujos.length === 1, null, ESPERA);
    await camaraApagada(pagina);
    assert.equal(await pagina.locator('#scanVideo').count(), 0);
    await pagina.context().close();
  });
});
