// The programs typed at on a pseudo-terminal (POSIX only): the sessions'
// steps, the screen they leave, and the locales the terminal tests run under.
#ifndef REGISTROS_TESTS_PSEUDOTERMINAL_H
#define REGISTROS_TESTS_PSEUDOTERMINAL_H

#include <string>
#include <vector>

namespace ayuda {

// One line typed once the screen ends with espera: its UTF-8 form, typed
// under a UTF-8 locale, and its Latin-1 form, typed elsewhere and piped.
struct Paso {
  std::string espera;
  std::string utf8;
  std::string latin1;
};

// A step's line ending in this byte is typed without a line feed.
constexpr char kFinEntrada = '\x04';  // Ctrl+D

// The Latin-1 lines of the steps, each with its line feed: the same session
// for a pipe.
std::string guion_latin1(const std::vector<Paso> &pasos);

// What a UTF-8 terminal shows for Latin-1 text without control bytes.
std::string en_utf8(const std::string &latin1);

struct Pantalla {
  std::string bytes;  // all the program wrote to the terminal
  int estado = -1;    // exit status, or 128 + signal
};

// Runs the program in dir on a new pseudo-terminal with the given locale
// variables (and no others), typing each step's line (utf8 picks its form)
// once the screen shows its prompt (a step without one is typed at once). A
// step ending in Ctrl+D is typed as it is, without a line feed: the terminal
// hands over what precedes the Ctrl+D as one read, or, with nothing before
// it, ends the input. The terminal neither echoes nor turns line feeds into
// CR LF, so the screen holds exactly the bytes the program wrote to both its
// outputs; with eco set it echoes as a person's terminal does (and a line
// editor then draws the line itself). A prompt that does not come within 90 seconds, or a program that
// does not end, fails the calling test. Throws std::runtime_error when the
// terminal or the process cannot be made.
// argumentos are the program's command-line words.
Pantalla en_terminal(const std::string &programa, const std::string &dir, const std::vector<std::string> &entorno,
                     const std::vector<Paso> &pasos, bool utf8, bool eco = false,
                     const std::vector<std::string> &argumentos = {});

// A locale's variables for a terminal session.
struct Entorno {
  const char *nombre;
  bool utf8;                            // what the terminal is taken to show: UTF-8
  std::vector<std::string> variables;   // LANG=..., LC_ALL=..., REGISTROS_TERMINAL=..., LOCPATH=... for a made one
};

// The terminals the programs meet: no locale at all (first), the C and POSIX
// locales (ASCII, which cannot show the programs' characters: UTF-8 is
// taken), locales that are not installed (their names' codesets decide,
// LC_ALL first), the override to Latin-1, a UTF-8 locale this machine can load
// (its own C.UTF-8, or one made by localedef), and a Latin-1 one with the
// override to UTF-8 over it when one can be made; made once.
const std::vector<Entorno> &entornos();

}  // namespace ayuda

#endif
