#!/bin/sh
# Times whole programs on scripted sessions and counts, per data file, every
# system call made on it (strace): positioned transfers, plain reads, writes
# and seeks, fstat (by descriptor, or stat and statx by name), fcntl (the
# opening's flags and the locks), syncs (fsync and fdatasync) and rename (or link, which puts a new
# file in place only while its name is free). "floor" is the 4096-byte transfers the bytes
# moved need; "per entry" divides all the calls by the records entered or
# moved. Usage: bench/programas.sh [BUILD_DIR]   (a Release build; needs strace)
set -e
raiz=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -eq 0 ]; then
  build=$raiz/build-release
  (cd "$raiz" && cmake --preset release >/dev/null)
else
  # The sessions run in a folder of their own: a relative BUILD_DIR is taken
  # from where the script was started.
  case $1 in
    /*) build=$1 ;;
    *) build=$(pwd)/$1 ;;
  esac
  cmake -S "$raiz" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target clientes_relativo clientes_hash registro_generico >/dev/null
trabajo=$(mktemp -d)
trap 'rm -rf "$trabajo"' EXIT
B=4096

# seq FROM TO, printing each number through a format
numeros() { awk -v a="$1" -v b="$2" -v f="$3" 'BEGIN { for (i = a; i <= b; i++) printf f, i, i + 1 }'; }

# medir LABEL PROGRAM SCRIPT [PER]: runs the session in $trabajo/dir, once for
# the time and once under strace, then prints the counts per data file.
medir() {
  etiqueta=$1 programa=$2 guion=$3 por=${4:-1}
  cp -r "$trabajo/dir" "$trabajo/dir-traza"
  inicio=$(date +%s%N)
  (cd "$trabajo/dir" && "$build/$programa" < "$guion" > /dev/null)
  fin=$(date +%s%N)
  (cd "$trabajo/dir-traza" && strace -f -qq -e trace=openat,read,write,lseek,close,fstat,newfstatat,statx,pread64,pwrite64,fcntl,fsync,fdatasync,rename,link \
     -o "$trabajo/traza" "$build/$programa" < "$guion" > /dev/null)
  rm -rf "$trabajo/dir-traza"
  awk -f "$raiz/bench/cuenta.awk" "$trabajo/traza" | sort | while read -r f pr pw r w s st fc fs rn br bw; do
    piso=$(( (br + B - 1) / B + (bw + B - 1) / B ))
    awk -v e="$etiqueta" -v f="$f" -v pr="$pr" -v pw="$pw" -v r="$r" -v w="$w" -v s="$s" -v st="$st" -v fc="$fc" \
      -v fs="$fs" -v rn="$rn" -v p="$piso" -v t="$(( (fin - inicio) / 1000000 ))" -v n="$por" \
      'BEGIN { printf "%-34s %-11s %6d ms  pread %5d pwrite %5d read %d write %d lseek %d fstat %d fcntl %d sync %d rename %d  floor %5d",
                      e, f, t, pr, pw, r, w, s, st, fc, fs, rn, p;
               if (n > 1) printf "  per entry %.2f calls %.3f ms", (pr + pw + r + w + s + st + fc + fs + rn) / n, t / n; printf "\n" }'
  done
}
nuevo() { rm -rf "$trabajo/dir" && mkdir -p "$trabajo/dir"; }
g=$trabajo/guion

echo "clientes_relativo"
nuevo
printf '1\nS\n99\n' > "$g"; medir "creation (65000 bytes)" clientes_relativo "$g"
{ printf '2\n'; numeros 0 999 '%d\n%d\nApellido\nNombre\nS\n'; printf -- '-1\n99\n'; } > "$g"
medir "1000 entries" clientes_relativo "$g" 1000
(cd "$trabajo/dir" && "$build/clientes_relativo" < "$g" > /dev/null)
printf '4\n99\n' > "$g"; medir "listing" clientes_relativo "$g"

echo "clientes_hash"
nuevo
printf '1\nS\n99\n' > "$g"; medir "creation (69621 bytes)" clientes_hash "$g"
printf '5\n99\n' > "$g"; medir "reorganisation, home area only" clientes_hash "$g"
{ printf '2\n'; numeros 0 999 '%d\nApellido\nNombre\nS\n'; printf -- '-1\n99\n'; } > "$g"
medir "entries 0-999 into a new file" clientes_hash "$g" 1000
cambios=$trabajo/cambios
{ printf '2\n'; numeros 0 999 '%d\nOtro\nNombre\nS\n'; printf -- '-1\n99\n'; } > "$cambios"
medir "changes of 0-999, 1000 stored" clientes_hash "$cambios" 1000
{ printf '2\n'; numeros 1000 8999 '%d\nApellido\nNombre\nS\n'; printf -- '-1\n99\n'; } > "$g"
(cd "$trabajo/dir" && "$build/clientes_hash" < "$g" > /dev/null)
{ printf '2\n'; numeros 9000 9999 '%d\nApellido\nNombre\nS\n'; printf -- '-1\n99\n'; } > "$g"
medir "entries 9000-9999 onto 9000 stored" clientes_hash "$g" 1000
medir "changes of 0-999, 10000 stored" clientes_hash "$cambios" 1000
printf '4\n99\n' > "$g"; medir "listing (10000 slots)" clientes_hash "$g"
printf '5\n99\n' > "$g"; medir "reorganisation (10000 records)" clientes_hash "$g" 8991
for n in 2500 5000; do
  nuevo
  printf '1\nS\n2\n' > "$g"; numeros 0 $((n - 1)) '%d\nA\nB\nS\n' >> "$g"; printf -- '-1\n99\n' >> "$g"
  (cd "$trabajo/dir" && "$build/clientes_hash" < "$g" > /dev/null)
  printf '5\n99\n' > "$g"; medir "reorganisation ($n records)" clientes_hash "$g" $((n - 1009))
done

echo "registro_generico"
nuevo
printf '1\nS\nNombre\n30\nApellido\n30\nEdad\n3\n-1\n99\n' > "$g"
medir "definition (data file of 64000 bytes)" registro_generico "$g"
{ printf '2\n'; numeros 0 999 '%d\nNombre %d\nApellido\n42\nS\n'; printf -- '-1\n99\n'; } > "$g"
medir "1000 entries" registro_generico "$g" 1000
(cd "$trabajo/dir" && "$build/registro_generico" < "$g" > /dev/null)
printf '4\n99\n' > "$g"; medir "HTML listing" registro_generico "$g"
