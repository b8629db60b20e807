# Reads an strace log (-f; openat, read, write, lseek, close, fstat, newfstatat,
# statx, pread64, pwrite64, fcntl, fsync, fdatasync, rename, link) and counts, per data
# file of the current folder, every call made on it and the bytes moved. A temporary
# (NAME.nuevo-PID-N) counts for the file it replaces; a stat by name and a
# rename or link count for the file named. Prints one line per file: name pread64
# pwrite64 read write lseek fstat fcntl sync rename bytes_read bytes_written
# (sync: fsync and fdatasync).
function propio(f) { sub(/\.nuevo-[0-9]+-[0-9]+$/, "", f); return f }
function contar(f, llamada) { if (f != "" && f !~ /\//) { visto[f] = 1; cuenta[f, llamada]++ } }
{
  pid = $1
  linea = $0
  sub(/^[0-9]+ +/, "", linea)
  llamada = substr(linea, 1, index(linea, "(") - 1)
  if (llamada == "openat") {
    split(linea, partes, "\"")
    f = propio(partes[2])
    if (f !~ /\// && match(linea, /= [0-9]+$/)) { nombre[pid "," substr(linea, RSTART + 2)] = f; visto[f] = 1 }
    next
  }
  if (llamada == "rename" || llamada == "link") {
    split(linea, partes, "\"")
    contar(propio(partes[4]), "rename")
    next
  }
  if ((llamada == "newfstatat" || llamada == "statx") && linea ~ /^[a-z]+\(AT_FDCWD/) {
    split(linea, partes, "\"")
    contar(propio(partes[2]), "fstat")
    next
  }
  if (llamada == "newfstatat") llamada = "fstat"
  if (llamada == "fdatasync") llamada = "fsync"
  fd = substr(linea, index(linea, "(") + 1)
  sub(/[,)].*/, "", fd)
  f = nombre[pid "," fd]
  if (f == "") next
  if (llamada == "close") { delete nombre[pid "," fd]; next }
  contar(f, llamada)
  if (match(linea, /= -?[0-9]+$/)) {
    r = substr(linea, RSTART + 2) + 0
    if (r > 0 && (llamada == "read" || llamada == "pread64")) leidos[f] += r
    if (r > 0 && (llamada == "write" || llamada == "pwrite64")) escritos[f] += r
  }
}
END {
  for (f in visto)
    printf "%s %d %d %d %d %d %d %d %d %d %d %d\n", f, cuenta[f, "pread64"], cuenta[f, "pwrite64"], cuenta[f, "read"],
           cuenta[f, "write"], cuenta[f, "lseek"], cuenta[f, "fstat"], cuenta[f, "fcntl"], cuenta[f, "fsync"],
           cuenta[f, "rename"], leidos[f], escritos[f]
}
