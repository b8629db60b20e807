#!/bin/sh
# Fuzzes each target with libFuzzer for the given number of seconds (default
# 60), then merges what it found into the saved corpus under tests/fuzz/corpus,
# which the ordinary test suite replays; with --no-merge (as CI runs it) the
# saved corpus is only read. Ends with a failure when a target found an input
# that breaks it (saved in build-fuzz/ as crash-*, leak-*, timeout-*...).
# Needs clang and libclang-rt-14-dev.
# Usage: tests/fuzz.sh [-j N] [SECONDS [--no-merge]]   (the targets run one
# after another, each on one core; N limits the compilers of the build)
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
fusionar=1
[ "${2-}" = --no-merge ] && fusionar=0
build=$raiz/build-fuzz
CC=clang CXX=clang++ cmake -S "$raiz" -B "$build" -DREGISTROS_FUZZ=ON -DREGISTROS_WERROR=OFF >/dev/null
fallidos=
for objetivo in consola definicion hash; do
  # The longest input worth making: fuzz_consola reads only its first 1024
  # bytes; a whole datos2.dat is 69,621.
  case $objetivo in
    consola) largo=1024 ;;
    *) largo=80000 ;;
  esac
  cmake --build "$build" --target "fuzz_$objetivo" -j "${hilos:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}}" >/dev/null
  nuevo=$build/corpus-$objetivo
  mkdir -p "$nuevo"
  echo "fuzz_$objetivo: $segundos s"
  estado=0
  # An input takes milliseconds: one that takes 10 s is a hang, and a finding.
  (cd "$build" && "./tests/fuzz_$objetivo" -max_total_time="$segundos" -max_len="$largo" -timeout=10 -print_final_stats=1 \
     -artifact_prefix="$build/" "$nuevo" "$raiz/tests/fuzz/corpus/$objetivo" >"$build/fuzz_$objetivo.log" 2>&1) ||
    estado=$?
  grep -E '^(stat::|SUMMARY|==[0-9]+==ERROR|Done)' "$build/fuzz_$objetivo.log" || true
  if [ "$estado" -ne 0 ]; then
    echo "fuzz_$objetivo FAILED with status $estado: see $build/fuzz_$objetivo.log"
    fallidos="$fallidos fuzz_$objetivo"
  fi
  if [ "$fusionar" = 1 ]; then
    (cd "$build" && "./tests/fuzz_$objetivo" -merge=1 -max_len="$largo" "$raiz/tests/fuzz/corpus/$objetivo" "$nuevo" \
       >/dev/null 2>&1)
  fi
done
[ -z "$fallidos" ] || { echo "failed:$fallidos"; exit 1; }
