// A small loader for libmorqa: loads the library named first and calls, in
// order, each function named after it; a name #N asks for ordinal N where the
// platform numbers its exports (Windows). Used by the tests and shown in README.
#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstdio>
#include <cstdlib>

namespace {

using funcion = void (*)();

#ifdef _WIN32
void *abrir(const char *ruta) { return reinterpret_cast<void *>(LoadLibraryA(ruta)); }
funcion buscar(void *lib, const char *nombre) {
  HMODULE m = static_cast<HMODULE>(lib);
  FARPROC p = nombre[0] == '#' ? GetProcAddress(m, MAKEINTRESOURCEA(std::atoi(nombre + 1))) : GetProcAddress(m, nombre);
  return reinterpret_cast<funcion>(reinterpret_cast<void *>(p));
}
#else
void *abrir(const char *ruta) { return dlopen(ruta, RTLD_NOW | RTLD_LOCAL); }
funcion buscar(void *lib, const char *nombre) { return reinterpret_cast<funcion>(dlsym(lib, nombre)); }
#endif

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "uso: %s BIBLIOTECA [FUNCION...]\n", argv[0]);
    return 2;
  }
  void *biblioteca = abrir(argv[1]);
  if (biblioteca == nullptr) {
    std::fprintf(stderr, "%s no pudo ser cargada\n", argv[1]);
    return 2;
  }
  for (int i = 2; i < argc; i++) {
    funcion f = buscar(biblioteca, argv[i]);
    if (f == nullptr) {
      std::fprintf(stderr, "%s no encontrada\n", argv[i]);
      return 3;
    }
    f();
  }
  std::fflush(stdout);
  return 0;
}
