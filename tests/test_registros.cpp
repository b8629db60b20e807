// The registros tool run as a user runs it: its command lines, the report of
// analizar on sound and on damaged files (one small damaged file per fault),
// CSV out and in (refused rows, the programs' own bytes, the round trip),
// and the map page, parsed and rendered.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "ayuda.h"
#include "imagenes.h"
#include "pantallas.h"
#include "sesion.h"
#include "pagina.h"

#ifndef _WIN32
#include <unistd.h>
#endif
#include <cctype>

using namespace ayuda;
using namespace paginas;

namespace {

// The path of the tool's executable, given by a macro that the build must define.
const std::string kRegistros = REGISTROS;

// Compared whole with the end of standard error after each wrong use, so a change of one word or
// blank in the tool's usage text must be made here too.
const std::string kUso =
    "uso: registros analizar [CARPETA]\n"
    "     registros mapa [CARPETA] [-o ARCHIVO]\n"
    "     registros exportar ARCHIVO [-o SALIDA] [--latin1] [--separador SEP] [--bom] [--planilla]\n"
    "     registros importar ARCHIVO ENTRADA [--latin1] [--crear] [--planilla]\n"
    "     registros --help | --version | SUBCOMANDO --help\n";

// Runs the tool inside the test folder, so bare names such as datos.dat, e.csv or m.html in the
// arguments resolve there, and analizar without a CARPETA reads that folder. The text in entrada
// becomes its standard input, which importar reads when its ENTRADA is "-".
Resultado registros(const DirTemp &dir, const std::vector<std::string> &argumentos, const std::string &entrada = "") {
  Opciones op;
  op.argumentos = argumentos;
  return ejecutar(kRegistros, dir.ruta(), entrada, op);
}

// The folder's files, by name.
using Archivos = std::map<std::string, std::string>;

// The map gives the files in order of name, so datos3.dat is written before datos3.def; no test
// may rely on the order in which they were listed.
void poner(const DirTemp &dir, const Archivos &archivos) {
  for (const auto &[nombre, bytes] : archivos) escribir_archivo(dir / nombre, bytes);
}

// The chains of home slot 5 (5, then 1014 in 1009, then 2023 in 1010) and of
// home slot 3 (3 alone); slot 1011 holds the deleted 3032.
std::string hash_con_cadenas() {
  // 1009 home slots and 3 overflow slots, 1009 to 1011. A code's home slot is its remainder by
  // 1009: 1014 - 1009 = 5 and 2023 - 2 * 1009 = 5, so both are synonyms of 5 and must live in
  // overflow slots, linked from slot 5.
  std::string s = nuevo_hash(1012);
  s = en(s, 5, slot_hash('1', "Perez", "Juan", 5, 1009));
  s = en(s, 1009, slot_hash('1', "Gomez", "Ana", 1014, 1010));
  // The name is stored as Latin-1, one byte 0xF1 for its third letter. The exports and the map
  // turn it into the two UTF-8 bytes C3 B1 unless --latin1 is given.
  s = en(s, 1010, slot_hash('1', "Mu\xF1oz", "Luis", 2023, -1));
  s = en(s, 3, slot_hash('1', "Ruiz", "Eva", 3, -1));
  // The deleted slot is the last of the file and no link leads to it, which is why analizar counts
  // 2 of 3 overflow slots in chains and one slot of 69 bytes that a reorganisation would leave
  // out.
  return en(s, 1011, slot_hash('0', "Sosa", "Leo", 3032, -1));
}

// One occupied slot, 12, and one deleted, 3, which keeps its old data behind the status byte '0'.
// That gives analizar both kinds of free slot: 998 unused and 1 deleted.
std::string rel_con_cliente() {
  std::string s = en(vacio_rel(), 12, slot_rel('1', "Abc", "Def", 7));
  return en(s, 3, slot_rel('0', "Viejo", "Dato", 9));
}

// The layout is the one of kDef: a status byte, Nombre in 10 bytes and Edad in 3, 14 bytes a slot.
std::string gen_con_ana() { return en(vacio_gen(), 5, slot_gen('1', "Ana", "30")); }

// ---------------------------------------------------------------- command line

TEST(RegistrosOrden, AWrongUseSaysWhatWasWrongThenTheUsage) {
  // The arguments, and the line expected after "registros: ". Some rows fix which complaint is
  // made: help with an unknown subcommand names that subcommand, an empty name after -o counts as
  // a missing one, and --latin1 clashes with --bom or --planilla in either order.
  const std::vector<std::pair<std::vector<std::string>, std::string>> malas = {
      {{}, "falta el subcomando"},
      {{"ayuda"}, "no hay subcomando ayuda"},
      {{"help", "ayuda"}, "no hay subcomando ayuda"},
      {{"--version", "x"}, "no hay subcomando --version"},
      {{"analizar", "a", "b"}, "analizar no toma el argumento b"},
      {{"analizar", "--latin1"}, "analizar no tiene la opcion --latin1"},
      {{"mapa", "-o"}, "falta el ARCHIVO de -o"},
      {{"mapa", "-o", ""}, "falta el ARCHIVO de -o"},
      {{"mapa", "-o", "a.html", "-o", "b.html"}, "la opcion -o se dio dos veces"},
      {{"exportar"}, "exportar necesita ARCHIVO [-o SALIDA] [--latin1] [--separador SEP] [--bom] [--planilla]"},
      {{"exportar", "clientes.txt"},
       "clientes.txt no es un archivo de registros: toma datos.dat, datos2.dat, datos.tmp o datos3.dat"},
      {{"exportar", "datos.dat", "--crear"}, "exportar no tiene la opcion --crear"},
      {{"exportar", "datos.dat", "--separador", "\t"}, "--separador toma , o ; (no \t)"},
      {{"exportar", "datos.dat", "--separador"}, "falta el SEP de --separador"},
      {{"exportar", "datos.dat", "--latin1", "--bom"}, "--bom y --planilla escriben UTF-8: no van con --latin1"},
      {{"exportar", "datos.dat", "--planilla", "--latin1"}, "--bom y --planilla escriben UTF-8: no van con --latin1"},
      {{"importar", "datos.dat"}, "importar necesita ARCHIVO ENTRADA [--latin1] [--crear] [--planilla]"},
      {{"importar", "datos.dat", "e.csv", "-o", "x"}, "importar no tiene la opcion -o"},
      {{"importar", "datos.dat", "e.csv", "--bom"}, "importar no tiene la opcion --bom"},
      {{"importar", "otro.dat", "e.csv"},
       "otro.dat no es un archivo de registros: toma datos.dat, datos2.dat, datos.tmp o datos3.dat"},
  };
  // One folder serves all the cases, so a file made by any of them would show in the listing after
  // the loop.
  DirTemp dir;
  for (const auto &[argumentos, linea] : malas) {
    Resultado r = registros(dir, argumentos);
    // The brackets keep an empty argument visible in a failure message: mapa -o with an empty name
    // reads " [mapa] [-o] []".
    std::string orden;
    for (const std::string &a : argumentos) orden += " [" + a + "]";
    // Status 2 stands for a run that could not do its work, here and for files that cannot be
    // read; status 1 is kept for damaged files and refused rows.
    EXPECT_EQ(r.estado, 2) << orden;
    EXPECT_EQ(r.errores, "registros: " + linea + "\n" + kUso) << orden;
    EXPECT_EQ(r.salida, "") << orden;
  }
  // A wrong command line must be refused before any output is opened: neither a.html nor b.html
  // may exist after -o was given twice.
  EXPECT_EQ(nombres_en(dir.ruta()), std::vector<std::string>{});
}

// ---------------------------------------------------------------- analizar

TEST(RegistrosAnalizar, ReportsTheFiguresOfSoundFiles) {
  // All three data files are present, so the exact comparison below also fixes the order of the
  // report: datos.dat, datos2.dat, datos3.dat.
  DirTemp dir;
  poner(dir, {{"datos.dat", rel_con_cliente()},
              {"datos2.dat", hash_con_cadenas()},
              {"datos3.def", kDef},
              {"datos3.dat", gen_con_ana()}});
  Resultado r = registros(dir, {"analizar"});
  EXPECT_EQ(r.errores, "");
  // The search figures follow from the chains of 5 and 3. Finding 3, 5, 1014 and 2023 reads 1, 1,
  // 2 and 3 slots, 7 / 4 = 1.75. A failing search reads one slot for each of the 1007 empty homes,
  // 1 for the home of 3 and 3 for the home of 5: 1011 / 1009, printed as 1.00. The size is 1012 *
  // 69 = 69828 bytes.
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
            "  una reorganizacion dejaria fuera: 1 ranura (69 bytes)\n"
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

// Ties the tool's idea of a sound file to what the three programs really write, where the other
// tests build their files from the helpers' bytes.
TEST(RegistrosAnalizar, FilesTheProgramsCreateAreSound) {
  DirTemp dir;
  ASSERT_EQ(ejecutar(pantallas::kRel, dir.ruta(), "1\nS\n99\n").estado, 0);
  // Creates the file, enters 5 and its synonym 1014 so that there is a chain to check, leaves the
  // entry with -1 and then reorganises with 5. That last step writes datos.tmp, which the report
  // must cover as well.
  ASSERT_EQ(ejecutar(pantallas::kHash, dir.ruta(), "1\nS\n2\n5\nA\nB\nS\n1014\nC\nD\nS\n-1\n5\n99\n").estado, 0);
  // The definition dialogue ends at -1 and leaves both datos3.def and an empty datos3.dat, so no
  // data has to be entered for this file to be analysed.
  ASSERT_EQ(ejecutar(pantallas::kGen, dir.ruta(), "1\nS\nNombre\n10\n-1\n99\n").estado, 0);
  // Here the folder is named as the CARPETA argument, where the other reports of this suite on
  // data files rely on the current folder.
  Resultado r = registros(dir, {"analizar", dir.ruta()});
  EXPECT_EQ(r.estado, 0) << r.salida << r.errores;
  for (const char *linea : {"datos.dat: sano\n", "datos2.dat: sano\n", "datos.tmp: sano\n", "datos3.dat: sano\n"})
    EXPECT_NE(r.salida.find(linea), std::string::npos) << linea << r.salida;
}

// One row of the table of damaged files: the label shown when it fails, the files to write, and
// the lines expected.
struct Danado {
  const char *que;
  Archivos archivos;
  // Compared as a whole list, so a second fault line caused by the same damage fails the test as
  // much as a missing one.
  std::vector<std::string> fallas;  // every fault line of the report, in order
};

// Each damaged file and the fault lines its report must hold, and no others.
std::vector<Danado> danados() {
  // The base of the cases about links: slots 1009 and 1010 exist as free overflow slots, so a link
  // to either is within the file and the fault under test is not hidden by "fuera del archivo".
  // Only numbers from 1011 on are past its end, such as the 1500 below.
  std::string h = nuevo_hash(1011);
  // These three wrap the bytes under the right file names, so that a case shows just its damage.
  auto hash = [](std::string s) { return Archivos{{"datos2.dat", std::move(s)}}; };
  auto rel = [](std::string s) { return Archivos{{"datos.dat", std::move(s)}}; };
  // The definition comes first and the data second. Cases that lack one of the two files build
  // their map by hand instead.
  auto gen = [](std::string def, std::string dat) { return Archivos{{"datos3.def", def}, {"datos3.dat", dat}}; };
  // The numbers in the expected lines follow from the damage. 64990 bytes are 999 * 65 = 64935 and
  // 55 more. The status bytes 'X', '2' and 'x' are printed as 0x58, 0x32 and 0x78. Code 1015
  // belongs to home slot 1015 - 1009 = 6, so it is foreign in the chain of 5. Code 10000 gives the
  // range fault alone, with none about its home slot. An incomplete last slot of the hashed file
  // brings no fault about the number of slots, since its overflow area may have any length.
  return {
      {"relative file cut short",
       rel(vacio_rel().substr(0, 64990)),
       {"  falla en ranura 999: incompleta, 55 de 65 bytes", "  falla: 999 ranuras enteras, deben ser 1000"}},
      {"relative file too long",
       rel(vacio_rel() + std::string(65, '\0')),
       {"  falla: 1001 ranuras enteras, deben ser 1000"}},
      {"relative status byte",
       rel(en(vacio_rel(), 4, slot_rel('X', "A", "B", 1))),
       {"  falla en ranura 4: byte de estado 0x58 no valido"}},
      {"relative code out of range",
       rel(en(vacio_rel(), 2, slot_rel('1', "A", "B", 0))),
       {"  falla en ranura 2: codigo 0 fuera de 1 a 9999"}},
      {"relative empty names",
       rel(en(vacio_rel(), 2, slot_rel('1', "", "", 5))),
       {"  falla en ranura 2: apellido vacio", "  falla en ranura 2: nombre vacio"}},
      {"hashed home area incomplete",
       hash(nuevo_hash(500)),
       {"  falla: area principal incompleta, 500 de 1009 ranuras"}},
      {"hashed trailing piece", hash(nuevo_hash() + "0123"), {"  falla en ranura 1009: incompleta, 4 de 69 bytes"}},
      {"hashed status byte",
       hash(en(nuevo_hash(), 8, slot_hash('2', "A", "B", 8, -1))),
       {"  falla en ranura 8: byte de estado 0x32 no valido"}},
      {"hashed code out of range",
       hash(en(nuevo_hash(), 9, slot_hash('1', "A", "B", 10000, -1))),
       {"  falla en ranura 9: codigo 10000 fuera de 0 a 9999"}},
      {"hashed code outside its home slot",
       hash(en(nuevo_hash(), 9, slot_hash('1', "A", "B", 10, -1))),
       {"  falla en ranura 9: codigo 10 fuera de su ranura principal 10"}},
      {"hashed link past the end",
       hash(en(h, 5, slot_hash('1', "A", "B", 5, 1500))),
       {"  falla en ranura 5: enlace 1500 fuera del archivo (1011 ranuras)"}},
      {"hashed link into the home area",
       hash(en(h, 5, slot_hash('1', "A", "B", 5, 6))),
       {"  falla en ranura 5: enlace 6 dentro del area principal"}},
      {"hashed negative link",
       hash(en(h, 5, slot_hash('1', "A", "B", 5, -7))),
       {"  falla en ranura 5: enlace -7 no valido"}},
      {"hashed cycle",
       hash(en(en(h, 5, slot_hash('1', "A", "B", 5, 1009)), 1009, slot_hash('1', "C", "D", 1014, 1009))),
       {"  falla en ranura 1009: enlace 1009 cierra un ciclo en la cadena de 5"}},
      {"hashed slot reached by two chains",
       hash(en(en(en(h, 5, slot_hash('1', "A", "B", 5, 1009)), 6, slot_hash('1', "E", "F", 6, 1009)), 1009,
               slot_hash('1', "C", "D", 1014, -1))),
       {"  falla en ranura 6: enlace 1009 a una ranura de la cadena de 5"}},
      {"hashed link to a free slot",
       hash(en(h, 5, slot_hash('1', "A", "B", 5, 1010))),
       {"  falla en ranura 5: enlace 1010 a una ranura libre"}},
      {"hashed code in another home's chain",
       hash(en(en(h, 5, slot_hash('1', "A", "B", 5, 1009)), 1009, slot_hash('1', "C", "D", 1015, -1))),
       {"  falla en ranura 1009: codigo 1015 en la cadena de 5, su ranura principal es 6"}},
      {"hashed code stored twice",
       hash(en(en(h, 5, slot_hash('1', "A", "B", 5, 1009)), 1009, slot_hash('1', "C", "D", 5, -1))),
       {"  falla en ranura 1009: codigo 5 ya guardado en la ranura 5"}},
      {"hashed free home slot with a link",
       hash(en(h, 7, slot_hash('0', "A", "B", 7, 1009))),
       {"  falla en ranura 7: ranura principal libre con enlace 1009"}},
      {"hashed overflow slot no chain reaches",
       hash(en(h, 1010, slot_hash('1', "A", "B", 1014, -1))),
       {"  falla en ranura 1010: ocupada y fuera de toda cadena"}},
      {"generic data without a definition",
       Archivos{{"datos3.dat", vacio_gen()}},
       {"  falla: no hay datos3.def con que leerlo"}},
      {"generic definition without data", Archivos{{"datos3.def", kDef}}, {"  falla: falta datos3.dat"}},
      {"generic definition with a bad entry",
       gen("est\t1\nNombre 10\n", vacio_gen()),
       {"  falla: cargar(): datos3.def Contiene una definicion invalida en la entrada 2!"}},
      {"generic definition incomplete",
       gen("est\t1\n", vacio_gen()),
       {"  falla: cargar(): datos3.def Contiene una definicion incompleta!"}},
      {"generic definition without its status field",
       gen("Nombre\t10\nEdad\t4\n", vacio_gen()),
       {"  falla: la primera entrada de datos3.def no es el campo de estado est de 1"}},
      {"generic data cut short",
       gen(kDef, vacio_gen(999) + "0     "),
       {"  falla en ranura 999: incompleta, 6 de 14 bytes", "  falla: 999 ranuras enteras, deben ser 1000"}},
      {"generic status byte",
       gen(kDef, en(vacio_gen(), 7, slot_gen('x', "A", "1"))),
       {"  falla en ranura 7: byte de estado 0x78 no valido"}},
  };
}

// Runs analizar once for each entry of danados(), in a new folder, and compares all the fault
// lines of the report with the expected ones.
TEST(RegistrosAnalizar, EachFaultOnALineOfItsOwnWithItsSlot) {
  // A damaged file is a successful reading with a bad result: status 1, the faults on standard
  // output and nothing on standard error.
  for (const Danado &d : danados()) {
    DirTemp dir;
    poner(dir, d.archivos);
    Resultado r = registros(dir, {"analizar"});
    EXPECT_EQ(r.estado, 1) << d.que;
    EXPECT_EQ(r.errores, "") << d.que;
    std::vector<std::string> vistas;
    // Cuts the report into lines at each newline; a last line without one would not be looked at.
    // A search backwards limited to position 0 tests for a prefix, and "  falla" takes in both
    // forms, "  falla en ranura N:" and "  falla:" for the file as a whole.
    std::size_t desde = 0;
    for (std::size_t fin; (fin = r.salida.find('\n', desde)) != std::string::npos; desde = fin + 1) {
      std::string linea = r.salida.substr(desde, fin - desde);
      if (linea.rfind("  falla", 0) == 0) vistas.push_back(linea);
    }
    EXPECT_EQ(vistas, d.fallas) << d.que << "\n" << r.salida;
    // The file that the closing line must name. Where only datos3.def exists the report still
    // speaks of datos3.dat, so that is the last choice.
    std::string nombre = d.archivos.count("datos.dat")    ? "datos.dat"
                         : d.archivos.count("datos2.dat") ? "datos2.dat"
                                                          : "datos3.dat";
    // Singular for one fault and plural for more: the relative file cut short ends with
    // "datos.dat: 2 fallas".
    std::string cuenta = std::to_string(d.fallas.size()) + (d.fallas.size() == 1 ? " falla\n" : " fallas\n");
    // The newline in front ties the match to the start of a line, so the name cannot match in the
    // middle of another one.
    EXPECT_NE(r.salida.find("\n" + nombre + ": " + cuenta), std::string::npos) << d.que << "\n" << r.salida;
  }
}

// Covers the inputs that stop a reading before any fault can be looked for: a locked file, a
// missing folder, a file given as folder, and last a folder with nothing to read, which is no
// error.
TEST(RegistrosAnalizar, AFileThatCannotBeReadIsStatusTwoWithItsLine) {
  DirTemp dir;
  poner(dir, {{"datos2.dat", nuevo_hash()}, {"datos.dat", vacio_rel()}});
  {
    // The lock is held until the end of this block; the tool must report it and return, not wait
    // for it to be freed.
    Cerrojo otro(dir / "datos2.dat", true);
    Resultado r = registros(dir, {"analizar"});
    EXPECT_EQ(r.errores, "datos2.dat: esta en uso por otro programa\n");
    // One unreadable file is enough for status 2, even though datos.dat was read and found sound.
    EXPECT_EQ(r.estado, 2);
    // The file that could be read is still checked.
    EXPECT_NE(r.salida.find("datos.dat: sano\n"), std::string::npos) << r.salida;
  }
  Resultado r = registros(dir, {"analizar", "no-existe"});
  EXPECT_EQ(r.errores, "no-existe: no existe\n");
  EXPECT_EQ(r.estado, 2);
  // mapa takes a folder too, and a data file's name in its place is refused with a message of its
  // own, not as a missing folder.
  r = registros(dir, {"mapa", "datos.dat"});
  EXPECT_EQ(r.errores, "datos.dat: no es una carpeta\n");
  EXPECT_EQ(r.estado, 2);
  // An empty folder gives status 0 and its line on standard output. The folder is shown as ".",
  // the name used when no CARPETA is given.
  DirTemp vacia;
  r = registros(vacia, {"analizar"});
  EXPECT_EQ(r.salida, ".: no hay archivos de registros\n");
  EXPECT_EQ(r.estado, 0);
}

// ---------------------------------------------------------------- exportar

struct Exportado {
  // One export: the label, the folder's files, the command line and the result.
  const char *que;
  Archivos archivos;
  // What follows the word exportar, the data file's name first.
  std::vector<std::string> argumentos;
  // Expected byte for byte, CRLF line ends included, both on standard output and in the file given
  // with -o.
  std::string csv;
};

// Exports every case twice, to standard output and to a file, and expects the same bytes from
// both.
TEST(RegistrosExportar, WritesTheOccupiedSlotsAsCsv) {
  // Rows come in slot order without the deleted ones, so slot 3 of datos.dat and 3032 in slot 1011
  // are left out. The hashed file has no ranura column. A comma, a quote or a leading blank puts a
  // value in quotes, with inner quotes doubled: a,b "c" becomes "a,b ""c""". A Nombre of blanks
  // alone is written as one quoted blank, because an empty field could not be imported again.
  const std::vector<Exportado> casos = {
      {"relative",
       {{"datos.dat", rel_con_cliente()}},
       {"datos.dat"},
       "ranura,codigo,apellido,nombre\r\n12,7,Abc,Def\r\n"},
      {"hashed, UTF-8",
       {{"datos2.dat", hash_con_cadenas()}},
       {"datos2.dat"},
       "codigo,apellido,nombre\r\n3,Ruiz,Eva\r\n5,Perez,Juan\r\n1014,Gomez,Ana\r\n2023,Mu\xC3\xB1oz,Luis\r\n"},
      {"hashed, Latin-1",
       {{"datos2.dat", hash_con_cadenas()}},
       {"datos2.dat", "--latin1"},
       "codigo,apellido,nombre\r\n3,Ruiz,Eva\r\n5,Perez,Juan\r\n1014,Gomez,Ana\r\n2023,Mu\xF1oz,Luis\r\n"},
      {"generic, quoted where needed",
       {{"datos3.def", kDef},
        {"datos3.dat", en(en(gen_con_ana(), 9, slot_gen('1', "a,b \"c\"", " 1")), 10, slot_gen('1', "x,y", "2"))}},
       {"datos3.dat"},
       "ranura,Nombre,Edad\r\n5,Ana,30\r\n9,\"a,b \"\"c\"\"\",\" 1\"\r\n10,\"x,y\",2\r\n"},
      {"generic, a value of blanks keeps one",
       {{"datos3.def", kDef}, {"datos3.dat", en(vacio_gen(), 0, slot_gen('1', "   ", "7"))}},
       {"datos3.dat"},
       "ranura,Nombre,Edad\r\n0,\" \",7\r\n"},
  };
  for (const Exportado &c : casos) {
    DirTemp dir;
    poner(dir, c.archivos);
    std::vector<std::string> argumentos{"exportar"};
    argumentos.insert(argumentos.end(), c.argumentos.begin(), c.argumentos.end());
    Resultado r = registros(dir, argumentos);
    EXPECT_EQ(r.salida, c.csv) << c.que;
    EXPECT_EQ(r.errores, "") << c.que;
    EXPECT_EQ(r.estado, 0) << c.que;
    // The same arguments with -o added; standard output must now stay empty.
    argumentos.insert(argumentos.end(), {"-o", "salida.csv"});
    r = registros(dir, argumentos);
    EXPECT_EQ(r.salida, "") << c.que;
    EXPECT_EQ(r.estado, 0) << c.que;
    EXPECT_EQ(leer_archivo(dir / "salida.csv"), c.csv) << c.que;
  }
}

TEST(RegistrosExportar, AFileThatCannotBeReadIsStatusTwo) {
  DirTemp dir;
  Resultado r = registros(dir, {"exportar", "datos2.dat"});
  EXPECT_EQ(r.errores, "datos2.dat: no existe\n");
  EXPECT_EQ(r.estado, 2);
  // With the data file in place, the message must name datos3.def as the missing one.
  escribir_archivo(dir / "datos3.dat", vacio_gen());
  r = registros(dir, {"exportar", "datos3.dat", "-o", "x.csv"});
  EXPECT_EQ(r.errores, "datos3.def: no existe\n");
  EXPECT_EQ(r.estado, 2);
  // An export that fails must not leave an empty or partial CSV behind.
  EXPECT_FALSE(existe(dir / "x.csv"));
}

// ---------------------------------------------------------------- importar

struct Rechazo {
  // This name also chooses the header line and the new file's bytes, through cabecera() and
  // nuevo().
  std::string archivo;  // datos.dat, datos2.dat or datos3.dat
  std::string fila;     // the CSV after the header line
  std::string motivo;
  // Empty means that the test starts from nuevo(archivo). The case with a damaged chain gives its
  // own bytes, since a new file has no chains.
  std::string inicial = "";  // the file before the import, when not a new one
};

// The header that importar asks for. Any name other than the first two gets the generic one, whose
// columns are the fields of kDef without the status field est; another definition would need
// another header.
std::string cabecera(const std::string &archivo) {
  if (archivo == "datos.dat") return "ranura,codigo,apellido,nombre\r\n";
  if (archivo == "datos2.dat") return "codigo,apellido,nombre\r\n";
  return "ranura,Nombre,Edad\r\n";
}

// An empty data file of the right kind, with the same fallback to the generic one as cabecera().
std::string nuevo(const std::string &archivo) {
  return archivo == "datos.dat" ? vacio_rel() : archivo == "datos2.dat" ? nuevo_hash() : vacio_gen();
}

// Imports one bad row at a time and checks three things: the reason with its line, the count of
// the summary, and that the data file keeps its bytes.
TEST(RegistrosImportar, ARefusedRowIsReportedWithItsLineAndNothingOfItIsWritten) {
  // Slot 1009 holds 1014 and links to itself, so the chain of home slot 5 has no end. Code 2023
  // has that same home slot: looking for it would go round for ever unless the import notices the
  // cycle and refuses the row.
  std::string ciclo =
      en(en(nuevo_hash(1010), 5, slot_hash('1', "A", "B", 5, 1009)), 1009, slot_hash('1', "C", "D", 1014, 1009));
  // The limits seen here are inclusive: 29 characters pass and 30 do not, and code 0 is valid in
  // datos2.dat but not in datos.dat. In UTF-8 the byte F1 must be followed by continuation bytes,
  // so the "o" after it makes the field malformed; E2 82 AC is well formed but lies outside
  // Latin-1. The message about the chain carries the raw byte F1, and its literal is split there
  // because the "a" that follows would be read as another hexadecimal digit.
  const std::vector<Rechazo> casos = {
      {"datos.dat", "1000,7,A,B\r\n", "ranura 1000 fuera de 0 a 999"},
      {"datos.dat", "x,7,A,B\r\n", "ranura x fuera de 0 a 999"},
      {"datos.dat", "1,0,A,B\r\n", "Codigo debe ser un numero entre 1 y 9999"},
      {"datos.dat", "1,10000,A,B\r\n", "Codigo debe ser un numero entre 1 y 9999"},
      {"datos.dat", "1,7x,A,B\r\n", "Codigo debe ser un numero entre 1 y 9999"},
      {"datos.dat", "1,7,,B\r\n", "Debe ingresar Apellido"},
      {"datos.dat", "1,7,A,\r\n", "Debe ingresar Nombre"},
      {"datos.dat", "1,7,A," + std::string(30, 'n') + "\r\n", "nombre de 30 caracteres, el maximo es 29"},
      {"datos.dat", "1,7,A\r\n", "3 campos, deben ser 4"},
      {"datos.dat", "1,7,A,B,C\r\n", "5 campos, deben ser 4"},
      {"datos2.dat", "-1,A,B\r\n", "Codigo debe ser un numero entre 0 y 9999"},
      {"datos2.dat", "5,,B\r\n", "El Apellido no puede estar vacio"},
      {"datos2.dat", "5,A,\r\n", "El Nombre no puede estar vacio"},
      {"datos2.dat", "5," + std::string(30, 'a') + ",B\r\n", "apellido de 30 caracteres, el maximo es 29"},
      {"datos2.dat", "5,A,\xE2\x82\xAC\r\n", "caracter U+20AC fuera de Latin-1"},
      {"datos2.dat", "5,A,Mu\xF1oz\r\n", "UTF-8 mal formado: si la entrada esta en Latin-1, pruebe --latin1"},
      {"datos2.dat", ",A,B\r\n", "falta el codigo"},
      {"datos.dat", ",7,A,B\r\n", "falta la ranura"},
      {"datos.dat", "1,,A,B\r\n", "falta el codigo"},
      {"datos3.dat", ",Ana,30\r\n", "falta la ranura"},
      {"datos2.dat", "5,A\"B,C\r\n", "comillas dentro de un campo sin comillas"},
      {"datos2.dat", "5,\"A\"B,C\r\n", "texto despues de las comillas de cierre"},
      {"datos2.dat", "5,\"A,B\r\n", "comillas sin cerrar"},
      {"datos2.dat", "5,\"A\r\nB\",C\r\n", "apellido con un salto de linea o un byte nulo"},
      {"datos2.dat", "2023,E,F\r\n",
       "La cadena de sinonimas de 2023 en datos2.dat esta da\xF1"
       "ada",
       ciclo},
      {"datos3.dat", "1000,Ana,30\r\n", "ranura 1000 fuera de 0 a 999"},
      {"datos3.dat", "1,Ana\r\n", "2 campos, deben ser 3"},
      {"datos3.dat", "1,,30\r\n", "Debe Ingresar al menos 1 caracteres para Nombre"},
      {"datos3.dat", "1,Ana,3000\r\n", "Edad de 4 caracteres, el maximo es 3"},
  };
  for (const Rechazo &c : casos) {
    DirTemp dir;
    std::string antes = c.inicial.empty() ? nuevo(c.archivo) : c.inicial;
    poner(dir, {{c.archivo, antes}, {"e.csv", cabecera(c.archivo) + c.fila}});
    // The rows of datos3.dat are read by the definition; without it the import would stop before
    // reaching the row.
    if (c.archivo == "datos3.dat") escribir_archivo(dir / "datos3.def", kDef);
    Resultado r = registros(dir, {"importar", c.archivo, "e.csv"});
    EXPECT_EQ(r.errores, "e.csv: linea 2: " + c.motivo + "\n") << c.fila;
    EXPECT_EQ(r.salida, c.archivo + ": 0 filas guardadas (0 nuevas, 0 reemplazadas), 1 rechazadas\n") << c.fila;
    // Refused rows give status 1, not 2: the import itself ran to its end.
    EXPECT_EQ(r.estado, 1) << c.fila;
    EXPECT_TRUE(mismo_archivo(dir / c.archivo, antes)) << c.fila;
  }
}

// One input with good and bad rows mixed, to show that a refusal affects its own row and nothing
// after it.
TEST(RegistrosImportar, ReadsOnAfterARefusedRowCountingLinesOfQuotedLineBreaks) {
  DirTemp dir;
  poner(dir, {{"datos2.dat", nuevo_hash()},
              {"e.csv",
               "\xEF\xBB\xBF"
               "codigo,apellido,nombre\r\n5,\"Perez\r\nX\",Juan\r\n7,\"Ga\"\"rcia\",Ana\r\n\r\n"
               "8,x\"y,z\r\n9,Lopez,\"Eva, Mar\xC3\xAD"
               "a\"\n"}});
  Resultado r = registros(dir, {"importar", "datos2.dat", "e.csv"});
  EXPECT_EQ(r.errores,
            "e.csv: linea 2: apellido con un salto de linea o un byte nulo\n"
            "e.csv: linea 6: comillas dentro de un campo sin comillas\n");
  EXPECT_EQ(r.salida, "datos2.dat: 2 filas guardadas (2 nuevas, 0 reemplazadas), 2 rechazadas\n");
  EXPECT_EQ(r.estado, 1);
  // Codes 7 and 9 go to the home slots of the same number. Slot 5 must still be free, since its
  // row was refused, and the doubled quote is stored as a single one.
  std::string esperado = en(nuevo_hash(), 7, slot_hash('1', "Ga\"rcia", "Ana", 7, -1));
  esperado = en(esperado, 9,
                slot_hash('1', "Lopez",
                          "Eva, Mar\xED"
                          "a",
                          9, -1));
  EXPECT_TRUE(mismo_archivo(dir / "datos2.dat", esperado));
}

// The same customers typed into each program and imported into a new file.
struct Mismo {
  // The lines typed, from creating the file to leaving the program.
  std::string programa, guion;  // the session that types them
  // The rows hold the same data in the same order, without the header, which cabecera() adds.
  std::string archivo, csv;     // the file it writes, and the rows to import
};

// Each session creates its file, enters customers and leaves with -1 and 99. The first two also
// enter one key twice, slot 12 and code 1014, so that a change is compared too. The order matters
// in the hashed file: 1014 has to be stored before 2023 for both to take the same overflow slots.
// Names are typed as Latin-1 and imported as UTF-8, and must end up as the same bytes.
std::vector<Mismo> mismos() {
  return {
      {pantallas::kRel, "1\nS\n2\n12\n7\nAbc\nDef\nS\n3\n9\nMu\xF1oz\nY\nS\n12\n8\nQ\nR\nS\n-1\n99\n", "datos.dat",
       "12,7,Abc,Def\r\n3,9,Mu\xC3\xB1oz,Y\r\n12,8,Q,R\r\n"},
      {pantallas::kHash,
       "1\nS\n2\n5\nPerez\nJuan\nS\n1014\nGomez\nAna\nS\n2023\nMu\xF1oz\nLuis\nS\n3\nRuiz\nEva\nS\n"
       "1014\nGomez\nAnabel\nS\n-1\n99\n",
       "datos2.dat", "5,Perez,Juan\r\n1014,Gomez,Ana\r\n2023,Mu\xC3\xB1oz,Luis\r\n3,Ruiz,Eva\r\n1014,Gomez,Anabel\r\n"},
      {pantallas::kGen, "1\nS\nNombre\n10\nEdad\n3\n-1\n2\n5\nAna\n30\nS\n0\nBob\n4\nS\n-1\n99\n", "datos3.dat",
       "5,Ana,30\r\n0,Bob,4\r\n"},
  };
}

// Compares whole files, so the padding of the fields, the links and the slots chosen must agree
// with the program's, not just the values.
TEST(RegistrosImportar, StoresEachRowAsTheProgramsOwnEntry) {
  for (const Mismo &m : mismos()) {
    // Two folders: one where the program works and one where the import starts without a data
    // file.
    DirTemp programa, importado;
    ASSERT_EQ(ejecutar(m.programa, programa.ruta(), m.guion).estado, 0) << m.archivo;
    // The import needs the definition to exist, and --crear makes the data file alone; the copy
    // also makes sure that both sides use the same layout.
    if (m.archivo == "datos3.dat") escribir_archivo(importado / "datos3.def", leer_archivo(programa / "datos3.def"));
    escribir_archivo(importado / "e.csv", cabecera(m.archivo) + m.csv);
    // Without --crear a missing data file is an error, as the test of missing files below shows.
    Resultado r = registros(importado, {"importar", m.archivo, "e.csv", "--crear"});
    EXPECT_EQ(r.errores, "") << m.archivo;
    EXPECT_EQ(r.estado, 0) << m.archivo;
    EXPECT_TRUE(mismo_archivo(importado / m.archivo, leer_archivo(programa / m.archivo))) << m.archivo;
  }
}

// The round trip works because the export lists slots in order: 3, 5, 1014 and 2023 leave slots 3,
// 5, 1009 and 1010, and importing them in that order gives the synonyms the same overflow slots.
// Codes changed in the session come out once, with their last values.
TEST(RegistrosImportar, ExportThenImportIntoANewFileGivesTheSameBytes) {
  for (const Mismo &m : mismos()) {
    for (bool latin1 : {false, true}) {
      DirTemp programa, copia;
      ASSERT_EQ(ejecutar(m.programa, programa.ruta(), m.guion).estado, 0) << m.archivo;
      // The same option must go to both commands: a Latin-1 export read as UTF-8 would be refused
      // at the byte F1.
      std::vector<std::string> opcion = latin1 ? std::vector<std::string>{"--latin1"} : std::vector<std::string>{};
      // The export runs in the program's folder but writes into the other one, where the import
      // then finds it as plain e.csv.
      std::vector<std::string> exportar{"exportar", m.archivo, "-o", copia / "e.csv"};
      exportar.insert(exportar.end(), opcion.begin(), opcion.end());
      ASSERT_EQ(registros(programa, exportar).estado, 0);
      if (m.archivo == "datos3.dat") escribir_archivo(copia / "datos3.def", leer_archivo(programa / "datos3.def"));
      std::vector<std::string> importar{"importar", m.archivo, "e.csv", "--crear"};
      importar.insert(importar.end(), opcion.begin(), opcion.end());
      Resultado r = registros(copia, importar);
      EXPECT_EQ(r.errores, "") << m.archivo;
      EXPECT_EQ(r.estado, 0) << m.archivo;
      EXPECT_TRUE(mismo_archivo(copia / m.archivo, leer_archivo(programa / m.archivo)))
          << m.archivo << (latin1 ? " latin1" : " utf-8");
    }
  }
}

TEST(RegistrosImportar, AWrongHeaderOrAMissingFileStoresNothing) {
  DirTemp dir;
  escribir_archivo(dir / "e.csv", "codigo,apellido\r\n5,A\r\n");
  Resultado r = registros(dir, {"importar", "datos2.dat", "e.csv", "--crear"});
  // The message quotes the header found and gives both accepted forms, with commas and with
  // semicolons. Unlike a refused row, this stops the whole import with status 2 and no summary.
  EXPECT_EQ(r.errores,
            "e.csv: linea 1: la cabecera es \"codigo,apellido\", debe ser codigo,apellido,nombre o "
            "codigo;apellido;nombre\n");
  EXPECT_EQ(r.salida, "");
  EXPECT_EQ(r.estado, 2);
  // The header is judged before --crear takes effect, so no empty data file is left behind.
  EXPECT_FALSE(existe(dir / "datos2.dat"));
  escribir_archivo(dir / "e.csv", "codigo,apellido,nombre\r\n5,A,B\r\n");
  // The header is right now, and the missing data file is what stops the import, as --crear is not
  // given.
  r = registros(dir, {"importar", "datos2.dat", "e.csv"});
  EXPECT_EQ(r.errores, "datos2.dat: no pudo ser abierto\n");
  EXPECT_EQ(r.estado, 2);
  // datos2.dat is still missing as well, but the input is the one named: it is looked at first.
  r = registros(dir, {"importar", "datos2.dat", "falta.csv"});
  EXPECT_EQ(r.errores, "falta.csv: no existe\n");
  EXPECT_EQ(r.estado, 2);
  // From standard input, into a file another program holds: refused whole.
  escribir_archivo(dir / "datos2.dat", nuevo_hash());
  {
    // Holds the data file during the next import and lets go at the end of the block.
    Cerrojo otro(dir / "datos2.dat", false);
    r = registros(dir, {"importar", "datos2.dat", "-"}, "codigo,apellido,nombre\r\n5,A,B\r\n");
    EXPECT_EQ(r.errores, "datos2.dat: esta en uso por otro programa\n");
    EXPECT_EQ(r.estado, 2);
  }
  // The same command with the lock gone: it succeeds, so the refusal came from the lock and not
  // from reading standard input.
  r = registros(dir, {"importar", "datos2.dat", "-"}, "codigo,apellido,nombre\r\n5,A,B\r\n");
  EXPECT_EQ(r.salida, "datos2.dat: 1 filas guardadas (1 nuevas, 0 reemplazadas), 0 rechazadas\n");
  EXPECT_EQ(r.estado, 0);
  EXPECT_TRUE(mismo_archivo(dir / "datos2.dat", en(nuevo_hash(), 5, slot_hash('1', "A", "B", 5, -1))));
}

// ---------------------------------------------------------------- mapa

TEST(RegistrosMapa, EachPictureHoldsTheFilesSlotsAndChains) {
  // Builds a folder with all three data files, draws it once and takes the page apart: its frame
  // first, then the four drawings, the slot titles and the bars.
  DirTemp dir;
  // A fifth customer in its own home slot, 8, whose names hold markup, quotes and an escape
  // character, to see how stored text reaches the page.
  std::string hash = en(hash_con_cadenas(), 8, slot_hash('1', "<script>x", "a&b\"'\x1B[2J", 8, -1));
  poner(dir, {{"datos.dat", rel_con_cliente()},
              {"datos2.dat", hash},
              {"datos3.def", kDef},
              {"datos3.dat", en(gen_con_ana(), 6, slot_gen('x', "</svg>", "1"))}});
  // Slot 6 of datos3.dat has a status byte that is not valid. Unlike analizar, mapa still ends
  // with status 0 and shows the damage in the picture.
  Resultado r = registros(dir, {"mapa", "-o", "m.html"});
  EXPECT_EQ(r.salida, "Mapa guardado en m.html\n");
  EXPECT_EQ(r.errores, "");
  EXPECT_EQ(r.estado, 0);
  std::string pagina = leer_archivo(dir / "m.html");
  EXPECT_EQ(pagina.rfind("<!DOCTYPE html>\n<html lang=\"es\">\n<head>\n<meta charset=\"utf-8\">", 0), 0u);
  // The page must open by itself, so none of the usual ways to load something from elsewhere may
  // appear in it.
  for (const char *fuera : {"src=", "href=", "url(", "@import"})
    EXPECT_EQ(pagina.find(fuera), std::string::npos) << fuera;
  // One script, the page's own, at its end: a stored "<script>" is text.
  EXPECT_EQ(pagina.find("<script"), pagina.rfind("<script>\n"));
  // The first closing tag found must be the one right before the end of the page; a stored one
  // written as markup would be found earlier.
  EXPECT_EQ(pagina.find("</script>"), pagina.size() - std::string("</script>\n</body>\n</html>\n").size());
  std::vector<std::vector<Elemento>> v = dibujos(pagina);
  // datos.dat, datos2.dat with its bar chart, datos3.dat.
  ASSERT_EQ(v.size(), 4u);
  // The count by class takes every element that has the classes asked for: "ranura" alone gives
  // all 1000 squares, while "ranura ocupada" gives the single occupied one.
  EXPECT_EQ(de_clase(v[0], "rect", "ranura").size(), 1000u);
  EXPECT_EQ(de_clase(v[0], "rect", "ranura ocupada").size(), 1u);
  EXPECT_EQ(de_clase(v[0], "rect", "ranura borrada").size(), 1u);
  std::vector<const Elemento *> ranuras = de_clase(v[1], "rect", "ranura");
  // The squares come in slot order, so the index in this list is the slot number; the checks of
  // the chain below depend on it. 1012 is the home area plus three overflow slots.
  ASSERT_EQ(ranuras.size(), 1012u);
  EXPECT_EQ(de_clase(v[1], "rect", "ranura ocupada").size(), 5u);
  std::vector<const Elemento *> cadenas = de_clase(v[1], "polyline", "cadena");
  ASSERT_EQ(cadenas.size(), 1u);  // only the chain of 5 has synonyms
  // It runs through slots 5, 1009 and 1010: the centres of their squares.
  auto centro = [](const Elemento *e) {
    // The corner of the square plus 6 in both directions, as whole numbers, joined with a comma as
    // in the points of a polyline. A change in the size of the squares means changing the 6 here.
    return std::to_string(std::atoi(e->atributos.at("x").c_str()) + 6) + "," +
           std::to_string(std::atoi(e->atributos.at("y").c_str()) + 6);
  };
  EXPECT_EQ(cadenas[0]->atributos.at("points"),
            centro(ranuras[5]) + " " + centro(ranuras[1009]) + " " + centro(ranuras[1010]));
  // Each slot's title says what it holds, the stored Latin-1 as UTF-8 and
  // every character of markup as text.
  auto titulo = [](const std::vector<Elemento> &e, std::size_t i) {
    // Counts the rectangles of a drawing up to number i and returns the text of the element right
    // after it, its title. It relies on the slots being the first rectangles of the drawing and on
    // each title directly following its square.
    std::size_t rect = 0;
    for (std::size_t k = 0; k < e.size(); k++)
      if (e[k].nombre == "rect" && rect++ == i) return e[k + 1].texto;
    return std::string();
  };
  EXPECT_EQ(titulo(v[1], 1010), "Ranura 1010: codigo 2023, Mu\xC3\xB1oz, Luis, enlace -1");
  // The markup comes back as the text that was stored, and the escape character is shown as "?".
  EXPECT_EQ(titulo(v[1], 8), "Ranura 8: codigo 8, <script>x, a&b\"'?[2J, enlace -1");
  EXPECT_EQ(titulo(v[1], 1011), "Ranura 1011: borrada (era codigo 3032, Sosa, Leo, enlace -1)");
  EXPECT_EQ(titulo(v[1], 0), "Ranura 0: libre");
  // A damaged slot still shows its fields, followed by the same words that analizar uses for the
  // fault.
  EXPECT_EQ(titulo(v[3], 6), "Ranura 6: Nombre=</svg>, Edad=1; falla: byte de estado 0x78 no valido");
  EXPECT_EQ(de_clase(v[3], "rect", "ranura danada").size(), 1u);
  // The bars: home slots with chains of 0, 1, 2 and 3 slots.
  std::vector<const Elemento *> barras = de_clase(v[2], "rect", "barra");
  // Lengths 0 to 3 have a bar each, also length 2, which no chain has and whose bar has height 0.
  // The chain of 5 has three slots, so the last bar must be visible.
  ASSERT_EQ(barras.size(), 4u);
  EXPECT_EQ(barras[2]->atributos.at("height"), "0");
  EXPECT_NE(barras[3]->atributos.at("height"), "0");
  // Five records, with the customer in slot 8, is a figure of datos2.dat alone; the other two
  // files hold one each.
  EXPECT_NE(pagina.find("<th>registros</th><td>5</td>"), std::string::npos);
}

#ifndef _WIN32
// A PNG's width, height and image data (its IDAT chunks joined); false when
// the bytes are not a PNG.
bool leer_png(const std::string &png, int *ancho, int *alto, std::string *datos) {
  // 33 bytes are the least that hold the signature of 8 and the first chunk, IHDR: 4 of length, 4
  // of type, 13 of data and 4 of checksum. The reads at 12, 16 and 20 below depend on this.
  if (png.size() < 33 || png.compare(0, 8, "\x89PNG\r\n\x1A\n") != 0) return false;
  // PNG numbers are four bytes, the highest first: 00 00 05 78 gives 5 * 256 + 120 = 1400. The
  // cast to unsigned char keeps bytes from 0x80 up from turning negative and spoiling the bits
  // already gathered.
  auto n32 = [&png](std::size_t i) {
    unsigned v = 0;
    for (int k = 0; k < 4; k++) v = (v << 8) | static_cast<unsigned char>(png[i + static_cast<std::size_t>(k)]);
    return v;
  };
  if (png.compare(12, 4, "IHDR") != 0) return false;
  *ancho = static_cast<int>(n32(16));
  *alto = static_cast<int>(n32(20));
  // Walks the chunks from the end of the signature. Each takes 12 bytes besides its data: length,
  // type and checksum. The checksums are not verified.
  for (std::size_t i = 8; i + 8 <= png.size();) {
    std::size_t largo = n32(i);
    // A chunk that claims more bytes than are left means a file cut short, and the copy below
    // would otherwise take in less than its length says.
    if (i + 12 + largo > png.size()) return false;
    // The data is added to what the caller's string holds, so it must start empty. It stays
    // compressed: its size is what the browser test compares.
    if (png.compare(i + 4, 4, "IDAT") == 0) datos->append(png, i + 8, largo);
    i += 12 + largo;
  }
  // A file with a good header but no image data counts as unreadable too.
  return !datos->empty();
}
#endif

// Draws the map and a blank page at the same window size and compares how much image data each
// takes, which shows that something was painted without depending on exact pixels.
TEST(RegistrosMapa, RendersInAHeadlessBrowser) {
  // Declared in this order because navegador() writes the reason into motivo, which must exist by
  // then.
  std::string motivo, chromium = navegador(&motivo);
  if (chromium.empty()) GTEST_SKIP() << motivo;
#ifndef _WIN32
  DirTemp dir;
  // Six hundred rows of codes spread over the range (some repeated: a change), so that
  // chains of several lengths form; then one is deleted by the program.
  std::string csv = "codigo,apellido,nombre\r\n";
  // The code is (7 * i * i + 13 * i) % 10000: 0 for i = 0, 20 for i = 1, 54 for i = 2. The largest
  // value before the remainder is about 2.5 million, well within an int. A repeated code replaces
  // the earlier row and is not refused, so the import ends with status 0.
  for (int i = 0; i < 600; i++)
    csv += std::to_string((i * i * 7 + i * 13) % 10000) + ",Apellido " + std::to_string(i) + ",Nombre\r\n";
  escribir_archivo(dir / "e.csv", csv);
  ASSERT_EQ(registros(dir, {"importar", "datos2.dat", "e.csv", "--crear"}).estado, 0);
  // Deletes code 20, the row of i = 1, so that the map also has a deleted record to draw.
  ASSERT_EQ(ejecutar(pantallas::kHash, dir.ruta(), "3\n20\nS\n-1\n99\n").estado, 0);
  ASSERT_EQ(registros(dir, {"mapa", "-o", "mapa.html"}).estado, 0);
  escribir_archivo(dir / "blanca.html", "<!DOCTYPE html>\n<html><body></body></html>\n");
  // Returns the browser's status, 0 when it ended well. Each picture gets a profile folder of its
  // own inside the test folder, and the PNG's path is in single quotes as part of a command line.
  auto pintar = [&](const std::string &pagina, const std::string &png) {
    return en_navegador(chromium, dir / ("perfil-" + png), "--screenshot='" + (dir / png) + "' --window-size=1400,1000",
                        dir / pagina);
  };
  ASSERT_EQ(pintar("mapa.html", "mapa.png"), 0);
  ASSERT_EQ(pintar("blanca.html", "blanca.png"), 0);
  int ancho = 0, alto = 0, ancho_b = 0, alto_b = 0;
  std::string datos, datos_b;
  ASSERT_TRUE(leer_png(leer_archivo(dir / "mapa.png"), &ancho, &alto, &datos));
  ASSERT_TRUE(leer_png(leer_archivo(dir / "blanca.png"), &ancho_b, &alto_b, &datos_b));
  // The picture must have the size of the window asked for; otherwise the comparison of the two
  // amounts of data would mean little.
  EXPECT_EQ(ancho, 1400);
  EXPECT_EQ(alto, 1000);
  EXPECT_EQ(ancho_b, 1400);
  // A page of one colour compresses to almost nothing; the map does not.
  EXPECT_GT(datos.size(), 4 * datos_b.size()) << datos.size() << " bytes of image against " << datos_b.size();
  // With REGISTROS_MAPA_PNG set to a path, the picture is copied there, so that it can be looked
  // at outside the test's own folder.
  if (const char *copia = std::getenv("REGISTROS_MAPA_PNG"); copia != nullptr)
    escribir_archivo(copia, leer_archivo(dir / "mapa.png"));
#endif
}

}  // namespace
