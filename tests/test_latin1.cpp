// The Latin-1/UTF-8 module and the terminal's filter of typed escape
// sequences, called in-process.
#include <gtest/gtest.h>

#include <string>

#include "latin1.h"
#include "terminal.h"

namespace {

TEST(Latin1, EveryByteHasItsUtf8FormAndComesBack) {
  std::string todos;
  for (int b = 0; b < 256; b++) todos += static_cast<char>(b);
  std::string utf8 = latin1::a_utf8(todos);
  EXPECT_EQ(utf8.size(), 128u + 2 * 128u);
  EXPECT_EQ(latin1::a_utf8("\xF1\xBF\xFF" "a"), "\xC3\xB1\xC2\xBF\xC3\xBF" "a");
  latin1::DeUtf8 r = latin1::de_utf8(utf8);
  EXPECT_EQ(r.falla, latin1::Falla::ninguna);
  EXPECT_EQ(r.texto, todos);
}

TEST(Latin1, Utf8WithoutALatin1FormSaysWhyAndWhere) {
  const struct {
    const char *utf8;
    latin1::Falla falla;
    std::size_t posicion;
    long codigo;
    const char *antes;
  } casos[] = {
      {"ab\xC3\xBF", latin1::Falla::ninguna, 0, -1, "ab\xFF"},          // U+00FF is 0xFF
      {"a\xC4\x80z", latin1::Falla::fuera_de_latin1, 1, 0x100, "a"},   // the first beyond
      {"P\xE2\x82\xAC", latin1::Falla::fuera_de_latin1, 1, 0x20AC, "P"},
      {"\xF0\x9F\x98\x80", latin1::Falla::fuera_de_latin1, 0, 0x1F600, ""},
      {"x\xC3(", latin1::Falla::mal_formado, 1, -1, "x"},              // broken off
      {"x\xC3", latin1::Falla::mal_formado, 1, -1, "x"},               // cut by the end
      {"\x80", latin1::Falla::mal_formado, 0, -1, ""},                 // stray continuation
      {"\xC1\x81", latin1::Falla::mal_formado, 0, -1, ""},             // overlong 'A'
      {"\xE0\x81\x81", latin1::Falla::mal_formado, 0, -1, ""},         // overlong, three bytes
      {"\xED\xA0\x80", latin1::Falla::mal_formado, 0, -1, ""},         // a surrogate
      {"\xF4\x90\x80\x80", latin1::Falla::mal_formado, 0, -1, ""},     // beyond U+10FFFF
      {"\xFF", latin1::Falla::mal_formado, 0, -1, ""},
  };
  for (const auto &c : casos) {
    SCOPED_TRACE(c.utf8);
    latin1::DeUtf8 r = latin1::de_utf8(c.utf8);
    EXPECT_EQ(r.falla, c.falla);
    EXPECT_EQ(r.texto, c.antes);
    if (c.falla != latin1::Falla::ninguna) {
      EXPECT_EQ(r.posicion, c.posicion);
      EXPECT_EQ(r.codigo, c.codigo);
    }
  }
}

TEST(Latin1, TypedPiecesJoinSequencesCutBetweenThemAndGiveAQuestionMarkForTheRest) {
  // Every cut of one text between two pieces gives the text's one decoding.
  const std::string tecleado = "a\xC3\xB1\xE2\x82\xAC" "b\xC3(\x80\xF0\x9F\x98\x80\xC3\xBF" "c\xE2\x82";
  const std::string latin1 = "a\xF1?b?(??\xFF" "c?";
  for (std::size_t corte = 0; corte <= tecleado.size(); corte++) {
    latin1::EntradaUtf8 e;
    char destino[64];
    std::size_t m = e.tomar(tecleado.data(), corte, destino, false);
    m += e.tomar(tecleado.data() + corte, tecleado.size() - corte, destino + m, true);
    EXPECT_EQ(std::string(destino, m), latin1) << "cut at " << corte;
  }
}

TEST(SinSecuencias, TheEditingKeysSequencesGoAndTheRestStays) {
  const struct {
    const char *tecleado, *queda;
  } casos[] = {
      {"ab\x1B[Dc\x1B[C", "abc"},          // Left, Right
      {"\x1B[3~x\x1B[1;5D", "x"},          // Delete, Ctrl+Left
      {"\x1BOHa\x1BOF", "a"},              // Home, End in SS3 form
      {"\x1B" "bq", "q"},                  // Alt+b
      {"\xD1o\x7F\tz", "\xD1o\x7F\tz"},    // no escape: unchanged
      {"a\x1B[\nb", "a\nb"},               // a line feed ends a sequence begun
  };
  for (const auto &c : casos) {
    std::string t = c.tecleado;
    // Fed whole, and byte by byte.
    SinSecuencias entera;
    std::string a(t.size(), '\0');
    a.resize(entera.tomar(t.data(), t.size(), a.data()));
    EXPECT_EQ(a, c.queda) << c.tecleado;
    SinSecuencias partida;
    std::string b;
    for (char ch : t) {
      char d;
      if (partida.tomar(&ch, 1, &d) == 1) b += d;
    }
    EXPECT_EQ(b, c.queda) << c.tecleado;
  }
}

}  // namespace
