// Behaviours of the programs side by side and at their edges: a definition
// holding a NUL byte, libmorqa's lines on a pipe among its caller's, sessions
// whose files are replaced, relocked or refused under them, a kernel without
// statx, and reads that must see another session's latest bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "ayuda.h"
#include "imagenes.h"
#include "librelativo.h"
#include "pantallas.h"
#include "sesion.h"

using namespace ayuda;
using namespace ayuda::pantallas;

namespace {

#ifdef _WIN32
const std::string kFin = "\r\n";
#else
const std::string kFin = "\n";
#endif

// A NUL byte anywhere in a field's name makes the entry invalid, as any
// other malformed entry: the whole definition is refused.
TEST(Ronda4, ADefinitionWhoseFieldNameHoldsANulIsRefused) {
  const std::string invalida = "cargar(): datos3.def Contiene una definicion invalida en la entrada 2!\n";
  const std::string defs[] = {
      std::string("est\t1\nNom\0bre\t10\n", 17),
      std::string("est\t1\n\0Nombre\t10\n", 17),
      std::string("est\t1\nNombre\0\t10\n", 17),
  };
  for (const std::string &def : defs) {
    DirTemp d;
    escribir_archivo(d / "datos3.def", def);
    Resultado r = ejecutar(kGen, d.ruta(), "4\n99\n");
    EXPECT_EQ(r.estado, 0);
    EXPECT_EQ(r.salida, invalida + op_gen(kNoPuedo) + kMenuGen) << r.salida;
    EXPECT_FALSE(existe(d / "datos3.html"));
  }
}

// libmorqa's lines come out on a pipe in the order of the calls, among lines
// its caller writes straight to the descriptor: each call flushes its own.
// Run by the loader, built as every program of the build (sanitizers too).
TEST(Ronda4, MorqaLinesReachAPipeInCallOrderAmongTheCallersOwn) {
#ifdef REGISTROS_ESTATICO
  GTEST_SKIP() << "a statically linked build cannot load the library";
#endif
  DirTemp d;
  Opciones op;
  op.argumentos = {MORQA, "=antes", "funcion11", "=entre", "funcion22", "funcion12", "=despues", "funcion21", "=fin"};
  Resultado r = ejecutar(CARGADOR, d.ruta(), "", op);
  EXPECT_EQ(r.estado, 0) << r.errores;
  EXPECT_EQ(r.salida, "antes" + kFin + "ejecute funcion11 !!!" + kFin + "entre" + kFin + "ejecute funcion22 !!!" + kFin +
                          "ejecute funcion12 !!!" + kFin + "despues" + kFin + "ejecute funcion21 !!!" + kFin + "fin" +
                          kFin);
}

// rel_crear on a file this program has open, by the descriptor that holds it
// and by a second one: each leaves no lock behind, so another program's entry
// goes through at once, and the next rel_crear of the same descriptor works.
TEST(Ronda4, RelCrearOnAFileThisProgramHasOpenLeavesNoLockBehind) {
  DirTemp d;
  const std::string ruta = d / "datos.dat";
  escribir_archivo(ruta, en(vacio_rel(), 5, slot_rel('1', "Abc", "Def", 7)));
  rel_fd *a = rel_decl(ruta.c_str(), 1000, 65);
  rel_fd *b = rel_decl(ruta.c_str(), 1000, 65);
  ASSERT_EQ(rel_init(a), 1);
  // Another program's entry, its confirmation answered within the second.
  auto otra_alta = [&](int pos, const std::string &ape) {
    Resultado r = ejecutar(kRel, d.ruta(), "2\n" + std::to_string(pos) + "\n9\n" + ape + "\nx\nS\n-1\n99\n");
    EXPECT_EQ(r.errores, "");
    EXPECT_EQ(r.salida, kElegirRel + linea() + kPos + kAltaRel + kCambiaPos + kPos + kElegidoRel);
    EXPECT_EQ(leer_archivo(ruta).substr(static_cast<std::size_t>(pos) * 65, 65), slot_rel('1', ape, "x", 9));
  };
  for (rel_fd *f : {a, a, b, b}) {
    SCOPED_TRACE(f == a ? "the descriptor that has it open" : "a second descriptor");
    EXPECT_EQ(rel_crear(f), 1);
    EXPECT_TRUE(mismo_archivo(ruta, vacio_rel()));
    otra_alta(3, "Otro");
  }
  rel_finit(a);
  rel_finit(b);
}

#ifdef SIN_STATX
// A kernel without statx (every call fails with ENOSYS): each program and
// the tool work as on any other kernel, through the older call, the program
// having asked statx first.
TEST(Ronda4, WithoutStatxEveryOpeningWorksInEveryProgramAndTheTool) {
#ifdef REGISTROS_ESTATICO
  GTEST_SKIP() << "a statically linked program takes no preloaded library";
#endif
  if (std::getenv("REGISTROS_ENVOLTORIO") != nullptr) GTEST_SKIP() << "a wrapper would take the preloaded library too";
  struct Caso {
    const char *que;
    std::string programa;
    std::vector<std::string> argumentos;
    std::vector<std::pair<std::string, std::string>> antes;
    std::string guion;
  };
  const std::string csv = "codigo,apellido,nombre\r\n5,Perez,Juan\r\n1014,Gomez,Ana\r\n";
  const Caso casos[] = {
      {"relative", kRel, {}, {{"datos.dat", vacio_rel()}}, "2\n7\n9\nG\ng\nS\n-1\n3\n7\nS\n-1\n4\n1\nS\n99\n"},
      {"hashed", kHash, {}, {{"datos2.dat", nuevo_hash()}},
       "2\n5\nA\na\nS\n1014\nB\nb\nS\n-1\n3\n5\nS\n-1\n4\n5\n1\nS\n99\n"},
      {"generic", kGen, {}, {{"datos3.def", kDef}, {"datos3.dat", vacio_gen()}},
       "2\n7\nEva\n52\nS\n-1\n3\n7\nS\n-1\n4\n99\n"},
      {"generic definition", kGen, {}, {}, "1\nS\nNombre\n10\n-1\n2\n3\nAna\nS\n-1\n99\n"},
      {"tool import", REGISTROS, {"importar", "datos2.dat", "e.csv", "--crear"}, {{"e.csv", csv}}, ""},
      {"tool analysis", REGISTROS, {"analizar"}, {{"datos2.dat", nuevo_hash()}, {"datos.dat", vacio_rel()}}, ""},
      {"tool export", REGISTROS, {"exportar", "datos.dat", "-o", "s.csv"}, {{"datos.dat", vacio_rel()}}, ""},
      {"tool map", REGISTROS, {"mapa"}, {{"datos2.dat", nuevo_hash()}}, ""},
  };
  for (const Caso &c : casos) {
    SCOPED_TRACE(c.que);
    DirTemp con, sin, marcas;
    for (const DirTemp *d : {&con, &sin})
      for (const auto &[nombre, bytes] : c.antes) escribir_archivo(*d / nombre, bytes);
    Opciones op;
    op.argumentos = c.argumentos;
    Resultado esperado = ejecutar(c.programa, con.ruta(), c.guion, op);
    op.entorno = {std::string("LD_PRELOAD=") + SIN_STATX, "SIN_STATX_MARCA=" + (marcas / "statx"),
                  "ASAN_OPTIONS=verify_asan_link_order=0"};
    Resultado r = ejecutar(c.programa, sin.ruta(), c.guion, op);
    EXPECT_FALSE(leer_archivo(marcas / "statx").empty()) << "statx was never asked";
    EXPECT_EQ(r.estado, esperado.estado);
    EXPECT_EQ(r.salida, esperado.salida);
    EXPECT_EQ(r.errores, esperado.errores);
    EXPECT_EQ(esperado.estado, 0) << esperado.errores;
    const std::vector<std::string> nombres = nombres_en(con.ruta());
    EXPECT_EQ(nombres_en(sin.ruta()), nombres);
    for (const std::string &n : nombres) EXPECT_TRUE(leer_archivo(sin / n) == leer_archivo(con / n)) << n;
  }
}
#endif

}  // namespace
