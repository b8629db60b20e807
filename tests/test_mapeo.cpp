// Files read through their mapping and cut shorter by hand while a session
// has them open: the layer and every program go on, refusing the slots that
// are gone, and never crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ayuda.h"
#include "imagenes.h"
#include "pantallas.h"
#include "ranuras.h"
#include "sesion.h"

using namespace ayuda;
using namespace ayuda::pantallas;

namespace {

// The layer alone: a pass and a file open for change each read a slot (which
// maps the file), the file is cut to ten slots, and the slots past the cut,
// a page or more away, are refused while those before it still read.
TEST(Mapeo, ASlotPastAFileCutShorterIsRefusedNotACrash) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows maps nothing: a pass there reads blocks it keeps, as before";
#endif
  for (Acceso acceso : {Acceso::leer, Acceso::cambiar}) {
    DirTemp d;
    const std::string f = d / "f.dat";
    escribir_archivo(f, std::string(1000 * 65, 'x'));
    Falla falla;
    std::FILE *fp = ranuras_abrir(f.c_str(), acceso, &falla);
    ASSERT_NE(fp, nullptr);
    char slot[65];
    ASSERT_EQ(ranuras_leer(fp, 900, 65, slot), 1);
    std::filesystem::resize_file(f, 10 * 65);
    EXPECT_EQ(ranuras_leer(fp, 900, 65, slot), 0);
    EXPECT_EQ(ranuras_leer(fp, 999, 65, slot), 0);
    ASSERT_EQ(ranuras_leer(fp, 3, 65, slot), 1);
    EXPECT_EQ(std::string(slot, 65), std::string(65, 'x'));
    EXPECT_EQ(ranuras_cerrar(fp), 1);
  }
}

#define PASO(sesion, linea, espera)                                                                   \
  do {                                                                                                \
    ASSERT_TRUE((sesion).escribir(linea));                                                            \
    ASSERT_TRUE((sesion).esperar(espera)) << "after \"" << (linea) << "\" came:\n" << (sesion).tramo(); \
  } while (0)

// Each program inside its entry loop has read a slot of its file; another
// process cuts the file to ten slots; the slot asked for next lies past the
// cut: the program says it could not read it and goes on to its prompt, and
// ends normally.
TEST(Mapeo, AProgramWhoseFileIsCutShorterByAnotherProcessGoesOn) {
  struct Caso {
    const char *que;
    const std::string &programa;
    std::string archivo, antes, largo_slot, otros, menu, prompt;
    std::vector<std::string> mirar;
    std::string fallo;
  };
  const Caso casos[] = {
      {"relative", kRel, "datos.dat", vacio_rel(), "65", "", kMenuRel, kPos, {"5", "9", "X", "Y", "N"},
       "rel_leer():Error al intentar leer registro 900 en datos.dat\n"},
      {"hashed", kHash, "datos2.dat", nuevo_hash(), "69", "", kMenuHash, kCod, {"5", "X", "x", "N"},
       "Error al intentar leer registro 900 en datos2.dat\n"},
      {"generic", kGen, "datos3.dat", vacio_gen(), "14", kDef, kMenuGen, kPos, {"5", "Eva", "52", "N"},
       "leer(): Error al intentar leer registro 900 en datos3.dat\n"},
  };
  for (const Caso &c : casos) {
    DirTemp d;
    escribir_archivo(d / c.archivo, c.antes);
    if (!c.otros.empty()) escribir_archivo(d / "datos3.def", c.otros);
    SesionViva s(c.programa, d.ruta());
    ASSERT_TRUE(s.esperar(c.menu)) << c.que;
    PASO(s, "2", c.prompt);
    for (const std::string &l : c.mirar) ASSERT_TRUE(s.escribir(l)) << c.que;
    ASSERT_TRUE(s.esperar(c.prompt)) << c.que << ": " << s.tramo();
    std::filesystem::resize_file(d / c.archivo, 10 * std::stoul(c.largo_slot));
    PASO(s, "900", c.prompt);
    PASO(s, "-1", c.menu);
    ASSERT_TRUE(s.escribir("99"));
    Resultado r = s.terminar();
    EXPECT_EQ(r.estado, 0) << c.que;
    EXPECT_NE((r.salida + r.errores).find(c.fallo), std::string::npos) << c.que << ":\n" << r.salida << r.errores;
  }
}

}  // namespace
