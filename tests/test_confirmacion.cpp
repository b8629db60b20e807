// The one confirmation of the slot-file layer (the slots shown read again
// under the lock, the writes in their order, what it says when it writes
// nothing, a failed append cut off again), and every writer going through
// it: the registros tool's import against another session's confirmation,
// and a full disk at the end of the hashed file, in the program and the tool.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif
#include <fstream>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ayuda.h"
#include "imagenes.h"
#include "ranuras.h"
#include "sesion.h"

using namespace ayuda;

namespace {

const std::string kRegistros = REGISTROS;
const std::string kHash = CLIENTES_HASH;

// The lock bytes of the layer: the slots', and the one every session inside
// an operation shares.
constexpr long long kByteRanuras = 0x7fffff0000000000LL;
constexpr long long kByteOperacion = kByteRanuras + 1;

// Another session in the middle of its confirmation: its file open (the
// operation's byte shared) and the slots' byte held alone.
struct Confirmando {
  explicit Confirmando(const std::string &ruta)
      : operacion(ruta, false, kByteOperacion, 1), ranuras(ruta, true, kByteRanuras, 1) {}
  Cerrojo operacion, ranuras;
};

std::string slots(int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += std::string(10, static_cast<char>('A' + i));
  return s;
}

std::string slot(const std::string &archivo, int pos) { return archivo.substr(static_cast<std::size_t>(pos) * 10, 10); }

// Every slot shown is read again: the first that is not as shown is named,
// and nothing at all is written; as shown, every write is made. Another
// session's confirmation makes it busy, and a stream that only reads takes
// no confirmation.
TEST(Confirmacion, ASlotShownThatChangedIsNamedAndNothingIsWritten) {
  DirTemp d;
  const std::string f = d / "f.dat";
  const std::string antes = slots(6);
  escribir_archivo(f, antes);
  Falla falla;
  std::FILE *fp = ranuras_abrir(f.c_str(), Acceso::cambiar, &falla);
  ASSERT_NE(fp, nullptr);
  const std::string uno = slot(antes, 1), cuatro = slot(antes, 4);
  const std::string cambiado(10, 'z');
  Visto vistos[] = {{1, uno.data()}, {4, cuatro.data()}};
  const Escritura escrituras[] = {{4, "4444444444", false}, {1, "1111111111", true}};
  escribir_archivo(f, en(antes, 4, cambiado));  // another session's change, behind the layer's back
  Confirmacion c = ranuras_confirmar(fp, 10, vistos, 2, escrituras, 2);
  EXPECT_EQ(c.resultado, Confirmado::cambiado);
  EXPECT_EQ(c.ranura, 4);
  EXPECT_TRUE(mismo_archivo(f, en(antes, 4, cambiado), 10));
  {
    Confirmando otro(f);
    vistos[1].bytes = cambiado.data();
    auto t = std::chrono::steady_clock::now();
    c = ranuras_confirmar(fp, 10, vistos, 2, escrituras, 2);
    EXPECT_EQ(c.resultado, Confirmado::ocupado);
    EXPECT_EQ(c.ranura, -1);
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count(), 1.9);
    EXPECT_TRUE(mismo_archivo(f, en(antes, 4, cambiado), 10));
  }
  c = ranuras_confirmar(fp, 10, vistos, 2, escrituras, 2);
  EXPECT_EQ(c.resultado, Confirmado::escrito);
  EXPECT_TRUE(mismo_archivo(f, en(en(antes, 1, "1111111111"), 4, "4444444444"), 10));
  // A slot shown that the file no longer holds was cut off meanwhile.
  const Visto lejos{9, uno.data()};
  c = ranuras_confirmar(fp, 10, &lejos, 1, escrituras, 1);
  EXPECT_EQ(c.resultado, Confirmado::cambiado);
  EXPECT_EQ(c.ranura, 9);
  ranuras_cerrar(fp);
  std::FILE *lector = ranuras_abrir(f.c_str(), Acceso::leer, &falla);
  ASSERT_NE(lector, nullptr);
  EXPECT_EQ(ranuras_confirmar(lector, 10, nullptr, 0, escrituras, 1).resultado, Confirmado::invalido);
  ranuras_cerrar(lector);
  EXPECT_TRUE(mismo_archivo(f, en(en(antes, 1, "1111111111"), 4, "4444444444"), 10));
}

#ifndef _WIN32
// A file-size limit (a full disk behaves alike) part-way through a slot at
// the end: the file is cut back to its size before the confirmation, with no
// partial slot, and the slot whose write failed is named. Writes inside the
// old size made before it stay.
TEST(Confirmacion, AWriteThatFailsAtTheEndCutsTheFileBack) {
  const struct {
    const char *que;
    long limite;
    std::vector<long long> posiciones;
    long long fallida;
    std::string despues;
  } casos[] = {
      {"an append cut part-way", 35, {3}, 3, slots(3)},
      {"the second of two appends", 45, {3, 4}, 4, slots(3)},
      {"a change inside, then an append", 35, {1, 3}, 3, en(slots(3), 1, "xxxxxxxxxx")},
  };
  rlimit antes{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &antes), 0);
  auto senal = std::signal(SIGXFSZ, SIG_IGN);
  for (const auto &caso : casos) {
    DirTemp d;
    const std::string f = d / "f.dat";
    escribir_archivo(f, slots(3));
    Falla falla;
    std::FILE *fp = ranuras_abrir(f.c_str(), Acceso::cambiar, &falla);
    ASSERT_NE(fp, nullptr);
    std::vector<Escritura> escrituras;
    for (long long pos : caso.posiciones) escrituras.push_back({pos, "xxxxxxxxxx", escrituras.size() > 0});
    rlimit limite = antes;
    limite.rlim_cur = static_cast<rlim_t>(caso.limite);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limite), 0);
    Confirmacion c = ranuras_confirmar(fp, 10, nullptr, 0, escrituras.data(), static_cast<int>(escrituras.size()));
    setrlimit(RLIMIT_FSIZE, &antes);
    EXPECT_EQ(c.resultado, Confirmado::sin_grabar) << caso.que;
    EXPECT_EQ(c.ranura, caso.fallida) << caso.que;
    EXPECT_EQ(ranuras_tamanio(fp), 30) << caso.que;
    ranuras_cerrar(fp);
    EXPECT_TRUE(mismo_archivo(f, caso.despues, 10)) << caso.que;
  }
  std::signal(SIGXFSZ, senal);
}
#endif

// `registros importar` into each file while another session is inside its
// confirmation: every row waits for it, and is refused whole after the
// bounded wait with nothing written (no row reported stored that the
// session's write would then replace). A confirmation that ends during the
// wait lets the rows in after it.
TEST(Confirmacion, AnImportWaitsForAConfirmationInProgress) {
  const struct {
    std::string archivo, antes, csv, despues;
  } casos[] = {
      {"datos.dat", vacio_rel(), "ranura,codigo,apellido,nombre\r\n5,7,A,B\r\n",
       en(vacio_rel(), 5, slot_rel('1', "A", "B", 7))},
      {"datos2.dat", nuevo_hash(), "codigo,apellido,nombre\r\n5,A,B\r\n",
       en(nuevo_hash(), 5, slot_hash('1', "A", "B", 5, -1))},
      {"datos3.dat", vacio_gen(), "ranura,Nombre,Edad\r\n5,Ana,30\r\n", en(vacio_gen(), 5, slot_gen('1', "Ana", "30"))},
  };
  for (const auto &caso : casos) {
    DirTemp d;
    escribir_archivo(d / caso.archivo, caso.antes);
    escribir_archivo(d / "datos3.def", kDef);
    Opciones op;
    op.argumentos = {"importar", caso.archivo, "-"};
    Resultado r;
    {
      Confirmando otro(d / caso.archivo);
      r = ejecutar(kRegistros, d.ruta(), caso.csv, op);
    }
    EXPECT_EQ(r.errores, caso.archivo + ": esta en uso por otro programa\n");
    EXPECT_EQ(r.salida, "");
    EXPECT_EQ(r.estado, 2);
    EXPECT_TRUE(mismo_archivo(d / caso.archivo, caso.antes));
    {
      auto otro = std::make_unique<Confirmando>(d / caso.archivo);
      std::thread termina([&otro] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        otro.reset();
      });
      r = ejecutar(kRegistros, d.ruta(), caso.csv, op);
      termina.join();
    }
    EXPECT_EQ(r.errores, "");
    EXPECT_EQ(r.salida, caso.archivo + ": 1 filas guardadas (1 nuevas, 0 reemplazadas), 0 rechazadas\n");
    EXPECT_EQ(r.estado, 0);
    EXPECT_TRUE(mismo_archivo(d / caso.archivo, caso.despues));
  }
}

#ifndef _WIN32
// A synonym appended when the disk fills part-way through its slot: the
// program says the write failed and the tool stops with status 2; both leave
// datos2.dat as it was, with no partial slot at its end.
TEST(Confirmacion, AnAppendThatFillsTheDiskLeavesNoPartialSlot) {
  const std::string antes = en(nuevo_hash(), 5, slot_hash('1', "A", "a", 5, -1));
  Opciones op;
  op.limite_archivo = 1009 * 69 + 40;
  {
    DirTemp d;
    escribir_archivo(d / "datos2.dat", antes);
    Resultado r = ejecutar(kHash, d.ruta(), "2\n1014\nB\nb\nS\n-1\n99\n", op);
    EXPECT_NE(r.salida.find("Error al intentar grabar registro 1009 en datos2.dat\n"), std::string::npos) << r.salida;
    EXPECT_EQ(r.estado, 0);
    EXPECT_TRUE(mismo_archivo(d / "datos2.dat", antes));
  }
  {
    DirTemp d;
    escribir_archivo(d / "datos2.dat", antes);
    op.argumentos = {"importar", "datos2.dat", "-"};
    Resultado r = ejecutar(kRegistros, d.ruta(), "codigo,apellido,nombre\r\n1014,B,b\r\n", op);
    EXPECT_EQ(r.estado, 2);
    EXPECT_NE(r.errores.find("-: linea 2: "), std::string::npos) << r.errores;
    EXPECT_TRUE(mismo_archivo(d / "datos2.dat", antes));
  }
}
#endif

// A session in Altas whose file is replaced by another (a reorganised copy
// moved into place) while it asks its question: the confirmation writes
// nothing and says the file was replaced, not the customer or the slot
// changed; the loop goes on with the new file, where the next entry is stored.
TEST(Confirmacion, ASessionWhoseFileWasReplacedSaysSoAndGoesOnWithTheNewFile) {
  const struct {
    std::string programa, archivo, vacio, pregunta, primera, linea, segunda, despues;
  } casos[] = {
      {kHash, "datos2.dat", nuevo_hash(), "Cambia este Cliente?", "2\n5\nA\na\n",
       "datos2.dat fue reemplazado por otro archivo: no se grabo nada, se sigue con el nuevo\n", "6\nB\nb\nS\n-1\n99\n",
       en(nuevo_hash(), 6, slot_hash('1', "B", "b", 6, -1))},
      {CLIENTES_RELATIVO, "datos.dat", vacio_rel(), "Cambia esta Posicion?", "2\n5\n7\nA\na\n",
       "datos.dat fue reemplazado por otro archivo: no se grabo nada, se sigue con el nuevo\n",
       "6\n8\nB\nb\nS\n-1\n99\n", en(vacio_rel(), 6, slot_rel('1', "B", "b", 8))},
      {REGISTRO_GENERICO, "datos3.dat", vacio_gen(), "Cambia esta Posicion?", "2\n5\nAna\n30\n",
       "grabar(): datos3.dat fue reemplazado por otro archivo: no se grabo nada, se sigue con el nuevo\n",
       "6\nBea\n41\nS\n-1\n99\n",
       en(vacio_gen(), 6, slot_gen('1', "Bea", "41"))},
  };
  for (const auto &caso : casos) {
    DirTemp d;
    escribir_archivo(d / caso.archivo, caso.vacio);
    escribir_archivo(d / "datos3.def", kDef);
    SesionViva s(caso.programa, d.ruta());
    for (std::size_t i = 0, j; (j = caso.primera.find('\n', i)) != std::string::npos; i = j + 1)
      ASSERT_TRUE(s.escribir(caso.primera.substr(i, j - i)));
    ASSERT_TRUE(s.esperar(caso.pregunta)) << s.tramo();
    escribir_archivo(d / "nuevo", caso.vacio);
    std::error_code error;
    std::filesystem::rename(d / "nuevo", d / caso.archivo, error);
    if (error) GTEST_SKIP() << "this system renames nothing over a file held open: " << error.message();
    ASSERT_TRUE(s.escribir("S"));
    ASSERT_TRUE(s.esperar(caso.linea)) << s.tramo();
    for (std::size_t i = 0, j; (j = caso.segunda.find('\n', i)) != std::string::npos; i = j + 1)
      ASSERT_TRUE(s.escribir(caso.segunda.substr(i, j - i)));
    Resultado r = s.terminar();
    EXPECT_EQ(r.estado, 0) << caso.archivo;
    EXPECT_EQ(r.salida.find("cambiad"), std::string::npos) << r.salida;
    EXPECT_EQ(r.errores, "") << caso.archivo;
    EXPECT_TRUE(mismo_archivo(d / caso.archivo, caso.despues)) << caso.archivo;
  }
}

#if defined(__linux__) && defined(__x86_64__) && !defined(EMULADOR)
// Waits up to 10 seconds until the process sits in a read of its standard
// input (the read system call is number 0 on x86-64 Linux).
bool leyendo_entrada(pid_t pid) {
  for (int i = 0; i < 1000; i++) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/syscall");
    std::string numero, fd;
    if (f >> numero >> fd && numero == "0" && fd == "0x0") return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}
#endif

// A definition made by another session while `importar --crear` reads its
// input: the tool takes the pair and reads datos3.def again under its lock,
// finds another layout, and writes nothing (no datos3.dat of the old layout
// under the new datos3.def).
TEST(Confirmacion, AnImportThatCreatesDatos3DatReadsTheLayoutAgainUnderTheLock) {
#if !defined(__linux__) || !defined(__x86_64__) || defined(EMULADOR)
  GTEST_SKIP() << "tells that the tool waits for its input from /proc/PID/syscall, on x86-64 Linux only";
#else
  DirTemp d;
  escribir_archivo(d / "datos3.def", kDef);
  escribir_archivo(d / "datos3.dat", en(vacio_gen(), 5, slot_gen('1', "Ana", "30")));
  SesionViva s(kRegistros, d.ruta(), {"sh", "-c", "exec \"$0\" importar datos3.dat - --crear"});
  ASSERT_TRUE(s.escribir("ranura,Nombre,Edad"));
  ASSERT_TRUE(s.escribir("7,Bea,41"));
  ASSERT_TRUE(leyendo_entrada(s.pid()));
  const std::string def = "est\t1\nCiudad\t5\n", dat = std::string(6000, ' ');
  escribir_archivo(d / "datos3.def", def);
  escribir_archivo(d / "datos3.dat", dat);
  Resultado r = s.terminar();
  EXPECT_EQ(r.errores, "datos3.def: cambio mientras se importaba\n");
  EXPECT_EQ(r.salida, "");
  EXPECT_EQ(r.estado, 2);
  EXPECT_EQ(leer_archivo(d / "datos3.def"), def);
  EXPECT_TRUE(mismo_archivo(d / "datos3.dat", dat));
#endif
}

}  // namespace
