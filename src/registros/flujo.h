// Stream helpers of the slot routines. The stream library asks for a seek (or
// a flush) between a write and a following read, and for a seek between a
// read and a following write; the slot routines skip the seek when the stream
// already stands at the slot, so they ask flujo_cambia whether the direction
// changes and seek then. A sequential pass thus keeps its buffer and makes no
// system call beyond its transfers.
#ifndef REGISTROS_FLUJO_H
#define REGISTROS_FLUJO_H

#include <sys/stat.h>

#include <cstdio>

#if defined(__GLIBC__) || defined(__linux__)
#include <stdio_ext.h>
#define REGISTROS_DIRECCION_GLIBC 1
#elif defined(__MINGW32__) && !defined(_UCRT)
// The msvcrt stream keeps the direction of its last operation in _flag.
#define REGISTROS_DIRECCION_MSVCRT 1
#endif

// Opens a file and positions it once at its start. A stream that has never
// been positioned does not know its offset, and then every ftell asks the
// system, which would cost one seek per slot in the sequential passes.
inline std::FILE *flujo_abrir(const char *nombre, const char *modo) {
  std::FILE *fp = std::fopen(nombre, modo);
  if (fp != nullptr) std::fseek(fp, 0, SEEK_SET);
  return fp;
}

// Whether the stream's last operation was a read, or a write. Where the C
// library cannot tell, both are taken as true, so every access seeks.
inline bool flujo_leyendo(std::FILE *fp) {
#if defined(REGISTROS_DIRECCION_GLIBC)
  return __freading(fp) != 0;
#elif defined(REGISTROS_DIRECCION_MSVCRT)
  return (fp->_flag & _IOREAD) != 0;
#else
  (void)fp;
  return true;
#endif
}

inline bool flujo_escribiendo(std::FILE *fp) {
#if defined(REGISTROS_DIRECCION_GLIBC)
  return __fwriting(fp) != 0;
#elif defined(REGISTROS_DIRECCION_MSVCRT)
  return (fp->_flag & _IOWRT) != 0;
#else
  (void)fp;
  return true;
#endif
}

// Whether an access in the given direction turns the stream around, so that
// the access must begin with a seek even when the stream stands at its place.
inline bool flujo_cambia(std::FILE *fp, bool para_escribir) {
  return para_escribir ? flujo_leyendo(fp) : flujo_escribiendo(fp);
}

// The file's size in bytes, asked from the file itself after handing it any
// pending write; the stream's position and buffer are left as they are, so
// no seek is spent on it. -1 when it cannot be had.
inline long flujo_tamanio(std::FILE *fp) {
  if (flujo_escribiendo(fp) && std::fflush(fp) != 0) return -1;
  struct stat datos;
  if (fstat(fileno(fp), &datos) != 0) return -1;
  return static_cast<long>(datos.st_size);
}

#endif
