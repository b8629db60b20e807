// Damaged and foreign files: wrong sizes, trailing partial slots, random
// bytes, odd status bytes, chains that loop or point past the end, data
// written under another layout. Every operation of every program runs on them
// and must end, with nothing written outside the slots it addresses.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ayuda.h"
#include "imagenes.h"

using namespace ayuda;

namespace {

std::string azar(std::size_t n, unsigned semilla) {
  std::mt19937 g(semilla);
  std::string s(n, '\0');
  for (char &c : s) c = static_cast<char>(g() & 0xff);
  return s;
}

// Random bytes in which many slots are marked occupied and given links that
// stay within the file, loop or leave it.
std::string hash_azar(int slots, unsigned semilla) {
  std::mt19937 g(semilla);
  std::string s = azar(static_cast<std::size_t>(slots) * 69, semilla);
  for (int i = 0; i < slots; i++) {
    std::size_t base = static_cast<std::size_t>(i) * 69;
    if (g() % 3 != 0) s[base] = '1';
    int enlace;
    switch (g() % 4) {
      case 0: enlace = -1; break;
      case 1: enlace = 1009 + static_cast<int>(g() % static_cast<unsigned>(slots > 1009 ? slots - 1009 + 5 : 5)); break;
      case 2: enlace = static_cast<int>(g() % 1009); break;
      default: enlace = static_cast<int>(g()); break;
    }
    s.replace(base + 65, 4, entero32(enlace));
  }
  return s;
}

struct Caso {
  const char *que;
  std::string bytes;
};

// Bytes outside [desde, hasta) must be as they were; the file may not grow
// past `crecer` bytes beyond its old size.
void solo_cambia(const std::string &antes, const std::string &despues, std::size_t desde, std::size_t hasta,
                 std::size_t crecer, const char *que) {
  EXPECT_LE(despues.size(), antes.size() + crecer) << que;
  std::size_t comun = std::min(antes.size(), despues.size());
  for (std::size_t i = 0; i < comun; i++) {
    if (i >= desde && i < hasta) continue;
    if (antes[i] != despues[i]) {
      ADD_FAILURE() << que << ": byte " << i << " changed";
      return;
    }
  }
}

TEST(Danados, ClientesRelativoSurvivesEveryOperation) {
  std::string estados(65000, '\0');
  for (int i = 0; i < 1000; i++) estados[static_cast<std::size_t>(i) * 65] = "01x\xFF"[i % 4];
  const Caso casos[] = {{"empty", ""},
                        {"one slot short", std::string(64999, 'a')},
                        {"trailing partial slot", azar(65064, 1)},
                        {"one slot too many", azar(65065, 2)},
                        {"random bytes", azar(65000, 3)},
                        {"odd status bytes", estados}};
  for (const Caso &caso : casos) {
    DirTemp d;
    escribir_archivo(d / "datos.dat", caso.bytes);
    Resultado r = ejecutar(CLIENTES_RELATIVO, d.ruta(), "4\n2\n3\n7\nA\nB\nS\n-1\n3\n3\nS\n4\nS\n-1\n4\n99\n");
    EXPECT_EQ(r.estado, 0) << caso.que;
    std::string despues = leer_archivo(d / "datos.dat");
    if (caso.bytes.size() / 65 == 1000) {
      solo_cambia(caso.bytes, despues, 3 * 65, 5 * 65, 0, caso.que);
      EXPECT_EQ(despues[3 * 65], '0') << caso.que;
    } else {
      EXPECT_TRUE(mismos_bytes(despues, caso.bytes, trazado_de("datos.dat"))) << caso.que;  // refused by the size check
    }
  }
}

TEST(Danados, ClientesHashSurvivesEveryOperation) {
  const Caso casos[] = {{"empty", ""},
                        {"less than a slot", azar(68, 4)},
                        {"home area only, random", hash_azar(1009, 5)},
                        {"with overflow, random", hash_azar(1200, 6)},
                        {"trailing partial slot", hash_azar(1100, 7) + azar(40, 8)},
                        {"short home area", hash_azar(500, 9)}};
  for (const Caso &caso : casos) {
    DirTemp d;
    escribir_archivo(d / "datos2.dat", caso.bytes);
    Resultado r = ejecutar(CLIENTES_HASH, d.ruta(),
                           "4\n2\n5\nA\na\nS\n1014\nB\nb\nS\n9999\nC\nc\nS\n-1\n3\n5\nS\n1014\nS\n9999\nS\n-1\n5\n4\n99\n");
    EXPECT_EQ(r.estado, 0) << caso.que;
    std::string despues = leer_archivo(d / "datos2.dat");
    // Three entries append at most three slots, after any partial one.
    EXPECT_LE(despues.size(), caso.bytes.size() + 4 * 69) << caso.que;
    // datos.tmp holds at most the home area and one copy of each slot.
    if (existe(d / "datos.tmp")) {
      EXPECT_LE(leer_archivo(d / "datos.tmp").size(), 1009u * 69 + despues.size()) << caso.que;
    }
  }
}

TEST(Danados, RegistroGenericoSurvivesEveryOperation) {
  std::string otra;
  for (int i = 0; i < 1000; i++) otra += "1" + std::string(19, static_cast<char>('a' + i % 26));
  const Caso casos[] = {{"empty", ""},
                        {"short", std::string(14 * 10 + 5, '1')},
                        {"another layout", otra},
                        {"random bytes", azar(14000, 10)},
                        {"longer", azar(14100, 11)}};
  for (const Caso &caso : casos) {
    DirTemp d;
    escribir_archivo(d / "datos3.def", kDef);
    escribir_archivo(d / "datos3.dat", caso.bytes);
    Resultado r = ejecutar(REGISTRO_GENERICO, d.ruta(), "4\n2\n3\nAna\n30\nS\n-1\n3\n3\nS\n4\nS\n-1\n4\n99\n");
    EXPECT_EQ(r.estado, 0) << caso.que;
    std::string despues = leer_archivo(d / "datos3.dat");
    solo_cambia(caso.bytes, despues, 3 * 14, 5 * 14, caso.bytes.size() >= 5 * 14 ? 0 : 5 * 14, caso.que);
    EXPECT_NE(r.salida.find("Listado guardado en datos3.html\n"), std::string::npos) << caso.que;
  }
}

}  // namespace
