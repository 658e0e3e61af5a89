#!/usr/bin/env bash
# Starts the built program in the foreground; Ctrl-C ends it.
# It serves the page on http://127.0.0.1:46123/ and opens the app window when
# Edge, Chrome or Chromium is installed.
set -euo pipefail
cd "$(dirname "$0")/.."

programa=build/Tormelin-Store-Programa
if [ ! -x "$programa" ]; then
  echo "run: falta $programa; corre 'make build' primero." >&2
  exit 1
fi

echo "run: sirviendo en http://127.0.0.1:46123/ (Ctrl-C para terminar)"
exec "$programa"
