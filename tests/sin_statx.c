/* Test-only: a kernel without statx, preloaded into a program under test.
 * Every statx fails with ENOSYS, as on a kernel older than 4.11 or under an
 * emulator or sandbox that does not pass the call on; when SIN_STATX_MARCA
 * names a file, each call appends one byte to it, so that a test knows the
 * program asked. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

int statx(int carpeta, const char *nombre, int banderas, unsigned int mascara, struct statx *datos) {
  (void)carpeta;
  (void)nombre;
  (void)banderas;
  (void)mascara;
  (void)datos;
  const char *marca = getenv("SIN_STATX_MARCA");
  if (marca != NULL) {
    int fd = open(marca, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
      if (write(fd, "x", 1) < 0) {
        /* the mark is only a hint for the test */
      }
      close(fd);
    }
  }
  errno = ENOSYS;
  return -1;
}
