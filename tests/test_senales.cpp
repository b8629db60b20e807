// Ctrl-C and its kin: a signal at each prompt of the layout dialogue, at
// every write of each file written whole, and at every slot write of an
// editing session. Whatever the moment, every file must be left as it was or
// as the finished operation leaves it, each slot whole, and the folder must
// hold no file besides the program's own.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ayuda.h"
#include "imagenes.h"
#include "pantallas.h"
#include "sesion.h"

using namespace ayuda;
using namespace ayuda::pantallas;

namespace {

// A run with SIGINT (or `senal`) delivered on entering the n-th call of the system call
// `llamada` (which then completes before the signal acts). Leak detection is
// off: it cannot trace a program that strace traces.
Resultado interrumpido(const std::string &programa, const std::string &dir, const std::string &guion,
                       const std::string &llamada, int n, const std::string &senal = "SIGINT") {
  Opciones op;
  op.envoltorio = {"strace", "-qq", "-o", "/dev/null", "-e", "trace=" + llamada,
                   "-e", "inject=" + llamada + ":signal=" + senal + ":when=" + std::to_string(n)};
  op.entorno = {"ASAN_OPTIONS=detect_leaks=0"};
  op.segundos = 10;
  return ejecutar(programa, dir, guion, op);
}

// ------------------------------------------------------------ the dialogue

TEST(Senales, AtEachPromptOfTheLayoutDialogueTheOldFilesStay) {
  SOLO_POSIX();
  const std::string def = "est\t1\nCiudad\t5\n";
  const std::string dat = en(vacio_gen(1000, 6), 4, "1Lima ");
  // Each line typed, and the prompt it leads to.
  const std::vector<std::pair<std::string, std::string>> pasos = {
      {"1", kGeneraGen}, {"S", kCampo}, {"Nombre", kLongitud}, {"10", kCampo}, {"Edad", kLongitud}, {"3", kCampo}};
  for (int senal : {SIGINT, SIGTERM}) {
    for (std::size_t hasta = 0; hasta <= pasos.size(); hasta++) {
      DirTemp d;
      escribir_archivo(d / "datos3.def", def);
      escribir_archivo(d / "datos3.dat", dat);
      SesionViva s(kGen, d.ruta());
      ASSERT_TRUE(s.esperar(kMenuGen));
      for (std::size_t i = 0; i < hasta; i++) {
        ASSERT_TRUE(s.escribir(pasos[i].first));
        ASSERT_TRUE(s.esperar(pasos[i].second)) << s.tramo();
      }
      s.senal(senal);
      Resultado r = s.terminar();
      const std::string donde = "signal " + std::to_string(senal) + " after " + std::to_string(hasta) + " lines";
      EXPECT_EQ(r.estado, 128 + senal) << donde;
      EXPECT_TRUE(mismo_archivo(d / "datos3.def", def)) << donde;
      EXPECT_TRUE(mismo_archivo(d / "datos3.dat", dat)) << donde;
      EXPECT_EQ(nombres_en(d.ruta()), (std::vector<std::string>{"datos3.dat", "datos3.def"})) << donde;
    }
  }
}

// ------------------------------------------------------------ files written whole

struct Estado {
  std::string nombre;
  std::optional<std::string> antes, despues;  // nullopt: no such file
};

struct Escritura {
  const char *que;
  const std::string &programa;
  std::string guion;
  std::vector<Estado> archivos;  // every file of the folder, before and after the operation
  bool par = false;              // the files are replaced together: all old or all new
};

TEST(Senales, ASignalDuringEachWholeFileWriteLeavesTheOldFileOrTheNew) {
  SOLO_POSIX();
  if (!hay_strace()) GTEST_SKIP() << "needs strace and a native build, without a wrapper";
  const std::string h = en(nuevo_hash(), 5, slot_hash('1', "A", "a", 5, 1009)) + slot_hash('1', "B", "b", 1014, -1);
  const std::string r = en(vacio_rel(), 5, slot_rel('1', "Abc", "Def", 7));
  const std::string g = en(vacio_gen(), 5, slot_gen('1', "Ana", "30"));
  const Escritura casos[] = {
      {"relative creation", kRel, "1\nS\n99\n", {{"datos.dat", r, vacio_rel()}}},
      {"relative file made at opening", kRel, "4\n99\n", {{"datos.dat", std::nullopt, vacio_rel()}}},
      {"hashed creation", kHash, "1\nS\n99\n", {{"datos2.dat", h, nuevo_hash()}}},
      {"reorganisation", kHash, "5\n99\n", {{"datos.tmp", "viejo", h}, {"datos2.dat", h, h}}},
      {"definition", kGen, "1\nS\nCiudad\n5\n-1\n99\n",
       {{"datos3.dat", g, vacio_gen(1000, 6)}, {"datos3.def", kDef, "est\t1\nCiudad\t5\n"}},
       true},
      {"HTML listing", kGen, "4\n99\n",
       {{"datos3.dat", g, g}, {"datos3.def", kDef, kDef}, {"datos3.html", "viejo", kListadoAna}}},
  };
  for (const Escritura &c : casos) {
    for (const char *llamada :
         {"write", "pwrite64", "writev", "pwritev", "fsync", "fdatasync", "rename", "renameat2", "link"}) {
      for (int n = 1;; n++) {
        DirTemp d;
        for (const Estado &e : c.archivos)
          if (e.antes) escribir_archivo(d / e.nombre, *e.antes);
        Resultado res = interrumpido(c.programa, d.ruta(), c.guion, llamada, n);
        const std::string donde = std::string(c.que) + ", SIGINT at " + llamada + " " + std::to_string(n);
        std::vector<std::string> nombres;
        int viejos = 0, nuevos = 0;
        for (const Estado &e : c.archivos) {
          std::optional<std::string> hay;
          if (existe(d / e.nombre)) {
            hay = leer_archivo(d / e.nombre);
            nombres.push_back(e.nombre);
          }
          if (res.estado == 0) {
            EXPECT_EQ(hay.has_value(), e.despues.has_value()) << donde << ": " << e.nombre;
            if (hay && e.despues) {
              EXPECT_TRUE(mismos_bytes(*hay, *e.despues, trazado_de(d / e.nombre))) << donde << ": " << e.nombre;
            }
          } else {
            viejos += hay == e.antes;
            nuevos += hay == e.despues;
            EXPECT_TRUE(hay == e.antes || hay == e.despues)
                << donde << ": " << e.nombre << " is " << (hay ? std::to_string(hay->size()) + " bytes" : "gone")
                << " and neither the old file nor the new";
          }
        }
        EXPECT_EQ(nombres_en(d.ruta()), nombres) << donde;
        const int todos = static_cast<int>(c.archivos.size());
        if (c.par && res.estado != 0) {
          EXPECT_TRUE(viejos == todos || nuevos == todos) << donde << ": one file of the pair replaced alone";
        }
        if (res.estado == 0) break;  // the n-th call never came
        EXPECT_EQ(res.estado, 128 + SIGINT) << donde << "\n" << res.errores;
        if (res.estado != 128 + SIGINT || n > 500) break;
      }
    }
  }
}

// The other signals that end a program (the terminal window closed, Ctrl-\,
// a kill) clean up as Ctrl-C does: at the flush of the definition's two new
// files, and at the one of a new hashed file, the program ends by the signal,
// the old files stay and no temporary is left. (SIGPIPE, which the tests'
// runner ignores for its programs, is checked on the layer itself.)
TEST(Senales, HangupQuitAndTerminateCleanUpLikeCtrlC) {
  SOLO_POSIX();
  if (!hay_strace()) GTEST_SKIP() << "needs strace and a native build, without a wrapper";
  const std::string g = en(vacio_gen(), 5, slot_gen('1', "Ana", "30"));
  const std::string h = en(nuevo_hash(), 5, slot_hash('1', "A", "a", 5, -1));
  for (const char *senal : {"SIGHUP", "SIGQUIT", "SIGTERM"}) {
    for (int n : {1, 2}) {
      DirTemp d;
      escribir_archivo(d / "datos3.def", kDef);
      escribir_archivo(d / "datos3.dat", g);
      Resultado res = interrumpido(kGen, d.ruta(), "1\nS\nCiudad\n5\n-1\n99\n", "fsync", n, senal);
      const std::string donde = std::string(senal) + " at fsync " + std::to_string(n);
      EXPECT_GT(res.estado, 128) << donde;
      EXPECT_EQ(nombres_en(d.ruta()), (std::vector<std::string>{"datos3.dat", "datos3.def"})) << donde;
      EXPECT_EQ(leer_archivo(d / "datos3.def"), kDef) << donde;
      EXPECT_EQ(leer_archivo(d / "datos3.dat"), g) << donde;
    }
    DirTemp d;
    escribir_archivo(d / "datos2.dat", h);
    Resultado res = interrumpido(kHash, d.ruta(), "1\nS\n99\n", "fsync", 1, senal);
    EXPECT_GT(res.estado, 128) << senal;
    EXPECT_EQ(nombres_en(d.ruta()), std::vector<std::string>{"datos2.dat"}) << senal;
    EXPECT_EQ(leer_archivo(d / "datos2.dat"), h) << senal;
  }
}

// ------------------------------------------------------------ torn slots

struct Edicion {
  const char *que;
  const std::string &programa;
  std::string archivo;
  std::size_t largo;  // of a slot
  std::string antes;
  std::string guion;  // every confirmed change is followed by a line "S"
  std::vector<std::pair<std::string, std::string>> otros;  // files beside it, left alone
};

void preparar(const DirTemp &d, const Edicion &e) {
  escribir_archivo(d / e.archivo, e.antes);
  for (const auto &[nombre, bytes] : e.otros) escribir_archivo(d / nombre, bytes);
}

// The file after each confirmed change of the script: the script cut after
// each "S", then out of the editing loop and the program.
std::vector<std::string> estados(const Edicion &e) {
  std::vector<std::string> v{e.antes};
  for (std::size_t fin = e.guion.find("\nS\n"); fin != std::string::npos; fin = e.guion.find("\nS\n", fin + 1)) {
    DirTemp d;
    preparar(d, e);
    ejecutar(e.programa, d.ruta(), e.guion.substr(0, fin + 3) + "-1\n99\n");
    v.push_back(leer_archivo(d / e.archivo));
  }
  return v;
}

TEST(Senales, ASignalAtEverySlotWriteLeavesEachSlotOldOrNew) {
  SOLO_POSIX();
  if (!hay_strace()) GTEST_SKIP() << "needs strace and a native build, without a wrapper";
  // Slots that straddle a 4096-byte boundary: 59 and 118 of 69 bytes, the
  // first overflow slot 1009, 63 and 126 of 65 bytes, 292 and 585 of 14.
  const Edicion casos[] = {
      {.que = "hashed",
       .programa = kHash,
       .archivo = "datos2.dat",
       .largo = 69,
       .antes = nuevo_hash(),
       .guion = "2\n5\nA\na\nS\n59\nB\nb\nS\n118\nC\nc\nS\n1014\nD\nd\nS\n59\nE\ne\nS\n-1\n3\n5\nS\n-1\n99\n",
       .otros = {}},
      {.que = "relative",
       .programa = kRel,
       .archivo = "datos.dat",
       .largo = 65,
       .antes = vacio_rel(),
       .guion = "2\n63\n7\nAbc\nDef\nS\n126\n8\nGhi\nJkl\nS\n63\n9\nMno\nPqr\nS\n-1\n3\n126\nS\n-1\n99\n",
       .otros = {}},
      {.que = "generic",
       .programa = kGen,
       .archivo = "datos3.dat",
       .largo = 14,
       .antes = vacio_gen(),
       .guion = "2\n292\nAna\n30\nS\n585\nBea\n41\nS\n292\nCarla\n52\nS\n-1\n3\n585\nS\n-1\n99\n",
       .otros = {{"datos3.def", kDef}}},
  };
  for (const Edicion &c : casos) {
    const std::vector<std::string> vistos = estados(c);
    // The images each slot takes in the course of the script.
    std::map<std::size_t, std::set<std::string>> permitidos;
    std::size_t mayor = 0;
    for (const std::string &v : vistos) {
      mayor = std::max(mayor, v.size());
      for (std::size_t i = 0; i * c.largo < v.size(); i++) permitidos[i].insert(v.substr(i * c.largo, c.largo));
    }
    for (const char *llamada : {"pwrite64", "write", "pwritev", "writev"}) {
      int cortados = 0;
      for (int n = 1;; n++) {
        DirTemp d;
        preparar(d, c);
        std::vector<std::string> otros{c.archivo};
        for (const auto &o : c.otros) otros.push_back(o.first);
        Resultado res = interrumpido(c.programa, d.ruta(), c.guion, llamada, n);
        const std::string donde = std::string(c.que) + ", SIGINT at " + llamada + " " + std::to_string(n);
        const std::string queda = leer_archivo(d / c.archivo);
        std::sort(otros.begin(), otros.end());
        EXPECT_EQ(nombres_en(d.ruta()), otros) << donde;
        EXPECT_EQ(queda.size() % c.largo, 0u) << donde;
        EXPECT_LE(queda.size(), mayor) << donde;
        EXPECT_GE(queda.size(), c.antes.size()) << donde;
        for (std::size_t i = 0; i * c.largo < queda.size(); i++)
          EXPECT_EQ(permitidos[i].count(queda.substr(i * c.largo, c.largo)), 1u) << donde << ": slot " << i << " torn";
        if (res.estado == 0) {
          EXPECT_TRUE(mismos_bytes(queda, vistos.back(), trazado_de(d / c.archivo))) << donde;
          break;
        }
        EXPECT_EQ(res.estado, 128 + SIGINT) << donde;
        if (res.estado != 128 + SIGINT || n > 500) break;
        cortados++;
      }
      if (std::string(llamada) == "pwrite64") {
        EXPECT_GT(cortados, 0) << c.que << ": no slot was written with one positioned write";
      }
    }
  }
}

}  // namespace
