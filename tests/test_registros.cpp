// The registros tool run as a user runs it: its command lines, the report of
// analizar on sound and on damaged files (one small damaged file per fault),
// CSV out and in (refused rows, the programs' own bytes, the round trip),
// and the map page, parsed and rendered.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "ayuda.h"
#include "imagenes.h"
#include "pantallas.h"
#include "sesion.h"

using namespace ayuda;

namespace {

const std::string kRegistros = REGISTROS;

const std::string kUso =
    "uso: registros analizar [CARPETA]\n"
    "     registros mapa [CARPETA] [-o ARCHIVO]\n"
    "     registros exportar ARCHIVO [-o SALIDA] [--latin1]\n"
    "     registros importar ARCHIVO ENTRADA [--latin1] [--crear]\n";

Resultado registros(const DirTemp &dir, const std::vector<std::string> &argumentos, const std::string &entrada = "") {
  Opciones op;
  op.argumentos = argumentos;
  return ejecutar(kRegistros, dir.ruta(), entrada, op);
}

// The folder's files, by name.
using Archivos = std::map<std::string, std::string>;

void poner(const DirTemp &dir, const Archivos &archivos) {
  for (const auto &[nombre, bytes] : archivos) escribir_archivo(dir / nombre, bytes);
}

// The chains of home slot 5 (5, then 1014 in 1009, then 2023 in 1010) and of
// home slot 3 (3 alone); slot 1011 holds the deleted 3032.
std::string hash_con_cadenas() {
  std::string s = nuevo_hash(1012);
  s = en(s, 5, slot_hash('1', "Perez", "Juan", 5, 1009));
  s = en(s, 1009, slot_hash('1', "Gomez", "Ana", 1014, 1010));
  s = en(s, 1010, slot_hash('1', "Mu\xF1oz", "Luis", 2023, -1));
  s = en(s, 3, slot_hash('1', "Ruiz", "Eva", 3, -1));
  return en(s, 1011, slot_hash('0', "Sosa", "Leo", 3032, -1));
}

std::string rel_con_cliente() {
  std::string s = en(vacio_rel(), 12, slot_rel('1', "Abc", "Def", 7));
  return en(s, 3, slot_rel('0', "Viejo", "Dato", 9));
}

std::string gen_con_ana() { return en(vacio_gen(), 5, slot_gen('1', "Ana", "30")); }

// ---------------------------------------------------------------- command line

TEST(RegistrosOrden, AnythingButTheFourSubcommandsIsAUsageError) {
  const std::vector<std::vector<std::string>> malas = {
      {},
      {"ayuda"},
      {"analizar", "a", "b"},
      {"analizar", "--latin1"},
      {"mapa", "-o"},
      {"mapa", "-o", "a.html", "-o", "b.html"},
      {"exportar"},
      {"exportar", "clientes.txt"},
      {"exportar", "datos.dat", "--crear"},
      {"importar", "datos.dat"},
      {"importar", "datos.dat", "e.csv", "-o", "x"},
      {"importar", "otro.dat", "e.csv"},
  };
  DirTemp dir;
  for (const auto &argumentos : malas) {
    Resultado r = registros(dir, argumentos);
    std::string linea;
    for (const std::string &a : argumentos) linea += " [" + a + "]";
    EXPECT_EQ(r.estado, 2) << linea;
    EXPECT_EQ(r.errores, kUso) << linea;
    EXPECT_EQ(r.salida, "") << linea;
  }
  EXPECT_EQ(nombres_en(dir.ruta()), std::vector<std::string>{});
}

// ---------------------------------------------------------------- analizar

TEST(RegistrosAnalizar, ReportsTheFiguresOfSoundFiles) {
  DirTemp dir;
  poner(dir, {{"datos.dat", rel_con_cliente()},
              {"datos2.dat", hash_con_cadenas()},
              {"datos3.def", kDef},
              {"datos3.dat", gen_con_ana()}});
  Resultado r = registros(dir, {"analizar"});
  EXPECT_EQ(r.errores, "");
  EXPECT_EQ(r.salida,
            "datos.dat: 65000 bytes, 1000 ranuras de 65 bytes\n"
            "  registros: 1\n"
            "  ranuras libres: 999 (nunca usadas 998, borradas 1)\n"
            "  carga: 0.1% (1 de 1000)\n"
            "datos.dat: sano\n"
            "datos2.dat: 69828 bytes, 1012 ranuras de 69 bytes\n"
            "  registros: 4\n"
            "  ranuras libres: 1008 (nunca usadas 1007, borradas 1)\n"
            "  carga del area principal: 0.2% (2 de 1009)\n"
            "  ranuras de desborde en cadenas: 2 de 3\n"
            "  busqueda con exito: media 1.75 ranuras leidas, maximo 3\n"
            "  busqueda sin exito: media 1.00 ranuras leidas, maximo 3\n"
            "  una reorganizacion dejaria fuera: 1 ranuras (69 bytes)\n"
            "  cadenas por largo:\n"
            "    0: 1007\n"
            "    1: 1\n"
            "    3: 1\n"
            "datos2.dat: sano\n"
            "datos3.dat: 14000 bytes, 1000 ranuras de 14 bytes\n"
            "  campos: est (1) Nombre (10) Edad (3)\n"
            "  registros: 1\n"
            "  ranuras libres: 999 (nunca usadas 999, borradas 0)\n"
            "  carga: 0.1% (1 de 1000)\n"
            "datos3.dat: sano\n");
  EXPECT_EQ(r.estado, 0);
}

TEST(RegistrosAnalizar, FilesTheProgramsCreateAreSound) {
  DirTemp dir;
  ASSERT_EQ(ejecutar(pantallas::kRel, dir.ruta(), "1\nS\n99\n").estado, 0);
  ASSERT_EQ(ejecutar(pantallas::kHash, dir.ruta(), "1\nS\n2\n5\nA\nB\nS\n1014\nC\nD\nS\n-1\n5\n99\n").estado, 0);
  ASSERT_EQ(ejecutar(pantallas::kGen, dir.ruta(), "1\nS\nNombre\n10\n-1\n99\n").estado, 0);
  Resultado r = registros(dir, {"analizar", dir.ruta()});
  EXPECT_EQ(r.estado, 0) << r.salida << r.errores;
  for (const char *linea : {"datos.dat: sano\n", "datos2.dat: sano\n", "datos.tmp: sano\n", "datos3.dat: sano\n"})
    EXPECT_NE(r.salida.find(linea), std::string::npos) << linea << r.salida;
}

struct Danado {
  const char *que;
  Archivos archivos;
  std::vector<std::string> fallas;  // every fault line of the report, in order
};

// Each damaged file and the fault lines its report must hold, and no others.
std::vector<Danado> danados() {
  std::string h = nuevo_hash(1011);
  auto hash = [](std::string s) { return Archivos{{"datos2.dat", std::move(s)}}; };
  auto rel = [](std::string s) { return Archivos{{"datos.dat", std::move(s)}}; };
  auto gen = [](std::string def, std::string dat) { return Archivos{{"datos3.def", def}, {"datos3.dat", dat}}; };
  return {
      {"relative file cut short", rel(vacio_rel().substr(0, 64990)),
       {"  falla en ranura 999: incompleta, 55 de 65 bytes", "  falla: 999 ranuras enteras, deben ser 1000"}},
      {"relative file too long", rel(vacio_rel() + std::string(65, '\0')),
       {"  falla: 1001 ranuras enteras, deben ser 1000"}},
      {"relative status byte", rel(en(vacio_rel(), 4, slot_rel('X', "A", "B", 1))),
       {"  falla en ranura 4: byte de estado 0x58 no valido"}},
      {"relative code out of range", rel(en(vacio_rel(), 2, slot_rel('1', "A", "B", 0))),
       {"  falla en ranura 2: codigo 0 fuera de 1 a 9999"}},
      {"relative empty names", rel(en(vacio_rel(), 2, slot_rel('1', "", "", 5))),
       {"  falla en ranura 2: apellido vacio", "  falla en ranura 2: nombre vacio"}},
      {"hashed home area incomplete", hash(nuevo_hash(500)), {"  falla: area principal incompleta, 500 de 1009 ranuras"}},
      {"hashed trailing piece", hash(nuevo_hash() + "0123"), {"  falla en ranura 1009: incompleta, 4 de 69 bytes"}},
      {"hashed status byte", hash(en(nuevo_hash(), 8, slot_hash('2', "A", "B", 8, -1))),
       {"  falla en ranura 8: byte de estado 0x32 no valido"}},
      {"hashed code out of range", hash(en(nuevo_hash(), 9, slot_hash('1', "A", "B", 10000, -1))),
       {"  falla en ranura 9: codigo 10000 fuera de 0 a 9999"}},
      {"hashed code outside its home slot", hash(en(nuevo_hash(), 9, slot_hash('1', "A", "B", 10, -1))),
       {"  falla en ranura 9: codigo 10 fuera de su ranura principal 10"}},
      {"hashed link past the end", hash(en(h, 5, slot_hash('1', "A", "B", 5, 1500))),
       {"  falla en ranura 5: enlace 1500 fuera del archivo (1011 ranuras)"}},
      {"hashed link into the home area", hash(en(h, 5, slot_hash('1', "A", "B", 5, 6))),
       {"  falla en ranura 5: enlace 6 dentro del area principal"}},
      {"hashed negative link", hash(en(h, 5, slot_hash('1', "A", "B", 5, -7))),
       {"  falla en ranura 5: enlace -7 no valido"}},
      {"hashed cycle",
       hash(en(en(h, 5, slot_hash('1', "A", "B", 5, 1009)), 1009, slot_hash('1', "C", "D", 1014, 1009))),
       {"  falla en ranura 1009: enlace 1009 cierra un ciclo en la cadena de 5"}},
      {"hashed slot reached by two chains",
       hash(en(en(en(h, 5, slot_hash('1', "A", "B", 5, 1009)), 6, slot_hash('1', "E", "F", 6, 1009)), 1009,
               slot_hash('1', "C", "D", 1014, -1))),
       {"  falla en ranura 6: enlace 1009 a una ranura de la cadena de 5"}},
      {"hashed link to a free slot", hash(en(h, 5, slot_hash('1', "A", "B", 5, 1010))),
       {"  falla en ranura 5: enlace 1010 a una ranura libre"}},
      {"hashed code in another home's chain",
       hash(en(en(h, 5, slot_hash('1', "A", "B", 5, 1009)), 1009, slot_hash('1', "C", "D", 1015, -1))),
       {"  falla en ranura 1009: codigo 1015 en la cadena de 5, su ranura principal es 6"}},
      {"hashed code stored twice",
       hash(en(en(h, 5, slot_hash('1', "A", "B", 5, 1009)), 1009, slot_hash('1', "C", "D", 5, -1))),
       {"  falla en ranura 1009: codigo 5 ya guardado en la ranura 5"}},
      {"hashed free home slot with a link", hash(en(h, 7, slot_hash('0', "A", "B", 7, 1009))),
       {"  falla en ranura 7: ranura principal libre con enlace 1009"}},
      {"hashed overflow slot no chain reaches", hash(en(h, 1010, slot_hash('1', "A", "B", 1014, -1))),
       {"  falla en ranura 1010: ocupada y fuera de toda cadena"}},
      {"generic data without a definition", Archivos{{"datos3.dat", vacio_gen()}},
       {"  falla: no hay datos3.def con que leerlo"}},
      {"generic definition without data", Archivos{{"datos3.def", kDef}}, {"  falla: falta datos3.dat"}},
      {"generic definition with a bad entry", gen("est\t1\nNombre 10\n", vacio_gen()),
       {"  falla: datos3.def la entrada 2 no es valida"}},
      {"generic definition incomplete", gen("est\t1\n", vacio_gen()),
       {"  falla: datos3.def contiene una definicion incompleta"}},
      {"generic definition without its status field", gen("Nombre\t10\nEdad\t4\n", vacio_gen()),
       {"  falla: la primera entrada de datos3.def no es el campo de estado est de 1"}},
      {"generic data cut short", gen(kDef, vacio_gen(999) + "0     "),
       {"  falla en ranura 999: incompleta, 6 de 14 bytes", "  falla: 999 ranuras enteras, deben ser 1000"}},
      {"generic status byte", gen(kDef, en(vacio_gen(), 7, slot_gen('x', "A", "1"))),
       {"  falla en ranura 7: byte de estado 0x78 no valido"}},
  };
}

TEST(RegistrosAnalizar, EachFaultOnALineOfItsOwnWithItsSlot) {
  for (const Danado &d : danados()) {
    DirTemp dir;
    poner(dir, d.archivos);
    Resultado r = registros(dir, {"analizar"});
    EXPECT_EQ(r.estado, 1) << d.que;
    EXPECT_EQ(r.errores, "") << d.que;
    std::vector<std::string> vistas;
    std::size_t desde = 0;
    for (std::size_t fin; (fin = r.salida.find('\n', desde)) != std::string::npos; desde = fin + 1) {
      std::string linea = r.salida.substr(desde, fin - desde);
      if (linea.rfind("  falla", 0) == 0) vistas.push_back(linea);
    }
    EXPECT_EQ(vistas, d.fallas) << d.que << "\n" << r.salida;
    std::string nombre = d.archivos.count("datos.dat") ? "datos.dat" : d.archivos.count("datos2.dat") ? "datos2.dat"
                                                                                                     : "datos3.dat";
    std::string cuenta = std::to_string(d.fallas.size()) + (d.fallas.size() == 1 ? " falla\n" : " fallas\n");
    EXPECT_NE(r.salida.find("\n" + nombre + ": " + cuenta), std::string::npos) << d.que << "\n" << r.salida;
  }
}

TEST(RegistrosAnalizar, AFileThatCannotBeReadIsStatusTwoWithItsLine) {
  DirTemp dir;
  poner(dir, {{"datos2.dat", nuevo_hash()}, {"datos.dat", vacio_rel()}});
  {
    Cerrojo otro(dir / "datos2.dat", true);
    Resultado r = registros(dir, {"analizar"});
    EXPECT_EQ(r.errores, "datos2.dat: esta en uso por otro programa\n");
    EXPECT_EQ(r.estado, 2);
    // The file that could be read is still checked.
    EXPECT_NE(r.salida.find("datos.dat: sano\n"), std::string::npos) << r.salida;
  }
  Resultado r = registros(dir, {"analizar", "no-existe"});
  EXPECT_EQ(r.errores, "no-existe: no es una carpeta\n");
  EXPECT_EQ(r.estado, 2);
  DirTemp vacia;
  r = registros(vacia, {"analizar"});
  EXPECT_EQ(r.salida, ".: no hay archivos de registros\n");
  EXPECT_EQ(r.estado, 0);
}

}  // namespace
