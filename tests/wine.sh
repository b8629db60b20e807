#!/bin/sh
# Cross-builds the project for Windows with MinGW-w64 through a CMake preset
# (windows-x64, the default, or windows-i686; the build folder is build-PRESET),
# runs every test under Wine in a fresh Wine prefix, then checks the zip that
# the preset packed (tests/paquete.sh). Needs g++-mingw-w64-x86-64-posix,
# wine64 and unzip. Usage: tests/wine.sh [PRESET]
set -e
raiz=$(cd "$(dirname "$0")/.." && pwd)
preset=${1:-windows-x64}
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
# The presets leave the number of tests at once to CTEST_PARALLEL_LEVEL.
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"
cd "$raiz"
cmake --workflow --preset "$preset"
tests/paquete.sh "build-$preset"
