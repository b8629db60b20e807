// clientes_hash's menu and its Altas y Modificaciones, word for word, over the
// engine linked in (almacen.h): the comparison's stand-in for the program.
// Crear makes the engine's new store; the other operations do nothing here.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "almacen.h"
#include "codificacion.h"
#include "libconsola.h"
#include "terminal.h"

namespace {

constexpr int kLargoTexto = 30;

std::unique_ptr<Almacen> almacen;
std::string imagen;  // the record at hand, its buffer kept from one code to the next

// The names as clientes_hash shows them: 29 characters of the blank-padded field.
void mostrar() {
  std::printf("Codigo: %d\n", sacar_entero32(imagen.data() + 61));
  std::printf("Apellido: %.*s\n", kLargoTexto - 1, imagen.data() + 1);
  std::printf("Nombre: %.*s\n", kLargoTexto - 1, imagen.data() + 31);
}

// A typed name, cut to 29 characters and padded with blanks as stored.
bool leer_nombre(const char *prompt, char *campo) {
  char *texto = getStringP(prompt);
  std::size_t largo = texto == nullptr ? 0 : strnlen(texto, kLargoTexto - 1);
  std::memset(campo, ' ', kLargoTexto);
  if (largo > 0) std::memcpy(campo, texto, largo);
  std::free(texto);
  return largo > 0;
}

int pedir_codigo() {
  for (;;) {
    int pk = getIntP("Cod.Cliente (-1 para salir): ");
    if (pk == -1) return -1;
    if (pk >= 0 && pk <= 9999) return pk;
    std::printf("%d es un Cod.Cliente no valido (%d - %d)\n", pk, 0, 9999);
  }
}

void crear() {
  if (preguntarSN("\xBF" "Genera un Archivo nuevo?\nLos Datos Actuales se perderan.") && almacen->crear())
    std::printf("Archivo %s Generado Ok\n", forma_de(Programa::hash).archivo);
}

void ingresar_codigo(int pk) {
  if (!almacen->buscar(pk, imagen)) return;
  if (imagen.empty()) {
    // A new customer: a clean record with its code and the end of a chain.
    imagen.assign(69, '\xFF');
    imagen.replace(0, 61, 61, ' ');
    poner_entero32(&imagen[61], pk);
  } else {
    std::fputs("El Cliente ya existe!\n", stdout);
    mostrar();
  }
  imagen[0] = '1';
  bool ape = leer_nombre("Apellido: ", &imagen[1]);
  bool nom = leer_nombre("Nombre: ", &imagen[31]);
  if (!ape)
    std::fputs("El Apellido no puede estar vacio\n", stdout);
  else if (!nom)
    std::fputs("El Nombre no puede estar vacio\n", stdout);
  else if (preguntarSN("\xBF" "Cambia este Cliente?"))
    almacen->confirmar(pk, imagen);
}

void ingresar() {
  if (!almacen->abrir()) return;
  int pk;
  while ((pk = pedir_codigo()) != -1) ingresar_codigo(pk);
  almacen->cerrar();
}

void nada() {}

}  // namespace

int main() {
  terminal_instalar();
  almacen = almacen_nuevo(Programa::hash);
  const char *titulo = "Listado Especifico - Generico (2)";
  const char *opciones[] = {"Crear Archivo", "Altas y Modificaciones", "Bajas", "Listar", "ReOrganizar",
                            "Busco Sinonimas", ""};
  const operacion pfuncion[] = {crear, ingresar, nada, nada, nada, nada};
  while (menu(titulo, opciones, pfuncion) != 99) {
  }
  almacen.reset();
  return terminar();
}
