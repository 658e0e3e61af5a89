// Pictures chosen from a file: a product's photo, a supplier's logo.

/**
 * Reads the picture chosen in `input` and hands `listo` a JPEG data URL at most
 * `ancho` px wide; a narrower picture keeps its size. A picture of a few megabytes
 * from a phone camera would otherwise be stored whole in the record and in every
 * backup. A file that is no picture, or a browser with no canvas, never calls
 * `listo`: what the form shows stays as it was.
 * @param {HTMLInputElement} input a file input
 * @param {number} ancho the widest the picture may be, in px
 * @param {number} calidad JPEG quality, 0 to 1
 * @param {(dataUrl: string) => void} listo
 */
function fotoReducida(input, ancho, calidad, listo) {
  const archivo = input && input.files && input.files[0];
  if (!archivo) return;
  const lector = new FileReader();
  lector.onload = () => {
    const imagen = new Image();
    imagen.onload = () => {
      let url;
      try {
        const k = Math.min(1, ancho / imagen.width);
        const lienzo = document.createElement('canvas');
        lienzo.width = Math.max(1, Math.round(imagen.width * k));
        lienzo.height = Math.max(1, Math.round(imagen.height * k));
        lienzo.getContext('2d').drawImage(imagen, 0, 0, lienzo.width, lienzo.height);
        url = lienzo.toDataURL('image/jpeg', calidad);
      } catch (e) { return; }
      listo(url);
    };
    imagen.onerror = () => {};
    imagen.src = String(lector.result);
  };
  lector.readAsDataURL(archivo);
}
