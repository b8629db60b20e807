// The page of `registros mapa` as a user gets it: its status and lines when a
// file of the folder cannot be read, every slot of each area drawn inside
// its picture, the title and counted words, and the chains marked so that
// the page's own style and script can light a whole chain up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ayuda.h"
#include "imagenes.h"
#include "sesion.h"
#include "xml.h"

using namespace ayuda;
using namespace xml;

namespace {

const std::string kRegistros = REGISTROS;

Resultado mapa(const DirTemp &dir, const std::vector<std::string> &argumentos) {
  Opciones op;
  op.argumentos = argumentos;
  op.argumentos.insert(op.argumentos.begin(), "mapa");
  return ejecutar(kRegistros, dir.ruta(), "", op);
}

// The texts of the page's elements <p class="clase">, in order.
std::vector<std::string> parrafos(const std::string &pagina, const std::string &clase) {
  std::vector<std::string> v;
  std::string abre = "<p class=\"" + clase + "\">";
  for (std::size_t p = 0; (p = pagina.find(abre, p)) != std::string::npos;) {
    p += abre.size();
    v.push_back(pagina.substr(p, pagina.find("</p>", p) - p));
  }
  return v;
}

// A file that is there and cannot be read (a folder in its place) is named
// on standard error and in the page, and the status says the page lacks it;
// nothing written is status 2.
TEST(Mapa, AFileThatCannotBeReadIsNamedAndTheStatusSaysThePageLacksIt) {
  struct Caso {
    const char *nombre;
    std::vector<std::string> carpetas;  // made as folders, in place of files
    std::string errores;
    std::vector<std::string> ilegibles;
    std::size_t dibujos;  // pictures of the files shown (datos.dat is always there)
  };
  const Caso casos[] = {
      {"datos2.dat a folder", {"datos2.dat"}, "datos2.dat: no es un archivo comun\n",
       {"datos2.dat: no es un archivo comun; este mapa no lo muestra"}, 2},
      {"datos3.def a folder",
       {"datos3.def"},
       "datos3.def: no es un archivo comun\n",
       {"datos3.def: no es un archivo comun; este mapa no muestra datos3.def ni datos3.dat"},
       1},
      {"two folders",
       {"datos.tmp", "datos3.dat"},
       "datos.tmp: no es un archivo comun\ndatos3.dat: no es un archivo comun\n",
       {"datos.tmp: no es un archivo comun; este mapa no lo muestra",
        "datos3.dat: no es un archivo comun; este mapa no lo muestra"},
       1},
      {"every file read", {}, "", {}, 2},
  };
  for (const Caso &caso : casos) {
    DirTemp dir;
    escribir_archivo(dir / "datos.dat", vacio_rel());
    escribir_archivo(dir / "datos3.dat", vacio_gen());
    if (std::find(caso.carpetas.begin(), caso.carpetas.end(), "datos3.def") == caso.carpetas.end())
      escribir_archivo(dir / "datos3.def", kDef);
    for (const std::string &c : caso.carpetas) {
      if (existe(dir / c)) std::remove((dir / c).c_str());
      ASSERT_EQ(std::filesystem::create_directory(dir / c), true) << caso.nombre;
    }
    Resultado r = mapa(dir, {"-o", "m.html"});
    EXPECT_EQ(r.errores, caso.errores) << caso.nombre;
    EXPECT_EQ(r.salida, "Mapa guardado en m.html\n") << caso.nombre;
    EXPECT_EQ(r.estado, caso.ilegibles.empty() ? 0 : 1) << caso.nombre;
    std::string pagina = leer_archivo(dir / "m.html");
    EXPECT_EQ(parrafos(pagina, "ilegible"), caso.ilegibles) << caso.nombre;
    // The files that were read are drawn all the same.
    EXPECT_EQ(dibujos(pagina).size(), caso.dibujos) << caso.nombre;
  }
  // No page at all: a folder where the page should go.
  DirTemp dir;
  escribir_archivo(dir / "datos.dat", vacio_rel());
  ASSERT_TRUE(std::filesystem::create_directory(dir / "m.html"));
  Resultado r = mapa(dir, {"-o", "m.html"});
  EXPECT_EQ(r.errores, "m.html: no es un archivo comun\n");
  EXPECT_EQ(r.salida, "");
  EXPECT_EQ(r.estado, 2);
}

}  // namespace
