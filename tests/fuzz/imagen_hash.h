// The checks fuzz_hash makes of datos2.dat images: which slots an operation
// may write, what a sound file and its reorganised copy look like, and the
// buffers the images are read into. Built without the fuzzer's coverage: a
// pass over a thousand slots after every operation would cost more than the
// operation, and only the product's branches are worth steering by.
//
// Every check ends the process with abort() when what it checks does not
// hold, so the fuzzer reports the input; otherwise it returns.
#ifndef REGISTROS_FUZZ_IMAGEN_HASH_H
#define REGISTROS_FUZZ_IMAGEN_HASH_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "hash.h"

namespace imagen_hash {

// Aborts unless condicion holds.
void exigir(bool condicion);

// A file image: bytes owned elsewhere, read slot by slot.
struct Imagen {
  const char *bytes;
  std::size_t largo;
  int slots() const { return static_cast<int>(largo / kLargo); }
  const char *slot(int s) const { return bytes + static_cast<std::size_t>(s) * kLargo; }
  char est(int s) const { return slot(s)[dispersion::kPosEst]; }
  int cod(int s) const { return entero(slot(s) + dispersion::kPosCod); }
  int ovr(int s) const { return entero(slot(s) + dispersion::kPosOvr); }

 private:
  static constexpr std::size_t kLargo = dispersion::kLargoSlot;
  // sacar_entero32, here so that it is inlined into the checks.
  static int entero(const char *p) {
    auto b = [p](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(p[i])); };
    return static_cast<std::int32_t>(b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24));
  }
};

// A copy of an image, in storage kept from input to input, so that a copy
// allocates nothing once the storage has grown.
struct Copia {
  std::vector<char> memoria;
  std::size_t largo = 0;
  Imagen imagen() const { return {memoria.data(), largo}; }
};

// Makes destino a copy of origen.
void copiar(Copia &destino, const Imagen &origen);

// Makes destino, which solo_cambian found to differ from despues only in the
// slots `tocados` and past its end, a copy of despues again.
void ponerse_al_dia(Copia &destino, const Imagen &despues, const std::vector<int> &tocados);

// Whether two images hold the same bytes.
bool iguales(const Imagen &a, const Imagen &b);

// The file `nombre` as the slot-file layer leaves it, for the whole process:
// looked at, and set, without copying it through system calls where the
// system can map it (elsewhere read and written whole at each call). A file
// renamed over the name is followed. Every failure aborts.
class Vista {
 public:
  explicit Vista(const char *nombre);
  ~Vista();
  Vista(const Vista &) = delete;
  Vista &operator=(const Vista &) = delete;

  // The file's bytes now; valid until the next call. Aborts when there is no
  // file of that name.
  Imagen imagen();

  // Makes the file hold exactly the bytes of `bytes` (which must not be the
  // view's own), creating it if needed. Only the parts that differ are
  // written: most of a new image is the same as the last one's.
  void poner(const Imagen &bytes);

 private:
  const char *nombre_;
#ifdef _WIN32
  Copia leido_;
#else
  // Follows the name: maps the file it leads to now if that is not the one
  // mapped. False when it leads nowhere.
  bool seguir(long long *tamanio);
  int fd_ = -1;
  void *mapa_ = nullptr;
  unsigned long long dispositivo_ = 0, nodo_ = 0;
#endif
};

// The slots an operation on code pk may write: its home slot and every slot
// its links reach, however damaged (slots appended past the end aside).
std::vector<int> alcanzables(const Imagen &a, int pk);

// Aborts unless despues is antes but for the slots in `tocados` and any slots
// appended past the old end.
void solo_cambian(const Imagen &antes, const Imagen &despues, std::vector<int> tocados);

// Aborts unless a is a sound file: at least the home area, each occupied slot
// reachable from its code's home slot through links into the overflow area,
// no chain through a free slot, no code twice. Gives the codes stored, sorted.
std::vector<int> sano(const Imagen &a);

// Aborts unless t is the reorganised copy of the sound file d2: the same home
// area but for the links, then each chain in consecutive overflow slots, in
// the order of the homes.
void reorganizado(const Imagen &d2, const Imagen &t);

// Whether an input is one of the one in 64 that also run the routines passing
// over every home slot: a mix of all its bytes, so that nearly any change of
// an input changes the choice and, however the corpus grows, those routines
// keep to about one run in 64.
bool todo_el_archivo(const std::uint8_t *datos, std::size_t largo);

}  // namespace imagen_hash

#endif
