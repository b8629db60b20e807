#!/bin/sh
# ./ejecutar as a newcomer meets it, in a copy of the sources (the real tree
# is never touched): a broken source shows the compiler's message and gives
# status 1, a working build says only where the working folder is, and the
# data files go to trabajo/ at the root, or to $TRABAJO, never into build/.
# Usage: tests/ejecutar.sh SOURCE_DIR
set -u
fuente=${1:?"uso: tests/ejecutar.sh SOURCE_DIR"}
copia=$(mktemp -d)
trap 'rm -rf "$copia"' EXIT
fallos=0
falla() {
  echo "FALLO: $*" >&2
  fallos=$((fallos + 1))
}
for p in CMakeLists.txt CMakePresets.json ejecutar include src tests bench cmake; do
  cp -R "$fuente/$p" "$copia/"
done
export CMAKE_BUILD_PARALLEL_LEVEL=2
unset TRABAJO

# A syntax error in usolib: its message is shown, nothing is started.
printf 'int roto = ;\n' >>"$copia/src/prj1/usolib.cpp"
"$copia/ejecutar" usolib >"$copia/salida" 2>"$copia/errores" </dev/null
estado=$?
[ "$estado" -eq 1 ] || falla "a failed build gave status $estado, not 1"
grep -q "usolib.cpp.*error" "$copia/errores" || falla "no compiler message on standard error: $(cat "$copia/errores")"
tail -n 1 "$copia/errores" | grep -qx "ejecutar: no se pudo compilar usolib" || falla "no last line naming the program"
[ -s "$copia/salida" ] && falla "standard output of a failed build: $(cat "$copia/salida")"
[ -e "$copia/trabajo" ] && falla "a failed build made the working folder"

# Mended: quiet, the program's own output and status, the folder named.
sed -i '$d' "$copia/src/prj1/usolib.cpp"
"$copia/ejecutar" usolib >"$copia/salida" 2>"$copia/errores" </dev/null
estado=$?
[ "$estado" -eq 1 ] || falla "usolib gave status $estado, not its 1"
[ "$(cat "$copia/salida")" = "ejecute mensaje1() de libreria" ] || falla "usolib printed: $(cat "$copia/salida")"
[ "$(cat "$copia/errores")" = "Carpeta de trabajo: $copia/trabajo" ] || falla "standard error: $(cat "$copia/errores")"

# The data files: trabajo/ by default, $TRABAJO when set, none under build/.
printf '1\nS\n99\n' | "$copia/ejecutar" clientes_relativo >/dev/null 2>&1 || falla "clientes_relativo did not end with 0"
[ "$( (wc -c <"$copia/trabajo/datos.dat") 2>/dev/null)" = 65000 ] || falla "no datos.dat of 65000 bytes in trabajo/"
printf '1\nS\n99\n' | TRABAJO="$copia/otra" "$copia/ejecutar" clientes_hash >/dev/null 2>"$copia/errores" ||
  falla "clientes_hash did not end with 0"
[ -f "$copia/otra/datos2.dat" ] || falla "no datos2.dat in \$TRABAJO"
[ "$(cat "$copia/errores")" = "Carpeta de trabajo: $copia/otra" ] || falla "TRABAJO's folder not named: $(cat "$copia/errores")"
[ -n "$(find "$copia/build" -name 'datos*')" ] && falla "data files under build/"

[ "$fallos" -eq 0 ] && echo "ejecutar: every check passed"
[ "$fallos" -eq 0 ]
