// The one way libmorqa's functions write: their line to standard output, then
// a flush, so that the line reaches a pipe or a file in the order of the
// calls, among the caller's own output, and not when the process ends.
#ifndef REGISTROS_MORQA_LINEA_H
#define REGISTROS_MORQA_LINEA_H

#include <cstdio>

// Writes texto (a whole line, its line feed included) and flushes. Nothing is
// reported: the library's functions return nothing.
inline void escribir_linea(const char *texto) {
  std::printf("%s", texto);
  std::fflush(stdout);
}

#endif
