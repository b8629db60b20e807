// The standard streams' half of the terminal layer that differs by platform,
// one definition per platform (terminal_posix.cpp, terminal_windows.cpp).
// Private to the layer: only terminal.cpp includes it.
#ifndef REGISTROS_TERMINAL_PLATAFORMA_H
#define REGISTROS_TERMINAL_PLATAFORMA_H

namespace terminal_plataforma {

// Puts the platform's terminal streams in place, as terminal_instalar says;
// failures are silent.
void instalar();

// Whether the streams installed hand standard output to the system by
// themselves before the program waits for input, before standard error and
// at the end (terminal_pregunta_puesta's contract); when false, each prompt
// is flushed by its reader.
bool entrega_propia();

// Writes what the streams hold of standard output beyond the C library's
// buffer (the line held back for a line editor), after standard output was
// flushed; false when it could not be written. True when nothing is held.
bool soltar_retenido();

}  // namespace terminal_plataforma

#endif
