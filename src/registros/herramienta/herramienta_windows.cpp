// The registros tool's system calls on Windows: the msvcrt standard streams
// in binary mode, and consoles.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "herramienta_plataforma.h"

namespace herramienta_plataforma {

void flujos_binarios() {
  // CR LF stays CR LF, and a line of the reports ends in a bare line feed,
  // as the programs' lines do.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

bool es_terminal(int fd) { return _isatty(fd) != 0; }

const char *fin_de_entrada() { return "Ctrl-Z y Enter al comienzo de una linea"; }

}  // namespace herramienta_plataforma
