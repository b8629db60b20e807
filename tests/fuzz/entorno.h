// Shared set-up of the fuzz targets: a private working folder, standard output
// thrown away, and standard input replaced by a given script.
#ifndef REGISTROS_FUZZ_ENTORNO_H
#define REGISTROS_FUZZ_ENTORNO_H

#ifdef _WIN32
#include <process.h>

#include <filesystem>
#else
#include <stdlib.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

inline void preparar() {
  static bool hecho = false;
  if (hecho) return;
  hecho = true;
#ifdef _WIN32
  // No mkdtemp: a new folder named after the process and a counter.
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path dir;
  for (unsigned n = 0;; n++) {
    dir = fs::temp_directory_path(ec) / ("registros-fuzz." + std::to_string(_getpid()) + "." + std::to_string(n));
    if (ec) std::abort();
    if (fs::create_directory(dir, ec)) break;
    if (ec) std::abort();
  }
  fs::current_path(dir, ec);
  if (ec || std::freopen("NUL", "w", stdout) == nullptr) std::abort();
  // NUL is a character device, so the C library leaves it unbuffered: one
  // system call for every character, which under Wine is a server request.
  std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
#else
  char plantilla[] = "/tmp/registros-fuzz.XXXXXX";
  if (mkdtemp(plantilla) == nullptr || chdir(plantilla) != 0) std::abort();
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
#endif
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
