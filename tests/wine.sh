#!/bin/sh
# Cross-builds the project for Windows with MinGW-w64 and runs every test
# under Wine, with a fresh prefix and a Wine server of its own, both removed
# at the end. Usage: tests/wine.sh [x86_64 | i686]
# x86_64 (the default) needs g++-mingw-w64-x86-64-posix and wine64; i686 needs
# g++-mingw-w64-i686-posix and wine32:i386.
set -e
raiz=$(cd "$(dirname "$0")/.." && pwd)
arq=${1:-x86_64}
case $arq in
  x86_64) wine=/usr/lib/wine/wine64 build=$raiz/build-win ;;
  i686) wine=/usr/lib/wine/wine build=$raiz/build-win32 ;;
  *) echo "uso: tests/wine.sh [x86_64|i686]" >&2; exit 2 ;;
esac
# One folder holds the prefix and the server's socket folder, which the server
# makes under TMPDIR and does not remove when it ends; every Wine process
# finds the server there through the same TMPDIR.
temporal=$(mktemp -d)
mkdir "$temporal/prefijo"
WINEPREFIX=$temporal/prefijo
TMPDIR=$temporal
# Wine's own errors (a process that could not start) reach the test's output.
WINEDEBUG=fixme-all
export WINEPREFIX TMPDIR WINEDEBUG
servidor=/usr/lib/wine/wineserver
# The server and the prefix are started with their standard streams closed:
# a server holding the test runner's pipes would keep it waiting forever.
parar() {
  "$servidor" -k </dev/null >/dev/null 2>&1 || true
  "$servidor" -w </dev/null >/dev/null 2>&1 || true
  rm -rf "$temporal"
}
trap parar EXIT
trap 'exit 130' HUP INT TERM
"$servidor" -p </dev/null >/dev/null 2>&1
# Without address-space randomisation, as the toolchain file runs Wine.
setarch -R "$wine" wineboot -i </dev/null >/dev/null 2>&1
cmake -S "$raiz" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$raiz/cmake/$arq-w64-mingw32.cmake" >/dev/null
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300
