// The slot-file layer's promises to its callers, through ranuras.h alone: a
// slot written to a file being written whole reads back before the writing
// ends, wherever its bytes wait, and a slot that is not wholly within the kept
// size is never read.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ayuda.h"
#include "ranuras.h"

using ayuda::DirTemp;
using ayuda::escribir_archivo;
using ayuda::leer_archivo;

namespace {

constexpr int kLargo = 69;  // a slot of datos2.dat: not a divisor of a block

// Slot k of the images below: its number spelt out, then a letter of its own.
std::string ranura(int k, char relleno) {
  std::string s = std::to_string(k) + ":";
  return s + std::string(static_cast<std::size_t>(kLargo) - s.size(), relleno);
}

std::string leida(std::FILE *fp, long long pos) {
  char slot[kLargo];
  if (ranuras_leer(fp, pos, kLargo, slot) != 1) return "(not read)";
  return std::string(slot, kLargo);
}

// Slots appended one by one to a new file, each read back at once and all
// read back again (those sent out in blocks and those still waiting), then
// slots rewritten on both sides of the last block boundary: every read gives
// what was last written, and the file that takes the name holds the same.
TEST(Contrato, ASlotWrittenToANewFileReadsBackBeforeTheWritingEnds) {
  DirTemp d;
  escribir_archivo(d / "f.dat", "viejo");
  Falla falla;
  std::FILE *fp = ranuras_nuevo((d / "f.dat").c_str(), Contenido::ranuras, true, &falla);
  ASSERT_NE(fp, nullptr);
  const int n = 200;  // 13,800 bytes: three blocks and more
  std::string imagen;
  for (int k = 0; k < n; k++) {
    const std::string s = ranura(k, static_cast<char>('a' + k % 26));
    ASSERT_EQ(ranuras_grabar(fp, k, kLargo, s.data()), 1) << k;
    EXPECT_EQ(leida(fp, k), s) << k;
    imagen += s;
  }
  for (int k = 0; k < n; k++) EXPECT_EQ(leida(fp, k), imagen.substr(static_cast<std::size_t>(k) * kLargo, kLargo)) << k;
  for (int k : {0, 59, 60, n - 2, n - 1}) {
    const std::string s = ranura(k, '#');
    ASSERT_EQ(ranuras_grabar(fp, k, kLargo, s.data()), 1) << k;
    imagen.replace(static_cast<std::size_t>(k) * kLargo, kLargo, s);
    EXPECT_EQ(leida(fp, k), s) << k;
  }
  // The next slot, never written, is past the size.
  EXPECT_EQ(leida(fp, n), "(not read)");
  EXPECT_EQ(leer_archivo(d / "f.dat"), "viejo");  // nothing is replaced before the end
  ASSERT_EQ(ranuras_terminar(fp, true), 1);
  EXPECT_EQ(leer_archivo(d / "f.dat"), imagen);
}

#ifndef _WIN32
// Appends bytes to a file as a program that takes no lock would.
void anadir(const std::string &ruta, const std::string &bytes) {
  std::FILE *f = std::fopen(ruta.c_str(), "ab");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  EXPECT_EQ(std::fclose(f), 0);
}
#endif

// A file of three slots and a part of a fourth: the three read, in order (from
// a block) and alone; the cut slot and those after it do not, whether the file
// is open for reading or for change. Once the file has grown behind the
// layer's back (where the lock does not keep other writers out) by the rest
// of the cut slot and one more, a file open for reading keeps the size it was
// opened with, and one open for change, whose size follows what its reads
// find, reads the two slots now whole.
TEST(Contrato, ASlotPastTheKeptSizeIsNotRead) {
  const std::string cuatro = ranura(0, 'a') + ranura(1, 'b') + ranura(2, 'c') + ranura(3, 'd');
  const std::string imagen = cuatro.substr(0, 3 * kLargo + 40);
  for (Acceso acceso : {Acceso::leer, Acceso::cambiar}) {
    SCOPED_TRACE(acceso == Acceso::leer ? "open for reading" : "open for change");
    DirTemp d;
    escribir_archivo(d / "f.dat", imagen);
    Falla falla;
    std::FILE *fp = ranuras_abrir((d / "f.dat").c_str(), acceso, &falla);
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(ranuras_tamanio(fp), static_cast<long long>(imagen.size()));
    for (int k = 0; k < 3; k++) EXPECT_EQ(leida(fp, k), imagen.substr(static_cast<std::size_t>(k) * kLargo, kLargo));
    EXPECT_EQ(leida(fp, 3), "(not read)");
    EXPECT_EQ(leida(fp, 4), "(not read)");
    EXPECT_EQ(leida(fp, 1LL << 40), "(not read)");
    EXPECT_EQ(leida(fp, 2), ranura(2, 'c'));  // a jump back, read alone
    EXPECT_EQ(leida(fp, 3), "(not read)");
#ifndef _WIN32
    anadir(d / "f.dat", cuatro.substr(imagen.size()) + ranura(4, 'e'));
    if (acceso == Acceso::leer) {
      EXPECT_EQ(leida(fp, 3), "(not read)");
      EXPECT_EQ(leida(fp, 4), "(not read)");
    } else {
      EXPECT_EQ(leida(fp, 3), ranura(3, 'd'));
      EXPECT_EQ(leida(fp, 4), ranura(4, 'e'));
    }
    EXPECT_EQ(leida(fp, 5), "(not read)");
#endif
    EXPECT_EQ(ranuras_cerrar(fp), 1);
  }
}

}  // namespace
