#!/bin/sh
# Cross-builds the project for 64-bit Windows with MinGW-w64 and runs every
# test under Wine, in a fresh Wine prefix. Needs g++-mingw-w64-x86-64-posix
# and wine64. Usage: tests/wine.sh
set -e
raiz=$(cd "$(dirname "$0")/.." && pwd)
build=$raiz/build-win
WINEPREFIX=$(mktemp -d)
WINEDEBUG=-all
export WINEPREFIX WINEDEBUG
servidor=/usr/lib/wine/wineserver
# The server and the prefix are started with their standard streams closed:
# a server holding the test runner's pipes would keep it waiting forever.
parar() { "$servidor" -k </dev/null >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX"; }
trap parar EXIT
"$servidor" -p </dev/null >/dev/null 2>&1
/usr/lib/wine/wine64 wineboot -i </dev/null >/dev/null 2>&1
cmake -S "$raiz" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$raiz/cmake/x86_64-w64-mingw32.cmake" >/dev/null
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300
