// The library demonstrations: libmorqa loaded with dlopen (its four functions,
// its exports and SONAME), usolib with its static library, and an installed
// tree.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <set>
#include <string>

#include "ayuda.h"

using namespace ayuda;

namespace {

#ifdef REGISTROS_ESTATICO
#define SI_CARGA_DINAMICA() GTEST_SKIP() << "a statically linked build cannot dlopen the library"
#else
#define SI_CARGA_DINAMICA() (void)0
#endif

std::string salida_de(const std::string &orden) {
  std::string texto;
  std::FILE *p = popen(orden.c_str(), "r");
  if (p == nullptr) return texto;
  char bloque[4096];
  std::size_t n;
  while ((n = std::fread(bloque, 1, sizeof bloque, p)) > 0) texto.append(bloque, n);
  pclose(p);
  return texto;
}

using funcion = void (*)();

#ifdef _WIN32
void *cargar(const char *ruta) { return reinterpret_cast<void *>(LoadLibraryA(ruta_nativa(ruta).c_str())); }
funcion buscar(void *lib, const char *nombre) {
  return reinterpret_cast<funcion>(reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(lib), nombre)));
}
funcion por_ordinal(void *lib, int n) {
  return reinterpret_cast<funcion>(
      reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(lib), MAKEINTRESOURCEA(n))));
}
#else
void *cargar(const char *ruta) { return dlopen(ruta, RTLD_NOW | RTLD_LOCAL); }
funcion buscar(void *lib, const char *nombre) { return reinterpret_cast<funcion>(dlsym(lib, nombre)); }
#endif

// The four exports, in ordinal order.
const char *const kExportes[] = {"funcion11", "funcion12", "funcion21", "funcion22"};

TEST(Morqa, EachFunctionWritesExactlyItsLineInAnyOrder) {
  SI_CARGA_DINAMICA();
  void *lib = cargar(MORQA);
  ASSERT_NE(lib, nullptr);
  const char *nombres[] = {"funcion22", "funcion11", "funcion12", "funcion21", "funcion22"};
  Consola c("");
  std::string esperado;
  for (const char *nombre : nombres) {
    funcion f = buscar(lib, nombre);
    ASSERT_NE(f, nullptr) << nombre;
    f();
    esperado += std::string("ejecute ") + nombre + " !!!\n";
  }
  EXPECT_EQ(c.salida(), esperado);
  EXPECT_EQ(buscar(lib, "funcion13"), nullptr);
}

#ifdef _WIN32

TEST(Morqa, OrdinalsOneToFourAreTheFourFunctionsInOrder) {
  void *lib = cargar(MORQA);
  ASSERT_NE(lib, nullptr);
  Consola c("");
  std::string esperado;
  for (int n = 1; n <= 4; n++) {
    funcion f = por_ordinal(lib, n);
    ASSERT_NE(f, nullptr) << n;
    EXPECT_EQ(f, buscar(lib, kExportes[n - 1])) << n;
    f();
    esperado += std::string("ejecute ") + kExportes[n - 1] + " !!!\n";
  }
  EXPECT_EQ(c.salida(), esperado);
  EXPECT_EQ(por_ordinal(lib, 5), nullptr);
}
#endif

TEST(Morqa, ExportsExactlyTheFourFunctionsUnderItsSoname) {
  SOLO_POSIX();
  std::string simbolos = salida_de("nm -D --defined-only " MORQA " 2>&1");
  std::set<std::string> propios;
  std::size_t desde = 0;
  while (desde < simbolos.size()) {
    std::size_t fin = simbolos.find('\n', desde);
    std::string linea = simbolos.substr(desde, fin - desde);
    desde = fin == std::string::npos ? simbolos.size() : fin + 1;
    std::size_t blanco = linea.rfind(' ');
    if (blanco != std::string::npos) propios.insert(linea.substr(blanco + 1));
  }
  EXPECT_EQ(propios, std::set<std::string>(std::begin(kExportes), std::end(kExportes))) << simbolos;
  std::string dinamica = salida_de("readelf -d " MORQA);
  EXPECT_NE(dinamica.find("Library soname: [libmorqa.so.1]"), std::string::npos) << dinamica;
}

// usolib writes through the C library's text stream: a Windows line end is
// CR LF there.
#ifdef _WIN32
const std::string kFinDeLinea = "\r\n";
#else
const std::string kFinDeLinea = "\n";
#endif

TEST(Usolib, WritesItsLineAndEndsWithStatusOne) {
  DirTemp d;
  Resultado r = ejecutar(USOLIB, d.ruta(), "");
  EXPECT_EQ(r.salida, "ejecute mensaje1() de libreria" + kFinDeLinea);
  EXPECT_EQ(r.errores, "");
  EXPECT_EQ(r.estado, 1);
#ifndef _WIN32
  // Whatever it needs at run time (nothing at all when linked statically),
  // none of it is the project's.
  std::string dinamica = salida_de("readelf -d " USOLIB);
  for (const char *propia : {"morqa", "milib", "consola", "relativo"})
    EXPECT_EQ(dinamica.find(propia), std::string::npos) << propia;
#endif
}

// The loader's failures carry the platform loader's reason after the name.
TEST(Cargador, SaysWhyALibraryOrANameFails) {
  SI_CARGA_DINAMICA();
  DirTemp d;
  Opciones op;
  op.argumentos = {d / "no_existe.so"};
  Resultado r = ejecutar(CARGADOR, d.ruta(), "", op);
  EXPECT_EQ(r.estado, 2);
  const std::string cargada = d / "no_existe.so no pudo ser cargada: ";
  ASSERT_EQ(r.errores.rfind(cargada, 0), 0u) << r.errores;
  EXPECT_GT(r.errores.size(), cargada.size() + 1) << "no reason: " << r.errores;

  op.argumentos = {MORQA, "funcion11", "funcion13", "funcion12"};
  r = ejecutar(CARGADOR, d.ruta(), "", op);
  EXPECT_EQ(r.estado, 3);
  EXPECT_EQ(r.salida, "ejecute funcion11 !!!" + kFinDeLinea);
  const std::string encontrada = "funcion13 no encontrada: ";
  ASSERT_EQ(r.errores.rfind(encontrada, 0), 0u) << r.errores;
  EXPECT_GT(r.errores.size(), encontrada.size() + 1) << "no reason: " << r.errores;
#ifdef __GLIBC__
  EXPECT_NE(r.errores.find("undefined symbol: funcion13"), std::string::npos) << r.errores;
#endif
}

TEST(Instalacion, AnInstalledTreeWorks) {
  SOLO_POSIX();  // the install runs the host's cmake
  DirTemp prefijo;
  std::string orden = std::string("\"") + CMAKE_COMMAND + "\" --install \"" + BINARIOS + "\" --prefix \"" +
                      prefijo.ruta() + "\" > /dev/null";
  ASSERT_EQ(std::system(orden.c_str()), 0);
  for (const char *archivo : {"bin/clientes_relativo", "bin/clientes_hash", "bin/registro_generico", "bin/usolib",
                              "lib/libmorqa.so.1.0.1", "lib/libmorqa.so.1", "lib/libmorqa.so",
                              "include/librelativo.h"})
    EXPECT_TRUE(existe(prefijo / archivo)) << archivo;
  DirTemp d;
  Resultado u = ejecutar(prefijo / "bin/usolib", d.ruta(), "");
  EXPECT_EQ(u.salida, "ejecute mensaje1() de libreria\n");
  EXPECT_EQ(u.estado, 1);
  SI_CARGA_DINAMICA();
  Opciones op;
  op.argumentos = {prefijo / "lib/libmorqa.so", "funcion21", "funcion12"};
  Resultado c = ejecutar(CARGADOR, d.ruta(), "", op);
  EXPECT_EQ(c.salida, "ejecute funcion21 !!!\nejecute funcion12 !!!\n");
  EXPECT_EQ(c.estado, 0);
}

}  // namespace
