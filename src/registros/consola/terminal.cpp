// The terminal layer's portable half: which character set a terminal shows,
// the terminal form of output, the typed keys' sequences taken out, the
// Windows console switch over its calls, and the end of a run. The streams
// themselves are the platform files' (terminal_plataforma.h).
#include "terminal.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "terminal_plataforma.h"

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

void terminal_instalar(void) { terminal_plataforma::instalar(); }

void terminal_pregunta_puesta(void) {
  if (!terminal_plataforma::entrega_propia()) std::fflush(stdout);
}

int terminar(void) {
  // The error indicator stays set from the first write that failed, even if
  // a later one went through: a listing with a gap is not a clean run.
  bool bien = std::fflush(stdout) == 0 && !std::ferror(stdout);
  if (!terminal_plataforma::soltar_retenido()) bien = false;
  if (bien) return 0;
  std::fputs("Error al intentar escribir la salida estandar\n", stderr);
  return 1;
}
