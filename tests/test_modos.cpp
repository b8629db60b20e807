// A file written whole keeps the permission bits of the file it replaces:
// each replaced file is given a mode no umask would give a new file, and the
// operation that writes it anew must leave that mode on the new content.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ayuda.h"
#include "imagenes.h"

using namespace ayuda;

namespace {

// A mode in octal, as chmod takes it.
std::string octal(unsigned modo) {
  char texto[8];
  std::snprintf(texto, sizeof texto, "%04o", modo);
  return texto;
}

std::string modo_de(const std::string &ruta) {
  struct stat st {};
  if (stat(ruta.c_str(), &st) != 0) return "missing";
  return octal(static_cast<unsigned>(st.st_mode & 07777));
}

TEST(Modos, AFileWrittenWholeKeepsTheModeOfTheFileItReplaces) {
  SOLO_POSIX();
  struct Archivo {
    std::string nombre, bytes;
    unsigned modo;  // given before the run, and the file written anew; 0: left alone
  };
  struct Caso {
    const char *que;
    std::string programa;
    std::vector<Archivo> antes;
    std::string guion;
  };
  const std::string rel = en(vacio_rel(), 5, slot_rel('1', "Abc", "Def", 7));
  const std::string hash = en(nuevo_hash(), 5, slot_hash('1', "A", "a", 5, -1));
  const std::string gen = en(vacio_gen(), 5, slot_gen('1', "Ana", "30"));
  const Caso casos[] = {
      {"datos.dat, created anew", CLIENTES_RELATIVO, {{"datos.dat", rel, 0604}}, "1\nS\n99\n"},
      {"datos2.dat, created anew", CLIENTES_HASH, {{"datos2.dat", hash, 0640}}, "1\nS\n99\n"},
      {"datos.tmp over an older copy",
       CLIENTES_HASH,
       {{"datos2.dat", hash, 0}, {"datos.tmp", "viejo", 0600}},
       "5\n99\n"},
      {"datos3.def and datos3.dat, defined anew",
       REGISTRO_GENERICO,
       {{"datos3.def", kDef, 0604}, {"datos3.dat", gen, 0640}},
       "1\nS\nA\n3\n-1\n99\n"},
      // The listing does not hold the old file while it writes: its mode
      // comes along all the same.
      {"datos3.html, listed anew",
       REGISTRO_GENERICO,
       {{"datos3.def", kDef, 0}, {"datos3.dat", gen, 0}, {"datos3.html", "viejo", 0600}},
       "4\n99\n"},
  };
  // A new file would get 0644 under this umask: none of the modes above.
  const mode_t umask_antes = umask(022);
  for (const Caso &c : casos) {
    SCOPED_TRACE(c.que);
    DirTemp d;
    for (const Archivo &a : c.antes) {
      escribir_archivo(d / a.nombre, a.bytes);
      if (a.modo != 0) {
        EXPECT_EQ(chmod((d / a.nombre).c_str(), a.modo), 0);
      }
    }
    Resultado r = ejecutar(c.programa, d.ruta(), c.guion);
    EXPECT_EQ(r.estado, 0);
    EXPECT_EQ(r.errores, "");
    for (const Archivo &a : c.antes) {
      if (a.modo == 0) continue;
      EXPECT_NE(leer_archivo(d / a.nombre), a.bytes) << a.nombre << " was not written anew";
      EXPECT_EQ(modo_de(d / a.nombre), octal(a.modo)) << a.nombre;
    }
  }
  umask(umask_antes);
}

}  // namespace
