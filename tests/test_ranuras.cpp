// The slot-file layer on real files: one positioned call per slot access,
// blocks for sequential passes, locks between openings, files written whole
// and renamed into place (or left as they were), odd files refused, 64-bit
// offsets, and the temporary removed by a signal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include "ayuda.h"
#include "imagenes.h"
#include "ranuras.h"

using ayuda::DirTemp;
using ayuda::escribir_archivo;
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

TEST(Ranuras, ASlotReadOnAFileOpenForChangeIsOneCallAndSeesOtherWriters) {
  DirTemp d;
  escribir_archivo(d / "f.dat", slots(100, 69));
  Falla falla;
  std::FILE *fp = ranuras_abrir((d / "f.dat").c_str(), Acceso::cambiar, &falla);
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(falla, Falla::ninguna);
  char slot[69];
  contar_desde_cero();
  ASSERT_EQ(ranuras_leer(fp, 0, 69, slot), 1);
  EXPECT_EQ(std::string(slot, 69), std::string(69, 'A'));
  // Bytes changed behind the layer's back (as by a program that ignores the
  // lock) are seen by the next read of the slot and of its neighbour: nothing
  // is served from an earlier read.
  std::string cambiado = slots(100, 69);
  cambiado.replace(0, 2 * 69, std::string(2 * 69, 'z'));
  escribir_archivo(d / "f.dat", cambiado);
  ASSERT_EQ(ranuras_leer(fp, 0, 69, slot), 1);
  EXPECT_EQ(std::string(slot, 69), std::string(69, 'z'));
  ASSERT_EQ(ranuras_leer(fp, 1, 69, slot), 1);
  EXPECT_EQ(std::string(slot, 69), std::string(69, 'z'));
  std::string nuevo(69, 'w');
  ASSERT_EQ(ranuras_grabar(fp, 60, 69, nuevo.data()), 1);
  auto [r, w] = llamadas();
  if (r >= 0) {
    EXPECT_EQ(r, 3);
    EXPECT_EQ(w, 1);
  }
  // The write is in the file at once, with no closing.
  EXPECT_EQ(leer_archivo(d / "f.dat").substr(60 * 69, 69), nuevo);
  EXPECT_EQ(ranuras_leer(fp, 100, 69, slot), 0);  // past the end
  EXPECT_EQ(ranuras_cerrar(fp), 1);
}

TEST(Ranuras, TheKeptSizeGrowsWithTheSessionsOwnAppends) {
  DirTemp d;
  escribir_archivo(d / "f.dat", slots(3, 10) + "xyz");  // a partial slot at the end
  Falla falla;
  std::FILE *fp = ranuras_abrir((d / "f.dat").c_str(), Acceso::cambiar, &falla);
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(ranuras_tamanio(fp), 33);
  ASSERT_EQ(ranuras_grabar(fp, 3, 10, "0123456789"), 1);
  EXPECT_EQ(ranuras_tamanio(fp), 40);
  ASSERT_EQ(ranuras_grabar(fp, 1, 10, "abcdefghij"), 1);
  EXPECT_EQ(ranuras_tamanio(fp), 40);
  ranuras_cerrar(fp);
  EXPECT_TRUE(mismo_archivo(d / "f.dat", slots(1, 10) + "abcdefghij" + std::string(10, 'C') + "0123456789", 10));
  EXPECT_EQ(ranuras_tamanio(fp), -1);  // a stream the layer no longer knows
}

// Slots read in order on a file open for reading come in 4096-byte blocks; a
// jump reads the slot alone. A slot that crosses a block boundary is whole.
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
    EXPECT_EQ(r, (65000 + 4095) / 4096);
  }
  contar_desde_cero();
  ASSERT_EQ(ranuras_leer(fp, 3, 65, slot), 1);
  EXPECT_EQ(std::string(slot, 65), contenido.substr(3 * 65, 65));
  if (llamadas().first >= 0) {
    EXPECT_EQ(llamadas().first, 1);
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

// One opening for change excludes every other opening; readers share.
TEST(Ranuras, LocksAreNeverWaitedFor) {
  DirTemp d;
  escribir_archivo(d / "f.dat", slots(4, 8));
  const std::string f = d / "f.dat";
  Falla falla;
  std::FILE *lector = ranuras_abrir(f.c_str(), Acceso::leer, &falla);
  ASSERT_NE(lector, nullptr);
  std::FILE *otro = ranuras_abrir(f.c_str(), Acceso::leer, &falla);
  ASSERT_NE(otro, nullptr);
  EXPECT_EQ(ranuras_abrir(f.c_str(), Acceso::cambiar, &falla), nullptr);
  EXPECT_EQ(falla, Falla::en_uso);
  ranuras_cerrar(lector);
  ranuras_cerrar(otro);
  std::FILE *escritor = ranuras_abrir(f.c_str(), Acceso::cambiar, &falla);
  ASSERT_NE(escritor, nullptr);
  EXPECT_EQ(ranuras_abrir(f.c_str(), Acceso::leer, &falla), nullptr);
  EXPECT_EQ(falla, Falla::en_uso);
  // A copy of a file this process holds itself is not refused by its own lock.
  std::FILE *copia = ranuras_nuevo(f.c_str(), Contenido::ranuras, true, &falla);
  ASSERT_NE(copia, nullptr);
  ranuras_terminar(copia, false);
  ranuras_cerrar(escritor);
  EXPECT_TRUE(mismo_archivo(f, slots(4, 8), 8));
  EXPECT_EQ(entradas(d), 1u);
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

// SIGINT while a temporary exists: the program ends by the signal and the
// folder holds only what it held before.
TEST(Ranuras, ASignalRemovesTheTemporary) {
  for (int senal : {SIGINT, SIGTERM}) {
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
  if (!ranuras_grabar(fp, pos, 65, lejos.data())) {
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
