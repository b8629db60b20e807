// Windows only: the two lock bytes lie far beyond the data, whose first bytes
// other sessions read and write while a session holds its locks, and a copy
// that cannot take its file's name leaves the old file under that name.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "ayuda.h"
#include "imagenes.h"
#include "pantallas.h"
#include "ranuras.h"
#include "sesion.h"

using namespace ayuda;
using namespace ayuda::pantallas;

namespace {

// A session inside an entry loop holds its lock on the file all along (shared,
// kept by the system over its byte range): another session still reads and
// writes slot 0, the file's first bytes, with no refusal.
TEST(Ronda4Windows, LocksLieBeyondTheDataWhoseFirstBytesOthersReadAndWrite) {
  DirTemp d;
  escribir_archivo(d / "datos.dat", en(vacio_rel(), 1, slot_rel('1', "Abc", "Def", 7)));
  SesionViva a(kRel, d.ruta());
  ASSERT_TRUE(a.esperar(kElegirRel));
  ASSERT_TRUE(a.escribir("2"));
  ASSERT_TRUE(a.esperar(kPos)) << a.tramo();
  Resultado b = ejecutar(kRel, d.ruta(), "2\n0\n9\nGhi\nJkl\nS\n-1\n4\n99\n");
  EXPECT_EQ(b.errores, "");
  EXPECT_EQ(b.salida, kElegirRel + linea() + kPos + kAltaRel + kCambiaPos + kPos + kElegidoRel + kCabeceraRel +
                          fila_rel(0, 9, "Ghi", "Jkl") + fila_rel(1, 7, "Abc", "Def") + kElegidoRel);
  ASSERT_TRUE(a.escribir("-1"));
  ASSERT_TRUE(a.esperar(kElegirRel));
  ASSERT_TRUE(a.escribir("99"));
  Resultado fin = a.terminar();
  EXPECT_EQ(fin.estado, 0);
  EXPECT_TRUE(mismo_archivo(d / "datos.dat",
                            en(en(vacio_rel(), 1, slot_rel('1', "Abc", "Def", 7)), 0, slot_rel('1', "Ghi", "Jkl", 9))));
}

// A whole-file copy whose temporary another program holds open without
// letting it be renamed cannot take the file's name: the writing fails, and
// the old file is under its name again, nothing left aside.
TEST(Ronda4Windows, ACopyThatCannotTakeTheNamePutsTheOldFileBack) {
  DirTemp d;
  const std::string ruta = d / "datos.dat";
  escribir_archivo(ruta, "viejo");
  Falla falla = Falla::otra;
  std::FILE *fp = ranuras_nuevo(ruta.c_str(), Contenido::ranuras, true, &falla);
  ASSERT_NE(fp, nullptr);
  std::string temporal;
  for (const std::string &n : nombres_en(d.ruta()))
    if (n != "datos.dat") temporal = n;
  ASSERT_FALSE(temporal.empty());
  HANDLE h = CreateFileA((d / temporal).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  ASSERT_EQ(ranuras_grabar(fp, 0, 5, "nuevo"), 1);
  EXPECT_EQ(ranuras_terminar(fp, true), 0);
  CloseHandle(h);
  EXPECT_EQ(leer_archivo(ruta), "viejo");
  for (const std::string &n : nombres_en(d.ruta()))
    EXPECT_TRUE(n == "datos.dat" || n == temporal) << n << " left aside";
}

}  // namespace
