// The terminal layer on Windows: the console's code page 28591 and escape
// sequences off for the run, the filter that shows control bytes as '?' on
// it, binary standard streams, and the console readers' taking of a line
// without the stream's lock.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "lectura_plataforma.h"
#include "terminal.h"
#include "terminal_plataforma.h"

namespace lectura_plataforma {

std::size_t leer_de_linea(std::FILE *f, char *destino, std::size_t n) {
  return tomar_de_linea([f] { return _getc_nolock(f); }, destino, n);
}

// msvcrt has no unlocked fputs.
void escribir_texto(const char *texto, std::FILE *f) { std::fputs(texto, f); }

}  // namespace lectura_plataforma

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

// The console's streams carry bytes unchanged on Windows too: input CR LF
// reaches the readers, which drop the CR themselves, and a 0x1A byte does not
// end the input; output lines end in a bare line feed, as on every platform.
// Set before main, as every program linking the console library starts.
const bool kFlujosBinarios = [] {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  return true;
}();

}  // namespace

namespace terminal_plataforma {

void instalar() { instalar_windows(); }

// The console's output is unbuffered (see instalar_filtro), a redirected
// one the C library's: each prompt is flushed by the reader.
bool entrega_propia() { return false; }

bool soltar_retenido() { return true; }

}  // namespace terminal_plataforma
