// The line editor of a build without libedit: a terminal's lines are read as
// its own line discipline hands them over.
#include "terminal_edicion.h"

bool edicion_disponible(void) { return false; }

bool edicion_abrir(bool) { return false; }

Leida edicion_leer(const std::string &, std::string *linea) {
  linea->clear();
  return Leida::error;
}

void edicion_cerrar(void) {}
