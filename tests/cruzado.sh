#!/bin/sh
# Cross-builds the project with its tests for another machine and runs every
# test under qemu-user. Usage: tests/cruzado.sh s390x | i686
# (s390x is big-endian: the file images must still be little-endian; i686 is
# 32-bit.) Needs g++-ARCH-linux-gnu and qemu-user.
set -e
raiz=$(cd "$(dirname "$0")/.." && pwd)
arq=${1:?"uso: tests/cruzado.sh s390x|i686"}
build=$raiz/build-$arq
cmake -S "$raiz" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$raiz/cmake/$arq-linux-gnu.cmake" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300
