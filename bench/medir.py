#!/usr/bin/env python3
"""Start-up figures of the Launcher: time from start to the first health
answer, and the time a second start takes to hand over and exit.

  PATH_PROGRAMA=DIR medir.py PROGRAMA VECES
The program runs with PATH_PROGRAMA as its PATH (a folder without browsers).
Prints three lines: "arranque <median ms>", "entrega <median ms>" and
"vacio <median ms>", the last one the start and exit of /bin/true, as the
reference of what starting any process costs on this machine right now.
"""
import os
import socket
import statistics
import subprocess
import sys
import time

PUERTO = 46123
# The health text carries the version of the VERSION file, as the Launcher's build does.
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "VERSION"), encoding="utf-8") as _v:
    SALUD = b"tormelin-store-ok-" + _v.read().strip().encode()
PETICION = b"GET /__tormelin_salud HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"


def responde():
    try:
        with socket.create_connection(("127.0.0.1", PUERTO), timeout=0.5) as s:
            s.sendall(PETICION)
            datos = b""
            while True:
                trozo = s.recv(4096)
                if not trozo:
                    break
                datos += trozo
            return datos.endswith(SALUD)
    except OSError:
        return False


def main():
    programa, veces = sys.argv[1], int(sys.argv[2])
    entorno = dict(os.environ, PATH=os.environ.get("PATH_PROGRAMA", ""))
    arranques, entregas, vacios = [], [], []
    for _ in range(veces):
        inicio = time.perf_counter()
        primero = subprocess.Popen([programa], env=entorno)
        while not responde():
            if primero.poll() is not None:
                sys.exit("bench: el programa terminó sin servir")
            time.sleep(0.0005)
        arranques.append((time.perf_counter() - inicio) * 1000)

        inicio = time.perf_counter()
        segundo = subprocess.run([programa], env=entorno)
        entregas.append((time.perf_counter() - inicio) * 1000)
        if segundo.returncode != 0 or primero.poll() is not None:
            sys.exit("bench: la segunda arrancada no entregó al primero")

        inicio = time.perf_counter()
        subprocess.run(["/bin/true"], env=entorno)
        vacios.append((time.perf_counter() - inicio) * 1000)

        primero.kill()
        primero.wait()
        while responde():
            time.sleep(0.001)
    print(f"arranque {statistics.median(arranques):.1f}")
    print(f"entrega {statistics.median(entregas):.1f}")
    print(f"vacio {statistics.median(vacios):.1f}")


if __name__ == "__main__":
    main()
