// What the page calls before the shared number parser is part of it: one line each, deleted when the real one lands.
function leerNumero(texto) { const t = String(texto == null ? '' : texto).trim().replace(',', '.'); const n = t === '' ? NaN : Number(t); return Number.isFinite(n) ? n : null; }
