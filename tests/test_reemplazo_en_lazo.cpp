// registro_generico's editing loop when datos3.dat is replaced by another
// file under it, with another layout in a new datos3.def: the refused
// confirmation says the file was replaced, and the loop goes on with the new
// file and its layout, as a new operation would.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ayuda.h"
#include "imagenes.h"
#include "sesion.h"

using namespace ayuda;

namespace {

TEST(ReemplazoEnLazo, TheGenericLoopTakesUpTheNewFileAndItsLayout) {
  DirTemp d;
  escribir_archivo(d / "datos3.def", kDef);
  escribir_archivo(d / "datos3.dat", vacio_gen());
  SesionViva s(REGISTRO_GENERICO, d.ruta());
  for (const char *linea : {"2", "5", "Ana", "30"}) ASSERT_TRUE(s.escribir(linea));
  ASSERT_TRUE(s.esperar("Cambia esta Posicion?")) << s.tramo();
  // Another layout (a status byte and a 5-byte Ciudad) and its data file,
  // each renamed over its name.
  const std::string def = "est\t1\nCiudad\t5\n";
  escribir_archivo(d / "nuevo.def", def);
  escribir_archivo(d / "nuevo.dat", std::string(1000 * 6, ' '));
  std::error_code error;
  std::filesystem::rename(d / "nuevo.def", d / "datos3.def", error);
  if (!error) std::filesystem::rename(d / "nuevo.dat", d / "datos3.dat", error);
  if (error) GTEST_SKIP() << "this system renames nothing over a file held open: " << error.message();
  ASSERT_TRUE(s.escribir("S"));
  ASSERT_TRUE(s.esperar("Posicion (-1 para salir): ")) << s.tramo();
  EXPECT_EQ(s.tramo(),
            " (S/N): grabar(): datos3.dat fue reemplazado por otro archivo: no se grabo nada, se sigue con el nuevo\n"
            "Definicion datos3.def cargada satisfactoriamente en memoria\n"
            "Posicion (-1 para salir): ");
  for (const char *linea : {"2", "Lima", "S", "-1", "99"}) ASSERT_TRUE(s.escribir(linea));
  Resultado r = s.terminar();
  EXPECT_EQ(r.estado, 0);
  EXPECT_EQ(r.errores, "");
  std::string esperado(1000 * 6, ' ');
  esperado.replace(2 * 6, 6, "1Lima ");
  EXPECT_TRUE(mismo_archivo(d / "datos3.dat", esperado));
  EXPECT_EQ(leer_archivo(d / "datos3.def"), def);
}

}  // namespace
