// Each operation of the three programs against an advisory lock another
// program holds on its file: the busy line and nothing written, or, for an
// operation that only reads against a shared lock, the operation as usual.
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

// Each operation against a lock another program holds on its file: an
// operation that writes is refused by any lock, one that only reads by an
// exclusive one, and a refusal writes nothing. Locks are never waited for:
// every run must end within its time limit.
TEST(Cerrojos, EachOperationAgainstAHeldLock) {
  struct Archivo {
    std::string nombre, bytes;
  };
  struct Caso {
    const char *que;
    const std::string &programa;
    std::vector<Archivo> antes;
    std::string cerrado;  // the file the test locks
    bool exclusivo;
    std::string guion, salida, errores;
    std::vector<Archivo> despues;  // the whole folder afterwards
  };
  const std::string h = en(nuevo_hash(), 5, slot_hash('1', "A", "a", 5, -1));
  const std::string r = en(vacio_rel(), 5, slot_rel('1', "Abc", "Def", 7));
  const std::string g = en(vacio_gen(), 5, slot_gen('1', "Ana", "30"));
  const std::string &rel_fin = kElegidoRel;  // the menu again, and 99 read
  const std::string ocupado_gen = " datos3.dat esta en uso por otro programa\n";
  const Caso casos[] = {
      {"hashed entry, shared lock", kHash, {{"datos2.dat", h}}, "datos2.dat", false, "2\n99\n",
       op_hash(kOcupadoHash) + kMenuHash, "", {{"datos2.dat", h}}},
      {"hashed deletion, shared lock", kHash, {{"datos2.dat", h}}, "datos2.dat", false, "3\n99\n",
       op_hash(kOcupadoHash) + kMenuHash, "", {{"datos2.dat", h}}},
      {"hashed creation, shared lock", kHash, {{"datos2.dat", h}}, "datos2.dat", false, "1\nS\n99\n",
       op_hash(kGenera + kOcupadoHash) + kMenuHash, "", {{"datos2.dat", h}}},
      {"hashed listing, exclusive lock", kHash, {{"datos2.dat", h}}, "datos2.dat", true, "4\n99\n",
       op_hash(kOcupadoHash) + kMenuHash, "", {{"datos2.dat", h}}},
      {"hashed listing, shared lock", kHash, {{"datos2.dat", h}}, "datos2.dat", false, "4\n99\n",
       op_hash(kCabeceraHash + fila_hash(5, 5, "A", "a", -1)) + kMenuHash, "", {{"datos2.dat", h}}},
      {"reorganisation, exclusive lock", kHash, {{"datos2.dat", h}}, "datos2.dat", true, "5\n99\n",
       op_hash(kOcupadoHash) + kMenuHash, "", {{"datos2.dat", h}}},
      {"reorganisation, shared lock", kHash, {{"datos2.dat", h}}, "datos2.dat", false, "5\n99\n",
       op_hash(kReorganizado) + kMenuHash, "", {{"datos.tmp", h}, {"datos2.dat", h}}},
      {"reorganisation, copy locked", kHash, {{"datos.tmp", "viejo"}, {"datos2.dat", h}}, "datos.tmp", false,
       "5\n99\n", op_hash("datos.tmp esta en uso por otro programa\n") + kMenuHash, "",
       {{"datos.tmp", "viejo"}, {"datos2.dat", h}}},
      {"relative entry, shared lock", kRel, {{"datos.dat", r}}, "datos.dat", false, "2\n5\n-1\n99\n",
       kElegirRel + linea() + kPos + kPos + rel_fin, kOcupadoRel, {{"datos.dat", r}}},
      {"relative deletion, shared lock", kRel, {{"datos.dat", r}}, "datos.dat", false, "3\n5\n-1\n99\n",
       kElegirRel + linea() + kPos + kPos + rel_fin, kOcupadoRel, {{"datos.dat", r}}},
      {"relative listing, exclusive lock", kRel, {{"datos.dat", r}}, "datos.dat", true, "4\n99\n",
       kElegirRel + linea() + kCabeceraRel + rel_fin, kOcupadoRel, {{"datos.dat", r}}},
      {"relative listing, shared lock", kRel, {{"datos.dat", r}}, "datos.dat", false, "4\n99\n",
       kElegirRel + linea() + kCabeceraRel + fila_rel(5, 7, "Abc", "Def") + rel_fin, "", {{"datos.dat", r}}},
      {"generic entry, shared lock", kGen, {{"datos3.dat", g}, {"datos3.def", kDef}}, "datos3.dat", false,
       "2\n99\n", kCargada + op_gen("ingresar():" + ocupado_gen) + kMenuGen, "",
       {{"datos3.dat", g}, {"datos3.def", kDef}}},
      {"generic deletion, shared lock", kGen, {{"datos3.dat", g}, {"datos3.def", kDef}}, "datos3.dat", false,
       "3\n99\n", kCargada + op_gen("borrar():" + ocupado_gen) + kMenuGen, "",
       {{"datos3.dat", g}, {"datos3.def", kDef}}},
      {"generic listing, exclusive lock", kGen, {{"datos3.dat", g}, {"datos3.def", kDef}}, "datos3.dat", true,
       "4\n99\n", kCargada + op_gen("listar():" + ocupado_gen) + kMenuGen, "",
       {{"datos3.dat", g}, {"datos3.def", kDef}}},
      {"generic listing, shared lock", kGen, {{"datos3.dat", g}, {"datos3.def", kDef}}, "datos3.dat", false,
       "4\n99\n", kCargada + op_gen("Listado guardado en datos3.html\n") + kMenuGen, "",
       {{"datos3.dat", g}, {"datos3.def", kDef}, {"datos3.html", kListadoAna}}},
      {"generic loading, exclusive lock", kGen, {{"datos3.dat", g}, {"datos3.def", kDef}}, "datos3.def", true,
       "99\n", "cargar(): datos3.def esta en uso por otro programa\n" + kMenuGen, "",
       {{"datos3.dat", g}, {"datos3.def", kDef}}},
      {"generic loading, shared lock", kGen, {{"datos3.dat", g}, {"datos3.def", kDef}}, "datos3.def", false,
       "99\n", kCargada + kMenuGen, "", {{"datos3.dat", g}, {"datos3.def", kDef}}},
  };
  for (const Caso &c : casos) {
    DirTemp d;
    for (const Archivo &a : c.antes) escribir_archivo(d / a.nombre, a.bytes);
    Resultado res;
    {
      Cerrojo cerrojo(d / c.cerrado, c.exclusivo);
      Opciones op;
      op.segundos = 5;
      res = ejecutar(c.programa, d.ruta(), c.guion, op);
    }
    EXPECT_EQ(res.salida, c.salida) << c.que;
    EXPECT_EQ(res.errores, c.errores) << c.que;
    EXPECT_EQ(res.estado, 0) << c.que;
    std::vector<std::string> nombres;
    for (const Archivo &a : c.despues) {
      nombres.push_back(a.nombre);
      EXPECT_TRUE(mismo_archivo(d / a.nombre, a.bytes)) << c.que << ": " << a.nombre;
    }
    EXPECT_EQ(nombres_en(d.ruta()), nombres) << c.que;
  }
}

}  // namespace
