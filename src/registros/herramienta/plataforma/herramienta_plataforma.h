// The few system calls the registros tool stands on outside the slot-file
// layer, one definition per platform (herramienta_posix.cpp,
// herramienta_windows.cpp). Private to the tool: nothing here prints.
#ifndef REGISTROS_HERRAMIENTA_PLATAFORMA_H
#define REGISTROS_HERRAMIENTA_PLATAFORMA_H

#include <cstddef>
#include <cstdio>

namespace herramienta_plataforma {

// Puts the three standard streams in binary mode, so that CSV bytes and line
// ends pass as they are (nothing to do where every stream is binary).
void flujos_binarios();

// Whether descriptor fd is a terminal (a console on Windows).
bool es_terminal(int fd);

// What a person types at a terminal to end its input, in Spanish ("Ctrl-D"
// at the start of a line on POSIX, "Ctrl-Z y Enter" on Windows). Static text.
const char *fin_de_entrada();

// A new temporary file opened for reading and writing in binary, removed when
// it is closed (in the user's temporary folder); null when none can be made.
// The caller closes it with fclose.
std::FILE *temporal();

// dup, dup2 and close of descriptors: the new descriptor or -1; true when
// done.
int duplicar(int fd);
bool duplicar_en(int fd, int destino);
void cerrar(int fd);

// The size of the file open at fd, or -1.
long long tamanio(int fd);

// Reads up to n bytes at offset desde of the file open at fd (the
// descriptor's position left at its end): the count read, or -1.
long long leer_en(int fd, long long desde, char *destino, std::size_t n);

}  // namespace herramienta_plataforma

#endif
