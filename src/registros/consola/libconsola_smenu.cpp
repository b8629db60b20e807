// The smenu edition of the console menus: smenu shows the menu and obtains a
// valid choice, printing a separator line after every reading; menu dispatches
// one choice on top of it.
#include "libconsola.h"

int smenu(const char *titulo, const char *const *opciones) {
  for (;;) {
    int n = mostrar_menu(titulo, opciones);
    int opcion = getIntP("Ingrese su Opcion:");
    linea();
    if (opcion == 99 || (opcion >= 1 && opcion <= n)) return opcion;
    if (entrada_agotada()) return 99;
  }
}

int menu(const char *titulo, const char *const *opciones,
         const operacion *pfuncion) {
  int opcion = smenu(titulo, opciones);
  if (opcion != 99) pfuncion[opcion - 1]();
  linea();
  return opcion;
}
