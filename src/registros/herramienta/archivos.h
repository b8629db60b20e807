// The three register files as the registros tool sees them: which file a name
// is, a file read or written whole through the slot-file layer, and the slot
// images taken apart into customers and records through the programs' own
// libraries (relativo_clientes, hash, generico).
#ifndef REGISTROS_ARCHIVOS_H
#define REGISTROS_ARCHIVOS_H

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "generico.h"
#include "hash.h"
#include "relativo_clientes.h"

namespace registros {

enum class Tipo {
  ninguno,   // not a file of the programs
  relativo,  // datos.dat of clientes_relativo
  hash,      // datos2.dat, or its reorganised copy datos.tmp, of clientes_hash
  generico,  // datos3.dat of registro_generico, read with datos3.def
};

// The files' figures, as their programs' libraries give them.
constexpr int kRelRanuras = relativo::kMaxReg;
constexpr int kRelLargo = relativo::kLargoReg;
constexpr int kRelCodMin = relativo::kCodMin;
constexpr int kRelCodMax = relativo::kCodMax;
constexpr int kHashLargo = dispersion::kLargoSlot;
constexpr int kCubetas = dispersion::kCubetas;
constexpr int kHashCodMin = dispersion::kCodMin;
constexpr int kHashCodMax = dispersion::kCodMax;
constexpr int kFinCadena = dispersion::kFin;
// The characters a surname or a first name keeps, in either customer file.
constexpr int kLargoTexto = dispersion::kLargoTexto - 1;
static_assert(relativo::kLargoTexto == dispersion::kLargoTexto, "both customer files keep names alike");
constexpr int kGenRanuras = generico::kMaxReg;

// A customer of datos.dat or datos2.dat. The texts are as the program reads
// them back: up to the first 0x00 in datos.dat, the first 29 bytes (trailing
// blanks included) in datos2.dat. ovr is the link, -1 in datos.dat.
struct Cliente {
  char est = 0;
  std::string ape, nom;
  int cod = 0;
  int ovr = kFinCadena;
};

// One field of a generic layout; entry 0 is the status field.
struct Campo {
  std::string nombre;
  int largo = 0;
};

// A layout of datos3.dat as registro_generico loads it (gen), with its
// fields' names and lengths at hand.
struct Disposicion {
  std::shared_ptr<generico::Disposicion> gen;
  std::vector<Campo> campos;
  long largo = 0;  // the record length: the sum of the field lengths
};

// The file a path names, by its last component: datos.dat, datos2.dat,
// datos.tmp or datos3.dat; anything else is Tipo::ninguno.
Tipo tipo_de(const std::string &ruta);

// The folder part of a path ("." when there is none) and a name within a folder.
std::string carpeta_de(const std::string &ruta);
std::string en_carpeta(const std::string &carpeta, const std::string &nombre);

enum class Lectura { leido, ausente, fallo };

// Reads the whole of the regular file `ruta` into *bytes through the slot-file
// layer, under a shared lock held only for the read. Lectura::ausente when no
// file has that name; Lectura::fallo with *motivo in Spanish (in use, not a
// regular file, unreadable, too large) otherwise. Prints nothing.
Lectura leer_todo(const std::string &ruta, std::string *bytes, std::string *motivo);

// Writes texto as the whole of the file ruta through the slot-file layer:
// under a temporary name in its folder, flushed and renamed over ruta only
// once complete, so a failure leaves any old file as it was. False with
// *motivo in Spanish. Prints nothing.
bool escribir_todo(const std::string &ruta, const std::string &texto, std::string *motivo);

// Whether writing the file `salida` would replace one of the register files
// of the folder `carpeta` (datos.dat, datos2.dat, datos.tmp, datos3.def,
// datos3.dat, datos3.html) or `entrada` itself: the same name once links and
// dots are resolved, or one file under two names. True with *motivo in
// Spanish saying which; false when it would not (or cannot be told apart
// from one, as for a folder that cannot be read). Prints nothing.
bool salida_pisaria(const std::string &salida, const std::string &carpeta, const std::string &entrada,
                    std::string *motivo);

// The slot images of datos.dat and datos2.dat taken apart by the programs'
// own codecs (relativo::parseReg, dispersion::parseReg).
Cliente cliente_rel(const char *ranura);
Cliente cliente_hash(const char *ranura);

// The program's record of a customer: state, code and link of c, each name
// cut to 29 characters and ended by a NUL.
relativo::rg rg_rel(const Cliente &c);
dispersion::rg rg_hash(const Cliente &c);

// Loads a layout from the bytes of datos3.def as registro_generico loads it
// (generico::cargar_texto). True with *d filled; false with *motivo holding
// the program's own line that says why (without its line feed).
bool cargar_disposicion(const std::string &texto, Disposicion *d, std::string *motivo);

// The values of the user fields (entries 1 on) of a slot image of the
// layout, each exactly its field's bytes, blanks included.
std::vector<std::string> valores_gen(const Disposicion &d, const char *ranura);

// Fills r, a record of the layout, with the status est and the values of the
// user fields (entries 1 on), each cut to its field.
void poner_valores(generico::Registro &r, char est, const std::vector<std::string> &valores);

// A text with its trailing blanks dropped, but never below one character: a
// value of blanks alone is a value (the programs accept it), and stays one.
std::string sin_blancos_finales(const std::string &texto);

// What the programs' routines print on standard output, taken instead of
// shown: their lines become the tool's reasons, on its own streams. One
// temporary file serves every capture of the object's life.
class Captura {
 public:
  Captura();
  ~Captura();
  Captura(const Captura &) = delete;
  Captura &operator=(const Captura &) = delete;

  // Runs trabajo with standard output going to the temporary file and gives
  // its result; *texto is what it printed, without the last line feed and with
  // any lines after the first joined by "; ". When no temporary could be
  // made, trabajo prints as usual and *texto is empty.
  template <typename Trabajo>
  int en(Trabajo trabajo, std::string *texto) {
    bool desviado = desviar();
    int r = trabajo();
    *texto = desviado ? volver() : std::string();
    return r;
  }

 private:
  bool desviar();
  std::string volver();

  std::FILE *archivo_ = nullptr;
  int salida_ = 1;     // the descriptor beneath standard output
  int guardado_ = -1;  // standard output's descriptor while it is diverted
  long long desde_ = 0;  // where the text of the current capture begins
};

}  // namespace registros

#endif
