// End of input at every point: each script is cut after every line and in the
// middle of every line. The program must end by itself with status 0, and its
// file may only be in a state that a confirmed operation produces: a cut
// after a line that is not a yes leaves the file as the cut before it did, and
// a cut in the middle of a line leaves it as a cut on either side of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ayuda.h"
#include "imagenes.h"

using namespace ayuda;

namespace {

struct Guion {
  const char *programa;
  std::vector<std::pair<std::string, std::string>> archivos;  // fixtures
  std::string vigilado;                                       // the file whose states are checked
  std::string texto;
};

std::vector<std::string> lineas(const std::string &texto) {
  std::vector<std::string> v;
  std::size_t desde = 0;
  while (desde < texto.size()) {
    std::size_t fin = texto.find('\n', desde);
    v.push_back(texto.substr(desde, fin - desde));
    desde = fin + 1;
  }
  return v;
}

std::string correr(const Guion &g, const std::string &entrada) {
  DirTemp d;
  for (const auto &[nombre, bytes] : g.archivos) escribir_archivo(d / nombre, bytes);
  Opciones op;
  op.segundos = 5;
  Resultado r = ejecutar(g.programa, d.ruta(), entrada, op);
  EXPECT_EQ(r.estado, 0) << "input cut to:\n" << entrada;
  return leer_archivo(d / g.vigilado);
}

// How a failure places a difference in the watched file: datos3.dat by the
// definition among the fixtures.
Trazado trazado_vigilado(const Guion &g) {
  for (const auto &[nombre, bytes] : g.archivos)
    if (nombre == "datos3.def") return trazado_de(g.vigilado, campos_gen(bytes));
  return trazado_de(g.vigilado);
}

void cortar(const Guion &g) {
  std::vector<std::string> ls = lineas(g.texto);
  std::string prefijo;
  std::string antes = correr(g, prefijo);
  for (const std::string &l : ls) {
    if (l.size() > 1) {
      std::string medio = correr(g, prefijo + l.substr(0, l.size() / 2));
      std::string entero = correr(g, prefijo + l);
      EXPECT_TRUE(medio == antes || medio == entero) << "cut inside \"" << l << "\" after:\n" << prefijo;
    }
    prefijo += l + "\n";
    std::string despues = correr(g, prefijo);
    if (l != "S" && l != "s") {
      EXPECT_TRUE(mismos_bytes(despues, antes, trazado_vigilado(g))) << "line \"" << l << "\" changed the file after:\n"
                                                                     << prefijo;
    }
    antes = despues;
  }
}

TEST(Cortes, ClientesRelativo) {
  cortar({CLIENTES_RELATIVO, {{"datos.dat", en(vacio_rel(), 5, slot_rel('1', "Perez", "Juan", 5))}}, "datos.dat",
          "2\n12\n77\nGomez\nAna\nS\n5\n8\nRuiz\nEva\nN\n-1\n3\n5\nS\n-1\n4\n1\nn\n99\n"});
}

TEST(Cortes, ClientesHash) {
  cortar({CLIENTES_HASH, {{"datos2.dat", nuevo_hash()}}, "datos2.dat",
          "2\n5\nPerez\nJuan\nS\n1014\nGomez\nAna\nS\n2023\nX\nY\nN\n-1\n3\n5\nS\n-1\n4\n6\n77\n-1\n99\n"});
}

TEST(Cortes, RegistroGenerico) {
  cortar({REGISTRO_GENERICO,
          {{"datos3.def", kDef}, {"datos3.dat", vacio_gen()}},
          "datos3.dat",
          "2\n5\nAna\n30\nS\n6\nBeatriz\n\n7\nCarla\n41\nN\n-1\n3\n5\nS\n-1\n4\n1\nN\n99\n"});
}

}  // namespace
