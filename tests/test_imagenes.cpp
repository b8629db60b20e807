// The comparison of file images the suites rely on: a failure names the file,
// the slot and the field of the first difference (or its line in a text), the
// sizes when they differ, and shows a short window of both sides.
#include <gtest/gtest.h>

#include <string>

#include "ayuda.h"
#include "imagenes.h"

using namespace ayuda;

namespace {

// One comparison that must fail, with the layout it is read by and the exact text it must give.
struct Caso {
  const char *que;
  std::string visto, esperado;
  Trazado trazado;
  std::string mensaje;
};

// The offsets can be checked by hand. The link is at 1009 * 69 + 65 = 69686. The surname differs
// at its fifth letter, 5 * 69 + 1 + 4 = 350. The short file ends at 3 * 65 + 40 = 235, inside the
// first name, which starts at offset 31 of the slot.
TEST(Imagenes, AFailureNamesWhereTheImagesDifferInAFewLines) {
  const std::string hash = en(nuevo_hash(), 5, slot_hash('1', "Perez", "Juan", 5, 1009));
  const std::string rel = en(vacio_rel(), 3, slot_rel('1', "Perez", "Juan", 5));
  const std::string gen = en(vacio_gen(), 7, slot_gen('1', "Ana", "30"));
  // The first two lines take 7 and 14 bytes, so the third starts at byte 21. The name in its
  // second cell is 21 characters further on, at byte 42, which is column 22 counted from one.
  const std::string html = "<html>\n<body><table>\n<tr><td>   5</td><td>Ana</td></tr>\n";
  // Long runs of one byte are shown as a count, as in "{25}" for the rest of a 30-byte surname,
  // while the five zeros left in the short file are written out. Numeric fields show their value
  // first and then their bytes in little-endian order. With several slots different, only the
  // first is described and the rest are counted.
  const Caso casos[] = {
      {"a link in the overflow area", en(hash, 1009, slot_hash('1', "G", "a", 1014, 1010)),
       en(hash, 1009, slot_hash('1', "G", "a", 1014, -1)), trazado_de("datos2.dat"),
       "datos2.dat first difference at byte 69686, slot 1009, field ovr (bytes 65-68 of 69); 1 slot differs\n"
       "  seen:     1010 \"\\xF2\\x03\\x00\\x00\"\n"
       "  expected: -1 \"\\xFF\\xFF\\xFF\\xFF\""},
      {"a surname in two slots of datos.tmp",
       en(en(hash, 5, slot_hash('1', "Peres", "Juan", 5, 1009)), 9, libre_hash().replace(0, 1, "1")), hash,
       trazado_de("datos.tmp"),
       "datos.tmp first difference at byte 350, slot 5, field ape (bytes 1-30 of 69); 2 slots differ (5 to 9)\n"
       "  seen:     \"Peres {25}\"\n"
       "  expected: \"Perez {25}\""},
      {"a short datos.dat", rel.substr(0, 3 * 65 + 40), rel, trazado_de("datos.dat"),
       "datos.dat: 235 bytes where 65000 were expected; first difference at byte 235, slot 3, field nom (bytes 31-60 "
       "of 65); 997 slots differ (3 to 999)\n"
       "  seen:     \"Juan\\x00\\x00\\x00\\x00\\x00\"\n"
       "  expected: \"Juan\\x00{26}\""},
      {"a code", en(rel, 3, slot_rel('1', "Perez", "Juan", 6)), rel, trazado_de("datos.dat"),
       "datos.dat first difference at byte 256, slot 3, field cod (bytes 61-64 of 65); 1 slot differs\n"
       "  seen:     6 \"\\x06\\x00\\x00\\x00\"\n"
       "  expected: 5 \"\\x05\\x00\\x00\\x00\""},
      {"a field of the user's layout", en(gen, 7, slot_gen('1', "Ana", "31")), gen,
       trazado_de("datos3.dat", campos_gen(kDef)),
       "datos3.dat first difference at byte 110, slot 7, field Edad (bytes 11-13 of 14); 1 slot differs\n"
       "  seen:     \"31 \"\n"
       "  expected: \"30 \""},
      {"a longer datos3.dat", gen + "1", gen, trazado_de("datos3.dat", campos_gen(kDef)),
       "datos3.dat: 14001 bytes where 14000 were expected; first difference at byte 14000, slot 1000, field est "
       "(bytes 0-0 of 14); 1 slot differs\n"
       "  seen:     \"1\"\n"
       "  expected: (end of image)"},
      {"a line of a text", html.substr(0, 42) + "Eva</td></tr>\n", html, trazado_de("datos3.html"),
       "datos3.html first difference at byte 42, line 3, column 22\n"
       "  seen:     \"<tr><td>   5</td><td>Eva</td></tr>\\n\"\n"
       "  expected: \"<tr><td>   5</td><td>Ana</td></tr>\\n\""},
      {"slots with no named fields", std::string(30, 'a') + "b" + std::string(9, 'a'), std::string(40, 'a'),
       Trazado{"f.dat", {}, 10},
       "f.dat first difference at byte 30, slot 3 (slots of 10 bytes), byte 0 of it; 1 slot differs\n"
       "  seen:     \"ba{9}\"\n"
       "  expected: \"a{10}\""},
  };
  for (const Caso &c : casos) {
    testing::AssertionResult r = mismos_bytes(c.visto, c.esperado, c.trazado);
    EXPECT_FALSE(r) << c.que;
    // The whole message is compared, so any change to its wording or spacing has to be made in
    // these cases as well.
    EXPECT_EQ(std::string(r.message()), c.mensaje) << c.que;
    // Equal images must pass under the same layout, or a comparison that always failed would
    // satisfy the checks above.
    EXPECT_TRUE(mismos_bytes(c.esperado, c.esperado, c.trazado)) << c.que;
  }
}

TEST(Imagenes, AFileIsLaidOutByItsNameOrTheDefinitionBesideIt) {
  DirTemp d;
  // One status byte and a field of 5 make slots of 6 bytes, so the twelve bytes written below are
  // two slots. Nothing but this definition tells the comparison so.
  escribir_archivo(d / "datos3.def", "est\t1\nCiudad\t5\n");
  escribir_archivo(d / "datos3.dat", "1Lima 1Roma ");
  EXPECT_TRUE(mismo_archivo(d / "datos3.dat", "1Lima 1Roma "));
  // Slot 1 starts at byte 6 and its city at byte 7. "Roma" and "Rama" differ at their second
  // letter, hence byte 8.
  EXPECT_EQ(std::string(mismo_archivo(d / "datos3.dat", "1Lima 1Rama ").message()),
            "datos3.dat first difference at byte 8, slot 1, field Ciudad (bytes 1-5 of 6); 1 slot differs\n"
            "  seen:     \"Roma \"\n"
            "  expected: \"Rama \"");
  // This file was never created. It is compared as an empty image under the fixed layout of 69
  // bytes, and the last line of the message tells it from a file that exists but is empty.
  EXPECT_EQ(std::string(mismo_archivo(d / "datos2.dat", "x").message()),
            "datos2.dat: 0 bytes where 1 were expected; first difference at byte 0, slot 0, field est (bytes 0-0 of "
            "69); 1 slot differs\n"
            "  seen:     (end of image)\n"
            "  expected: \"x\"\n"
            "  (" + (d / "datos2.dat") + " does not exist)");
  // One length that is not a number discards the whole definition, including the valid status line
  // before it.
  EXPECT_TRUE(campos_gen("est\t1\nEdad\tx\n").empty());
}

}  // namespace
