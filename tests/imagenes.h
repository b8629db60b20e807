// Test fixtures of the three register files, built byte by byte as the files
// hold them: the slot images of datos.dat, datos2.dat and datos3.dat, their
// empty files, the two-field definition the tests use, slot placement, and
// file images compared so that a failure names the slot and field that differ.
#ifndef REGISTROS_TESTS_IMAGENES_H
#define REGISTROS_TESTS_IMAGENES_H

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "ayuda.h"

namespace ayuda {

// t followed by copies of c up to largo bytes; t must not be longer.
inline std::string relleno(const std::string &t, std::size_t largo, char c = ' ') {
  return t + std::string(largo - t.size(), c);
}

// The file image with its slot number pos replaced by the slot image s, every
// slot taken to be as long as s. A file too short to hold that slot is first
// grown with zero bytes.
inline std::string en(std::string archivo, std::size_t pos, const std::string &s) {
  std::size_t desde = pos * s.size();
  if (archivo.size() < desde + s.size()) archivo.resize(desde + s.size());
  return archivo.replace(desde, s.size(), s);
}

// The 32-bit little-endian integer at byte desde of an image.
inline int entero32_en(const std::string &s, std::size_t desde) {
  unsigned v = 0;
  for (int i = 3; i >= 0; i--) v = (v << 8) | static_cast<unsigned char>(s[desde + static_cast<std::size_t>(i)]);
  return static_cast<int>(v);
}

// ---------------------------------------------------------------- datos.dat

// A 65-byte slot: status, surname and first name padded with zero bytes to 30,
// the code.
inline std::string slot_rel(char est, const std::string &ape, const std::string &nom, int cod) {
  return std::string(1, est) + relleno(ape, 30, '\0') + relleno(nom, 30, '\0') + entero32(cod);
}

// A new datos.dat: 1000 slots of zero bytes.
inline std::string vacio_rel() { return std::string(65000, '\0'); }

// ---------------------------------------------------------------- datos2.dat

// A 69-byte slot: status, surname and first name padded with blanks to 30,
// the code, the link to the next synonym.
inline std::string slot_hash(char est, const std::string &ape, const std::string &nom, int cod, int ovr) {
  return std::string(1, est) + relleno(ape, 30) + relleno(nom, 30) + entero32(cod) + entero32(ovr);
}

// A never-used slot, as a creation writes it.
inline std::string libre_hash() { return slot_hash('0', "", "", -1, -1); }

// A file of never-used slots: a new datos2.dat by default.
inline std::string nuevo_hash(int slots = 1009) {
  std::string s;
  for (int i = 0; i < slots; i++) s += libre_hash();
  return s;
}

// ---------------------------------------------------------------- datos3

// The definition of the fields Nombre (10) and Edad (3): slots of 14 bytes.
inline const std::string kDef = "est\t1\nNombre\t10\nEdad\t3\n";

// A slot of the kDef layout: status, Nombre and Edad padded with blanks.
inline std::string slot_gen(char est, const std::string &nombre, const std::string &edad) {
  return std::string(1, est) + relleno(nombre, 10) + relleno(edad, 3);
}

// A new datos3.dat of slots of the given length: each '0' and blanks.
inline std::string vacio_gen(int slots = 1000, int largo = 14) {
  std::string s;
  for (int i = 0; i < slots; i++) s += "0" + std::string(static_cast<std::size_t>(largo - 1), ' ');
  return s;
}

// ---------------------------------------------------------------- comparing images

// A field of a slot, as a failure of mismos_bytes names it.
struct Campo {
  std::string nombre;
  std::size_t largo = 0;
  bool entero = false;  // a 32-bit little-endian integer: its value is shown too
};

// How an image is cut, for placing its first difference: the file's name
// (empty for a text that is no file, such as a transcript) and the fields of
// each slot in order. Without fields the image is a text (a definition, an
// HTML page, a transcript), placed by byte offset, line and column; with
// `largo` alone it is a file of slots of that many bytes with no named fields.
struct Trazado {
  std::string archivo;
  std::vector<Campo> campos;
  std::size_t largo = 0;
};

// The fields of a 65-byte datos.dat slot: est (byte 0), ape (1-30),
// nom (31-60), cod (61-64).
const std::vector<Campo> &campos_rel();
// The fields of a 69-byte datos2.dat or datos.tmp slot: those of datos.dat,
// then ovr (65-68), the link to the next synonym.
const std::vector<Campo> &campos_hash();
// The fields of a datos3.dat slot under the definition text definicion (lines
// "name<TAB>length"; its first is the status byte). Empty when a line does
// not read as a name, a tab and a positive length.
std::vector<Campo> campos_gen(const std::string &definicion);

// The layout of the file ruta names: the fields campos gives when it gives
// any; otherwise by the path's last component: datos.dat, datos2.dat and
// datos.tmp by their slots, datos3.dat by the datos3.def that stands beside it
// (in the folder the path names) when that reads as a layout, anything else
// (and a datos3.dat without one) a text.
Trazado trazado_de(const std::string &ruta, const std::vector<Campo> &campos = {});

// Success when the two images are equal. Otherwise a failure of a few lines:
// the file's name, both sizes when they differ, where the first difference
// lies (the slot, the field and its bytes, how many slots differ; in a text
// the byte offset, line and column) and a short window of both sides around
// it, escaped (a byte out of printable ASCII as \xNN, a long run of one byte
// as the byte and {count}), never the whole image.
testing::AssertionResult mismos_bytes(const std::string &visto, const std::string &esperado, const Trazado &t = {});
// The same for a file of slots of `largo` bytes with no named fields.
testing::AssertionResult mismos_bytes(const std::string &visto, const std::string &esperado, std::size_t largo);

// Reads the file at ruta (a missing file reads as empty, as leer_archivo has
// it) and compares it with esperado under trazado_de(ruta, campos).
testing::AssertionResult mismo_archivo(const std::string &ruta, const std::string &esperado,
                                       const std::vector<Campo> &campos = {});
// The same for a file of slots of `largo` bytes with no named fields.
testing::AssertionResult mismo_archivo(const std::string &ruta, const std::string &esperado, std::size_t largo);

}  // namespace ayuda

#endif
