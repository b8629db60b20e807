// The console readers, the question, the separator line and the smenu edition
// of the menus, called in-process on a scripted standard input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ayuda.h"
#include "libconsola.h"

using ayuda::Consola;

namespace {

struct CasoEntero {
  const char *entrada;
  int valor;
};

// The expected values fit one rule: the first four digits or signs on the line are gathered, other
// characters are skipped, and the result is read as a number up to the first misplaced sign. So
// "12345" gives 1234, "-1234" gives -123 as the sign takes one of the four places, "12-3" gives 12
// and "+-5" gives 0.
TEST(GetInt, CollectsDigitsAndSignsFromTheWholeLine) {
  const CasoEntero casos[] = {
      {"12345\n", 1234}, {"-1\n", -1},      {"+7\n", 7},       {"  42  \n", 42}, {"abc\n", 0},
      {"\n", 0},         {"1,000\n", 1000}, {"a1b2\n", 12},    {"3.5\n", 35},    {"10000\n", 1000},
      {"-1234\n", -123}, {"12-3\n", 12},    {"+-5\n", 0},      {"7\r\n", 7},     {"9999\n", 9999},
  };
  for (const auto &caso : casos) {
    // The second line proves that the whole first line was consumed: a "5" left over from "12345"
    // would turn up in the getString() below.
    Consola c(std::string(caso.entrada) + "siguiente\n");
    EXPECT_EQ(getInt(), caso.valor) << caso.entrada;
    char *resto = getString();
    EXPECT_STREQ(resto, "siguiente") << caso.entrada;
    std::free(resto);
  }
}

// The -1 at the end of input equals a typed -1; entrada_agotada() tells them apart, and is already
// true once a last line without line feed has been read.
TEST(GetInt, EndOfInputGivesMinusOneAndAFinalLineStillCounts) {
  Consola c("25");
  EXPECT_EQ(getInt(), 25);
  EXPECT_TRUE(entrada_agotada());
  EXPECT_EQ(getInt(), -1);
  EXPECT_EQ(getInt(), -1);
}

TEST(GetIntP, PrintsThePromptWithoutLineFeed) {
  Consola c("3\n");
  EXPECT_EQ(getIntP("Posicion (-1 para salir): "), 3);
  EXPECT_EQ(c.salida(), "Posicion (-1 para salir): ");
}

TEST(GetString, KeepsBytesCutsLongLinesAndStopsAtCarriageReturn) {
  // The 'y' at index 254 is the last of the 255 bytes kept; the other 45 are dropped, so the next
  // read starts at "abc".
  std::string largo(300, 'x');
  largo[254] = 'y';
  // The literals are split after a hex escape because the letter that follows, 'a', is itself a
  // hex digit and would be taken into it.
  Consola c(largo + "\nabc\r\n" + "  \xF1" "and\xFA \n" + "ab\rcd\nfin");
  char *s = getString();
  EXPECT_EQ(std::string(s), std::string(254, 'x') + "y");
  std::free(s);
  s = getString();
  EXPECT_STREQ(s, "abc");
  std::free(s);
  s = getStringP("Apellido: ");
  EXPECT_STREQ(s, "  \xF1" "and\xFA ");
  std::free(s);
  s = getString();
  EXPECT_STREQ(s, "ab");
  std::free(s);
  s = getString();
  EXPECT_STREQ(s, "fin");
  std::free(s);
  EXPECT_EQ(c.salida(), "Apellido: ");
  // Even at the end of input the caller gets an allocated empty string, which it must free.
  s = getString();
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "");
  std::free(s);
}

TEST(PreguntarSN, OnlySAndLowercaseSMeanYes) {
  const struct {
    const char *entrada;
    int si;
  } casos[] = {{"S\n", 1}, {"s\n", 1}, {"S\r\n", 1}, {"Si\n", 0}, {"SI\n", 0}, {"y\n", 0},
               {" s\n", 0}, {"\n", 0}, {"N\n", 0},  {"", 0}};
  for (const auto &caso : casos) {
    Consola c(caso.entrada);
    EXPECT_EQ(preguntarSN("\xBF" "Borra esta Posicion?"), caso.si) << caso.entrada;
    EXPECT_EQ(c.salida(), "\xBF" "Borra esta Posicion? (S/N): ");
  }
}

TEST(Linea, IsSeventyNineEqualSigns) {
  Consola c("");
  linea();
  EXPECT_EQ(c.salida(), std::string(79, '=') + "\n");
}

// The empty string ends the list, so the highest valid choice here is 4.
const char *const kOpciones[] = {"Crear Archivo", "Altas y Modificaciones", "Bajas", "Listar", ""};
const std::string kMenu = ayuda::menu("Listado Especifico - Generico (1)",
                                      {"Crear Archivo", "Altas y Modificaciones", "Bajas", "Listar"});

TEST(Smenu, RedrawsOnInvalidChoicesWithASeparatorAfterEachReading) {
  Consola c("0\n-3\n5\n98\n4\n");
  EXPECT_EQ(smenu("Listado Especifico - Generico (1)", kOpciones), 4);
  std::string una = kMenu + ayuda::linea();
  EXPECT_EQ(c.salida(), una + una + una + una + una);
}

TEST(Smenu, AcceptsEveryCaptionAnd99) {
  for (int eleccion : {1, 2, 3, 4, 99}) {
    Consola c(std::to_string(eleccion) + "\n");
    EXPECT_EQ(smenu("T", kOpciones), eleccion);
  }
}

// A null list acts as an empty one: choice 1 is refused, hence the menu drawn twice.
TEST(Smenu, EmptyOrNullCaptionListAcceptsOnly99) {
  const char *const vacia[] = {""};
  Consola c("1\n99\n");
  EXPECT_EQ(smenu("T", vacia), 99);
  std::string una = "T\n99. Salir\nIngrese su Opcion:" + ayuda::linea();
  EXPECT_EQ(c.salida(), una + una);
  Consola d("99\n");
  EXPECT_EQ(smenu("T", nullptr), 99);
  EXPECT_EQ(d.salida(), una);
}

// The 7 is refused, and then the input ends; redrawing on that too would never stop.
TEST(Smenu, EndOfInputGives99) {
  Consola c("7\n");
  EXPECT_EQ(smenu("T", kOpciones), 99);
}

int llamadas[4];
void op1() { llamadas[0]++; }
void op2() { llamadas[1]++; }
void op3() { llamadas[2]++; }
void op4() { llamadas[3]++; }
// In the order of the captions: choice 3 runs the entry at index 2.
const operacion kTabla[] = {op1, op2, op3, op4};

TEST(MenuSmenuEdition, DispatchesOnceAndAddsASeparator) {
  llamadas[2] = 0;
  Consola c("3\n");
  EXPECT_EQ(menu("T", kOpciones, kTabla), 3);
  EXPECT_EQ(llamadas[2], 1);
  Consola d("99\n");
  EXPECT_EQ(menu("T", kOpciones, kTabla), 99);
  std::string m = ayuda::menu("T", {"Crear Archivo", "Altas y Modificaciones", "Bajas", "Listar"});
  // One separator follows the reading, the other comes from menu() itself, even when nothing is
  // dispatched.
  EXPECT_EQ(d.salida(), m + ayuda::linea() + ayuda::linea());
}

}  // namespace
