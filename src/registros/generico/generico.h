// The file work of registro_generico: the layout the user defines (loaded and
// checked from datos3.def), the record of one operation with its slot image,
// slot reads and writes of datos3.dat, and the HTML listing datos3.html.
//
// Contract, for every function below:
// - A stream is one of the slot-file layer; the caller owns it and gives it
//   back to the layer.
// - The layout's loading, the checks, the slot routines and the opening give
//   their result as a value and print nothing: registro_generico's dialogue
//   says each. None reads from the console.
// - A lack of memory shows in the result (a count of buffers not taken, a
//   flag), never as an exception.
#ifndef REGISTROS_GENERICO_H
#define REGISTROS_GENERICO_H

#include <cstddef>
#include <cstdio>
#include <vector>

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

// What keeps a typed field name from being stored.
enum class FaltaNombre {
  nada,        // it can be stored (its tabs are then turned into blanks)
  sin_nombre,  // no name was typed
  vacio,       // blanks alone, or other white space around its text
  largo,       // longer than kLargoNombre
};

// The check of a typed field name, a value.
FaltaNombre revisar_nombre(char *cmp);

// How a loading of a definition's bytes ended.
enum class Carga {
  cargada,      // d holds the layout
  invalida,     // entry *entrada does not fit ("... Contiene una definicion invalida en la entrada N!")
  incompleta,   // no field after the status ("... Contiene una definicion incompleta!")
  sin_memoria,  // the table could not be allocated ("cargar(): Error en asignacion de memoria(1)!")
};

// Builds d from the bytes of a definition (texto, taken with malloc: kept by
// d on success, freed otherwise): the result (and, for invalida, the entry's
// number in *entrada when given). A definition with an entry that does not
// fit is refused whole.
Carga cargar_valor(Disposicion &d, char *texto, std::size_t largo, int *entrada = nullptr);

// How a reading of datos3.def ended.
struct Leida {
  Reanudado reanudado = Reanudado::nada;  // what was done first with a definition a crash left half-renamed
  Falla apertura = Falla::ninguna;        // why datos3.def could not be opened (ninguna: it was, or not tried)
  bool sin_memoria = false;               // no memory for its bytes
  bool sin_leer = false;                  // its size or its bytes could not be read
  bool leida() const { return apertura == Falla::ninguna && !sin_memoria && !sin_leer; }
};

// How a loading of datos3.def ended: the reading, then (once read) the
// loading of its bytes.
struct Cargado {
  Leida lectura{};
  Carga carga = Carga::cargada;  // once read; cargada too when the layout in force was kept
  int entrada = 0;               // invalida's entry
  bool nueva = false;            // d was loaded from datos3.def now
  bool hecho() const { return lectura.leida() && carga == Carga::cargada; }
};

// Loads datos3.def (under a shared lock, with one read) into d.
Cargado cargar(Disposicion &d);

// When no layout is loaded (another session may have defined one since this
// one started), cargar; otherwise nothing is read, and the result is hecho.
Cargado tomar_definicion(Disposicion &d);

// Before an operation on datos3.dat (inside which no session can define a
// new layout): datos3.def is read, and d kept when it holds that layout
// (hecho, not nueva), or loaded again. hecho when the operation can go on.
Cargado definicion_vigente(Disposicion &d);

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
  // False when anything could not be taken; the operation then gives up.
  bool completo() const;
  // How many of its buffers could not be taken (the dialogue says each:
  // "alocar(): Error en asignacion de memoria (alocar())").
  int faltas() const { return faltas_; }

 private:
  const Disposicion &d_;
  char **campos_;
  char *imagen_ = nullptr;
  int faltas_ = 0;
};

// Sets every field to blanks: how many fields it could not set (buffers
// not taken; the dialogue says each as "limpiar(): Error en asignacion de
// memoria (limpiar())").
int limpiar(Registro &r);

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

// How llenar_datos ended: hecho, or grabar's result for slot `pos` (fuera
// when the record could not be taken: `faltas` of its buffers).
struct Llenado {
  EnRanura como;
  int pos;
  int faltas;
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

// The slots of datos3.dat for a listing, read into memory.
struct Copiado {
  bool sin_memoria = false;         // no memory for the copy: nothing was read
  int faltas = 0;                   // buffers not taken (the copy's, its record's)
  EnRanura lectura = EnRanura::hecho;  // the read that stopped the copy (of slot `leidos`), or hecho
  int leidos = 0;                   // the slots read, from slot 0
  std::vector<char> ranuras{};      // their images, reglen bytes each
};

// Reads the slots of fp (datos3.dat open for reading, whose layout d is)
// into memory, so that the caller lets the shared lock go before it writes
// anything a person waits for.
Copiado copiar_datos(const Disposicion &d, std::FILE *fp);

// How a page was written.
struct Pagina {
  Falla apertura = Falla::ninguna;  // why datos3.html could not be started (ninguna: it was)
  int faltas = 0;                   // buffers of the page's record not taken
  bool hecho = false;               // every line reached the page, which replaced datos3.html
};

// Writes datos3.html from the occupied slots of the copy c (names and values
// with &, < and > as entities), replacing the old page only once complete.
Pagina escribir_pagina(const Disposicion &d, const Copiado &c);

}  // namespace generico

#endif
