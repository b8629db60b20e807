// The file work of clientes_hash on datos2.dat: the 69-byte slot and its
// codec, slot reads and writes through the slot-file layer, the walk of a
// code's synonym chain, entry, deletion, reorganisation and synonym search.
//
// Contract, for every function below:
// - A stream is one of the slot-file layer (ranuras_abrir or ranuras_nuevo);
//   the caller owns it and gives it back to the layer.
// - Results are in the 1/0 style (1 done, 0 not), or say why below.
// - Each routine prints to standard output the same lines the program has
//   always printed for its failures (and, where named, for its outcome); it
//   reads nothing from the console, so code without one can call it too.
#ifndef REGISTROS_HASH_H
#define REGISTROS_HASH_H

#include <cstdio>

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

// Prints the record's three lines "Codigo:", "Apellido:", "Nombre:".
void mostrar(rg *reg);

// Makes reg a free slot: state '0', code -1, no link, names all blanks.
void limpiar(rg *reg);

// Pads each name with blanks from its first NUL to the field's end.
void rellenar(rg *reg);

// Encodes reg into the kLargoSlot bytes of buf (names copied as they stand).
void parseBuf(char *buf, rg *reg);

// Decodes the kLargoSlot bytes of buf into reg; each name keeps 29 bytes and
// a NUL.
void parseReg(rg *reg, char *buf);

// 1 when the code is in kCodMin..kCodMax and neither name is empty; otherwise
// prints why ("Codigo debe ser...", "El Apellido no puede estar vacio", "El
// Nombre no puede estar vacio") and gives 0.
int validar(rg *reg);

// ------------------------------------------------------------------ slots

// Opens `nombre` with the lock of `acceso`; null after "... esta en uso por
// otro programa" or "... no pudo ser abierto".
std::FILE *abrir(const char *nombre, Acceso acceso);

// The slot count as the layer keeps it since the opening (the session's own
// appends included), or -1 after "Error al intentar posicionarse en
// datos2.dat" for a stream that is not open.
int nuevoreg(std::FILE *fp);

// 1 when slot pos can be addressed; 0 after the positioning error line.
int apuntar(std::FILE *fp, int pos);

// One positioned read of exactly slot pos into reg (in a listing or a pass
// over the home area, from the block that holds it). 0 after "Error al
// intentar leer registro N en datos2.dat".
int leer(std::FILE *fp, int pos, rg *reg);

// Pads the names of reg and writes the whole slot pos in one positioned write,
// in the system when it returns. 0 after "Error al intentar grabar registro N
// en datos2.dat".
int grabar(std::FILE *fp, int pos, rg *reg);

// ------------------------------------------------------------------ the walk

// Where a walk stopped.
enum class Parada {
  encontrado,  // slot `dir` holds the code
  libre,       // slot `dir` (the home slot, or a free slot a chain leads to) is free
  fin,         // slot `dir` ends the chain without the code
  danada,      // the link of slot `ant` is not sound (the caller prints cadena_danada)
  error,       // slot `dir` could not be read (leer printed why)
};

struct Recorrido {
  Parada por;
  int dir;  // the slot the walk stopped at (for danada, where the bad link led)
  int ant;  // the slot before it in the chain, or -1 at the home slot
  rg reg;   // slot dir as read (encontrado, libre, fin)
};

// The one walk of a chain. From slot `inicio`, each step reads the next slot:
// the first, then the one the last slot's link leads to. A link is sound when
// it leads into the overflow area and the chain has not yet followed more
// links than the file (of `limite` slots, as nuevoreg gave) has overflow
// slots, so a damaged file cannot make a walk loop; a link past the end is
// left to leer, which reports it.
class Cadena {
 public:
  Cadena(std::FILE *fp, int inicio, int limite) : fp_(fp), dir_(inicio), limite_(limite) {}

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
  int seguidos_ = -1;  // links followed so far
  bool leido_ = false;
  Parada por_ = Parada::fin;
  rg reg_{};
};

// Walks the chain of pk's home slot until the code, a free slot or the end
// of the chain; `limite` is the file's slot count.
Recorrido recorrer(std::FILE *fp, int pk, int limite);

// Prints "La cadena de sinonimas de PK en datos2.dat esta da\xF1ada" (Latin-1).
void cadena_danada(int pk);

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
};

// Finds where pk stands or would go. 0 after the walk's message (read error,
// damaged chain), or after "El sinonimo PK no puede agregarse: datos2.dat
// tiene menos de 1009 registros" for a synonym of a file shorter than its
// home area; nothing is written.
int ubicar(std::FILE *fp, int pk, Lugar *lugar);

// Stores reg (code, state and names as confirmed) where `lugar` says: a new
// overflow slot is written before the chain is linked to it, so the chain
// never leads to a slot that was not written. 0 after grabar's message.
int asentar(std::FILE *fp, const Lugar &lugar, rg *reg);

// ubicar, then asentar of reg with state '1': a new customer or new names for
// the stored one, with no question asked (validar is the caller's). When
// existia is given, *existia says whether the code was stored before (set
// once ubicar has found it, whatever asentar then gives).
int alta(std::FILE *fp, rg *reg, bool *existia = nullptr);

// ------------------------------------------------------------------ deletion

// Finds the stored customer pk: 1 with the walk that found it in *r; 0 after
// the walk's message, "El Cliente PK no existe!" (a free slot) or "El Cliente
// PK no ha sido creado aun!" (the end of the chain).
int ubicar_baja(std::FILE *fp, int pk, Recorrido *r);

// Deletes the customer ubicar_baja found and relinks its chain. The neighbour
// to relink is read before anything is written; the chain is relinked before
// the deleted slot is marked free, each write handed to the system before the
// next, so a failure part-way leaves at worst a slot that no chain reaches,
// never a chain through a free slot. 0 after leer's or grabar's message.
int quitar(std::FILE *fp, Recorrido r);

// ubicar_baja, then quitar, with no question asked.
int baja(std::FILE *fp, int pk);

// ------------------------------------------------------------------ whole files

// Writes a new datos2.dat of kCubetas free slots under a temporary name that
// replaces the old file only once complete; prints "Archivo datos2.dat
// Generado Ok" or why not.
int crear_archivo();

// Prints the header and one line per occupied slot of datos2.dat.
void listar();

// Lays out the chain of home slot n of fp in consecutive overflow slots of
// fpt, each record appended and the one ahead of it linked to it. A damaged
// link ends the chain in fpt at the last record read (after cadena_danada).
// False when a slot could not be read or written: the copy is not complete.
bool copiar_cadena(std::FILE *fp, std::FILE *fpt, int n, int limite);

// Writes the reorganised copy of datos2.dat (read under a shared lock) to
// datos.tmp, replaced only once complete, and prints the closing words or
// "El archivo datos.tmp no pudo ser reorganizado".
void organizar();

// Prints "Cod.Cliente PK es clave sinonima de N" for every other code N in
// kCodMin..kCodMax of pk's home slot.
void sinonimas_de(int pk);

}  // namespace dispersion

#endif
