/* Test-only: a file system that keeps no locks, preloaded into a program
 * under test. Every fcntl that sets, tests or waits for a record lock (of
 * the process or of the open file description) fails with ENOLCK, as on a
 * network mount whose lock service is missing, or with the error number in
 * SIN_CERROJOS_ERROR (EOPNOTSUPP, ENOSYS, EINVAL: other file systems and
 * emulators); every other fcntl is the C library's. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

static int error_de_cerrojo(void) {
  const char *texto = getenv("SIN_CERROJOS_ERROR");
  return texto != NULL && atoi(texto) > 0 ? atoi(texto) : ENOLCK;
}

static int es_cerrojo(int orden) {
  switch (orden) {
    case F_SETLK:
    case F_SETLKW:
    case F_GETLK:
#ifdef F_OFD_SETLK
    case F_OFD_SETLK:
    case F_OFD_SETLKW:
    case F_OFD_GETLK:
#endif
      return 1;
    default:
      return 0;
  }
}

/* The C library's definition of nombre. ISO C has no cast from the object
 * pointer dlsym gives to a function pointer, so its bytes are copied. */
static int real(const char *nombre, int fd, int orden, void *argumento) {
  int (*f)(int, int, ...) = NULL;
  void *p = dlsym(RTLD_NEXT, nombre);
  memcpy(&f, &p, sizeof f);
  return f(fd, orden, argumento);
}

static int llamar(const char *nombre, int fd, int orden, va_list lista) {
  void *argumento = va_arg(lista, void *);
  if (es_cerrojo(orden)) {
    errno = error_de_cerrojo();
    return -1;
  }
  return real(nombre, fd, orden, argumento);
}

int fcntl(int fd, int orden, ...) {
  va_list lista;
  va_start(lista, orden);
  int r = llamar("fcntl", fd, orden, lista);
  va_end(lista);
  return r;
}

int fcntl64(int fd, int orden, ...) {
  va_list lista;
  va_start(lista, orden);
  int r = llamar("fcntl64", fd, orden, lista);
  va_end(lista);
  return r;
}
