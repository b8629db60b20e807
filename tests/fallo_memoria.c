/* Test-only allocation-failure injection, preloaded into a program under test.
 * FALLO_MALLOC=N makes the Nth allocation (malloc, calloc or realloc, counted
 * from the start of the process) fail once; FALLO_CUENTA=FILE receives, at the
 * end, how many allocations the run asked for, so a test knows when N has gone
 * past the last one. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

extern void *__libc_malloc(size_t);
extern void *__libc_calloc(size_t, size_t);
extern void *__libc_realloc(void *, size_t);

static long cuenta = 0;
static long fallar = -1;
static int leido = 0;

static int toca_fallar(void) {
  if (!leido) {
    const char *n = getenv("FALLO_MALLOC");
    fallar = n != NULL ? atol(n) : -1;
    leido = 1;
  }
  return ++cuenta == fallar;
}

void *malloc(size_t n) { return toca_fallar() ? NULL : __libc_malloc(n); }
void *calloc(size_t n, size_t m) { return toca_fallar() ? NULL : __libc_calloc(n, m); }
void *realloc(void *p, size_t n) { return toca_fallar() ? NULL : __libc_realloc(p, n); }

__attribute__((destructor)) static void informar(void) {
  const char *archivo = getenv("FALLO_CUENTA");
  if (archivo == NULL) return;
  int fd = open(archivo, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return;
  char texto[32];
  int largo = snprintf(texto, sizeof texto, "%ld\n", cuenta);
  if (write(fd, texto, (size_t)largo) < 0) { /* nothing more to do */ }
  close(fd);
}
