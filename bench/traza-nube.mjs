// A trace of a device's cloud listeners for bench/sync.mjs (BENCH_TRAZA=folder):
// each listener's start, its first answer from the server, its turns between
// the server and the cache, large snapshots, errors and stops; the sync's
// restarts and renewals; the SDK's own lines on its streams (its debug log,
// without the documents). Times are the wall clock's, to set beside the
// emulator's log, which the bench copies into the same folder.
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';

/** Starts the trace in the page (before ENTRAR). */
export function trazar(p) {
  return p.evaluate(() => {
    const traza = window.__traza = [];
    const nota = (...a) => traza.push(new Date().toISOString().slice(11, 23) + ' ' + a.join(' '));
    let n = 0;
    const limite = (q) => {
      try {
        const lado = (b) => (b ? String(b.position[0].referenceValue || '').split('/').pop() : '-');
        const qq = q._query;
        return `${qq.path.segments.at(-1)} [${lado(qq.startAt)}, ${lado(qq.endAt)}]`;
      } catch (e) { return '?'; }
    };
    const envolver = (sdk) => {
      if (sdk.__trazado) return sdk;
      const f = { ...sdk.firestore };
      f.onSnapshot = (q, opts, siguiente, fallo) => {
        const id = ++n, nombre = limite(q);
        let desdeCache = null, primera = true;
        nota('escucha', id, nombre);
        const parar = sdk.firestore.onSnapshot(q, opts, (snap) => {
          const cambios = snap.docChanges().length, cache = snap.metadata.fromCache;
          if (primera && !cache) { primera = false; nota('respuesta', id, nombre, 'docs', snap.size, 'cambios', cambios); }
          else if (cache !== desdeCache) nota(cache ? 'a-cache' : 'a-servidor', id, nombre, 'docs', snap.size, 'cambios', cambios);
          else if (cambios >= 200) nota('cambios', id, nombre, 'docs', snap.size, 'cambios', cambios, snap.metadata.hasPendingWrites ? 'pendientes' : '');
          desdeCache = cache;
          siguiente(snap);
        }, (e) => { nota('error', id, nombre, e && e.code); fallo(e); });
        return () => { nota('para', id, nombre); parar(); };
      };
      f.setLogLevel('debug');
      return { ...sdk, firestore: f, __trazado: true };
    };
    const cargar = window.tormelinLoadSdk;
    let envuelto = null;
    window.tormelinLoadSdk = () => cargar().then((sdk) => (envuelto ||= envolver(sdk)));
    if (window.tormelinCloud) window.tormelinCloud.sdk = envuelto = envolver(window.tormelinCloud.sdk);
    // The SDK's debug lines go to console.log: only those about its streams, without the documents.
    const log = console.log.bind(console);
    let docs = 0;
    // (The SDK has turned every argument into text already.)
    console.log = (...a) => {
      if (!a.some((x) => typeof x === 'string' && x.startsWith('Firestore ('))) { log(...a); return; }
      const m = a.slice(1).map(String).join(' ');
      // Documents, writes and the local bookkeeping are left out: only the targets' and the streams' own lines.
      // The documents a listen stream brought are counted, and the count goes with its next line kept.
      if (/received: \{"document(Change|Delete|Remove)/.test(m)) { docs++; return; }
      if (/"writes"|writeResults|MemoryPersistence|QueryEngine|inactive target/.test(m)) return;
      if (/Listen|Write|stream|transport|backoff|close|error|fail|Target/i.test(m)) {
        nota('sdk', (docs ? `(+${docs} docs) ` : '') + m.slice(0, 400));
        docs = 0;
      }
    };
    for (const nombre of ['renovarFirestore', 'reiniciarSync', 'startSync', 'stopSync', 'vigilarOyentes']) {
      const fn = window[nombre];
      window[nombre] = function () { nota('sync', nombre, ...[...arguments].map(String)); return fn.apply(this, arguments); };
    }
  });
}

/** Appends the page's trace lines since the last call to the folder's page.log. */
export async function volcar(p, carpeta) {
  const lineas = await p.evaluate(() => (window.__traza || []).splice(0)).catch(() => []);
  if (lineas.length) fs.appendFileSync(path.join(carpeta, 'pagina.log'), lineas.join('\n') + '\n');
}

/**
 * Copies the emulator's log (this network namespace's) into the folder: each
 * kind of record (alike but for its numbers) the first time it comes in each
 * minute, and at the end how many of each kind came in each minute.
 */
export async function copiarRegistro(carpeta) {
  const ns = fs.readlinkSync('/proc/self/ns/net').replace(/\D/g, '');
  const origen = path.join(process.env.TMPDIR || '/tmp', `tormelin-emuladores-${process.getuid()}-${ns}`, 'firestore.log');
  if (!fs.existsSync(origen)) { console.error('traza: sin registro del emulador'); return; }
  const salida = fs.createWriteStream(path.join(carpeta, 'firestore.log'));
  const fecha = /^(\w{3} \d+, \d{4} \d+:\d+):\d+ [AP]M /;
  const cuentas = new Map();
  // A record: its line of date and source, then its message's lines.
  let registro = [];
  const terminar = () => {
    if (!registro.length) return;
    const f = fecha.exec(registro[0]);
    const clave = (f ? f[1] : '') + ' ' + registro.slice(f ? 1 : 0).join(' ').replace(/\d+/g, '#').slice(0, 200);
    const n = (cuentas.get(clave) || 0) + 1;
    cuentas.set(clave, n);
    if (n === 1) salida.write(registro.join('\n') + '\n');
    registro = [];
  };
  for await (const l of readline.createInterface({ input: fs.createReadStream(origen) })) {
    if (fecha.test(l)) terminar();
    registro.push(l);
  }
  terminar();
  salida.write('\n---- cuántos de cada clase, por minuto ----\n');
  for (const [clave, n] of cuentas) if (n > 1) salida.write(`${n}\t${clave}\n`);
  await new Promise((ok) => salida.end(ok));
}
