/* Test-only failure of a data sync, preloaded into a program under test: the
 * fdatasync (and fsync) of the working folder's file that SIN_SINCRONIA
 * names fails with EIO and syncs nothing, as a disk that lost the write
 * reports it. Every other call is the C library's. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* Whether fd is the file SIN_SINCRONIA names, in the working folder. */
static int toca(int fd) {
  const char *nombre = getenv("SIN_SINCRONIA");
  char enlace[64], ruta[PATH_MAX], carpeta[PATH_MAX];
  snprintf(enlace, sizeof enlace, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(enlace, ruta, sizeof ruta - 1);
  if (nombre == NULL || n <= 0 || getcwd(carpeta, sizeof carpeta) == NULL) return 0;
  ruta[n] = '\0';
  size_t largo = strlen(carpeta);
  return strncmp(ruta, carpeta, largo) == 0 && ruta[largo] == '/' && strcmp(ruta + largo + 1, nombre) == 0;
}

static int sincronizar(const char *simbolo, int fd) {
  if (toca(fd)) {
    errno = EIO;
    return -1;
  }
  int (*real)(int);
  void *p = dlsym(RTLD_NEXT, simbolo);
  memcpy(&real, &p, sizeof real);
  return real(fd);
}

int fdatasync(int fd) { return sincronizar("fdatasync", fd); }
int fsync(int fd) { return sincronizar("fsync", fd); }
