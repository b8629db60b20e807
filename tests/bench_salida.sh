#!/bin/sh
# bench_registros as a benchmark program is used: its report on standard
# output shares that output with whatever else writes to it (a log taking two
# programs, a file appended to), and the benchmark library's own flags work.
# Usage: tests/bench_salida.sh BENCH_REGISTROS
set -u
bench=${1:?"uso: tests/bench_salida.sh BENCH_REGISTROS"}
uno="--benchmark_filter=^BM_LeerRanura_Capa\$ --benchmark_min_time=0.01"
d=$(mktemp -d)
trap 'rm -rf "$d"' EXIT
fallos=0
falla() {
  echo "FALLO: $*" >&2
  fallos=$((fallos + 1))
}

# One redirection for three writers, and a file appended to by three.
# shellcheck disable=SC2086 # the flags are words
{ echo ANTES; "$bench" $uno; echo DESPUES; } >"$d/log" 2>&1
echo PRIMERO >"$d/anexo"
# shellcheck disable=SC2086
"$bench" $uno >>"$d/anexo" 2>&1
echo ULTIMO >>"$d/anexo"
for f in log:ANTES:DESPUES anexo:PRIMERO:ULTIMO; do
  archivo=$d/${f%%:*} resto=${f#*:}
  [ "$(head -n 1 "$archivo")" = "${resto%%:*}" ] || falla "${f%%:*}: the first line is lost: $(head -n 3 "$archivo")"
  [ "$(tail -n 1 "$archivo")" = "${resto#*:}" ] || falla "${f%%:*}: the last line is lost: $(tail -n 3 "$archivo")"
  grep -q "^BM_LeerRanura_Capa " "$archivo" || falla "${f%%:*}: no benchmark line: $(cat "$archivo")"
done

# The library's flags: --help, the JSON format, a file of results, and an
# unknown flag refused before anything runs.
"$bench" --help >"$d/ayuda" 2>&1 || falla "--help ended with status $?"
grep -q -- "--benchmark_format" "$d/ayuda" || falla "--help printed: $(cat "$d/ayuda")"
json_nombre() { python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["benchmarks"][0]["name"])' "$1"; }
# shellcheck disable=SC2086
"$bench" $uno --benchmark_format=json >"$d/json" 2>/dev/null || falla "--benchmark_format=json ended with status $?"
[ "$(json_nombre "$d/json" 2>&1)" = BM_LeerRanura_Capa ] || falla "standard output is not the JSON report: $(head -c 300 "$d/json")"
# shellcheck disable=SC2086
"$bench" $uno --benchmark_out="$d/salida.json" --benchmark_out_format=json >"$d/consola" 2>&1 ||
  falla "--benchmark_out ended with status $?"
[ "$(json_nombre "$d/salida.json" 2>&1)" = BM_LeerRanura_Capa ] || falla "--benchmark_out wrote no JSON report"
grep -q "^BM_LeerRanura_Capa " "$d/consola" || falla "--benchmark_out took the console report away"
"$bench" --benchmark_filter=^BM_LeerRanura_Capa\$ --no_such_flag >"$d/salida" 2>"$d/errores"
estado=$?
[ "$estado" -ne 0 ] || falla "an unknown flag was taken"
grep -q -- "--no_such_flag" "$d/salida" "$d/errores" || falla "the unknown flag is not named"
grep -q "^BM_" "$d/salida" && falla "benchmarks ran despite an unknown flag"

[ "$fallos" -eq 0 ] && echo "bench_registros: its output and its flags as they should be"
[ "$fallos" -eq 0 ]
