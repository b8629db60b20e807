// The framed-menu edition: separator lines only around a dispatched operation.
#include <gtest/gtest.h>

#include <cstdio>

#include "ayuda.h"
#include "libconsola.h"

using ayuda::Consola;

namespace {

const char *const kOpciones[] = {"Uno", "Dos", ""};
// The operations print to the captured output, so their place between the separators can be
// checked.
void op1() { std::fputs("[uno]\n", stdout); }
void op2() { std::fputs("[dos]\n", stdout); }
const operacion kTabla[] = {op1, op2};
const std::string kMenu = ayuda::menu("Titulo", {"Uno", "Dos"});

TEST(MenuFramed, RunsTheChoiceBetweenTwoSeparators) {
  // 0 and 98 are refused and only redraw the menu, hence three menus before the first separator; 2
  // then runs the entry at index 1.
  Consola c("0\n98\n2\n");
  EXPECT_EQ(menu("Titulo", kOpciones, kTabla), 2);
  EXPECT_EQ(c.salida(), kMenu + kMenu + kMenu + ayuda::linea() + "[dos]\n" + ayuda::linea());
}

TEST(MenuFramed, NinetyNineReturnsWithoutSeparator) {
  Consola c("99\n");
  EXPECT_EQ(menu("Titulo", kOpciones, kTabla), 99);
  EXPECT_EQ(c.salida(), kMenu);
}

TEST(MenuFramed, EndOfInputGives99WithoutRunningAnything) {
  Consola c("5\n");
  EXPECT_EQ(menu("Titulo", kOpciones, kTabla), 99);
  EXPECT_EQ(c.salida(), kMenu + kMenu);
}

// Choice 1 is refused although kTabla has an operation for it: the captions, not the table, set
// the valid range.
TEST(MenuFramed, NullCaptionListShowsOnlyTheExit) {
  Consola c("1\n99\n");
  EXPECT_EQ(menu("Titulo", nullptr, kTabla), 99);
  std::string m = "Titulo\n99. Salir\nIngrese su Opcion:";
  EXPECT_EQ(c.salida(), m + m);
}

}  // namespace
