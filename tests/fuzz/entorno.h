// Shared set-up of the fuzz targets: a private working folder in memory,
// standard output thrown away, and standard input replaced by a given script,
// each as cheap per input as the platform allows.
#ifndef REGISTROS_FUZZ_ENTORNO_H
#define REGISTROS_FUZZ_ENTORNO_H

#ifdef _WIN32
#include <process.h>
#else
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fuzz {

// The working folder, removed with what it holds when the process ends
// normally (a crash leaves it for a look).
inline std::filesystem::path &carpeta() {
  static std::filesystem::path dir;
  return dir;
}

inline void quitar_carpeta() {
  std::error_code ec;
  std::filesystem::current_path(carpeta().parent_path(), ec);
  std::filesystem::remove_all(carpeta(), ec);
}

#if defined(__GLIBC__)
// glibc lets a program set stdin and stdout, as the terminal layer does, so
// the script is read from memory and the output goes nowhere without a single
// system call: a prompt's flush is otherwise a write for every line read.
inline ssize_t tirar(void *, const char *, std::size_t n) { return static_cast<ssize_t>(n); }
#define REGISTROS_FUZZ_EN_MEMORIA 1
#endif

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
  carpeta() = dir;
  // NUL is a character device, so the C library leaves it unbuffered: one
  // system call for every character, which under Wine is a server request.
  std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
#else
  // The working files live in memory where the system has a tmpfs, so the
  // flushes of the slot-file layer to the device cost nothing.
  struct stat datos;
  const char *raiz = stat("/dev/shm", &datos) == 0 && S_ISDIR(datos.st_mode) ? "/dev/shm" : "/tmp";
  std::string plantilla = std::string(raiz) + "/registros-fuzz.XXXXXX";
  if (mkdtemp(plantilla.data()) == nullptr || chdir(plantilla.c_str()) != 0) std::abort();
  carpeta() = plantilla;
#ifdef REGISTROS_FUZZ_EN_MEMORIA
  cookie_io_functions_t funciones{};
  funciones.write = tirar;
  std::FILE *nada = fopencookie(nullptr, "w", funciones);
  if (nada == nullptr) std::abort();
  std::setvbuf(nada, nullptr, _IOFBF, 1 << 16);
  stdout = nada;
#else
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
#endif
#endif
  std::atexit(quitar_carpeta);
}

inline void escribir(const char *nombre, const void *datos, std::size_t largo) {
  std::FILE *fp = std::fopen(nombre, "wb");
  if (fp == nullptr) std::abort();
  if (largo > 0 && std::fwrite(datos, 1, largo, fp) != largo) std::abort();
  std::fclose(fp);
}

// Makes the bytes the whole of standard input, until the next call.
inline void entrada(const void *datos, std::size_t largo) {
#ifdef REGISTROS_FUZZ_EN_MEMORIA
  // A copy, since the caller's bytes may be gone before the next call closes
  // the stream over them.
  static std::vector<char> guion;
  static std::FILE *actual = nullptr;
  if (actual != nullptr) std::fclose(actual);
  guion.assign(static_cast<const char *>(datos), static_cast<const char *>(datos) + largo);
  guion.push_back('\0');  // fmemopen wants a buffer even for an empty script
  actual = fmemopen(guion.data(), largo, "rb");
  if (actual == nullptr) std::abort();
  stdin = actual;
#else
  escribir("entrada", datos, largo);
  if (std::freopen("entrada", "rb", stdin) == nullptr) std::abort();
#endif
}

inline void entrada(const std::string &guion) { entrada(guion.data(), guion.size()); }

}  // namespace fuzz

#endif
