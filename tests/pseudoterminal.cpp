// The pseudo-terminal runner of the terminal tests: a program typed at line
// by line on a terminal of its own, and the locales (UTF-8, Latin-1, C) the
// sessions run under.
#include "pseudoterminal.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "ayuda.h"

namespace ayuda {

std::string guion_latin1(const std::vector<Paso> &pasos) {
  std::string s;
  for (const Paso &p : pasos) s += p.latin1 + "\n";
  return s;
}

std::string en_utf8(const std::string &latin1) {
  std::string s;
  for (char c : latin1) {
    // The cast keeps bytes from 0x80 up from turning negative where char is signed, which would
    // send them down the ASCII branch.
    auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      s += c;
    } else {
      // Latin-1 codes equal the Unicode code points and stay below 0x100, so two bytes are enough:
      // 0xF1 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x31 = 0xB1.
      s += static_cast<char>(0xC0 | (b >> 6));
      s += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return s;
}

// The size test demands that the whole of fin lie past desde, so an earlier showing of the same
// prompt cannot count: with desde 10 and a fin of 8 bytes, s needs at least 18. It also keeps the
// subtraction in compare from wrapping around.
static bool termina_en(const std::string &s, std::size_t desde, const std::string &fin) {
  return s.size() >= desde + fin.size() && s.compare(s.size() - fin.size(), fin.size(), fin) == 0;
}

Pantalla en_terminal(const std::string &programa, const std::string &dir, const std::vector<std::string> &entorno,
                     const std::vector<Paso> &pasos, bool utf8, bool eco,
                     const std::vector<std::string> &argumentos) {
  int maestro = -1, esclavo = -1;
  if (openpty(&maestro, &esclavo, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
  termios t{};
  tcgetattr(esclavo, &t);
  if (!eco) t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  tcsetattr(esclavo, TCSANOW, &t);
  std::vector<std::string> orden = orden_de(programa);
  orden.insert(orden.end(), argumentos.begin(), argumentos.end());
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
    for (const char *v : {"LC_ALL", "LC_CTYPE", "LANG", "LANGUAGE", "LOCPATH", "REGISTROS_TERMINAL"}) unsetenv(v);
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
  // A program that edits its lines (libedit) takes the terminal out of its
  // line mode around each read, and may show the prompt a moment before:
  // keys typed in that moment would be taken by the terminal's own line
  // editing (Backspace erasing there, an echo of their own). A person types
  // after looking; the steps wait for the edited mode as well, once the
  // program was seen to use it (up to a second at the first prompt). Only a
  // terminal that echoes, of a type the editor knows, is edited.
  std::string tipo = std::getenv("TERM") != nullptr ? std::getenv("TERM") : "";
  for (const std::string &e : entorno)
    if (e.rfind("TERM=", 0) == 0) tipo = e.substr(5);
  int edita = eco && !tipo.empty() && tipo != "dumb" ? -1 : 0;  // -1: unknown until the first prompt
  auto esperar_edicion = [&]() {
    if (edita == 0) return;
    auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(edita < 0 ? 1 : 10);
    for (;;) {
      termios ahora{};
      if (tcgetattr(maestro, &ahora) == 0 && (ahora.c_lflag & ICANON) == 0) {
        edita = 1;
        return;
      }
      if (std::chrono::steady_clock::now() >= limite) break;
      usleep(1000);
    }
    if (edita < 0) edita = 0;
  };
  std::size_t desde = 0;
  for (const Paso &paso : pasos) {
    if (!paso.espera.empty() && !leer_hasta(desde, paso.espera)) {
      ADD_FAILURE() << "no prompt '" << paso.espera << "' on the screen:\n" << p.bytes;
      kill(pid, SIGKILL);
      break;
    }
    if (!paso.espera.empty()) esperar_edicion();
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
static bool hay_locale(const std::vector<std::string> &entorno) {
  std::string nombre, locpath;
  for (const std::string &e : entorno) {
    if (e.rfind("LANG=", 0) == 0 || e.rfind("LC_ALL=", 0) == 0) nombre = e.substr(e.find('=') + 1);
    if (e.rfind("LOCPATH=", 0) == 0) locpath = e.substr(8);
  }
  const char *antes_path = std::getenv("LOCPATH");
  // Copied because the setenv below may overwrite what getenv returned; antes is a copy for the
  // same reason, against the next setlocale.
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
static std::string hacer_locale(const std::string &fuente, const std::string &conjunto, const std::string &nombre) {
  // Static, so the folder outlives the call and sessions started later can still load the locale
  // through LOCPATH. Calls share it, each under its own nombre.
  static DirTemp dir;
  const char *orden_bytes = std::endian::native == std::endian::big ? "--big-endian" : "--little-endian";
  std::string orden = "localedef " + std::string(orden_bytes) + " -i " + fuente + " -f " + conjunto + " " +
                      dir.ruta() + "/" + nombre + " >/dev/null 2>&1";
  return std::system(orden.c_str()) == 0 ? dir.ruta() : std::string();
}

const std::vector<Entorno> &entornos() {
  static const std::vector<Entorno> v = [] {
    std::vector<Entorno> v = {{"no LANG", true, {}},
                              {"C", true, {"LANG=C"}},
                              {"POSIX", true, {"LANG=POSIX"}},
                              {"a UTF-8 locale not installed", true, {"LANG=xx_XX.UTF-8"}},
                              {"a Latin-1 locale not installed", false, {"LANG=xx_XX.ISO-8859-1"}},
                              {"LC_ALL not installed over LANG", false, {"LANG=C.UTF-8", "LC_ALL=xx_XX.iso885915@euro"}},
                              {"override latin1", false, {"REGISTROS_TERMINAL=latin1"}}};
    std::vector<std::string> utf8 = {"LANG=C.UTF-8"};
    // When localedef fails this adds an empty LOCPATH, which hay_locale ignores; the second test
    // then fails like the first and the entry is left out.
    if (!hay_locale(utf8)) utf8.push_back("LOCPATH=" + hacer_locale("C", "UTF-8", "C.UTF-8"));
    if (hay_locale(utf8)) v.push_back({"C.UTF-8", true, utf8});
    std::vector<std::string> latin1 = {"LANG=es_ES.ISO-8859-1",
                                       "LOCPATH=" + hacer_locale("es_ES", "ISO-8859-1", "es_ES.ISO-8859-1")};
    if (hay_locale(latin1)) {
      v.push_back({"es_ES.ISO-8859-1", false, latin1});
      // The entry above holds a copy of latin1, so this variable reaches only the override entry.
      latin1.push_back("REGISTROS_TERMINAL=utf8");
      v.push_back({"override utf8", true, latin1});
    } else {
      std::printf("no Latin-1 locale here: only the Latin-1 sessions of names not installed run\n");
    }
    return v;
  }();
  return v;
}

}  // namespace ayuda
