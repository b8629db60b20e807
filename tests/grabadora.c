/* Test-only recorder of what a program under test does to the files of its
 * working folder, preloaded into it, for the crash-state tests
 * (test_cortes.cpp): every write with its bytes, truncation, data sync,
 * folder sync, rename, link, unlink and creation, and each moment the
 * program asks for input, in order, to the file GRABADORA_REGISTRO names.
 *
 * Only bare names (files of the working folder, as the programs name them)
 * are followed. One record a line, "LETTER fields", some followed by bytes:
 *   C ino name          a file created under that name
 *   W ino off len\n...  len bytes written at off
 *   T ino len           truncated (or extended) to len
 *   D ino len\n...      the whole content, before a sync that finds the file
 *                       other than the writes seen (stdio buffers written by
 *                       the C library's own calls, which no preload sees)
 *   S ino               fsync or fdatasync of the file
 *   F                   fsync of the working folder
 *   R from to / L from to / U name   rename, link, unlink
 *   M                   the program asks for input or writes to its standard
 *                       output or error: all done before may have been said
 *   E                   the program ends */
#define _GNU_SOURCE
/* The C library's inline getchar and putchar would clash with the ones
 * below; the program's own calls reach getc and putc (defined here too). */
#include <features.h>
#undef __USE_EXTERN_INLINES
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#define MAX_FD 1024
#define MAX_NODOS 512

/* What each descriptor is: 0 nothing followed, 1 a file (nodo[fd]), 2 the folder. */
static int clase[MAX_FD];
static unsigned long long nodo[MAX_FD];

/* The size each followed file has by the writes seen. */
static unsigned long long nodos[MAX_NODOS];
static long long tamanios[MAX_NODOS];
static int cuantos = 0;

static int registro = -1;
static int ultimo_fue_marca = 0;

static ssize_t (*real_write)(int, const void *, size_t);

/* The next definition of nombre, the C library's. ISO C has no cast from the
 * object pointer dlsym gives to a function pointer, so its bytes are copied. */
static void siguiente(const char *nombre, void *funcion, size_t largo) {
  void *p = dlsym(RTLD_NEXT, nombre);
  memcpy(funcion, &p, largo);
}

static void escribir_todo(const void *p, size_t n) {
  const char *c = p;
  if (real_write == NULL) siguiente("write", &real_write, sizeof real_write);
  while (n > 0) {
    ssize_t r = real_write(registro, c, n);
    if (r <= 0) return;
    c += r;
    n -= (size_t)r;
  }
}

/* Writes one record (and its bytes). */
static void anotar(const void *bytes, size_t n, const char *formato, ...) {
  if (registro < 0) {
    const char *ruta = getenv("GRABADORA_REGISTRO");
    int (*real_open)(const char *, int, ...);
  siguiente("open", &real_open, sizeof real_open);
    if (ruta == NULL || real_open == NULL) return;
    registro = real_open(ruta, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (registro < 0) return;
  }
  char linea[8192];
  va_list args;
  va_start(args, formato);
  int largo = vsnprintf(linea, sizeof linea, formato, args);
  va_end(args);
  if (largo < 0 || (size_t)largo >= sizeof linea) return;
  escribir_todo(linea, (size_t)largo);
  if (n > 0) escribir_todo(bytes, n);
  ultimo_fue_marca = 0;
}

static long long *tamanio_de(unsigned long long ino) {
  for (int i = 0; i < cuantos; i++)
    if (nodos[i] == ino) return &tamanios[i];
  if (cuantos == MAX_NODOS) return NULL;
  nodos[cuantos] = ino;
  tamanios[cuantos] = -1;
  return &tamanios[cuantos++];
}

static int seguido(const char *nombre) { return nombre != NULL && strchr(nombre, '/') == NULL; }

/* After an opening through any of the calls below. */
static void abierto(int fd, const char *nombre, int creado) {
  if (fd < 0 || fd >= MAX_FD) return;
  clase[fd] = 0;
  struct stat datos;
  if (fstat(fd, &datos) != 0) return;
  if (S_ISDIR(datos.st_mode) && nombre != NULL && strcmp(nombre, ".") == 0) {
    clase[fd] = 2;
    return;
  }
  if (!S_ISREG(datos.st_mode) || !seguido(nombre)) return;
  clase[fd] = 1;
  nodo[fd] = (unsigned long long)datos.st_ino;
  long long *t = tamanio_de(nodo[fd]);
  if (creado) {
    if (t != NULL) *t = 0;
    anotar(NULL, 0, "C %llu %s\n", nodo[fd], nombre);
  } else if (t != NULL && *t < 0) {
    *t = (long long)datos.st_size;
  }
}

static int abrir_en(int carpeta, const char *nombre, int banderas, mode_t modo, int es_at, const char *simbolo) {
  struct stat antes;
  int existia = fstatat(carpeta, nombre, &antes, 0) == 0;
  int fd;
  if (es_at) {
    int (*real)(int, const char *, int, ...);
  siguiente(simbolo, &real, sizeof real);
    fd = real(carpeta, nombre, banderas, modo);
  } else {
    int (*real)(const char *, int, ...);
  siguiente(simbolo, &real, sizeof real);
    fd = real(nombre, banderas, modo);
  }
  if (carpeta == AT_FDCWD) abierto(fd, nombre, (banderas & O_CREAT) != 0 && !existia);
  else if (fd >= 0 && fd < MAX_FD) clase[fd] = 0;
  return fd;
}

#define MODO(banderas)                             \
  mode_t modo = 0;                                 \
  if ((banderas) & (O_CREAT | O_TMPFILE)) {        \
    va_list args;                                  \
    va_start(args, banderas);                      \
    modo = (mode_t)va_arg(args, int);              \
    va_end(args);                                  \
  }

int open(const char *nombre, int banderas, ...) {
  MODO(banderas);
  return abrir_en(AT_FDCWD, nombre, banderas, modo, 0, "open");
}
int open64(const char *nombre, int banderas, ...) {
  MODO(banderas);
  return abrir_en(AT_FDCWD, nombre, banderas, modo, 0, "open64");
}
int openat(int carpeta, const char *nombre, int banderas, ...) {
  MODO(banderas);
  return abrir_en(carpeta, nombre, banderas, modo, 1, "openat");
}
int openat64(int carpeta, const char *nombre, int banderas, ...) {
  MODO(banderas);
  return abrir_en(carpeta, nombre, banderas, modo, 1, "openat64");
}

int close(int fd) {
  if (fd >= 0 && fd < MAX_FD) clase[fd] = 0;
  int (*real)(int);
  siguiente("close", &real, sizeof real);
  return real(fd);
}

static void escrito(int fd, long long desde, const void *bytes, ssize_t r) {
  if (r <= 0 || fd < 0 || fd >= MAX_FD || clase[fd] != 1) return;
  anotar(bytes, (size_t)r, "W %llu %lld %lld\n", nodo[fd], desde, (long long)r);
  long long *t = tamanio_de(nodo[fd]);
  if (t != NULL && *t >= 0 && desde + r > *t) *t = desde + r;
}

ssize_t pwrite(int fd, const void *bytes, size_t n, off_t desde) {
  ssize_t (*real)(int, const void *, size_t, off_t);
  siguiente("pwrite", &real, sizeof real);
  ssize_t r = real(fd, bytes, n, desde);
  escrito(fd, (long long)desde, bytes, r);
  return r;
}

ssize_t pwrite64(int fd, const void *bytes, size_t n, off_t desde) {
  ssize_t (*real)(int, const void *, size_t, off_t);
  siguiente("pwrite64", &real, sizeof real);
  ssize_t r = real(fd, bytes, n, desde);
  escrito(fd, (long long)desde, bytes, r);
  return r;
}

ssize_t write(int fd, const void *bytes, size_t n) {
  if (real_write == NULL) siguiente("write", &real_write, sizeof real_write);
  long long desde = fd >= 0 && fd < MAX_FD && clase[fd] == 1 ? (long long)lseek(fd, 0, SEEK_CUR) : 0;
  ssize_t r = real_write(fd, bytes, n);
  escrito(fd, desde, bytes, r);
  return r;
}

int ftruncate(int fd, off_t largo) {
  int (*real)(int, off_t);
  siguiente("ftruncate", &real, sizeof real);
  int r = real(fd, largo);
  if (r == 0 && fd >= 0 && fd < MAX_FD && clase[fd] == 1) {
    anotar(NULL, 0, "T %llu %lld\n", nodo[fd], (long long)largo);
    long long *t = tamanio_de(nodo[fd]);
    if (t != NULL) *t = (long long)largo;
  }
  return r;
}

/* A sync of a file whose size the writes seen do not explain sends its whole
 * content first. */
static void sincronizado(int fd) {
  if (fd < 0 || fd >= MAX_FD) return;
  if (clase[fd] == 2) anotar(NULL, 0, "F\n");
  if (clase[fd] != 1) return;
  struct stat datos;
  long long *t = tamanio_de(nodo[fd]);
  if (fstat(fd, &datos) == 0 && (t == NULL || *t != (long long)datos.st_size)) {
    size_t n = (size_t)datos.st_size;
    char *bytes = malloc(n + 1);
    ssize_t (*real_pread)(int, void *, size_t, off_t);
  siguiente("pread", &real_pread, sizeof real_pread);
    if (bytes != NULL && real_pread(fd, bytes, n, 0) == (ssize_t)n) anotar(bytes, n, "D %llu %lld\n", nodo[fd], (long long)n);
    free(bytes);
    if (t != NULL) *t = (long long)datos.st_size;
  }
  anotar(NULL, 0, "S %llu\n", nodo[fd]);
}

int fsync(int fd) {
  int (*real)(int);
  siguiente("fsync", &real, sizeof real);
  int r = real(fd);
  if (r == 0) sincronizado(fd);
  return r;
}

int fdatasync(int fd) {
  int (*real)(int);
  siguiente("fdatasync", &real, sizeof real);
  int r = real(fd);
  if (r == 0) sincronizado(fd);
  return r;
}

int rename(const char *desde, const char *hacia) {
  int (*real)(const char *, const char *);
  siguiente("rename", &real, sizeof real);
  int r = real(desde, hacia);
  if (r == 0 && seguido(desde) && seguido(hacia)) anotar(NULL, 0, "R %s %s\n", desde, hacia);
  return r;
}

int link(const char *desde, const char *hacia) {
  int (*real)(const char *, const char *);
  siguiente("link", &real, sizeof real);
  int r = real(desde, hacia);
  if (r == 0 && seguido(desde) && seguido(hacia)) anotar(NULL, 0, "L %s %s\n", desde, hacia);
  return r;
}

int unlink(const char *nombre) {
  int (*real)(const char *);
  siguiente("unlink", &real, sizeof real);
  int r = real(nombre);
  if (r == 0 && seguido(nombre)) anotar(NULL, 0, "U %s\n", nombre);
  return r;
}

/* The console reads one character at a time, and a line is printed in
 * pieces: a run of them is one mark. */
static void marca(FILE *fp) {
  if ((fp == stdin || fp == stdout || fp == stderr) && !ultimo_fue_marca) {
    anotar(NULL, 0, "M\n");
    ultimo_fue_marca = 1;
  }
}

int getc(FILE *fp) {
  marca(fp);
  int (*real)(FILE *);
  siguiente("getc", &real, sizeof real);
  return real(fp);
}

int fgetc(FILE *fp) {
  marca(fp);
  int (*real)(FILE *);
  siguiente("fgetc", &real, sizeof real);
  return real(fp);
}

int _IO_getc(FILE *fp) {
  marca(fp);
  int (*real)(FILE *);
  siguiente("_IO_getc", &real, sizeof real);
  return real(fp);
}

int getchar(void) {
  marca(stdin);
  int (*real)(void);
  siguiente("getchar", &real, sizeof real);
  return real();
}

int printf(const char *formato, ...) {
  marca(stdout);
  va_list args;
  va_start(args, formato);
  int r = vprintf(formato, args);
  va_end(args);
  return r;
}

int __printf_chk(int nivel, const char *formato, ...) {
  marca(stdout);
  int (*real)(int, const char *, va_list);
  siguiente("__vprintf_chk", &real, sizeof real);
  va_list args;
  va_start(args, formato);
  int r = real(nivel, formato, args);
  va_end(args);
  return r;
}

int puts(const char *texto) {
  marca(stdout);
  int (*real)(const char *);
  siguiente("puts", &real, sizeof real);
  return real(texto);
}

int fputs(const char *texto, FILE *fp) {
  marca(fp);
  int (*real)(const char *, FILE *);
  siguiente("fputs", &real, sizeof real);
  return real(texto, fp);
}

size_t fwrite(const void *bytes, size_t tamanio, size_t n, FILE *fp) {
  marca(fp);
  size_t (*real)(const void *, size_t, size_t, FILE *);
  siguiente("fwrite", &real, sizeof real);
  return real(bytes, tamanio, n, fp);
}

int putchar(int c) {
  marca(stdout);
  int (*real)(int);
  siguiente("putchar", &real, sizeof real);
  return real(c);
}

int putc(int c, FILE *fp) {
  marca(fp);
  int (*real)(int, FILE *);
  siguiente("putc", &real, sizeof real);
  return real(c, fp);
}

int fputc(int c, FILE *fp) {
  marca(fp);
  int (*real)(int, FILE *);
  siguiente("fputc", &real, sizeof real);
  return real(c, fp);
}

__attribute__((destructor)) static void al_terminar(void) { anotar(NULL, 0, "E\n"); }
