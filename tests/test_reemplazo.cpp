// Files that are not what their names promise, and files written whole that
// fail at their last steps: a copy linked to the data file, a FIFO, a device
// or a folder under a data or definition file's name, and a failing sync,
// close or last write of each file written whole. The old files must survive
// every one of them, and nothing may hang.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ayuda.h"
#include "imagenes.h"
#include "pantallas.h"
#include "sesion.h"

using namespace ayuda;
using namespace ayuda::pantallas;

namespace {

struct Archivo {
  std::string nombre, bytes;
};

std::vector<std::string> nombres(const std::vector<Archivo> &archivos) {
  std::vector<std::string> v;
  for (const Archivo &a : archivos) v.push_back(a.nombre);
  std::sort(v.begin(), v.end());
  return v;
}

// ------------------------------------------------------------ datos.tmp as a link

TEST(Reemplazo, ACopyLinkedToTheDataFileLeavesTheDataFileUntouched) {
  SOLO_POSIX();
  // A chain through a freed overflow slot, so that the copy differs.
  std::string datos = en(nuevo_hash(), 5, slot_hash('1', "A", "a", 5, 1010));
  datos = en(datos, 1009, slot_hash('0', "X", "x", 2023, -1));
  datos = en(datos, 1010, slot_hash('1', "B", "b", 1014, -1));
  const std::string copia = en(en(nuevo_hash(), 5, slot_hash('1', "A", "a", 5, 1009)), 1009,
                               slot_hash('1', "B", "b", 1014, -1));
  for (bool simbolico : {false, true}) {
    const char *que = simbolico ? "symbolic link" : "hard link";
    DirTemp d;
    escribir_archivo(d / "datos2.dat", datos);
    int hecho = simbolico ? symlink("datos2.dat", (d / "datos.tmp").c_str()) : link((d / "datos2.dat").c_str(), (d / "datos.tmp").c_str());
    ASSERT_EQ(hecho, 0) << que;
    Resultado r = ejecutar(kHash, d.ruta(), "5\n99\n");
    EXPECT_EQ(r.salida, op_hash(kReorganizado) + kMenuHash) << que;
    EXPECT_TRUE(mismo_archivo(d / "datos2.dat", datos)) << que;
    EXPECT_FALSE(std::filesystem::is_symlink(d / "datos.tmp")) << que;
    EXPECT_TRUE(mismo_archivo(d / "datos.tmp", copia)) << que;
    EXPECT_EQ(nombres_en(d.ruta()), (std::vector<std::string>{"datos.tmp", "datos2.dat"})) << que;
  }
}

// A slot of datos2.dat that cannot be read makes the whole reorganisation a
// failure, whichever read it is: no closing words, the older copy kept.
TEST(Reemplazo, AReorganisationThatCannotReadASlotKeepsTheOldCopy) {
  SOLO_POSIX();
#if defined(EMULADOR) || defined(REGISTROS_ESTATICO)
  GTEST_SKIP() << "the failures are injected by a library preloaded into a native, dynamically linked program";
#endif
  if (std::getenv("REGISTROS_ENVOLTORIO") != nullptr) GTEST_SKIP() << "a wrapper would take the preloaded library too";
  std::string datos = en(nuevo_hash(), 5, slot_hash('1', "A", "a", 5, 1009));
  datos = en(datos, 6, slot_hash('1', "C", "c", 6, 1011));
  datos = en(datos, 1009, slot_hash('1', "B", "b", 1014, 1010));
  datos = en(datos, 1010, slot_hash('1', "D", "d", 2023, -1));
  datos = en(datos, 1011, slot_hash('1', "E", "e", 1015, -1));
  const std::string fallida = "El archivo datos.tmp no pudo ser reorganizado\n" + linea() + kMenuHash;
  int lecturas = 0;
  for (int n = 1;; n++) {
    DirTemp d, cuenta;
    escribir_archivo(d / "datos2.dat", datos);
    escribir_archivo(d / "datos.tmp", "viejo");
    Opciones op;
    op.entorno = {std::string("LD_PRELOAD=") + FALLO_ARCHIVO, "FALLO_LEER=datos2.dat", "FALLO_VEZ=" + std::to_string(n),
                  "FALLO_CUENTA=" + (cuenta / "n"), "ASAN_OPTIONS=verify_asan_link_order=0"};
    Resultado r = ejecutar(kHash, d.ruta(), "5\n99\n", op);
    lecturas = std::atoi(leer_archivo(cuenta / "n").c_str());
    const std::string donde = "read " + std::to_string(n) + " of " + std::to_string(lecturas) + " failing";
    EXPECT_EQ(r.estado, 0) << donde;
    EXPECT_TRUE(mismo_archivo(d / "datos2.dat", datos)) << donde;
    EXPECT_EQ(nombres_en(d.ruta()), (std::vector<std::string>{"datos.tmp", "datos2.dat"})) << donde;
    if (n > lecturas) {
      // Past the last read: the reorganisation as usual, the chains laid out again.
      EXPECT_EQ(r.salida, op_hash(kReorganizado) + kMenuHash);
      EXPECT_TRUE(mismo_archivo(d / "datos.tmp", datos));
      break;
    }
    EXPECT_TRUE(r.salida.ends_with(fallida)) << donde << ":\n" << r.salida;
    EXPECT_EQ(r.salida.find("se encuentra reorganizado"), std::string::npos) << donde;
    EXPECT_TRUE(mismo_archivo(d / "datos.tmp", "viejo")) << donde;
  }
  EXPECT_GT(lecturas, 1);
}

// ------------------------------------------------------------ a name replaced

// Another program renames a new file over the name between this program's
// opening and its lock (strace slows each fcntl of the program down, and the
// test renames once the program has the old file open): the operation must
// work on the file the name leads to once it holds the lock.
TEST(Reemplazo, ANewFileRenamedOverTheNameBeforeTheLockIsTheOneWorkedOn) {
  if (!hay_strace()) GTEST_SKIP() << "needs strace and a native build, without a wrapper";
  const std::string viejo = en(nuevo_hash(), 5, slot_hash('1', "Viejo", "v", 5, -1));
  const std::string nuevo = en(nuevo_hash(), 7, slot_hash('1', "Nuevo", "n", 7, -1));
  struct Caso {
    const char *que;
    std::string eleccion;
    std::vector<std::pair<std::string, std::string>> pasos;  // a line, and the text it must bring
    std::string despues;                                     // datos2.dat at the end
  };
  const Caso casos[] = {
      {.que = "listing",
       .eleccion = "4",
       .pasos = {},
       .despues = nuevo},
      {.que = "entry",
       .eleccion = "2",
       .pasos = {{"7", "El Cliente ya existe!\n" + mostrado_hash(7, "Nuevo", "n") + "Apellido: "},
                 {"Otro", "Nombre: "},
                 {"o", kCambiaCliente},
                 {"S", kCod},
                 {"-1", kMenuHash}},
       .despues = en(nuevo, 7, slot_hash('1', "Otro", "o", 7, -1))},
  };
  for (const Caso &c : casos) {
    DirTemp d;
    escribir_archivo(d / "datos2.dat", viejo);
    escribir_archivo(d / "nuevo", nuevo);
    SesionViva s(kHash, d.ruta(),
                 {"env", "ASAN_OPTIONS=detect_leaks=0",  // leak detection cannot work under strace
                  "strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=fcntl,fcntl64", "-e",
                  "inject=fcntl,fcntl64:delay_enter=300000"});
    ASSERT_TRUE(s.esperar(kMenuHash)) << c.que;
    ASSERT_TRUE(s.escribir(c.eleccion));
    ASSERT_TRUE(tiene_abierto(s.pid(), "datos2.dat")) << c.que << ": the program never opened datos2.dat";
    ASSERT_EQ(std::rename((d / "nuevo").c_str(), (d / "datos2.dat").c_str()), 0);
    if (c.pasos.empty()) {
      ASSERT_TRUE(s.esperar(kMenuHash, 20)) << c.que << ": " << s.tramo();
      EXPECT_EQ(s.tramo(), linea() + kCabeceraHash + fila_hash(7, 7, "Nuevo", "n", -1) + linea() + kMenuHash) << c.que;
    } else {
      ASSERT_TRUE(s.esperar(kCod, 20)) << c.que << ": " << s.tramo();
    }
    for (const auto &[linea_tipeada, espera] : c.pasos) {
      ASSERT_TRUE(s.escribir(linea_tipeada));
      ASSERT_TRUE(s.esperar(espera, 20)) << c.que << ", after " << linea_tipeada << ": " << s.tramo();
    }
    ASSERT_TRUE(s.escribir("99"));
    EXPECT_EQ(s.terminar(30).estado, 0) << c.que;
    EXPECT_TRUE(mismo_archivo(d / "datos2.dat", c.despues)) << c.que;
    EXPECT_EQ(nombres_en(d.ruta()), std::vector<std::string>{"datos2.dat"}) << c.que;
  }
}

// ------------------------------------------------------------ odd files

TEST(Reemplazo, AFifoADeviceOrAFolderIsRefusedWithoutHanging) {
  SOLO_POSIX();
  struct Caso {
    const char *que;
    const std::string &programa;
    std::vector<Archivo> otros;  // regular files beside the odd one
    std::string raro;            // the name that is not a regular file
    std::string guion, salida, errores;
  };
  const std::string no_gen = " datos3.dat no pudo ser abierto\n";
  const Caso casos[] = {
      {.que = "hashed file",
       .programa = kHash,
       .otros = {},
       .raro = "datos2.dat",
       .guion = "2\n3\n4\n5\n99\n",
       .salida = op_hash(kNoAbreHash) + op_hash(kNoAbreHash) + op_hash(kNoAbreHash) + op_hash(kNoAbreHash) + kMenuHash,
       .errores = ""},
      {.que = "relative file",
       .programa = kRel,
       .otros = {},
       .raro = "datos.dat",
       .guion = "4\n2\n-1\n99\n",
       .salida = kElegirRel + linea() + kCabeceraRel + kElegirRel + linea() + kPos + kElegirRel + linea(),
       .errores = kNoAbreRel + kNoAbreRel},
      {.que = "definition file",
       .programa = kGen,
       .otros = {{"datos3.dat", vacio_gen()}},
       .raro = "datos3.def",
       .guion = "2\n99\n",
       .salida = "cargar(): datos3.def no pudo ser abierto. Posiblemente aun no ha Definido Archivo.\n" +
                 op_gen("Debe Definir Archivo para poder trabajar\n") + kMenuGen,
       .errores = ""},
      {.que = "generic data file",
       .programa = kGen,
       .otros = {{"datos3.def", kDef}},
       .raro = "datos3.dat",
       .guion = "2\n3\n4\n99\n",
       .salida = kCargada + op_gen("ingresar():" + no_gen) + op_gen("borrar():" + no_gen) + op_gen("listar():" + no_gen) +
                 kMenuGen,
       .errores = ""},
  };
  for (const Caso &c : casos) {
    for (const char *clase : {"FIFO", "device", "folder"}) {
      DirTemp d;
      for (const Archivo &a : c.otros) escribir_archivo(d / a.nombre, a.bytes);
      const std::string raro = d / c.raro;
      const std::string clase_s = clase;
      int hecho = clase_s == "FIFO" ? mkfifo(raro.c_str(), 0666)
                  : clase_s == "device" ? symlink("/dev/zero", raro.c_str())
                                        : mkdir(raro.c_str(), 0777);
      ASSERT_EQ(hecho, 0) << c.que << ", " << clase;
      Opciones op;
      op.segundos = 5;
      Resultado r = ejecutar(c.programa, d.ruta(), c.guion, op);
      const std::string donde = std::string(c.que) + " as a " + clase;
      EXPECT_EQ(r.estado, 0) << donde << " (a hang ends with 142)";
      EXPECT_EQ(r.salida, c.salida) << donde;
      EXPECT_EQ(r.errores, c.errores) << donde;
      std::vector<Archivo> todos = c.otros;
      todos.push_back({c.raro, ""});
      EXPECT_EQ(nombres_en(d.ruta()), nombres(todos)) << donde;
      for (const Archivo &a : c.otros) EXPECT_TRUE(mismo_archivo(d / a.nombre, a.bytes)) << donde;
    }
  }
}

// ------------------------------------------------------------ failing last steps

// A file written whole whose temporary cannot be synced or closed, or whose
// last write goes past the file-size limit: no success line, the program's
// message for that file, the old files as they were, no file left behind.
TEST(Reemplazo, AFailureAtTheEndOfAWholeFileKeepsTheOldOne) {
  SOLO_POSIX();
#if defined(EMULADOR) || defined(REGISTROS_ESTATICO)
  GTEST_SKIP() << "the failures are injected by a library preloaded into a native, dynamically linked program";
#endif
  if (std::getenv("REGISTROS_ENVOLTORIO") != nullptr) GTEST_SKIP() << "a wrapper would take the preloaded library too";
  struct Cierre {
    const char *que;
    const std::string &programa;
    std::vector<Archivo> antes;
    std::string guion;
    int vez;                   // which temporary of the run fails: 1 the first
    long limite;               // a file-size limit that fails only the last write
    std::string mensaje;       // the program's line for that file
    std::string otro_mensaje;  // a line the size limit may give instead (a slot write's)
    std::string exito;         // a success line that must not appear
    std::string tras = "";     // where the output of the operation begins
  };
  const std::string h = en(nuevo_hash(), 5, slot_hash('1', "A", "a", 5, 1009)) + slot_hash('1', "B", "b", 1014, -1);
  const std::string r = en(vacio_rel(), 5, slot_rel('1', "Abc", "Def", 7));
  const std::string g = en(vacio_gen(), 5, slot_gen('1', "Ana", "30"));
  const std::string def6 = "est\t1\nCiudad\t5\n";
  const std::string dat6 = en(vacio_gen(1000, 6), 4, "1Lima ");
  const std::string dialogo = "1\nS\nNombre\n10\nEdad\n3\n-1\n99\n";
  const Cierre casos[] = {
      {.que = "datos.dat creation",
       .programa = kRel,
       .antes = {{"datos.dat", r}},
       .guion = "1\nS\n99\n",
       .vez = 1,
       .limite = 65000 - 1,
       .mensaje = "rel_crear():Error al intentar grabar archivo datos.dat\n",
       .otro_mensaje = "rel_grabar():Error al intentar grabar registro ",
       .exito = "Generado Ok"},
      {.que = "datos2.dat creation",
       .programa = kHash,
       .antes = {{"datos2.dat", h}},
       .guion = "1\nS\n99\n",
       .vez = 1,
       .limite = 69621 - 1,
       .mensaje = "Error al intentar grabar datos2.dat\n",
       .otro_mensaje = "Error al intentar grabar registro ",
       .exito = "Generado Ok"},
      {.que = "datos.tmp",
       .programa = kHash,
       .antes = {{"datos.tmp", "viejo"}, {"datos2.dat", h}},
       .guion = "5\n99\n",
       .vez = 1,
       .limite = static_cast<long>(h.size()) - 1,
       .mensaje = "El archivo datos.tmp no pudo ser reorganizado\n",
       .otro_mensaje = "",
       .exito = "se encuentra reorganizado"},
      {.que = "datos3.def",
       .programa = kGen,
       .antes = {{"datos3.dat", dat6}, {"datos3.def", def6}},
       .guion = dialogo,
       .vez = 1,
       .limite = static_cast<long>(kDef.size()) - 1,
       .mensaje = "definir(): datos3.def no pudo ser creado\n",
       .otro_mensaje = "",
       .exito = "cargada satisfactoriamente",
       .tras = kCampo},
      {.que = "datos3.dat",
       .programa = kGen,
       .antes = {{"datos3.dat", dat6}},
       .guion = dialogo,
       .vez = 2,
       .limite = 14000 - 1,
       .mensaje = "definir(): datos3.dat no pudo ser creado\n",
       .otro_mensaje = "",
       .exito = ""},
      {.que = "datos3.html",
       .programa = kGen,
       .antes = {{"datos3.dat", g}, {"datos3.def", kDef}, {"datos3.html", "viejo"}},
       .guion = "4\n99\n",
       .vez = 1,
       .limite = static_cast<long>(kListadoAna.size()) - 1,
       .mensaje = "listar(): Error al intentar grabar datos3.html\n",
       .otro_mensaje = "",
       .exito = "Listado guardado"},
  };
  for (const Cierre &c : casos) {
    for (const char *fallo : {"fsync", "close", "size limit"}) {
      DirTemp d;
      for (const Archivo &a : c.antes) escribir_archivo(d / a.nombre, a.bytes);
      Opciones op;
      if (std::string(fallo) == "size limit") {
        op.limite_archivo = c.limite;
      } else {
        op.entorno = {std::string("LD_PRELOAD=") + FALLO_ARCHIVO, std::string("FALLO_CIERRE=") + fallo,
                      "FALLO_VEZ=" + std::to_string(c.vez), "ASAN_OPTIONS=verify_asan_link_order=0"};
      }
      Resultado res = ejecutar(c.programa, d.ruta(), c.guion, op);
      const std::string donde = std::string(c.que) + ", failing " + fallo;
      const std::string todo = res.salida + res.errores;
      EXPECT_EQ(res.estado, 0) << donde;
      const bool dice = todo.find(c.mensaje) != std::string::npos ||
                        (std::string(fallo) == "size limit" && !c.otro_mensaje.empty() &&
                         todo.find(c.otro_mensaje) != std::string::npos);
      EXPECT_TRUE(dice) << donde << ": no \"" << c.mensaje << "\" in\n" << todo;
      if (!c.exito.empty()) {
        EXPECT_EQ(todo.find(c.exito, c.tras.empty() ? 0 : todo.rfind(c.tras)), std::string::npos) << donde << "\n" << todo;
      }
      for (const Archivo &a : c.antes) EXPECT_TRUE(mismo_archivo(d / a.nombre, a.bytes)) << donde << ": " << a.nombre;
      std::vector<std::string> quedan = nombres_en(d.ruta());
      // A definition written whole before its data file failed stays.
      std::erase(quedan, std::string(c.vez == 2 ? "datos3.def" : ""));
      EXPECT_EQ(quedan, nombres(c.antes)) << donde;
    }
  }
}

}  // namespace
