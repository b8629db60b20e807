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
//   and a stream of Acceso::cambiar takes it alone only inside
//   ranuras_confirmar, for one confirmed change, or for a few milliseconds
//   of them between ranuras_retener and ranuras_liberar. A
//   conflicting lock is waited for at most 2 seconds, in short steps, before
//   the call fails with Falla::en_uso. Where the file system keeps no locks,
//   the layer works without them and ranuras_sin_cerrojos says so once.
// - Power loss. A confirmed change is on the device when ranuras_confirmar
//   returns (one data sync), and a file written whole has its name on the
//   device when ranuras_terminar returns (its folder synced after the rename).
//   Between two writes of one change that must reach the disk in order, the
//   confirmation syncs (a barrier), so a crash never shows the second
//   without the first. The
//   environment variable REGISTROS_SINCRONO=no turns these syncs off for
//   the whole process (speed over safety); a file written whole is flushed
//   before its rename either way.
// - The size of a file open for reading is asked under its lock and kept; on
//   a file open for change it is asked again by ranuras_confirmar, and grows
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
  cambiar,  // read, and write through ranuras_confirmar, which alone locks the slots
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

// Whether the file `nombre` may be replaced now: no other session is inside
// an operation on it. Its operation's lock is taken alone (waited for at
// most 2 seconds, as ranuras_nuevo waits) and let go at once, so a creation
// can refuse before it asks its user anything; ranuras_nuevo checks again
// when it starts. Falla::ninguna when free, and when no file bears the name
// or it cannot be opened for writing (ranuras_nuevo then says why);
// Falla::en_uso when another session held it for the 2 seconds.
Falla ranuras_libre(const char *nombre);

// Reads slot `pos` of `largo` bytes into destino. 1 when the whole slot came;
// 0 when it lies past the end of the file, on a read error, or for a stream
// the layer does not know. On a file open for reading, slots read in order
// come from blocks of at least 4096 bytes. On a file open for change, the
// first slot read since the last ranuras_olvidar or ranuras_confirmar is read
// alone; each later one not in memory (a walk) is read
// with the 4096 bytes from it on, and slots in those bytes come from memory,
// so a walk along a chain laid out in order costs one call per block, not per
// slot; once such a block serves no other slot, the walk's reads go back to
// one slot each, until the next forgetting.
int ranuras_leer(std::FILE *fp, long long pos, int largo, char *destino);

// Writes the `largo` bytes of origen to slot `pos` of a file written whole
// (ranuras_nuevo), where slots are gathered into blocks of 4096 bytes. 1 when
// done, 0 on failure. A file open for reading takes no write, and one open
// for change only through ranuras_confirmar (0 here).
int ranuras_grabar(std::FILE *fp, long long pos, int largo, const char *origen);

// Whether the name of a stream of Acceso::cambiar still leads to the file
// open, for a session at its prompt, which reads slots from the open file and
// would go on showing an old file that another was renamed over. Where the
// folder's names are watched (a plain name in the current folder, on a local
// file system), the name is asked only once a name there changed, and
// otherwise the answer costs no system call. Elsewhere the name's identity is
// checked only when a second or more has passed since it was last checked
// for this stream (at its opening, by ranuras_confirmar or ranuras_retener,
// or by this call); sooner it gives Falla::ninguna at once, with no system
// call. Falla::cambiado when the name now leads to another
// file or to none (the caller closes this stream and opens the name again),
// ninguna when it still leads to this one, otra for a stream not open for
// change. Takes no lock.
Falla ranuras_vigente(std::FILE *fp);

// Forgets the bytes a file open for change read ahead, so the next reads see
// what other sessions wrote since. Nothing to forget elsewhere.
void ranuras_olvidar(std::FILE *fp);

// ---------------------------------------------------------------- confirmation
//
// The one way a change reaches a file open for change. A session reads the
// slots its decision rests on with no lock held (the slot it shows, or every
// slot of the chain it walks) and keeps their bytes as it was shown them;
// ranuras_confirmar then, in one call: takes the slots' lock alone (waiting
// for it at most 2 seconds), checks that the name still leads to the file
// open, reads again every slot shown and compares it with what was shown,
// writes the new slots in the order given, and lets the lock go. Nothing is
// written unless every slot shown is as it was.

// One slot a decision rested on, as the session was shown it.
struct Visto {
  long long pos;
  // The `largo` bytes shown; null for a slot to be appended: the file's whole
  // slots must still end where slot pos begins (its size / largo == pos).
  const char *bytes;
};

// One write of a confirmation. The writes are made in the order given.
struct Escritura {
  long long pos;
  const char *bytes;  // `largo` bytes
  // This write must reach the disk only after every write before it: a link
  // to a slot appended just before, or a slot freed after its chain was
  // relinked, so no state of the disk has a link to a slot not yet written
  // nor a chain through a free slot.
  bool tras_anteriores;
};

// How a confirmation ended.
enum class Confirmado {
  escrito,      // every slot shown was as shown, and every write was made
  cambiado,     // slot `ranura` is not as shown (or an append's place is taken): nothing written
  ocupado,      // another session held the slots for 2 seconds: nothing written
  reemplazado,  // the name now leads to another file than the one open: nothing written
  sin_leer,     // slot `ranura` shown could not be read again: nothing written
  sin_grabar,   // the write of slot `ranura` failed; the file was cut back to its size before the call
  sin_asentar,  // the writes up to slot `ranura` are in the system but their sync failed: not on the device
  invalido,     // not a stream open for change, wrong arguments, or a lock the system could not set
};

struct Confirmacion {
  Confirmado resultado;
  long long ranura;  // the slot of cambiado, sin_leer and sin_grabar; -1 otherwise
};

// The whole confirmation of one change on a stream of Acceso::cambiar: see
// above. `vistos` (nvistos of them, read again in the order given, so a
// chain's slots come as a walk's do) and `escrituras` (nescrituras) are the
// caller's; slots are `largo` bytes. With no slot shown and no write it only
// tells whether the slots could be taken now and the name is still the
// file's. On sin_grabar the writes before the failing one that lie inside
// the file's old size stay; anything the call appended is cut off again, so
// a full disk or a file-size limit leaves no partial slot. A write marked
// tras_anteriores is made only once the writes before it are synced; after
// the last write the file's data is synced before the lock is let go (not on
// a grouped stream, see ranuras_agrupar), unless REGISTROS_SINCRONO=no.
// Costs, beyond the transfers and the syncs: the lock, a check of the name
// (where the folder's names are watched and none changed, a look at where
// the file ends instead), the unlock (none of them under a hold of
// ranuras_retener).
Confirmacion ranuras_confirmar(std::FILE *fp, int largo, const Visto *vistos, int nvistos,
                               const Escritura *escrituras, int nescrituras);

// Holds the slots' lock of a stream of Acceso::cambiar alone across several
// confirmations of this caller (an import's batch of rows), so each costs its
// reads and writes only. The lock is taken as ranuras_confirmar takes it
// (waited for at most 2 seconds) and the name's identity is checked once,
// here; a session already waiting for the slots is let in first (it is
// waited for at most 150 ms, then the slots are taken anyway). Falla::ninguna
// when held; en_uso when another session held the slots for the 2 seconds,
// cambiado when the name now leads to another file, otra for a stream not
// open for change or one holding the slots already; nothing held then.
// While held, ranuras_confirmar takes no lock, checks no name and lets go of
// nothing, but still reads again and compares every slot shown and writes in
// order with the same barriers; its last sync is left to ranuras_liberar.
// The caller must let go within a few milliseconds, and before it waits for
// a person or for its output: other sessions' confirmations wait meanwhile.
Falla ranuras_retener(std::FILE *fp);

// Ends a hold of ranuras_retener: syncs what the confirmations wrote (not on
// a grouped stream, see ranuras_agrupar, nor with REGISTROS_SINCRONO=no),
// then lets the slots' lock go. 1 when done; 0 when the sync failed (the lock
// is let go all the same, and those changes are not on the device) or the
// stream held nothing.
int ranuras_liberar(std::FILE *fp);

// Syncs to the device the data of what a file open for change was written
// since the last sync, now (an import's last sync before its summary). 1 when done, when nothing was
// written since, when syncs are off, and for a file written whole (synced by
// its ending); 0 when the sync failed or for a stream the layer does not know.
int ranuras_asentar(std::FILE *fp);

// Groups the confirmations of a file open for change, for a caller that says
// they are done only once at the end (an import): ranuras_confirmar no
// longer syncs after its writes (its barriers still do), ranuras_asentar
// does, and ranuras_cerrar syncs what is left. Nothing for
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
