// The six console operations both editions share: integer and string line
// readers, their prompting forms, the yes/no question and the separator line.
// Input is taken one byte at a time, so nothing beyond the current line is
// consumed and a script piped or redirected in is read exactly as typed.
#include "libconsola.h"

#include "terminal.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kLargoEntero = 4;    // characters kept by getInt
constexpr int kLargoLinea = 255;   // characters kept by getString

bool es_de_numero(int c) { return (c >= '0' && c <= '9') || c == '-' || c == '+'; }

// Consumes the rest of the line, its line feed included.
void descartar_linea() {
  int c;
  do {
    c = std::getchar();
  } while (c != '\n' && c != EOF);
}

void preguntar(const char *prompt) {
  std::fputs(prompt, stdout);
  terminal_pregunta_puesta();
}

}  // namespace

int getInt(void) {
  char texto[kLargoEntero + 1] = {};
  int guardados = 0;
  int c = 0;
  bool leido = false;
  while (guardados < kLargoEntero) {
    c = std::getchar();
    if (c == EOF) break;
    leido = true;
    if (c == '\n') break;
    if (es_de_numero(c)) texto[guardados++] = static_cast<char>(c);
  }
  if (c != '\n' && c != EOF) descartar_linea();
  if (!leido) return -1;  // the input ended before this line began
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
  int guardados = 0;
  int c = 0;
  while (guardados < kLargoLinea) {
    c = std::getchar();
    if (c == EOF || c == '\n' || c == '\r') break;
    if (buf != nullptr) buf[guardados] = static_cast<char>(c);
    guardados++;
  }
  if (c != '\n' && c != EOF) descartar_linea();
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
  std::fputs(msg, stdout);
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
