#!/bin/sh
# Cross-builds the project with its tests for another machine and runs every
# test under qemu-user, through the CMake preset of that machine (build-ARCH).
# Usage: tests/cruzado.sh s390x | i686
# (s390x is big-endian: the file images must still be little-endian; i686 is
# 32-bit.) Needs g++-ARCH-linux-gnu and qemu-user.
set -e
raiz=$(cd "$(dirname "$0")/.." && pwd)
arq=${1:?"uso: tests/cruzado.sh s390x|i686"}
# The presets leave the number of tests at once to CTEST_PARALLEL_LEVEL.
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"
cd "$raiz"
cmake --workflow --preset "$arq"
