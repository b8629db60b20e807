// clientes_relativo run as a whole: a fresh folder, a scripted standard input,
// and exact comparison of standard output, standard error, exit status and the
// bytes of datos.dat.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "ayuda.h"
#include "imagenes.h"
#include "pantallas.h"

using namespace ayuda;
using namespace ayuda::pantallas;

namespace {

// Every test gets a folder of its own, and successive calls to correr within one test work on the
// same datos.dat, so a later run sees what an earlier one left.
struct Sesion : testing::Test {
  DirTemp dir;
  Resultado correr(const std::string &entrada, const Opciones &op = {}) {
    return ejecutar(kRel, dir.ruta(), entrada, op);
  }
  std::string datos() { return leer_archivo(dir / "datos.dat"); }
  void poner(const std::string &bytes) { escribir_archivo(dir / "datos.dat", bytes); }
};

TEST_F(Sesion, ListingWithoutAFileCreatesItAndShowsOnlyTheHeader) {
  Resultado r = correr("4\n99\n");
  // The menu text comes once per option read: before the 4 and again before the 99.
  EXPECT_EQ(r.salida, kElegidoRel + kCabeceraRel + kElegidoRel);
  EXPECT_EQ(r.errores, "");
  EXPECT_EQ(r.estado, 0);
  EXPECT_TRUE(mismo_archivo(dir / "datos.dat", vacio_rel()));
}

TEST_F(Sesion, CreationAsksAndRebuildsOnlyOnYes) {
  // An occupied slot makes a rebuild visible, since the bytes would otherwise be the same after N
  // as after a yes.
  poner(en(vacio_rel(), 3, slot_rel('1', "Perez", "Juan", 5)));
  Resultado no = correr("1\nN\n99\n");
  EXPECT_EQ(no.salida, kElegidoRel + kGenera + kElegidoRel);
  EXPECT_TRUE(mismo_archivo(dir / "datos.dat", en(vacio_rel(), 3, slot_rel('1', "Perez", "Juan", 5))));
  // The lower-case s counts as a yes too, and the slot filled above must be gone afterwards.
  Resultado si = correr("1\ns\n99\n");
  EXPECT_EQ(si.salida, kElegidoRel + kGenera + "Archivo datos.dat Generado Ok\n" + kElegidoRel);
  EXPECT_EQ(si.errores, "");
  EXPECT_TRUE(mismo_archivo(dir / "datos.dat", vacio_rel()));
}

TEST_F(Sesion, EntryChangeAndListingGiveTheSlotImagesAndLines) {
  // Slot 12 is filled twice. The second time its stored record is shown first and then replaced by
  // code 8, Abd, Deg. Slot 999 is the last one and takes the highest code, 9999, with names
  // holding bytes above 127.
  Resultado r = correr(
      "2\n12\n7\nAbc\nDef\nS\n"
      "999\n9999\n\xD1u\xF1oz\nJos\xE9\nS\n"
      "12\n8\nAbd\nDeg\nS\n-1\n4\n99\n");
  // A listed line has the slot in 4 columns, the code in 4 and both names padded to 30 bytes: Abd
  // takes 27 spaces, and the five bytes of the other surname take 25. Free slots give no line.
  EXPECT_EQ(r.salida, kElegidoRel + kPos + kAltaRel + kCambiaPos + kPos + kAltaRel + kCambiaPos + kPos +
                          "Posicion ya ocupada!\n" + mostrado_rel(7, "Abc", "Def") + kAltaRel + kCambiaPos + kPos +
                          kElegidoRel + kCabeceraRel + "  12    8 Abd" + std::string(27, ' ') + " Deg" +
                          std::string(27, ' ') + "\n" + " 999 9999 \xD1u\xF1oz" + std::string(25, ' ') + " Jos\xE9" +
                          std::string(26, ' ') + "\n" + kElegidoRel);
  EXPECT_EQ(r.errores, "");
  std::string esperado = en(vacio_rel(), 12, slot_rel('1', "Abd", "Deg", 8));
  esperado = en(esperado, 999, slot_rel('1', "\xD1u\xF1oz", "Jos\xE9", 9999));
  EXPECT_TRUE(mismo_archivo(dir / "datos.dat", esperado));
  // A slot has 65 bytes with the code in its last four, lowest byte first: 9999 is 0x270F, stored
  // as 0F 27 00 00. The explicit length 4 is needed because the expected bytes contain zeros,
  // where a plain literal would end.
  EXPECT_EQ(datos().substr(999 * 65 + 61, 4), std::string("\x0F\x27\x00\x00", 4));
}

TEST_F(Sesion, SlotNumbersOutOfRangeAreReportedAndLettersAddressSlotZero) {
  // The slot question takes -1 as the way out, but -5 is an error. The letters xyz are accepted as
  // slot 0, so the entry questions follow; code 0 then gets the entry refused and the file stays
  // empty.
  Resultado r = correr("2\n1000\n-5\nxyz\n0\nA\nB\n-1\n99\n");
  EXPECT_EQ(r.salida, kElegidoRel + kPos + "1000 es una posicion no valida (0 - 1000)\n" + kPos +
                          "-5 es una posicion no valida (0 - 1000)\n" + kPos + kAltaRel +
                          "Codigo debe ser un numero entre 1 y 9999\n" + kPos + kElegidoRel);
  EXPECT_TRUE(mismo_archivo(dir / "datos.dat", vacio_rel()));
}

TEST_F(Sesion, ValidationRefusesWithOneMessageAndWritesNothing) {
  // All three answers are read before any is checked, so the names must be in the script even when
  // the code is bad. The checks go code, surname, name, and the first failure alone is reported:
  // three empty answers give just the code message. Names made of spaces pass and reach the
  // question, where N drops them.
  Resultado r = correr(
      "2\n1\n0\nA\nB\n"
      "1\n-4\nA\nB\n"
      "1\n\n\n\n"
      "1\n3\n\n\n"
      "1\n3\nA\n\n"
      "1\n3\n   \n \nN\n-1\n99\n");
  const std::string codigo = "Codigo debe ser un numero entre 1 y 9999\n";
  EXPECT_EQ(r.salida, kElegidoRel + kPos + kAltaRel + codigo + kPos + kAltaRel + codigo + kPos + kAltaRel + codigo +
                          kPos + kAltaRel + "Debe ingresar Apellido\n" + kPos + kAltaRel + "Debe ingresar Nombre\n" +
                          kPos + kAltaRel + kCambiaPos + kPos + kElegidoRel);
  EXPECT_TRUE(mismo_archivo(dir / "datos.dat", vacio_rel()));
}

TEST_F(Sesion, LongNamesAreCutToTwentyNineCharacters) {
  const std::string largo(40, 'L');
  // The code is cut to four characters, so 12345 is stored as 1234. The rest of an overlong line
  // is discarded; otherwise the 5 would be taken as the surname.
  correr("2\n4\n12345\n" + largo + "\n" + largo + "\nS\n-1\n99\n");
  EXPECT_TRUE(mismo_archivo(dir / "datos.dat",
                            en(vacio_rel(), 4, slot_rel('1', std::string(29, 'L'), std::string(29, 'L'), 1234))));
}

TEST_F(Sesion, DeletionChangesOnlyTheStateByte) {
  std::string antes = en(vacio_rel(), 3, slot_rel('1', "Perez", "Juan", 5));
  antes[3 * 65 + 20] = 'q';  // bytes after the text are kept as they are
  // Slot 8 holds a full record marked '0'. It must be refused just like slot 7, which was never
  // filled, because the state byte decides and not the text.
  antes = en(antes, 8, slot_rel('0', "Viejo", "Dato", 9));
  poner(antes);
  // Slot 3 is refused with N, then deleted with S. The entry option then treats it as free, asking
  // for new data without showing the old record, and the last N leaves the deleted bytes in place.
  Resultado r = correr("3\n8\n7\n3\nN\n3\nS\n-1\n2\n3\n1\nX\nY\nN\n-1\n99\n");
  EXPECT_EQ(r.salida, kElegidoRel + kPos + "8 es una posicion no ocupada\n" + kPos + "7 es una posicion no ocupada\n" +
                          kPos + mostrado_rel(5, "Perez", "Juan") + kBorraPos + kPos +
                          mostrado_rel(5, "Perez", "Juan") + kBorraPos + kPos + kElegidoRel + kPos + kAltaRel +
                          kCambiaPos + kPos + kElegidoRel);
  std::string despues = antes;
  despues[3 * 65] = '0';
  EXPECT_TRUE(mismo_archivo(dir / "datos.dat", despues));
}

TEST_F(Sesion, AFileOfTheWrongSizeIsReportedAndLeftAlone) {
  // One slot short of the 1000 that the program expects.
  const std::string corto(999 * 65, 'x');
  poner(corto);
  Resultado r = correr("4\n2\n5\n-1\n99\n");
  const std::string mensaje = "rel_init():Error de tama\xF1o en archivo datos.dat 999 registros vs 1000 registros\n";
  // The listing and the entry option report the file once apiece. Slot 5, typed after the failure,
  // just brings the slot question back, without a third message.
  EXPECT_EQ(r.salida, kElegidoRel + kCabeceraRel + kElegidoRel + kPos + kPos + kElegidoRel);
  EXPECT_EQ(r.errores, mensaje + mensaje);
  EXPECT_TRUE(mismo_archivo(dir / "datos.dat", corto));
}

// Run as an ordinary user: a file that cannot be read is never emptied, and
// one that can be read but not written is reported as such when a change
// would need it.
TEST_F(Sesion, AFileThatCannotBeReadOrWrittenIsNeverEmptied) {
  SOLO_POSIX();
  // 1000 slots of 65 bytes, the right size, so that the permissions are the sole reason for a
  // refusal.
  const std::string contenido(65000, 'z');
  const struct {
    unsigned modo;
    std::string guion, salida, errores;
  } casos[] = {
      {0200, "4\n99\n", kElegidoRel + kCabeceraRel + kElegidoRel,
       "rel_init():Error al intentar abrir archivo datos.dat\n"},
      {0444, "2\n-1\n99\n", kElegidoRel + kPos + kElegidoRel,
       "rel_init():Error al intentar abrir archivo datos.dat para grabar\n"},
  };
  for (const auto &caso : casos) {
    poner(contenido);
    chmod((dir / "datos.dat").c_str(), caso.modo);
    Opciones op;
    // Root passes over permission bits, so with its privileges both files would open and the cases
    // would prove nothing.
    op.sin_privilegios = true;
    Resultado r = correr(caso.guion, op);
    // The mode is printed in decimal on a failure: 128 stands for 0200 and 292 for 0444.
    EXPECT_EQ(r.salida, caso.salida) << caso.modo;
    EXPECT_EQ(r.errores, caso.errores) << caso.modo;
    EXPECT_EQ(r.estado, 0);
    chmod((dir / "datos.dat").c_str(), 0600);  // so that a test run as an ordinary user may read it back
    EXPECT_TRUE(mismo_archivo(dir / "datos.dat", contenido));
  }
}

TEST_F(Sesion, FilePipeAndCarriageReturnScriptsGiveTheSameSession) {
  const std::string guion = "2\n5\n77\nGomez\nAna\nS\n-1\n3\n5\nS\n-1\n4\n99\n";
  Resultado archivo = correr(guion);
  std::string tras_archivo = datos();
  // Without this removal the first run's file would satisfy the comparison below even if the
  // second run wrote nothing.
  std::remove((dir / "datos.dat").c_str());
  Opciones tuberia;
  tuberia.entrada = Entrada::tuberia;
  Resultado tubo = correr(guion, tuberia);
  EXPECT_EQ(tubo.salida, archivo.salida);
  EXPECT_TRUE(mismo_archivo(dir / "datos.dat", tras_archivo));
  std::remove((dir / "datos.dat").c_str());
  std::string crlf;
  for (char c : guion) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  Resultado windows = correr(crlf);
  EXPECT_EQ(windows.salida, archivo.salida);
  EXPECT_TRUE(mismo_archivo(dir / "datos.dat", tras_archivo));
  // The three runs could agree on a wrong result, so the bytes are also checked against a built
  // image: the deleted slot is marked '0' and keeps its names and code.
  std::string esperado = en(vacio_rel(), 5, slot_rel('0', "Gomez", "Ana", 77));
  EXPECT_EQ(tras_archivo, esperado);
}

TEST_F(Sesion, EndOfInputEndsTheProgramAndWritesNothingUnconfirmed) {
  const struct {
    const char *guion;
    const char *por_que;
  } casos[] = {{"", "nothing at all"},
               {"2\n5\n7\nAbc\nDef\n", "before the confirmation"},
               {"2\n5\n7\nAb", "in the middle of a name"},
               {"1\n", "at the creation question"},
               {"3\n5\n", "at the deletion question"},
               {"4", "a last menu line without line feed"}};
  for (const auto &caso : casos) {
    DirTemp d;
    // The scripts that name a slot use this occupied one, so a change or deletion made without its
    // confirmation would show in the bytes.
    escribir_archivo(d / "datos.dat", en(vacio_rel(), 5, slot_rel('1', "Perez", "Juan", 5)));
    Resultado r = ejecutar(kRel, d.ruta(), caso.guion);
    EXPECT_EQ(r.estado, 0) << caso.por_que;
    EXPECT_TRUE(mismo_archivo(d / "datos.dat", en(vacio_rel(), 5, slot_rel('1', "Perez", "Juan", 5)))) << caso.por_que;
  }
  // The fixture's own folder has no datos.dat yet. The 4 is still obeyed without its line feed,
  // and the second menu text is printed before the end of input is noticed.
  Resultado r = correr("4");
  EXPECT_EQ(r.salida, kElegidoRel + kCabeceraRel + kElegidoRel);
}

}  // namespace

namespace {

// Bytes 10, 13 and 26 inside a slot are data like any other: listed as they
// are, and kept by a deletion, on every platform.
TEST_F(Sesion, LineFeedCarriageReturnAndControlZInSlotsAreKept) {
  // The literal is split because a hex escape takes every hex digit that follows: joined, the B
  // would become part of it.
  const std::string raro = "A\n\r\x1A" "B";
  // The codes carry the same bytes into the binary number: 26 is 0x1A, and the 10 of the next slot
  // is a line feed.
  std::string antes = en(vacio_rel(), 3, slot_rel('1', raro, "\x1A", 26));
  antes = en(antes, 4, slot_rel('1', "\r\n", "Z", 10));
  poner(antes);
  Resultado r = correr("4\n3\n4\nS\n-1\n99\n");
  // Control bytes count as one column in the padding: five bytes and 25 spaces, one and 29, two
  // and 28.
  EXPECT_EQ(r.salida, kElegidoRel + kCabeceraRel + "   3   26 " + raro + std::string(25, ' ') + " \x1A" +
                          std::string(29, ' ') + "\n" + "   4   10 \r\n" + std::string(28, ' ') + " Z" +
                          std::string(29, ' ') + "\n" + kElegidoRel + kPos + mostrado_rel(10, "\r\n", "Z") + kBorraPos +
                          kPos + kElegidoRel);
  std::string despues = antes;
  despues[4 * 65] = '0';
  EXPECT_TRUE(mismo_archivo(dir / "datos.dat", despues));
}

}  // namespace

namespace {

// Every operation gives back its descriptor, stream and buffer: 2,000 rounds of
// each, with at most 16 files open at once, work as the first round did.
TEST_F(Sesion, TwoThousandRoundsOfEveryOperationWithSixteenFilesAtMost) {
  SOLO_POSIX();
  const int veces = 2000;
  // Starting with a rebuild makes the rounds alike: slot 5 is empty again at the entry, and the
  // listing at the end shows just the header because the record has been deleted by then.
  const std::string vuelta = "1\nS\n2\n5\n7\nA\nB\nS\n-1\n3\n5\nS\n-1\n4\n";
  Resultado r = ejecutar_vueltas(kRel, dir.ruta(), vuelta, veces, 16);
  comparar_vueltas(r.salida, "",
                   kElegidoRel + kGenera + "Archivo datos.dat Generado Ok\n" + kElegidoRel + kPos + kAltaRel +
                       kCambiaPos + kPos + kElegidoRel + kPos + mostrado_rel(7, "A", "B") + kBorraPos + kPos +
                       kElegidoRel + kCabeceraRel,
                   veces, kElegidoRel);
  EXPECT_EQ(r.errores, "");
  EXPECT_EQ(r.estado, 0);
  // The last round's deletion leaves its record in slot 5, marked as free.
  EXPECT_TRUE(mismo_archivo(dir / "datos.dat", en(vacio_rel(), 5, slot_rel('0', "A", "B", 7))));
}

}  // namespace
