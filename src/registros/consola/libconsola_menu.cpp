// The framed-menu edition of the console menus: menu obtains a valid choice and
// runs the chosen operation between two separator lines. An invalid choice
// redraws the menu with no separator line.
#include "libconsola.h"

int menu(const char *titulo, const char *const *opciones,
         const operacion *pfuncion) {
  for (;;) {
    int n = mostrar_menu(titulo, opciones);
    int opcion = getIntP("Ingrese su Opcion:");
    if (opcion >= 1 && opcion <= n) {
      linea();
      pfuncion[opcion - 1]();
      linea();
      return opcion;
    }
    if (opcion == 99 || entrada_agotada()) return 99;
  }
}
