// What librelativo gives the programs built beside it beyond its installed
// header: whether an opening was refused because another session held the
// file, which the result of rel_init alone does not say, the confirmation
// of one slot through the slot-file layer, and the check that the name still
// leads to the file open.
#ifndef REGISTROS_LIBRELATIVO_USO_H
#define REGISTROS_LIBRELATIVO_USO_H

#include "librelativo.h"
#include "ranuras.h"

// True when the last rel_init, rel_initlectura or rel_crear of this process
// failed after its "esta en uso por otro programa" line; false after any other
// outcome. Not thread-safe, like the rest of the library.
bool rel_en_uso();

// Whether rel_crear may replace the file now: 1 when no other session is
// inside an operation on it (or there is no such file yet); 0 after
// rel_crear's "rel_crear():Archivo NAME esta en uso por otro programa" (and
// rel_en_uso then true) when another held it for 2 seconds. A creation's
// dialogue asks this before its question; rel_crear checks again.
int rel_libre(const rel_fd *f);

// The confirmation of slot `reg` of the file open in f (by rel_init): under
// the slots' lock the slot is read again and, only when it still holds the
// reglen bytes `visto` the user was shown, the reglen bytes `nuevo` are
// written, in the system when the call returns (ranuras_confirmar). The
// buffer is left alone. The result says how it went; the library's own line
// goes to standard error first only when the slot could not be read again
// ("rel_leer():Error al intentar leer registro N en NAME") or written
// ("rel_grabar():Error al intentar grabar registro N en NAME"). invalido for a
// descriptor with no file open for change or a slot outside 0..maxreg-1.
Confirmacion rel_confirmar(const rel_fd *f, int reg, const char *visto, const char *nuevo);

// Whether the name of the file open in f (by rel_init) still leads to it, as
// ranuras_vigente checks it (at most about once a second, no system call
// sooner): 0 when another file was renamed over the name (or none bears it
// now), for the caller to say so and rel_init again; 1 otherwise, and for a
// descriptor with no file open for change. Prints nothing.
int rel_vigente(const rel_fd *f);

#endif
