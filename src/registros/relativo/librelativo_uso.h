// What librelativo tells the programs built beside it beyond its installed
// header: whether an opening was refused because another session held the
// file, which the result of rel_init alone does not say.
#ifndef REGISTROS_LIBRELATIVO_USO_H
#define REGISTROS_LIBRELATIVO_USO_H

// True when the last rel_init, rel_initlectura or rel_crear of this process
// failed after its "esta en uso por otro programa" line; false after any other
// outcome. Not thread-safe, like the rest of the library.
bool rel_en_uso();

#endif
