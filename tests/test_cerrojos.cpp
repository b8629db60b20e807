// Each operation of the three programs against an advisory lock another
// program holds on its file: the busy line and nothing written, or, for an
// operation that only reads against a shared lock, the operation as usual.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "ayuda.h"
#include "imagenes.h"
#include "pantallas.h"
#include "sesion.h"

using namespace ayuda;
using namespace ayuda::pantallas;

namespace {

// Each operation against a lock another program holds on the whole of its
// file. A shared lock keeps out only what needs the file alone: a
// confirmation (after its short wait: the busy line, nothing written, the
// loop going on) and a creation; an exclusive lock keeps out every opening.
// Locks are waited for 2 seconds at most: every run must end within its time
// limit.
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
  const std::string ocupado_rel = "datos.dat esta en uso por otro programa: no se grabo nada\n";
  const std::string borra_cliente = pregunta("\xBF" "Borra este Cliente?");
  const std::string borra_pos = pregunta("\xBF" "Borra esta Posicion?");
  const std::string ana = "Nombre: Ana       \nEdad: 30 \n";
  const Caso casos[] = {
      {"hashed entry, shared lock", kHash, {{"datos2.dat", h}}, "datos2.dat", false, "2\n5\nX\nx\nS\n-1\n99\n",
       op_hash(kCod + "El Cliente ya existe!\n" + mostrado_hash(5, "A", "a") + "Apellido: Nombre: " + kCambiaCliente +
               kOcupadoHash + kCod) +
           kMenuHash,
       "", {{"datos2.dat", h}}},
      {"hashed deletion, shared lock", kHash, {{"datos2.dat", h}}, "datos2.dat", false, "3\n5\nS\n-1\n99\n",
       op_hash(kCod + mostrado_hash(5, "A", "a") + borra_cliente + kOcupadoHash + kCod) + kMenuHash, "",
       {{"datos2.dat", h}}},
      {"hashed entry, exclusive lock", kHash, {{"datos2.dat", h}}, "datos2.dat", true, "2\n99\n",
       op_hash(kOcupadoHash) + kMenuHash, "", {{"datos2.dat", h}}},
      // A creation is refused before its question.
      {"hashed creation, shared lock", kHash, {{"datos2.dat", h}}, "datos2.dat", false, "1\n99\n",
       op_hash(kOcupadoHash) + kMenuHash, "", {{"datos2.dat", h}}},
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
      {"relative entry, shared lock", kRel, {{"datos.dat", r}}, "datos.dat", false, "2\n5\n8\nX\nY\nS\n-1\n99\n",
       kElegirRel + linea() + kPos + "Posicion ya ocupada!\nCodigo: 7\nApellido: Abc\nNombre: Def\n" +
           "Codigo: Apellido: Nombre: " + kCambiaPos + ocupado_rel + kPos + rel_fin,
       "", {{"datos.dat", r}}},
      // An editing operation refused for a lock goes back to the menu.
      {"relative entry, exclusive lock", kRel, {{"datos.dat", r}}, "datos.dat", true, "2\n99\n",
       kElegirRel + linea() + rel_fin, kOcupadoRel, {{"datos.dat", r}}},
      {"relative deletion, shared lock", kRel, {{"datos.dat", r}}, "datos.dat", false, "3\n5\nS\n-1\n99\n",
       kElegirRel + linea() + kPos + "Codigo: 7\nApellido: Abc\nNombre: Def\n" + borra_pos + ocupado_rel + kPos + rel_fin,
       "", {{"datos.dat", r}}},
      {"relative creation, shared lock", kRel, {{"datos.dat", r}}, "datos.dat", false, "1\n99\n",
       kElegirRel + linea() + rel_fin, "rel_crear():Archivo datos.dat esta en uso por otro programa\n",
       {{"datos.dat", r}}},
      // A refused listing shows no table header, which would read as an empty file.
      {"relative listing, exclusive lock", kRel, {{"datos.dat", r}}, "datos.dat", true, "4\n99\n",
       kElegirRel + linea() + rel_fin, kOcupadoRel, {{"datos.dat", r}}},
      {"relative listing, shared lock", kRel, {{"datos.dat", r}}, "datos.dat", false, "4\n99\n",
       kElegirRel + linea() + kCabeceraRel + fila_rel(5, 7, "Abc", "Def") + rel_fin, "", {{"datos.dat", r}}},
      {"generic entry, shared lock", kGen, {{"datos3.dat", g}, {"datos3.def", kDef}}, "datos3.dat", false,
       "2\n5\nBea\n41\nS\n-1\n99\n",
       kCargada + op_gen(kPos + "Posicion ya ocupada!\n" + ana + "Nombre:Edad:" + kCambiaPos + "grabar():" + ocupado_gen + kPos) +
           kMenuGen,
       "", {{"datos3.dat", g}, {"datos3.def", kDef}}},
      {"generic entry, exclusive lock", kGen, {{"datos3.dat", g}, {"datos3.def", kDef}}, "datos3.dat", true,
       "2\n99\n", kCargada + op_gen("ingresar():" + ocupado_gen) + kMenuGen, "",
       {{"datos3.dat", g}, {"datos3.def", kDef}}},
      {"generic deletion, shared lock", kGen, {{"datos3.dat", g}, {"datos3.def", kDef}}, "datos3.dat", false,
       "3\n5\nS\n-1\n99\n", kCargada + op_gen(kPos + ana + borra_pos + "grabar():" + ocupado_gen + kPos) + kMenuGen, "",
       {{"datos3.dat", g}, {"datos3.def", kDef}}},
      {"generic definition, shared lock", kGen, {{"datos3.dat", g}, {"datos3.def", kDef}}, "datos3.dat", false,
       "1\n99\n", kCargada + op_gen("definir():" + ocupado_gen) + kMenuGen, "",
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
      op.segundos = 10;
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

#ifdef SIN_CERROJOS
// A file system that keeps no locks (every lock call fails with ENOLCK, or
// EOPNOTSUPP, ENOSYS or EINVAL): each
// program works without them, entering, deleting and listing as usual, and
// says once per session that its file cannot be locked there.
TEST(Cerrojos, WithoutLocksEachProgramWorksAndSaysSoOnce) {
#ifdef REGISTROS_ESTATICO
  GTEST_SKIP() << "a statically linked program takes no preloaded library";
#endif
  struct Caso {
    const char *que;
    const std::string &programa;
    std::string archivo, antes, guion, aviso, despues;
    bool en_errores;  // librelativo speaks on standard error
  };
  const std::string h = en(nuevo_hash(), 5, slot_hash('1', "A", "a", 5, -1));
  const std::string r = en(vacio_rel(), 5, slot_rel('1', "Abc", "Def", 7));
  const std::string g = en(vacio_gen(), 5, slot_gen('1', "Ana", "30"));
  const Caso casos[] = {
      {"hashed", kHash, "datos2.dat", h, "2\n7\nG\ng\nS\n-1\n3\n5\nS\n-1\n4\n1\nS\n2\n8\nH\nh\nS\n-1\n99\n",
       "datos2.dat no admite bloqueos en esta carpeta: se trabaja sin ellos\n",
       en(nuevo_hash(), 8, slot_hash('1', "H", "h", 8, -1)), false},
      {"relative", kRel, "datos.dat", r, "2\n7\n9\nG\ng\nS\n-1\n3\n5\nS\n-1\n4\n99\n",
       "rel_init():Archivo datos.dat no admite bloqueos en esta carpeta: se trabaja sin ellos\n",
       en(en(r, 5, slot_rel('0', "Abc", "Def", 7)), 7, slot_rel('1', "G", "g", 9)), true},
      {"generic", kGen, "datos3.dat", g, "2\n7\nEva\n52\nS\n-1\n3\n5\nS\n-1\n4\n99\n",
       "datos3.def no admite bloqueos en esta carpeta: se trabaja sin ellos\n",
       en(en(g, 5, slot_gen('0', "Ana", "30")), 7, slot_gen('1', "Eva", "52")), false},
  };
  // Each error a lock call gives where locks are not kept.
  for (int error : {ENOLCK, EOPNOTSUPP, ENOSYS, EINVAL}) {
    for (const Caso &c : casos) {
      SCOPED_TRACE(std::string(c.que) + ", lock calls failing with " + std::strerror(error));
      DirTemp d;
      escribir_archivo(d / c.archivo, c.antes);
      if (c.programa == kGen) escribir_archivo(d / "datos3.def", kDef);
      Opciones op;
      op.entorno = {std::string("LD_PRELOAD=") + SIN_CERROJOS, "SIN_CERROJOS_ERROR=" + std::to_string(error),
                    "ASAN_OPTIONS=verify_asan_link_order=0"};
      Resultado res = ejecutar(c.programa, d.ruta(), c.guion, op);
      EXPECT_EQ(res.estado, 0);
      const std::string &donde = c.en_errores ? res.errores : res.salida;
      std::size_t primero = donde.find(c.aviso);
      EXPECT_NE(primero, std::string::npos) << res.salida << res.errores;
      EXPECT_EQ(donde.find(c.aviso, primero + 1), std::string::npos) << "said twice";
      EXPECT_EQ((res.salida + res.errores).find("en uso"), std::string::npos);
      EXPECT_EQ((res.salida + res.errores).find("no pudo"), std::string::npos);
      EXPECT_TRUE(mismos_bytes(leer_archivo(d / c.archivo), c.despues));
    }
  }
}
#endif

}  // namespace
