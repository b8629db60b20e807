// The programs on a terminal: sessions typed on a pseudo-terminal line by line,
// each after its prompt, under every kind of locale a terminal may have (the
// screen in UTF-8 or in the bytes of a pipe run, the files in Latin-1 either
// way); the terminal's character set; the Windows console code pages; and a
// standard output that cannot be written.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pseudoterminal.h"
#endif

#ifdef _WIN32
#include <windows.h>

#include <cstdlib>
#endif

#include "ayuda.h"
#include "imagenes.h"
#include "terminal.h"

using namespace ayuda;

namespace {

// ---------------------------------------------------------------- sessions

Opciones por_tuberia() {
  Opciones o;
  o.entrada = Entrada::tuberia;
  return o;
}

#ifndef _WIN32
// One program's session: typed on a terminal under each locale, and piped.
struct Sesion {
  const char *nombre;
  std::string programa;
  std::vector<Paso> pasos;
  std::vector<std::string> archivos;  // the files it leaves
};

const std::string kN29u = [] {
  std::string s;
  for (int i = 0; i < 29; i++) s += "\xC3\xB1";
  return s;
}();
const std::string kN29 = std::string(29, '\xF1');
// Malformed and non-Latin-1 input: a lead byte followed by '(', a cut
// three-byte sequence, a stray continuation byte, a lead byte never used
// and its continuation, an overlong three-byte 'A', a four-byte character,
// and a sequence cut by the line feed.
const std::string kMalo = "a\xC3(b\xE2\x82" "c\x80\xC1\x81\xE0\x81\x81\xF0\x9F\x98\x80z\xE2\x82";
const std::string kMaloLatin1 = "a?(b?c?????z?";

const std::vector<Sesion> kSesiones = {
    {"clientes_relativo",
     CLIENTES_RELATIVO,
     {{"Opcion:", "1", "1"},
      {"(S/N): ", "S", "S"},
      {"Opcion:", "2", "2"},
      {"salir): ", "3", "3"},
      {"Codigo: ", "7", "7"},
      {"Apellido: ", "Mu\xC3\xB1oz", "Mu\xF1oz"},
      {"Nombre: ", kN29u, kN29},
      {"(S/N): ", "S", "S"},
      {"salir): ", "4", "4"},
      {"Codigo: ", "8", "8"},
      {"Apellido: ", "Pe\xE2\x82\xACz", "Pe?z"},
      {"Nombre: ", kMalo, kMaloLatin1},
      {"(S/N): ", "S", "S"},
      {"salir): ", "3", "3"},
      {"Codigo: ", "0", "0"},
      {"Apellido: ", "x", "x"},
      {"Nombre: ", "y", "y"},
      {"salir): ", "-1", "-1"},
      {"Opcion:", "4", "4"},
      {"Opcion:", "99", "99"}},
     {"datos.dat"}},
    {"clientes_hash",
     CLIENTES_HASH,
     {{"Opcion:", "1", "1"},
      {"(S/N): ", "S", "S"},
      {"Opcion:", "2", "2"},
      {"salir): ", "5", "5"},
      {"Apellido: ", "Mu\xC3\xB1oz", "Mu\xF1oz"},
      {"Nombre: ", kN29u, kN29},
      {"(S/N): ", "S", "S"},
      {"salir): ", "5", "5"},
      {"Apellido: ", "\xC3\x91" "and\xC3\xBA", "\xD1" "and\xFA"},
      {"Nombre: ", "Jos\xC3\xA9", "Jos\xE9"},
      {"(S/N): ", "N", "N"},
      {"salir): ", "-1", "-1"},
      {"Opcion:", "4", "4"},
      {"Opcion:", "99", "99"}},
     {"datos2.dat"}},
    {"registro_generico",
     REGISTRO_GENERICO,
     {{"Opcion:", "1", "1"},
      {"(S/N): ", "S", "S"},
      {"Salir):", "Apellido", "Apellido"},
      {"Longitud: ", "5", "5"},
      {"Salir):", "A\xC3\xB1o", "A\xF1o"},
      {"Longitud: ", "4", "4"},
      {"Salir):", "-1", "-1"},
      {"Opcion:", "2", "2"},
      {"salir): ", "1", "1"},
      {"Apellido:", "Mu\xC3\xB1oz", "Mu\xF1oz"},
      {"o:", "\xC3\xB1" "1\xC3\xB1" "2", "\xF1" "1\xF1" "2"},
      {"(S/N): ", "S", "S"},
      {"salir): ", "1", "1"},
      {"Apellido:", "\xC3\x91u\xC3\xB1oz", "\xD1u\xF1oz"},
      {"o:", "1", "1"},
      {"(S/N): ", "N", "N"},
      {"salir): ", "-1", "-1"},
      {"Opcion:", "4", "4"},
      {"Opcion:", "99", "99"}},
     {"datos3.def", "datos3.dat", "datos3.html"}},
};

void PrintTo(const Sesion &s, std::ostream *os) { *os << s.nombre; }

struct Terminal : testing::TestWithParam<Sesion> {};

// Typed under each locale, the session leaves the files of the same session
// piped, and the screen shows the pipe run's bytes, in UTF-8 form under a
// UTF-8 locale.
TEST_P(Terminal, ScreenIsThePipeRunInTheTerminalsFormAndFilesStayLatin1) {
  SOLO_POSIX();
  const Sesion &s = GetParam();
  DirTemp dir_tuberia;
  Resultado tuberia = ejecutar(s.programa, dir_tuberia.ruta(), guion_latin1(s.pasos), por_tuberia());
  ASSERT_EQ(tuberia.estado, 0);
  ASSERT_EQ(tuberia.errores, "");
  for (const Entorno &e : entornos()) {
    SCOPED_TRACE(e.nombre);
    DirTemp dir;
    Pantalla p = en_terminal(s.programa, dir.ruta(), e.variables, s.pasos, e.utf8);
    EXPECT_EQ(p.estado, 0);
    EXPECT_EQ(p.bytes, e.utf8 ? en_utf8(tuberia.salida) : tuberia.salida);
    for (const std::string &a : s.archivos) EXPECT_TRUE(mismo_archivo(dir / a, leer_archivo(dir_tuberia / a))) << a;
  }
}

INSTANTIATE_TEST_SUITE_P(Programas, Terminal, testing::ValuesIn(kSesiones),
                         [](const testing::TestParamInfo<Sesion> &i) { return std::string(i.param.nombre); });

// What the piped sessions above leave, byte by byte: Latin-1 single bytes,
// whole fields of 29 ñ, '?' for what Latin-1 lacks, no truncation of a
// five-character field holding "Muñoz".
TEST(TerminalArchivos, ThePipedSessionsStoreLatin1) {
  SOLO_POSIX();
  DirTemp rel, hash, gen;
  ASSERT_EQ(ejecutar(kSesiones[0].programa, rel.ruta(), guion_latin1(kSesiones[0].pasos)).estado, 0);
  std::string datos = leer_archivo(rel / "datos.dat");
  ASSERT_EQ(datos.size(), 65000u);
  auto texto = [](const std::string &t) { return t + std::string(30 - t.size(), '\0'); };
  EXPECT_EQ(datos.substr(3 * 65, 61), "1" + texto("Mu\xF1oz") + texto(kN29));
  EXPECT_EQ(datos.substr(4 * 65, 61), "1" + texto("Pe?z") + texto(kMaloLatin1));

  Resultado h = ejecutar(kSesiones[1].programa, hash.ruta(), guion_latin1(kSesiones[1].pasos));
  std::string datos2 = leer_archivo(hash / "datos2.dat");
  ASSERT_EQ(datos2.size(), 1009u * 69);
  EXPECT_EQ(datos2.substr(5 * 69, 61), "1Mu\xF1oz" + std::string(25, ' ') + kN29 + " ");
  EXPECT_NE(h.salida.find("Apellido: Mu\xF1oz"), std::string::npos);

  Resultado g = ejecutar(kSesiones[2].programa, gen.ruta(), guion_latin1(kSesiones[2].pasos));
  EXPECT_TRUE(mismo_archivo(gen / "datos3.def", "est\t1\nApellido\t5\nA\xF1o\t4\n"));
  EXPECT_EQ(leer_archivo(gen / "datos3.dat").substr(10, 10), "1Mu\xF1oz\xF1" "1\xF1" "2");
  EXPECT_EQ(g.salida.find("truncados"), std::string::npos);
  EXPECT_NE(g.salida.find("Posicion ya ocupada!\nApellido: Mu\xF1oz\nA\xF1o: \xF1" "1\xF1" "2\n"), std::string::npos);
  EXPECT_NE(leer_archivo(gen / "datos3.html").find("<td>Mu\xF1oz</td>"), std::string::npos);
}

// The screen of a UTF-8 terminal at its first question, written out.
TEST(TerminalPantalla, TheInvertedQuestionMarkShowsAsC2BF) {
  SOLO_POSIX();
  DirTemp dir;
  Pantalla p = en_terminal(CLIENTES_RELATIVO, dir.ruta(), entornos()[0].variables,
                           {{"Opcion:", "1", "1"}, {"(S/N): ", "N", "N"}, {"Opcion:", "99", "99"}}, true);
  std::string pregunta = "\xC2\xBF" "Genera un Archivo nuevo?\nLos Datos Actuales se perderan. (S/N): ";
  EXPECT_NE(p.bytes.find(linea() + pregunta + linea()), std::string::npos) << p.bytes;
  EXPECT_EQ(p.bytes.find("\n\xBF"), std::string::npos);
}

// A sequence cut between two reads is joined, one cut by the end of the
// input gives its '?', and the end of the input typed at a prompt ends the
// program as it does from a file.
TEST(TerminalPantalla, SequencesCutBetweenReadsAndTheEndOfInputTyped) {
  SOLO_POSIX();
  const std::vector<std::string> &utf8 = entornos()[0].variables;
  DirTemp rel;
  Pantalla p = en_terminal(CLIENTES_RELATIVO, rel.ruta(), utf8,
                           {{"Opcion:", "2", ""},
                            {"salir): ", "3", ""},
                            {"Codigo: ", "7", ""},
                            {"Apellido: ", "Mu\xC3\x04", ""},
                            {"", "\xB1oz", ""},
                            {"Nombre: ", "x", ""},
                            {"(S/N): ", "S", ""},
                            {"salir): ", "-1", ""},
                            {"Opcion:", "\x04", ""}},
                           true);
  EXPECT_EQ(p.estado, 0);
  std::string datos = leer_archivo(rel / "datos.dat");
  ASSERT_EQ(datos.size(), 65000u);
  EXPECT_EQ(datos.substr(3 * 65, 8), std::string("1Mu\xF1oz\0\0", 8));

  DirTemp gen;
  escribir_archivo(gen / "datos3.def", "est\t1\nA\t1\n");
  std::string vacios;
  for (int i = 0; i < 1000; i++) vacios += "0 ";
  escribir_archivo(gen / "datos3.dat", vacios);
  p = en_terminal(REGISTRO_GENERICO, gen.ruta(), utf8,
                  {{"Opcion:", "2", ""}, {"salir): ", "0", ""}, {"A:", "y\xC3\x04", ""}, {"", "\x04", ""}}, true);
  EXPECT_EQ(p.estado, 0);
  EXPECT_NE(p.bytes.find("tipear(): [y?]\nson demasiados caracteres"), std::string::npos) << p.bytes;
  EXPECT_TRUE(mismo_archivo(gen / "datos3.dat", vacios));
}

// A stored value holding an escape sequence, a bell, DEL and C1 controls:
// a terminal shows '?' for each control byte, a pipe gets them as stored.
TEST(TerminalPantalla, StoredControlBytesShowAsQuestionMarksOnlyOnATerminal) {
  SOLO_POSIX();
  std::string ape = "A\x1B[2K\x1B[1AB";
  std::string nom = "\x07\x7F\x9B\x85\xA0x";
  std::string slot = "1" + ape + std::string(30 - ape.size(), '\0') + nom + std::string(30 - nom.size(), '\0') +
                     entero32(1);
  std::string datos = slot + std::string(999u * 65, '\0');
  auto linea_de = [](const std::string &a, const std::string &n, std::size_t ancho_a, std::size_t ancho_n) {
    return "   0    1 " + a + std::string(30 - ancho_a, ' ') + " " + n + std::string(30 - ancho_n, ' ') + "\n";
  };
  std::vector<Paso> pasos = {{"Opcion:", "4", "4"}, {"Opcion:", "99", "99"}};

  DirTemp dir_tuberia;
  escribir_archivo(dir_tuberia / "datos.dat", datos);
  Resultado tuberia = ejecutar(CLIENTES_RELATIVO, dir_tuberia.ruta(), "4\n99\n", por_tuberia());
  EXPECT_NE(tuberia.salida.find(linea_de(ape, nom, 10, 6)), std::string::npos);

  for (const Entorno &e : entornos()) {
    SCOPED_TRACE(e.nombre);
    DirTemp dir;
    escribir_archivo(dir / "datos.dat", datos);
    Pantalla p = en_terminal(CLIENTES_RELATIVO, dir.ruta(), e.variables, pasos, e.utf8);
    std::string visto = linea_de("A?[2K?[1AB", e.utf8 ? "????\xC2\xA0x" : "????\xA0x", 10, 6);
    EXPECT_NE(p.bytes.find(visto), std::string::npos) << p.bytes;
    EXPECT_EQ(p.bytes.find('\x1B'), std::string::npos);
    EXPECT_TRUE(mismo_archivo(dir / "datos.dat", datos));
  }
}

// ---------------------------------------------------------------- standard output lost

// Runs the program with its standard output on /dev/full, or on a pipe whose
// reading end is closed, with SIGPIPE ignored; gives standard error and the
// status.
Resultado con_salida_rota(const std::string &programa, const std::string &dir, const std::string &entrada,
                          bool tuberia_cerrada) {
  DirTemp captura;
  escribir_archivo(captura / "entrada", entrada);
  int salida = -1;
  if (tuberia_cerrada) {
    int t[2];
    if (pipe(t) != 0) throw std::runtime_error("pipe");
    close(t[0]);
    salida = t[1];
  } else {
    salida = open("/dev/full", O_WRONLY);
  }
  int err[2];
  if (salida < 0 || pipe(err) != 0) throw std::runtime_error("salida");
  std::vector<std::string> orden = orden_de(programa);
  std::vector<char *> argv;
  for (std::string &p : orden) argv.push_back(p.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int in = open((captura / "entrada").c_str(), O_RDONLY);
    dup2(in, 0);
    dup2(salida, 1);
    dup2(err[1], 2);
    signal(SIGPIPE, SIG_IGN);
    if (chdir(dir.c_str()) != 0) _exit(125);
    alarm(60);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(salida);
  close(err[1]);
  Resultado r;
  char bloque[512];
  ssize_t n;
  while ((n = read(err[0], bloque, sizeof bloque)) > 0) r.errores.append(bloque, static_cast<std::size_t>(n));
  close(err[0]);
  int estado = 0;
  waitpid(pid, &estado, 0);
  r.estado = WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
  return r;
}

#endif  // !_WIN32

#ifdef _WIN32
// Starts the program in dir with the given standard streams, inheritable.
PROCESS_INFORMATION iniciar_con(const std::string &programa, const std::string &dir, HANDLE in, HANDLE out,
                                HANDLE err) {
  ayuda::IniciadoWin p = ayuda::iniciar_win(programa, {}, dir, in, out, err);
  PROCESS_INFORMATION pi{};
  pi.hProcess = p.proceso;
  pi.hThread = p.hilo;
  return pi;
}

// Runs the program with its standard output on a pipe whose reading end is
// closed; gives standard error and the status.
Resultado con_salida_rota(const std::string &programa, const std::string &dir, const std::string &entrada, bool) {
  DirTemp captura;
  escribir_archivo(captura / "entrada", entrada);
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE in = CreateFileA((captura / "entrada").c_str(), GENERIC_READ, FILE_SHARE_READ, &sa, OPEN_EXISTING, 0, nullptr);
  HANDLE out_r, out_w, err_r, err_w;
  if (in == INVALID_HANDLE_VALUE || !CreatePipe(&out_r, &out_w, &sa, 0) || !CreatePipe(&err_r, &err_w, &sa, 0))
    throw std::runtime_error("CreatePipe");
  CloseHandle(out_r);
  SetHandleInformation(err_r, HANDLE_FLAG_INHERIT, 0);
  PROCESS_INFORMATION pi = iniciar_con(programa, dir, in, out_w, err_w);
  CloseHandle(in);
  CloseHandle(out_w);
  CloseHandle(err_w);
  Resultado r;
  char bloque[512];
  DWORD n;
  while (ReadFile(err_r, bloque, sizeof bloque, &n, nullptr) && n > 0) r.errores.append(bloque, n);
  CloseHandle(err_r);
  WaitForSingleObject(pi.hProcess, 30000);
  DWORD codigo = 259;
  GetExitCodeProcess(pi.hProcess, &codigo);
  r.estado = static_cast<int>(codigo);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return r;
}
#endif

struct Programa {
  const char *nombre;
  std::string ruta;
  std::string guion;  // a session that lists
};

const std::vector<Programa> kProgramas = {
    {"clientes_relativo", CLIENTES_RELATIVO, "1\nS\n4\n99\n"},
    {"clientes_hash", CLIENTES_HASH, "1\nS\n4\n99\n"},
    {"registro_generico", REGISTRO_GENERICO, "1\nS\nNombre\n9\n-1\n2\n4\nAna\nS\n-1\n4\n99\n"},
};

void PrintTo(const Programa &p, std::ostream *os) { *os << p.nombre; }

struct SalidaPerdida : testing::TestWithParam<Programa> {};

TEST_P(SalidaPerdida, UnwrittenOutputEndsWithOneLineAndStatus1) {
  const Programa &p = GetParam();
#ifdef _WIN32
  const bool casos[] = {true};  // Windows has no full device: the closed pipe only
#else
  const bool casos[] = {false, true};
#endif
  for (bool tuberia : casos) {
    SCOPED_TRACE(tuberia ? "closed pipe" : "/dev/full");
    DirTemp dir;
    Resultado r = con_salida_rota(p.ruta, dir.ruta(), p.guion, tuberia);
    EXPECT_EQ(r.errores, "Error al intentar escribir la salida estandar\n");
    EXPECT_EQ(r.estado, 1);
  }
}

TEST_P(SalidaPerdida, DeliveredOutputEndsWithStatus0) {
  const Programa &p = GetParam();
  DirTemp dir;
  Resultado r = ejecutar(p.ruta, dir.ruta(), p.guion, por_tuberia());
  EXPECT_NE(r.salida.find("99. Salir\nIngrese su Opcion:"), std::string::npos);
  EXPECT_EQ(r.errores, "");
  EXPECT_EQ(r.estado, 0);
}

INSTANTIATE_TEST_SUITE_P(Programas, SalidaPerdida, testing::ValuesIn(kProgramas),
                         [](const testing::TestParamInfo<Programa> &i) { return std::string(i.param.nombre); });

// ---------------------------------------------------------------- the terminal's character set

TEST(ConjuntoDelTerminal, OnlyLatin1LocalesGetTheBytesAsTheyAreAndTheOverrideDecides) {
  struct Caso {
    const char *forzado, *codeset;
    bool utf8;
  };
  const Caso casos[] = {
      {nullptr, "UTF-8", true},          {nullptr, "utf8", true},
      {nullptr, "ANSI_X3.4-1968", true},  // the C and POSIX locales
      {nullptr, "", true},               {nullptr, "KOI8-R", true},
      {nullptr, "ISO-8859-1", false},    {nullptr, "iso88591", false},
      {nullptr, "ISO-8859-15", false},   {nullptr, "latin1", false},
      {nullptr, "CP1252", false},        {nullptr, "ISO-8859-2", true},
      {"latin1", "UTF-8", false},        {"LATIN1", "", false},
      {"utf8", "ISO-8859-1", true},      {"UTF-8", "ISO-8859-15", true},
      {"", "ISO-8859-1", false},         {"ebcdic", "ISO-8859-1", false},  // not a set it knows: the guess
  };
  for (const Caso &c : casos) {
    SCOPED_TRACE(std::string(c.forzado != nullptr ? c.forzado : "(unset)") + " / " + c.codeset);
    EXPECT_EQ(terminal_utf8(c.forzado, c.codeset), c.utf8);
  }
  const char *nombres[][2] = {{"es_AR.UTF-8", "UTF-8"},
                              {"de_DE.ISO-8859-15@euro", "ISO-8859-15"},
                              {"es_AR", ""},
                              {"C", ""},
                              {"sr_RS@latin", ""}};
  for (const auto &n : nombres) EXPECT_EQ(codeset_de_nombre(n[0]), n[1]) << n[0];
}

// ---------------------------------------------------------------- Windows console

// A console that the console switch is pointed at instead of the real one.
struct ConsolaFalsa {
  bool consola[2];
  unsigned pagina[2];
  unsigned modo;
  bool falla;
  int llamadas;  // attempts to set a page or the mode
};
ConsolaFalsa falsa;
const LlamadasConsola kFalsa = {
    [](int f) { return falsa.consola[f]; },
    [](int f) { return falsa.pagina[f]; },
    [](int f, unsigned cp) {
      falsa.llamadas++;
      if (falsa.falla) return false;
      falsa.pagina[f] = cp;
      return true;
    },
    [] { return falsa.modo; },
    [](unsigned m) {
      falsa.llamadas++;
      if (falsa.falla) return false;
      falsa.modo = m;
      return true;
    },
};

constexpr unsigned kProcesada = 0x0003;   // processed output, wrap at the end of a line
constexpr unsigned kSecuencias = 0x0004;  // virtual terminal sequences

TEST(ConsolaDeWindows, ConsolesGet28591AndNoEscapesForTheRunAndTheirOwnSettingsBack) {
  struct Caso {
    const char *nombre;
    ConsolaFalsa antes;
    unsigned durante[2];
    unsigned modo_durante;
    int llamadas;  // set and restore calls together
  };
  const unsigned vt = kProcesada | kSecuencias;
  const Caso casos[] = {
      {"both consoles", {{true, true}, {850, 437}, kProcesada, false, 0}, {28591, 28591}, kProcesada, 4},
      {"escapes on", {{true, true}, {850, 437}, vt, false, 0}, {28591, 28591}, kProcesada, 6},
      {"output only", {{false, true}, {850, 437}, vt, false, 0}, {850, 28591}, kProcesada, 4},
      {"input only", {{true, false}, {850, 437}, vt, false, 0}, {28591, 437}, vt, 2},
      {"both redirected", {{false, false}, {850, 437}, vt, false, 0}, {850, 437}, vt, 0},
      {"already Latin-1", {{true, true}, {28591, 28591}, kProcesada, false, 0}, {28591, 28591}, kProcesada, 0},
      {"refused", {{true, true}, {850, 437}, vt, true, 0}, {850, 437}, vt, 3},
  };
  for (const Caso &c : casos) {
    SCOPED_TRACE(c.nombre);
    falsa = c.antes;
    terminal_preparar_consola(kFalsa);
    EXPECT_EQ(falsa.pagina[0], c.durante[0]);
    EXPECT_EQ(falsa.pagina[1], c.durante[1]);
    EXPECT_EQ(falsa.modo, c.modo_durante);
    terminal_restaurar_consola();
    terminal_restaurar_consola();  // the second call finds nothing to put back
    EXPECT_EQ(falsa.pagina[0], c.antes.pagina[0]);
    EXPECT_EQ(falsa.pagina[1], c.antes.pagina[1]);
    EXPECT_EQ(falsa.modo, c.antes.modo);
    EXPECT_EQ(falsa.llamadas, c.llamadas);
  }
}

}  // namespace
