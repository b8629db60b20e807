/* Relative files: a fixed number of fixed-length slots addressed by number,
 * with no header. A descriptor names the file, holds the open stream and a
 * one-slot buffer; the program encodes its records in that buffer.
 *
 * Every message goes to standard error, one line beginning with the name of
 * the function and "():". Results are 1 for success and 0 for failure unless
 * said otherwise. Locks are advisory and short: an open file holds only a
 * shared lock saying that a session is inside an operation on it (which keeps
 * out a creation by another session, never its slot work); rel_initlectura
 * shares the slots' lock as well until the file is closed, for its pass. A
 * program that confirms a change takes the slots' lock alone through the
 * slot-file layer for one read and one write, so no lock is held while it
 * waits for its user. A conflicting lock is waited for at most 2 seconds
 * before the "en uso" line. On a file system that keeps no locks the library
 * works without them and says so once per process: "rel_init():Archivo %s no
 * admite bloqueos en esta carpeta: se trabaja sin ellos". Each slot read is
 * one positioned call that brings the 4096 bytes from the slot on; each slot
 * written is one positioned write, in the system when the call returns. Not
 * thread-safe. */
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
  FILE *fp;       /* open stream (unbuffered; the library alone uses it), or null */
  char *buffer;   /* reglen + 1 bytes, the last always 0; or null */
} rel_fd;

/* A new descriptor for `maxreg` slots of `reglen` bytes of the file
 * `filename`, with no file open and no buffer; the lengths are checked by
 * rel_init. The descriptor and its copy of the name belong to the caller until
 * rel_finit. Null, after "rec_decl():Error en asignacion de memoria(1)", when
 * the descriptor cannot be allocated; a descriptor with a null name after
 * "rel_decl():Error en asignacion de memoria(2)" or "rel_decl():Error en
 * nombre de archivo" (null or empty name). */
rel_fd *rel_decl(const char *filename, const int maxreg, const int reglen);

/* Opens the file for reading and writing (holding no lock on its slots) and a
 * new cleared buffer. A missing file is created with rel_crear (its result is
 * returned). 1 when an existing file of maxreg whole slots is open. 0 after
 * one message: a wrong name, slot length or slot count (in that order); no
 * buffer; "rel_init():Archivo %s esta en uso por otro programa" when another
 * program held the file (alone, or its slots for a listing) for 2 seconds; "rel_init():Error al intentar abrir archivo %s" for
 * a file that cannot be read or is not a regular file (never blocking on a
 * FIFO); "rel_init():Error de tama\xF1o en archivo %s %d registros vs %d
 * registros"; or "...para grabar" for a file that can be read but not written.
 * A file that fails is never changed, and fp is then null. Any file open
 * before is closed first. */
int rel_init(rel_fd *f);

/* rel_init for an operation that only reads (a listing): the file is opened
 * read-only with the slots' lock shared until it is closed (other listings and
 * other sessions' openings go on; a confirmation elsewhere waits for it), and
 * slots read in order move in blocks of 4096 bytes. A missing file
 * is created as rel_init does. Same results and messages as rel_init; the
 * descriptor's rel_grabar calls fail. */
int rel_initlectura(rel_fd *f);

/* Closes the file if one is open (releasing its lock) and frees the buffer,
 * the name and the descriptor, which must not be used again. 1, or 0 for a
 * null descriptor. Prints nothing. */
int rel_finit(rel_fd *f);

/* The open file's size in bytes, as it was at the opening (or at the last
 * confirmation's lock, or as the last read found it) plus the slots written
 * past its end since; 0 when no file is open. Makes no system call. */
long rel_tamanio(const rel_fd *f);

/* The number of whole slots of the open file (size / reglen, rounded down);
 * 0 when no file is open. Makes no system call. */
int rel_cantidadreg(const rel_fd *f);

/* Sets all reglen + 1 bytes of the buffer to 0, making the buffer first if
 * there is none. 0 after "rel_limpiar():Error buffer no inicializado" (and
 * rel_nuevobuffer's message) when no buffer can be made. */
int rel_limpiar(rel_fd *f);

/* Replaces the buffer by a new cleared one of reglen + 1 bytes, owned by the
 * descriptor. 0 after "rel_nuevobuffer():Error en asignacion de memoria" (the
 * buffer is then null). */
int rel_nuevobuffer(rel_fd *f);

/* Writes maxreg slots of 0 bytes and leaves the file open for reading and
 * writing. Without an open file the slots go to a new temporary file of the
 * folder the name leads to (through symbolic links), which keeps the old
 * file's permissions, group and access list and is renamed over the name once
 * complete and flushed, so a failure leaves any old file unchanged; it is
 * refused while another session is inside an operation on the old file. A
 * file that did not exist takes the name only while it is still free: one
 * another session created meanwhile is opened instead. With an open file the
 * slots overwrite it in place, under the slots' lock. 1 when all slots were
 * written and the file is open. 0 with no message when there is no name; 0
 * after "rel_crear():Archivo %s esta en uso por otro programa", after
 * "rel_crear():Error al intentar abrir archivo %s para grabar" when the name
 * leads to a directory, FIFO or device (which is left alone), to a file this
 * user may not write, or into a folder where no temporary file can be made,
 * after a write's message, after "rel_crear():Error al intentar grabar
 * archivo %s" (the copy could not be completed), or after
 * "rel_crear():Error al intentar abrir archivo %s para grabar" (fp is then
 * null). */
int rel_crear(rel_fd *f);

/* Reads slot reg into the buffer's first reglen bytes, as the file holds it
 * now: one positioned read from the slot on (in a listing, the block holding
 * it). 0 with no
 * message for a slot outside 0 to maxreg - 1 or no open file or buffer; 0
 * after "rel_leer():Error al intentar leer registro %d en %s" when the slot
 * cannot be read whole. */
int rel_leer(const rel_fd *f, const int reg);

/* Writes the buffer's first reglen bytes to slot reg, with one positioned
 * write under the slots' lock (taken alone for the write, as a confirmation
 * takes it; "en uso" after 2 seconds counts as a refusal). 0 with no message for a slot outside 0 to maxreg - 1 or no open file
 * or buffer; 0 after "rel_grabar():Error al intentar grabar registro %d en %s"
 * when the system refuses the write (or the file is open for reading only). */
int rel_grabar(const rel_fd *f, const int reg);

/* Slots are addressed by their offset in every read and write, so there is
 * no position to set: 1 when a file is open and reg is not negative; 0 with no
 * message when no file is open; 0 after "rel_apuntar():Error al intentar
 * posicionarse en reg %d de archivo %s" for a negative reg. */
int rel_apuntar(const rel_fd *f, const int reg);

/* Kept for the callers that hand a confirmed slot to the system after
 * rel_grabar: the write is already there, so this only checks that a file is
 * open. 1, or 0 after "rel_asentar():Error al intentar grabar registro %d en
 * %s" when none is. */
int rel_asentar(const rel_fd *f, const int reg);

#ifdef __cplusplus
}
#endif

#endif
