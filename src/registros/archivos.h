// The three register files as the registros tool sees them: which file a name
// is, a file read whole through the slot-file layer under a shared lock, and
// the slot images taken apart into customers and records and put together
// again, byte for byte as the programs write them.
#ifndef REGISTROS_ARCHIVOS_H
#define REGISTROS_ARCHIVOS_H

#include <string>
#include <vector>

namespace registros {

enum class Tipo {
  ninguno,   // not a file of the programs
  relativo,  // datos.dat of clientes_relativo
  hash,      // datos2.dat, or its reorganised copy datos.tmp, of clientes_hash
  generico,  // datos3.dat of registro_generico, read with datos3.def
};

// datos.dat: 1000 slots of 65 bytes, codes 1 to 9999.
constexpr int kRelRanuras = 1000;
constexpr int kRelLargo = 65;
constexpr int kRelCodMin = 1;
constexpr int kRelCodMax = 9999;
// datos2.dat and datos.tmp: 69-byte slots, a home area of 1009, codes 0 to 9999.
constexpr int kHashLargo = 69;
constexpr int kCubetas = 1009;
constexpr int kHashCodMin = 0;
constexpr int kHashCodMax = 9999;
constexpr int kFinCadena = -1;
// The characters a surname or a first name keeps, in either customer file.
constexpr int kLargoTexto = 29;
// datos3.dat: 1000 slots of the layout's length.
constexpr int kGenRanuras = 1000;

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

struct Disposicion {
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

// Slot images of datos.dat (65 bytes) and datos2.dat (69 bytes). The decoders
// read exactly the slot's bytes; the encoders write exactly the slot's bytes,
// the texts cut to 29 characters and padded as the programs pad them (0x00 in
// datos.dat, blanks in datos2.dat).
Cliente cliente_rel(const char *ranura);
void ranura_rel(const Cliente &c, char *ranura);
Cliente cliente_hash(const char *ranura);
void ranura_hash(const Cliente &c, char *ranura);

// A free, never-used slot of datos2.dat: '0', blanks, code -1 and link -1.
Cliente hash_libre();

// The slot number a code hashes to (the code modulo 1009).
inline int hashing(int pk) { return pk % kCubetas; }

// Loads a layout from the bytes of datos3.def by the program's reading rule:
// each line a name, a tab and a length of 1 to 9999. True with *d filled;
// false with *motivo naming the first entry that does not load, or saying the
// definition holds fewer than two entries.
bool cargar_disposicion(const std::string &texto, Disposicion *d, std::string *motivo);

// The values of the user fields (entries 1 on) of a slot image of the
// layout, each exactly its field's bytes, blanks included.
std::vector<std::string> valores_gen(const Disposicion &d, const char *ranura);

// The slot image of a record of the layout: the status byte, then each value
// left-aligned in its field and padded with blanks (a value is cut to its
// field). valores holds the user fields, entries 1 on.
void ranura_gen(const Disposicion &d, char est, const std::vector<std::string> &valores, char *ranura);

// A text with its trailing blanks dropped, but never below one character: a
// value of blanks alone is a value (the programs accept it), and stays one.
std::string sin_blancos_finales(const std::string &texto);

}  // namespace registros

#endif
