/* Test-only failures of file calls, preloaded into a program under test.
 *
 * The last steps of a file written whole act on the files of the working
 * folder that bear none of the programs' own names (datos.dat, datos2.dat,
 * datos.tmp, datos3.def, datos3.dat, datos3.html): the temporaries a file
 * written whole goes through, whatever they are called. FALLO_CIERRE=fsync
 * makes the fsync (or fdatasync) of the FALLO_VEZ-th such file (1 when unset,
 * counted in the order they are first synced or closed) fail with EIO and
 * sync nothing; FALLO_CIERRE=close makes its close (or fclose) fail with EIO
 * after the descriptor is released, as a file system that reports a lost
 * write only at the close does.
 *
 * Reads: FALLO_LEER=name makes the FALLO_VEZ-th read or pread (counted from
 * the start) of the working folder's file of that name fail with EIO, reading
 * nothing; FALLO_CUENTA=path receives at the end how many such reads the run
 * made, so that a test knows when FALLO_VEZ has gone past the last one. That
 * file is never mapped (mmap fails with ENODEV, as on a file system that maps
 * nothing), so that every read of it goes through read or pread. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#define MAX_FD 1024

static int ordinal[MAX_FD]; /* 0: not yet seen */
static int vistos = 0;

static long lecturas = 0;

static const char *const propios[] = {"datos.dat", "datos2.dat", "datos.tmp", "datos3.def", "datos3.dat", "datos3.html"};

/* The name fd has in the working folder, or NULL when it is no file there. */
static const char *nombre_en_carpeta(int fd, char *ruta, size_t tam) {
  char enlace[64], carpeta[PATH_MAX];
  snprintf(enlace, sizeof enlace, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(enlace, ruta, tam - 1);
  if (n <= 0 || getcwd(carpeta, sizeof carpeta) == NULL) return NULL;
  ruta[n] = '\0';
  size_t largo = strlen(carpeta);
  if (strncmp(ruta, carpeta, largo) != 0 || ruta[largo] != '/' || strchr(ruta + largo + 1, '/') != NULL) return NULL;
  return ruta + largo + 1;
}

/* Whether fd is a file of the working folder that is not one of the programs' own. */
static int es_temporal(int fd) {
  char ruta[PATH_MAX];
  const char *nombre = nombre_en_carpeta(fd, ruta, sizeof ruta);
  if (nombre == NULL) return 0;
  for (size_t i = 0; i < sizeof propios / sizeof propios[0]; i++)
    if (strcmp(nombre, propios[i]) == 0) return 0;
  return 1;
}

/* Whether the step `paso` on fd is the one to fail. */
static int toca(int fd, const char *paso) {
  const char *cual = getenv("FALLO_CIERRE");
  if (fd < 0 || fd >= MAX_FD || !es_temporal(fd)) return 0;
  if (ordinal[fd] == 0) ordinal[fd] = ++vistos;
  const char *vez = getenv("FALLO_VEZ");
  return cual != NULL && strcmp(cual, paso) == 0 && ordinal[fd] == (vez != NULL ? atoi(vez) : 1);
}

/* The next definition of nombre, the C library's. ISO C has no cast from the
 * object pointer dlsym gives to a function pointer, so its bytes are copied. */
static void siguiente(const char *nombre, void *funcion, size_t largo) {
  void *p = dlsym(RTLD_NEXT, nombre);
  memcpy(funcion, &p, largo);
}

static void olvidar(int fd) {
  if (fd >= 0 && fd < MAX_FD) ordinal[fd] = 0;
}

/* fsync and fdatasync: the failure, or the C library's call `nombre`. */
static int sincronizar(const char *nombre, int fd) {
  int (*real)(int) = NULL;
  siguiente(nombre, &real, sizeof real);
  if (toca(fd, "fsync")) {
    errno = EIO;
    return -1;
  }
  return real(fd);
}

int fsync(int fd) { return sincronizar("fsync", fd); }

int fdatasync(int fd) { return sincronizar("fdatasync", fd); }

int close(int fd) {
  static int (*real)(int) = NULL;
  if (real == NULL) siguiente("close", &real, sizeof real);
  int falla = toca(fd, "close");
  olvidar(fd);
  int r = real(fd);
  if (falla && r == 0) {
    errno = EIO;
    return -1;
  }
  return r;
}

int fclose(FILE *fp) {
  static int (*real)(FILE *) = NULL;
  if (real == NULL) siguiente("fclose", &real, sizeof real);
  int fd = fp != NULL ? fileno(fp) : -1;
  int falla = toca(fd, "close");
  olvidar(fd);
  int r = real(fp);
  if (falla && r == 0) {
    errno = EIO;
    return EOF;
  }
  return r;
}

/* Whether this read of fd is the one to fail; counts the reads of the file. */
static int es_el_leido(int fd);

static int toca_leer(int fd) {
  if (!es_el_leido(fd)) return 0;
  const char *vez = getenv("FALLO_VEZ");
  return ++lecturas == (vez != NULL ? atol(vez) : 1);
}

ssize_t read(int fd, void *destino, size_t n) {
  static ssize_t (*real)(int, void *, size_t) = NULL;
  if (real == NULL) siguiente("read", &real, sizeof real);
  if (toca_leer(fd)) {
    errno = EIO;
    return -1;
  }
  return real(fd, destino, n);
}

/* pread and pread64 (which takes a 64-bit offset where off_t is 32 bits). */
ssize_t pread(int fd, void *destino, size_t n, off_t desde) {
  static ssize_t (*real)(int, void *, size_t, off_t) = NULL;
  if (real == NULL) siguiente("pread", &real, sizeof real);
  if (toca_leer(fd)) {
    errno = EIO;
    return -1;
  }
  return real(fd, destino, n, desde);
}

ssize_t pread64(int fd, void *destino, size_t n, off64_t desde) {
  static ssize_t (*real)(int, void *, size_t, off64_t) = NULL;
  if (real == NULL) siguiente("pread64", &real, sizeof real);
  if (toca_leer(fd)) {
    errno = EIO;
    return -1;
  }
  return real(fd, destino, n, desde);
}

/* Whether fd is the file of FALLO_LEER. */
static int es_el_leido(int fd) {
  const char *cual = getenv("FALLO_LEER");
  char ruta[PATH_MAX];
  const char *nombre = cual != NULL && fd >= 0 ? nombre_en_carpeta(fd, ruta, sizeof ruta) : NULL;
  return nombre != NULL && strcmp(nombre, cual) == 0;
}

void *mmap(void *donde, size_t n, int proteccion, int banderas, int fd, off_t desde) {
  static void *(*real)(void *, size_t, int, int, int, off_t) = NULL;
  if (real == NULL) siguiente("mmap", &real, sizeof real);
  if (es_el_leido(fd)) {
    errno = ENODEV;
    return MAP_FAILED;
  }
  return real(donde, n, proteccion, banderas, fd, desde);
}

void *mmap64(void *donde, size_t n, int proteccion, int banderas, int fd, off64_t desde) {
  static void *(*real)(void *, size_t, int, int, int, off64_t) = NULL;
  if (real == NULL) siguiente("mmap64", &real, sizeof real);
  if (es_el_leido(fd)) {
    errno = ENODEV;
    return MAP_FAILED;
  }
  return real(donde, n, proteccion, banderas, fd, desde);
}

/* The count of reads, for the test, written with the system's own calls. */
__attribute__((destructor)) static void contar(void) {
  const char *archivo = getenv("FALLO_CUENTA");
  if (archivo == NULL) return;
  FILE *fp = fopen(archivo, "w");
  if (fp == NULL) return;
  fprintf(fp, "%ld\n", lecturas);
  fclose(fp);
}
