// Cloud synchronisation: each record of the eight lists, and the shop's
// settings, is a document of its own in the cloud; every 3 s a pass uploads
// what changed since the last one and live listeners merge what other devices
// wrote. For every document this device remembers (the meta map) the change
// hash of the version it last knew to be the same on both sides, so it sends
// only what changed, tells deletions in both directions, and lets a local
// change not yet uploaded win over a remote one.
//
// A pass costs what changed: the store's change feed (cambiosDesde) names
// the records written or removed since the last complete pass, so an idle
// pass reads nothing at all.
//
// Records edited in place (products, credit sales, suppliers and their
// invoices, day closes, and the settings) are written through a transaction that reads
// the cloud's version first: when another device wrote since the version
// known here, both changes are merged field by field (unirTres: stock
// movements add up, payments and the barcode cache join by id) instead of the
// later write undoing the earlier one. Their documents carry `_rev`, which
// only grows, so a listener tells a newer version from one already known, and
// `_revs`, the `_rev` each device last wrote there, so a device whose write
// landed unanswered finds it in the version another device wrote over it.
// Sales, expenses and goods received are only ever added or removed.
//
// This file holds what every part of the sync shares: the lists mirrored and
// `_sync`, the state of this window's sync. The parts, in the order they load
// (page/accounts/manifest.json), each own one concern:
//   sync-copia.js    a record as its cloud document: its name, the copy that
//                    goes up, the canonical text and hash both sides compare
//   sync-libro.js    the bookkeeping of what was sent: this device's id, the
//                    meta map in the store, the marks of writes whose answer
//                    never came, the documents the service refused
//   sync-mezcla.js   merging what arrives (the listeners' snapshots, the
//                    answers of this device's writes) into the local record
//   sync-pase.js     the upload pass: what changed goes up, in batches or
//                    through merging transactions; deletions; Salir's last pass
//   sync-oyentes.js  start and stop: the listeners, the window's turn, the
//                    check that the listeners still hear the cloud
//   sync-estado.js   the status line: its texts, the pending flag it shows
//   sync-cotejo.js   the comparison with the cloud: counts and ids, the mend
//   sync-ciclo.js    the 3 s loop, the connection's events, what runs at load

/** The lists mirrored to the cloud, in the order a pass uploads them. */
const LISTAS_NUBE = ['products', 'sales', 'expenses', 'fiados', 'suppliers', 'supplierInvoices', 'entradas', 'cierres'];
/** Lists whose records are edited in place: written through a merging transaction. */
const LISTAS_CON_BASE = new Set(['products', 'fiados', 'suppliers', 'supplierInvoices', 'cierres', 'settings']);
/** The settings shared between devices, in the settings document's order. */
const AJUSTES_NUBE = ['tasa', 'tasaMode', 'sound', 'barcodeCache', 'ownerKeyVerifier', 'diasAgotarse'];
const CLAVE_AJUSTES = 'settings:main';

const _sync = {
  dispositivo: '',
  meta: null,            // {id: "<project>/<store>", m: key -> hash, b: key -> {r: _rev, d: the version}, x: key -> refused hash,
                         //  t: key -> the _rev of the last version known of a record only ever added or removed that went}
  hecho: null,           // change stamp up to which everything is uploaded; null: compare every record
  vacio: false,          // the meta map started empty: the first upload waits for the cloud's version
  servidor: new Set(),   // lists (and "settings") that had a snapshot from the server since the start
  quitadosCache: {},     // list -> ids that a snapshot from the cache no longer held
  ausentes: {},          // list -> ids a start's first answer lacked: deleted elsewhere once the server confirms it
  confirmando: false,
  confirmarEn: 0,        // not before then again after a question that was not answered
  oyentes: {},           // list (or "settings") -> the stop of its listener
  escuchar: null,        // starts one list's listener anew, for the start in force (sync-oyentes.js)
  pausadas: new Set(),   // lists whose listener stands down while this device sends many of their documents
  iniciado: false,
  iniciando: null,       // the start on its way, for the report of the sign-in numbered `vuelta`
  vuelta: 0,             // grows at every stop
  reintentoInicio: 0,
  reintentoConexion: 0,
  pase: null,            // the running pass {inicio, promesa}
  intentado: 0,          // the change stamp when the last pass began (vueltaPronta)
  enVuelo: new Set(),    // keys with a write on its way: no other pass writes them meanwhile
  rechazados: new Map(), // key -> {h, code, grande, en}: refused by the service, tried again when it changes
                         //  (or, refused for a reason not its own, a minute later: reintentarRechazos)
  sucios: new Set(),     // keys the next pass looks at besides the change feed
  llegados: new Set(),   // keys of records a merge added here, until a write that holds them is on disk
  aplazados: new Map(),  // key -> a remote version left aside while a local change was on its way
  nubeConTienda: false,  // the cloud holds the shop's settings: another device synchronised before
  turno: false,          // this window holds the lock: it is the one of its profile that synchronises
  envio: {},             // key -> {v: [{r: _rev, d: what was sent}, …]} (merged) or {h: its hash} (plain): writes whose answer never came
  cargaMeta: null,       // the reading of the bookkeeping on its way
  horas: {},             // list -> Map(document id -> server time of the version its listener delivered)
  revs: {},              // list only ever added to or removed from -> Map(record id -> the newest _rev known of it)
  ultima: {},            // list -> the latest of those times
  dudas: {},             // list -> [{id, t}]: versions the server held at the last check that the listener had not delivered
  vigilarEn: 0,          // when the next check that the listeners still hear the cloud is due
  vigilando: false,
  enviadoEn: {},         // list (or "settings") -> when this device last sent a write of it
  oidoEn: {},            // list -> when its listener last had an answer from the server, none of its writes pending
  avance: null,          // a large pass on its way: {hechos, total, dicho: when its progress was last shown}
  cotejo: null,          // the comparison with the cloud since the start (sync-cotejo.js)
};
