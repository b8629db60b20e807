// The slot-file layer under librelativo and the three register programs: files
// opened with an advisory lock, slots moved by positioned reads and writes of
// exactly one slot, sequential passes in blocks, and files written whole under
// a temporary name that is renamed over the real one only once complete.
//
// Contract, for every function below:
// - A stream given out by ranuras_abrir or ranuras_nuevo is unbuffered (a
//   text stream of ranuras_nuevo excepted) and holds no bytes of the file: the
//   layer works on its descriptor with positioned calls, so the stream has no
//   position that matters. It must be given back with ranuras_cerrar or
//   ranuras_terminar, never with fclose, which would leave its state behind.
// - Offsets are 64-bit on every platform: pos * largo never wraps.
// - The layer prints nothing. Each result says what failed, and the caller
//   prints its own message in its own words, as before.
// - While a stream is open its lock is held: shared for Acceso::leer (other
//   readers may hold it too), exclusive for Acceso::cambiar and for the file
//   a whole-file writing replaces. A lock is never waited for.
// - The file's size is asked once, at the opening, and then kept: under the
//   lock this process is the file's only writer, so only its own writes past
//   the end change it.
#ifndef REGISTROS_RANURAS_H
#define REGISTROS_RANURAS_H

#include <cstdio>

// How an opening went.
enum class Falla {
  ninguna,     // opened
  ausente,     // no file of that name
  no_regular,  // a directory, FIFO, device...: refused without blocking
  en_uso,      // another program holds a conflicting lock
  otra,        // any other failure (permissions, lack of memory...)
};

enum class Acceso {
  leer,     // read only, shared lock; slots read in order come from a block
  cambiar,  // read and write, exclusive lock; every slot access is one call
};

enum class Contenido {
  ranuras,  // slots written with ranuras_grabar, gathered into blocks
  texto,    // lines written through the stream (fputs, fprintf), buffered
};

// Opens the existing regular file `nombre`, locks it and checks that the name
// still leads to the file locked (opening it again if another program renamed
// a new file over it meanwhile). Gives the stream, or null with *falla saying
// why; nothing is created.
std::FILE *ranuras_abrir(const char *nombre, Acceso acceso, Falla *falla);

// Starts writing the file `nombre` whole: gives a stream on a new temporary
// file of the same folder, which replaces `nombre` at ranuras_terminar. With
// `bloquear`, an existing `nombre` is locked exclusively until then (unless it
// is a file this process already holds open through the layer, whose own lock
// covers it). Null with *falla: en_uso, no_regular for an existing `nombre`
// that is not a regular file, otra when the temporary cannot be made. A
// SIGINT or SIGTERM while the temporary exists removes it before the program
// ends by the signal.
std::FILE *ranuras_nuevo(const char *nombre, Contenido contenido, bool bloquear, Falla *falla);

// Reads slot `pos` of `largo` bytes into destino. 1 when the whole slot came;
// 0 when it lies past the end of the file, on a read error, or for a stream
// the layer does not know. On a file open for change it is one positioned read
// of exactly the slot; on one open for reading, slots read in order are served
// from a block of at least 4096 bytes (no writer can hold the file meanwhile).
int ranuras_leer(std::FILE *fp, long long pos, int largo, char *destino);

// Writes the `largo` bytes of origen to slot `pos`. 1 when done, 0 on failure
// or on a file open for reading. On a file open for change it is one
// positioned write of the whole slot, in the system when the call returns; on
// a file written whole, slots are gathered into blocks of 4096 bytes.
int ranuras_grabar(std::FILE *fp, long long pos, int largo, const char *origen);

// The file's size in bytes as kept by the layer (its own writes included), or
// -1 for a stream the layer does not know.
long long ranuras_tamanio(std::FILE *fp);

// Closes a stream of ranuras_abrir, releasing its lock. 1 when the close went
// well, 0 otherwise (or for a stream the layer does not know, which is left
// alone).
int ranuras_cerrar(std::FILE *fp);

// Ends a whole-file writing. With `escrito`, the pending bytes are written,
// the file is flushed to the device and closed, and renamed over its name:
// 1 when all of that succeeded. Otherwise, or when any step fails, the
// temporary is removed, the old file is left as it was, and the result is 0.
int ranuras_terminar(std::FILE *fp, bool escrito);

#endif
