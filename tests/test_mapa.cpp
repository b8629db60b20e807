// The page of `registros mapa` as a user gets it: its status and lines when a
// file of the folder cannot be read, every slot of each area drawn inside
// its picture, the title and counted words, and the chains marked so that
// the page's own style and script can light a whole chain up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

// The number a slot's <title> gives it ("Ranura 992: ..."), or -1.
long long numero_de(const std::vector<Elemento> &v, const Elemento *rect) {
  std::size_t i = static_cast<std::size_t>(rect - v.data());
  if (i + 1 >= v.size() || v[i + 1].nombre != "title" || v[i + 1].texto.rfind("Ranura ", 0) != 0) return -1;
  return std::atoll(v[i + 1].texto.c_str() + 7);
}

// Every slot of each area is one square inside its picture, none on top of
// another, in slot order from the area's first slot: the home area's 1009
// (its last row of 17, slots 992 to 1008, included), the overflow area's
// slots beyond them, 1000 in datos.dat and datos3.dat.
TEST(Mapa, EveryAreaShowsEachOfItsSlotsInsideThePicture) {
  DirTemp dir;
  escribir_archivo(dir / "datos.dat", vacio_rel());
  escribir_archivo(dir / "datos2.dat", en(nuevo_hash(1030), 1008, slot_hash('1', "A", "B", 1008, -1)));
  escribir_archivo(dir / "datos.tmp", nuevo_hash(1009));
  escribir_archivo(dir / "datos3.def", kDef);
  escribir_archivo(dir / "datos3.dat", vacio_gen());
  ASSERT_EQ(mapa(dir, {"-o", "m.html"}).estado, 0);
  std::vector<std::vector<Elemento>> v = dibujos(leer_archivo(dir / "m.html"));
  // datos.dat; datos2.dat and datos.tmp each with its bar chart; datos3.dat.
  ASSERT_EQ(v.size(), 6u);
  struct Area {
    std::size_t dibujo;
    const char *clase;
    long long primera, cuantas;
  };
  const Area areas[] = {{0, "archivo", 0, 1000},   {1, "principal", 0, 1009}, {1, "desborde", 1009, 21},
                        {3, "principal", 0, 1009}, {3, "desborde", 1009, 0},  {5, "archivo", 0, 1000}};
  std::map<std::size_t, std::set<std::pair<int, int>>> lugares;  // by picture
  for (const Area &a : areas) {
    const std::vector<Elemento> &d = v[a.dibujo];
    ASSERT_EQ(d[0].nombre, "svg");
    int ancho = std::atoi(d[0].atributos.at("width").c_str()), alto = std::atoi(d[0].atributos.at("height").c_str());
    std::vector<long long> numeros;
    for (const Elemento *r : de_clase(d, "rect", "ranura")) {
      if (!dentro_de(d, static_cast<std::size_t>(r - d.data()), "g", a.clase)) continue;
      long long n = numero_de(d, r);
      numeros.push_back(n);
      int x = std::atoi(r->atributos.at("x").c_str()), y = std::atoi(r->atributos.at("y").c_str());
      int w = std::atoi(r->atributos.at("width").c_str()), h = std::atoi(r->atributos.at("height").c_str());
      EXPECT_TRUE(x >= 0 && y >= 0 && w > 0 && h > 0 && x + w <= ancho && y + h <= alto)
          << a.clase << ": slot " << n << " at " << x << "," << y << " outside " << ancho << "x" << alto;
      EXPECT_TRUE(lugares[a.dibujo].emplace(x, y).second) << a.clase << ": slot " << n << " on top of another";
    }
    std::vector<long long> esperados;
    for (long long n = a.primera; n < a.primera + a.cuantas; n++) esperados.push_back(n);
    EXPECT_EQ(numeros, esperados) << "picture " << a.dibujo << ", area " << a.clase;
  }
}

}  // namespace
