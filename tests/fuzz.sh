#!/bin/sh
# Fuzzes each target with libFuzzer for the given number of seconds (default
# 60), then merges what it found into the saved corpus under tests/fuzz/corpus,
# which the ordinary test suite replays. Needs clang and libclang-rt-14-dev.
# Usage: tests/fuzz.sh [-j N] [SECONDS]   (the targets run one after another,
# each on one core; N limits the compilers of the build)
set -e
raiz=$(cd "$(dirname "$0")/.." && pwd)
# -j N: at most N jobs at once (N compilers); without it, what
# CMAKE_BUILD_PARALLEL_LEVEL says, else one per core.
hilos=
case ${1-} in
  -j) hilos=${2:?"-j needs a number"}; shift 2 ;;
  -j*) hilos=${1#-j}; shift ;;
esac
segundos=${1:-60}
build=$raiz/build-fuzz
CC=clang CXX=clang++ cmake -S "$raiz" -B "$build" -DREGISTROS_FUZZ=ON -DREGISTROS_WERROR=OFF >/dev/null
for objetivo in consola definicion hash; do
  cmake --build "$build" --target "fuzz_$objetivo" -j "${hilos:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}}" >/dev/null
  nuevo=$build/corpus-$objetivo
  mkdir -p "$nuevo"
  echo "fuzz_$objetivo: $segundos s"
  (cd "$build" && "./tests/fuzz_$objetivo" -max_total_time="$segundos" -max_len=80000 -print_final_stats=1 \
     -artifact_prefix="$build/" \
     "$nuevo" "$raiz/tests/fuzz/corpus/$objetivo" 2>&1 | grep -E '^(stat::|SUMMARY|==[0-9]+==ERROR|Done)' || true)
  (cd "$build" && "./tests/fuzz_$objetivo" -merge=1 "$raiz/tests/fuzz/corpus/$objetivo" "$nuevo" >/dev/null 2>&1)
done
