// The six console operations both editions share: integer and string line
// readers, their prompting forms, the yes/no question and the separator line.
// Input is taken from the stream's buffer a piece of a line at a time, never
// past the line feed, so nothing beyond the current line is consumed and a
// script piped or redirected in is read exactly as typed.
#include "libconsola.h"

#include "lectura_plataforma.h"
#include "terminal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using lectura_plataforma::escribir_texto;
using lectura_plataforma::leer_de_linea;

namespace {

constexpr int kLargoEntero = 4;    // characters kept by getInt
constexpr int kLargoLinea = 255;   // characters kept by getString
constexpr std::size_t kTramo = 256;  // bytes taken at a time from a line not kept

bool es_de_numero(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+'; }

// Whether a piece of k bytes, read by leer_de_linea where n were asked for,
// is the line's last: its line feed came, or the input ended or failed.
bool cierra_linea(const char *tramo, std::size_t k, std::size_t n) { return k < n || tramo[k - 1] == '\n'; }

// Consumes the rest of the line, its line feed included.
void descartar_linea() {
  char tramo[kTramo];
  std::size_t k;
  do {
    k = leer_de_linea(stdin, tramo, kTramo);
  } while (!cierra_linea(tramo, k, kTramo));
}

void preguntar(const char *prompt) {
  escribir_texto(prompt, stdout);
  terminal_pregunta_puesta();
}

}  // namespace

int getInt(void) {
  char texto[kLargoEntero + 1] = {};
  int guardados = 0;
  char tramo[kTramo];
  std::size_t k = leer_de_linea(stdin, tramo, kTramo);
  if (k == 0) return -1;  // the input ended before this line began
  for (;;) {
    for (std::size_t i = 0; i < k && guardados < kLargoEntero; i++)
      if (es_de_numero(tramo[i])) texto[guardados++] = tramo[i];
    if (cierra_linea(tramo, k, kTramo)) break;
    k = leer_de_linea(stdin, tramo, kTramo);
  }
  return std::atoi(texto);
}

int getIntP(const char *prompt) {
  preguntar(prompt);
  return getInt();
}

namespace {

// Reads one line into buf (kLargoLinea + 1 bytes, zero-filled by the caller;
// null keeps nothing but still consumes the line): at most kLargoLinea
// characters, up to the first line end; the rest of the line is consumed.
void leer_linea(char *buf) {
  char propio[kLargoLinea];
  char *destino = buf != nullptr ? buf : propio;
  std::size_t k = leer_de_linea(stdin, destino, kLargoLinea);
  bool entera = cierra_linea(destino, k, kLargoLinea);
  // The first line feed or carriage return and what follows it are not kept.
  char *fin = std::find_if(destino, destino + k, [](char c) { return c == '\n' || c == '\r'; });
  std::fill(fin, destino + k, '\0');
  if (!entera) descartar_linea();
}

}  // namespace

char *getString(void) {
  char *buf = static_cast<char *>(std::calloc(kLargoLinea + 1, 1));
  leer_linea(buf);
  return buf;
}

char *getStringP(const char *prompt) {
  preguntar(prompt);
  return getString();
}

int preguntarSN(const char *msg) {
  escribir_texto(msg, stdout);
  preguntar(" (S/N): ");
  // The answer is the question's own: read into the stack, not the heap.
  char respuesta[kLargoLinea + 1] = {};
  leer_linea(respuesta);
  return (respuesta[0] == 'S' || respuesta[0] == 's') && respuesta[1] == '\0';
}

void linea(void) {
  char linea[80];
  for (int i = 0; i < 79; i++) linea[i] = '=';
  linea[79] = '\0';
  std::puts(linea);
}

int entrada_agotada(void) { return std::feof(stdin) || std::ferror(stdin); }

int mostrar_menu(const char *titulo, const char *const *opciones) {
  std::printf("%s\n", titulo);
  int n = 0;
  if (opciones != nullptr) {
    for (; opciones[n][0] != '\0'; n++) std::printf("%d. %s\n", n + 1, opciones[n]);
  }
  std::fputs("99. Salir\n", stdout);
  return n;
}
