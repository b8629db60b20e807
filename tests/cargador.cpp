// A small loader for libmorqa: loads the library named first and calls, in
// order, each function named after it. Used by the tests and shown in README.
#include <dlfcn.h>

#include <cstdio>

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "uso: %s BIBLIOTECA [FUNCION...]\n", argv[0]);
    return 2;
  }
  void *biblioteca = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (biblioteca == nullptr) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  for (int i = 2; i < argc; i++) {
    auto funcion = reinterpret_cast<void (*)()>(dlsym(biblioteca, argv[i]));
    if (funcion == nullptr) {
      std::fprintf(stderr, "%s no encontrada\n", argv[i]);
      return 3;
    }
    funcion();
  }
  std::fflush(stdout);
  dlclose(biblioteca);
  return 0;
}
