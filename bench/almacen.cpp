// What every engine of the comparison shares: the programs' files and slot
// lengths, the durability asked for, and the line of a confirmation that
// found its record changed.
#include "almacen.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

namespace {

Durabilidad leer_modo() {
  const char *modo = std::getenv("COMPARACION_MODO");
  if (modo != nullptr && std::strcmp(modo, "sincrono") == 0) return Durabilidad::sincrona;
  if (modo != nullptr && std::strcmp(modo, "diario") == 0) return Durabilidad::diario_sincrono;
  return Durabilidad::ninguna;
}

}  // namespace

// Read once: the floor asks at every write.
Durabilidad durabilidad_pedida() {
  static const Durabilidad pedida = leer_modo();
  return pedida;
}
