// Windows only: the two lock bytes lie far beyond the data, so another
// program's lock on the data's first bytes is no conflict, and a copy that
// cannot take its file's name leaves the old file under that name.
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

// Another program locks the file's first slot alone, as a reader that locks
// what it reads: the sessions' own locks lie far beyond the data, past any
// 32-bit offset, so an entry at slot 5 (which reads and writes only its own
// bytes) is neither kept waiting nor refused.
TEST(CerrojosWindows, LocksLieBeyondTheDataSoALockOnItsFirstBytesIsNoConflict) {
  DirTemp d;
  escribir_archivo(d / "datos.dat", en(vacio_rel(), 1, slot_rel('1', "Abc", "Def", 7)));
  HANDLE h = CreateFileA((d / "datos.dat").c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  OVERLAPPED ov{};
  ASSERT_TRUE(LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 65, 0, &ov));
  Resultado r = ejecutar(kRel, d.ruta(), "2\n5\n9\nGhi\nJkl\nS\n-1\n99\n");
  CloseHandle(h);
  EXPECT_EQ(r.errores, "");
  EXPECT_EQ(r.salida, kElegirRel + linea() + kPos + kAltaRel + kCambiaPos + kPos + kElegidoRel);
  EXPECT_TRUE(mismo_archivo(d / "datos.dat",
                            en(en(vacio_rel(), 1, slot_rel('1', "Abc", "Def", 7)), 5, slot_rel('1', "Ghi", "Jkl", 9))));
}

// A whole-file copy whose temporary another program holds open without
// letting it be renamed cannot take the file's name: the writing fails, and
// the old file is under its name again, nothing left aside.
TEST(CerrojosWindows, ACopyThatCannotTakeTheNamePutsTheOldFileBack) {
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
