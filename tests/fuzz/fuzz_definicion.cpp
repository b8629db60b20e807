// Fuzz target: loading an arbitrary datos3.def, then, when a layout loaded,
// a record's round trip through its slot image.
#include <cstring>
#include <vector>

#include "entorno.h"
#include "generico.h"

using namespace generico;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *datos, std::size_t largo) {
  fuzz::preparar();
  if (largo > 1 << 16) return 0;
  fuzz::escribir(kDefinicion, datos, largo);
  Disposicion d;
  if (cargar(d) && estacargado(d)) {
    if (d.reglen > 1 << 20) return 0;
    for (int i = 0; i < d.nitems; i++)
      if (d.st[i].largo < 1 || d.st[i].largo > kLargoMaximo || std::strlen(d.st[i].campo) == 0) std::abort();
    Registro r(d);
    if (r.completo()) {
      limpiar(r);
      std::vector<char> a(static_cast<std::size_t>(d.reglen)), b(static_cast<std::size_t>(d.reglen));
      parseBuf(a.data(), r);
      parseReg(r, a.data());
      parseBuf(b.data(), r);
      if (a != b) std::abort();
    }
  }
  return 0;
}
