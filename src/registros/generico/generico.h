// The file work of registro_generico: the layout the user defines (loaded and
// checked from datos3.def), the record of one operation with its slot image,
// slot reads and writes of datos3.dat, and the HTML listing datos3.html.
//
// Contract, for every function below:
// - A stream is one of the slot-file layer; the caller owns it and gives it
//   back to the layer.
// - Results are in the 1/0 style (1 done, 0 not).
// - Each routine prints to standard output the same lines the program has
//   always printed (named below); none reads from the console.
// - Memory is taken with malloc, so a lack of it shows as a message and a
//   failed result, never as an exception.
#ifndef REGISTROS_GENERICO_H
#define REGISTROS_GENERICO_H

#include <cstddef>
#include <cstdio>

#include "ranuras.h"

namespace generico {

inline constexpr const char *kDefinicion = "datos3.def";
inline constexpr const char *kDatos = "datos3.dat";
inline constexpr const char *kListado = "datos3.html";
inline constexpr int kMaxReg = 1000;       // slots 0 to 999
inline constexpr int kLargoNombre = 255;   // characters of a field name
inline constexpr int kLargoMaximo = 9999;  // the longest field getIntP can give

// The slot: the one-byte status field first, then each user field in the
// order of the layout, blank-padded to its length.
inline constexpr int kPosEst = 0;
inline constexpr int kLargoEst = 1;

struct rge {
  char campo[kLargoNombre + 1];
  int largo;
};

// The layout in force: st[0] is the status field, nitems the fields, reglen
// the slot length (the sum of their lengths), and definicion the bytes of
// datos3.def it was loaded from (to tell a layout another session defined
// meanwhile). Owns st and definicion; not to be copied.
struct Disposicion {
  rge *st = nullptr;
  int nitems = -1;
  long reglen = -1;
  char *definicion = nullptr;
  std::size_t largo_definicion = 0;

  Disposicion() = default;
  ~Disposicion();
  Disposicion(const Disposicion &) = delete;
  Disposicion &operator=(const Disposicion &) = delete;
};

// Forgets the layout (nothing loaded).
void descargar(Disposicion &d);

// 1 when a layout of at least one user field is loaded.
int estacargado(const Disposicion &d);

// estacargado, or 0 after "Debe Definir Archivo para poder trabajar".
int puedotrabajar(const Disposicion &d);

// 1 when a typed field name can be stored (its tabs then turned into blanks);
// 0 after the line that says why.
int validarcampo(char *cmp);

// Loads datos3.def (under a shared lock, with one read) into d. 1 after
// "Definicion datos3.def cargada satisfactoriamente en memoria"; 0 after the
// "cargar(): ..." line that says why. A definition with an entry that does not
// fit is refused whole.
int cargar(Disposicion &d);

// Builds d from the bytes of a definition (texto, taken with malloc: kept by d
// on success, freed otherwise), with cargar's messages, or with none when
// `avisar` is false.
int cargar_texto(Disposicion &d, char *texto, std::size_t largo, bool avisar = true);

// How a loading of a definition's bytes ended.
enum class Carga {
  cargada,      // d holds the layout
  invalida,     // entry *entrada does not fit ("... Contiene una definicion invalida en la entrada N!")
  incompleta,   // no field after the status ("... Contiene una definicion incompleta!")
  sin_memoria,  // the table could not be allocated ("cargar(): Error en asignacion de memoria(1)!")
};

// cargar_texto without a word: the result as a value (and, for invalida,
// the entry's number in *entrada when given). texto is taken as there.
Carga cargar_valor(Disposicion &d, char *texto, std::size_t largo, int *entrada = nullptr);

// Prints "Definicion datos3.def cargada satisfactoriamente en memoria".
void cargada();

// When no layout is loaded and datos3.def holds one (another session defined
// it since this one started), loads it with cargar's messages; a missing or
// unreadable datos3.def is passed over in silence. 1 when a layout is loaded.
int tomar_definicion(Disposicion &d);

// Before an operation on datos3.dat (inside which no session can define a
// new layout): d is the layout datos3.def holds, or is loaded again. 1 when
// the operation can go on.
int definicion_vigente(Disposicion &d);

// The record of one operation: a field buffer per field of d (length + 1,
// NUL-terminated) and the slot image its reads and writes go through, owned
// by it for as long as it lives. d must outlive it and not change meanwhile.
class Registro {
 public:
  explicit Registro(const Disposicion &d);
  ~Registro();
  Registro(const Registro &) = delete;
  Registro &operator=(const Registro &) = delete;

  char **reg() { return campos_; }
  char *imagen() { return imagen_; }
  const Disposicion &disposicion() const { return d_; }
  // False when anything could not be taken (after "alocar(): Error en
  // asignacion de memoria (alocar())"); the operation then gives up.
  bool completo() const;

 private:
  const Disposicion &d_;
  char **campos_;
  char *imagen_ = nullptr;
};

// Sets every field to blanks.
void limpiar(Registro &r);

// Encodes the fields of r into the reglen bytes of buf, each text padded with
// blanks to its field's length.
void parseBuf(char *buf, Registro &r);

// Decodes the reglen bytes of buf into the fields of r.
void parseReg(Registro &r, char *buf);

// How a read or a write of one slot ended: a value, which the dialogue says.
enum class EnRanura {
  hecho,
  fuera,         // a slot outside 0 to 999, or a record without its image: nothing to say
  sin_posicion,  // the slot has no offset (a stream not open, a layout of no length)
  sin_leer,      // past the end of the file, or a read error
  sin_grabar,    // the write failed
};

// Whether slot pos can be addressed: an open stream and a layout whose slot
// length the layer takes.
bool apuntar(const Disposicion &d, std::FILE *fp, int pos);

// One positioned read of slot pos (0 to 999) into r, as the file is now.
EnRanura leer(std::FILE *fp, int pos, Registro &r);

// Writes the whole slot pos from r into a new datos3.dat (a stream of
// ranuras_nuevo; a file open for change takes writes only through
// confirmar).
EnRanura grabar(std::FILE *fp, int pos, Registro &r);

// What keeps user field i of a record from being stored.
enum class FaltaCampo {
  nada,       // it holds 1 to its length characters
  sin_valor,  // it has no value at all
  vacio,      // its value is empty
  largo,      // its value is longer than the field
};

// The check of user field i (1 to nitems - 1) of r, a value: the dialogue
// says it ("Debe Ingresar algun valor para NAME", "Debe Ingresar al menos 1
// caracteres para NAME", "No puede Ingresar mas de N caracteres para NAME").
FaltaCampo revisar_campo(Registro &r, int i);

// How llenar_datos ended: hecho, or grabar's result for slot `pos`
// (fuera when the record could not be taken, after Registro's line).
struct Llenado {
  EnRanura como;
  int pos;
};

// Writes every slot of a new datos3.dat (a stream of ranuras_nuevo) free,
// leaving the stream to the caller.
Llenado llenar_datos(const Disposicion &d, std::FILE *fp);

// The confirmation of a change of slot pos (ranuras_confirmar): under the
// slots' lock the slot is read again and r is written only when the slot
// still holds the reglen bytes `visto` the user was shown. Prints nothing:
// the layer's result says how it went (invalido for a slot outside 0 to 999
// or a record without its image). Nothing is written unless escrito (a write
// that failed at the end of the file leaves its old size).
Confirmacion confirmar(std::FILE *fp, int pos, Registro &r, const char *visto);

// Opens datos3.dat with the lock of `acceso`: the stream, or null with
// *falla saying why (never ninguna then).
std::FILE *abrir_datos(Acceso acceso, Falla *falla);

// Writes datos3.html from the occupied slots of datos3.dat, read into memory
// under the shared lock, which is let go before the page is written (names and values
// with &, < and > as entities), replacing the old page only once complete,
// and prints "Listado guardado en datos3.html" or why not.
void listar(Disposicion &d);

}  // namespace generico

#endif
