#!/usr/bin/env bash
# The local cloud: the Auth emulator (npm firebase-tools) and the Firestore
# emulator (Debian's google-cloud-cli-firestore-emulator) with the access rules
# of firestore.rules written for the configuration's owner (tools/reglas.mjs).
#
#   tools/emuladores.sh start [--config F]            throwaway data (tests)
#   tools/emuladores.sh start --guardar [--config F]  data kept under .emuladores/ (make run)
#   tools/emuladores.sh stop                          stops both (saving the data when kept)
#   tools/emuladores.sh guardar                       saves the data now (when kept; make run, every 5 min)
#   tools/emuladores.sh reiniciar-firestore
#                                        restarts Firestore with the data it holds
#                                        (export, stop, start seeded from the export)
#   tools/emuladores.sh grupo firestore  prints the process group of Firestore
#                                        (tests freeze it with SIGSTOP/SIGCONT)
#
# The configuration F names the shop's owner account; config/pruebas.json when
# not given.
#
# The state (process ids, logs) lives in a folder named after the network
# namespace, so runs under tools/aislado.sh never see each other's emulators.
set -euo pipefail
cd "$(dirname "$0")/.."
raiz=$PWD

PROYECTO=${EMULADORES_PROYECTO:-demo-tormelin}
AUTH_PUERTO=9099
FIRESTORE_PUERTO=8080
FIRESTORE_DIR=/usr/lib/google-cloud-sdk/platform/cloud-firestore-emulator
GUARDADO=$raiz/.emuladores

ns=$(readlink /proc/self/ns/net | tr -cd '0-9')
estado=${TMPDIR:-/tmp}/tormelin-emuladores-$(id -u)-$ns

responde() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

detener_grupo() { # pid-file, seconds to wait for a clean exit
  local archivo=$1 espera=$2 pid
  [ -f "$archivo" ] || return 0
  pid=$(cat "$archivo")
  rm -f "$archivo"
  kill -0 "$pid" 2>/dev/null || return 0
  kill -TERM -- "-$pid" 2>/dev/null || true
  for _ in $(seq $((espera * 10))); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL -- "-$pid" 2>/dev/null || true
}

exportar_firestore() {
  # One save at a time (the 5-minute one may still run when the program ends).
  mkdir -p "$GUARDADO"
  exec 9>"$GUARDADO/.guardando"
  flock 9
  local destino=$GUARDADO/firestore
  rm -rf "$destino.nuevo" && mkdir -p "$destino.nuevo"
  if curl -sf -X POST "http://127.0.0.1:$FIRESTORE_PUERTO/emulator/v1/projects/$PROYECTO:export" \
      -H 'Content-Type: application/json' \
      -d "{\"database\":\"projects/$PROYECTO/databases/(default)\",\"export_directory\":\"$destino.nuevo\"}" >/dev/null; then
    rm -rf "$destino" && mv "$destino.nuevo" "$destino"
  else
    rm -rf "$destino.nuevo"
    echo "emuladores: no se pudieron guardar los datos de Firestore" >&2
  fi
}

# The Firestore emulator's heap: it holds every document in memory, and a year
# of a busy shop is some 45,000 sales of up to 33 KB each (their lines' photos)
# plus the versions a first upload leaves behind. The JVM's own default (a
# quarter of the memory, less in a container) ran out on such a restore, and
# then the data could not be exported at exit. Half the machine's memory,
# between 1 and 8 GB; EMULADORES_HEAP_MB says otherwise.
heap_firestore_mb() {
  if [ -n "${EMULADORES_HEAP_MB:-}" ]; then echo "$EMULADORES_HEAP_MB"; return; fi
  local total
  total=$(awk '/^MemTotal:/ {print int($2 / 1024)}' /proc/meminfo 2>/dev/null || echo 4096)
  local mb=$((total / 2))
  ((mb < 1024)) && mb=1024
  ((mb > 8192)) && mb=8192
  echo "$mb"
}

# Starts Firestore in a process group of its own (setsid), so a stop or a
# test's freeze reaches the Java process under the wrapper script too.
iniciar_firestore() { # further emulator arguments (a seed)
  local heap
  heap=$(heap_firestore_mb)
  echo "emuladores: iniciando Firestore en 127.0.0.1:$FIRESTORE_PUERTO (reglas: firestore.rules escrito para la dueña; memoria hasta $heap MB)…"
  JAVA_TOOL_OPTIONS="-Xmx${heap}m ${JAVA_TOOL_OPTIONS:-}" setsid "$FIRESTORE_DIR/cloud_firestore_emulator" --host 127.0.0.1 --port "$FIRESTORE_PUERTO" \
    --rules "$estado/firestore.rules" "$@" >>"$estado/firestore.log" 2>&1 </dev/null &
  echo $! >"$estado/firestore.pid"
}

# A restart that keeps the data, as the service coming back after an outage:
# export what it holds, stop it, start it again seeded from that export.
reiniciar_firestore() {
  [ -f "$estado/firestore.pid" ] || { echo "emuladores: Firestore no está iniciado" >&2; exit 1; }
  local destino=$estado/reinicio semilla
  rm -rf "$destino" && mkdir -p "$destino"
  curl -sf -X POST "http://127.0.0.1:$FIRESTORE_PUERTO/emulator/v1/projects/$PROYECTO:export" \
    -H 'Content-Type: application/json' \
    -d "{\"database\":\"projects/$PROYECTO/databases/(default)\",\"export_directory\":\"$destino\"}" >/dev/null \
    || { echo "emuladores: no se pudieron exportar los datos de Firestore" >&2; exit 1; }
  semilla=$(ls "$destino"/*.overall_export_metadata "$destino"/*/*.overall_export_metadata 2>/dev/null | head -n1 || true)
  [ -n "$semilla" ] || { echo "emuladores: la exportación no dejó metadatos" >&2; exit 1; }
  detener_grupo "$estado/firestore.pid" 10
  for _ in $(seq 100); do responde "$FIRESTORE_PUERTO" || break; sleep 0.1; done
  iniciar_firestore --seed_from_export "$semilla"
  for _ in $(seq 600); do
    curl -sf "http://127.0.0.1:$FIRESTORE_PUERTO/" >/dev/null 2>&1 && return 0
    kill -0 "$(cat "$estado/firestore.pid")" 2>/dev/null || break
    sleep 0.1
  done
  echo "emuladores: Firestore no volvió a responder; su registro:" >&2
  tail -n 30 "$estado/firestore.log" >&2
  exit 1
}

start() {
  local guardar=0 config=$raiz/config/pruebas.json
  while (($#)); do
    case "$1" in
      --guardar) guardar=1 ;;
      --config) config=$(realpath "$2"); shift ;;
      *) echo "emuladores: opción desconocida $1" >&2; exit 2 ;;
    esac
    shift
  done
  if [ ! -x "$FIRESTORE_DIR/cloud_firestore_emulator" ]; then
    echo "emuladores: FALTA el emulador de Firestore ($FIRESTORE_DIR)." >&2
    echo "emuladores: instala el paquete google-cloud-cli-firestore-emulator (tools/deps.sh)." >&2
    exit 1
  fi
  command -v java >/dev/null || { echo "emuladores: FALTA java (openjdk-17-jre-headless)." >&2; exit 1; }
  for p in $AUTH_PUERTO $FIRESTORE_PUERTO; do
    if responde "$p"; then
      echo "emuladores: el puerto $p ya está ocupado (¿emuladores ya abiertos?)." >&2
      exit 1
    fi
  done
  rm -rf "$estado" && mkdir -p "$estado"
  echo "$guardar" >"$estado/guardar"
  node "$raiz/tools/reglas.mjs" --config "$config" --out "$estado/firestore.rules"

  local datos_auth=() datos_fs=()
  if ((guardar)); then
    mkdir -p "$GUARDADO/auth"
    [ -f "$GUARDADO/auth/firebase-export-metadata.json" ] && datos_auth=(--import "$GUARDADO/auth")
    datos_auth+=(--export-on-exit "$GUARDADO/auth")
    local semilla
    semilla=$(ls "$GUARDADO"/firestore/*.overall_export_metadata "$GUARDADO"/firestore/*/*.overall_export_metadata 2>/dev/null | head -n1 || true)
    [ -n "$semilla" ] && datos_fs=(--seed_from_export "$semilla")
  fi

  iniciar_firestore "${datos_fs[@]}"

  echo "emuladores: iniciando Auth en 127.0.0.1:$AUTH_PUERTO…"
  # Run from the state folder so firebase-tools leaves its debug log there.
  (cd "$estado" && NO_UPDATE_NOTIFIER=1 exec setsid "$raiz/node_modules/.bin/firebase" emulators:start \
    --only auth --project "$PROYECTO" --config "$raiz/firebase.json" "${datos_auth[@]}" \
    >"$estado/auth.log" 2>&1 </dev/null) &
  echo $! >"$estado/auth.pid"

  local listo_fs=0 listo_auth=0
  for i in $(seq 600); do
    if ((!listo_fs)) && curl -sf "http://127.0.0.1:$FIRESTORE_PUERTO/" >/dev/null 2>&1; then
      listo_fs=1; echo "emuladores: Firestore listo"
    fi
    if ((!listo_auth)) && curl -sf "http://127.0.0.1:$AUTH_PUERTO/" >/dev/null 2>&1; then
      listo_auth=1; echo "emuladores: Auth listo"
    fi
    ((listo_fs && listo_auth)) && return 0
    for nombre in firestore auth; do
      if ! kill -0 "$(cat "$estado/$nombre.pid")" 2>/dev/null; then
        echo "emuladores: el emulador $nombre se cerró al iniciar; su registro:" >&2
        tail -n 30 "$estado/$nombre.log" >&2
        stop >/dev/null 2>&1
        exit 1
      fi
    done
    ((i % 50 == 0)) && echo "emuladores: esperando… ($((i / 10)) s)"
    sleep 0.1
  done
  echo "emuladores: no respondieron en 60 s; registros en $estado" >&2
  stop >/dev/null 2>&1
  exit 1
}

# Saves Firestore's data under .emuladores/ when this run keeps it; a Firestore
# that no longer answers leaves the last copy saved.
guardar() {
  [ "$(cat "$estado/guardar" 2>/dev/null)" = 1 ] || return 0
  if responde "$FIRESTORE_PUERTO"; then
    exportar_firestore
  else
    echo "emuladores: Firestore ya no responde (su registro: $estado/firestore.log); quedan los datos guardados la última vez" >&2
  fi
}

stop() {
  [ -d "$estado" ] || return 0
  guardar
  detener_grupo "$estado/firestore.pid" 10
  # The Auth emulator writes its export on a clean shutdown: give it time.
  if [ "$(cat "$estado/guardar" 2>/dev/null)" = 1 ]; then detener_grupo "$estado/auth.pid" 20; else detener_grupo "$estado/auth.pid" 2; fi
  rm -rf "$estado"
}

case "${1:-}" in
  start) shift; start "$@" ;;
  stop) stop ;;
  guardar) guardar ;;
  reiniciar-firestore) reiniciar_firestore ;;
  grupo) [ "${2:-}" = firestore ] || [ "${2:-}" = auth ] || { echo "uso: tools/emuladores.sh grupo firestore|auth" >&2; exit 2; }
    cat "$estado/$2.pid" ;;
  *) echo "uso: tools/emuladores.sh start [--guardar] [--config ARCHIVO] | stop | guardar | reiniciar-firestore | grupo firestore|auth" >&2; exit 2 ;;
esac
