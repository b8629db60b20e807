// The library demonstrations: libmorqa loaded with dlopen (its four functions,
// its exports and SONAME), usolib with its static library, and an installed
// tree.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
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

TEST(Morqa, EachFunctionWritesExactlyItsLineInAnyOrder) {
  SI_CARGA_DINAMICA();
  void *lib = dlopen(MORQA, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  const char *nombres[] = {"funcion22", "funcion11", "funcion12", "funcion21", "funcion22"};
  Consola c("");
  std::string esperado;
  for (const char *nombre : nombres) {
    auto f = reinterpret_cast<void (*)()>(dlsym(lib, nombre));
    ASSERT_NE(f, nullptr) << nombre;
    f();
    esperado += std::string("ejecute ") + nombre + " !!!\n";
  }
  EXPECT_EQ(c.salida(), esperado);
  EXPECT_EQ(dlsym(lib, "funcion13"), nullptr);
  dlclose(lib);
}

TEST(Morqa, ExportsExactlyTheFourFunctionsUnderItsSoname) {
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
  EXPECT_EQ(propios, (std::set<std::string>{"funcion11", "funcion12", "funcion21", "funcion22"})) << simbolos;
  std::string dinamica = salida_de("readelf -d " MORQA);
  EXPECT_NE(dinamica.find("Library soname: [libmorqa.so.1]"), std::string::npos) << dinamica;
}

TEST(Usolib, WritesItsLineAndEndsWithStatusOne) {
  DirTemp d;
  Resultado r = ejecutar(USOLIB, d.ruta(), "");
  EXPECT_EQ(r.salida, "ejecute mensaje1() de libreria\n");
  EXPECT_EQ(r.errores, "");
  EXPECT_EQ(r.estado, 1);
  // Whatever it needs at run time (nothing at all when linked statically),
  // none of it is the project's.
  std::string dinamica = salida_de("readelf -d " USOLIB);
  for (const char *propia : {"morqa", "milib", "consola", "relativo"})
    EXPECT_EQ(dinamica.find(propia), std::string::npos) << propia;
}

TEST(Instalacion, AnInstalledTreeWorks) {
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
