#!/usr/bin/env bash
# Installs what the build and the tests need on a fresh Debian machine.
# Safe to run again: apt-get runs only when a package is missing, npm ci only
# when the lock changed since the last install.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/fuentes.sh

paquetes=(
  build-essential cmake ninja-build libboost-dev libgtest-dev googletest
  chromium nginx-light wrk
  espeak-ng sox lame poppler-utils python3 python3-pil imagemagick
  openjdk-17-jre-headless
  mingw-w64 g++-mingw-w64-x86-64-posix wine wine64 binutils-mingw-w64-x86-64 curl
  "${fuentes[@]}"
)
faltan=()
for p in "${paquetes[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || faltan+=("$p")
done
if ((${#faltan[@]})); then
  echo "deps: instalando ${faltan[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${faltan[@]}" >/dev/null
fi

if [ ! -d /usr/lib/google-cloud-sdk/platform/cloud-firestore-emulator ]; then
  if ! DEBIAN_FRONTEND=noninteractive apt-get install -y -qq google-cloud-cli-firestore-emulator >/dev/null 2>&1; then
    echo "deps: FALTA el emulador de Firestore (paquete google-cloud-cli-firestore-emulator)." >&2
    echo "deps: las pruebas de la nube no pueden correr sin él." >&2
    exit 1
  fi
fi

sello=node_modules/.lock-sello
if [ ! -f "$sello" ] || ! cmp -s package-lock.json "$sello"; then
  echo "deps: npm ci"
  # No package's install script runs: the only two in the tree are a native
  # regular-expression build for the emulators' web hosting (optional, with a
  # fallback, and never started here; three minutes of compiling on two cores)
  # and a version warning.
  npm ci --ignore-scripts --no-audit --no-fund --loglevel=error
  cp package-lock.json "$sello"
fi
