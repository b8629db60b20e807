/* Relative files: a fixed number of fixed-length slots addressed by number,
 * with no header. A descriptor names the file, holds the open stream and a
 * one-slot buffer; the program encodes its records in that buffer. */
#ifndef LIBRELATIVO_H
#define LIBRELATIVO_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct rel_fd {
  char *filename; /* private copy of the name, or null */
  int reglen;     /* slot length in bytes */
  int maxreg;     /* number of slots */
  FILE *fp;       /* open stream, or null */
  char *buffer;   /* reglen + 1 bytes, the last always 0; or null */
} rel_fd;

rel_fd *rel_decl(const char *filename, const int maxreg, const int reglen);
int rel_init(rel_fd *f);
int rel_finit(rel_fd *f);
long rel_tamanio(const rel_fd *f);
int rel_cantidadreg(const rel_fd *f);
int rel_limpiar(rel_fd *f);
int rel_nuevobuffer(rel_fd *f);
int rel_crear(rel_fd *f);
int rel_leer(const rel_fd *f, const int reg);
int rel_grabar(const rel_fd *f, const int reg);
int rel_apuntar(const rel_fd *f, const int reg);

/* Hands the slot just written by rel_grabar to the operating system, so a
 * confirmed change survives the program. 1 when done, 0 after a message. */
int rel_asentar(const rel_fd *f, const int reg);

#ifdef __cplusplus
}
#endif

#endif
