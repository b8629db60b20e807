// Shared set-up of the fuzz targets: a private working folder, standard output
// thrown away, and standard input replaced by a given script.
#ifndef REGISTROS_FUZZ_ENTORNO_H
#define REGISTROS_FUZZ_ENTORNO_H

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace fuzz {

inline void preparar() {
  static bool hecho = false;
  if (hecho) return;
  hecho = true;
  char plantilla[] = "/tmp/registros-fuzz.XXXXXX";
  if (mkdtemp(plantilla) == nullptr || chdir(plantilla) != 0) std::abort();
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
}

inline void escribir(const char *nombre, const void *datos, std::size_t largo) {
  std::FILE *fp = std::fopen(nombre, "wb");
  if (fp == nullptr) std::abort();
  if (largo > 0 && std::fwrite(datos, 1, largo, fp) != largo) std::abort();
  std::fclose(fp);
}

// Makes the bytes the whole of standard input.
inline void entrada(const void *datos, std::size_t largo) {
  escribir("entrada", datos, largo);
  if (std::freopen("entrada", "rb", stdin) == nullptr) std::abort();
}

inline void entrada(const std::string &guion) { entrada(guion.data(), guion.size()); }

}  // namespace fuzz

#endif
