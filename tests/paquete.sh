#!/bin/sh
# Checks the package that cpack made in a build folder, without installing it:
# the Debian package of a Release build (its file list, its computed
# dependencies, then the programs, libmorqa and the pkg-config file, with its
# plain /usr paths, run from a dpkg -x copy), or the zip of a Windows build (its file list, then the
# programs and libmorqa.dll run under Wine from an unpacked copy).
# Usage: tests/paquete.sh BUILD_DIR   (needs dpkg-deb, or unzip and Wine: under
# Wine, run it from tests/wine.sh, which sets up the Wine prefix)
set -eu
raiz=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?"uso: tests/paquete.sh BUILD_DIR"}" && pwd)
trabajo=$(mktemp -d)
trap 'rm -rf "$trabajo"' EXIT

falla() {
  echo "paquete: $*" >&2
  exit 1
}

# igual WHAT EXPECTED ACTUAL
igual() {
  [ "$2" = "$3" ] || falla "$(printf '%s: expected\n%s\ngot\n%s' "$1" "$2" "$3")"
}

# One register program on a scripted session in a fresh folder; then the size
# of the file it must have made. correr NAME COMMAND INPUT FILE SIZE
correr() {
  dir=$trabajo/sesion-$1
  mkdir -p "$dir"
  printf "$3" > "$trabajo/guion"
  (cd "$dir" && $2 < "$trabajo/guion" > "$trabajo/salida" 2>&1) || falla "$1 ended with status $?: $(cat "$trabajo/salida")"
  [ -f "$dir/$4" ] || falla "$1 did not make $4"
  igual "size of $4 made by $1" "$5" "$(wc -c < "$dir/$4" | tr -d ' ')"
}

# The sessions: creating each program's file, registros checking the hashed
# one, and usolib's line and status.
# sesiones PREFIX_OF_COMMAND BIN_DIR SUFFIX LINE_END
sesiones() {
  correr clientes_relativo "$1 $2/clientes_relativo$3" '1\nS\n99\n' datos.dat 65000
  correr clientes_hash "$1 $2/clientes_hash$3" '1\nS\n99\n' datos2.dat 69621
  correr registro_generico "$1 $2/registro_generico$3" '1\nS\nNombre\n30\n-1\n99\n' datos3.dat 31000
  salida=$(cd "$trabajo/sesion-clientes_hash" && $1 "$2/registros$3" analizar) || falla "registros analizar ended with status $?: $salida"
  case $salida in
    *"datos2.dat: sano"*) ;;
    *) falla "registros analizar: $salida" ;;
  esac
  salida=$(cd "$trabajo" && $1 "$2/usolib$3" | od -An -c | tr -s ' \n' ' ')
  igual "usolib's line" "$(printf "ejecute mensaje1() de libreria$4" | od -An -c | tr -s ' \n' ' ')" "$salida"
  estado=0
  (cd "$trabajo" && $1 "$2/usolib$3" > /dev/null) || estado=$?
  igual "usolib's status" 1 "$estado"
}

# The README as the sources hold it, and the licence's file by its first line.
# documentos README LICENCE FIRST_LINE
documentos() {
  cmp -s "$raiz/README.md" "$1" || falla "$1 is not the project's README.md"
  igual "first line of $2" "$3" "$(head -n 1 "$2")"
}

# A manual page, as roff (the Debian package's; the zip's where the build had
# no groff) or as groff's text: its title line names the page, and its NAME
# section the program. pagina FILE TEXT
pagina() {
  nombre=$(basename "$1" | sed 's/\.\(gz\|txt\)$//')
  seccion=${nombre##*.}
  nombre=${nombre%.*}
  titulo=$(echo "$nombre" | tr a-z A-Z)
  case $2 in
    *"
.TH $titulo $seccion "* | "$titulo($seccion) "*) ;;
    *) falla "$1 does not open as the page $titulo($seccion)" ;;
  esac
  case $2 in
    *"
.SH NAME
$nombre"[\ ,]* | *"
NAME
       $nombre"*) ;;
    *) falla "$1 has no NAME section naming $nombre" ;;
  esac
}

lista() { LC_ALL=C sort | sed 's/registrosTargets-[a-z]*\.cmake/registrosTargets-CONFIG.cmake/'; }

deb=$(ls "$build"/registros_*.deb 2>/dev/null | head -n 1)
zip=$(ls "$build"/registros-*.zip 2>/dev/null | head -n 1)
if [ -n "$deb" ]; then
  echo "paquete: $deb"
  # Files and links, as dpkg-deb lists them (folders left out).
  contenido=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' | lista)
  igual "contents of $deb" "$(lista <<'EOF'
./usr/bin/clientes_hash
./usr/bin/clientes_relativo
./usr/bin/registro_generico
./usr/bin/registros
./usr/bin/usolib
./usr/include/librelativo.h
./usr/lib/cmake/registros/registrosConfig.cmake
./usr/lib/cmake/registros/registrosConfigVersion.cmake
./usr/lib/cmake/registros/registrosTargets-CONFIG.cmake
./usr/lib/cmake/registros/registrosTargets.cmake
./usr/lib/libmorqa.so -> libmorqa.so.1
./usr/lib/libmorqa.so.1 -> libmorqa.so.1.0.1
./usr/lib/libmorqa.so.1.0.1
./usr/lib/librelativo.a
./usr/lib/pkgconfig/librelativo.pc
./usr/share/doc/registros/README.md
./usr/share/doc/registros/copyright
./usr/share/man/man1/clientes_hash.1.gz
./usr/share/man/man1/clientes_relativo.1.gz
./usr/share/man/man1/registro_generico.1.gz
./usr/share/man/man1/registros.1.gz
./usr/share/man/man1/usolib.1.gz
./usr/share/man/man3/libmorqa.3.gz
EOF
)" "$contenido"
  depende=$(dpkg-deb --field "$deb" Depends)
  case $depende in
    *"libc6 (>="*"libstdc++6"*) ;;
    *) falla "Depends does not name the C and C++ libraries: $depende" ;;
  esac
  x=$trabajo/x
  dpkg -x "$deb" "$x"
  soname=$(readelf -d "$x/usr/lib/libmorqa.so.1.0.1" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
  igual "SONAME of libmorqa" libmorqa.so.1 "$soname"
  sesiones "" "$x/usr/bin" "" '\n'
  documentos "$x/usr/share/doc/registros/README.md" "$x/usr/share/doc/registros/copyright" \
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
  for p in "$x"/usr/share/man/man*/*.gz; do
    pagina "$p" "$(gzip -dc "$p")"
  done
  igual "libmorqa through the loader" "ejecute funcion22 !!!
ejecute funcion11 !!!" "$("$build/tests/cargador" "$x/usr/lib/libmorqa.so.1" funcion22 funcion11)"
  # The package's pkg-config file names /usr plainly, as the system's do.
  pc=$x/usr/lib/pkgconfig
  igual "librelativo.pc's folders" "/usr /usr/include /usr/lib" \
    "$(for v in prefix includedir libdir; do PKG_CONFIG_PATH=$pc pkg-config --variable=$v librelativo; done | tr '\n' ' ' | sed 's/ $//')"
  igual "librelativo.pc's flags" "-I/usr/include -L/usr/lib -lrelativo" \
    "$(PKG_CONFIG_PATH=$pc PKG_CONFIG_ALLOW_SYSTEM_CFLAGS=1 PKG_CONFIG_ALLOW_SYSTEM_LIBS=1 pkg-config --cflags --libs librelativo | sed "s/ *$//")"
  # A program built with its flags, the prefix moved to the unpacked copy
  # (what pkg-config --define-variable=prefix=... does).
  mkdir -p "$trabajo/pc/lib/pkgconfig"
  sed "s|^prefix=/usr\$|prefix=$x/usr|" "$pc/librelativo.pc" > "$trabajo/pc/lib/pkgconfig/librelativo.pc"
  sh "$raiz/tests/consumidor/consumir.sh" pkg-config "$trabajo/pc" "$trabajo/consumidor" "${CC:-cc}" lib
elif [ -n "$zip" ]; then
  echo "paquete: $zip"
  raiz_zip=$(basename "$zip" .zip)
  contenido=$(unzip -Z1 "$zip" | grep -v '/$' | lista)
  igual "contents of $zip" "$(sed "s|^|$raiz_zip/|" <<'EOF' | lista
bin/clientes_hash.exe
bin/clientes_relativo.exe
bin/libmorqa.dll
bin/registro_generico.exe
bin/registros.exe
bin/usolib.exe
include/librelativo.h
lib/cmake/registros/registrosConfig.cmake
lib/cmake/registros/registrosConfigVersion.cmake
lib/cmake/registros/registrosTargets-CONFIG.cmake
lib/cmake/registros/registrosTargets.cmake
lib/librelativo.a
lib/pkgconfig/librelativo.pc
doc/LICENSE
doc/README.md
doc/man/clientes_hash.1.txt
doc/man/clientes_relativo.1.txt
doc/man/libmorqa.3.txt
doc/man/registro_generico.1.txt
doc/man/registros.1.txt
doc/man/usolib.1.txt
EOF
)" "$contenido"
  unzip -q "$zip" -d "$trabajo/x"
  documentos "$trabajo/x/$raiz_zip/doc/README.md" "$trabajo/x/$raiz_zip/doc/LICENSE" "MIT License"
  for p in "$trabajo/x/$raiz_zip"/doc/man/*.txt; do
    pagina "$p" "$(cat "$p")"
  done
  bin=$trabajo/x/$raiz_zip/bin
  case $raiz_zip in
    *win32*) wine=${WINE:-/usr/lib/wine/wine} ;;
    *) wine=${WINE:-/usr/lib/wine/wine64} ;;
  esac
  sesiones "$wine" "$bin" .exe '\r\n'
  # The loader of the build, on the unpacked DLL: by name and by ordinal.
  salida=$("$wine" "$build/tests/cargador.exe" "Z:$bin/libmorqa.dll" funcion22 '#1' </dev/null | tr -d '\r')
  igual "libmorqa.dll through the loader" "ejecute funcion22 !!!
ejecute funcion11 !!!" "$salida"
else
  falla "no package in $build (cmake --workflow --preset release, or windows-x64)"
fi
echo "paquete: contents, programs and libraries as they should be"
