// Fuzz target: an arbitrary datos3.def loaded from memory, with the same
// routine that loads the file's bytes; then, when a layout loaded, records
// through their slot image: a blank record comes back unchanged, and any slot
// image (the input's bytes over and over) once decoded encodes to bytes that
// decode and encode to themselves.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "entorno.h"
#include "generico.h"

using namespace generico;

namespace {

void exigir(bool condicion) {
  if (!condicion) std::abort();
}

std::vector<char> vuelta(Registro &r, const std::vector<char> &imagen) {
  std::vector<char> salida(imagen.size());
  parseReg(r, const_cast<char *>(imagen.data()));
  parseBuf(salida.data(), r);
  return salida;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *datos, std::size_t largo) {
  fuzz::preparar();
  if (largo > 1 << 16) return 0;
  // cargar_valor keeps the bytes it is given (taken with malloc) or frees them.
  char *texto = static_cast<char *>(std::malloc(largo + 1));
  if (texto == nullptr) return 0;
  if (largo > 0) std::memcpy(texto, datos, largo);
  Disposicion d;
  if (cargar_valor(d, texto, largo) != Carga::cargada || !estacargado(d)) return 0;
  exigir(d.nitems >= 2);
  long suma = 0;
  for (int i = 0; i < d.nitems; i++) {
    exigir(d.st[i].largo >= 1 && d.st[i].largo <= kLargoMaximo && std::strlen(d.st[i].campo) > 0);
    suma += d.st[i].largo;
  }
  exigir(suma == d.reglen);
  if (d.reglen > 1 << 20) return 0;
  Registro r(d);
  if (!r.completo()) return 0;
  const auto n = static_cast<std::size_t>(d.reglen);
  limpiar(r);
  std::vector<char> blanco(n);
  parseBuf(blanco.data(), r);
  exigir(blanco == std::vector<char>(n, ' ') && vuelta(r, blanco) == blanco);
  std::vector<char> cualquiera(n);
  for (std::size_t i = 0; i < n; i++) cualquiera[i] = largo > 0 ? static_cast<char>(datos[i % largo]) : 'x';
  const std::vector<char> una = vuelta(r, cualquiera);
  exigir(vuelta(r, una) == una);
  return 0;
}
