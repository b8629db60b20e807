// The few system calls the slot-file layer stands on, one definition per
// platform (ranuras_posix.cpp, ranuras_windows.cpp). Private to the layer: no
// program includes it, and nothing here prints.
#ifndef REGISTROS_RANURAS_PLATAFORMA_H
#define REGISTROS_RANURAS_PLATAFORMA_H

#include <cstddef>
#include <cstdio>

#include "ranuras.h"

namespace plataforma {

// What tells two names of one file apart from two files.
struct Identidad {
  unsigned long long dispositivo = 0;
  unsigned long long nodo = 0;
  bool operator==(const Identidad &o) const { return dispositivo == o.dispositivo && nodo == o.nodo; }
};

// The lock bytes lie far beyond any data: Windows locks are mandatory over
// their range, and no slot ever reaches there. One byte guards the slots (a
// pass shares it, a confirmation takes it alone); the next one is held shared
// by every session inside an operation, and alone by one that replaces the
// whole file.
constexpr long long kByteDatos = 0x7fffff0000000000LL;
constexpr long long kByteOperacion = kByteDatos + 1;

enum class Cerrojo { soltar, compartido, exclusivo };

enum class Resultado {
  hecho,
  ocupado,      // another opening holds a conflicting lock
  sin_soporte,  // the file system keeps no locks (ENOLCK, EOPNOTSUPP, ENOSYS, EINVAL)
  fallo,
};

// Tries once to set (or release) the lock on byte `byte` of the open file.
Resultado cerrojo(std::FILE *fp, long long byte, Cerrojo tipo);

// A second opening of the file open under `nombre` (checked to be the same
// file as `id`, the first opening's), for a file open for change to hold its
// slots' lock on alone: then every lock of that opening can be let go at
// once (soltar_todos), which costs the system less than the release of one
// byte. Null where the
// locks are not the open file's own (per-process locks, which the closing of
// any descriptor of the file would drop), or where it cannot be made: the
// caller then locks on its first opening. Given back with fclose.
std::FILE *abrir_para_cerrojo(const char *nombre, const Identidad &id);

// Lets go of every lock of the opening fp (one of abrir_para_cerrojo).
Resultado soltar_todos(std::FILE *fp);

// Reads up to n bytes at offset desde: the count read (0 at the end), or -1.
long long leer_en(std::FILE *fp, long long desde, char *destino, std::size_t n);
// Writes up to n bytes at offset desde: the count written, or -1.
long long escribir_en(std::FILE *fp, long long desde, const char *origen, std::size_t n);

// A read-only view of the first `largo` bytes of the open file (more than it
// holds may be asked: the view then covers what it grows into), shared with
// every other opening, so another session's write shows in it at once. Null
// where the platform maps nothing or the mapping failed: the caller reads
// with leer_en instead. Given back with desmapear.
const char *mapear(std::FILE *fp, long long largo);
void desmapear(const char *mapa, long long largo);

// Copies n bytes out of a view of mapear. False when the file was cut shorter
// under them (by hand, behind every lock): destino is then not to be trusted,
// and the program goes on.
bool copiar_de_mapa(char *destino, const char *origen, std::size_t n);

// The open file's size now, or -1.
long long tamanio_abierto(std::FILE *fp);

// Cuts the open file back to `tamanio` bytes (a write that failed part-way
// past its end). False when it could not.
bool recortar(std::FILE *fp, long long tamanio);

// The identity and size of what the name leads to now (links followed);
// false when it leads nowhere.
bool identidad_nombre(const char *nombre, Identidad *id, long long *tamanio);

// Where the open file ends now, as cheaply as the system tells it (a file
// open for change: its offset is never used, every transfer is positioned),
// or -1.
long long fin_abierto(std::FILE *fp);

// A watch on the folder of a name open for change, kept where every change of
// a name there passes through this system: a plain name (no folder part) of
// a regular file, not a link, in the current folder, on a local file system.
// While it is kept, sin_cambios tells without a system call whether any name
// in the folder may have been created, removed or renamed since the last
// look; a file replaced or moved away by hand changes a name there, so the
// name needs asking (identidad_nombre) only then. A shared network folder is
// never watched: another machine's renames reach no watch of this one.
struct Vigia {
  int fd = -1;      // the system's watch, or -1 when none is kept
  long vistos = 0;  // the notices counted at the last look
};

// Starts watching the folder of `nombre`, before its identity is checked (so
// nothing done after that check goes unnoticed). True when a watch is kept
// (v holds it, for dejar_de_vigilar); false, with nothing held, where none
// can be: the name must then be asked at every check.
bool vigilar(const char *nombre, Vigia *v);

// True when nothing changed a name in the watched folder since the watch
// began or since the last call that gave false. False means: ask the name
// (the notices seen so far are then taken as looked at).
bool sin_cambios(Vigia *v);

// Gives back what vigilar kept; nothing to do for an empty Vigia.
void dejar_de_vigilar(Vigia *v);

// Opens the regular file `nombre` as an unbuffered binary stream, for reading
// or for reading and writing; with `crear`, a new file that must not exist
// (which is removed again when the opening fails). Never blocks on a FIFO.
// Null with *falla: ausente, no_regular, sin_permiso, en_uso (crear: the name
// is taken), otra. An existing file's identity and size go to *id and
// *tamanio (when given) from the same call that told its type.
std::FILE *abrir(const char *nombre, bool escribir, bool crear, Falla *falla, Identidad *id = nullptr,
                 long long *tamanio = nullptr);

// Gives the new file `hacia` the permission bits, owner and group (where this
// user may) and access list of the open file `desde`. Best effort: what
// cannot be copied is left as the new file has it.
void copiar_atributos(std::FILE *desde, std::FILE *hacia);

// Flushes the open file to the device, its data and all its metadata (a
// whole file before its rename).
bool asentar(std::FILE *fp);

// Flushes the open file's data to the device, with the size that reading it
// needs, but not its times (a data sync: what a confirmation needs, cheaper
// than asentar). True when the device has it.
bool asentar_datos(std::FILE *fp);

// Flushes the folder that holds `nombre` (the name as given, a path or a bare
// name in the current folder), so the names a rename or a link gave in it
// outlast a power loss. True when done, or where the system keeps names
// another way and there is nothing to flush; false when the flush failed.
bool asentar_carpeta(const char *nombre);

// Renames desde over hacia, replacing it. False when it could not.
bool renombrar(const char *desde, const char *hacia);
// Renames desde to hacia only while no file bears that name. 1 done (desde
// may remain as a second name of the file, for the caller to remove once the
// new name is on the device); 0 when a file took the name first (desde is
// left); -1 on any other failure.
int renombrar_sin_reemplazo(const char *desde, const char *hacia);

// Whether a name may be renamed over while this process holds its old file
// open (POSIX: always; Windows: not on every version).
bool renombra_sobre_abiertos();

// Removes a name; safe inside a signal handler.
void borrar(const char *nombre);

// The name `nombre` ends at once its symbolic links are followed, within the
// same rules for relative links as the system's, written into destino
// (`largo` bytes). A name that is no link (or leads nowhere yet) is copied as
// it is. False when the result does not fit or the links loop.
bool resolver(const char *nombre, char *destino, std::size_t largo);

int proceso();

// Waits about `milisegundos`.
void dormir(int milisegundos);

// Milliseconds on a clock that only goes forward (not the time of day, which
// a person may set back), from some fixed start. Costs no system call where
// the platform reads it in the process.
long long milisegundos();

// The signals that would end the program (and so must remove the
// temporaries first) get manejador, unless the program was started with
// them ignored. bloquear_senales keeps them away until permitir_senales puts
// back the mask it saved.
void preparar_senales(void (*manejador)(int));
struct Mascara {
  unsigned char datos[256];
};
void bloquear_senales(Mascara *m);
void permitir_senales(const Mascara *m);
// Ends the program by `senal` as if nothing had caught it.
void terminar_por(int senal);

}  // namespace plataforma

#endif
