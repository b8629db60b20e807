// The console's standard streams as a script meets them: a log of both
// outputs in one file keeps the program's order, a script read ahead gets its
// prompts in a few writes, and a standard input that cannot be read ends the
// programs as the end of input does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#endif

#include "ayuda.h"
#include "sesion.h"

using namespace ayuda;

namespace {

#ifndef _WIN32
// Runs programa (through orden_de) in dir with standard input opened from
// the path entrada, standard output into a file of its own and standard
// error into another, or into the same one when juntas is set (as
// `prog < entrada > log 2>&1`). Killed after 30 s.
Resultado correr(const std::string &programa, const std::string &dir, const std::string &entrada, bool juntas,
                 const std::vector<std::string> &envoltorio = {}) {
  DirTemp salidas;
  std::vector<std::string> orden = orden_de(programa, envoltorio);
  std::vector<char *> argv;
  for (std::string &p : orden) argv.push_back(p.data());
  argv.push_back(nullptr);
  std::string out = salidas / "salida", err = salidas / "errores";
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    int in = open(entrada.c_str(), O_RDONLY);
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int e = juntas ? o : open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || o < 0 || e < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(126);
    if (chdir(dir.c_str()) != 0) _exit(125);
    alarm(30);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int estado = 0;
  waitpid(pid, &estado, 0);
  Resultado r;
  r.estado = WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
  r.salida = leer_archivo(out);
  if (!juntas) r.errores = leer_archivo(err);
  return r;
}
#endif

// clientes_relativo on a datos.dat of the wrong size: librelativo's line on
// standard error comes after the separator line the program printed before
// it, in a log of both outputs as on a screen, and the rest follows it.
TEST(FlujosConsola, ALogOfBothOutputsKeepsTheirOrder) {
  SOLO_POSIX();
#ifndef _WIN32
  DirTemp dir, guion;
  const std::string entrada = "2\n5\n-1\n2\n-1\n99\n";
  escribir_archivo(guion / "entrada", entrada);
  escribir_archivo(dir / "datos.dat", std::string(100, '\0'));
  Resultado aparte = correr(CLIENTES_RELATIVO, dir.ruta(), guion / "entrada", false);
  ASSERT_EQ(aparte.estado, 0);
  const std::string error = "rel_init():Error de tama\xF1o en archivo datos.dat 1 registros vs 1000 registros\n";
  ASSERT_EQ(aparte.errores, error + error);
  // Each opening of the file prints its error right after the separator line
  // that follows the menu's choice 2.
  const std::string antes = "Ingrese su Opcion:" + linea();
  std::string esperado = aparte.salida;
  std::size_t k = 0;
  for (int i = 0; i < 2; i++) {
    k = esperado.find(antes, k);
    ASSERT_NE(k, std::string::npos) << aparte.salida;
    k += antes.size();
    esperado.insert(k, error);
  }
  Resultado juntas = correr(CLIENTES_RELATIVO, dir.ruta(), guion / "entrada", true);
  EXPECT_EQ(juntas.estado, 0);
  EXPECT_EQ(juntas.salida, esperado);
#endif
}

// A standard input that gives a read error (a folder) ends each program as
// an empty one does: the same outputs and status, the menu drawn once.
TEST(FlujosConsola, AnUnreadableStandardInputEndsAsTheEndOfInput) {
  SOLO_POSIX();
#ifndef _WIN32
  for (const char *programa : {CLIENTES_RELATIVO, CLIENTES_HASH, REGISTRO_GENERICO}) {
    SCOPED_TRACE(programa);
    DirTemp vacio, carpeta, guion;
    escribir_archivo(guion / "vacia", "");
    Resultado fin = correr(programa, vacio.ruta(), guion / "vacia", false);
    Resultado error = correr(programa, carpeta.ruta(), guion.ruta(), false);
    EXPECT_EQ(error.estado, fin.estado);
    EXPECT_EQ(error.salida, fin.salida);
    EXPECT_EQ(error.errores, fin.errores);
    EXPECT_EQ(fin.salida.find("Ingrese su Opcion:"), fin.salida.rfind("Ingrese su Opcion:")) << fin.salida;
  }
#endif
}

#ifndef _WIN32
// The write calls a run makes on standard output, counted by strace.
int escrituras_de_salida(const std::string &programa, const std::string &dir, const std::string &entrada,
                         Resultado *r) {
  DirTemp traza;
  *r = correr(programa, dir, entrada, false,
              {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-qq", "-o", traza / "llamadas", "-e",
               "trace=write"});
  std::istringstream lineas(leer_archivo(traza / "llamadas"));
  int n = 0;
  for (std::string l; std::getline(lineas, l);)
    if (l.find("write(1,") != std::string::npos) n++;
  return n;
}
#endif

// A script read ahead from a file is not flushed at every prompt: 200
// entries (a thousand prompts, about 17 KB) reach standard output in
// buffer-sized writes.
TEST(FlujosConsola, AScriptReadAheadGetsItsPromptsInBufferSizedWrites) {
  SOLO_POSIX();
#ifndef _WIN32
  if (!hay_strace()) GTEST_SKIP() << "needs strace and a native build, without a wrapper";
  std::string guion = "1\nS\n2\n";
  for (int i = 0; i < 200; i++)
    guion += std::to_string(i) + "\n" + std::to_string(i + 1) + "\nApellido" + std::to_string(i) + "\nNombre\nS\n";
  guion += "-1\n99\n";
  DirTemp dir, archivos;
  escribir_archivo(archivos / "guion", guion);
  Resultado r;
  int escrituras = escrituras_de_salida(CLIENTES_RELATIVO, dir.ruta(), archivos / "guion", &r);
  ASSERT_EQ(r.estado, 0);
  ASSERT_GT(r.salida.size(), 15000u);
  EXPECT_LE(escrituras, static_cast<int>(r.salida.size() / 4096 + 4)) << r.salida.size() << " bytes";
#endif
}

}  // namespace
