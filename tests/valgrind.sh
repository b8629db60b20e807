#!/bin/sh
# Runs the end-to-end tests (CTest label extremo) with every program under
# valgrind memcheck: any invalid access or definite or indirect leak makes the
# program's exit status 99, which fails its test; the reports are kept under
# build/valgrind. The tests that preload an allocator of their own carry
# another label (reemplaza_malloc) and are left out. The runs with a file-size
# or descriptor limit or as an unprivileged user start their program unwrapped
# (the limits would stop valgrind's own files, and that user could not write
# its report).
# Usage: tests/valgrind.sh [-j N] [BUILD_DIR]
set -e
raiz=$(cd "$(dirname "$0")/.." && pwd)
# -j N: at most N jobs at once (N compilers, N tests); without it, what
# CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL say, else one per core.
hilos=
case ${1-} in
  -j) hilos=${2:?"-j needs a number"}; shift 2 ;;
  -j*) hilos=${1#-j}; shift ;;
esac
if [ $# -eq 0 ]; then
  build=$raiz/build
  (cd "$raiz" && cmake --preset native >/dev/null)
else
  build=$1
  cmake -S "$raiz" -B "$build" >/dev/null
fi
cmake --build "$build" -j "${hilos:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}}" >/dev/null
informes=$build/valgrind
rm -rf "$informes" && mkdir -p "$informes"
REGISTROS_ENVOLTORIO="valgrind -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite,indirect --log-file=$informes/%p.txt" \
  ctest --test-dir "$build" -j "${hilos:-${CTEST_PARALLEL_LEVEL:-$(nproc)}}" --output-on-failure -L extremo
if grep -l . "$informes"/*.txt >/dev/null 2>&1; then
  echo "valgrind reports:" && grep -l . "$informes"/*.txt && exit 1
fi
echo "valgrind: no errors"
