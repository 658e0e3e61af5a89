# The fonts the page and its printed sheets are drawn with, the same on every
# machine: Liberation Sans (the widths of Arial, which the shop's Windows has),
# DejaVu for the signs it lacks, Noto Color Emoji for the product tiles.
# Sourced by tools/deps.sh, which installs them, and tools/e2e.sh, which lets
# the browser see nothing else.
fuentes=(fonts-liberation2 fonts-dejavu-core fonts-noto-color-emoji)

# Writes DIR/fonts.conf, a fontconfig file that sees only the font files of
# those packages (linked under DIR, since a system folder may also hold fonts of
# other packages) with its cache under DIR, so a test run draws and wraps text
# as a fresh machine does, whatever else this machine has installed.
escribir_fuentes_conf() {
  local dir=$1 p f
  {
    echo '<?xml version="1.0"?>'
    echo '<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">'
    echo '<fontconfig>'
    for p in "${fuentes[@]}"; do
      mkdir -p "$dir/$p"
      while IFS= read -r f; do
        ln -sf "$f" "$dir/$p/"
      done < <(dpkg -L "$p" 2>/dev/null | grep -E '\.(ttf|otf|ttc)$')
      if [ -z "$(ls -A "$dir/$p")" ]; then
        echo "fuentes: falta el paquete $p (lo instala tools/deps.sh)" >&2
        return 1
      fi
      echo "  <dir>$dir/$p</dir>"
    done
    echo "  <cachedir>$dir/cache</cachedir>"
    echo '  <alias binding="same"><family>sans-serif</family><prefer><family>Liberation Sans</family><family>DejaVu Sans</family></prefer></alias>'
    echo '  <alias binding="same"><family>serif</family><prefer><family>Liberation Serif</family><family>DejaVu Serif</family></prefer></alias>'
    echo '  <alias binding="same"><family>monospace</family><prefer><family>Liberation Mono</family><family>DejaVu Sans Mono</family></prefer></alias>'
    echo '  <alias binding="same"><family>emoji</family><prefer><family>Noto Color Emoji</family></prefer></alias>'
    echo '</fontconfig>'
  } >"$dir/fonts.conf.tmp"
  mv "$dir/fonts.conf.tmp" "$dir/fonts.conf"
}
