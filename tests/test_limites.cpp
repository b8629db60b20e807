// The lengths the programs fix, exactly at each limit and one past it: lines
// of 255 and 256 characters at every text prompt, names of 29 and 30
// characters in the customer programs, a field name of 255 characters, and
// field lengths of 9999 and 10000.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ayuda.h"
#include "imagenes.h"
#include "pantallas.h"
#include "sesion.h"

using namespace ayuda;
using namespace ayuda::pantallas;

namespace {

const std::string kInvalida2 = "cargar(): datos3.def Contiene una definicion invalida en la entrada 2!\n";

// A line of n characters: c over and over, then a last 'Z' that tells where it
// was cut.
std::string larga(std::size_t n, char c) { return std::string(n - 1, c) + "Z"; }

// What a reader keeps of a line: its first 255 characters.
std::string guardado(const std::string &linea) { return linea.substr(0, 255); }

// A line of 255 or 256 characters at each text prompt of the three programs
// (names, field names, values, and the answer to a question) is kept to its
// first 255 characters, and the next prompt reads the next line, whole: the
// screens are those of short lines, and the files hold what was kept.
TEST(Limites, LinesOf255And256CharactersAtEveryTextPrompt) {
  for (std::size_t n : {255u, 256u}) {
    SCOPED_TRACE(std::to_string(n) + " characters");
    const std::string a = larga(n, 'a'), b = larga(n, 'b'), no = larga(n, 'N');
    {
      SCOPED_TRACE("clientes_relativo");
      DirTemp d;
      Resultado r = ejecutar(kRel, d.ruta(), "2\n3\n7\n" + a + "\n" + b + "\nS\n4\n8\nx\ny\n" + no + "\n-1\n99\n");
      const std::string alta = kPos + "Codigo: Apellido: Nombre: " + kCambiaPos;
      EXPECT_EQ(r.salida, kElegirRel + linea() + alta + alta + kPos + kElegirRel + linea());
      EXPECT_EQ(r.estado, 0);
      std::string datos = en(vacio_rel(), 3, slot_rel('1', std::string(29, 'a'), std::string(29, 'b'), 7));
      EXPECT_TRUE(mismos_bytes(leer_archivo(d / "datos.dat"), datos, 65));
    }
    {
      SCOPED_TRACE("clientes_hash");
      DirTemp d;
      escribir_archivo(d / "datos2.dat", nuevo_hash());
      Resultado r = ejecutar(kHash, d.ruta(), "2\n5\n" + a + "\n" + b + "\nS\n6\nx\ny\n" + no + "\n-1\n99\n");
      const std::string alta = kCod + "Apellido: Nombre: " + kCambiaCliente;
      EXPECT_EQ(r.salida, op_hash(alta + alta + kCod) + kMenuHash);
      EXPECT_EQ(r.estado, 0);
      std::string datos = en(nuevo_hash(), 5, slot_hash('1', std::string(29, 'a'), std::string(29, 'b'), 5, -1));
      EXPECT_TRUE(mismos_bytes(leer_archivo(d / "datos2.dat"), datos, 69));
    }
    {
      SCOPED_TRACE("registro_generico");
      // A field of 300 characters takes a whole line.
      DirTemp d;
      const std::string nombre = larga(n, 'n'), valor = larga(n, 'v');
      Resultado r = ejecutar(kGen, d.ruta(),
                             "1\nS\n" + nombre + "\n300\n-1\n2\n0\n" + valor + "\nS\n1\nx\n" + no + "\n-1\n99\n");
      const std::string alta = kPos + guardado(nombre) + ":" + kCambiaPos;
      EXPECT_EQ(r.salida, kSinDef + op_gen(kGeneraGen + kCampo + kLongitud + kCampo + kCargada) +
                              op_gen(alta + alta + kPos) + kMenuGen);
      EXPECT_EQ(r.estado, 0);
      EXPECT_EQ(leer_archivo(d / "datos3.def"), "est\t1\n" + guardado(nombre) + "\t300\n");
      const std::string datos = en(vacio_gen(1000, 301), 0, "1" + relleno(guardado(valor), 300));
      EXPECT_TRUE(mismos_bytes(leer_archivo(d / "datos3.dat"), datos, 301));
      // The name of 255 characters loads back at the next start.
      r = ejecutar(kGen, d.ruta(), "2\n1\n-1\n99\n");
      EXPECT_EQ(r.salida, kCargada + op_gen(kPos + guardado(nombre) + ":" + kCambiaPos + kPos) + kMenuGen);
    }
  }
}

// A surname or first name of 29 characters is stored whole; one of 30 keeps
// its first 29, and the field after it is untouched.
TEST(Limites, NamesOf29And30CharactersInTheCustomerPrograms) {
  const std::string treinta = "abcdefghijklmnopqrstuvwxyz0123";
  for (std::size_t n : {29u, 30u}) {
    for (bool apellido : {true, false}) {
      SCOPED_TRACE(std::to_string(n) + (apellido ? " characters of surname" : " characters of first name"));
      const std::string texto = treinta.substr(0, n), otro = "Otro";
      const std::string ape = apellido ? texto : otro, nom = apellido ? otro : texto;
      const std::string ape29 = ape.substr(0, 29), nom29 = nom.substr(0, 29);

      DirTemp rel;
      Resultado r = ejecutar(kRel, rel.ruta(), "2\n3\n7\n" + ape + "\n" + nom + "\nS\n-1\n4\n99\n");
      EXPECT_NE(r.salida.find(kCabeceraRel + fila_rel(3, 7, ape29, nom29)), std::string::npos) << r.salida;
      EXPECT_TRUE(mismos_bytes(leer_archivo(rel / "datos.dat"), en(vacio_rel(), 3, slot_rel('1', ape29, nom29, 7)), 65));

      DirTemp hash;
      escribir_archivo(hash / "datos2.dat", nuevo_hash());
      r = ejecutar(kHash, hash.ruta(), "2\n5\n" + ape + "\n" + nom + "\nS\n-1\n4\n99\n");
      EXPECT_NE(r.salida.find(kCabeceraHash + fila_hash(5, 5, ape29, nom29, -1)), std::string::npos) << r.salida;
      EXPECT_TRUE(
          mismos_bytes(leer_archivo(hash / "datos2.dat"), en(nuevo_hash(), 5, slot_hash('1', ape29, nom29, 5, -1)), 69));
    }
  }
}

// A field length of 9999 is the largest: typed, it is written and loads; in a
// definition edited by hand it loads, and 10000 is refused. Typed, 10000
// reads as its first four digits, as every number typed does.
TEST(Limites, FieldLengthsOf9999And10000) {
  const struct {
    const char *largo;
    std::string def;  // what datos3.def holds after the dialogue
  } tecleados[] = {{"9999", "est\t1\nA\t9999\n"}, {"10000", "est\t1\nA\t1000\n"}};
  for (const auto &t : tecleados) {
    SCOPED_TRACE(std::string("typed ") + t.largo);
    DirTemp d;
    Resultado r = ejecutar(kGen, d.ruta(), "1\nS\nA\n" + std::string(t.largo) + "\n-1\n99\n");
    EXPECT_EQ(r.salida, kSinDef + op_gen(kGeneraGen + kCampo + kLongitud + kCampo + kCargada) + kMenuGen);
    EXPECT_EQ(leer_archivo(d / "datos3.def"), t.def);
  }
  const struct {
    const char *largo;
    std::string salida;
  } escritos[] = {{"9999", kCargada}, {"10000", kInvalida2}};
  for (const auto &e : escritos) {
    SCOPED_TRACE(std::string("written by hand ") + e.largo);
    DirTemp d;
    escribir_archivo(d / "datos3.def", "est\t1\nA\t" + std::string(e.largo) + "\n");
    Resultado r = ejecutar(kGen, d.ruta(), "99\n");
    EXPECT_EQ(r.salida, e.salida + kMenuGen);
  }
}

}  // namespace
