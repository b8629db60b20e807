// Fuzz target: the hashed-file operations. First over an arbitrary datos2.dat
// (list, enter a home slot and a synonym, delete, reorganise): no slot outside
// the chains they walk may change, nor datos2.dat by the reorganisation. Then
// the input, read as entries and deletions, is replayed on a new file, whose
// invariants are checked after every operation: each occupied slot reachable
// from its code's home slot through links into the overflow area, no chain
// through a free slot, the stored codes those of the replay, nothing outside
// the walked chain changed; and its reorganised copy laid out chain by chain.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "codificacion.h"
#include "entorno.h"
#include "hash.h"

namespace {

using namespace dispersion;

std::string leer_todo(const char *nombre) {
  std::ifstream in(nombre, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void exigir(bool condicion) {
  if (!condicion) std::abort();
}

struct Imagen {
  std::string bytes;
  int slots() const { return static_cast<int>(bytes.size() / kLargoSlot); }
  char est(int s) const { return bytes[static_cast<std::size_t>(s) * kLargoSlot]; }
  int entero(int s, int desde) const {
    char buf[4];
    for (int i = 0; i < 4; i++) buf[i] = bytes[static_cast<std::size_t>(s) * kLargoSlot + static_cast<std::size_t>(desde + i)];
    return sacar_entero32(buf);
  }
  int cod(int s) const { return entero(s, kPosCod); }
  int ovr(int s) const { return entero(s, kPosOvr); }
};

// The slots an operation on code pk may write: its home slot, every slot its
// links reach (however damaged), and any slot appended past the old end.
std::set<int> alcanzables(const Imagen &a, int pk) {
  std::set<int> vistos;
  for (int s = hashing(pk); s >= 0 && s < a.slots() && vistos.insert(s).second;) s = a.ovr(s);
  return vistos;
}

// Only the slots in `tocados`, and those at or past the old end, may differ.
void solo_cambian(const Imagen &antes, const Imagen &despues, const std::set<int> &tocados) {
  exigir(despues.bytes.size() >= antes.bytes.size());
  for (int s = 0; s < antes.slots(); s++) {
    if (tocados.count(s) != 0) continue;
    exigir(antes.bytes.compare(static_cast<std::size_t>(s) * kLargoSlot, kLargoSlot, despues.bytes,
                               static_cast<std::size_t>(s) * kLargoSlot, kLargoSlot) == 0);
  }
}

// The invariants of a sound file; gives the stored codes by slot.
std::map<int, int> sano(const Imagen &a) {
  exigir(a.bytes.size() % kLargoSlot == 0 && a.slots() >= kCubetas);
  std::map<int, int> codigos;  // code -> slot
  std::vector<bool> visto(static_cast<std::size_t>(a.slots()), false);
  for (int h = 0; h < kCubetas; h++) {
    if (a.est(h) != '1') {
      exigir(a.ovr(h) == kFin);  // no chain starts at a free slot
      continue;
    }
    for (int s = h;;) {
      exigir(a.est(s) == '1' && !visto[static_cast<std::size_t>(s)]);
      exigir(a.cod(s) >= kCodMin && a.cod(s) <= kCodMax && hashing(a.cod(s)) == h);
      exigir(codigos.emplace(a.cod(s), s).second);
      visto[static_cast<std::size_t>(s)] = true;
      int siguiente = a.ovr(s);
      if (siguiente == kFin) break;
      exigir(siguiente >= kCubetas && siguiente < a.slots());
      s = siguiente;
    }
  }
  for (int s = kCubetas; s < a.slots(); s++) exigir(a.est(s) != '1' || visto[static_cast<std::size_t>(s)]);
  return codigos;
}

// The reorganised copy of a sound file: the same home area but for the links,
// then each chain in consecutive overflow slots, in the order of the homes.
void reorganizado(const Imagen &d2, const Imagen &t) {
  sano(t);
  int siguiente = kCubetas;
  for (int h = 0; h < kCubetas; h++) {
    exigir(t.bytes.compare(static_cast<std::size_t>(h) * kLargoSlot, kPosOvr, d2.bytes,
                           static_cast<std::size_t>(h) * kLargoSlot, 65) == 0);
    int s = h, s2 = h;
    while (d2.est(h) == '1' && d2.ovr(s2) != kFin) {
      exigir(t.ovr(s) == siguiente);
      s = siguiente++;
      s2 = d2.ovr(s2);
      exigir(t.bytes.compare(static_cast<std::size_t>(s) * kLargoSlot, kPosOvr, d2.bytes,
                             static_cast<std::size_t>(s2) * kLargoSlot, 65) == 0);
    }
    exigir(t.ovr(s) == kFin);
  }
  exigir(t.slots() == siguiente);
}

Imagen actual() { return {leer_todo(kArchivo)}; }

// Enters each code with its names through the entry routine, in one session.
void altas(std::initializer_list<std::pair<int, const char *>> codigos) {
  std::FILE *fp = abrir(kArchivo, Acceso::cambiar);
  if (fp == nullptr) return;
  for (const auto &[pk, nombre] : codigos) {
    rg reg{};
    reg.cod = pk;
    std::strcpy(reg.ape, nombre);
    std::strcpy(reg.nom, nombre);
    alta(fp, &reg);
  }
  ranuras_cerrar(fp);
}

// Deletes each code through the deletion routine, in one session.
void bajas(std::initializer_list<int> codigos) {
  std::FILE *fp = abrir(kArchivo, Acceso::cambiar);
  if (fp == nullptr) return;
  for (int pk : codigos) baja(fp, pk);
  ranuras_cerrar(fp);
}

void sobre_un_archivo_cualquiera(const std::uint8_t *datos, std::size_t largo) {
  fuzz::escribir(kArchivo, datos, largo);
  const Imagen antes = actual();
  listar();
  exigir(actual().bytes == antes.bytes);
  altas({{5, "A"}, {1014, "B"}, {3, "C"}});
  std::set<int> tocados = alcanzables(antes, 5);
  tocados.merge(alcanzables(antes, 3));
  const Imagen tras_altas = actual();
  solo_cambian(antes, tras_altas, tocados);
  bajas({5, 1014, 7});
  tocados = alcanzables(tras_altas, 5);
  tocados.merge(alcanzables(tras_altas, 7));
  const Imagen tras_bajas = actual();
  solo_cambian(tras_altas, tras_bajas, tocados);
  exigir(tras_bajas.bytes.size() == tras_altas.bytes.size());
  organizar();
  exigir(actual().bytes == tras_bajas.bytes);
}

// Two bytes an operation: a code among four home slots (so that chains grow
// long) and, in the top bit, an entry or a deletion.
void sobre_un_archivo_sano(const std::uint8_t *datos, std::size_t largo) {
  crear_archivo();
  std::map<int, int> esperados;  // the codes stored, by the replay
  Imagen antes = actual();
  for (std::size_t i = 0; i + 1 < largo && i < 2 * 48; i += 2) {
    unsigned v = (static_cast<unsigned>(datos[i]) << 8) | datos[i + 1];
    const int pk = static_cast<int>(v % 10) * kCubetas + static_cast<int>((v / 10) % 4);
    const bool es_alta = (v & 0x8000) == 0;
    const bool estaba = esperados.count(pk) != 0;
    if (es_alta) {
      altas({{pk, "A"}});
      esperados[pk] = 1;
    } else {
      bajas({pk});
      esperados.erase(pk);
    }
    const Imagen despues = actual();
    solo_cambian(antes, despues, alcanzables(antes, pk));
    exigir(despues.slots() <= antes.slots() + (es_alta && !estaba ? 1 : 0));
    const std::map<int, int> codigos = sano(despues);
    exigir(codigos.size() == esperados.size());
    for (const auto &[codigo, uno] : esperados) exigir(codigos.count(codigo) != 0);
    antes = despues;
  }
  const Imagen d2 = antes;
  organizar();
  exigir(actual().bytes == d2.bytes);
  reorganizado(d2, Imagen{leer_todo(kTemporal)});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *datos, std::size_t largo) {
  fuzz::preparar();
  if (largo > 300 * 1000) return 0;
  sobre_un_archivo_cualquiera(datos, largo);
  sobre_un_archivo_sano(datos, largo);
  return 0;
}
