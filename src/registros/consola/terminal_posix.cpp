// The terminal layer on POSIX. With the GNU C library the standard streams
// are its own (fopencookie): Latin-1 shown as UTF-8 and typed UTF-8 taken as
// Latin-1 on a terminal, the typed lines edited where the build has an
// editor, and standard output handed to the system only when someone must
// see it. Elsewhere the C library's streams stay, with raw bytes. The console
// readers take their lines from any of them without the stream's lock.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lectura_plataforma.h"
#include "terminal.h"
#include "terminal_edicion.h"
#include "terminal_plataforma.h"

namespace lectura_plataforma {

std::size_t leer_de_linea(std::FILE *f, char *destino, std::size_t n) {
  return tomar_de_linea([f] { return getc_unlocked(f); }, destino, n);
}

void escribir_texto(const char *texto, std::FILE *f) {
#if defined(__GLIBC__)
  fputs_unlocked(texto, f);
#else
  std::fputs(texto, f);
#endif
}

}  // namespace lectura_plataforma

#if defined(__GLIBC__)
#include <clocale>
#include <langinfo.h>

namespace {

constexpr std::size_t kTrozo = 512;

struct Terminal {
  int fd;
  bool tty;   // a terminal: shown in its form, and always waited for
  bool utf8;  // the terminal shows UTF-8 (decoding typed input, on stdin)
  latin1::EntradaUtf8 entrada;
  SinSecuencias teclas;  // a terminal's typed escape sequences go
  bool fin_debido;  // the end of the input came with a '?': the end is owed
  std::string editado;        // the line the editor gave, on stdin
  std::size_t editado_desde;  // what of it the stream has taken
};

Terminal terminales[3];
std::FILE *entrada_propia = nullptr;  // the standard input installed here
bool salida_terminal = false;         // standard output is a terminal's stream
bool fin_mostrado = false;            // the line end of a typed Ctrl+D is out

bool escribir_todo(int fd, const char *p, std::size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// Writes n bytes of the program's output to the terminal t, in its form.
bool mostrar_en(const Terminal &t, const char *buf, std::size_t n) {
  char salida[2 * kTrozo];
  for (std::size_t hecho = 0; hecho < n;) {
    std::size_t trozo = n - hecho < kTrozo ? n - hecho : kTrozo;
    std::size_t m = terminal_mostrar(buf + hecho, trozo, salida, t.utf8);
    if (!escribir_todo(t.fd, salida, m)) return false;
    hecho += trozo;
  }
  return true;
}

// While lines are edited, the line standard output has begun on the screen
// (a prompt) is held here, not written: the editor shows it itself, as the
// start of the line it edits. It goes out when a line feed follows it, before
// standard error, and at the end of the run.
constexpr std::size_t kAbiertaMaxima = 4096;
bool edicion_activa = false;
std::string linea_abierta;

bool soltar_linea_abierta() {
  bool bien = mostrar_en(terminales[1], linea_abierta.data(), linea_abierta.size());
  linea_abierta.clear();
  return bien;
}

void soltar_al_final() {
  std::fflush(stdout);
  soltar_linea_abierta();
  edicion_activa = false;
  edicion_cerrar();
}

// Standard output on a terminal whose lines are edited.
ssize_t escribir_reteniendo(const Terminal &t, const char *buf, std::size_t n) {
  std::size_t hasta = n;
  while (hasta > 0 && buf[hasta - 1] != '\n') hasta--;
  if (hasta == 0 && linea_abierta.size() + n <= kAbiertaMaxima) {
    linea_abierta.append(buf, n);
    return static_cast<ssize_t>(n);
  }
  if (hasta == 0) hasta = n;
  bool bien = soltar_linea_abierta() && mostrar_en(t, buf, hasta);
  linea_abierta.assign(buf + hasta, n - hasta);
  return bien ? static_cast<ssize_t>(n) : -1;
}

ssize_t escribir_flujo(void *cookie, const char *buf, std::size_t n) {
  auto *t = static_cast<Terminal *>(cookie);
  // Standard error comes after what standard output holds, so that a log
  // of both keeps their order.
  if (t->fd == 2) {
    std::fflush(stdout);
    if (edicion_activa) soltar_linea_abierta();
  }
  if (!t->tty) return escribir_todo(t->fd, buf, n) ? static_cast<ssize_t>(n) : -1;
  if (t->fd == 1 && edicion_activa) return escribir_reteniendo(*t, buf, n);
  return mostrar_en(*t, buf, n) ? static_cast<ssize_t>(n) : -1;
}

// Whether a read of fd would not wait: input is there, or its end. A
// terminal is always taken as waited for, so that its prompt shows at once.
bool entrada_lista(const Terminal &t) {
  if (t.tty) return false;
  pollfd p{t.fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0;
}

// Ctrl+D at a prompt ends the input without the line end that Enter shows:
// one goes out, so that whatever comes next (the shell's prompt) starts on a
// line of its own. Only on the terminal's own screen: a file or a pipe
// standard output gets the program's bytes alone.
void mostrar_fin() {
  if (!salida_terminal || fin_mostrado) return;
  fin_mostrado = true;
  std::fputc('\n', stdout);
}

// A line read by the editor, handed on as the stream asks for it.
ssize_t leer_editado(Terminal *t, char *buf, std::size_t n) {
  if (t->editado_desde >= t->editado.size()) {
    std::fflush(stdout);
    std::string prompt;
    prompt.swap(linea_abierta);
    t->editado_desde = 0;
    switch (edicion_leer(prompt, &t->editado)) {
      case Leida::linea:
        break;
      case Leida::fin:
        mostrar_fin();
        return 0;
      case Leida::error:
        return -1;
    }
  }
  std::size_t m = std::min(n, t->editado.size() - t->editado_desde);
  std::memcpy(buf, t->editado.data() + t->editado_desde, m);
  t->editado_desde += m;
  return static_cast<ssize_t>(m);
}

// Standard input. The stream asks for more only once all it held is read,
// so here is where the program would wait: what standard output holds goes
// out first, unless the input is already there (a script read ahead from a
// file or a pipe), when it waits for a full buffer, an error line or the
// end of the run.
//
// A terminal's escape sequences (editing keys its own line discipline does
// not know) are taken out. On a UTF-8 terminal, gives at least one byte, or
// 0 at the end of the input: a read that brings only the start of a
// sequence reads on. A read of r bytes decodes to at most r, and the end of
// the input to at most the one '?' of an unfinished sequence, so buf never
// overflows. A terminal reports its end (Ctrl+D) to one read only, so when
// that read gave the '?' the end is given next.
ssize_t leer_flujo(void *cookie, char *buf, std::size_t n) {
  auto *t = static_cast<Terminal *>(cookie);
  if (t->fin_debido) {
    t->fin_debido = false;
    return 0;
  }
  if (edicion_activa) return leer_editado(t, buf, n);
  if (!entrada_lista(*t)) std::fflush(stdout);
  char crudo[kTrozo];
  char *leido = t->utf8 ? crudo : buf;
  std::size_t pedir = t->utf8 && n > kTrozo ? kTrozo : n;
  for (;;) {
    ssize_t r = read(t->fd, leido, pedir);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0 && t->tty) mostrar_fin();
    std::size_t k = static_cast<std::size_t>(r);
    if (t->tty) k = t->teclas.tomar(leido, k, leido);
    if (!t->utf8) {
      if (k > 0 || r == 0) return static_cast<ssize_t>(k);
      continue;
    }
    std::size_t m = t->entrada.tomar(crudo, k, buf, r == 0);
    t->fin_debido = r == 0 && m > 0;
    if (m > 0 || r == 0) return static_cast<ssize_t>(m);
  }
}

// The codeset of the locale the environment names, as setlocale finds it;
// when it cannot load it, the name's own codeset. The program itself keeps
// the "C" locale, so that no library call of it reads bytes another way.
std::string codeset_del_entorno() {
  const char *antes = std::setlocale(LC_CTYPE, nullptr);
  std::string guardado = antes != nullptr ? antes : "C";
  std::string codeset;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    codeset = nl_langinfo(CODESET);
    std::setlocale(LC_CTYPE, guardado.c_str());
    return codeset;
  }
  for (const char *v : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char *nombre = std::getenv(v);
    if (nombre != nullptr && nombre[0] != '\0') return codeset_de_nombre(nombre);
  }
  return codeset;
}

// A stream over fd, or null when it cannot be had.
std::FILE *abrir_flujo(int fd, bool tty, bool utf8, const char *modo, int almacen) {
  Terminal &t = terminales[fd];
  t.fd = fd;
  t.tty = tty;
  t.utf8 = utf8;
  cookie_io_functions_t funciones{};
  if (modo[0] == 'r')
    funciones.read = leer_flujo;
  else
    funciones.write = escribir_flujo;
  std::FILE *fp = fopencookie(&t, modo, funciones);
  if (fp != nullptr) std::setvbuf(fp, nullptr, almacen, BUFSIZ);
  return fp;
}

void instalar_posix() {
  bool tty[3] = {isatty(0) == 1, isatty(1) == 1, isatty(2) == 1};
  bool utf8 = (tty[0] || tty[1] || tty[2]) &&
              terminal_utf8(std::getenv("REGISTROS_TERMINAL"), codeset_del_entorno().c_str());
  // Nothing has been read or written yet, so the streams they replace hold
  // nothing; they stay open, over the same descriptors, unused. Standard
  // output keeps the C library's stream where it is no terminal: only its
  // flushes move, to the two streams below.
  if (std::FILE *fp = abrir_flujo(0, tty[0], tty[0] && utf8, "r", _IOFBF)) stdin = entrada_propia = fp;
  if (tty[1])
    if (std::FILE *fp = abrir_flujo(1, true, utf8, "w", _IOLBF)) {
      stdout = fp;
      salida_terminal = true;
    }
  if (std::FILE *fp = abrir_flujo(2, tty[2], utf8, "w", _IONBF)) stderr = fp;
  // Lines are edited where the terminal shows them as typed (a program that
  // drives a terminal with its echo off gets the terminal's own reading).
  termios modo{};
  bool eco = tty[0] && tcgetattr(0, &modo) == 0 && (modo.c_lflag & ECHO) != 0;
  if (entrada_propia != nullptr && salida_terminal && eco && edicion_abrir(utf8)) {
    edicion_activa = true;
    std::atexit(soltar_al_final);
  }
}

}  // namespace

namespace terminal_plataforma {

void instalar() { instalar_posix(); }

bool entrega_propia() { return entrada_propia != nullptr && stdin == entrada_propia; }

bool soltar_retenido() { return !edicion_activa || soltar_linea_abierta(); }

}  // namespace terminal_plataforma

#else

namespace terminal_plataforma {

void instalar() {}

bool entrega_propia() { return false; }

bool soltar_retenido() { return true; }

}  // namespace terminal_plataforma

#endif
