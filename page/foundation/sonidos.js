// Short tones from an oscillator, the reminder bell with its spoken text, and
// the welcome clip. All of it is silent while S.sound is off, and any audio
// failure (no audio support, playback refused) is swallowed.

var _audioCtx = null;

/**
 * One tone.
 * @param {number} freq Hz
 * @param {number} [len=0.12] seconds
 * @param {string} [wave='sine'] oscillator type
 * @param {number} [peak=0.12] peak gain
 * @param {number} [delay=0] seconds from now
 */
function tone(freq, len, wave, peak, delay) {
  if (!S || !S.sound) return;
  len = len == null ? 0.12 : len;
  wave = wave || 'sine';
  peak = peak == null ? 0.12 : peak;
  delay = delay || 0;
  try {
    if (!_audioCtx) {
      const Ctx = window.AudioContext || window.webkitAudioContext;
      _audioCtx = new Ctx();
    }
    const ctx = _audioCtx;
    if (ctx.state === 'suspended' && ctx.resume) ctx.resume().catch(() => {});
    const osc = ctx.createOscillator();
    const gain = ctx.createGain();
    osc.type = wave;
    osc.frequency.value = freq;
    osc.connect(gain);
    gain.connect(ctx.destination);
    const t0 = ctx.currentTime + delay;
    gain.gain.setValueAtTime(peak, t0);
    gain.gain.exponentialRampToValueAtTime(0.001, t0 + len);
    osc.start(t0);
    osc.stop(t0 + len);
  } catch (e) { /* no audio here */ }
}

function sndPip() { tone(1560, 0.09, 'square', 0.08, 0); tone(2090, 0.10, 'square', 0.06, 0.07); }
function sndDing() { tone(880, 0.15, 'sine', 0.14, 0); tone(1320, 0.20, 'sine', 0.12, 0.12); }
function sndCoins() { [1568, 2093, 2637, 3136].forEach((f, i) => tone(f, 0.14, 'square', 0.06, i * 0.09)); }
function sndBoom() { tone(90, 0.45, 'sine', 0.35, 0); tone(55, 0.55, 'triangle', 0.30, 0.03); }

/**
 * Three bell strokes, then the text spoken with a Spanish voice, the
 * Venezuelan one where the browser has it. A browser with no Spanish voice
 * would read the text with an English one: the bell alone says it better.
 * Nothing at all with sound off.
 */
function bellVoice(text) {
  if (!S || !S.sound) return;
  [0, 350, 700].forEach((ms) => setTimeout(() => tone(1175, 0.35, 'sine', 0.16, 0), ms));
  setTimeout(() => { if (S.sound) speakSpanish(String(text || '')); }, 1200);
}

function speakSpanish(text) {
  try {
    const synth = window.speechSynthesis;
    const decir = () => {
      try {
        const voz = spanishVoice(synth.getVoices());
        if (!voz) return;
        const u = new SpeechSynthesisUtterance(text);
        u.lang = 'es-VE';
        try { u.voice = voz; } catch (e) { /* the language alone picks it */ }
        u.onerror = () => {};
        synth.speak(u);
      } catch (e) { /* no speech here */ }
    };
    if (synth.getVoices().length || !('onvoiceschanged' in synth)) { decir(); return; }
    // The browser may still be loading its voices: wait for them a little, once.
    let hecho = false;
    const unaVez = () => {
      if (hecho) return;
      hecho = true;
      synth.removeEventListener('voiceschanged', unaVez);
      decir();
    };
    synth.addEventListener('voiceschanged', unaVez);
    setTimeout(unaVez, 1500);
  } catch (e) { /* no speech here */ }
}

/** The es-VE voice, else any Spanish one, else null. */
function spanishVoice(voces) {
  const lang = (v) => String((v && v.lang) || '').replace('_', '-').toLowerCase();
  const todas = Array.from(voces || []);
  return todas.find((v) => lang(v) === 'es-ve') || todas.find((v) => lang(v).split('-')[0] === 'es') || null;
}

// Browsers load their voices lazily: asking once at start has them ready by the first reminder.
try { window.speechSynthesis.getVoices(); } catch (e) { /* no speech here */ }

/** Plays the welcome clip from its start, when sound is on. */
function playWelcome() {
  if (!S || !S.sound) return;
  try {
    const a = /** @type {HTMLAudioElement|null} */ (document.getElementById('welcome'));
    if (!a || !a.getAttribute('src')) return;
    a.currentTime = 0;
    const p = a.play();
    if (p && p.catch) p.catch(() => {});
  } catch (e) { /* playback refused */ }
}
