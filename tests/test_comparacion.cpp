// The comparison's stand-ins (bench/dialogo_*.cpp over the floor, GDBM,
// SQLite and LMDB, at each durability) hold the dialogue of the program they
// stand for: on the same script each prints what the program prints, keeps
// what was confirmed from one session to the next, and the floor leaves the
// program's file byte for byte; a confirmation that finds its record changed
// by another session writes nothing; a durable run syncs every confirmation;
// bench/comparacion.py runs them all and counts what they call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ayuda.h"
#include "sesion.h"

using namespace ayuda;

namespace {

struct Caso {
  const char *programa;  // the program's binary
  const char *sufijo;    // its stand-ins' suffix
  const char *archivo;   // its data file
  const char *preparar;  // the program's new file
  const char *guion;     // entries, changes, refusals, answers no
  const char *ocupado;   // what shows that a stored record was shown
};

const Caso kCasos[] = {
    {CLIENTES_RELATIVO, "relativo", "datos.dat", "1\nS\n99\n",
     "2\n5\n12\nPerez\nJuan\nS\n5\n13\nGomez\nAna\nS\n1000\n-5\n7\n0\nA\nB\n7\n3\n\nB\n7\n3\nA\n\n7\n3\nA\nB\nN\n"
     "7\n3\nAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\nB\nS\n999\n4\nC\nD\nS\n-1\n99\n",
     "Posicion ya ocupada!\nCodigo: 13\nApellido: Gomez\n"},
    {CLIENTES_HASH, "hash", "datos2.dat", "1\nS\n99\n",
     "2\n5\nPerez\nJuan\nS\n1014\nA\nB\nS\n2023\nC\nD\nS\n1014\nX\nY\nS\n2023\nZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ\n"
     "W\nS\n3032\nQ\nR\nN\n-5\n10000\n7\n\nB\n7\nA\n\n0\nC\nE\nS\n0\nF\nG\nS\n9999\nH\nI\nS\n-1\n99\n",
     "El Cliente ya existe!\nCodigo: 1014\nApellido: X     "},
    {REGISTRO_GENERICO, "generico", "datos3.dat", "1\nS\nNombre\n30\nApellido\n30\nEdad\n3\n-1\n99\n",
     "2\n5\nAna\nPerez\n30\nS\n5\nBeatriz\nGomez\n4123\nS\n5\n\n\n3\n1000\n-2\n999\nX\nY\nZ\nN\n0\nA\nB\nC\nS\n"
     "0\nD\nE\nF\nS\n-1\n99\n",
     "Posicion ya ocupada!\nNombre: Beatriz    "},
};

// The engines built here, from the build's list.
std::vector<std::string> motores() {
  std::vector<std::string> lista;
  std::stringstream texto(COMPARACION_MOTORES);
  for (std::string m; std::getline(texto, m, ',');) lista.push_back(m);
  return lista;
}

std::string binario_de(const std::string &motor, const char *sufijo) {
  return std::string(COMPARACION) + "/comparacion_" + motor + "_" + sufijo;
}

// The durabilities an engine tells apart: COMPARACION_MODO's values ("" for
// none); only SQLite has a journal to choose.
std::vector<std::string> modos_de(const std::string &motor) {
  if (motor == "sqlite") return {"", "sincrono", "diario"};
  return {"", "sincrono"};
}

Opciones en_modo(const std::string &modo) {
  Opciones op;
  if (!modo.empty()) op.entorno = {"COMPARACION_MODO=" + modo};
  return op;
}

// Runs the script twice on a folder: the second session shows what the first
// stored. Gives both outputs; every run must end well and quietly.
std::string dos_sesiones(const std::string &programa, const DirTemp &dir, const Caso &c, const Opciones &op = {}) {
  std::string salida;
  for (int vez = 0; vez < 2; vez++) {
    Resultado r = ejecutar(programa, dir.ruta(), c.guion, op);
    EXPECT_EQ(r.estado, 0) << programa;
    EXPECT_EQ(r.errores, "") << programa;
    salida += r.salida;
  }
  return salida;
}

TEST(Comparacion, EachStandInHoldsItsProgramsDialogueAndKeepsWhatWasConfirmed) {
  for (const Caso &c : kCasos) {
    DirTemp propio;
    ASSERT_EQ(ejecutar(c.programa, propio.ruta(), c.preparar).estado, 0);
    const std::string esperado = dos_sesiones(c.programa, propio, c);
    ASSERT_NE(esperado.find(c.ocupado), std::string::npos) << c.programa << " showed no stored record";
    for (const std::string &motor : motores()) {
      for (const std::string &modo : modos_de(motor)) {
        SCOPED_TRACE(motor + " " + c.sufijo + " COMPARACION_MODO=" + modo);
        const std::string binario = binario_de(motor, c.sufijo);
        const Opciones op = en_modo(modo);
        DirTemp dir;
        // The floor works on the program's own new file; an engine makes its store.
        bool piso = motor == "piso";
        ASSERT_EQ(ejecutar(piso ? c.programa : binario, dir.ruta(), piso ? c.preparar : "1\nS\n99\n", op).estado, 0);
        EXPECT_EQ(dos_sesiones(binario, dir, c, op), esperado);
        if (piso) {
          EXPECT_EQ(leer_archivo(dir / c.archivo), leer_archivo(propio / c.archivo));
        }
      }
    }
  }
}

#ifndef _WIN32
// The syncs (fsync, fdatasync, msync) of one run, counted by strace -c.
long syncs_de(const std::string &binario, const DirTemp &dir, const std::string &guion, const std::string &modo) {
  Opciones op = en_modo(modo);
  const std::string cuenta = dir / "cuenta.txt";
  // Leak detection cannot work under strace.
  op.envoltorio = {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-c", "-o", cuenta,
                   "-e", "trace=fsync,fdatasync,msync"};
  Resultado r = ejecutar(binario, dir.ruta(), guion, op);
  EXPECT_EQ(r.estado, 0) << r.errores;
  std::ifstream f(cuenta);
  long total = 0;
  for (std::string linea; std::getline(f, linea);) {
    std::istringstream campos(linea);
    std::vector<std::string> c;
    for (std::string x; campos >> x;) c.push_back(x);
    // % time, seconds, usecs/call, calls, [errors,] the call's name.
    if (c.size() >= 5 && (c.back() == "fsync" || c.back() == "fdatasync" || c.back() == "msync"))
      total += std::stol(c[3]);
  }
  std::remove(cuenta.c_str());
  return total;
}

// Twenty changes of twenty slots: a durable run syncs at each of them, the
// others at most at the opening and the closing; SQLite's rollback journal
// is the one its database file names (byte 18 of its header: 1 a rollback
// journal, 2 a WAL).
TEST(Comparacion, ADurableRunSyncsEveryConfirmationAndTheOthersDoNot) {
  if (!hay_strace()) GTEST_SKIP() << "needs strace and a native build, without a wrapper";
  constexpr long kCambios = 20;
  std::string guion = "2\n";
  for (long i = 0; i < kCambios; i++) guion += std::to_string(i) + "\n" + std::to_string(i + 1) + "\nA\nB\nS\n";
  guion += "-1\n99\n";
  for (const std::string &motor : motores()) {
    for (const std::string &modo : modos_de(motor)) {
      SCOPED_TRACE(motor + " COMPARACION_MODO=" + modo);
      const std::string binario = binario_de(motor, "relativo");
      DirTemp dir;
      bool piso = motor == "piso";
      ASSERT_EQ(ejecutar(piso ? CLIENTES_RELATIVO : binario, dir.ruta(), "1\nS\n99\n", en_modo(modo)).estado, 0);
      long syncs = syncs_de(binario, dir, guion, modo);
      if (modo.empty())
        EXPECT_LT(syncs, kCambios);
      else
        EXPECT_GE(syncs, kCambios);
      if (motor == "sqlite") {
        const std::string base = leer_archivo(dir / "datos.dat.sqlite");
        ASSERT_GT(base.size(), 18u);
        EXPECT_EQ(base[18], modo == "diario" ? 1 : 2);
      }
    }
  }
}
#endif

// Session A shows a record and waits at its question while session B changes
// that record; A's yes then finds it changed and writes nothing, and B's
// record stays, for each engine built that lets a second writer in meanwhile
// (GDBM's writer holds the file all along).
TEST(Comparacion, AConfirmationOfARecordChangedMeanwhileWritesNothing) {
  SOLO_POSIX();
  struct Carrera {
    const char *motor, *sufijo, *preparar;
    const char *a;  // A's lines before its yes
    const char *b;  // B's whole session
    const char *mirar;  // a later session that shows the record
    const char *visto;  // what it shows
  };
  const Carrera carreras[] = {
      {"piso", "relativo", "1\nS\n99\n", "2\n5\n1\nDeA\nA\n", "2\n5\n2\nDeB\nB\nS\n-1\n99\n",
       "2\n5\n\n\n\n-1\n99\n", "Posicion ya ocupada!\nCodigo: 2\nApellido: DeB\n"},
      {"sqlite", "relativo", nullptr, "2\n5\n1\nDeA\nA\n", "2\n5\n2\nDeB\nB\nS\n-1\n99\n",
       "2\n5\n\n\n\n-1\n99\n", "Posicion ya ocupada!\nCodigo: 2\nApellido: DeB\n"},
      {"lmdb", "relativo", nullptr, "2\n5\n1\nDeA\nA\n", "2\n5\n2\nDeB\nB\nS\n-1\n99\n",
       "2\n5\n\n\n\n-1\n99\n", "Posicion ya ocupada!\nCodigo: 2\nApellido: DeB\n"},
      // A walks the chain of home slot 5 to its end; B lengthens it first.
      {"piso", "hash", "1\nS\n2\n5\nP\nQ\nS\n-1\n99\n", "2\n1014\nDeA\nA\n", "2\n2023\nDeB\nB\nS\n-1\n99\n",
       "2\n2023\n\n\n-1\n99\n", "El Cliente ya existe!\nCodigo: 2023\nApellido: DeB  "},
  };
  for (const Carrera &c : carreras) {
    const std::vector<std::string> hechos = motores();
    if (std::find(hechos.begin(), hechos.end(), c.motor) == hechos.end()) continue;
    SCOPED_TRACE(std::string(c.motor) + " " + c.sufijo);
    const std::string binario = binario_de(c.motor, c.sufijo);
    const std::string programa = std::string(c.sufijo) == "hash" ? CLIENTES_HASH : CLIENTES_RELATIVO;
    DirTemp dir;
    ASSERT_EQ(ejecutar(c.preparar != nullptr ? programa : binario, dir.ruta(),
                       c.preparar != nullptr ? c.preparar : "1\nS\n99\n")
                  .estado,
              0);
    {
      SesionViva a(binario, dir.ruta());
      std::string lineas = c.a;
      for (std::size_t fin; (fin = lineas.find('\n')) != std::string::npos; lineas.erase(0, fin + 1))
        ASSERT_TRUE(a.escribir(lineas.substr(0, fin)));
      ASSERT_TRUE(a.esperar("Cambia est", 10));
      ASSERT_TRUE(a.esperar("(S/N): ", 10));
      Resultado b = ejecutar(binario, dir.ruta(), c.b);
      ASSERT_EQ(b.estado, 0);
      ASSERT_EQ(b.errores, "");
      ASSERT_TRUE(a.escribir("S"));
      ASSERT_TRUE(a.esperar("(-1 para salir): ", 10));
      EXPECT_EQ(a.tramo(), "Otro programa cambio este registro mientras tanto: no se grabo nada\n" +
                               std::string(std::string(c.sufijo) == "hash" ? "Cod.Cliente" : "Posicion") +
                               " (-1 para salir): ");
      a.escribir("-1");
      a.escribir("99");
      EXPECT_EQ(a.terminar().estado, 0);
    }
    EXPECT_NE(ejecutar(binario, dir.ruta(), c.mirar).salida.find(c.visto), std::string::npos);
  }
}

#ifndef _WIN32
// The whole comparison at 30 changes a cell and 30 rows, on this build: each
// contender built runs and gets its row in both groups (the script itself
// stops when a floor's file differs from its program's); where strace
// counts, the floor syncs exactly once per change with syncs on and never
// with them off; the import gets its table.
TEST(Comparacion, TheScriptRunsEveryContenderAndCountsItsSyncs) {
  if (std::getenv("REGISTROS_ENVOLTORIO") != nullptr) GTEST_SKIP() << "runs python3, which no wrapper should";
  if (std::system("command -v python3 >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs python3";
  DirTemp dir;
  Opciones op;
  op.segundos = 300;
  op.entorno = {"ASAN_OPTIONS=detect_leaks=0"};  // strace runs the programs too
  op.argumentos = {COMPARACION_GUION, "--sin-construir", "--rondas", "1", "--operaciones", "30",
                   "--rondas-sincronas", "1", "--sincronas", "30", "--trazas", "30", "--filas", "30",
                   "--trabajo", dir.ruta(), COMPARACION_BUILD};
  Resultado r = ejecutar("python3", dir.ruta(), "", op);
  ASSERT_EQ(r.estado, 0) << r.errores;
  const std::vector<std::string> hechos = motores();
  auto hecho = [&](const char *m) { return std::find(hechos.begin(), hechos.end(), m) != hechos.end(); };
  struct Fila {
    const char *motor;
    const char *etiqueta;
  };
  const Fila filas[] = {
      {"programa", "program, syncs off"},
      {"programa", "program, syncs on"},
      {"piso", "floor"},
      {"piso", "floor, lock per operation"},
      {"piso", "floor, fdatasync per write"},
      {"gdbm", "GDBM"},
      {"gdbm", "GDBM_SYNC, gdbm_sync per store"},
      {"sqlite", "SQLite WAL, synchronous=NORMAL"},
      {"sqlite", "SQLite WAL, synchronous=FULL"},
      {"sqlite", "SQLite rollback journal, synchronous=FULL"},
      {"lmdb", "LMDB, MDB_NOSYNC"},
      {"lmdb", "LMDB, synced commits"},
  };
  for (const char *programa : {"clientes_relativo", "clientes_hash", "registro_generico"}) {
    for (const Fila &f : filas) {
      if (std::string(f.motor) != "programa" && !hecho(f.motor)) continue;
      EXPECT_NE(r.salida.find(std::string("| `") + programa + "` | 30 | " + f.etiqueta + " | "), std::string::npos)
          << programa << ", " << f.etiqueta << ":\n" << r.salida;
    }
  }
  if (hay_strace()) {
    // Time and ratio stand between the label and the counts.
    auto syncs = [&](const std::string &etiqueta) {
      std::size_t i = r.salida.find("| `clientes_relativo` | 30 | " + etiqueta + " | ");
      if (i == std::string::npos) return std::string("(no row)");
      std::size_t fin = r.salida.find('\n', i);
      std::vector<std::string> celdas;
      std::stringstream fila(r.salida.substr(i, fin - i));
      for (std::string c; std::getline(fila, c, '|');) celdas.push_back(c);
      return celdas.size() > 6 ? celdas[6] : std::string("(short row)");
    };
    EXPECT_EQ(syncs("floor"), " 0.00 ");
    EXPECT_EQ(syncs("floor, fdatasync per write"), " 1.00 ");
  }
  EXPECT_NE(r.salida.find("### The import of 30 rows into a new file"), std::string::npos) << r.salida;
  EXPECT_NE(r.salida.find("| registros importar, syncs off | "), std::string::npos) << r.salida;
  EXPECT_NE(r.salida.find("| registros importar, syncs on | "), std::string::npos) << r.salida;
}
#endif

}  // namespace
