// The slot-file layer on real files: one positioned call per slot access,
// blocks for sequential passes, locks between openings, files written whole
// and renamed into place (or left as they were), odd files refused, 64-bit
// offsets, and the temporary removed by a signal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/wait.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif
#include <sys/xattr.h>
#include <unistd.h>
#endif

#include <algorithm>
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

using ayuda::DirTemp;
using ayuda::escribir_archivo;
using ayuda::existe;
using ayuda::leer_archivo;
using ayuda::mismo_archivo;

// Where the linker wraps calls (GNU ld on POSIX builds), the layer's
// positioned calls are linked through these wrappers, which count them;
// elsewhere the counts stay at -1 and the checks on them are skipped.
#ifdef CUENTA_LLAMADAS
static int lecturas = 0, escrituras = 0;
extern "C" {
ssize_t __real_pread(int, void *, size_t, off_t);
ssize_t __real_pwrite(int, const void *, size_t, off_t);
ssize_t __real_pread64(int, void *, size_t, off_t);
ssize_t __real_pwrite64(int, const void *, size_t, off_t);
ssize_t __wrap_pread(int fd, void *b, size_t n, off_t o) { lecturas++; return __real_pread(fd, b, n, o); }
ssize_t __wrap_pwrite(int fd, const void *b, size_t n, off_t o) { escrituras++; return __real_pwrite(fd, b, n, o); }
ssize_t __wrap_pread64(int fd, void *b, size_t n, off_t o) { lecturas++; return __real_pread64(fd, b, n, o); }
ssize_t __wrap_pwrite64(int fd, const void *b, size_t n, off_t o) { escrituras++; return __real_pwrite64(fd, b, n, o); }
}
#endif

namespace {

void contar_desde_cero() {
#ifdef CUENTA_LLAMADAS
  lecturas = escrituras = 0;
#endif
}

// The calls since contar_desde_cero, or {-1, -1} where they are not counted.
std::pair<int, int> llamadas() {
#ifdef CUENTA_LLAMADAS
  return {lecturas, escrituras};
#else
  return {-1, -1};
#endif
}

std::string slots(int n, int largo) {
  std::string s;
  for (int i = 0; i < n; i++) s += std::string(static_cast<std::size_t>(largo), static_cast<char>('A' + i % 26));
  return s;
}

std::size_t entradas(const DirTemp &d) {
  std::size_t n = 0;
  for (const auto &e : std::filesystem::directory_iterator(d.ruta())) {
    (void)e;
    n++;
  }
  return n;
}

// Where the system maps files (POSIX), every read of a file open for change
// or for reading comes from its mapping: no call, and the bytes as they are
// now. Elsewhere, on a file open for change the first slot read since a
// forgetting comes alone; a walk's later reads bring the block after the
// slot, whose slots then come from memory (a walk along them costs one call),
// until ranuras_olvidar, after which the reads see other sessions' writes. A
// block that served no other slot ends the read-ahead until the next
// forgetting.
#ifdef _WIN32
constexpr bool kMapea = false;
#else
constexpr bool kMapea = true;
#endif

TEST(Ranuras, AReadOnAFileOpenForChangeSeesTheFileOrABlockUntilForgotten) {
  DirTemp d;
  const std::string f = d / "f.dat";
  const std::string antes = slots(200, 69);
  escribir_archivo(f, antes);
  Falla falla;
  std::FILE *fp = ranuras_abrir(f.c_str(), Acceso::cambiar, &falla);
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(falla, Falla::ninguna);
  char slot[69];
  auto leer = [&](int pos) {
    EXPECT_EQ(ranuras_leer(fp, pos, 69, slot), 1) << pos;
    return std::string(slot, 69);
  };
  auto viejo = [&](int pos) { return antes.substr(static_cast<std::size_t>(pos) * 69, 69); };
  const std::string z(69, 'z');
  // Bytes changed behind the layer's back (another session's confirmation).
  auto cambiar = [&](int pos) {
    std::string bytes = leer_archivo(f);
    bytes.replace(static_cast<std::size_t>(pos) * 69, 69, z);
    escribir_archivo(f, bytes);
  };
  contar_desde_cero();
  EXPECT_EQ(leer(0), viejo(0));
  cambiar(1);
  EXPECT_EQ(leer(1), z);  // not read with slot 0: from the file, with the block after it
  cambiar(2);
  EXPECT_EQ(leer(2), kMapea ? z : viejo(2));  // from the mapping, or from that block
  // A confirmed write goes to the file at once, and what was read ahead is
  // forgotten: slot 3 is read alone from the file.
  const std::string nuevo(69, 'w');
  EXPECT_EQ(ranuras_grabar(fp, 3, 69, nuevo.data()), 0);  // only through a confirmation
  Escritura w{3, nuevo.data(), false};
  ASSERT_EQ(ranuras_confirmar(fp, 69, nullptr, 0, &w, 1).resultado, Confirmado::escrito);
  EXPECT_EQ(leer(3), nuevo);
  ranuras_olvidar(fp);
  EXPECT_EQ(leer(2), z);
  EXPECT_EQ(leer(100), viejo(100));
  cambiar(101);
  EXPECT_EQ(leer(101), kMapea ? z : viejo(101));
  // The block of 100 serves no other slot: 180 is read alone, so 181 comes
  // from the file.
  ranuras_olvidar(fp);
  EXPECT_EQ(leer(0), viejo(0));
  EXPECT_EQ(leer(100), viejo(100));
  EXPECT_EQ(leer(180), viejo(180));
  cambiar(181);
  EXPECT_EQ(leer(181), z);
  auto [r, e] = llamadas();
  if (r >= 0) {
    EXPECT_EQ(r, kMapea ? 0 : 9);
    EXPECT_EQ(e, 1);
  }
  EXPECT_EQ(leer_archivo(f).substr(3 * 69, 69), nuevo);
  EXPECT_EQ(ranuras_leer(fp, 200, 69, slot), 0);  // past the end
  // Another session's append is read although the size was asked before it.
  escribir_archivo(f, leer_archivo(f) + std::string(69, 'n'));
  EXPECT_EQ(leer(200), std::string(69, 'n'));
  EXPECT_EQ(ranuras_cerrar(fp), 1);
}

// A confirmation reads its slots shown from the file's mapping, or, where
// there is none, as a walk does: the first alone, the next ones with the block
// after them, so a chain laid out in order costs two reads; then one
// positioned write per slot, in the order given.
TEST(Ranuras, AConfirmationReadsItsSlotsAsAWalkAndWritesEachOnce) {
  DirTemp d;
  const std::string f = d / "f.dat";
  const std::string antes = slots(200, 69);
  escribir_archivo(f, antes);
  Falla falla;
  std::FILE *fp = ranuras_abrir(f.c_str(), Acceso::cambiar, &falla);
  ASSERT_NE(fp, nullptr);
  auto de = [&](int pos) { return antes.substr(static_cast<std::size_t>(pos) * 69, 69); };
  const std::string s5 = de(5), s100 = de(100), s101 = de(101), s102 = de(102);
  const Visto vistos[] = {{5, s5.data()}, {100, s100.data()}, {101, s101.data()}, {102, s102.data()}, {200, nullptr}};
  const std::string nuevo(69, 'n'), enlace(69, 'e');
  const Escritura escrituras[] = {{200, nuevo.data(), false}, {102, enlace.data(), true}};
  contar_desde_cero();
  Confirmacion c = ranuras_confirmar(fp, 69, vistos, 5, escrituras, 2);
  EXPECT_EQ(c.resultado, Confirmado::escrito);
  auto [r, w] = llamadas();
  if (r >= 0) {
    EXPECT_EQ(r, kMapea ? 0 : 2);  // from the mapping, or the home slot alone and then a block
    EXPECT_EQ(w, 2);
  }
  EXPECT_EQ(ranuras_tamanio(fp), 201 * 69);
  ranuras_cerrar(fp);
  EXPECT_TRUE(mismo_archivo(f, antes.substr(0, 102 * 69) + enlace + antes.substr(103 * 69) + nuevo, 69));
}

TEST(Ranuras, TheKeptSizeGrowsWithTheSessionsOwnAppends) {
  DirTemp d;
  escribir_archivo(d / "f.dat", slots(3, 10) + "xyz");  // a partial slot at the end
  Falla falla;
  std::FILE *fp = ranuras_abrir((d / "f.dat").c_str(), Acceso::cambiar, &falla);
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(ranuras_tamanio(fp), 33);
  // An append rests on the file ending where its slot goes: slot 3 over the
  // partial one, not slot 4.
  const Visto fin{3, nullptr}, lejos{4, nullptr};
  const Escritura w3{3, "0123456789", false}, w1{1, "abcdefghij", false};
  Confirmacion c = ranuras_confirmar(fp, 10, &lejos, 1, &w3, 1);
  EXPECT_EQ(c.resultado, Confirmado::cambiado);
  EXPECT_EQ(c.ranura, 4);
  ASSERT_EQ(ranuras_confirmar(fp, 10, &fin, 1, &w3, 1).resultado, Confirmado::escrito);
  EXPECT_EQ(ranuras_tamanio(fp), 40);
  c = ranuras_confirmar(fp, 10, &fin, 1, &w1, 1);  // taken now
  EXPECT_EQ(c.resultado, Confirmado::cambiado);
  EXPECT_EQ(c.ranura, 3);
  ASSERT_EQ(ranuras_confirmar(fp, 10, nullptr, 0, &w1, 1).resultado, Confirmado::escrito);
  EXPECT_EQ(ranuras_tamanio(fp), 40);
  ranuras_cerrar(fp);
  EXPECT_TRUE(mismo_archivo(d / "f.dat", slots(1, 10) + "abcdefghij" + std::string(10, 'C') + "0123456789", 10));
  EXPECT_EQ(ranuras_tamanio(fp), -1);  // a stream the layer no longer knows
}

// Slots read in order on a file open for reading come from its mapping, or in
// 4096-byte blocks where there is none; a jump then reads the slot alone. A
// slot that crosses a block boundary is whole.
TEST(Ranuras, ReadingInOrderMovesWholeBlocks) {
  DirTemp d;
  const std::string contenido = slots(1000, 65);
  escribir_archivo(d / "f.dat", contenido);
  Falla falla;
  std::FILE *fp = ranuras_abrir((d / "f.dat").c_str(), Acceso::leer, &falla);
  ASSERT_NE(fp, nullptr);
  contar_desde_cero();
  std::string leido;
  char slot[65];
  for (int i = 0; i < 1000; i++) {
    ASSERT_EQ(ranuras_leer(fp, i, 65, slot), 1) << i;
    leido.append(slot, 65);
  }
  EXPECT_EQ(leido, contenido);
  EXPECT_EQ(ranuras_leer(fp, 1000, 65, slot), 0);
  auto [r, w] = llamadas();
  (void)w;
  if (r >= 0) {
    EXPECT_EQ(r, kMapea ? 0 : (65000 + 4095) / 4096);
  }
  contar_desde_cero();
  ASSERT_EQ(ranuras_leer(fp, 3, 65, slot), 1);
  EXPECT_EQ(std::string(slot, 65), contenido.substr(3 * 65, 65));
  if (llamadas().first >= 0) {
    EXPECT_EQ(llamadas().first, kMapea ? 0 : 1);
  }
  EXPECT_EQ(ranuras_grabar(fp, 3, 65, slot), 0);  // read only
  ranuras_cerrar(fp);
  EXPECT_TRUE(mismo_archivo(d / "f.dat", contenido, 65));
}

// A file written whole: slots gathered into blocks, rewrites of slots in the
// block and before it, the old file untouched until the end, then replaced.
TEST(Ranuras, AFileWrittenWholeReplacesTheOldOneOnlyAtTheEnd) {
  DirTemp d;
  escribir_archivo(d / "f.dat", "viejo");
  Falla falla;
  std::FILE *fp = ranuras_nuevo((d / "f.dat").c_str(), Contenido::ranuras, true, &falla);
  ASSERT_NE(fp, nullptr);
  std::string esperado = slots(1009, 69);
  contar_desde_cero();
  for (int i = 0; i < 1009; i++) ASSERT_EQ(ranuras_grabar(fp, i, 69, esperado.data() + i * 69), 1);
  const std::string a(69, 'a'), b(69, 'b'), c(69, 'c');
  ASSERT_EQ(ranuras_grabar(fp, 1009, 69, a.data()), 1);  // appended
  ASSERT_EQ(ranuras_grabar(fp, 1008, 69, b.data()), 1);  // in the block
  ASSERT_EQ(ranuras_grabar(fp, 5, 69, c.data()), 1);     // long written out
  esperado += a;
  esperado.replace(1008 * 69, 69, b);
  esperado.replace(5 * 69, 69, c);
  EXPECT_EQ(ranuras_tamanio(fp), 1010 * 69);
  EXPECT_TRUE(mismo_archivo(d / "f.dat", "viejo"));
  EXPECT_EQ(entradas(d), 2u);  // the old file and the temporary
  ASSERT_EQ(ranuras_terminar(fp, true), 1);
  EXPECT_TRUE(mismo_archivo(d / "f.dat", esperado, 69));
  EXPECT_EQ(entradas(d), 1u);
  auto [r, w] = llamadas();
  (void)r;
  if (w >= 0) {
    EXPECT_LE(w, (1010 * 69 + 4095) / 4096 + 1);  // the blocks, and slot 5 alone
  }
}

TEST(Ranuras, AWritingGivenUpLeavesTheOldFileAndNoTemporary) {
  for (bool habia : {true, false}) {
    DirTemp d;
    if (habia) escribir_archivo(d / "f.txt", "viejo\n");
    Falla falla;
    std::FILE *fp = ranuras_nuevo((d / "f.txt").c_str(), Contenido::texto, true, &falla);
    ASSERT_NE(fp, nullptr);
    ASSERT_GE(std::fputs(std::string(10000, 'n').c_str(), fp), 0);
    EXPECT_EQ(ranuras_terminar(fp, false), 0);
    EXPECT_EQ(entradas(d), habia ? 1u : 0u);
    if (habia) {
      EXPECT_TRUE(mismo_archivo(d / "f.txt", "viejo\n"));
    }
  }
}

double segundos_desde(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The slots' lock: passes share it for their whole life, a confirmation
// takes it alone inside ranuras_confirmar, and openings
// for change hold nothing of it, so they never exclude each other. A lock
// another opening holds is waited for at most 2 seconds.
TEST(Ranuras, ConfirmationsAndPassesWaitAtMostTwoSecondsForTheSlotsLock) {
  DirTemp d;
  escribir_archivo(d / "f.dat", slots(4, 8));
  const std::string f = d / "f.dat";
  Falla falla;
  std::FILE *a = ranuras_abrir(f.c_str(), Acceso::cambiar, &falla);
  std::FILE *b = ranuras_abrir(f.c_str(), Acceso::cambiar, &falla);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  std::FILE *lector = ranuras_abrir(f.c_str(), Acceso::leer, &falla);
  ASSERT_NE(lector, nullptr);
  const Escritura w{1, "12345678", false};
  auto t = std::chrono::steady_clock::now();
  EXPECT_EQ(ranuras_confirmar(a, 8, nullptr, 0, &w, 1).resultado, Confirmado::ocupado);
  EXPECT_GE(segundos_desde(t), 1.9);
  EXPECT_LT(segundos_desde(t), 3.0);  // the steps' sleeps and a try each: no more than a second over
  EXPECT_TRUE(mismo_archivo(f, slots(4, 8), 8));
  ranuras_cerrar(lector);
  ASSERT_EQ(ranuras_confirmar(a, 8, nullptr, 0, &w, 1).resultado, Confirmado::escrito);
  // Another session's confirmation (its lock on the slots' byte alone) keeps
  // a pass and a confirmation out, and nothing else.
  {
    ayuda::Cerrojo otro(f, true, 0x7fffff0000000000LL, 1);
    EXPECT_EQ(ranuras_confirmar(b, 8, nullptr, 0, nullptr, 0).resultado, Confirmado::ocupado);
    EXPECT_EQ(ranuras_abrir(f.c_str(), Acceso::leer, &falla), nullptr);
    EXPECT_EQ(falla, Falla::en_uso);
    std::FILE *c = ranuras_abrir(f.c_str(), Acceso::cambiar, &falla);
    EXPECT_NE(c, nullptr);
    if (c != nullptr) ranuras_cerrar(c);
  }
  // A lock let go during the wait is taken at once.
  {
    auto otro = std::make_unique<ayuda::Cerrojo>(f, false);
    std::thread soltar([&otro] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      otro.reset();
    });
    t = std::chrono::steady_clock::now();
    EXPECT_EQ(ranuras_confirmar(b, 8, nullptr, 0, nullptr, 0).resultado, Confirmado::escrito);
    EXPECT_LT(segundos_desde(t), 1.5);
    soltar.join();
  }
  ranuras_cerrar(a);
  ranuras_cerrar(b);
  EXPECT_TRUE(mismo_archivo(f, slots(1, 8) + "12345678" + slots(4, 8).substr(16), 8));
  EXPECT_EQ(entradas(d), 1u);
}

// A file replaced by hand while a session had it open: its confirmation is
// refused, so nothing goes into the file no name leads to any more.
TEST(Ranuras, AConfirmationOnAFileReplacedMeanwhileIsRefused) {
  DirTemp d;
  escribir_archivo(d / "f.dat", slots(4, 8));
  Falla falla;
  std::FILE *fp = ranuras_abrir((d / "f.dat").c_str(), Acceso::cambiar, &falla);
  ASSERT_NE(fp, nullptr);
  escribir_archivo(d / "otro.dat", "otro");
  std::error_code error;
  std::filesystem::rename(d / "otro.dat", d / "f.dat", error);
  if (error) {
    ranuras_cerrar(fp);
    GTEST_SKIP() << "this system renames nothing over a file held open: " << error.message();
  }
  const Escritura w{0, "12345678", false};
  Confirmacion c = ranuras_confirmar(fp, 8, nullptr, 0, &w, 1);
  EXPECT_EQ(c.resultado, Confirmado::reemplazado);
  EXPECT_EQ(c.ranura, -1);
  ranuras_cerrar(fp);
  EXPECT_EQ(leer_archivo(d / "f.dat"), "otro");
}

// Whether the folder lies on a file system whose names the layer watches.
bool carpeta_vigilada(const std::filesystem::path &carpeta) {
#ifdef __linux__
  struct statfs datos;
  if (statfs(carpeta.c_str(), &datos) != 0) return false;
  for (unsigned long tipo : {0xEF53UL, 0x58465342UL, 0x9123683EUL, 0x01021994UL, 0xF2F52010UL, 0x2FC12FC1UL})
    if (static_cast<unsigned long>(datos.f_type) == tipo) return true;
#else
  (void)carpeta;
#endif
  return false;
}

// Each way a person may change, by hand, what a name of the current folder
// leads to while a session has the file open for change, under a plain name
// (whose folder the layer watches, on a local file system) and under one with
// a folder part (asked by name at each check): the next confirmation writes
// nothing into the old file, and a change of another name of the folder
// stands in the way of no confirmation. Where the folder is watched, a
// session at its prompt is told at once, not only a second later.
TEST(Ranuras, EveryChangeByHandOfWhatTheNameLeadsToIsCaughtAtTheNextConfirmation) {
  namespace fs = std::filesystem;
  const struct {
    const char *que;
    void (*hacer)(const std::string &);
    bool reemplazado;
    const char *queda;  // f.dat's bytes afterwards
  } casos[] = {
      {"a new file renamed over it",
       [](const std::string &d) {
         escribir_archivo(d + "/otro.dat", "otro");
         fs::rename(d + "/otro.dat", d + "/f.dat");
       },
       true, "otro"},
      {"moved away under another name", [](const std::string &d) { fs::rename(d + "/f.dat", d + "/g.dat"); }, true, nullptr},
      {"removed and made anew",
       [](const std::string &d) {
         fs::remove(d + "/f.dat");
         escribir_archivo(d + "/f.dat", "nuevo");
         // Windows keeps the name of a removed file while a handle holds it.
         if (!fs::exists(d + "/f.dat"))
           throw fs::filesystem_error("no new file under a removed name", std::make_error_code(std::errc::file_exists));
       },
       true, "nuevo"},
      {"another name of the folder made and renamed",
       [](const std::string &d) {
         escribir_archivo(d + "/h.dat", "h");
         fs::rename(d + "/h.dat", d + "/i.dat");
       },
       false, "12345678BBBBBBBBCCCCCCCCDDDDDDDD"},
  };
  const fs::path antes = fs::current_path();
  for (const char *nombre : {"f.dat", "./f.dat"}) {
    for (const auto &c : casos) {
      DirTemp d;
      fs::current_path(d.ruta());
      escribir_archivo(d / "f.dat", slots(4, 8));
      Falla falla;
      std::FILE *fp = ranuras_abrir(nombre, Acceso::cambiar, &falla);
      ASSERT_NE(fp, nullptr) << nombre << ": " << c.que;
      try {
        c.hacer(d.ruta());
      } catch (const fs::filesystem_error &e) {
        ranuras_cerrar(fp);
        fs::current_path(antes);
        GTEST_SKIP() << "this system changes no name of a file held open: " << e.what();
      }
      const std::string caso = std::string(nombre) + ": " + c.que;
      if (std::string(nombre) == "f.dat" && carpeta_vigilada(d.ruta())) {
        EXPECT_EQ(ranuras_vigente(fp), c.reemplazado ? Falla::cambiado : Falla::ninguna) << caso;
      }
      const Escritura w{0, "12345678", false};
      // Another name's change costs one check of the name; the next
      // confirmation finds the folder quiet again.
      for (int vez = 0; vez < (c.reemplazado ? 1 : 2); vez++) {
        EXPECT_EQ(ranuras_confirmar(fp, 8, nullptr, 0, &w, 1).resultado,
                  c.reemplazado ? Confirmado::reemplazado : Confirmado::escrito)
            << caso;
      }
      ranuras_cerrar(fp);
      fs::current_path(antes);
      if (c.queda != nullptr) {
        EXPECT_EQ(leer_archivo(d / "f.dat"), c.queda) << caso;
      } else {
        EXPECT_FALSE(existe(d / "f.dat")) << caso;
        EXPECT_EQ(leer_archivo(d / "g.dat"), slots(4, 8)) << caso;
      }
    }
  }
}

// A file that did not exist takes its name only while the name is free: one
// another session made meanwhile stays, and the copy is dropped.
TEST(Ranuras, ANewFileNeverReplacesOneMadeMeanwhile) {
  DirTemp d;
  Falla falla;
  std::FILE *fp = ranuras_nuevo((d / "f.dat").c_str(), Contenido::ranuras, true, &falla);
  ASSERT_NE(fp, nullptr);
  ASSERT_EQ(ranuras_grabar(fp, 0, 5, "vacio"), 1);
  escribir_archivo(d / "f.dat", "del otro");
  falla = Falla::ninguna;
  EXPECT_EQ(ranuras_terminar(fp, true, &falla), 0);
  EXPECT_EQ(falla, Falla::ya_existe);
  EXPECT_EQ(leer_archivo(d / "f.dat"), "del otro");
  EXPECT_EQ(entradas(d), 1u);
}

// Two files replaced as a pair: both or neither, whatever stops the second.
TEST(Ranuras, APairIsReplacedWholeOrNotAtAll) {
  struct Caso {
    const char *que;
    bool escrito, tomado;  // tomado: the second name, free at the start, taken meanwhile
    bool reemplazados;
  };
  const Caso casos[] = {
      {"both written", true, false, true},
      {"given up", false, false, false},
      {"second name taken", true, true, false},
  };
  for (const Caso &c : casos) {
    DirTemp d;
    escribir_archivo(d / "a.def", "viejo a");
    Falla falla;
    std::FILE *a = ranuras_nuevo((d / "a.def").c_str(), Contenido::texto, true, &falla);
    std::FILE *b = ranuras_nuevo((d / "b.dat").c_str(), Contenido::ranuras, true, &falla);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_GE(std::fputs("nuevo a", a), 0);
    ASSERT_EQ(ranuras_grabar(b, 0, 7, "nuevo b"), 1);
    if (c.tomado) escribir_archivo(d / "b.dat", "del otro");
    EXPECT_EQ(ranuras_terminar_par(a, b, c.escrito), c.reemplazados ? 1 : 0) << c.que;
    EXPECT_EQ(leer_archivo(d / "a.def"), c.reemplazados ? "nuevo a" : "viejo a") << c.que;
    EXPECT_EQ(existe(d / "b.dat"), c.reemplazados || c.tomado) << c.que;
    if (c.reemplazados) {
      EXPECT_EQ(leer_archivo(d / "b.dat"), "nuevo b") << c.que;
    }
    EXPECT_EQ(entradas(d), c.reemplazados || c.tomado ? 2u : 1u) << c.que;
  }
}

TEST(Ranuras, MissingAndOddFilesAreToldApart) {
  DirTemp d;
  Falla falla;
  EXPECT_EQ(ranuras_abrir((d / "no.dat").c_str(), Acceso::leer, &falla), nullptr);
  EXPECT_EQ(falla, Falla::ausente);
  std::filesystem::create_directory(d / "carpeta");
  EXPECT_EQ(ranuras_abrir((d / "carpeta").c_str(), Acceso::leer, &falla), nullptr);
  EXPECT_NE(falla, Falla::ninguna);
  EXPECT_NE(falla, Falla::ausente);
  EXPECT_EQ(ranuras_nuevo((d / "carpeta").c_str(), Contenido::ranuras, false, &falla), nullptr);
#ifndef _WIN32
  // A FIFO with no writer would block an ordinary opening for reading.
  ASSERT_EQ(mkfifo((d / "fifo").c_str(), 0600), 0);
  for (Acceso a : {Acceso::leer, Acceso::cambiar}) {
    EXPECT_EQ(ranuras_abrir((d / "fifo").c_str(), a, &falla), nullptr);
    EXPECT_EQ(falla, Falla::no_regular);
  }
  EXPECT_EQ(ranuras_nuevo((d / "fifo").c_str(), Contenido::texto, true, &falla), nullptr);
  EXPECT_EQ(falla, Falla::no_regular);
  EXPECT_EQ(ranuras_abrir("/dev/zero", Acceso::leer, &falla), nullptr);
  EXPECT_EQ(falla, Falla::no_regular);
#endif
}

// A copy written over a name that is a link replaces the link, never the file
// it leads to, even while this process reads that file (as the
// reorganisation does). Symbolic links are POSIX only.
TEST(Ranuras, ACopyOverALinkLeavesTheLinkedFileAlone) {
#ifdef _WIN32
  const bool casos[] = {false};
#else
  const bool casos[] = {false, true};
#endif
  for (bool simbolico : casos) {
    DirTemp d;
    escribir_archivo(d / "datos.dat", "original");
    if (simbolico)
      std::filesystem::create_symlink("datos.dat", d / "copia");
    else
      std::filesystem::create_hard_link(d / "datos.dat", d / "copia");
    Falla falla;
    std::FILE *fuente = ranuras_abrir((d / "datos.dat").c_str(), Acceso::leer, &falla);
    ASSERT_NE(fuente, nullptr);
    std::FILE *fp = ranuras_nuevo((d / "copia").c_str(), Contenido::ranuras, true, &falla);
    ASSERT_NE(fp, nullptr) << simbolico;
    ASSERT_EQ(ranuras_grabar(fp, 0, 4, "nuev"), 1);
    ASSERT_EQ(ranuras_terminar(fp, true), 1);
    ranuras_cerrar(fuente);
    EXPECT_TRUE(mismo_archivo(d / "datos.dat", "original"));
    EXPECT_TRUE(mismo_archivo(d / "copia", "nuev"));
    EXPECT_EQ(entradas(d), 2u);
  }
}

#ifndef _WIN32

// A file written whole through a symbolic link replaces the link's target,
// in the target's folder (where its temporary is made), and the link stays;
// a link that leads nowhere yet gets its target made.
TEST(Ranuras, AFileWrittenThroughALinkReplacesItsTarget) {
  for (bool colgante : {false, true}) {
    DirTemp d;
    std::filesystem::create_directory(d / "compartido");
    if (!colgante) escribir_archivo(d / "compartido/real.dat", "viejo");
    std::filesystem::create_symlink("compartido/real.dat", d / "datos.dat");
    Falla falla;
    std::FILE *fp = ranuras_nuevo((d / "datos.dat").c_str(), Contenido::ranuras, true, &falla);
    ASSERT_NE(fp, nullptr) << colgante;
    ASSERT_EQ(ranuras_grabar(fp, 0, 5, "nuevo"), 1);
    EXPECT_EQ(entradas(d), 2u) << colgante;  // the temporary is not here
    ASSERT_EQ(ranuras_terminar(fp, true), 1);
    EXPECT_TRUE(std::filesystem::is_symlink(d / "datos.dat")) << colgante;
    EXPECT_EQ(leer_archivo(d / "compartido/real.dat"), "nuevo") << colgante;
    EXPECT_EQ(entradas(d), 2u) << colgante;
    EXPECT_EQ(ayuda::nombres_en(d / "compartido"), std::vector<std::string>{"real.dat"}) << colgante;
  }
}

// A replaced file keeps the permission bits, the group and the access list
// the user gave it. Root may give any group; another user gives one of its
// own groups other than the one a new file gets, when it has one.
TEST(Ranuras, AReplacedFileKeepsItsModeGroupAndAccessList) {
  DirTemp d;
  const std::string f = d / "datos3.html";
  escribir_archivo(f, "viejo");
  ASSERT_EQ(chmod(f.c_str(), 0640), 0);
  struct stat nuevo;
  ASSERT_EQ(stat(f.c_str(), &nuevo), 0);
  gid_t grupo = 65534;
  if (geteuid() != 0) {
    std::vector<gid_t> mios(static_cast<std::size_t>(std::max(getgroups(0, nullptr), 0)));
    mios.resize(static_cast<std::size_t>(std::max(getgroups(static_cast<int>(mios.size()), mios.data()), 0)));
    auto otro = std::find_if(mios.begin(), mios.end(), [&nuevo](gid_t g) { return g != nuevo.st_gid; });
    grupo = otro != mios.end() ? *otro : nuevo.st_gid;
  }
  const bool con_grupo = grupo != nuevo.st_gid && chown(f.c_str(), static_cast<uid_t>(-1), grupo) == 0;
  const std::string acl = "setfacl -m u:65534:rw " + f + " 2>/dev/null";
  bool con_acl = std::system(acl.c_str()) == 0;
  auto lista = [&f] {
    char valor[1024];
    ssize_t n = getxattr(f.c_str(), "system.posix_acl_access", valor, sizeof valor);
    return n < 0 ? std::string() : std::string(valor, static_cast<std::size_t>(n));
  };
  const std::string antes = lista();
  for (bool bloquear : {true, false}) {
    Falla falla;
    std::FILE *fp = ranuras_nuevo(f.c_str(), Contenido::texto, bloquear, &falla);
    ASSERT_NE(fp, nullptr);
    ASSERT_GE(std::fputs("nuevo", fp), 0);
    ASSERT_EQ(ranuras_terminar(fp, true), 1);
    struct stat datos;
    ASSERT_EQ(stat(f.c_str(), &datos), 0);
    EXPECT_EQ(datos.st_mode & 07777, con_acl ? 0660u : 0640u) << bloquear;  // with an ACL the group bits show its mask
    EXPECT_EQ(datos.st_gid, con_grupo ? grupo : nuevo.st_gid) << bloquear;
    EXPECT_EQ(lista(), antes) << bloquear;
    EXPECT_EQ(leer_archivo(f), "nuevo");
  }
  if (con_acl) {
    EXPECT_FALSE(antes.empty());
  }
  if (!con_grupo)
    GTEST_SKIP() << "no second group: root could not give group 65534, or the user belongs to no group "
                    "besides the one a new file gets (mode and access list were checked)";
  if (!con_acl) GTEST_SKIP() << "setfacl failed: no setfacl (package acl), or the file system keeps no access lists "
                                "(mode and group were checked)";
}

// A file is not replaced while another session is inside an operation on it:
// the creation waits 2 seconds, then gives up; once that session has left,
// it goes through.
TEST(Ranuras, NoFileIsReplacedWhileAnotherSessionIsInsideAnOperation) {
  DirTemp d;
  const std::string f = d / "f.dat";
  escribir_archivo(f, slots(4, 8));
  int tubo[2], listo[2];
  ASSERT_EQ(pipe(tubo), 0);
  ASSERT_EQ(pipe(listo), 0);
  pid_t pid = fork();
  if (pid == 0) {
    Falla falla;
    std::FILE *fp = ranuras_abrir(f.c_str(), Acceso::cambiar, &falla);
    char c = fp != nullptr ? 'y' : 'n';
    if (write(listo[1], &c, 1) != 1 || read(tubo[0], &c, 1) < 0) _exit(2);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(listo[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  Falla falla;
  EXPECT_EQ(ranuras_nuevo(f.c_str(), Contenido::ranuras, true, &falla), nullptr);
  EXPECT_EQ(falla, Falla::en_uso);
  // The other session's slot work is not hindered by a creation's attempt,
  // nor by a session of this one inside an operation.
  std::FILE *fp = ranuras_abrir(f.c_str(), Acceso::cambiar, &falla);
  ASSERT_NE(fp, nullptr);
  ASSERT_EQ(ranuras_confirmar(fp, 8, nullptr, 0, nullptr, 0).resultado, Confirmado::escrito);
  ranuras_cerrar(fp);
  ASSERT_EQ(write(tubo[1], "x", 1), 1);
  int estado = 0;
  ASSERT_EQ(waitpid(pid, &estado, 0), pid);
  std::FILE *nuevo = ranuras_nuevo(f.c_str(), Contenido::ranuras, true, &falla);
  ASSERT_NE(nuevo, nullptr);
  ASSERT_EQ(ranuras_terminar(nuevo, true), 1);
  EXPECT_EQ(leer_archivo(f), "");
  for (int fd : {tubo[0], tubo[1], listo[0], listo[1]}) close(fd);
}

// A signal that ends the program while a temporary exists (Ctrl-C, a kill,
// the terminal window closed, Ctrl-\, a pipe whose reader left): the program
// ends by the signal and the folder holds only what it held before.
TEST(Ranuras, ASignalRemovesTheTemporary) {
  for (int senal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
    DirTemp d;
    escribir_archivo(d / "f.dat", "viejo");
    pid_t pid = fork();
    if (pid == 0) {
      Falla falla;
      std::FILE *fp = ranuras_nuevo((d / "f.dat").c_str(), Contenido::ranuras, true, &falla);
      if (fp == nullptr || !ranuras_grabar(fp, 0, 5, "nuevo")) _exit(3);
      std::raise(senal);
      _exit(4);
    }
    int estado = 0;
    ASSERT_EQ(waitpid(pid, &estado, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(estado)) << estado;
    EXPECT_EQ(WTERMSIG(estado), senal);
    EXPECT_EQ(entradas(d), 1u);
    EXPECT_TRUE(mismo_archivo(d / "f.dat", "viejo"));
  }
}
#endif

// Offsets past 4 GiB reach their place on every platform (a sparse file).
TEST(Ranuras, OffsetsAre64Bit) {
  DirTemp d;
  escribir_archivo(d / "f.dat", "");
  Falla falla;
  std::FILE *fp = ranuras_abrir((d / "f.dat").c_str(), Acceso::cambiar, &falla);
  ASSERT_NE(fp, nullptr);
  const long long pos = 70000000;  // 70000000 * 65 = 4550000000
  const std::string lejos(65, 'L');
  const Escritura w{pos, lejos.data(), false};
  if (ranuras_confirmar(fp, 65, nullptr, 0, &w, 1).resultado != Confirmado::escrito) {
    ranuras_cerrar(fp);
    GTEST_SKIP() << "the file system takes no file of 4.5 GB";
  }
  EXPECT_EQ(ranuras_tamanio(fp), (pos + 1) * 65);
  char slot[65];
  ASSERT_EQ(ranuras_leer(fp, pos, 65, slot), 1);
  EXPECT_EQ(std::string(slot, 65), lejos);
  ASSERT_EQ(ranuras_leer(fp, 0, 65, slot), 1);
  EXPECT_EQ(std::string(slot, 65), std::string(65, '\0'));
  ranuras_cerrar(fp);
  EXPECT_EQ(std::filesystem::file_size(d / "f.dat"), static_cast<std::uintmax_t>((pos + 1) * 65));
}

}  // namespace
