// The file work of clientes_hash on datos2.dat: the 69-byte slot and its
// codec, slot reads and writes through the slot-file layer, the walk of a
// code's synonym chain, entry, deletion, reorganisation and synonym search.
//
// Contract, for every function below:
// - A stream is one of the slot-file layer (ranuras_abrir or ranuras_nuevo);
//   the caller owns it and gives it back to the layer.
// - Every routine gives its result as a value (most as an Entrada, which
//   says how it ended and the slot it concerns) and prints nothing, nor
//   reads from the console: the program's dialogue (clientes_hash.cpp) and the
//   registros tool say each result in their words.
#ifndef REGISTROS_HASH_H
#define REGISTROS_HASH_H

#include <cstdio>
#include <vector>

#include "falta_cliente.h"
#include "ranuras.h"

namespace dispersion {

inline constexpr const char *kArchivo = "datos2.dat";
inline constexpr const char *kTemporal = "datos.tmp";
inline constexpr int kCubetas = 1009;  // slots of the home area
inline constexpr int kCodMin = 0;
inline constexpr int kCodMax = 9999;
inline constexpr int kLargoTexto = 30;  // a stored name keeps at most 29 characters
inline constexpr int kFin = -1;         // link of the last record of a chain

// The slot: state byte, surname and first name blank-padded, then the code and
// the link as little-endian 32-bit integers.
inline constexpr int kPosEst = 0;
inline constexpr int kPosApe = 1;
inline constexpr int kPosNom = kPosApe + kLargoTexto;  // 31
inline constexpr int kPosCod = kPosNom + kLargoTexto;  // 61
inline constexpr int kPosOvr = kPosCod + 4;            // 65
inline constexpr int kLargoSlot = 69;
static_assert(kPosOvr + 4 == kLargoSlot, "the fields of a slot fill it exactly");

struct rg {
  char est;
  char ape[kLargoTexto];
  char nom[kLargoTexto];
  int cod;
  int ovr;
};

// The code's home slot.
inline int hashing(int pk) { return pk % kCubetas; }

// ------------------------------------------------------------------ the codec

// Makes reg a free slot: state '0', code -1, no link, names all blanks.
void limpiar(rg *reg);

// Pads each name with blanks from its first NUL to the field's end.
void rellenar(rg *reg);

// Encodes reg into the kLargoSlot bytes of buf (names copied as they stand).
void parseBuf(char *buf, rg *reg);

// Decodes the kLargoSlot bytes of buf into reg; each name keeps 29 bytes and
// a NUL.
void parseReg(rg *reg, char *buf);

// The record's checks (falta_cliente.h), for this file's codes.
inline Falta revisar(const rg *reg) { return revisar_cliente(*reg, kCodMin, kCodMax); }

// ------------------------------------------------------------------ slots

// How a routine of this file ended: a value, which the dialogue (or the
// tool) says in its words.
struct Entrada {
  enum class Como {
    hecho,         // done (for a walk, the place found)
    danada,        // the code's chain is damaged
    sin_leer,      // slot `ranura` could not be read
    corto,         // a synonym cannot be appended: the file is shorter than its home area
    confirmacion,  // the confirmation wrote nothing, or failed part-way: see c
    sin_posicion,  // slot `ranura` has no place (a stream not open, a slot before the first)
    sin_grabar,    // slot `ranura` could not be written
    no_existe,     // a deletion's code: its home slot `ranura` is free
    no_creado,     // a deletion's code: its chain ends at slot `ranura` without it
  };
  Como como = Como::hecho;
  long long ranura = -1;
  Confirmacion c{Confirmado::escrito, -1};
};

// The slot count as the layer keeps it since the opening (the session's own
// appends included), or -1 for a stream that is not open.
int nuevoreg(std::FILE *fp);

// Whether slot pos can be addressed (an open stream, pos not negative).
bool apuntar(std::FILE *fp, int pos);

// One positioned read of exactly slot pos into reg (in a listing or a pass
// over the home area, from the block that holds it): hecho, sin_posicion or
// sin_leer.
Entrada leer(std::FILE *fp, int pos, rg *reg);

// Pads the names of reg and writes the whole slot pos in one positioned write,
// in the system when it returns: hecho, sin_posicion or sin_grabar.
Entrada grabar(std::FILE *fp, int pos, rg *reg);

// ------------------------------------------------------------------ the walk

// Where a walk stopped.
enum class Parada {
  encontrado,  // slot `dir` holds the code
  libre,       // slot `dir` (the home slot, or a free slot a chain leads to) is free
  fin,         // slot `dir` ends the chain without the code
  danada,      // the link of slot `ant` is not sound
  error,       // slot `dir` could not be read
};

// A step of a walk: a slot as it was read, what a confirmation shows the
// slot-file layer.
struct Paso {
  int pos;
  char bytes[kLargoSlot];
};

struct Recorrido {
  Parada por;
  int dir;  // the slot the walk stopped at (for danada, where the bad link led)
  int ant;  // the slot before it in the chain, or -1 at the home slot
  rg reg;   // slot dir as read (encontrado, libre, fin)
  std::vector<Paso> camino{};  // every slot the walk read, in its order
};

// The one walk of a chain. From slot `inicio`, each step reads the next slot:
// the first, then the one the last slot's link leads to. A link is sound when
// it leads into the overflow area and the chain has not yet followed more
// links than the file (of `limite` slots, as nuevoreg gave) has overflow
// slots, so a damaged file cannot make a walk loop; a link past the end is
// left to leer, which reports it.
class Cadena {
 public:
  // With `camino`, each slot read is added to it as read.
  Cadena(std::FILE *fp, int inicio, int limite, std::vector<Paso> *camino = nullptr)
      : fp_(fp), dir_(inicio), limite_(limite), camino_(camino) {}

  // Reads the next slot into reg(). 1 when it was read; 0 when the chain
  // stops there: at its end (fin: no link; nothing read), at a link that is
  // not sound (danada) or at a slot that could not be read (error).
  int avanzar();
  Parada por() const { return por_; }
  int dir() const { return dir_; }
  int ant() const { return ant_; }
  rg &reg() { return reg_; }

 private:
  std::FILE *fp_;
  int dir_;
  int ant_ = -1;
  int limite_;
  std::vector<Paso> *camino_;
  int seguidos_ = -1;  // links followed so far
  bool leido_ = false;
  Parada por_ = Parada::fin;
  rg reg_{};
};

// Walks the chain of pk's home slot until the code, a free slot or the end
// of the chain; `limite` is the file's slot count.
Recorrido recorrer(std::FILE *fp, int pk, int limite);

// ------------------------------------------------------------------ entry

// Where an entry of pk goes: slot dir holds reg (the stored record when
// existe, a free record with the code otherwise); when dirult is not -1 the
// record goes to the new overflow slot dir and `ultimo`, the chain's last
// record in slot dirult, is to be linked to it.
struct Lugar {
  int dir;
  bool existe;
  rg reg;
  int dirult;
  rg ultimo;
  std::vector<Paso> camino;  // the slots the walk read: what the decision rests on
};

// Finds where pk stands or would go: hecho, or why not (sin_leer, danada, or
// corto for a synonym of a file shorter than its home area); nothing is
// written.
Entrada ubicar(std::FILE *fp, int pk, Lugar *lugar);

// Stores reg (code, state and names as confirmed) where `lugar` says, in one
// confirmation of the slot-file layer that rests on every slot of the walk
// (and, for an append, on the file still ending where the new slot goes): a
// new overflow slot is written before the chain is linked to it, so the
// chain never leads to a slot that was not written. When another session
// changed a slot of the chain meanwhile, the chain is walked again and the
// entry goes where the chain ends now, as long as the customer is still as
// shown (missing, or the same record in the same slot). hecho, or why not:
// confirmacion with the layer's result (ocupado, cambiado, reemplazado, after
// which the caller opens the new file, or a read's or a write's failure;
// invalido when memory was short and nothing was tried), or the failure of
// the walk made again.
Entrada asentar(std::FILE *fp, const Lugar &lugar, rg *reg);

// ubicar, then asentar of reg with state '1': a new customer or new names for
// the stored one, with no question asked (the checks are the caller's).
// The result says how it ended. When existia is given,
// *existia says whether the code was stored before (set once the walk has
// found it, whatever the confirmation then gives).
Entrada alta(std::FILE *fp, rg *reg, bool *existia = nullptr);

// ------------------------------------------------------------------ deletion

// Finds the stored customer pk: hecho with the walk that found it in *r;
// otherwise danada, sin_leer, no_existe (a free slot) or no_creado (the end
// of the chain).
Entrada ubicar_baja(std::FILE *fp, int pk, Recorrido *r);

// Deletes the customer ubicar_baja found and relinks its chain, in one
// confirmation that rests on every slot of the walk and on the neighbour to
// relink (read before anything is written). The chain is relinked before the
// deleted slot is marked free, each write handed to the system before the
// next, so a failure part-way leaves at worst a slot that no chain reaches,
// never a chain through a free slot. A chain changed meanwhile is walked
// again: the customer must stand where it was shown, reached from the same
// slot, as it was. hecho, or why not (as asentar; sin_posicion or sin_leer
// for the synonym that would move).
Entrada quitar(std::FILE *fp, const Recorrido &r);

// ubicar_baja, then quitar, with no question asked.
Entrada baja(std::FILE *fp, int pk);

// ------------------------------------------------------------------ whole files

// How crear_archivo ended.
struct Creacion {
  Falla apertura = Falla::ninguna;  // why the new file could not be started (ninguna: it was)
  Entrada ranura{};                 // the last slot's write: hecho, or sin_grabar at the slot that failed
  bool ocupado = false;             // another session created datos2.dat meanwhile, in a folder that had none
  bool hecho = false;               // the new file is in place
};

// Writes a new datos2.dat of kCubetas free slots under a temporary name that
// replaces the old file only once complete.
Creacion crear_archivo();

// The slots of datos2.dat, read into memory under the shared lock, which is
// let go before the call returns.
struct Listado {
  Falla apertura = Falla::ninguna;  // why datos2.dat could not be opened (ninguna: it was)
  bool sin_memoria = false;         // no memory for the copy: nothing was read
  Entrada lectura{};                // hecho, or the read that stopped the copy (slot `ranura`)
  std::vector<char> ranuras{};      // the slots read, kLargoSlot bytes each, from slot 0
};
Listado copiar_listado();

// Something a reorganisation left out or could not read, in its order.
struct Suceso {
  enum class Que {
    sin_leer,    // slot `ranura` of datos2.dat could not be read
    danada,      // the chain of code `cod` is damaged: it ends at the last record copied
    ya_copiado,  // customer `cod` of slot `ranura` was copied already
    ajeno,       // customer `cod` of slot `ranura` is no synonym of home slot `casa`
  };
  Que que;
  int cod;
  int ranura;
  int casa;
};

struct Reorganizacion {
  Falla apertura = Falla::ninguna;           // why datos2.dat could not be opened
  Falla apertura_temporal = Falla::ninguna;  // why datos.tmp could not be started
  std::vector<Suceso> sucesos{};
  bool con_fallas = false;  // a damaged chain or a record left out is among the sucesos
  bool sin_grabar = false;  // a write of datos.tmp failed
  bool hecho = false;       // datos.tmp is in place, complete
};

// Writes the reorganised copy of datos2.dat (read under a shared lock) to
// datos.tmp, replaced only once complete. Each chain of home slot n is laid
// out in consecutive overflow slots, each customer copied once: a record of
// another home slot's code or one already copied is left out, and a damaged
// link or a cycle ends the chain at the last record copied (each a Suceso).
// Not hecho when a slot could not be read or written, or memory was short.
Reorganizacion organizar();

// Every other code in kCodMin..kCodMax of pk's home slot, in order, the
// first `cantidad` of `codigos` (no memory is asked for).
struct Sinonimas {
  int cantidad = 0;
  int codigos[kCodMax / kCubetas + 1];
};
Sinonimas sinonimas_de(int pk);

}  // namespace dispersion

#endif
