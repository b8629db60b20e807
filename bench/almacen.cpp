// What every engine of the comparison shares: the programs' files and slot
// lengths, and the line of a confirmation that found its record changed.
#include "almacen.h"

#include <cstdio>

Forma forma_de(Programa p) {
  switch (p) {
    case Programa::relativo: return {"datos.dat", 65, 1000};
    case Programa::hash: return {"datos2.dat", 69, 1009};
    case Programa::generico: break;
  }
  // The layout the comparison defines: est 1, Nombre 30, Apellido 30, Edad 3.
  return {"datos3.dat", 64, 1000};
}

void almacen_cambiado() { std::fputs("Otro programa cambio este registro mientras tanto: no se grabo nada\n", stdout); }
