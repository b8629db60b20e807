// The line editor of a terminal's prompts (private to the terminal layer):
// one implementation over libedit where the build found it, and one that
// never edits where it did not.
#ifndef REGISTROS_TERMINAL_EDICION_H
#define REGISTROS_TERMINAL_EDICION_H

#include <string>

// Whether this build edits lines at all (libedit was found).
bool edicion_disponible(void);

// Starts editing the lines typed on the terminal at standard input, shown on
// the terminal at standard output, whose characters are UTF-8 when utf8 is
// set and Latin-1 otherwise. Gives false, and changes nothing, when that
// cannot be done: no libedit in the build, no locale of that character set
// to load, a terminal type unknown or unable to move the cursor (TERM unset
// or "dumb"). Call it once; the terminal's settings are its own again between
// two readings.
bool edicion_abrir(bool utf8);

enum class Leida { linea, fin, error };

// Shows prompt (Latin-1, no line feed; a control byte shown as '?') and
// reads one line edited on the terminal: linea gets its Latin-1 bytes and
// its line feed (a character outside Latin-1 as '?', an escape sequence
// never). Up and Down recall the lines read before with the same prompt.
// Gives Leida::fin at the end of the input (Ctrl+D on an empty line) and
// Leida::error when the terminal cannot be read; linea is empty then. Only
// after edicion_abrir gave true.
Leida edicion_leer(const std::string &prompt, std::string *linea);

// Gives back what edicion_abrir took (the editor, its histories, its
// streams); nothing is edited afterwards. Safe to call when it was never
// opened.
void edicion_cerrar(void);

#endif
