// Little-endian encoding of the 32-bit integers of the slot images. The bytes
// are placed one by one, so a file is the same whatever the host's byte order
// and whatever the alignment of the field within its slot.
#ifndef REGISTROS_CODIFICACION_H
#define REGISTROS_CODIFICACION_H

#include <cstdint>

inline void poner_entero32(char *destino, std::int32_t valor) {
  auto u = static_cast<std::uint32_t>(valor);
  destino[0] = static_cast<char>(u & 0xff);
  destino[1] = static_cast<char>((u >> 8) & 0xff);
  destino[2] = static_cast<char>((u >> 16) & 0xff);
  destino[3] = static_cast<char>((u >> 24) & 0xff);
}

inline std::int32_t sacar_entero32(const char *origen) {
  auto b = [origen](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(origen[i])); };
  return static_cast<std::int32_t>(b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24));
}

#endif
