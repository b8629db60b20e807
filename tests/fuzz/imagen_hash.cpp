// The checks of fuzz_hash over datos2.dat images, in a file of their own so
// that fuzz builds compile them without coverage (see imagen_hash.h).
#include "imagen_hash.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace imagen_hash {

using namespace dispersion;

void exigir(bool condicion) {
  if (!condicion) std::abort();
}

constexpr std::size_t kSlot = kLargoSlot;

void copiar(Copia &destino, const Imagen &origen) {
  if (destino.memoria.size() < origen.largo) destino.memoria.resize(origen.largo);
  if (origen.largo > 0) std::memcpy(destino.memoria.data(), origen.bytes, origen.largo);
  destino.largo = origen.largo;
}

void ponerse_al_dia(Copia &destino, const Imagen &despues, const std::vector<int> &tocados) {
  const std::size_t viejo = destino.largo;
  if (destino.memoria.size() < despues.largo) destino.memoria.resize(despues.largo);
  for (int s : tocados)
    std::memcpy(destino.memoria.data() + static_cast<std::size_t>(s) * kSlot, despues.slot(s), kSlot);
  if (despues.largo > viejo) std::memcpy(destino.memoria.data() + viejo, despues.bytes + viejo, despues.largo - viejo);
  destino.largo = despues.largo;
}

bool iguales(const Imagen &a, const Imagen &b) {
  return a.largo == b.largo && (a.largo == 0 || std::memcmp(a.bytes, b.bytes, a.largo) == 0);
}

#ifdef _WIN32
Vista::Vista(const char *nombre) : fp_(std::fopen(nombre, "rb")) {
  exigir(fp_ != nullptr);
  std::setvbuf(fp_, nullptr, _IONBF, 0);
}

Vista::~Vista() { std::fclose(fp_); }

Imagen Vista::imagen() {
  exigir(std::fseek(fp_, 0, SEEK_SET) == 0);
  if (leido_.memoria.size() < (1 << 17)) leido_.memoria.resize(1 << 17);
  leido_.largo = 0;
  for (;;) {
    std::size_t n = std::fread(leido_.memoria.data() + leido_.largo, 1, leido_.memoria.size() - leido_.largo, fp_);
    leido_.largo += n;
    if (leido_.largo < leido_.memoria.size()) break;
    leido_.memoria.resize(2 * leido_.memoria.size());
  }
  exigir(!std::ferror(fp_));
  std::clearerr(fp_);
  return leido_.imagen();
}
#else
// Room for any file a target makes: the pages past the file's end are mapped
// but never touched.
constexpr std::size_t kMapa = std::size_t{1} << 26;

Vista::Vista(const char *nombre) : fd_(open(nombre, O_RDONLY)) {
  exigir(fd_ >= 0);
  mapa_ = mmap(nullptr, kMapa, PROT_READ, MAP_SHARED, fd_, 0);
  exigir(mapa_ != MAP_FAILED);
}

Vista::~Vista() {
  munmap(mapa_, kMapa);
  close(fd_);
}

Imagen Vista::imagen() {
  struct stat datos;
  exigir(fstat(fd_, &datos) == 0 && static_cast<std::size_t>(datos.st_size) <= kMapa);
  return {static_cast<const char *>(mapa_), static_cast<std::size_t>(datos.st_size)};
}
#endif

std::vector<int> alcanzables(const Imagen &a, int pk) {
  std::vector<int> vistos;
  for (int s = hashing(pk); s >= 0 && s < a.slots() && std::find(vistos.begin(), vistos.end(), s) == vistos.end();)
    vistos.push_back(s), s = a.ovr(s);
  return vistos;
}

void solo_cambian(const Imagen &antes, const Imagen &despues, std::vector<int> tocados) {
  exigir(despues.largo >= antes.largo);
  std::sort(tocados.begin(), tocados.end());
  tocados.erase(std::unique(tocados.begin(), tocados.end()), tocados.end());
  tocados.push_back(antes.slots());
  std::size_t desde = 0;  // the first byte not yet compared
  for (int s : tocados) {
    const std::size_t hasta = static_cast<std::size_t>(s) * kSlot;
    exigir(std::memcmp(antes.bytes + desde, despues.bytes + desde, hasta - desde) == 0);
    desde = hasta + kSlot;
  }
}

std::vector<int> sano(const Imagen &a) {
  exigir(a.largo % kSlot == 0 && a.slots() >= kCubetas);
  std::vector<int> codigos;
  static std::vector<char> visto;
  visto.assign(static_cast<std::size_t>(a.slots()), 0);
  for (int h = 0; h < kCubetas; h++) {
    if (a.est(h) != '1') {
      exigir(a.ovr(h) == kFin);  // no chain starts at a free slot
      continue;
    }
    for (int s = h;;) {
      exigir(a.est(s) == '1' && !visto[static_cast<std::size_t>(s)]);
      const int cod = a.cod(s);
      exigir(cod >= kCodMin && cod <= kCodMax && hashing(cod) == h);
      codigos.push_back(cod);
      visto[static_cast<std::size_t>(s)] = 1;
      int siguiente = a.ovr(s);
      if (siguiente == kFin) break;
      exigir(siguiente >= kCubetas && siguiente < a.slots());
      s = siguiente;
    }
  }
  for (int s = kCubetas; s < a.slots(); s++) exigir(a.est(s) != '1' || visto[static_cast<std::size_t>(s)]);
  std::sort(codigos.begin(), codigos.end());
  exigir(std::adjacent_find(codigos.begin(), codigos.end()) == codigos.end());
  return codigos;
}

void reorganizado(const Imagen &d2, const Imagen &t) {
  sano(t);
  int siguiente = kCubetas;
  for (int h = 0; h < kCubetas; h++) {
    exigir(std::memcmp(t.slot(h), d2.slot(h), kPosOvr) == 0);
    int s = h, s2 = h;
    while (d2.est(h) == '1' && d2.ovr(s2) != kFin) {
      exigir(t.ovr(s) == siguiente);
      s = siguiente++;
      s2 = d2.ovr(s2);
      exigir(std::memcmp(t.slot(s), d2.slot(s2), kPosOvr) == 0);
    }
    exigir(t.ovr(s) == kFin);
  }
  exigir(t.slots() == siguiente);
}

// Eight bytes a step, as an input can be 300 KB, taken little-endian so that
// every host makes the same choice.
bool todo_el_archivo(const std::uint8_t *datos, std::size_t largo) {
  std::uint64_t h = 0xcbf29ce484222325u ^ largo;
  std::size_t i = 0;
  for (; i + 8 <= largo; i += 8) {
    std::uint64_t w = 0;
    for (int j = 7; j >= 0; j--) w = (w << 8) | datos[i + static_cast<std::size_t>(j)];
    h = (h ^ w) * 0x100000001b3u;
    h ^= h >> 29;
  }
  for (; i < largo; i++) h = (h ^ datos[i]) * 0x100000001b3u;
  h ^= h >> 32;
  return (h & 63) == 0;
}

}  // namespace imagen_hash
