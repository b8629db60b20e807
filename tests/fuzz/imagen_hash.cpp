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

// Compares, copies and validates whole images of the hash file, aborting the process through
// exigir as soon as an expectation fails. Vista supplies the live image or overwrites it, and a
// Copia holds the state before an operation. The intended sequence is alcanzables on the old
// image, the operation, solo_cambian with those slots, then ponerse_al_dia to refresh the copy by
// rewriting only what may have changed. Separately, sano walks the chains of one image, and
// reorganizado relies on it before comparing a compacted file with its source.
void exigir(bool condicion) {
  if (!condicion) std::abort();
}

constexpr std::size_t kSlot = kLargoSlot;

namespace {

// memcmp as a loop over words: the sanitizers' own memcmp, which every call
// of the library's reaches in a fuzz build, checks the shadow of both ranges
// first, and whole images are compared several times an input.
bool mismos(const char *a, const char *b, std::size_t n) {
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    std::uint64_t x[4], y[4];
    // Copying into locals avoids misaligned reads, since slots start at any byte offset. A 69-byte
    // range takes two of these steps and leaves 5 bytes for the loop below.
    std::memcpy(x, a + i, sizeof x);
    std::memcpy(y, b + i, sizeof y);
    if (((x[0] ^ y[0]) | (x[1] ^ y[1]) | (x[2] ^ y[2]) | (x[3] ^ y[3])) != 0) return false;
  }
  for (; i < n; i++)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace

void copiar(Copia &destino, const Imagen &origen) {
  // The storage only grows, so largo, not memoria.size(), tells how many bytes are valid.
  if (destino.memoria.size() < origen.largo) destino.memoria.resize(origen.largo);
  if (origen.largo > 0) std::memcpy(destino.memoria.data(), origen.bytes, origen.largo);
  destino.largo = origen.largo;
}

void ponerse_al_dia(Copia &destino, const Imagen &despues, const std::vector<int> &tocados) {
  const std::size_t viejo = destino.largo;
  if (destino.memoria.size() < despues.largo) destino.memoria.resize(despues.largo);
  for (int s : tocados)
    std::memcpy(destino.memoria.data() + static_cast<std::size_t>(s) * kSlot, despues.slot(s), kSlot);
  // Appended slots need not be in tocados: everything past the old length is copied here.
  if (despues.largo > viejo) std::memcpy(destino.memoria.data() + viejo, despues.bytes + viejo, despues.largo - viejo);
  destino.largo = despues.largo;
}

bool iguales(const Imagen &a, const Imagen &b) {
  return a.largo == b.largo && mismos(a.bytes, b.bytes, a.largo);
}

#ifdef _WIN32
Vista::Vista(const char *nombre) : nombre_(nombre) {}

Vista::~Vista() = default;

Imagen Vista::imagen() {
  std::FILE *fp = std::fopen(nombre_, "rb");
  exigir(fp != nullptr);
  if (leido_.memoria.size() < (1 << 17)) leido_.memoria.resize(1 << 17);
  leido_.largo = 0;
  for (;;) {
    std::size_t n = std::fread(leido_.memoria.data() + leido_.largo, 1, leido_.memoria.size() - leido_.largo, fp);
    leido_.largo += n;
    // A short read means end of file or an error, which ferror separates below. A file of exactly
    // 131072 bytes fills the buffer, doubles it, and ends on a following read of zero bytes.
    if (leido_.largo < leido_.memoria.size()) break;
    leido_.memoria.resize(2 * leido_.memoria.size());
  }
  exigir(!std::ferror(fp));
  std::fclose(fp);
  return leido_.imagen();
}

void Vista::poner(const Imagen &bytes) {
  std::FILE *fp = std::fopen(nombre_, "wb");
  exigir(fp != nullptr);
  exigir(bytes.largo == 0 || std::fwrite(bytes.bytes, 1, bytes.largo, fp) == bytes.largo);
  exigir(std::fclose(fp) == 0);
}
#else
// Room for any file a target makes: the pages past the file's end are mapped
// but never touched.
constexpr std::size_t kMapa = std::size_t{1} << 26;

Vista::Vista(const char *nombre) : nombre_(nombre) {}

Vista::~Vista() {
  if (fd_ < 0) return;
  munmap(mapa_, kMapa);
  close(fd_);
}

bool Vista::seguir(long long *tamanio) {
  struct stat datos;
  if (stat(nombre_, &datos) != 0) return false;
  *tamanio = static_cast<long long>(datos.st_size);
  exigir(static_cast<std::size_t>(datos.st_size) <= kMapa);
  // The open descriptor keeps the mapped file's inode from being reused, so equal device and inode
  // numbers mean the same file even after a rename over the name.
  if (fd_ >= 0 && datos.st_dev == dispositivo_ && datos.st_ino == nodo_) return true;
  if (fd_ >= 0) {
    munmap(mapa_, kMapa);
    close(fd_);
  }
  fd_ = open(nombre_, O_RDWR);
  exigir(fd_ >= 0);
  // The name may lead to another file since the stat above, so identity and size are taken again
  // from the descriptor actually opened.
  exigir(fstat(fd_, &datos) == 0);
  dispositivo_ = datos.st_dev;
  nodo_ = datos.st_ino;
  *tamanio = static_cast<long long>(datos.st_size);
  mapa_ = mmap(nullptr, kMapa, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  exigir(mapa_ != MAP_FAILED);
  return true;
}

Imagen Vista::imagen() {
  long long tamanio = 0;
  exigir(seguir(&tamanio));
  return {static_cast<const char *>(mapa_), static_cast<std::size_t>(tamanio)};
}

void Vista::poner(const Imagen &bytes) {
  long long tamanio = 0;
  if (!seguir(&tamanio)) {
    const int fd = open(nombre_, O_RDWR | O_CREAT | O_EXCL, 0666);
    exigir(fd >= 0);
    close(fd);
    exigir(seguir(&tamanio));
  }
  exigir(bytes.largo <= kMapa);
  // Resizing comes before the copy because storing to a mapped page wholly past the file's end
  // raises a bus error.
  if (static_cast<std::size_t>(tamanio) != bytes.largo) exigir(ftruncate(fd_, static_cast<off_t>(bytes.largo)) == 0);
  // Page by page, so that the pages that already hold the bytes stay clean.
  char *mapa = static_cast<char *>(mapa_);
  constexpr std::size_t kPagina = 4096;
  for (std::size_t desde = 0; desde < bytes.largo; desde += kPagina) {
    const std::size_t n = std::min(kPagina, bytes.largo - desde);
    // Pages reaching past the old size are copied without comparing. Growing from 69621 to 69690
    // bytes compares the first 16 pages, then copies 4096 bytes at 65536 and the last 58 at 69632.
    if (desde + n > static_cast<std::size_t>(tamanio) || !mismos(mapa + desde, bytes.bytes + desde, n))
      std::memcpy(mapa + desde, bytes.bytes + desde, n);
  }
}
#endif

std::vector<int> alcanzables(const Imagen &a, int pk) {
  std::vector<int> vistos;
  // A negative link, one past the end or a slot already seen stops the walk, so damaged links and
  // cycles still end it.
  for (int s = hashing(pk); s >= 0 && s < a.slots() && std::find(vistos.begin(), vistos.end(), s) == vistos.end();)
    vistos.push_back(s), s = a.ovr(s);
  return vistos;
}

void solo_cambian(const Imagen &antes, const Imagen &despues, std::vector<int> tocados) {
  exigir(despues.largo >= antes.largo);
  std::sort(tocados.begin(), tocados.end());
  // A repeated slot would put hasta before desde and wrap the unsigned length below.
  tocados.erase(std::unique(tocados.begin(), tocados.end()), tocados.end());
  // The old slot count acts as a sentinel, so the stretch after the last touched slot is compared
  // too. The slots given must all lie below it, as those from alcanzables(antes) do.
  tocados.push_back(antes.slots());
  std::size_t desde = 0;  // the first byte not yet compared
  for (int s : tocados) {
    const std::size_t hasta = static_cast<std::size_t>(s) * kSlot;
    exigir(mismos(antes.bytes + desde, despues.bytes + desde, hasta - desde));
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
      // A slot seen twice means a cycle or two chains that merge; stopping here also keeps the
      // walk finite.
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
  // An occupied overflow slot that no chain visited is an orphan; free ones may remain unlinked.
  for (int s = kCubetas; s < a.slots(); s++) exigir(a.est(s) != '1' || visto[static_cast<std::size_t>(s)]);
  std::sort(codigos.begin(), codigos.end());
  exigir(std::adjacent_find(codigos.begin(), codigos.end()) == codigos.end());
  return codigos;
}

void reorganizado(const Imagen &d2, const Imagen &t) {
  // Besides checking t, this guarantees that its links are in range before they are followed
  // below.
  sano(t);
  int siguiente = kCubetas;
  for (int h = 0; h < kCubetas; h++) {
    exigir(mismos(t.slot(h), d2.slot(h), kPosOvr));
    int s = h, s2 = h;
    while (d2.est(h) == '1' && d2.ovr(s2) != kFin) {
      // If the first chain in d2 is 3, 1200, 1100, then t must link 3 to kCubetas and that to
      // kCubetas + 1, holding the records of 1200 and 1100 in that order.
      exigir(t.ovr(s) == siguiente);
      s = siguiente++;
      s2 = d2.ovr(s2);
      exigir(mismos(t.slot(s), d2.slot(s2), kPosOvr));
    }
    exigir(t.ovr(s) == kFin);
  }
  // No slot may follow the last chained one, so free overflow slots are not carried over.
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
    // Multiplication carries only upward; this shift brings high bits down to where the final
    // choice reads them.
    h ^= h >> 29;
  }
  for (; i < largo; i++) h = (h ^ datos[i]) * 0x100000001b3u;
  h ^= h >> 32;
  return (h & 63) == 0;
}

}  // namespace imagen_hash
