#!/usr/bin/env bash
# Starts the built program in the foreground; Ctrl-C ends it.
# It serves the page on http://127.0.0.1:46123/ and opens the app window when
# Edge, Chrome or Chromium is installed.
# Without a real shop configuration (config/tienda.json) the page talks to the
# local cloud emulators: they start first, keep their data under .emuladores/,
# get the demo owner account (config/demo.json's "duena", with the password of
# config/demo-cuenta.json), are saved every 5 minutes and at exit, and stop
# with the program. Firestore gets a heap sized for a year of a busy shop
# (tools/emuladores.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

programa=build/Tormelin-Store-Programa
if [ ! -x "$programa" ]; then
  echo "run: falta $programa; corre 'make build' primero." >&2
  exit 1
fi

emuladores=0
if [ ! -f config/tienda.json ]; then
  emuladores=1
  terminar() {
    trap - EXIT INT TERM
    [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null || true
    [ -n "${copias:-}" ] && kill "$copias" 2>/dev/null || true
    echo
    echo "run: deteniendo los emuladores (los datos quedan en .emuladores/)…"
    tools/emuladores.sh stop || true
  }
  trap terminar EXIT
  trap 'exit 130' INT TERM
  tools/emuladores.sh start --guardar --config config/demo.json

  correo=$(node -p "require('./config/demo.json').duena")
  clave=$(node -p "require('./config/demo-cuenta.json').clave")
  respuesta=$(curl -s -X POST 'http://127.0.0.1:9099/identitytoolkit.googleapis.com/v1/accounts:signUp?key=demo-api-key' \
    -H 'Content-Type: application/json' \
    -d "$(node -e 'console.log(JSON.stringify({email: process.argv[1], password: process.argv[2]}))' "$correo" "$clave")")
  case "$respuesta" in
    *localId*|*EMAIL_EXISTS*) ;;
    *) echo "run: no se pudo crear la cuenta de demostración: $respuesta" >&2; exit 1 ;;
  esac
  # The published update notice says this very version, so "🔄 Actualizar" answers "Estás al día ✓".
  version=$(tr -d '[:space:]' <VERSION)
  proyecto=$(node -p "require('./config/demo.json').firebase.projectId")
  if ! curl -sf -X PATCH "http://127.0.0.1:8080/v1/projects/$proyecto/databases/(default)/documents/updates/latest" \
      -H 'Content-Type: application/json' -H 'Authorization: Bearer owner' \
      -d "{\"fields\":{\"version\":{\"stringValue\":\"$version\"},\"apkUrl\":{\"stringValue\":\"\"},\"windowsUrl\":{\"stringValue\":\"\"},\"notas\":{\"stringValue\":\"\"}}}" >/dev/null; then
    echo "run: no se pudo publicar la nota de actualización de demostración" >&2
  fi
  echo
  echo "  Cuenta de la dueña (demostración, solo en los emuladores locales):"
  echo "    correo:     $correo"
  echo "    contraseña: $clave"
  echo
  echo "  Los enlaces de OLVIDÉ MI CONTRASEÑA no salen por correo: se ven con"
  echo "    curl -s http://127.0.0.1:9099/emulator/v1/projects/demo-tormelin/oobCodes"
  echo "  (abre en el navegador el \"oobLink\" de tu correo y pon la contraseña nueva)."
  echo
fi

echo "run: sirviendo en http://127.0.0.1:46123/ (Ctrl-C para terminar)"
if ((emuladores)); then
  # The demo's cloud data is saved every 5 minutes too, not only at exit: an
  # emulator that fails on the way (out of memory) loses at most those minutes.
  (while sleep 300; do tools/emuladores.sh guardar || true; done) &
  copias=$!
  "$programa" &
  pid=$!
  wait "$pid"
else
  exec "$programa"
fi
