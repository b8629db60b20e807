// A small loader for libmorqa: loads the library named first and calls, in
// order, each function named after it; a name #N asks for ordinal N where the
// platform numbers its exports (Windows), and a word =TEXT writes TEXT and a
// line end straight to standard output's descriptor, past the C library's
// buffer, as a caller with a runtime of its own would. When loading or finding
// a name fails it says so on standard error with the loader's own reason. Used
// by the tests and shown in README. A statically linked build, which can load
// no library, has libmorqa's sources linked in (CARGADOR_ENLAZADO) and takes
// the library named first to be that one.
#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using funcion = void (*)();

#ifdef _WIN32
void *abrir(const char *ruta) { return reinterpret_cast<void *>(LoadLibraryA(ruta)); }
// The system's text for the last error, without its line end.
std::string razon() {
  DWORD codigo = GetLastError();
  char texto[512] = {};
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, codigo, 0, texto,
                           sizeof texto, nullptr);
  while (n > 0 && (texto[n - 1] == '\n' || texto[n - 1] == '\r' || texto[n - 1] == ' ')) texto[--n] = '\0';
  return n > 0 ? std::string(texto) : "error " + std::to_string(codigo);
}
funcion buscar(void *lib, const char *nombre) {
  HMODULE m = static_cast<HMODULE>(lib);
  FARPROC p = nombre[0] == '#' ? GetProcAddress(m, MAKEINTRESOURCEA(std::atoi(nombre + 1))) : GetProcAddress(m, nombre);
  return reinterpret_cast<funcion>(reinterpret_cast<void *>(p));
}
#elif defined(CARGADOR_ENLAZADO)
extern "C" void funcion11(void);
extern "C" void funcion12(void);
extern "C" void funcion21(void);
extern "C" void funcion22(void);
struct Exportada {
  const char *nombre;
  funcion f;
};
const Exportada kExportadas[] = {
    {"funcion11", funcion11}, {"funcion12", funcion12}, {"funcion21", funcion21}, {"funcion22", funcion22}};
void *abrir(const char *) { return const_cast<Exportada *>(kExportadas); }
funcion buscar(void *, const char *nombre) {
  for (const Exportada &e : kExportadas)
    if (std::strcmp(e.nombre, nombre) == 0) return e.f;
  return nullptr;
}
std::string razon() { return "no es una de las funciones de libmorqa"; }
#else
void *abrir(const char *ruta) { return dlopen(ruta, RTLD_NOW | RTLD_LOCAL); }
funcion buscar(void *lib, const char *nombre) {
  dlerror();  // a stale message must not stand for this lookup
  return reinterpret_cast<funcion>(dlsym(lib, nombre));
}
std::string razon() {
  const char *texto = dlerror();
  return texto != nullptr ? texto : "sin detalle";
}
#endif

// Writes texto and the platform's line end with one call of the system, so
// nothing of it waits in a buffer of this process.
void escribir_directo(std::string texto) {
#ifdef _WIN32
  texto += "\r\n";
  DWORD n = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), texto.data(), static_cast<DWORD>(texto.size()), &n, nullptr);
#else
  texto += "\n";
  if (write(STDOUT_FILENO, texto.data(), texto.size()) < 0) std::perror("write");
#endif
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "uso: %s BIBLIOTECA [FUNCION...]\n", argv[0]);
    return 2;
  }
  void *biblioteca = abrir(argv[1]);
  if (biblioteca == nullptr) {
    std::fprintf(stderr, "%s no pudo ser cargada: %s\n", argv[1], razon().c_str());
    return 2;
  }
  for (int i = 2; i < argc; i++) {
    if (argv[i][0] == '=') {
      escribir_directo(argv[i] + 1);
      continue;
    }
    funcion f = buscar(biblioteca, argv[i]);
    if (f == nullptr) {
      std::fprintf(stderr, "%s no encontrada: %s\n", argv[i], razon().c_str());
      return 3;
    }
    f();
  }
  std::fflush(stdout);
  return 0;
}
