// The relative file library on real files in a temporary folder: creation,
// the size check, slot reads and writes in both directions on one stream, the
// messages on standard error, listings that share the file and openings that
// find it busy.
#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "ayuda.h"
#include "imagenes.h"
#include "librelativo.h"
#include "librelativo_uso.h"
#include "ranuras.h"

using ayuda::campos_rel;
using ayuda::DirTemp;
using ayuda::leer_archivo;
using ayuda::mismo_archivo;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Owns one descriptor for the length of a scope. The constructor only declares it, so a test still
// has to call one of the opening or creating functions before using slots. The destructor hands
// the pointer to rel_finit, which takes a null by returning 0; a test that must release early
// calls rel_finit itself and then sets f to nullptr, so the descriptor is not released twice.
struct Abierto {
  explicit Abierto(const std::string &ruta, int maxreg = 1000, int reglen = 65)
      : f(rel_decl(ruta.c_str(), maxreg, reglen)) {}
  ~Abierto() { rel_finit(f); }
  rel_fd *f;
};

TEST(RelInit, CreatesAMissingFileOfZeroSlotsOpenForReadAndWrite) {
  DirTemp d;
  Abierto a(d / "datos.dat");
  CaptureStderr();
  ASSERT_EQ(rel_init(a.f), 1);
  EXPECT_EQ(GetCapturedStderr(), "");
  // 1000 slots of 65 bytes make 65000. The comparison runs while the descriptor is still open, so
  // the zeros must have reached the file by the time rel_init returns.
  EXPECT_TRUE(mismo_archivo(d / "datos.dat", std::string(65000, '\0')));
  std::memset(a.f->buffer, 'A', 65);
  ASSERT_EQ(rel_grabar(a.f, 999), 1);
  // Clearing the buffer makes the next check depend on the bytes read back, not on those left from
  // the write.
  std::memset(a.f->buffer, 0, 65);
  ASSERT_EQ(rel_leer(a.f, 999), 1);
  // Building the string without a length relies on a zero after the 65 data bytes; the buffer is
  // one byte longer than a slot.
  EXPECT_EQ(std::string(a.f->buffer), std::string(65, 'A'));
}

TEST(RelInit, SizeCheckCountsWholeSlotsAndLeavesAWrongFileUntouched) {
  DirTemp d;
  // 65064 bytes: 65064 / 65 gives 1000 whole slots and the 64 bytes left over don't count against
  // the file.
  const std::string bien(1000 * 65 + 64, 'x');
  ayuda::escribir_archivo(d / "a.dat", bien);
  {
    // The inner block releases the descriptor before the file is compared.
    Abierto a(d / "a.dat");
    EXPECT_EQ(rel_init(a.f), 1);
  }
  EXPECT_TRUE(mismo_archivo(d / "a.dat", bien, campos_rel()));

  // 64935 bytes, exactly 999 slots: one too few, and the message gives both counts.
  const std::string corto(999 * 65, 'y');
  ayuda::escribir_archivo(d / "b.dat", corto);
  Abierto b(d / "b.dat");
  CaptureStderr();
  EXPECT_EQ(rel_init(b.f), 0);
  // \xF1 is a single byte, not a UTF-8 pair; the escape ends there because the following "o" is no
  // hexadecimal digit.
  EXPECT_EQ(GetCapturedStderr(), "rel_init():Error de tama\xF1o en archivo " + (d / "b.dat") +
                                     " 999 registros vs 1000 registros\n");
  // After a failed opening the descriptor still exists but has no stream, and slot calls on it
  // return 0.
  EXPECT_EQ(b.f->fp, nullptr);
  EXPECT_EQ(rel_leer(b.f, 0), 0);
  EXPECT_EQ(rel_grabar(b.f, 0), 0);
  EXPECT_TRUE(mismo_archivo(d / "b.dat", corto, campos_rel()));
}

// The name is checked first, then the slot length, then the number of slots, and the first failure
// ends the checks. The second row has all three wrong yet reports just the name; the third has
// both numbers at 0 and reports just the length.
TEST(RelInit, ChecksComeInTheirOrder) {
  const struct {
    const char *nombre;
    int maxreg, reglen;
    const char *mensaje;
  } casos[] = {
      {"", 1000, 65, "rel_decl():Error en nombre de archivo\nrel_init():Error Nombre de Archivo equivocado\n"},
      {nullptr, 0, 0, "rel_decl():Error en nombre de archivo\nrel_init():Error Nombre de Archivo equivocado\n"},
      {"x.dat", 0, 0, "rel_init():Error Largo de Registro equivocado\n"},
      {"x.dat", -1, 65, "rel_init():Error Maximo numero de registros equivocado\n"},
  };
  for (const auto &caso : casos) {
    // The capture starts before rel_decl because a bad name is reported twice, once there and once
    // by rel_init. rel_decl still returns a descriptor, which must be released.
    CaptureStderr();
    rel_fd *f = rel_decl(caso.nombre, caso.maxreg, caso.reglen);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(rel_init(f), 0);
    EXPECT_EQ(rel_finit(f), 1);
    EXPECT_EQ(GetCapturedStderr(), caso.mensaje);
  }
  EXPECT_EQ(rel_finit(nullptr), 0);
}

TEST(RelInit, AnUnreadableFileIsReportedAndNeverEmptied) {
#ifdef _WIN32
  GTEST_SKIP() << "needs POSIX users";
#else
  DirTemp d;
  const std::string contenido(65000, 'z');
  ayuda::escribir_archivo(d / "datos.dat", contenido);
  chmod((d / "datos.dat").c_str(), 0200);  // write only
  int tubo[2];
  ASSERT_EQ(pipe(tubo), 0);
  pid_t pid = fork();
  if (pid == 0) {
    // Permission bits do not stop root: it drops to an ordinary user first.
    if (!ayuda::como_usuario_comun()) _exit(3);
    dup2(tubo[1], 2);
    rel_fd *f = rel_decl((d / "datos.dat").c_str(), 1000, 65);
    int r = rel_init(f);
    rel_finit(f);
    _exit(r);
  }
  close(tubo[1]);
  char mensaje[256] = {};
  ssize_t n = read(tubo[0], mensaje, sizeof mensaje - 1);
  close(tubo[0]);
  int estado = 0;
  waitpid(pid, &estado, 0);
  ASSERT_TRUE(WIFEXITED(estado));
  EXPECT_EQ(WEXITSTATUS(estado), 0);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(mensaje), "rel_init():Error al intentar abrir archivo " + (d / "datos.dat") + "\n");
  chmod((d / "datos.dat").c_str(), 0600);  // so that a test run as an ordinary user may read it back
  EXPECT_TRUE(mismo_archivo(d / "datos.dat", contenido));
#endif
}

TEST(RelLeer, RefusesOutOfRangeSlotsSilently) {
  DirTemp d;
  Abierto a(d / "datos.dat");
  ASSERT_EQ(rel_init(a.f), 1);
  CaptureStderr();
  EXPECT_EQ(rel_leer(a.f, -1), 0);
  // Valid slots run from 0 to maxreg - 1, so 1000 is the first one refused and 999 the last
  // accepted.
  EXPECT_EQ(rel_leer(a.f, 1000), 0);
  EXPECT_EQ(rel_grabar(a.f, 1000), 0);
  EXPECT_EQ(rel_leer(a.f, 999), 1);
  EXPECT_EQ(GetCapturedStderr(), "");
}

TEST(RelLeer, ReadsRightAfterWritesAndWritesRightAfterReads) {
  DirTemp d;
  std::string contenido;
  for (int i = 0; i < 10; i++) contenido += std::string(65, static_cast<char>('a' + i));
  ayuda::escribir_archivo(d / "f.dat", contenido);
  Abierto a(d / "f.dat", 10, 65);
  ASSERT_EQ(rel_init(a.f), 1);
  std::memset(a.f->buffer, 'X', 65);
  ASSERT_EQ(rel_grabar(a.f, 5), 1);  // the stream now stands at slot 6
  // Slot 6 is where the stream already stands, but C requires a flush or a positioning call
  // between writing and reading on one stream. Skipping the seek as needless would break this
  // step.
  ASSERT_EQ(rel_leer(a.f, 6), 1);
  EXPECT_EQ(std::string(a.f->buffer), std::string(65, 'g'));
  std::memset(a.f->buffer, 'Y', 65);
  ASSERT_EQ(rel_grabar(a.f, 7), 1);  // written right after the read of slot 6
  ASSERT_EQ(rel_leer(a.f, 5), 1);
  EXPECT_EQ(std::string(a.f->buffer), std::string(65, 'X'));
  ASSERT_EQ(rel_leer(a.f, 7), 1);
  EXPECT_EQ(std::string(a.f->buffer), std::string(65, 'Y'));
  ASSERT_EQ(rel_leer(a.f, 8), 1);
  EXPECT_EQ(std::string(a.f->buffer), std::string(65, 'i'));
  rel_finit(a.f);
  a.f = nullptr;
  std::string esperado = contenido;
  // Slots 5 and 7 start at bytes 325 and 455; the other eight must keep their letters.
  esperado.replace(5 * 65, 65, std::string(65, 'X'));
  esperado.replace(7 * 65, 65, std::string(65, 'Y'));
  EXPECT_TRUE(mismo_archivo(d / "f.dat", esperado, campos_rel()));
}

// A listing's descriptor reads every slot in order (through blocks) and
// cannot write; a second listing may hold the file at the same time.
TEST(RelInitLectura, ReadsEverySlotInOrderAndRefusesWrites) {
  DirTemp d;
  std::string contenido;
  // The fill character repeats every 64 slots, or 4160 bytes, so neighbouring slots differ and a
  // block taken from the wrong place shows up.
  for (int i = 0; i < 1000; i++) contenido += std::string(65, static_cast<char>('0' + i % 64));
  ayuda::escribir_archivo(d / "datos.dat", contenido);
  Abierto a(d / "datos.dat");
  Abierto b(d / "datos.dat");
  ASSERT_EQ(rel_initlectura(a.f), 1);
  ASSERT_EQ(rel_initlectura(b.f), 1);
  std::string leido;
  int leidos = 0;
  // The loop ends when slot 1000 is refused, which is why the count must come to 1000.
  while (rel_leer(a.f, leidos)) {
    leido += std::string(a.f->buffer, 65);
    leidos++;
  }
  EXPECT_EQ(leidos, 1000);
  EXPECT_EQ(leido, contenido);
  CaptureStderr();
  // Slot 3 is in range, so this refusal comes from the read-only opening and is reported, unlike
  // an out-of-range slot.
  EXPECT_EQ(rel_grabar(a.f, 3), 0);
  EXPECT_EQ(GetCapturedStderr(), "rel_grabar():Error al intentar grabar registro 3 en " + (d / "datos.dat") + "\n");
  EXPECT_TRUE(mismo_archivo(d / "datos.dat", contenido));
}

// A file held by one descriptor is refused to another, with the busy line,
// and never changed; once released it opens.
// Openings for change hold no lock a person's typing could keep: two of
// them coexist, and a listing opens beside them. Only a confirmation (the
// slots' lock, for one read and write) keeps a listing out, for 2 seconds at
// most, after which it is refused as busy.
TEST(RelInit, OnlyAConfirmationKeepsAListingOut) {
  DirTemp d;
  Abierto a(d / "datos.dat");
  ASSERT_EQ(rel_init(a.f), 1);
  const std::string antes = leer_archivo(d / "datos.dat");
  {
    Abierto b(d / "datos.dat");
    EXPECT_EQ(rel_init(b.f), 1);
    Abierto c(d / "datos.dat");
    EXPECT_EQ(rel_initlectura(c.f), 1);
  }
  Falla falla;
  ASSERT_EQ(ranuras_bloquear(a.f->fp, &falla), 1);
  Abierto b(d / "datos.dat");
  CaptureStderr();
  EXPECT_EQ(rel_initlectura(b.f), 0);
  EXPECT_EQ(GetCapturedStderr(), "rel_init():Archivo " + (d / "datos.dat") + " esta en uso por otro programa\n");
  EXPECT_EQ(b.f->fp, nullptr);
  EXPECT_TRUE(rel_en_uso());
  ranuras_soltar(a.f->fp);
  EXPECT_EQ(rel_initlectura(b.f), 1);
  EXPECT_FALSE(rel_en_uso());
  EXPECT_TRUE(mismo_archivo(d / "datos.dat", antes));
}

#ifndef _WIN32
// A creation while another process has the file open for change is refused
// and writes nothing (within one process the descriptor's own lock covers it).
TEST(RelCrear, AFileHeldByAnotherProcessIsBusy) {
  DirTemp d;
  ayuda::escribir_archivo(d / "datos.dat", std::string(65000, 'v'));
  int listo[2], fin[2];
  ASSERT_EQ(pipe(listo), 0);
  ASSERT_EQ(pipe(fin), 0);
  pid_t pid = fork();
  if (pid == 0) {
    rel_fd *f = rel_decl((d / "datos.dat").c_str(), 1000, 65);
    char c = rel_init(f) ? 'S' : 'N';
    if (write(listo[1], &c, 1) != 1) _exit(2);
    if (read(fin[0], &c, 1) < 0) _exit(2);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(listo[0], &c, 1), 1);
  ASSERT_EQ(c, 'S');
  Abierto b(d / "datos.dat");
  CaptureStderr();
  EXPECT_EQ(rel_crear(b.f), 0);
  EXPECT_EQ(GetCapturedStderr(), "rel_crear():Archivo " + (d / "datos.dat") + " esta en uso por otro programa\n");
  EXPECT_EQ(b.f->fp, nullptr);
  EXPECT_EQ(write(fin[1], "x", 1), 1);
  int estado = 0;
  waitpid(pid, &estado, 0);
  EXPECT_TRUE(mismo_archivo(d / "datos.dat", std::string(65000, 'v')));
  std::size_t entradas = 0;
  for (const auto &e : std::filesystem::directory_iterator(d.ruta())) {
    (void)e;
    entradas++;
  }
  EXPECT_EQ(entradas, 1u);
}
#endif

TEST(RelCrear, OnAFreshDescriptorMakesItsBufferAndWritesEverySlot) {
  DirTemp d;
  // The old file is longer than the new one, so leftover bytes past 65000 would be noticed.
  ayuda::escribir_archivo(d / "datos.dat", std::string(70000, 'q'));
  Abierto a(d / "datos.dat");
  ASSERT_EQ(rel_crear(a.f), 1);
  ASSERT_NE(a.f->buffer, nullptr);
  ASSERT_NE(a.f->fp, nullptr);
  EXPECT_TRUE(mismo_archivo(d / "datos.dat", std::string(65000, '\0')));
  a.f->buffer[0] = '1';
  EXPECT_EQ(rel_grabar(a.f, 3), 1);
  // The file is read next by another route while the descriptor is still open, so the slot has to
  // be settled first. Slot 3 starts at byte 195.
  EXPECT_EQ(rel_asentar(a.f, 3), 1);
  EXPECT_EQ(leer_archivo(d / "datos.dat")[3 * 65], '1');
}

TEST(RelLimpiar, ZeroesTheWholeBufferIncludingTheExtraByte) {
  DirTemp d;
  Abierto a(d / "x.dat", 3, 4);
  // No file is opened here, so the buffer has to be requested explicitly: 4 bytes for the slot and
  // one more.
  ASSERT_EQ(rel_nuevobuffer(a.f), 1);
  std::memset(a.f->buffer, 'k', 5);
  ASSERT_EQ(rel_limpiar(a.f), 1);
  // The explicit length matters: without it the string would stop at the first zero and the other
  // four bytes would go unchecked.
  EXPECT_EQ(std::string(a.f->buffer, 5), std::string(5, '\0'));
}

}  // namespace
