// The terminal streams under the console library: Latin-1 shown as UTF-8 and
// typed UTF-8 taken as Latin-1 on a POSIX terminal, code page 28591 on a
// Windows console, and the check of standard output at the end of a run.
#include "terminal.h"

#include "terminal_edicion.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#endif

#if defined(__GLIBC__)
#include <clocale>
#include <langinfo.h>
#define REGISTROS_FLUJO_PROPIO 1
#endif

namespace {

constexpr unsigned kLatin1 = 28591;  // the Windows code page of ISO 8859-1

bool es_control(unsigned char b) { return (b < 0x20 && b != '\n') || (b >= 0x7F && b <= 0x9F); }

enum class Conjunto { utf8, latin1, otro };

// A character set's name, however it is spelt: case, '-' and '_' aside.
Conjunto conjunto_de(const char *nombre) {
  std::string n;
  for (const char *c = nombre; *c != '\0'; c++)
    if (*c != '-' && *c != '_') n += static_cast<char>(*c >= 'a' && *c <= 'z' ? *c - 'a' + 'A' : *c);
  if (n == "UTF8") return Conjunto::utf8;
  for (const char *l : {"LATIN1", "ISO88591", "LATIN9", "ISO885915", "CP1252", "WINDOWS1252"})
    if (n == l) return Conjunto::latin1;
  return Conjunto::otro;
}

}  // namespace

std::string codeset_de_nombre(const char *locale) {
  const char *punto = std::strchr(locale, '.');
  if (punto == nullptr) return "";
  std::string codeset = punto + 1;
  return codeset.substr(0, codeset.find('@'));
}

bool terminal_utf8(const char *forzado, const char *codeset) {
  Conjunto f = forzado != nullptr ? conjunto_de(forzado) : Conjunto::otro;
  if (f != Conjunto::otro) return f == Conjunto::utf8;
  // ASCII (the C and POSIX locales) cannot show the programs' characters at
  // all, and nor can any other set but Latin-1's own: UTF-8 is what a
  // terminal of today shows.
  return conjunto_de(codeset) != Conjunto::latin1;
}

std::size_t terminal_mostrar(const char *texto, std::size_t n, char *destino, bool utf8) {
  std::size_t m = 0;
  for (std::size_t i = 0; i < n; i++) {
    auto b = static_cast<unsigned char>(texto[i]);
    if (es_control(b)) {
      destino[m++] = '?';
    } else if (b >= 0xA0 && utf8) {
      m += latin1::byte_a_utf8(b, destino + m);
    } else {
      destino[m++] = static_cast<char>(b);
    }
  }
  return m;
}

std::size_t SinSecuencias::tomar(const char *bytes, std::size_t n, char *destino) {
  std::size_t m = 0;
  for (std::size_t i = 0; i < n; i++) {
    auto b = static_cast<unsigned char>(bytes[i]);
    if (b == '\n') estado_ = Estado::texto;
    switch (estado_) {
      case Estado::texto:
        if (b == 0x1B)
          estado_ = Estado::escape;
        else
          destino[m++] = static_cast<char>(b);
        break;
      case Estado::escape:
        estado_ = b == '[' ? Estado::csi : b == 'O' ? Estado::ss3 : Estado::texto;
        break;
      case Estado::csi:
        if (b >= 0x40 && b <= 0x7E) estado_ = Estado::texto;
        break;
      case Estado::ss3:
        estado_ = Estado::texto;
        break;
    }
  }
  return m;
}

// ---------------------------------------------------------------- Windows console

namespace {

constexpr unsigned kSecuencias = 0x0004;  // ENABLE_VIRTUAL_TERMINAL_PROCESSING

LlamadasConsola llamadas{};
unsigned pagina_antes[2];
std::atomic<bool> pagina_puesta[2];
unsigned modo_antes;
std::atomic<bool> modo_puesto;

}  // namespace

void terminal_preparar_consola(const LlamadasConsola &c) {
  llamadas = c;
  for (int flujo = 0; flujo < 2; flujo++) {
    if (!c.es_consola(flujo)) continue;
    pagina_antes[flujo] = c.pagina(flujo);
    if (pagina_antes[flujo] != kLatin1 && c.poner_pagina(flujo, kLatin1)) pagina_puesta[flujo] = true;
  }
  if (c.es_consola(1)) {
    modo_antes = c.modo();
    if ((modo_antes & kSecuencias) != 0 && c.poner_modo(modo_antes & ~kSecuencias)) modo_puesto = true;
  }
}

void terminal_restaurar_consola(void) {
  // Also called from the console's own thread at Ctrl+C: whichever comes
  // first puts each setting back.
  for (int flujo = 0; flujo < 2; flujo++)
    if (pagina_puesta[flujo].exchange(false)) llamadas.poner_pagina(flujo, pagina_antes[flujo]);
  if (modo_puesto.exchange(false)) llamadas.poner_modo(modo_antes);
}

#ifdef _WIN32
namespace {

// The console handles as the program found them, before the filter below
// took their place on the standard streams.
HANDLE consolas[3];

HANDLE manejador(int flujo) { return consolas[flujo]; }

bool es_consola_windows(int flujo) {
  DWORD modo;
  return GetConsoleMode(manejador(flujo), &modo) != 0;
}

unsigned pagina_windows(int flujo) { return flujo == 0 ? GetConsoleCP() : GetConsoleOutputCP(); }

bool poner_pagina_windows(int flujo, unsigned cp) {
  return (flujo == 0 ? SetConsoleCP(cp) : SetConsoleOutputCP(cp)) != 0;
}

unsigned modo_windows() {
  DWORD modo = 0;
  GetConsoleMode(manejador(1), &modo);
  return modo;
}

bool poner_modo_windows(unsigned modo) { return SetConsoleMode(manejador(1), modo) != 0; }

// The console's filter. A Windows console acts on a backspace, carriage
// return, bell or tab whatever its mode, and msvcrt's streams cannot be given
// a writer of their own; so the standard streams that are consoles are put
// on one pipe, and a thread hands what comes through it to the console with
// each control byte shown as '?'. One pipe for both keeps their order.
struct Filtro {
  HANDLE lectura = nullptr;  // the pipe's end the thread reads
  HANDLE consola = nullptr;  // where the thread writes
  HANDLE hilo = nullptr;
  bool en[3] = {};  // the descriptors put on the pipe
};
Filtro filtro;

DWORD WINAPI pasar_a_consola(void *) {
  char crudo[512], visto[sizeof crudo];  // the filter gives a byte for a byte
  DWORD n = 0;
  while (ReadFile(filtro.lectura, crudo, sizeof crudo, &n, nullptr) && n > 0) {
    std::size_t m = terminal_mostrar(crudo, n, visto, false);
    for (std::size_t hecho = 0; hecho < m;) {
      DWORD w = 0;
      if (!WriteFile(filtro.consola, visto + hecho, static_cast<DWORD>(m - hecho), &w, nullptr) || w == 0) {
        // The console is gone: the program's own writes fail from now on,
        // and its end says so.
        CloseHandle(filtro.lectura);
        return 1;
      }
      hecho += w;
    }
  }
  CloseHandle(filtro.lectura);
  return 0;
}

// At the end of the run: what is still in the pipe reaches the console
// before the code pages go back.
void vaciar_filtro() {
  std::fflush(stdout);
  std::fflush(stderr);
  for (int fd = 1; fd <= 2; fd++)
    if (filtro.en[fd]) _close(fd);
  WaitForSingleObject(filtro.hilo, 10000);
}

void instalar_filtro() {
  bool consola[3] = {false, es_consola_windows(1), false};
  DWORD modo;
  consola[2] = GetConsoleMode(consolas[2], &modo) != 0;
  if (!consola[1] && !consola[2]) return;
  // Putting the pipe on a descriptor closes the handle it had: the console
  // is kept through a handle of its own.
  for (int f = 1; f <= 2; f++) {
    HANDLE copia = nullptr;
    if (consola[f] && DuplicateHandle(GetCurrentProcess(), consolas[f], GetCurrentProcess(), &copia, 0, FALSE,
                                      DUPLICATE_SAME_ACCESS))
      consolas[f] = copia;
    else
      consola[f] = false;
  }
  if (!consola[1] && !consola[2]) return;
  HANDLE escritura = nullptr;
  if (!CreatePipe(&filtro.lectura, &escritura, nullptr, 0)) return;
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(escritura), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(escritura);
    CloseHandle(filtro.lectura);
    return;
  }
  filtro.consola = consola[1] ? consolas[1] : consolas[2];
  filtro.hilo = CreateThread(nullptr, 0, pasar_a_consola, nullptr, 0, nullptr);
  if (filtro.hilo == nullptr) {
    _close(fd);
    CloseHandle(filtro.lectura);
    return;
  }
  for (int f = 1; f <= 2; f++) {
    if (consola[f] && _dup2(fd, f) == 0) filtro.en[f] = true;
  }
  _close(fd);
  // A console's stream was written as soon as written; a pipe's would wait
  // in a buffer, and come out of order with the other stream's lines.
  if (filtro.en[1]) std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::atexit(vaciar_filtro);
}

// Ctrl+C, Ctrl+Break or the console's window closed: what the filter still
// holds is given a moment to reach the console, the settings go back, and
// the default handling ends the program as before.
BOOL WINAPI al_cerrar_consola(DWORD) {
  DWORD pendiente = 0;
  for (int i = 0; i < 20 && filtro.hilo != nullptr && WaitForSingleObject(filtro.hilo, 0) == WAIT_TIMEOUT &&
                  PeekNamedPipe(filtro.lectura, nullptr, 0, nullptr, &pendiente, nullptr) && pendiente > 0;
       i++)
    Sleep(10);
  terminal_restaurar_consola();
  return FALSE;
}

void instalar_windows() {
  consolas[0] = GetStdHandle(STD_INPUT_HANDLE);
  consolas[1] = GetStdHandle(STD_OUTPUT_HANDLE);
  consolas[2] = GetStdHandle(STD_ERROR_HANDLE);
  terminal_preparar_consola(
      {es_consola_windows, pagina_windows, poner_pagina_windows, modo_windows, poner_modo_windows});
  std::atexit(terminal_restaurar_consola);
  // Registered after the restoring, so that it runs before it.
  instalar_filtro();
  SetConsoleCtrlHandler(al_cerrar_consola, TRUE);
}

}  // namespace
#endif

// ---------------------------------------------------------------- POSIX streams

#ifdef REGISTROS_FLUJO_PROPIO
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
#endif

void terminal_instalar(void) {
#if defined(_WIN32)
  instalar_windows();
#elif defined(REGISTROS_FLUJO_PROPIO)
  instalar_posix();
#endif
}

void terminal_pregunta_puesta(void) {
#ifdef REGISTROS_FLUJO_PROPIO
  if (entrada_propia != nullptr && stdin == entrada_propia) return;
#endif
  std::fflush(stdout);
}

int terminar(void) {
  // The error indicator stays set from the first write that failed, even if
  // a later one went through: a listing with a gap is not a clean run.
  bool bien = std::fflush(stdout) == 0 && !std::ferror(stdout);
#ifdef REGISTROS_FLUJO_PROPIO
  if (edicion_activa && !soltar_linea_abierta()) bien = false;
#endif
  if (bien) return 0;
  std::fputs("Error al intentar escribir la salida estandar\n", stderr);
  return 1;
}
