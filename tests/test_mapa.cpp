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
#include "pagina.h"
#include "sesion.h"

using namespace ayuda;
using namespace paginas;

namespace {

const std::string kRegistros = REGISTROS;

using Archivos = std::map<std::string, std::string>;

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
      {"datos2.dat a folder",
       {"datos2.dat"},
       "datos2.dat: no es un archivo comun\n",
       {"datos2.dat: no es un archivo comun; este mapa no lo muestra"},
       2},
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

// The text of the page's first element <nombre ...>.
std::string texto_de(const std::string &pagina, const std::string &abre, const std::string &cierra) {
  std::size_t p = pagina.find(abre);
  if (p == std::string::npos) return "(no " + abre + ")";
  p += abre.size();
  return pagina.substr(p, pagina.find(cierra, p) - p);
}

// The title and the heading name the folder itself, whatever path reached
// it (never "."), and the line under the heading gives its whole path.
TEST(Mapa, TheTitleNamesTheFolderItself) {
  DirTemp dir;
  escribir_archivo(dir / "datos.dat", vacio_rel());
  std::filesystem::create_directory(dir / "sub");
  std::string completa = std::filesystem::canonical(dir.ruta()).string();
  std::string nombre = std::filesystem::canonical(dir.ruta()).filename().string();
  for (const std::vector<std::string> &args :
       std::vector<std::vector<std::string>>{{}, {"."}, {"./"}, {"sub/.."}, {dir.ruta()}, {dir.ruta() + "/."}}) {
    std::string como = args.empty() ? "(none)" : args[0];
    std::vector<std::string> a = args;
    a.insert(a.end(), {"-o", dir / "m.html"});
    ASSERT_EQ(mapa(dir, a).estado, 0) << como;
    std::string pagina = leer_archivo(dir / "m.html");
    EXPECT_EQ(texto_de(pagina, "<title>", "</title>"), "Mapa de registros: " + nombre) << como;
    EXPECT_EQ(texto_de(pagina, "<h1>", "</h1>"), "Mapa de registros: " + nombre) << como;
    EXPECT_EQ(texto_de(pagina, "<p class=\"carpeta\">", "</p>"), completa) << como;
  }
#ifndef _WIN32
  // A folder's name is text of the page: its markup escaped, its UTF-8 kept.
  std::string raro = "A\xC3\xB1o <b>&\"x\"";
  std::filesystem::create_directory(dir / raro);
  ASSERT_EQ(mapa(dir, {raro, "-o", "m.html"}).estado, 0);
  std::string pagina = leer_archivo(dir / "m.html");
  EXPECT_EQ(texto_de(pagina, "<title>", "</title>"), "Mapa de registros: A\xC3\xB1o &lt;b&gt;&amp;&quot;x&quot;");
  EXPECT_EQ(texto_de(pagina, "<p class=\"carpeta\">", "</p>"), completa + "/A\xC3\xB1o &lt;b&gt;&amp;&quot;x&quot;");
#endif
}

// A hashed file whose chain of home slot h runs through the overflow slots
// `desborde` (each slot's code is h + 1009 times its place in the chain),
// with ovr the last slot's link.
std::string con_cadena(std::string archivo, int h, const std::vector<int> &desborde, int ultimo_enlace = -1) {
  std::vector<int> cadena{h};
  cadena.insert(cadena.end(), desborde.begin(), desborde.end());
  for (std::size_t k = 0; k < cadena.size(); k++) {
    int enlace = k + 1 < cadena.size() ? cadena[k + 1] : ultimo_enlace;
    archivo = en(archivo, static_cast<std::size_t>(cadena[k]),
                 slot_hash('1', "Ape", "Nom", h + 1009 * static_cast<int>(k), enlace));
  }
  return archivo;
}

// Every count on the page agrees with its noun: one of a thing is singular,
// none or several plural (the faults, the areas' slots, the slots a
// reorganisation leaves out, the bars, the broken chains, whole slots).
TEST(Mapa, CountedWordsAgreeWithTheirNumber) {
  struct Caso {
    const char *nombre;
    Archivos archivos;
    std::vector<std::string> dice;
  };
  // One of each: a chain of 5 broken into the home area, a chain of 9 alone,
  // one overflow slot in no chain, a datos.dat of one slot.
  std::string uno = con_cadena(con_cadena(nuevo_hash(1011), 5, {1009}, 3), 9, {});
  std::string dos = con_cadena(con_cadena(nuevo_hash(1014), 5, {1009}, 3), 7, {1010}, 4);
  const Caso casos[] = {
      {"one",
       {{"datos2.dat", uno}, {"datos.dat", slot_rel('1', "A", "B", 1)}},
       {"<p class=\"falla\">1 falla</p>", ">Desborde: 2 ranuras<", "<td>1 ranura (69 bytes)</td>",
        "largo 1: 1 ranura principal", "largo 2: 1 ranura principal",
        "<p class=\"falla\">1 cadena rota, la de la ranura principal 5</p>", ">1 ranura de 65 bytes<",
        "ranura entera, deben ser 1000"}},
      {"two",
       {{"datos2.dat", dos}, {"datos.dat", slot_rel('1', "A", "B", 1) + slot_rel('0', "", "", 0)}},
       {"<p class=\"falla\">2 fallas</p>", ">Desborde: 5 ranuras<", "<td>3 ranuras (207 bytes)</td>",
        "largo 2: 2 ranuras principales", "<p class=\"falla\">2 cadenas rotas, las de las ranuras principales 5, 7</p>",
        ">2 ranuras de 65 bytes<", "2 ranuras enteras, deben ser 1000"}},
      {"none", {{"datos2.dat", nuevo_hash()}}, {">Desborde: 0 ranuras<", "<td>0 ranuras (0 bytes)</td>"}},
  };
  for (const Caso &caso : casos) {
    DirTemp dir;
    for (const auto &[nombre, bytes] : caso.archivos) escribir_archivo(dir / nombre, bytes);
    ASSERT_EQ(mapa(dir, {"-o", "m.html"}).estado, 0) << caso.nombre;
    std::string pagina = leer_archivo(dir / "m.html");
    for (const std::string &d : caso.dice) EXPECT_NE(pagina.find(d), std::string::npos) << caso.nombre << ": " << d;
    // Nowhere a one with a plural.
    for (const char *mal : {" 1 fallas", " 1 ranuras", " 1 cadenas", ">1 fallas", ">1 ranuras", ": 1 ranuras"})
      EXPECT_EQ(pagina.find(mal), std::string::npos) << caso.nombre << ": " << mal;
  }
}

// The centre of a square as "x,y".
std::string centro(const Elemento *rect) {
  return std::to_string(std::atoi(rect->atributos.at("x").c_str()) +
                        std::atoi(rect->atributos.at("width").c_str()) / 2) +
         "," +
         std::to_string(std::atoi(rect->atributos.at("y").c_str()) +
                        std::atoi(rect->atributos.at("height").c_str()) / 2);
}

// Every slot of a chain carries its chain's home slot (for the page's script
// to light the chain up), takes the focus and has an id; a sound chain's line
// is drawn with the sound ones, and a broken chain apart: its line, its bad
// link from its last slot to the slot it names (or out of the grid), and a
// ring at that end whose title says what is wrong.
TEST(Mapa, EachChainIsTiedTogetherAndABrokenOneIsDrawnApart) {
  struct Caso {
    const char *nombre;
    std::vector<int> desborde;  // the chain of 25 beyond its home slot
    int enlace;                 // its last slot's link
    std::string motivo;
  };
  const Caso casos[] = {
      {"a cycle", {1011, 1012}, 1011, "enlace 1011 cierra un ciclo en la cadena de 25"},
      {"past the end", {1011}, 5000, "enlace 5000 fuera del archivo (1014 ranuras)"},
      {"into the home area", {1011}, 3, "enlace 3 dentro del area principal"},
      {"to a free slot", {}, 1013, "enlace 1013 a una ranura libre"},
      {"into another chain", {1011}, 1010, "enlace 1010 a una ranura de la cadena de 20"},
      {"a negative link", {}, -7, "enlace -7 no valido"},
  };
  for (const Caso &caso : casos) {
    DirTemp dir;
    escribir_archivo(dir / "datos2.dat",
                     con_cadena(con_cadena(nuevo_hash(1014), 20, {1009, 1010}), 25, caso.desborde, caso.enlace));
    ASSERT_EQ(mapa(dir, {"-o", "m.html"}).estado, 0) << caso.nombre;
    std::vector<std::vector<Elemento>> v = dibujos(leer_archivo(dir / "m.html"));
    ASSERT_EQ(v.size(), 2u) << caso.nombre;
    const std::vector<Elemento> &d = v[0];
    std::map<long long, const Elemento *> por_numero;
    for (const Elemento *r : de_clase(d, "rect", "ranura")) por_numero[numero_de(d, r)] = r;
    ASSERT_EQ(por_numero.size(), 1014u) << caso.nombre;
    std::vector<int> rota{25};
    rota.insert(rota.end(), caso.desborde.begin(), caso.desborde.end());
    const std::map<std::string, std::vector<int>> cadenas = {{"20", {20, 1009, 1010}}, {"25", rota}};
    // The slots of each chain, and no other slot, are tied to it.
    std::map<std::string, std::vector<int>> atadas;
    for (const auto &[n, r] : por_numero) {
      auto c = r->atributos.find("data-cadena");
      bool atada = c != r->atributos.end();
      EXPECT_EQ(r->atributos.count("tabindex") ? r->atributos.at("tabindex") : "", atada ? "0" : "")
          << caso.nombre << ": slot " << n;
      EXPECT_EQ(r->atributos.count("id") ? r->atributos.at("id") : "", atada ? "datos2.dat-" + std::to_string(n) : "")
          << caso.nombre << ": slot " << n;
      if (atada) atadas[c->second].push_back(static_cast<int>(n));
    }
    std::map<std::string, std::vector<int>> en_orden = cadenas;
    for (auto &[h, c] : en_orden) std::sort(c.begin(), c.end());
    EXPECT_EQ(atadas, en_orden) << caso.nombre;
    auto puntos = [&](const std::vector<int> &c) {
      std::string p;
      for (int n : c) p += (p.empty() ? "" : " ") + centro(por_numero.at(n));
      return p;
    };
    // The sound chain's line among the sound ones; the broken chain's apart.
    std::vector<std::string> sanas, rotas;
    for (std::size_t i = 0; i < d.size(); i++) {
      if (d[i].nombre != "polyline") continue;
      std::string linea = d[i].atributos.at("data-cadena") + ":" + d[i].atributos.at("points");
      if (dentro_de(d, i, "g", "cadenas") && d[i].atributos.at("class") == "cadena") sanas.push_back(linea);
      if (dentro_de(d, i, "g", "rotas") && d[i].atributos.at("class") == "cadena rota") rotas.push_back(linea);
    }
    EXPECT_EQ(sanas, std::vector<std::string>{"20:" + puntos(cadenas.at("20"))}) << caso.nombre;
    EXPECT_EQ(rotas, rota.size() < 2 ? std::vector<std::string>{} : std::vector<std::string>{"25:" + puntos(rota)})
        << caso.nombre;
    std::vector<const Elemento *> enlaces = de_clase(d, "line", "enlace rota");
    std::vector<const Elemento *> anillos = de_clase(d, "circle", "rotura");
    ASSERT_EQ(enlaces.size(), 1u) << caso.nombre;
    ASSERT_EQ(anillos.size(), 1u) << caso.nombre;
    const Elemento &e = *enlaces[0];
    EXPECT_EQ(e.atributos.at("data-cadena"), "25") << caso.nombre;
    EXPECT_EQ(anillos[0]->atributos.at("data-cadena"), "25") << caso.nombre;
    EXPECT_TRUE(dentro_de(d, static_cast<std::size_t>(&e - d.data()), "g", "rotas")) << caso.nombre;
    EXPECT_EQ(e.atributos.at("x1") + "," + e.atributos.at("y1"), centro(por_numero.at(rota.back()))) << caso.nombre;
    std::string fin = e.atributos.at("x2") + "," + e.atributos.at("y2");
    EXPECT_EQ(anillos[0]->atributos.at("cx") + "," + anillos[0]->atributos.at("cy"), fin) << caso.nombre;
    if (por_numero.count(caso.enlace) != 0) {
      EXPECT_EQ(fin, centro(por_numero.at(caso.enlace))) << caso.nombre;
    } else {
      // Out of the grid, yet inside the picture.
      for (const auto &[n, r] : por_numero) EXPECT_NE(fin, centro(r)) << caso.nombre << ": ends on slot " << n;
      int x = std::atoi(e.atributos.at("x2").c_str()), y = std::atoi(e.atributos.at("y2").c_str());
      EXPECT_TRUE(x > 4 && y > 4 && x + 4 < std::atoi(d[0].atributos.at("width").c_str()) &&
                  y + 4 < std::atoi(d[0].atributos.at("height").c_str()))
          << caso.nombre << ": " << fin;
    }
    const Elemento &titulo = d[static_cast<std::size_t>(anillos[0] - d.data()) + 1];
    EXPECT_EQ(titulo.nombre, "title") << caso.nombre;
    EXPECT_EQ(titulo.texto, "Cadena de 25, ranura " + std::to_string(rota.back()) + ": " + caso.motivo) << caso.nombre;
  }
}

// In a browser, the slot an address names takes the focus and its whole
// chain, and nothing else, is marked chosen by the page's script: a sound
// chain's slots and line, a broken chain's slots, line, bad link and ring.
TEST(Mapa, ABrowserLightsUpTheWholeChainOfTheChosenSlot) {
  std::string motivo, chromium = navegador(&motivo);
  if (chromium.empty()) GTEST_SKIP() << motivo;
  DirTemp dir;
  escribir_archivo(dir / "datos2.dat",
                   con_cadena(con_cadena(nuevo_hash(1014), 20, {1009, 1010}), 25, {1011, 1012}, 1011));
  ASSERT_EQ(mapa(dir, {"-o", "m.html"}).estado, 0);
  struct Caso {
    std::string ranura;
    std::vector<std::string> elegidos;  // name:data-cadena of each element marked, in order
  };
  const Caso casos[] = {
      {"1010", {"rect:20", "rect:20", "rect:20", "polyline:20"}},
      {"1011", {"rect:25", "rect:25", "rect:25", "polyline:25", "line:25", "circle:25"}},
      {"7", {}},  // a free slot: no chain, nothing marked
  };
  for (const Caso &caso : casos) {
    ASSERT_EQ(en_navegador(chromium, dir / "perfil", "--dump-dom", dir / ("m.html#datos2.dat-" + caso.ranura),
                           dir / "dom.html"),
              0)
        << caso.ranura;
    std::vector<std::vector<Elemento>> v = dibujos(leer_archivo(dir / "dom.html"));
    ASSERT_EQ(v.size(), 2u) << caso.ranura;
    std::vector<std::string> elegidos;
    for (const Elemento &e : v[0])
      if (tiene_clase(e, "elegida")) elegidos.push_back(e.nombre + ":" + e.atributos.at("data-cadena"));
    EXPECT_EQ(elegidos, caso.elegidos) << caso.ranura;
  }
}

}  // namespace
