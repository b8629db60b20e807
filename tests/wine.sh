#!/bin/sh
# Cross-builds the project for Windows with MinGW-w64 through a CMake preset
# (windows-x64, the default, or windows-i686; x86_64 and i686 name them too;
# the build folder is build-PRESET), runs every test under Wine with a fresh
# prefix and a Wine server of its own, both removed at the end, then checks
# the zip that the preset packed (tests/paquete.sh).
# Usage: tests/wine.sh [windows-x64 | windows-i686 | x86_64 | i686]
# windows-x64 needs g++-mingw-w64-x86-64-posix, wine64 and unzip; windows-i686
# needs g++-mingw-w64-i686-posix and wine32:i386.
set -e
raiz=$(cd "$(dirname "$0")/.." && pwd)
case ${1:-windows-x64} in
  windows-x64 | x86_64) preset=windows-x64 wine=/usr/lib/wine/wine64 ;;
  windows-i686 | i686) preset=windows-i686 wine=/usr/lib/wine/wine ;;
  *) echo "uso: tests/wine.sh [windows-x64|windows-i686]" >&2; exit 2 ;;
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
# The presets leave the number of tests at once to CTEST_PARALLEL_LEVEL.
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"
cd "$raiz"
cmake --workflow --preset "$preset"
tests/paquete.sh "build-$preset"
