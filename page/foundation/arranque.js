// Runs while the page loads, before any handler: the store record, then the shell's pictures and painters.
arrancarAlmacen();

(function prepararPantalla() {
  const logo = document.getElementById('logoTop');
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
  const clip = document.getElementById('welcome');
  if (clip && asset('bienvenida')) clip.src = asset('bienvenida');
  paintSoundTop();
  setInterval(repararBadgeTexto, 1200);
  setInterval(repararCabecera, 1500);
  window.addEventListener('resize', ajustarNav);
})();
