// What librelativo gives the programs built beside it beyond its installed
// header: whether an opening was refused because another session held the
// file, which the result of rel_init alone does not say, and the
// confirmation of one slot through the slot-file layer.
#ifndef REGISTROS_LIBRELATIVO_USO_H
#define REGISTROS_LIBRELATIVO_USO_H

#include "librelativo.h"
#include "ranuras.h"

// True when the last rel_init, rel_initlectura or rel_crear of this process
// failed after its "esta en uso por otro programa" line; false after any other
// outcome. Not thread-safe, like the rest of the library.
bool rel_en_uso();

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

#endif
