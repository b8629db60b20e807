// The few system calls the registros tool stands on outside the slot-file
// layer, one definition per platform (herramienta_posix.cpp,
// herramienta_windows.cpp). Private to the tool: nothing here prints.
#ifndef REGISTROS_HERRAMIENTA_PLATAFORMA_H
#define REGISTROS_HERRAMIENTA_PLATAFORMA_H

namespace herramienta_plataforma {

// Puts the three standard streams in binary mode, so that CSV bytes and line
// ends pass as they are (nothing to do where every stream is binary).
void flujos_binarios();

// Whether descriptor fd is a terminal (a console on Windows).
bool es_terminal(int fd);

// What a person types at a terminal to end its input, in Spanish ("Ctrl-D"
// at the start of a line on POSIX, "Ctrl-Z y Enter" on Windows). Static text.
const char *fin_de_entrada();

}  // namespace herramienta_plataforma

#endif
