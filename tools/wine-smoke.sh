#!/usr/bin/env bash
# Smoke test of the Windows executable under Wine (headless, a throwaway
# prefix, a network namespace of its own so that 46123 is never a colleague's):
#  - it serves the page and the health text on 46123;
#  - it hands the URL to "rundll32 url.dll,FileProtocolHandler" when no
#    browser is installed, and to Edge with the five app-window arguments
#    when one is, both with the hide-window flag;
#  - a second start hands over to the first and exits;
#  - a start facing another version runs "taskkill" with the five arguments
#    and takes the port over;
#  - the version resource, the icon groups, the GUI subsystem and the DLL
#    list read back as they should.
# Wine's own taskkill rejects "/FI", and nothing here may open a real
# browser, so taskkill, rundll32 and msedge are a stand-in that records how
# it was started (tools/wine/sustituto.c).
# TORMELIN_EXE / TORMELIN_PAGINA test another build instead of `make windows`'.
set -euo pipefail
cd "$(dirname "$0")/.."
raiz=$PWD

if [ -z "${TORMELIN_AISLADO:-}" ]; then
  if [ -z "${TORMELIN_EXE:-}" ]; then tools/windows.sh >/dev/null; fi
  TORMELIN_AISLADO=1 exec tools/aislado.sh "$0" "$@"
fi

exe=${TORMELIN_EXE:-$raiz/build/windows/Tormelin-Store-Programa.exe}
pagina=${TORMELIN_PAGINA:-$raiz/build/windows-cmake/pagina.html}
PY=/usr/bin/python3

trabajo=$(mktemp -d /tmp/tormelin-wine.XXXXXX)
export WINEPREFIX=$trabajo/prefijo WINEARCH=win64 WINEDEBUG=-all LC_ALL=C.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Only the Launcher's runs get the stand-ins: Wine's own set-up needs its rundll32.
lanzar() { WINEDLLOVERRIDES="$WINEDLLOVERRIDES;taskkill.exe,rundll32.exe,msedge.exe=n" exec wine "$programa"; }
unset DISPLAY WAYLAND_DISPLAY
procesos=()

limpiar() {
  for p in "${procesos[@]}"; do kill "$p" 2>/dev/null || true; done
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  # wineserver's socket folder is named after the prefix's device and inode
  if [ -d "$WINEPREFIX" ]; then
    local id
    id=$(printf 'server-%x-%x' "$(stat -c %d "$WINEPREFIX")" "$(stat -c %i "$WINEPREFIX")")
    for d in /tmp/wine-*/"$id" /tmp/.wine-"$(id -u)"/"$id"; do
      [ -d "$d" ] || continue
      rm -rf "$d"
      rmdir "$(dirname "$d")" 2>/dev/null || true
    done
  fi
  rm -rf "$trabajo"
}
trap limpiar EXIT

falla() { echo "wine: FALLA: $*" >&2; exit 1; }
paso() { echo "wine: [$SECONDS s] $*"; }

salud() { curl -s --max-time 2 "http://127.0.0.1:$1/__tormelin_salud" || true; }

esperar_salud() {  # port, text, seconds
  local fin=$((SECONDS + $3))
  while ((SECONDS < fin)); do
    [ "$(salud "$1")" = "$2" ] && return 0
    sleep 0.2
  done
  return 1
}

esperar_archivo() {  # file, seconds
  local fin=$((SECONDS + $2))
  while ((SECONDS < fin)); do
    [ -f "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

comparar_registro() {  # file, expected lines...
  local archivo=$1; shift
  local esperado
  esperado=$(printf '%s\n' "$@")
  [ "$(cat "$archivo")" = "$esperado" ] || {
    echo "--- esperado"; echo "$esperado"; echo "--- recibido"; cat "$archivo"
    falla "registro de $(basename "$archivo")"
  }
}

simular() {  # port, reply: a program that answers every GET with a fixed text
  exec $PY - "$1" "$2" <<'PYEOF'
import http.server, sys, time
puerto, texto = int(sys.argv[1]), sys.argv[2].encode()
class H(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        self.send_response(200); self.send_header("Content-Length", str(len(texto))); self.end_headers()
        self.wfile.write(texto)
    def log_message(self, *a): pass
for _ in range(100):
    try:
        servidor = http.server.HTTPServer(("127.0.0.1", puerto), H)
        break
    except OSError:
        time.sleep(0.2)
servidor.serve_forever()
PYEOF
}

simular_sin_fin() {  # port, reply: announces a huge body, sends the reply and then blanks without end
  exec $PY - "$1" "$2" <<'PYEOF'
import socket, sys, threading, time
puerto, texto = int(sys.argv[1]), sys.argv[2].encode()
def atender(c):
    try:
        c.recv(4096)
        c.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 1099511627776\r\n\r\n" + texto)
        while True:
            c.sendall(b" " * 65536)
    except OSError:
        pass
    finally:
        c.close()
for _ in range(100):
    try:
        s = socket.create_server(("127.0.0.1", puerto))
        break
    except OSError:
        time.sleep(0.2)
while True:
    c, _ = s.accept()
    threading.Thread(target=atender, args=(c,), daemon=True).start()
PYEOF
}

[ -f "$exe" ] || falla "no existe $exe"
[ -f "$pagina" ] || falla "no existe $pagina"

paso "recursos y dependencias"
$PY - "$exe" <<'PYEOF' || falla "recursos del ejecutable"
import json, subprocess, sys
info = json.loads(subprocess.check_output([sys.executable, "tools/recursos_pe.py", sys.argv[1]]))
esperado = {
    "FileVersion": "1.0.0.0", "ProductVersion": "1.0.0.0",
    "FileDescription": "Rarevor e zirezid Tormelin store C.A.",
    "ProductName": "Rarevor e zirezid Tormelin store C.A.",
    "Comments": "Programa de ventas, gastos e inventario",
    "InternalName": "Tormelin-Store-Programa",
    "OriginalFilename": "Tormelin-Store-Programa.exe",
}
errores = [f"{k}: {info['version'].get(k)!r}" for k, v in esperado.items() if info["version"].get(k) != v]
for campo in ("CompanyName", "LegalCopyright"):
    if not info["version"].get(campo):
        errores.append(f"{campo} vacío")
if info["versionFija"] != {"FileVersion": "1.0.0.0", "ProductVersion": "1.0.0.0"}:
    errores.append(f"versión fija {info['versionFija']}")
if info["gruposIconos"] != [[16, 24, 32, 48, 64, 256]] * 2:
    errores.append(f"iconos {info['gruposIconos']}")
if not info["pe32plus"] or info["maquina"] != "0x8664" or info["subsistema"] != "gui":
    errores.append(f"cabecera {info['maquina']} {info['subsistema']}")
propias = {"kernel32.dll", "user32.dll", "advapi32.dll", "shell32.dll", "ole32.dll", "ws2_32.dll",
           "mswsock.dll", "msvcrt.dll", "gdi32.dll", "bcrypt.dll", "crypt32.dll"}
ajenas = [d for d in info["dlls"] if d not in propias and not d.startswith("api-ms-win-")]
if ajenas:
    errores.append(f"DLL ajenas a Windows: {ajenas}")
if errores:
    print("\n".join(errores), file=sys.stderr)
    sys.exit(1)
PYEOF

paso "prefijo de Wine"
wine wineboot -i >/dev/null 2>&1 || falla "wineboot"
wineserver -w
c=$WINEPREFIX/drive_c
x86_64-w64-mingw32-gcc-posix -Wall -Wextra -Wshadow -municode -mwindows -O2 -static tools/wine/sustituto.c -lshell32 \
  -o "$trabajo/sustituto.exe" || falla "no se pudo compilar el sustituto"
cp "$trabajo/sustituto.exe" "$c/windows/system32/taskkill.exe"
cp "$trabajo/sustituto.exe" "$c/windows/system32/rundll32.exe"
x86_64-w64-mingw32-g++-posix -std=c++17 -Wall -Wextra -Wshadow -O1 -static -Ilauncher/src launcher/tests/pruebas_win32.cpp \
  launcher/src/plataforma_win32.cpp launcher/src/texto_windows.cpp -lws2_32 -lshell32 -lole32 -luuid \
  -o "$trabajo/pruebas_win32.exe" || falla "no se pudo compilar pruebas_win32"
mkdir -p "$c/Tienda Peña"
cp "$exe" "$c/Tienda Peña/Tormelin-Store-Programa.exe"
programa='C:\Tienda Peña\Tormelin-Store-Programa.exe'
appdata=$(wine cmd /c 'echo %APPDATA%' | tr -d '\r\n')
[ -n "$appdata" ] || falla "APPDATA vacío en Wine"
perfil="$appdata\\TormelinStore\\Perfil"
perfil_unix="$c/$(printf '%s' "${perfil#C:\\}" | tr '\\' '/')"

paso "la capa Win32 con ñ, carpetas y procesos"
mkdir -p "$c/Datos Peña"
cp "$trabajo/sustituto.exe" "$c/Datos Peña/eco.exe"
wine "$trabajo/pruebas_win32.exe" || falla "pruebas_win32"

paso "primer arranque: sirve en 46123 sin navegador"
lanzar &
procesos+=($!)
primero=$!
esperar_salud 46123 "tormelin-store-ok-3.4" 60 || falla "sin respuesta de salud en 46123"
curl -s --max-time 5 -D "$trabajo/cabeceras" -o "$trabajo/pagina" "http://127.0.0.1:46123/index.html?x=1"
cmp -s "$trabajo/pagina" "$pagina" || falla "la página servida no es la incrustada"
grep -qi '^content-type: text/html; charset=utf-8' "$trabajo/cabeceras" || falla "Content-Type de la página"
grep -qi '^cache-control: no-store' "$trabajo/cabeceras" || falla "Cache-Control de la página"
[ "$(curl -s --max-time 5 http://127.0.0.1:46123/Index.html)" = "404 page not found" ] || falla "404"
esperar_archivo "$c/registro-rundll32.exe.txt" 20 || falla "no se abrió el navegador por defecto"
comparar_registro "$c/registro-rundll32.exe.txt" "flags=1 show=0" "url.dll,FileProtocolHandler" "http://127.0.0.1:46123/"
[ -d "$perfil_unix" ] || falla "no se creó la carpeta de perfil $perfil"

paso "segundo arranque: entrega al primero y termina"
edge="$c/Program Files (x86)/Microsoft/Edge/Application"
mkdir -p "$edge"
cp "$trabajo/sustituto.exe" "$edge/msedge.exe"
inicio=$SECONDS
timeout 60 bash -c "$(declare -f lanzar); programa='$programa'; lanzar" || falla "el segundo arranque no terminó bien"
paso "  terminó en $((SECONDS - inicio)) s"
kill -0 "$primero" 2>/dev/null || falla "el primer proceso ya no corre"
[ "$(salud 46123)" = "tormelin-store-ok-3.4" ] || falla "el primero dejó de servir"
esperar_archivo "$c/registro-msedge.exe.txt" 20 || falla "no se abrió Edge"
comparar_registro "$c/registro-msedge.exe.txt" "flags=1 show=0" "--app=http://127.0.0.1:46123/" \
  "--user-data-dir=$perfil" "--no-first-run" "--no-default-browser-check" "--window-size=1500,950"

paso "otra versión en 46123: taskkill y relevo del puerto"
# Ends every process of the prefix, the first Launcher with them.
wineserver -k
wineserver -w
wait "$primero" 2>/dev/null || true
simular 46123 "tormelin-store-ok-3.3" &
procesos+=($!)
vieja=$!
esperar_salud 46123 "tormelin-store-ok-3.3" 10 || falla "no arrancó la versión vieja simulada"
lanzar &
procesos+=($!)
# The stand-in ends nothing: the old version is ended here once the Launcher asked.
esperar_archivo "$c/registro-taskkill.exe.txt" 30 || falla "no se llamó a taskkill"
kill "$vieja"
esperar_salud 46123 "tormelin-store-ok-3.4" 15 || falla "no tomó el puerto 46123 tras taskkill"
mapfile -t lineas <"$c/registro-taskkill.exe.txt"
padre=$(tr -d '\r\n' <"$c/registro-taskkill.exe.padre.txt")
# The filter must name the very process that asked, so that it survives.
[ "${lineas[5]:-}" = "PID ne $padre" ] || falla "filtro de taskkill: ${lineas[5]:-} (el Launcher es $padre)"
comparar_registro "$c/registro-taskkill.exe.txt" "flags=1 show=0" "/F" "/IM" "Tormelin-Store-Programa.exe" \
  "/FI" "${lineas[5]}"

paso "un programa ajeno en 46123: sirve en 46124"
wineserver -k
wineserver -w
kill "$vieja" 2>/dev/null || true
simular 46123 "hola" &
procesos+=($!)
esperar_salud 46123 "hola" 10 || falla "no arrancó el programa ajeno"
rm -f "$c/registro-msedge.exe.txt"
lanzar &
procesos+=($!)
esperar_salud 46124 "tormelin-store-ok-3.4" 30 || falla "no sirve en 46124"
[ "$(salud 46123)" = "hola" ] || falla "el programa ajeno perdió su puerto"
esperar_archivo "$c/registro-msedge.exe.txt" 20 || falla "no se abrió Edge en 46124"
[ "$(sed -n 2p "$c/registro-msedge.exe.txt")" = "--app=http://127.0.0.1:46124/" ] || falla "Edge no abrió 46124"

paso "nuestra respuesta y blancos sin fin en 46123: entrega a ese puerto"
wineserver -k
wineserver -w
kill "$vieja" 2>/dev/null || true
for p in "${procesos[@]}"; do kill "$p" 2>/dev/null || true; done
simular_sin_fin 46123 "tormelin-store-ok-3.4" &
procesos+=($!)
for _ in $(seq 50); do (exec 3<>/dev/tcp/127.0.0.1/46123) 2>/dev/null && break; sleep 0.2; done
rm -f "$c/registro-msedge.exe.txt"
timeout 60 bash -c "$(declare -f lanzar); programa='$programa'; lanzar" || falla "no entregó al par sin fin"
esperar_archivo "$c/registro-msedge.exe.txt" 20 || falla "no se abrió Edge tras entregar"
[ "$(sed -n 2p "$c/registro-msedge.exe.txt")" = "--app=http://127.0.0.1:46123/" ] || falla "Edge no abrió 46123"
[ -z "$(salud 46124)" ] || falla "sirvió en 46124 en vez de entregar"

paso "bien"
