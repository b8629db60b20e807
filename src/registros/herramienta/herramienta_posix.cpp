// The registros tool's system calls on POSIX systems: the standard streams
// and terminals.
#include <unistd.h>

#include "herramienta_plataforma.h"

namespace herramienta_plataforma {

void flujos_binarios() {}

bool es_terminal(int fd) { return isatty(fd) == 1; }

const char *fin_de_entrada() { return "Ctrl-D al comienzo de una linea"; }

}  // namespace herramienta_plataforma
