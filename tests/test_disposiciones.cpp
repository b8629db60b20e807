// A layout another session defines while registro_generico waits at its menu,
// of another record length than the loaded one: a trailing field dropped (the
// new definition's text is the start of the old one) or a field added (the
// old text is the start of the new one). The next operation takes the new
// layout: its listing reads slots of the new length, its entry writes them.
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

struct Columna {
  std::string nombre, valor_b, valor_a;  // valor_b entered by the other session, valor_a by this one
  int largo;
};

// The listing of the layout with one occupied slot.
std::string listado(const std::vector<Columna> &campos, int pos) {
  std::string cabeza = "<tr><td><b>Pos#</b></td>", fila = "<tr><td>   " + std::to_string(pos) + "</td>";
  for (const Columna &c : campos) {
    cabeza += "<td><b>" + c.nombre + "</b></td>";
    fila += "<td>" + relleno(c.valor_b, static_cast<std::size_t>(c.largo)) + "</td>";
  }
  return "<html><title>Mirt - Lic. Sistemas de Informacion - 60829 Base de Datos</title>\n"
         "<body><table border=1><tr><td colspan=" +
         std::to_string(campos.size() + 1) + "><center><b>datos3.dat</b></center></td></tr>\n" + cabeza +
         "</tr>\n" + fila + "</tr>\n" + kPieHtml;
}

// A slot of the layout: status '1' and the values padded to their lengths.
std::string ranura(const std::vector<Columna> &campos, bool de_b) {
  std::string s = "1";
  for (const Columna &c : campos) s += relleno(de_b ? c.valor_b : c.valor_a, static_cast<std::size_t>(c.largo));
  return s;
}

TEST(Disposiciones, ALayoutOfAnotherLengthIsTakenUpBeforeTheNextOperation) {
  const Columna nombre{"Nombre", "Luis", "Eva", 10}, edad{"Edad", "20", "52", 3}, ciudad{"Ciudad", "Lima", "Rio", 5};
  const struct {
    const char *que;
    std::vector<Columna> campos;
  } casos[] = {{"the last field dropped", {nombre}}, {"a field added", {nombre, edad, ciudad}}};
  for (const auto &caso : casos) {
    SCOPED_TRACE(caso.que);
    DirTemp d;
    escribir_archivo(d / "datos3.def", kDef);
    escribir_archivo(d / "datos3.dat", en(vacio_gen(), 5, slot_gen('1', "Ana", "30")));
    SesionViva a(kGen, d.ruta());
    ASSERT_TRUE(a.esperar(kCargada + kMenuGen)) << a.tramo();

    // The other session defines the layout and enters slot 4.
    std::string guion = "1\nS\n", valores;
    int largo = 1;
    for (const Columna &c : caso.campos) {
      guion += c.nombre + "\n" + std::to_string(c.largo) + "\n";
      valores += c.valor_b + "\n";
      largo += c.largo;
    }
    Resultado b = ejecutar(kGen, d.ruta(), guion + "-1\n2\n4\n" + valores + "S\n-1\n99\n");
    ASSERT_EQ(b.estado, 0);
    const auto tamanio = static_cast<std::size_t>(largo);
    std::string datos = en(vacio_gen(1000, largo), 4, ranura(caso.campos, true));
    ASSERT_TRUE(mismos_bytes(leer_archivo(d / "datos3.dat"), datos, tamanio));

    // This session lists, then enters slot 6 field by field.
    ASSERT_TRUE(a.escribir("4"));
    ASSERT_TRUE(a.esperar(kMenuGen)) << a.tramo();
    EXPECT_EQ(a.tramo(), linea() + kCargada + kGuardado + linea() + kMenuGen);
    EXPECT_EQ(leer_archivo(d / "datos3.html"), listado(caso.campos, 4));
    ASSERT_TRUE(a.escribir("2"));
    ASSERT_TRUE(a.esperar(kPos));
    EXPECT_EQ(a.tramo(), linea() + kPos);  // the layout is the one loaded by the listing
    ASSERT_TRUE(a.escribir("6"));
    for (const Columna &c : caso.campos) {
      ASSERT_TRUE(a.esperar(c.nombre + ":")) << a.tramo();
      EXPECT_EQ(a.tramo(), c.nombre + ":");
      ASSERT_TRUE(a.escribir(c.valor_a));
    }
    ASSERT_TRUE(a.esperar(kCambiaPos)) << a.tramo();
    EXPECT_EQ(a.tramo(), kCambiaPos);
    ASSERT_TRUE(a.escribir("S"));
    ASSERT_TRUE(a.escribir("-1"));
    ASSERT_TRUE(a.escribir("99"));
    Resultado fin = a.terminar();
    EXPECT_EQ(fin.estado, 0);
    EXPECT_EQ(fin.errores, "");
    datos = en(datos, 6, ranura(caso.campos, false));
    EXPECT_TRUE(mismos_bytes(leer_archivo(d / "datos3.dat"), datos, tamanio));
  }
}

}  // namespace
