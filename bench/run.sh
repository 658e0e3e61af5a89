#!/usr/bin/env bash
# Benchmark of the Launcher, not a test: GET / latency and throughput against
# nginx serving the same file in the same run (wrk), the time from start to
# the first health answer, and the time a second start takes to hand over.
# Runs in a network namespace of its own, so it never meets a running program.
#   bench/run.sh            (DURACION=5s CONEXIONES=16 HILOS=2 VECES=10)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${BENCH_AISLADO:-}" ]; then
  BENCH_AISLADO=1 exec tools/aislado.sh "$0" "$@"
fi

DURACION=${DURACION:-5s}
CONEXIONES=${CONEXIONES:-16}
HILOS=${HILOS:-2}
VECES=${VECES:-10}
PUERTO_NGINX=46200
programa=$PWD/build/Tormelin-Store-Programa
pagina=$PWD/build/index.html
[ -x "$programa" ] && [ -f "$pagina" ] || { echo "bench: corre 'make build' primero" >&2; exit 1; }

tmp=$(mktemp -d)
pids=()
limpiar() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap limpiar EXIT
# No browser on PATH and a throw-away home: no window is opened.
mkdir -p "$tmp/bin" "$tmp/home" "$tmp/www"
chmod 755 "$tmp" "$tmp/www"
cp "$pagina" "$tmp/www/index.html"
chmod 644 "$tmp/www/index.html"

cat >"$tmp/nginx.conf" <<CONF
daemon off;
worker_processes auto;
pid $tmp/nginx.pid;
error_log $tmp/nginx-error.log;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  client_body_temp_path $tmp/nginx-body;
  proxy_temp_path $tmp/nginx-proxy;
  fastcgi_temp_path $tmp/nginx-fastcgi;
  uwsgi_temp_path $tmp/nginx-uwsgi;
  scgi_temp_path $tmp/nginx-scgi;
  server {
    listen 127.0.0.1:$PUERTO_NGINX;
    root $tmp/www;
    location = / {
      default_type "text/html; charset=utf-8";
      add_header Cache-Control no-store;
      try_files /index.html =404;
    }
  }
}
CONF

esperar() {
  for _ in $(seq 500); do
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0
    sleep 0.01
  done
  echo "bench: nada escucha en $1" >&2
  exit 1
}

# wrk: median latency in microseconds and requests per second.
medirWrk() {
  local salida
  salida=$(wrk -t"$HILOS" -c"$CONEXIONES" -d"$DURACION" --latency "$1")
  awk '
    $1 == "50%" {
      v = $2; f = 1
      if (v ~ /us$/) { sub(/us$/, "", v); f = 1 }
      else if (v ~ /ms$/) { sub(/ms$/, "", v); f = 1000 }
      else if (v ~ /s$/) { sub(/s$/, "", v); f = 1000000 }
      lat = v * f
    }
    $1 == "Requests/sec:" { rps = $2 }
    END { printf "%.0f %.0f\n", lat, rps }' <<<"$salida"
}

HOME="$tmp/home" XDG_CONFIG_HOME= PATH="$tmp/bin" "$programa" &
pids+=($!)
nginx -c "$tmp/nginx.conf" -p "$tmp" 2>/dev/null &
pids+=($!)
esperar 46123
esperar "$PUERTO_NGINX"

curl -sf -o /dev/null http://127.0.0.1:46123/ && curl -sf -o /dev/null "http://127.0.0.1:$PUERTO_NGINX/"
tamano=$(stat -c %s "$pagina")
# Warm both up, then measure them one after the other in the same run.
wrk -t1 -c4 -d1s http://127.0.0.1:46123/ >/dev/null
wrk -t1 -c4 -d1s "http://127.0.0.1:$PUERTO_NGINX/" >/dev/null
read -r latL rpsL < <(medirWrk http://127.0.0.1:46123/)
read -r latN rpsN < <(medirWrk "http://127.0.0.1:$PUERTO_NGINX/")
kill "${pids[0]}"
wait "${pids[0]}" 2>/dev/null || true

arranque=$(HOME="$tmp/home" XDG_CONFIG_HOME= PATH_PROGRAMA="$tmp/bin" python3 bench/medir.py "$programa" "$VECES")
tArranque=$(awk '$1 == "arranque" { print $2 }' <<<"$arranque")
tEntrega=$(awk '$1 == "entrega" { print $2 }' <<<"$arranque")
tVacio=$(awk '$1 == "vacio" { print $2 }' <<<"$arranque")

cat <<FIN
GET / de build/index.html ($tamano bytes), wrk -t$HILOS -c$CONEXIONES -d$DURACION, $(nproc) núcleos:
  Launcher: mediana ${latL} µs, ${rpsL} peticiones/s
  nginx:    mediana ${latN} µs, ${rpsN} peticiones/s
  mediana Launcher / nginx: $(awk -v a="$latL" -v b="$latN" 'BEGIN { printf "%.2f", a / b }') (objetivo ≤ 1.20)
Arranque hasta la primera respuesta de salud (mediana de $VECES): ${tArranque} ms
Segunda arrancada que entrega y termina (mediana de $VECES): ${tEntrega} ms
  (arrancar y terminar /bin/true en la misma máquina: ${tVacio} ms)
FIN
