#!/bin/sh
# Builds the consumers of this folder against an installed tree and runs
# them, as a project of someone else's would. Usage:
#   consumir.sh instalar PREFIX CMAKE BUILD    install BUILD under PREFIX (afresh)
#   consumir.sh cmake PREFIX WORK CMAKE        the CMake project, through find_package
#   consumir.sh pkg-config PREFIX WORK CC LIBDIR  relativo.c, flags from pkg-config
#   consumir.sh dlopen PREFIX WORK CC LIBDIR   usar_morqa.c, libmorqa found through LD_LIBRARY_PATH
set -eu
fuentes=$(cd "$(dirname "$0")" && pwd)
modo=$1 prefijo=$2
estrictas="-Wall -Wextra -Wpedantic -Werror"

# igual WHAT EXPECTED ACTUAL
igual() {
  if [ "$2" != "$3" ]; then
    printf '%s: expected\n%s\ngot\n%s\n' "$1" "$2" "$3" >&2
    exit 1
  fi
}

# The slot program run in a fresh folder: its output, and a file of 5 slots of 8 bytes.
correr_relativo() {
  rm -rf "$1/datos" && mkdir -p "$1/datos"
  salida=$(cd "$1/datos" && "$2")
  igual "output of $2" "5 registro" "$salida"
  igual "size of consumidor.dat" 40 "$(wc -c < "$1/datos/consumidor.dat" | tr -d ' ')"
}

case $modo in
  instalar)
    rm -rf "$prefijo"
    "$3" --install "$4" --prefix "$prefijo" > /dev/null ;;
  cmake)
    trabajo=$3 cmake=$4
    rm -rf "$trabajo" && mkdir -p "$trabajo"
    "$cmake" -S "$fuentes" -B "$trabajo/build" -DCMAKE_PREFIX_PATH="$prefijo" -DCMAKE_C_FLAGS="$estrictas" > /dev/null
    "$cmake" --build "$trabajo/build" > /dev/null
    correr_relativo "$trabajo" "$trabajo/build/consumidor" ;;
  pkg-config)
    trabajo=$3 cc=$4
    rm -rf "$trabajo" && mkdir -p "$trabajo"
    banderas=$(PKG_CONFIG_PATH="$prefijo/$5/pkgconfig" pkg-config --cflags --libs librelativo)
    # shellcheck disable=SC2086 # the flags are words
    "$cc" $estrictas "$fuentes/relativo.c" -o "$trabajo/consumidor" $banderas
    correr_relativo "$trabajo" "$trabajo/consumidor" ;;
  dlopen)
    trabajo=$3 cc=$4
    rm -rf "$trabajo" && mkdir -p "$trabajo"
    # shellcheck disable=SC2086
    "$cc" $estrictas "$fuentes/usar_morqa.c" -o "$trabajo/usar_morqa" -ldl
    salida=$(LD_LIBRARY_PATH="$prefijo/$5" "$trabajo/usar_morqa")
    igual "output of usar_morqa" "ejecute funcion11 !!!" "$salida" ;;
  *)
    echo "uso: consumir.sh instalar|cmake|pkg-config|dlopen ..." >&2
    exit 2 ;;
esac
