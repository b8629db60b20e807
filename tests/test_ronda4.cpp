// Behaviours of the programs side by side and at their edges: a definition
// holding a NUL byte, libmorqa's lines on a pipe among its caller's, sessions
// whose files are replaced, relocked or refused under them, a kernel without
// statx, and reads that must see another session's latest bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ayuda.h"
#include "imagenes.h"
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

}  // namespace
