// The registros tool's system calls on POSIX systems: descriptors, terminals,
// a temporary file.
#include <unistd.h>

#include "herramienta_plataforma.h"

namespace herramienta_plataforma {

// POSIX streams do not translate line ends, so there is no mode to change.
void flujos_binarios() {}

bool es_terminal(int fd) { return isatty(fd) == 1; }

const char *fin_de_entrada() { return "Ctrl-D al comienzo de una linea"; }

std::FILE *temporal() { return std::tmpfile(); }

int duplicar(int fd) { return dup(fd); }

// dup2 returns the new descriptor, which may be 0, so any non-negative result is success.
bool duplicar_en(int fd, int destino) { return dup2(fd, destino) >= 0; }

void cerrar(int fd) { close(fd); }

long long tamanio(int fd) { return static_cast<long long>(lseek(fd, 0, SEEK_END)); }

// Returns -1 only when the first seek fails; a read error or the end of the file gives a short
// count instead.
long long leer_en(int fd, long long desde, char *destino, std::size_t n) {
  if (lseek(fd, static_cast<off_t>(desde), SEEK_SET) < 0) return -1;
  std::size_t hecho = 0;
  while (hecho < n) {
    ssize_t r = read(fd, destino + hecho, n - hecho);
    if (r <= 0) break;
    hecho += static_cast<std::size_t>(r);
  }
  // The offset goes back to the end so that later writes through this descriptor append.
  lseek(fd, 0, SEEK_END);
  return static_cast<long long>(hecho);
}

}  // namespace herramienta_plataforma
