// Runs while the page loads, before any handler: the store record starts
// loading (the sign-in screen shows meanwhile), then the shell's pictures and painters.
arrancarAlmacen().catch(() => { /* every failure is told by the store itself */ });

(function prepararPantalla() {
  const logo = /** @type {HTMLImageElement|null} */ (document.getElementById('logoTop'));
  if (logo) {
    const src = logoSrc();
    if (src) logo.src = src;
    else {
      // No picture carried: a round shop mark keeps the header's shape.
      const marca = document.createElement('div');
      marca.id = 'logoTop';
      marca.className = 'logoTop logoMark';
      marca.textContent = '🏪';
      logo.replaceWith(marca);
    }
  }
  const clip = /** @type {HTMLAudioElement|null} */ (document.getElementById('welcome'));
  if (clip && asset('bienvenida')) clip.src = asset('bienvenida');
  // Once the record is whole and the page's later scripts (the cloud's) are there.
  const pagina = new Promise((ok) => {
    if (document.readyState !== 'loading') ok(undefined);
    else document.addEventListener('DOMContentLoaded', () => ok(undefined), { once: true });
  });
  Promise.all([almacenListo, pagina]).then(() => {
    // This device's name for the cloud is kept from its first start on, not from the first pass.
    if (syncActiva()) deviceId();
    paintSoundTop();
    // The sign-in card was drawn before the record was there.
    const card = document.getElementById('loginCard');
    if (card && S && S.mustCreatePass === true) card.classList.add('compact');
  });
  setInterval(repararBadgeTexto, 1200);
  setInterval(repararCabecera, 1500);
  window.addEventListener('resize', ajustarNav);
})();
