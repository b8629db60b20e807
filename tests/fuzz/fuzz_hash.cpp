// Fuzz target: the hashed-file operations, one of two ways as the input's
// first byte chooses. Over an arbitrary datos2.dat (list, enter a home slot
// and a synonym, delete, reorganise): no slot outside the chains they walk may
// change, nor datos2.dat by the listing or the reorganisation. Or the input,
// read as entries and deletions, is replayed on a new file, whose invariants
// are checked after every operation: each occupied slot reachable from its
// code's home slot through links into the overflow area, no chain through a
// free slot, the stored codes those of the replay, nothing outside the walked
// chain changed; and its reorganised copy laid out chain by chain.
//
// Speed is what lets a fuzzer find anything, so the work per input is kept
// small: the new file is a copy of one made at start-up, the files are set
// and looked at through a mapping rather than written and read, a replay has
// at most kOperaciones operations, and the routines that pass over all 1009
// home slots (the listing and the reorganisation, each as costly as a hundred
// entries) run on one input in 64, chosen by the input's bytes, so that a
// saved input always replays the same way.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "entorno.h"
#include "hash.h"
#include "imagen_hash.h"

namespace {

using namespace dispersion;
using namespace imagen_hash;

constexpr int kOperaciones = 8;  // entries and deletions replayed at most

void alta_de(std::FILE *fp, int pk, const char *nombre) {
  rg reg{};
  reg.cod = pk;
  std::strcpy(reg.ape, nombre);
  std::strcpy(reg.nom, nombre);
  alta(fp, &reg);
}

// datos2.dat open for change, or null.
std::FILE *abrir() {
  Falla falla;
  return ranuras_abrir(kArchivo, Acceso::cambiar, &falla);
}

// The copies of images, kept from input to input.
Copia uno, dos;

// datos2.dat and the reorganised copy, looked at for the whole process.
Vista &datos2() {
  static Vista vista(kArchivo);
  return vista;
}

Vista &temporal() {
  static Vista vista(kTemporal);
  return vista;
}

// The new file, made once by the routine that makes it and checked then:
// kCubetas free slots.
const Copia &vacio() {
  static const Copia imagen = [] {
    exigir(crear_archivo().hecho);
    Copia c;
    copiar(c, datos2().imagen());
    exigir(c.largo == static_cast<std::size_t>(kCubetas) * kLargoSlot && sano(c.imagen()).empty());
    return c;
  }();
  return imagen;
}

// The first home slot an input may fill, and how many: those of the codes
// entered and deleted below (3, 5, 7), and the two between.
constexpr int kPrimeraCasa = 3;
constexpr int kCasas = 5;

// The arbitrary file an input makes. With the top bit of its first byte, the
// rest of the input is the whole file, of any length. Otherwise the file is a
// new one whose home slots 3 to 7 the input's bytes overwrite from its
// second byte on, and whatever the input has beyond them is the overflow
// area: a few hundred bytes reach damaged chains that a whole file would need
// 70 KB for, and mutations land where the operations look.
void archivo_de(const std::uint8_t *datos, std::size_t largo, Copia &archivo) {
  const auto *bytes = reinterpret_cast<const char *>(datos);
  if (largo > 0 && (datos[0] & 0x80) != 0) {
    copiar(archivo, Imagen{bytes + 1, largo - 1});
    return;
  }
  const std::size_t desde = largo > 0 ? 1 : 0;
  const std::size_t casas = std::min(largo - desde, static_cast<std::size_t>(kCasas) * kLargoSlot);
  const std::size_t resto = largo - desde - casas;
  const Imagen nuevo = vacio().imagen();
  archivo.memoria.resize(nuevo.largo + resto);
  std::memcpy(archivo.memoria.data(), nuevo.bytes, nuevo.largo);
  std::memcpy(archivo.memoria.data() + static_cast<std::size_t>(kPrimeraCasa) * kLargoSlot, bytes + desde, casas);
  std::memcpy(archivo.memoria.data() + nuevo.largo, bytes + desde + casas, resto);
  archivo.largo = nuevo.largo + resto;
}

// The copies of the arbitrary file and of the images it goes through.
Copia inicial;

void sobre_un_archivo_cualquiera(const std::uint8_t *datos, std::size_t largo, bool todo) {
  archivo_de(datos, largo, inicial);
  const Imagen antes = inicial.imagen();
  Vista &archivo = datos2();
  archivo.poner(antes);
  if (todo) {
    copiar_listado();
    exigir(iguales(archivo.imagen(), antes));
  }
  if (std::FILE *fp = abrir()) {
    alta_de(fp, 5, "A");
    alta_de(fp, 1014, "B");
    alta_de(fp, 3, "C");
    ranuras_cerrar(fp);
  }
  std::vector<int> tocados = alcanzables(antes, 5);
  for (int s : alcanzables(antes, 3)) tocados.push_back(s);
  copiar(uno, archivo.imagen());
  const Imagen tras_altas = uno.imagen();
  solo_cambian(antes, tras_altas, tocados);
  if (std::FILE *fp = abrir()) {
    for (int pk : {5, 1014, 7}) baja(fp, pk);
    ranuras_cerrar(fp);
  }
  tocados = alcanzables(tras_altas, 5);
  for (int s : alcanzables(tras_altas, 7)) tocados.push_back(s);
  copiar(dos, archivo.imagen());
  const Imagen tras_bajas = dos.imagen();
  solo_cambian(tras_altas, tras_bajas, tocados);
  exigir(tras_bajas.largo == tras_altas.largo);
  if (todo) {
    organizar();
    exigir(iguales(archivo.imagen(), tras_bajas));
  }
}

// Two bytes an operation: a code among four home slots (so that chains grow
// long) and, in the top bit, an entry or a deletion. As in the program, a
// session holds a run of entries or a run of deletions.
void sobre_un_archivo_sano(const std::uint8_t *datos, std::size_t largo, bool todo) {
  const Copia &nuevo = vacio();
  Vista &archivo = datos2();
  archivo.poner(nuevo.imagen());
  std::vector<int> esperados;  // the codes stored, by the replay, sorted
  Copia &antes = uno;
  copiar(antes, nuevo.imagen());
  std::FILE *fp = nullptr;
  bool sesion_de_altas = false;
  for (std::size_t i = 0; i + 1 < largo && i < 2 * kOperaciones; i += 2) {
    unsigned v = (static_cast<unsigned>(datos[i]) << 8) | datos[i + 1];
    const int pk = static_cast<int>(v % 10) * kCubetas + static_cast<int>((v / 10) % 4);
    const bool es_alta = (v & 0x8000) == 0;
    auto donde = std::lower_bound(esperados.begin(), esperados.end(), pk);
    const bool estaba = donde != esperados.end() && *donde == pk;
    if (fp != nullptr && sesion_de_altas != es_alta) {
      exigir(ranuras_cerrar(fp) == 1);
      fp = nullptr;
    }
    if (fp == nullptr) {
      fp = abrir();
      exigir(fp != nullptr);
      sesion_de_altas = es_alta;
    }
    if (es_alta) {
      alta_de(fp, pk, "A");
      if (!estaba) esperados.insert(donde, pk);
    } else {
      baja(fp, pk);
      if (estaba) esperados.erase(donde);
    }
    const Imagen a = antes.imagen(), d = archivo.imagen();
    const std::vector<int> tocados = alcanzables(a, pk);
    solo_cambian(a, d, tocados);
    exigir(d.slots() <= a.slots() + (es_alta && !estaba ? 1 : 0));
    exigir(sano(d) == esperados);
    ponerse_al_dia(antes, d, tocados);
  }
  if (fp != nullptr) exigir(ranuras_cerrar(fp) == 1);
  if (!todo) return;
  organizar();
  exigir(iguales(archivo.imagen(), antes.imagen()));
  reorganizado(antes.imagen(), temporal().imagen());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *datos, std::size_t largo) {
  fuzz::preparar();
  if (largo > 300 * 1000) return 0;
  // Bit 0x40 of the first byte chooses: the rest of the input replayed on a
  // new file, or the arbitrary file it makes (whose own choices use the
  // first byte's other bits). One of the two an input: they cost about the
  // same, and an input doing both would be two inputs' work for one.
  const bool todo = todo_el_archivo(datos, largo);
  if (largo > 0 && (datos[0] & 0x40) != 0)
    sobre_un_archivo_sano(datos + 1, largo - 1, todo);
  else
    sobre_un_archivo_cualquiera(datos, largo, todo);
  return 0;
}
