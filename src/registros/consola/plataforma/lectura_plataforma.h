// How the console readers take the bytes of a line from a C stream and put
// their prompts on one, one definition per platform (terminal_posix.cpp,
// terminal_windows.cpp).
// Private to the console: only libconsola.cpp includes it.
#ifndef REGISTROS_LECTURA_PLATAFORMA_H
#define REGISTROS_LECTURA_PLATAFORMA_H

#include <cstddef>
#include <cstdio>

namespace lectura_plataforma {

// Reads the bytes of the line f stands at into destino, which has room for n
// of them (n > 0): stops after a line feed (which is given), after n bytes,
// or when f reaches its end or fails (f's end and error indicators are set
// then, as getc sets them). Gives the count of bytes written to destino,
// 0 only when f gave none. Takes nothing from f beyond what it gives: the
// next reader of f, this one or any other, starts at the byte after the last
// one given. Adds no terminating null.
//
// The bytes are taken without the stream's lock, straight from its buffer:
// the programs are single-threaded, the console is called from one thread
// only (its contract), and the one other thread a program may have, the
// Windows console's filter, works on raw handles and never on a C stream.
std::size_t leer_de_linea(std::FILE *f, char *destino, std::size_t n);

// Writes the null-terminated texto to f as fputs does, into its buffer (a
// write that fails sets f's error indicator, which the end of the run
// reads); without the stream's lock where the platform has such a call, on
// the same grounds as leer_de_linea.
void escribir_texto(const char *texto, std::FILE *f);

// leer_de_linea over the platform's unlocked getc, given as a callable that
// gives the next byte or EOF: each platform file's definition is this.
template <typename Byte>
std::size_t tomar_de_linea(Byte siguiente, char *destino, std::size_t n) {
  std::size_t k = 0;
  for (int c; k < n && (c = siguiente()) != EOF;)
    if ((destino[k++] = static_cast<char>(c)) == '\n') break;
  return k;
}

}  // namespace lectura_plataforma

#endif
