// Small helpers shared by the credit, inventory, goods-received and expense screens.

// A value written into an inline handler: JSON keeps its type, esc keeps the attribute whole.
function crArg(v) { return esc(JSON.stringify(v)); }

// Ids travel through markup and the cloud; compare them as text so 17 and "17" match.
function crSameId(a, b) { return String(a) === String(b); }

function crNum(v) { const n = Number(v); return Number.isFinite(n) ? n : 0; }

// Plain decimal text for quantities: float noise removed (0.1 + 0.2 shows 0.3).
function crPlain(n) { return String(Number(crNum(n).toPrecision(12))); }

function crLogo() { return `<div class="crLogoBox">${logoHTML(96)}</div>`; }
