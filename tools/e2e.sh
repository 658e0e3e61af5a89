#!/usr/bin/env bash
# End-to-end run: one Launcher of the test build for the whole run, the local
# cloud emulators and fixture services, then every test under tests/e2e.
set -euo pipefail
cd "$(dirname "$0")/.."
raiz=$PWD
tmp=$(mktemp -d)
pids=()
limpiar() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -x tools/emuladores.sh ] && tools/emuladores.sh stop >/dev/null 2>&1 || true
  rm -rf "$tmp"
}
trap limpiar EXIT

# A program already serving on 46123 would take the hand-over and we would
# silently test that other build: refuse instead.
if (exec 3<>/dev/tcp/127.0.0.1/46123) 2>/dev/null; then
  echo "e2e: el puerto 46123 ya está ocupado (¿el programa está abierto?). Ciérralo y vuelve a probar." >&2
  exit 1
fi

# No browser on PATH: the Launcher serves and opens no window of its own. It
# takes 46123 before the emulators start, whose Java process may otherwise be
# given that very port as one of its own free ones.
mkdir -p "$tmp/home" "$tmp/bin"
HOME="$tmp/home" XDG_CONFIG_HOME= PATH="$tmp/bin" "$raiz/build/pruebas/Tormelin-Store-Programa" &
pids+=($!)
for _ in $(seq 50); do
  (exec 3<>/dev/tcp/127.0.0.1/46123) 2>/dev/null && break
  sleep 0.1
done

# The fixture services take their ports before the emulators for the same
# reason, and the run stops here if one of them is not listening: a look-up
# test against a dead fixture fails far from the cause.
if [ -f tests/e2e/fixtures/servidor.mjs ]; then
  node tests/e2e/fixtures/servidor.mjs >/dev/null &
  pids+=($!)
  for puerto in 46190 46200 46201; do
    for _ in $(seq 100); do
      (exec 3<>/dev/tcp/127.0.0.1/$puerto) 2>/dev/null && continue 2
      sleep 0.1
    done
    echo "e2e: los servicios de prueba no escuchan en el puerto $puerto." >&2
    exit 1
  done
fi
if [ -x tools/emuladores.sh ]; then tools/emuladores.sh start; fi

# The browser sees only the fonts tools/deps.sh installs, so screenshots and
# printed sheets come out the same on this machine as on a fresh one.
. tools/fuentes.sh
mkdir -p "$tmp/fuentes"
escribir_fuentes_conf "$tmp/fuentes"
export FONTCONFIG_FILE="$tmp/fuentes/fonts.conf"

export TORMELIN_URL=http://127.0.0.1:46123/
export TORMELIN_PAGINA="$raiz/build/pruebas/index.html"
# The cloud the first two-device sync test leaves, for the sync files after it (sync-dos-equipos.mjs).
export TORMELIN_HISTORIA="$tmp/historia-nube.json"

# Arguments starting with "-" are options of node --test for every run.
opciones=() archivos=()
for a in "$@"; do
  case "$a" in
    -*) opciones+=("$a") ;;
    *) if [ -d "$a" ]; then archivos+=("${a%/}"/*.test.mjs); else archivos+=("$a"); fi ;;
  esac
done
if ! ((${#archivos[@]})); then archivos=(tests/e2e/*.test.mjs); fi
# The sync files empty their store and freeze or restart its emulator, so they
# run after the rest, one at a time; the owner-key file joins them because its
# recovery by mail waits on several slow digests in a row, which three browsers
# sharing two cores starve. With other files to run, the seeded random sync run
# (several minutes, most of them waiting on the cloud) goes beside them, in a
# network namespace of its own with its own emulators and Launcher, when this
# machine allows one. (More emulators starting at once on two cores answer too
# slowly for a first pass.)
otros=() nube=() aparte=()
for a in "${archivos[@]}"; do
  case "$(basename "$a")" in
    sync-azar.test.mjs) aparte+=("$a") ;;
    sync*.test.mjs|clave.test.mjs) nube+=("$a") ;;
    *) otros+=("$a") ;;
  esac
done
if ! { ((${#archivos[@]} > 1)) && unshare -n true 2>/dev/null; }; then nube+=("${aparte[@]}"); aparte=(); fi
# Three test files side by side, two on a machine of fewer than four cores.
concurrencia=${E2E_CONCURRENCIA:-$(( $(nproc) < 4 ? 2 : 3 ))}
fallo=0
if ((${#otros[@]})); then node --test --test-concurrency="$concurrencia" "${opciones[@]}" "${otros[@]}" || fallo=1; fi
propios=()
for i in "${!aparte[@]}"; do
  tools/aislado.sh tools/e2e.sh "${opciones[@]}" "${aparte[$i]}" >"$tmp/aparte-$i.log" 2>&1 &
  propios+=($!)
  pids+=($!)
done
if ((${#nube[@]})); then node --test --test-concurrency=1 "${opciones[@]}" "${nube[@]}" || fallo=1; fi
for i in "${!aparte[@]}"; do
  wait "${propios[$i]}" || fallo=1
  echo "# ---- ${aparte[$i]} (en su propio espacio de red)"
  cat "$tmp/aparte-$i.log"
done
exit $fallo
