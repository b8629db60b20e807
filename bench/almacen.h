// The store behind the comparison's stand-ins for the three register programs:
// the same console dialogue as each program's Altas y Modificaciones, with the
// slot work handed to one of the engines (the plain pread/pwrite floor on
// the programs' own files, GDBM, SQLite, LMDB), chosen at link time, at the
// durability asked for by COMPARACION_MODO when the program starts.
//
// Contract, for every engine:
// - A record is the program's slot image, byte for byte (65 bytes for
//   clientes_relativo, 69 for clientes_hash, the layout's length for
//   registro_generico); its key is the slot number, or the customer code in
//   the hashed program.
// - Nothing is locked while the dialogue waits at a prompt, except what an
//   engine cannot do otherwise (GDBM admits one writer per file, so its writer
//   holds its lock from abrir to cerrar).
// - confirmar is one transaction: under the store's exclusive lock it reads
//   again what buscar showed and writes only when it is as it was shown.
// - Failures print one line on standard output and give false.
#ifndef REGISTROS_BENCH_ALMACEN_H
#define REGISTROS_BENCH_ALMACEN_H

#include <memory>
#include <string>

enum class Programa { relativo, hash, generico };

// What each program keeps: its data file (the floor works on it; an engine
// names its own file after it), the slot length and the slot count.
struct Forma {
  const char *archivo;
  int largo;
  int ranuras;  // slots of a new file (the home area in the hashed program)
};
Forma forma_de(Programa p);

class Almacen {
 public:
  virtual ~Almacen() = default;

  // Makes a new, empty store. True when done. (The floor makes none: it
  // works on the file the program made, and says so.)
  virtual bool crear() = 0;

  // Opens the store for one menu operation. True when open.
  virtual bool abrir() = 0;

  // Looks up `clave`: true with `imagen` holding what the store keeps for it
  // (empty when it keeps nothing: a key never stored, a code missing from its
  // chain), false after a failure line. What was found is remembered for
  // the next confirmar.
  virtual bool buscar(int clave, std::string &imagen) = 0;

  // Stores `nueva` for the key of the last buscar, in one transaction that
  // first checks that what buscar saw is still there. True when written;
  // false after a line saying why not (changed meanwhile, a failure).
  virtual bool confirmar(int clave, const std::string &nueva) = 0;

  // Closes what abrir opened.
  virtual void cerrar() = 0;
};

// How far a confirmed change is kept, from COMPARACION_MODO:
// - unset (or any other value): ninguna, nothing synced at a confirmation
//   (the floor writes into the page cache, GDBM without GDBM_SYNC, SQLite in
//   WAL mode with synchronous=NORMAL, LMDB with MDB_NOSYNC);
// - "sincrono": sincrona, each engine's own synced confirmation (the floor
//   syncs its data after each write, GDBM_SYNC, SQLite in WAL mode with
//   synchronous=FULL, LMDB's default commits);
// - "diario": diario_sincrono, as sincrona, but SQLite keeps its rollback
//   journal instead of a WAL (chosen when its store is made).
enum class Durabilidad { ninguna, sincrona, diario_sincrono };
Durabilidad durabilidad_pedida();

// The engine linked in, for the program p. Owned by the caller.
std::unique_ptr<Almacen> almacen_nuevo(Programa p);

// The line every engine prints when a confirmation finds its record changed.
void almacen_cambiado();

#endif
