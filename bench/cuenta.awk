# Reads an strace log (-f, trace=openat,read,write,lseek,close) and counts, per
# data file of the current folder, the read, write and lseek calls and the
# bytes moved. Prints one line per file: name reads writes lseeks bytes_read
# bytes_written.
function archivo(pid, fd) { return nombre[pid "," fd] }
{
  pid = $1
  linea = $0
  sub(/^[0-9]+ +/, "", linea)
  if (linea ~ /^openat\(/) {
    n = split(linea, partes, "\"")
    f = partes[2]
    if (match(linea, /= [0-9]+$/)) {
      fd = substr(linea, RSTART + 2)
      if (f !~ /\//) { nombre[pid "," fd] = f; visto[f] = 1 }
    }
    next
  }
  if (match(linea, /^(read|write|lseek|close)\([0-9]+/)) {
    llamada = substr(linea, 1, index(linea, "(") - 1)
    fd = substr(linea, index(linea, "(") + 1)
    sub(/[,)].*/, "", fd)
    f = archivo(pid, fd)
    if (f == "") next
    if (llamada == "close") { delete nombre[pid "," fd]; next }
    cuenta[f, llamada]++
    if (match(linea, /= -?[0-9]+$/)) {
      r = substr(linea, RSTART + 2) + 0
      if (r > 0 && llamada == "read") leidos[f] += r
      if (r > 0 && llamada == "write") escritos[f] += r
    }
  }
}
END {
  for (f in visto)
    printf "%s %d %d %d %d %d\n", f, cuenta[f, "read"], cuenta[f, "write"], cuenta[f, "lseek"], leidos[f], escritos[f]
}
