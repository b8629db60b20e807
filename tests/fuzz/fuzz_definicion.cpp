// Fuzz target: loading an arbitrary datos3.def, then, when a layout loaded,
// a record's round trip through its slot image.
#define main registro_generico_main
#include "../../src/registros/registro_generico.cpp"
#undef main

#include <vector>

#include "entorno.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *datos, std::size_t largo) {
  fuzz::preparar();
  if (largo > 1 << 16) return 0;
  fuzz::escribir(kDefinicion, datos, largo);
  if (cargar() && estacargado()) {
    if (reglen > 1 << 20) {
      descargar();
      return 0;
    }
    for (int i = 0; i < nitems; i++)
      if (st[i].largo < 1 || st[i].largo > kLargoMaximo || std::strlen(st[i].campo) == 0) std::abort();
    Registro r;
    if (r.completo()) {
      limpiar(r.reg());
      std::vector<char> a(static_cast<std::size_t>(reglen)), b(static_cast<std::size_t>(reglen));
      parseBuf(a.data(), r.reg());
      parseReg(r.reg(), a.data());
      parseBuf(b.data(), r.reg());
      if (a != b) std::abort();
    }
  }
  descargar();
  return 0;
}
