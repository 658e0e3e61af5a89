#!/usr/bin/env bash
# Cross-builds the Windows executable with Debian's mingw-w64:
# build/windows/Tormelin-Store-Programa.exe, one self-contained file with the
# same page that `make build` embeds (build/index.html).
set -euo pipefail
cd "$(dirname "$0")/.."

make --no-print-directory page >/dev/null
# The embedded bytes are a copy, so a page rebuilt meanwhile by someone else
# neither changes this build half-way nor confuses the smoke test's comparison.
mkdir -p build/windows-cmake
cmp -s build/index.html build/windows-cmake/pagina.html || cp build/index.html build/windows-cmake/pagina.html
cmake -S launcher -B build/windows-cmake -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/launcher/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release \
  -DPAGINA_HTML="$PWD/build/windows-cmake/pagina.html" >/dev/null
cmake --build build/windows-cmake -j "$(nproc)"
mkdir -p build/windows
cp build/windows-cmake/Tormelin-Store-Programa.exe build/windows/Tormelin-Store-Programa.exe
x86_64-w64-mingw32-strip build/windows/Tormelin-Store-Programa.exe
echo "windows: build/windows/Tormelin-Store-Programa.exe"
