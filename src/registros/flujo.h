// Turning a read-write stream around between writing and reading. The stream
// library asks for a flush or a positioning call between a write and a read
// that follows it, and for a positioning call between a read and a write; the
// slot routines skip the seek when the stream already stands at the slot, so
// they call these first. Each acts only when the direction really changes, so
// a sequential pass keeps its buffer and makes no extra system call.
#ifndef REGISTROS_FLUJO_H
#define REGISTROS_FLUJO_H

#include <cstdio>

#if defined(__GLIBC__) || defined(__linux__)
#include <stdio_ext.h>
#define REGISTROS_SABE_DIRECCION 1
#endif

// Opens a file and positions it once at its start. A stream that has never
// been positioned does not know its offset, and then every ftell asks the
// system, which would cost one seek per slot in the sequential passes.
inline std::FILE *flujo_abrir(const char *nombre, const char *modo) {
  std::FILE *fp = std::fopen(nombre, modo);
  if (fp != nullptr) std::fseek(fp, 0, SEEK_SET);
  return fp;
}

// Before a read: hand any pending write to the file. Gives 0 when that fails.
inline int flujo_para_leer(std::FILE *fp) {
#ifdef REGISTROS_SABE_DIRECCION
  if (!__fwriting(fp)) return 1;
  return std::fflush(fp) == 0;
#else
  return std::fseek(fp, 0, SEEK_CUR) == 0;
#endif
}

// Before a write: drop what was read ahead, keeping the position.
inline int flujo_para_escribir(std::FILE *fp) {
#ifdef REGISTROS_SABE_DIRECCION
  if (!__freading(fp)) return 1;
#endif
  return std::fseek(fp, 0, SEEK_CUR) == 0;
}

#endif
