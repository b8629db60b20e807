// The slot-file layer under librelativo and the three register programs: files
// opened for a menu operation, positioned reads and writes of slots, short
// locks for passes and confirmations, and files written whole under a
// temporary name that is renamed over the real one only once complete.
//
// Contract, for every function below:
// - A stream given out by ranuras_abrir or ranuras_nuevo is unbuffered (a
//   text stream of ranuras_nuevo excepted) and holds no bytes of the file: the
//   layer works on its descriptor with positioned calls, so the stream has no
//   position that matters. It must be given back with ranuras_cerrar or
//   ranuras_terminar, never with fclose, which would leave its state behind.
// - Offsets are 64-bit on every platform: pos * largo never wraps.
// - The layer prints nothing. Each result says what failed, and the caller
//   prints its own message in its own words.
// - Locks. Every open stream holds, until it is closed, a shared lock that
//   says "a session is inside an operation on this file"; ranuras_nuevo with
//   `bloquear` takes that lock alone, so a file is never replaced while
//   another session works on it. The slots have a lock of their own, which is
//   never held while the program waits for a person: a stream of
//   Acceso::leer shares it for its whole life (a pass, with no prompt inside),
//   and a stream of Acceso::cambiar takes it alone only between
//   ranuras_bloquear and ranuras_soltar, for one confirmed change. A
//   conflicting lock is waited for at most 2 seconds, in short steps, before
//   the call fails with Falla::en_uso. Where the file system keeps no locks,
//   the layer works without them and ranuras_sin_cerrojos says so once.
// - Power loss. A confirmed change is on the device when ranuras_soltar
//   returns (one data sync), and a file written whole has its name on the
//   device when ranuras_terminar returns (its folder synced after the rename).
//   Between two writes of one change, ranuras_asentar is the barrier that
//   keeps a crash from showing the second without the first. The
//   environment variable REGISTROS_SINCRONO=no turns these syncs off for
//   the whole process (speed over safety); a file written whole is flushed
//   before its rename either way.
// - The size of a file open for reading is asked under its lock and kept; on
//   a file open for change it is asked again by ranuras_bloquear, and grows
//   with reads and writes that find the file longer.
// - Threads: the layer keeps one table of open streams with no lock of its
//   own, so it is for one thread at a time (as every program here is), and
//   its file locks tell processes apart, not threads. A signal handler may
//   only end the program (see ranuras_nuevo).
#ifndef REGISTROS_RANURAS_H
#define REGISTROS_RANURAS_H

#include <cstdio>

// How a call went.
enum class Falla {
  ninguna,      // done
  ausente,      // no file of that name
  no_regular,   // a directory, FIFO, device...: refused without blocking
  en_uso,       // another session held a conflicting lock for 2 seconds
  sin_permiso,  // the system refused the access (permission bits, a read-only folder or disk)
  cambiado,     // the name now leads to another file than the one open
  ya_existe,    // a new file's name was taken by another session's file meanwhile
  otra,         // any other failure (lack of memory, a name too long...)
};

enum class Acceso {
  leer,     // a pass: read only, slots shared-locked while open, read in blocks
  cambiar,  // read and write; slots locked only by ranuras_bloquear
};

enum class Contenido {
  ranuras,  // slots written with ranuras_grabar, gathered into blocks
  texto,    // lines written through the stream (fputs, fprintf), buffered
};

// Opens the existing regular file `nombre` for one menu operation, with the
// locks of `acceso` (see above), and checks that the name still leads to the
// file locked (opening it again if another program renamed a new file over
// it meanwhile). Gives the stream, or null with *falla saying why; nothing is
// created.
std::FILE *ranuras_abrir(const char *nombre, Acceso acceso, Falla *falla);

// Starts writing the file `nombre` whole: gives a stream on a new temporary
// file in the folder of the file `nombre` leads to (symbolic links followed,
// so the link stays and its target is replaced; not when the target is a file
// this process holds open through the layer, whose own name is then
// replaced). The copy gets the old file's permission bits, group and access
// list. With `bloquear`, an existing file is held alone until the end
// (unless this process holds it open through the layer). Null with *falla:
// en_uso, no_regular, sin_permiso for an existing file that cannot be written,
// otra when the temporary cannot be made. A signal that ends the program
// (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE) while the temporary exists
// removes it first.
std::FILE *ranuras_nuevo(const char *nombre, Contenido contenido, bool bloquear, Falla *falla);

// Reads slot `pos` of `largo` bytes into destino. 1 when the whole slot came;
// 0 when it lies past the end of the file, on a read error, or for a stream
// the layer does not know. On a file open for reading, slots read in order
// come from blocks of at least 4096 bytes. On a file open for change, the
// first slot read since the last ranuras_olvidar, ranuras_bloquear or
// ranuras_soltar is read alone; each later one not in memory (a walk) is read
// with the 4096 bytes from it on, and slots in those bytes come from memory,
// so a walk along a chain laid out in order costs one call per block, not per
// slot; once such a block serves no other slot, the walk's reads go back to
// one slot each, until the next forgetting.
int ranuras_leer(std::FILE *fp, long long pos, int largo, char *destino);

// Writes the `largo` bytes of origen to slot `pos`. 1 when done, 0 on failure
// or on a file open for reading. On a file open for change it is one
// positioned write of the whole slot, in the system when the call returns
// (other sessions read it) and on the device after the next ranuras_asentar
// or ranuras_soltar; on a file written whole, slots are gathered into blocks
// of 4096 bytes.
int ranuras_grabar(std::FILE *fp, long long pos, int largo, const char *origen);

// Forgets the bytes a file open for change read ahead, so the next reads see
// what other sessions wrote since. Nothing to forget elsewhere.
void ranuras_olvidar(std::FILE *fp);

// On a file open for change: takes the slots' lock alone, for one
// confirmation (waiting for it at most 2 seconds), forgets what was read
// ahead, and asks the file's size again. 1 when held. 0 with *falla: en_uso;
// cambiado when the name no longer leads to the open file (replaced by hand:
// nothing must be written to the old one), the lock then not held; otra for a
// stream that is not open for change. Must be followed by ranuras_soltar.
int ranuras_bloquear(std::FILE *fp, Falla *falla);

// Releases the lock of ranuras_bloquear and forgets what was read under it;
// when slots were written since the last sync (and the stream is not
// grouped, see ranuras_agrupar), their data is synced to the device first,
// so a confirmed change outlasts a power loss. 1, or 0 for a stream that does
// not hold the lock or when the sync failed (the lock is released anyway;
// the change is in the system but may not outlast a power loss).
int ranuras_soltar(std::FILE *fp);

// Syncs to the device the data of what a file open for change was written
// since the last sync, now: the barrier between two writes of one change (an
// appended slot before the link to it). 1 when done, when nothing was
// written since, when syncs are off, and for a file written whole (synced by
// its ending); 0 when the sync failed or for a stream the layer does not know.
int ranuras_asentar(std::FILE *fp);

// Groups the confirmations of a file open for change, for a caller that says
// they are done only once at the end (an import): ranuras_soltar no longer
// syncs, ranuras_asentar (barriers, and the last sync before the caller
// reports) still does, and ranuras_cerrar syncs what is left. Nothing for
// other streams.
void ranuras_agrupar(std::FILE *fp);

// The file's size in bytes as kept by the layer (its own writes included), or
// -1 for a stream the layer does not know.
long long ranuras_tamanio(std::FILE *fp);

// The name of the first file found on a file system that keeps no locks, the
// first time it is asked after that happened; null otherwise (and ever after):
// the program says so once per session.
const char *ranuras_sin_cerrojos();

// Closes a stream of ranuras_abrir, releasing its locks (a stream of
// ranuras_nuevo is given up as by ranuras_terminar(fp, false)); slots written
// and not yet synced are synced first. 1 when the close (and that sync) went
// well, 0 otherwise (or for a stream the layer does not know,
// which is left alone).
int ranuras_cerrar(std::FILE *fp);

// Ends a whole-file writing. With `escrito`, the pending bytes are written,
// the file is flushed to the device and closed, and renamed over its name,
// and the folder is synced so the name outlasts a power loss (best effort: a
// folder sync that fails leaves the file in place and still counts): 1 when
// all of that succeeded. A file that did not exist when the writing
// began takes the name only while it is still free: should another session's
// file have taken it meanwhile, that file stays, and the result is 0 with
// *falla (when given) ya_existe. Otherwise, or when any step fails, the
// temporary is removed, the old file is left as it was, and the result is 0.
int ranuras_terminar(std::FILE *fp, bool escrito, Falla *falla = nullptr);

// Ends two whole-file writings as a pair: with `escrito`, both are written
// out and flushed before either is renamed, and the signals that end the
// program are held off between the renames, so both files are replaced or
// neither is. Against a power cut: each complete file first takes the name
// NAME.nuevo beside its own (the second's first; once the first's is on the
// device the pair is decided), then the second takes its name, then the
// first, each rename synced with its folder; a crash on the way is finished
// or undone by ranuras_reanudar_par. 1 when both were; 0 when anything failed, both temporaries
// removed and both old files as they were (*falla, when given, ya_existe when
// a name that was free at the start was taken meanwhile; *fallido, when given,
// 1 or 2 for the file whose writing out failed first, 0 when neither did).
int ranuras_terminar_par(std::FILE *primero, std::FILE *segundo, bool escrito, Falla *falla = nullptr,
                         int *fallido = nullptr);

// What ranuras_reanudar_par found.
enum class Reanudado {
  nada,        // no pair was left half-renamed (or another session holds it)
  completado,  // a decided pair took its names
  deshecho,    // a pair cut before it was decided: its waiting second file removed
  fallo,       // a decided pair could not take its names (a read-only folder...)
};

// Finishes or undoes a pair that a crash (a power cut, a killed program) left
// inside ranuras_terminar_par for these two names: with PRIMERO.nuevo on the
// disk (complete: only a complete file gets that name) both take their
// names; with SEGUNDO.nuevo alone, it is removed and both old files stay.
// Touches nothing while a session holds the old first file alone (a pair
// being ended now). For a program's opening, before it reads the pair; the
// caller says what happened.
Reanudado ranuras_reanudar_par(const char *primero, const char *segundo);

#endif
