// The console's terminal streams and the end of a program's run. The programs
// speak Latin-1; a terminal that shows UTF-8, or a Windows console on another
// code page, is given the same characters in its own form, while files and
// pipes get the programs' bytes unchanged.
//
// What happens at each standard stream, decided once as the program starts:
//
//   - A file or a pipe: every byte passes unchanged both ways; only the
//     moments at which standard output is handed to the system move (see
//     terminal_pregunta_puesta).
//   - POSIX terminal, output (stdout, stderr): a control byte (0x00-0x1F but
//     the line feed, 0x7F, 0x80-0x9F) is shown as '?', so that a stored value
//     cannot move the cursor or erase the screen. When the terminal shows
//     UTF-8 (see terminal_utf8), each byte 0xA0-0xFF goes out as its
//     two-byte form.
//   - POSIX terminal, input (stdin), when it shows UTF-8: typed UTF-8 comes
//     in as Latin-1; a character outside Latin-1, or a malformed sequence,
//     comes in as one '?'. Input is still read a line at a time, and nothing read
//     ahead is lost: the stream keeps it for the next reader.
//   - Windows console: its input and output code pages are set to 28591
//     (Latin-1) and its escape sequences turned off for the run, and what it
//     had is put back when the program ends, by returning from main or exit,
//     or at Ctrl+C. What goes to it (stdout, stderr) passes through a filter
//     that shows control bytes as '?', as on a POSIX terminal, so that a
//     stored backspace, carriage return, bell or tab does not act on it.
#ifndef REGISTROS_TERMINAL_H
#define REGISTROS_TERMINAL_H

#include <cstddef>
#include <string>

#include "latin1.h"

// Looks at the standard streams and puts the terminal streams in place.
// Every register program calls it first thing in main, so that it has them
// from its first word on; code that redirects the standard streams itself
// (freopen, dup2) must not call it, since a replaced stream cannot be
// reopened. Failures are silent: a stream that cannot be replaced stays as
// it was, and the program goes on with raw bytes.
void terminal_instalar(void);

// Called by a reader once its prompt is on standard output, before it reads
// the answer. Where terminal_instalar put its streams in place (POSIX with
// the GNU C library) it does nothing, since they hand standard output to the
// system by themselves whenever someone must see it: before the program
// waits for input that is not there yet (standard input holds nothing read
// ahead and its descriptor has nothing ready; on a terminal, before every
// wait), before anything is written to standard error, when the buffer
// fills, and at the end of the run. So a script read from a file or a pipe
// gets its prompts in a few large writes, with the same bytes in the same
// order. Elsewhere, and before terminal_instalar, it flushes standard
// output at once.
void terminal_pregunta_puesta(void);

// Ends a register program's run: hands what is left of standard output to
// the system. Gives 0 when all of the program's output was delivered; when
// any of it could not be written (a full disk, a closed pipe), prints
// "Error al intentar escribir la salida estandar\n" on standard error and
// gives 1. Every register program's main returns what this gives.
int terminar(void);

// Whether a POSIX terminal shows UTF-8. forzado is the value of
// REGISTROS_TERMINAL (null when unset): "utf8" or "latin1" (or another name
// of either set: "UTF-8", "ISO-8859-1", ...) decides; any other value is
// ignored. Otherwise codeset is
// the terminal's locale's: the one setlocale loads, or when it cannot load
// it the codeset its name gives (codeset_de_nombre), or empty. Gives false
// only for Latin-1 and its kin (ISO-8859-15, CP1252), whose terminals show
// the programs' bytes as they are; true for UTF-8, for the ASCII of the C
// and POSIX locales, for an empty codeset and for any other set.
bool terminal_utf8(const char *forzado, const char *codeset);

// The codeset a locale's name carries, as in "es_AR.UTF-8" or
// "de_DE.ISO-8859-15@euro": what follows the '.' up to an '@'. Empty when the
// name has none ("C", "POSIX", "es_AR").
std::string codeset_de_nombre(const char *locale);

// The terminal form of n Latin-1 bytes of output: writes it to destino, which
// has room for 2n bytes, and gives its length. utf8 selects the two-byte form
// of 0xA0-0xFF; control bytes become '?' either way.
std::size_t terminal_mostrar(const char *texto, std::size_t n, char *destino, bool utf8);

// The escape sequences that a terminal's editing keys send (Left is ESC [ D,
// Home ESC [ H or ESC O H, Delete ESC [ 3 ~, Alt with a key ESC and the
// key), taken out of typed input fed a piece at a time, where a sequence may
// be cut between two pieces: a CSI sequence (ESC [, then parameter and
// intermediate bytes, up to its final byte 0x40-0x7E), an SS3 one (ESC O and
// one byte) and ESC with any other byte go; a line feed ends a sequence
// begun and stays. Everything else passes unchanged.
class SinSecuencias {
 public:
  // Filters n bytes into destino (room for n bytes; it may be bytes itself);
  // gives the count written.
  std::size_t tomar(const char *bytes, std::size_t n, char *destino);

 private:
  enum class Estado { texto, escape, csi, ss3 };
  Estado estado_ = Estado::texto;
};

// The console calls of the Windows console switch, so that the switch can be
// checked without a console. flujo is 0 for input and 1 for output.
struct LlamadasConsola {
  bool (*es_consola)(int flujo);                 // the stream is a console
  unsigned (*pagina)(int flujo);                 // its code page now
  bool (*poner_pagina)(int flujo, unsigned cp);  // sets it; false on failure
  unsigned (*modo)(void);                        // the output console's mode now
  bool (*poner_modo)(unsigned modo);             // sets it; false on failure
};

// Sets code page 28591 on the input and the output console that c reports,
// and turns off the output console's escape sequences (its virtual terminal
// mode, which a shell may have left on), so that a stored value cannot act
// on the screen; a redirected stream is not touched. What it changed is
// remembered, and terminal_restaurar_consola puts it back (once).
// On Windows terminal_instalar does both with the real console calls.
void terminal_preparar_consola(const LlamadasConsola &c);
void terminal_restaurar_consola(void);

#endif
