// The programs on a terminal: sessions typed on a pseudo-terminal line by line,
// each after its prompt, under a UTF-8 locale (the screen in UTF-8, the files
// in Latin-1) and under non-UTF-8 ones (the bytes of a pipe run); stored
// control bytes on a terminal; the Windows console code pages; and a standard
// output that cannot be written.
#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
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

// One line typed once the screen ends with espera: its UTF-8 form, typed
// under a UTF-8 locale, and its Latin-1 form, typed elsewhere and piped.
struct Paso {
  std::string espera;
  std::string utf8;
  std::string latin1;
};

Opciones por_tuberia() {
  Opciones o;
  o.entrada = Entrada::tuberia;
  return o;
}

#ifndef _WIN32

std::string guion_latin1(const std::vector<Paso> &pasos) {
  std::string s;
  for (const Paso &p : pasos) s += p.latin1 + "\n";
  return s;
}

// What a UTF-8 terminal shows for Latin-1 text without control bytes.
std::string en_utf8(const std::string &latin1) {
  std::string s;
  for (char c : latin1) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      s += c;
    } else {
      s += static_cast<char>(0xC0 | (b >> 6));
      s += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return s;
}

constexpr char kFinEntrada = '\x04';  // Ctrl+D

struct Pantalla {
  std::string bytes;
  int estado = -1;
};

bool termina_en(const std::string &s, std::size_t desde, const std::string &fin) {
  return s.size() >= desde + fin.size() && s.compare(s.size() - fin.size(), fin.size(), fin) == 0;
}

// Runs the program in dir on a new pseudo-terminal with the given locale
// variables (and no others), typing each step's line once the screen shows
// its prompt (a step without one is typed at once). A step ending in Ctrl+D
// is typed as it is, without a line feed: the terminal hands over what
// precedes the Ctrl+D as one read, or, with nothing before it, ends the
// input. The terminal neither echoes nor turns line feeds into CR LF, so the
// screen holds exactly the bytes the program wrote to it.
Pantalla en_terminal(const std::string &programa, const std::string &dir, const std::vector<std::string> &entorno,
                     const std::vector<Paso> &pasos, bool utf8) {
  int maestro = -1, esclavo = -1;
  if (openpty(&maestro, &esclavo, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
  termios t{};
  tcgetattr(esclavo, &t);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  tcsetattr(esclavo, TCSANOW, &t);
  std::vector<std::string> orden = orden_de(programa);
  std::vector<char *> argv;
  for (std::string &p : orden) argv.push_back(p.data());
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    setsid();
    ioctl(esclavo, TIOCSCTTY, 0);
    for (int fd = 0; fd < 3; fd++) dup2(esclavo, fd);
    close(maestro);
    if (esclavo > 2) close(esclavo);
    if (chdir(dir.c_str()) != 0) _exit(125);
    for (const char *v : {"LC_ALL", "LC_CTYPE", "LANG", "LANGUAGE", "LOCPATH"}) unsetenv(v);
    for (const std::string &e : entorno) putenv(const_cast<char *>(e.c_str()));
    alarm(120);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(esclavo);
  Pantalla p;
  // Reads until the screen (past desde) ends with fin, or with an empty fin
  // until the program has closed the terminal. False on the end or a timeout.
  auto leer_hasta = [&](std::size_t desde, const std::string &fin) {
    auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (std::chrono::steady_clock::now() < limite) {
      if (!fin.empty() && termina_en(p.bytes, desde, fin)) return true;
      pollfd f{maestro, POLLIN, 0};
      if (poll(&f, 1, 50) <= 0) continue;
      char bloque[4096];
      ssize_t n = read(maestro, bloque, sizeof bloque);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return fin.empty();  // EIO: the program has ended
      p.bytes.append(bloque, static_cast<std::size_t>(n));
    }
    return false;
  };
  std::size_t desde = 0;
  for (const Paso &paso : pasos) {
    if (!paso.espera.empty() && !leer_hasta(desde, paso.espera)) {
      ADD_FAILURE() << "no prompt '" << paso.espera << "' on the screen:\n" << p.bytes;
      kill(pid, SIGKILL);
      break;
    }
    desde = p.bytes.size();
    std::string linea = utf8 ? paso.utf8 : paso.latin1;
    if (linea.empty() || linea.back() != kFinEntrada) linea += "\n";
    if (write(maestro, linea.data(), linea.size()) != static_cast<ssize_t>(linea.size()))
      ADD_FAILURE() << "typing " << linea;
  }
  EXPECT_TRUE(leer_hasta(desde, "")) << "the program did not end";
  close(maestro);
  int estado = 0;
  waitpid(pid, &estado, 0);
  p.estado = WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
  return p;
}

// A locale this process can load (an emulated one may not find its files).
bool hay_locale(const std::vector<std::string> &entorno) {
  std::string nombre, locpath;
  for (const std::string &e : entorno) {
    if (e.rfind("LANG=", 0) == 0 || e.rfind("LC_ALL=", 0) == 0) nombre = e.substr(e.find('=') + 1);
    if (e.rfind("LOCPATH=", 0) == 0) locpath = e.substr(8);
  }
  const char *antes_path = std::getenv("LOCPATH");
  std::string guardado_path = antes_path != nullptr ? antes_path : "";
  if (!locpath.empty()) setenv("LOCPATH", locpath.c_str(), 1);
  std::string antes = std::setlocale(LC_CTYPE, nullptr);
  bool hay = std::setlocale(LC_CTYPE, nombre.c_str()) != nullptr;
  std::setlocale(LC_CTYPE, antes.c_str());
  if (antes_path != nullptr)
    setenv("LOCPATH", guardado_path.c_str(), 1);
  else
    unsetenv("LOCPATH");
  return hay;
}

// A locale made by localedef in a folder of the test, in this build's byte
// order (an emulated machine cannot read the host's locale files, and the
// machine may have no Latin-1 locale at all); empty when it cannot be made.
std::string hacer_locale(const std::string &fuente, const std::string &conjunto, const std::string &nombre) {
  static DirTemp dir;
  const char *orden_bytes = std::endian::native == std::endian::big ? "--big-endian" : "--little-endian";
  std::string orden = "localedef " + std::string(orden_bytes) + " -i " + fuente + " -f " + conjunto + " " +
                      dir.ruta() + "/" + nombre + " >/dev/null 2>&1";
  return std::system(orden.c_str()) == 0 ? dir.ruta() : std::string();
}

struct Entorno {
  const char *nombre;
  bool utf8;
  std::vector<std::string> variables;
};

// A UTF-8 locale this machine can load (its own C.UTF-8, or a made one), a
// Latin-1 one when one can be made, and "C". Each is made once.
const std::vector<Entorno> &entornos() {
  static const std::vector<Entorno> v = [] {
    std::vector<Entorno> v;
    std::vector<std::string> utf8 = {"LANG=C.UTF-8"};
    if (!hay_locale(utf8)) utf8.push_back("LOCPATH=" + hacer_locale("C", "UTF-8", "C.UTF-8"));
    if (hay_locale(utf8))
      v.push_back({"C.UTF-8", true, utf8});
    else
      std::printf("no UTF-8 locale here: only the non-UTF-8 sessions run\n");
    v.push_back({"C", false, {"LANG=C"}});
    std::vector<std::string> latin1 = {"LANG=es_ES.ISO-8859-1",
                                       "LOCPATH=" + hacer_locale("es_ES", "ISO-8859-1", "es_ES.ISO-8859-1")};
    if (hay_locale(latin1)) v.push_back({"es_ES.ISO-8859-1", false, latin1});
    return v;
  }();
  return v;
}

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
  if (!entornos()[0].utf8) GTEST_SKIP() << "no UTF-8 locale here";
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
  if (!entornos()[0].utf8) GTEST_SKIP() << "no UTF-8 locale here";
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

#ifdef _WIN32
// The programs on a real console, which the test shares with them: its code
// pages while a program waits at its menu and after it has ended. Run where
// the test has a console (under Wine: started on a pseudo-terminal).

HANDLE heredable(const char *nombre, DWORD acceso) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return CreateFileA(nombre, acceso, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
}

// Types a line at the console, as keys.
void teclear(HANDLE entrada, const std::string &linea) {
  std::vector<INPUT_RECORD> teclas;
  for (char c : linea + "\r") {
    INPUT_RECORD r{};
    r.EventType = KEY_EVENT;
    r.Event.KeyEvent.bKeyDown = TRUE;
    r.Event.KeyEvent.wRepeatCount = 1;
    r.Event.KeyEvent.wVirtualKeyCode = c == '\r' ? VK_RETURN : static_cast<WORD>(c);
    r.Event.KeyEvent.uChar.AsciiChar = c;
    teclas.push_back(r);
    r.Event.KeyEvent.bKeyDown = FALSE;
    teclas.push_back(r);
  }
  DWORD n = 0;
  WriteConsoleInputA(entrada, teclas.data(), static_cast<DWORD>(teclas.size()), &n);
}

struct Paginas {
  unsigned entrada, salida;
  bool operator==(const Paginas &) const = default;
};
Paginas paginas() { return {GetConsoleCP(), GetConsoleOutputCP()}; }
std::ostream &operator<<(std::ostream &os, const Paginas &p) { return os << p.entrada << "/" << p.salida; }

class ConsolaWindows : public testing::Test {
 protected:
  void SetUp() override {
    entrada_ = heredable("CONIN$", GENERIC_READ | GENERIC_WRITE);
    salida_ = heredable("CONOUT$", GENERIC_READ | GENERIC_WRITE);
    DWORD modo;
    // Where the test was started on a terminal on purpose, a missing console
    // is a failure, not a skip.
    if (!GetConsoleMode(salida_, &modo)) {
      if (std::getenv("REGISTROS_CONSOLA") != nullptr) FAIL() << "no console, though one was made";
      GTEST_SKIP() << "no console here";
    }
    antes_ = paginas();
    modo_antes_ = modo;
    SetConsoleCP(850);
    SetConsoleOutputCP(437);
    SetConsoleMode(salida_, modo | kSecuencias);
  }
  void TearDown() override {
    if (antes_.salida != 0) {
      SetConsoleCP(antes_.entrada);
      SetConsoleOutputCP(antes_.salida);
      SetConsoleMode(salida_, modo_antes_);
    }
    CloseHandle(entrada_);
    CloseHandle(salida_);
  }
  // Starts clientes_relativo in dir with the given standard streams.
  PROCESS_INFORMATION iniciar(HANDLE in, HANDLE out) { return iniciar_con(CLIENTES_RELATIVO, dir_.ruta(), in, out, salida_); }
  DWORD terminar(PROCESS_INFORMATION pi) {
    DWORD codigo = 259;
    if (WaitForSingleObject(pi.hProcess, 30000) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &codigo);
    else TerminateProcess(pi.hProcess, 1);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return codigo;
  }
  DirTemp dir_;
  HANDLE entrada_ = INVALID_HANDLE_VALUE, salida_ = INVALID_HANDLE_VALUE;
  unsigned modo() {
    DWORD m = 0;
    GetConsoleMode(salida_, &m);
    return m;
  }
  Paginas antes_{0, 0};
  DWORD modo_antes_ = 0;
};

TEST_F(ConsolaWindows, AConsoleIsOn28591WithoutEscapesForTheRunAndGetsItsSettingsBack) {
  PROCESS_INFORMATION pi = iniciar(entrada_, salida_);
  Paginas durante{0, 0};
  unsigned modo_durante = 0;
  for (int i = 0; i < 300 && (durante != Paginas{28591, 28591} || (modo_durante & kSecuencias) != 0); i++) {
    Sleep(100);
    durante = paginas();
    modo_durante = modo();
  }
  teclear(entrada_, "99");
  EXPECT_EQ(terminar(pi), 0u);
  EXPECT_EQ(durante, (Paginas{28591, 28591}));
  EXPECT_EQ(modo_durante & kSecuencias, 0u);
  EXPECT_EQ(paginas(), (Paginas{850, 437}));
  EXPECT_NE(modo() & kSecuencias, 0u);
}

TEST_F(ConsolaWindows, RedirectedStreamsLeaveTheConsoleAlone) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  HANDLE in_r, in_w, out_r, out_w;
  ASSERT_TRUE(CreatePipe(&in_r, &in_w, &sa, 0) && CreatePipe(&out_r, &out_w, &sa, 0));
  SetHandleInformation(in_w, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(out_r, HANDLE_FLAG_INHERIT, 0);
  PROCESS_INFORMATION pi = iniciar(in_r, out_w);
  CloseHandle(in_r);
  CloseHandle(out_w);
  // Once the menu's prompt has come, the program waits at it.
  std::string salida;
  char bloque[512];
  DWORD n;
  while (salida.find("Ingrese su Opcion:") == std::string::npos && ReadFile(out_r, bloque, sizeof bloque, &n, nullptr) &&
         n > 0)
    salida.append(bloque, n);
  Paginas durante = paginas();
  unsigned modo_durante = modo();
  WriteFile(in_w, "99\n", 3, &n, nullptr);
  CloseHandle(in_w);
  while (ReadFile(out_r, bloque, sizeof bloque, &n, nullptr) && n > 0) salida.append(bloque, n);
  CloseHandle(out_r);
  EXPECT_EQ(terminar(pi), 0u);
  EXPECT_NE(salida.find("Ingrese su Opcion:"), std::string::npos);
  EXPECT_EQ(durante, (Paginas{850, 437}));
  EXPECT_NE(modo_durante & kSecuencias, 0u);
  EXPECT_EQ(paginas(), (Paginas{850, 437}));
}
#endif

}  // namespace
