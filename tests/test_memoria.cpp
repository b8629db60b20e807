// Allocation failures: each program runs a representative session once for
// every allocation it makes, with exactly that one allocation failing. No run
// may crash or hang, and the programs' own messages for lack of memory show up.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "ayuda.h"

using namespace ayuda;

namespace {

struct Sesion {
  const char *programa;
  std::string guion;
  std::vector<std::string> mensajes;  // lines for lack of memory that some run must show
};

int asignaciones(const Sesion &s) {
  DirTemp d, cuenta;
  Opciones op;
  op.entorno = {std::string("LD_PRELOAD=") + FALLO_MEMORIA, "FALLO_CUENTA=" + (cuenta / "n")};
  Resultado r = ejecutar(s.programa, d.ruta(), s.guion, op);
  EXPECT_EQ(r.estado, 0);
  return std::atoi(leer_archivo(cuenta / "n").c_str());
}

void probar(const Sesion &s) {
#ifdef REGISTROS_ESTATICO
  GTEST_SKIP() << "a statically linked program takes no preloaded malloc";
#endif
  DirTemp normal;
  const Resultado esperado = ejecutar(s.programa, normal.ruta(), s.guion);
  int total = asignaciones(s);
  ASSERT_GT(total, 0);
  std::map<std::string, int> vistos;
  int distintas = 0;
  for (int n = 1; n <= total; n++) {
    DirTemp d;
    Opciones op;
    op.segundos = 10;
    op.entorno = {std::string("LD_PRELOAD=") + FALLO_MEMORIA, "FALLO_MALLOC=" + std::to_string(n)};
    Resultado r = ejecutar(s.programa, d.ruta(), s.guion, op);
    ASSERT_EQ(r.estado, 0) << s.programa << " with allocation " << n << " failing\n" << r.salida << r.errores;
    if (r.salida != esperado.salida || r.errores != esperado.errores) distintas++;
    for (const std::string &m : s.mensajes)
      if ((r.salida + r.errores).find(m) != std::string::npos) vistos[m]++;
  }
  EXPECT_GT(distintas, 0) << "no failure changed anything: the injection did not reach the program";
  for (const std::string &m : s.mensajes) EXPECT_GT(vistos[m], 0) << m;
}

TEST(Memoria, ClientesRelativo) {
  probar({CLIENTES_RELATIVO,
          "1\nS\n2\n5\n7\nAbc\nDef\nS\n-1\n3\n5\nS\n-1\n4\n99\n",
          {"rec_decl():Error en asignacion de memoria(1)\n", "rel_decl():Error en asignacion de memoria(2)\n",
           "rel_nuevobuffer():Error en asignacion de memoria\n"}});
}

TEST(Memoria, ClientesHash) {
  probar({CLIENTES_HASH, "1\nS\n2\n5\nA\na\nS\n1014\nB\nb\nS\n-1\n3\n5\nS\n-1\n4\n5\n6\n5\n-1\n99\n",
          {"datos2.dat no pudo ser abierto\n"}});
}

TEST(Memoria, RegistroGenerico) {
  probar({REGISTRO_GENERICO, "1\nS\nNombre\n10\nEdad\n3\n-1\n2\n5\nAna\n30\nS\n-1\n3\n5\nS\n-1\n4\n99\n",
          {"alocar(): Error en asignacion de memoria (alocar())\n", "cargar(): Error en asignacion de memoria(1)!\n",
           "tipear(): Error en asignacion de memoria para ingresar Nombre\n"}});
}

}  // namespace
