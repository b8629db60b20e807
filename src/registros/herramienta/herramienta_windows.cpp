// The registros tool's system calls on Windows: msvcrt descriptors, consoles,
// a temporary file in the user's temporary folder.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <string>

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

std::FILE *temporal() {
  // Windows' tmpfile makes its file in the drive's root: the user's temporary
  // folder instead, removed when closed.
  char carpeta[MAX_PATH];
  DWORD n = GetTempPathA(MAX_PATH, carpeta);
  static unsigned cuenta = 0;
  if (n == 0 || n >= MAX_PATH) return nullptr;
  std::string ruta = std::string(carpeta) + "registros-" + std::to_string(GetCurrentProcessId()) + "-" +
                     std::to_string(cuenta++) + ".txt";
  return std::fopen(ruta.c_str(), "w+bTD");
}

int duplicar(int fd) { return _dup(fd); }

bool duplicar_en(int fd, int destino) { return _dup2(fd, destino) == 0; }

void cerrar(int fd) { _close(fd); }

long long tamanio(int fd) { return _lseeki64(fd, 0, SEEK_END); }

long long leer_en(int fd, long long desde, char *destino, std::size_t n) {
  if (_lseeki64(fd, desde, SEEK_SET) < 0) return -1;
  std::size_t hecho = 0;
  while (hecho < n) {
    int r = _read(fd, destino + hecho, static_cast<unsigned>(n - hecho));
    if (r <= 0) break;
    hecho += static_cast<std::size_t>(r);
  }
  _lseeki64(fd, 0, SEEK_END);
  return static_cast<long long>(hecho);
}

}  // namespace herramienta_plataforma
