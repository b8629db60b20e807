// Fuzz target: the hashed-file operations over an arbitrary datos2.dat: list,
// enter (a home slot and a synonym), delete, reorganise.
#define main clientes_hash_main
#include "../../src/registros/clientes_hash.cpp"
#undef main

#include "entorno.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *datos, std::size_t largo) {
  fuzz::preparar();
  if (largo > 300 * 1000) return 0;
  fuzz::escribir(kArchivo, datos, largo);
  fuzz::entrada("");
  listar();
  fuzz::entrada("5\nA\na\nS\n1014\nB\nb\nS\n3\nC\nc\nS\n-1\n");
  ingresar();
  fuzz::entrada("5\nS\n1014\nS\n7\nS\n-1\n");
  borrar();
  organizar();
  return 0;
}
