// registro_generico run as a whole: the definition dialogue and datos3.def,
// the records of datos3.dat, entry, change and deletion, the HTML listing, and
// definitions edited by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ayuda.h"
#include "imagenes.h"
#include "pantallas.h"

using namespace ayuda;
using namespace ayuda::pantallas;

namespace {

// Each test gets its own folder, and the program is run inside it with the whole session as its
// input. Each call of correr is a new run, so only the files in dir carry over from one call to
// the next.
struct Generico : testing::Test {
  DirTemp dir;
  Resultado correr(const std::string &entrada, const Opciones &o = {}) {
    return ejecutar(kGen, dir.ruta(), entrada, o);
  }
  std::string archivo(const std::string &n) { return leer_archivo(dir / n); }
  void poner(const std::string &n, const std::string &bytes) { escribir_archivo(dir / n, bytes); }
  // Puts a matching pair of files in place: kDef gives one status byte, ten for Nombre and three
  // for Edad, so datos must be built of 14-byte slots.
  void layout(const std::string &datos) {
    poner("datos3.def", kDef);
    poner("datos3.dat", datos);
  }
};

TEST_F(Generico, WithoutADefinitionEveryRecordOperationRefuses) {
  // Options 2, 3 and 4 are entry, deletion and listing. Each must print the same refusal and
  // return to the menu, and none may leave a file behind.
  Resultado r = correr("2\n3\n4\n99\n");
  EXPECT_EQ(r.salida, kSinDef + op_gen(kNoPuedo) + op_gen(kNoPuedo) + op_gen(kNoPuedo) + kMenuGen);
  EXPECT_EQ(r.estado, 0);
  EXPECT_FALSE(existe(dir / "datos3.html"));
  EXPECT_FALSE(existe(dir / "datos3.dat"));
}

TEST_F(Generico, IncompleteDefinitionsDoNotLoad) {
  // The status entry alone counts as incomplete too, since a layout needs at least one field after
  // it.
  for (const char *def : {"", "est\t1\n"}) {
    poner("datos3.def", def);
    Resultado r = correr("4\n99\n");
    EXPECT_EQ(r.salida, kIncompleta + op_gen(kNoPuedo) + kMenuGen) << def;
  }
}

TEST_F(Generico, TheDefinitionDialogueWritesTheFilesAndLoadsAtOnce) {
  // The empty name is refused and asked again. The tab inside the next name becomes a blank,
  // because a tab separates name from length in datos3.def. The lengths 0, -5 and x are each asked
  // again until 30 is given; -1 as a name ends the dialogue. The entry that follows needs no
  // restart.
  Resultado r = correr("1\nS\n\nNom\tbre\n0\n-5\nx\n30\nEdad\n3\n-1\n2\n2\nAnabel\n42\nS\n-1\n99\n");
  EXPECT_EQ(r.salida,
            kSinDef +
                op_gen(kGeneraGen + kCampo + "Todo Campo debe tener -al menos- 1 caracter\n" + kCampo + kLongitud +
                       kLongitud + kLongitud + kLongitud + kCampo + kLongitud + kCampo + kCargada) +
                op_gen(kPos + "Nom bre:Edad:" + kCambiaPos + kPos) + kMenuGen);
  EXPECT_TRUE(mismo_archivo(dir / "datos3.def", "est\t1\nNom bre\t30\nEdad\t3\n"));
  // A record takes 1 + 30 + 3 = 34 bytes, so slot 2 starts at byte 68. Its contents are the
  // status, six letters padded with 24 blanks to fill 30, and 42 padded to three.
  std::string datos = vacio_gen(1000, 34);
  ASSERT_EQ(datos.size(), 34000u);
  datos.replace(68, 34, "1Anabel" + std::string(24, ' ') + "42 ");
  EXPECT_TRUE(mismo_archivo(dir / "datos3.dat", datos));
}

TEST_F(Generico, NoFieldLeavesAnEmptyDefinitionAndTheDataAlone) {
  layout(en(vacio_gen(), 1, slot_gen('1', "Ana", "30")));
  // Here -1 is the first name given, so the dialogue ends with no field. The old layout is gone
  // both from the file and from memory: the entry asked for next is refused in the same run.
  Resultado r = correr("1\nS\n-1\n2\n99\n");
  EXPECT_EQ(r.salida, kCargada +
                          op_gen(kGeneraGen + kCampo + "No ha definido ningun campo, el sistema no puede trabajar\n") +
                          op_gen(kNoPuedo) + kMenuGen);
  EXPECT_TRUE(mismo_archivo(dir / "datos3.def", ""));
  EXPECT_TRUE(mismo_archivo(dir / "datos3.dat", en(vacio_gen(), 1, slot_gen('1', "Ana", "30")), campos_gen(kDef)));
  // This run starts from the empty definition just written, hence the incomplete message.
  // Answering N shows the question and nothing more.
  Resultado declinado = correr("1\nN\n99\n");
  EXPECT_EQ(declinado.salida, kIncompleta + op_gen(kGeneraGen) + kMenuGen);
}

TEST_F(Generico, DecliningTheDefinitionChangesNothingAndStaysLoaded) {
  layout(vacio_gen());
  // The answer si is not S and so counts as a refusal. The entry prompt that follows proves that
  // the layout read at the start is still in use.
  Resultado r = correr("1\nsi\n2\n-1\n99\n");
  EXPECT_EQ(r.salida, kCargada + op_gen(kGeneraGen) + op_gen(kPos) + kMenuGen);
  EXPECT_TRUE(mismo_archivo(dir / "datos3.def", kDef));
}

TEST_F(Generico, TheWorkedEntryExample) {
  layout(en(vacio_gen(), 5, slot_gen('1', "Ana", "30")));
  // Slot 5 is occupied, so its old values are shown, blanks included, before the new ones are
  // asked. The new record replaces all 14 bytes: Beatriz is padded to ten and leaves nothing of
  // the old name.
  Resultado r = correr("2\n5\nBeatriz\n41\nS\n-1\n99\n");
  EXPECT_EQ(r.salida,
            kCargada +
                op_gen(kPos + "Posicion ya ocupada!\nNombre: Ana       \nEdad: 30 \nNombre:Edad:" + kCambiaPos + kPos) +
                kMenuGen);
  EXPECT_TRUE(mismo_archivo(dir / "datos3.dat", en(vacio_gen(), 5, slot_gen('1', "Beatriz", "41"))));
}

TEST_F(Generico, EntryTruncatesReportsEveryEmptyFieldAndChecksTheRange) {
  layout(vacio_gen());
  // After the two positions out of range come three blank lines: the position, which is let
  // through to the field prompts, and both fields, which are reported together after the last one
  // is read. Maximiliano has 11 letters and is cut to ten, 12345 to 123. Slot 7 is filled in but
  // answered N, so only slot 999 changes.
  Resultado r = correr("2\n1000\n-2\n\n\n\n999\nMaximiliano\n12345\nS\n7\nAna\n30\nN\n-1\n99\n");
  EXPECT_EQ(r.salida, kCargada +
                          op_gen(kPos + "1000 es una posicion no valida (0 - 999)\n" + kPos +
                                 "-2 es una posicion no valida (0 - 999)\n" + kPos + "Nombre:Edad:" +
                                 "Debe Ingresar al menos 1 caracteres para Nombre\n"
                                 "Debe Ingresar al menos 1 caracteres para Edad\n" +
                                 kPos +
                                 "Nombre:tipear(): [Maximiliano]\nson demasiados caracteres, seran truncados "
                                 "a 10 caracteres\nEdad:tipear(): [12345]\nson demasiados caracteres, "
                                 "seran truncados a 3 caracteres\n" +
                                 kCambiaPos + kPos + "Nombre:Edad:" + kCambiaPos + kPos) +
                          kMenuGen);
  EXPECT_TRUE(mismo_archivo(dir / "datos3.dat", en(vacio_gen(), 999, slot_gen('1', "Maximilian", "123"))));
}

TEST_F(Generico, DeletionChangesOnlyTheStatusByte) {
  layout(en(vacio_gen(), 4, slot_gen('1', "Ana", "30")));
  // Slot 3 is free and refused. Slot 4 is shown and kept on N, shown again and deleted on S, then
  // refused as free. The later entry at slot 4 gives no occupied message, and its empty Edad stops
  // it before anything is written, so the name X must not reach the file.
  Resultado r = correr("3\n3\n4\nN\n4\nS\n4\n-1\n2\n4\nX\n\n-1\n99\n");
  EXPECT_EQ(
      r.salida,
      kCargada +
          op_gen(kPos + "3 es una posicion no ocupada\n" + kPos + "Nombre: Ana       \nEdad: 30 \n" + kBorraPos + kPos +
                 "Nombre: Ana       \nEdad: 30 \n" + kBorraPos + kPos + "4 es una posicion no ocupada\n" + kPos) +
          op_gen(kPos + "Nombre:Edad:Debe Ingresar al menos 1 caracteres para Edad\n" + kPos) + kMenuGen);
  // The old text stays behind status 0, which is why later readers must go by the status byte and
  // not by whether the fields hold text.
  EXPECT_TRUE(mismo_archivo(dir / "datos3.dat", en(vacio_gen(), 4, slot_gen('0', "Ana", "30"))));
}

TEST_F(Generico, AMissingDataFileIsReportedAndNotCreated) {
  poner("datos3.def", kDef);
  // Each operation names itself in the message. A layout is loaded here, so the failure comes from
  // opening the data and not from the check for a definition.
  Resultado r = correr("2\n3\n4\n99\n");
  EXPECT_EQ(r.salida, kCargada + op_gen("ingresar(): datos3.dat no pudo ser abierto\n") +
                          op_gen("borrar(): datos3.dat no pudo ser abierto\n") +
                          op_gen("listar(): datos3.dat no pudo ser abierto\n") + kMenuGen);
  EXPECT_FALSE(existe(dir / "datos3.dat"));
  EXPECT_FALSE(existe(dir / "datos3.html"));
}

TEST_F(Generico, TheListingIsTheFixedPageWithMarkupEscaped) {
  std::string datos = en(vacio_gen(), 5, slot_gen('1', "Ana", "30"));
  // A deleted slot that still holds text must not become a row.
  datos = en(datos, 6, slot_gen('0', "Borrado", "1"));
  // Padding counts stored characters, not the escaped ones: this name has eight, so two blanks
  // follow it in the page even though its escaped form is longer. Edad is filled exactly and gets
  // none.
  datos = en(datos, 7, slot_gen('1', "</td><b>", "&<>"));
  // These bytes must pass through unchanged, including 0x1A and a CR LF pair that a text-mode
  // stream could alter. The literal is split because the letter a would otherwise be read as part
  // of the hexadecimal escape.
  datos = en(datos, 999, slot_gen('1', "\xD1" "and\xFA", "\x1A\r\n"));
  layout(datos);
  // Old contents must be replaced whole, with nothing left after the new page's end.
  poner("datos3.html", "viejo contenido");
  Resultado r = correr("4\n99\n");
  EXPECT_EQ(r.salida, kCargada + op_gen(kGuardado) + kMenuGen);
  EXPECT_TRUE(mismo_archivo(dir / "datos3.html",
                            kCabezaHtml + "<tr><td>   5</td><td>Ana       </td><td>30 </td></tr>\n" +
                                "<tr><td>   7</td><td>&lt;/td&gt;&lt;b&gt;  </td><td>&amp;&lt;&gt;</td></tr>\n" +
                                "<tr><td> 999</td><td>\xD1" "and\xFA     </td><td>\x1A\r\n</td></tr>\n" + kPieHtml));
  EXPECT_TRUE(mismo_archivo(dir / "datos3.dat", datos));
}

TEST_F(Generico, FieldNamesAreEscapedInTheHeader) {
  poner("datos3.def", "est\t1\na<b>&c\t2\n");
  // One status byte and a two-byte field make a slot of 3 bytes. With no occupied slot, the page
  // is the header and the foot, and its colspan of 2 covers the position column and the single
  // field.
  poner("datos3.dat", vacio_gen(1000, 3));
  correr("4\n99\n");
  EXPECT_TRUE(mismo_archivo(dir / "datos3.html",
                            "<html><title>Mirt - Lic. Sistemas de Informacion - 60829 Base de Datos</title>\n"
                            "<body><table border=1><tr><td colspan=2><center><b>datos3.dat</b></center></td></tr>\n"
                            "<tr><td><b>Pos#</b></td><td><b>a&lt;b&gt;&amp;c</b></td></tr>\n" +
                                kPieHtml));
}

TEST_F(Generico, ShortAndLongDataFilesAreListedToTheirEndOrToSlot999) {
  // Slots 0 to 9 exist. The occupied last one must still be listed, then reading slot 10 fails
  // with a message, and the page is saved all the same.
  layout(en(vacio_gen(10), 9, slot_gen('1', "Ultimo", "9")));
  Resultado corto = correr("4\n99\n");
  EXPECT_EQ(corto.salida,
            kCargada + op_gen("leer(): Error al intentar leer registro 10 en datos3.dat\n" + kGuardado) + kMenuGen);
  EXPECT_TRUE(mismo_archivo(dir / "datos3.html",
                            kCabezaHtml + "<tr><td>   9</td><td>Ultimo    </td><td>9  </td></tr>\n" + kPieHtml));
  // Here the extra slot is number 1000, beyond the last valid position. It is occupied but must
  // not appear, and no read error is expected because slots 0 to 999 are all present.
  layout(en(vacio_gen(1001), 1000, slot_gen('1', "Fuera", "1")));
  Resultado largo = correr("4\n99\n");
  EXPECT_EQ(largo.salida, kCargada + op_gen(kGuardado) + kMenuGen);
  EXPECT_TRUE(mismo_archivo(dir / "datos3.html", kCabezaHtml + kPieHtml));
}

// Definitions edited by hand: what the program never writes is refused whole;
// what it writes (blanks around and inside names, a 255-character name, CR LF
// line ends, blank lines) loads.
TEST_F(Generico, HandEditedDefinitionsAreReadOrRefusedButNeverOverrun) {
  const std::string invalida = "cargar(): datos3.def Contiene una definicion invalida en la entrada 2!\n";
  const struct {
    std::string def, mensaje;
  } casos[] = {
      {"est\t1\nNombre 10\n", invalida},
      {"est\t1\nNombre\t\n", invalida},
      {"est\t1\nNombre\tabc\n", invalida},
      {"est\t1\nNombre\t0\n", invalida},
      {"est\t1\nNombre\t-4\n", invalida},
      {"est\t1\nNombre\t10000\n", invalida},
      {"est\t1\nNombre\t99999999999999999999\n", invalida},
      {"est\t1\nNombre\t10 x\n", invalida},
      {"est\t1\n   \t5\nEdad\t3\n", invalida},
      {"est\t1\n" + std::string(256, 'n') + "\t5\n", invalida},
      {"est\t1\r\n\r\n  Dos Palabras  \t 4 \r\n" + std::string(255, 'n') + "\t2", kCargada},
  };
  // Only the start of the output is compared, because what follows depends on whether the layout
  // loaded. Status 0 shows that a bad definition still leads to the menu and a normal exit.
  for (const auto &caso : casos) {
    DirTemp d;
    escribir_archivo(d / "datos3.def", caso.def);
    Resultado r = ejecutar(kGen, d.ruta(), "4\n99\n");
    EXPECT_EQ(r.estado, 0) << caso.def;
    EXPECT_EQ(r.salida.substr(0, caso.mensaje.size()), caso.mensaje) << caso.def;
  }
  poner("datos3.def", "est\t1\r\n\r\n  Dos Palabras  \t 4 \r\n" + std::string(255, 'n') + "\t2");
  poner("datos3.dat", vacio_gen(1000, 7));
  // The lengths are 4 and 2, so the record is 7 bytes with its status. The prompt shows the first
  // name without its outer blanks but with the one inside, and the second at its full 255
  // characters.
  Resultado r = correr("2\n0\nabcd\nxy\nS\n-1\n99\n");
  EXPECT_EQ(r.salida,
            kCargada + op_gen(kPos + "Dos Palabras:" + std::string(255, 'n') + ":" + kCambiaPos + kPos) + kMenuGen);
  EXPECT_EQ(archivo("datos3.dat").substr(0, 7), "1abcdxy");
}

TEST_F(Generico, LargeLayoutsWork) {
  // Three fields of 9999, the longest length accepted, make a record of 1 + 3 * 9999 = 29998
  // bytes. Slot 999 is used so that the offsets reach the end of a file of almost 30 million
  // bytes.
  std::string guion = "1\nS\n";
  for (int i = 0; i < 3; i++) guion += "Campo" + std::to_string(i) + "\n9999\n";
  guion += "-1\n2\n999\nuno\ndos\ntres\nS\n-1\n4\n99\n";
  Resultado r = correr(guion);
  EXPECT_EQ(r.estado, 0);
  EXPECT_NE(r.salida.find(kGuardado), std::string::npos);
  const std::string datos = archivo("datos3.dat");
  ASSERT_EQ(datos.size(), 1000u * 29998);
  EXPECT_EQ(datos.substr(999u * 29998, 5), "1uno ");
  // The second field starts after the status byte and the 9999 bytes of the first. The blank after
  // each word shows the padding.
  EXPECT_EQ(datos.substr(999u * 29998 + 1 + 9999, 4), "dos ");
}

TEST_F(Generico, EndOfInputInTheMiddleOfADefinitionEndsIt) {
  // A field counts only once both its name and a valid length have been read, so a name cut off
  // before that is dropped. The status entry is written only when at least one field is complete;
  // otherwise the file is left empty.
  const struct {
    const char *guion;
    std::string def;
  } casos[] = {{"1\nS\n", ""},
               {"1\nS\nNombre\n", ""},
               {"1\nS\nNombre\n0\n", ""},
               {"1\nS\nNombre\n10\nEdad", "est\t1\nNombre\t10\n"},
               {"1\nS\nNombre\n10\n", "est\t1\nNombre\t10\n"}};
  for (const auto &caso : casos) {
    DirTemp d;
    Resultado r = ejecutar(kGen, d.ruta(), caso.guion);
    EXPECT_EQ(r.estado, 0) << caso.guion;
    EXPECT_TRUE(mismo_archivo(d / "datos3.def", caso.def)) << caso.guion;
  }
}

}  // namespace

namespace {

// What the definition dialogue writes, loading takes back: a one-byte field
// name, for every byte but NUL and the line feed that ends it, is either
// refused when typed (with the empty name's message, and nothing defined) or
// loaded back as typed; so are names with white space inside or at their ends.
TEST(GenericoNombres, EveryTypedNameIsRefusedOrLoadedBackAsTyped) {
  const std::string vacio = "Todo Campo debe tener -al menos- 1 caracter\n";
  std::vector<std::string> nombres;
  for (int b = 1; b <= 0xFF; b++)
    if (b != '\n') nombres.push_back(std::string(1, static_cast<char>(b)));
  for (const char *n : {"\va", "a\f", " \va", "a\v  ", "a\vb", "a \fb", "  a  "}) nombres.push_back(n);
  // The name and its length. When the name is refused, "1" becomes the next
  // name and "2" its length (-1 is asked again), and the end of the input ends
  // the dialogue; when it is accepted, -1 ends the dialogue, and the entry of
  // slot 0 shows the name as loaded.
  const std::string resto = "\n1\n-1\n2\n0\nx\nN\n-1\n";
  // After the refusal, 1 is taken as a name, -1 is refused as its length and 2 accepted. Then 0 is
  // a name, and x, N and -1 are all refused as its length until the input ends. That half-made
  // field is dropped, which leaves the single entry 1 of length 2.
  const std::string rechazado = kSinDef +
                                op_gen(kGeneraGen + kCampo + vacio + kCampo + kLongitud + kLongitud + kCampo +
                                       kLongitud + kLongitud + kLongitud + kLongitud + kCargada) +
                                kMenuGen;
  std::string rechazados;
  for (const std::string &nombre : nombres) {
    DirTemp d;
    const int byte = static_cast<unsigned char>(nombre[0]);
    Resultado r = ejecutar(kGen, d.ruta(), "1\nS\n" + nombre + resto);
    // The whole output is compared, so a name refused with any other message or prompt order falls
    // through to the checks below and fails there.
    if (r.salida == rechazado) {
      rechazados += nombre + "|";
      EXPECT_TRUE(mismo_archivo(d / "datos3.def", "est\t1\n1\t2\n")) << byte;
      continue;
    }
    // Blanks around a name are dropped by design; all else comes back.
    const std::size_t desde = nombre.find_first_not_of(' '), hasta = nombre.find_last_not_of(' ');
    // The file keeps the name with its outer blanks, and only loading strips them. A name of
    // blanks alone was refused above, so both searches find a character here.
    const std::string esperado = nombre.substr(desde, hasta - desde + 1);
    EXPECT_EQ(r.salida, kSinDef + op_gen(kGeneraGen + kCampo + kLongitud + kCampo + kCargada) +
                            op_gen(kPos + esperado + ":" + kCambiaPos + kPos) + kMenuGen)
        << byte;
    EXPECT_TRUE(mismo_archivo(d / "datos3.def", "est\t1\n" + nombre + "\t1\n")) << byte;
  }
  // Refused: tab, vertical tab, form feed, carriage return (which ends the
  // typed line), blank, and names whose text begins or ends with a form feed
  // or vertical tab.
  EXPECT_EQ(rechazados, "\t|\v|\f|\r| |\va|a\f| \va|a\v  |");
}

}  // namespace

namespace {

// Every operation gives back its files and its record: 2,000 rounds of each,
// with at most 16 files open at once, work as the first round did.
TEST_F(Generico, TwoThousandRoundsOfEveryOperationWithSixteenFilesAtMost) {
  SOLO_POSIX();
  const int veces = 2000;
  // The round ends with slot 5 deleted, so the next one finds it free and prints no occupied
  // message. That keeps the output of every round identical, which the comparison relies on.
  const std::string vuelta = "1\nS\nNombre\n10\nEdad\n3\n-1\n2\n5\nAna\n30\nS\n-1\n3\n5\nS\n-1\n4\n";
  Resultado r = ejecutar_vueltas(kGen, dir.ruta(), vuelta, veces, 16);
  comparar_vueltas(r.salida, kSinDef,
                   op_gen(kGeneraGen + kCampo + kLongitud + kCampo + kLongitud + kCampo + kCargada) +
                       op_gen(kPos + "Nombre:Edad:" + kCambiaPos + kPos) +
                       op_gen(kPos + "Nombre: Ana       \nEdad: 30 \n" + kBorraPos + kPos) + op_gen(kGuardado),
                   veces, kMenuGen);
  EXPECT_EQ(r.estado, 0);
  EXPECT_TRUE(mismo_archivo(dir / "datos3.dat", en(vacio_gen(), 5, slot_gen('0', "Ana", "30"))));
  // The last listing comes after the last deletion, so the page has no rows.
  EXPECT_TRUE(mismo_archivo(dir / "datos3.html", kCabezaHtml + kPieHtml));
}

}  // namespace
