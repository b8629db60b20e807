// registro_generico's menu and its Altas y Modificaciones, word for word, on
// the layout the comparison defines (Nombre 30, Apellido 30, Edad 3), over the
// engine linked in (almacen.h): the comparison's stand-in for the program.
// Definir Archivo makes the engine's new store; Bajas and Listar do nothing.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "almacen.h"
#include "libconsola.h"
#include "terminal.h"

namespace {

constexpr int kMaxReg = 1000;

struct Campo {
  const char *nombre;
  int largo;
};
constexpr Campo kCampos[] = {{"Nombre", 30}, {"Apellido", 30}, {"Edad", 3}};

std::unique_ptr<Almacen> almacen;
std::string imagen;  // the record at hand, its buffer kept from one slot to the next

// Field by field, from byte 1 (byte 0 is the status).
void mostrar() {
  const char *campo = imagen.data() + 1;
  for (const Campo &c : kCampos) {
    std::printf("%s: %.*s\n", c.nombre, c.largo, campo);
    campo += c.largo;
  }
}

// Reads every field into a new record; false when one is empty, after its line.
bool tipear() {
  imagen.assign(1, '1');
  bool vacio[std::size(kCampos)] = {};
  for (const Campo &c : kCampos) {
    auto largo = static_cast<std::size_t>(c.largo);
    std::printf("%s:", c.nombre);
    char *texto = getStringP("");
    std::size_t n = texto == nullptr ? 0 : std::strlen(texto);
    if (texto == nullptr) std::printf("tipear(): Error en asignacion de memoria para ingresar %s\n", c.nombre);
    if (n > largo) {
      std::printf("tipear(): [%s]\nson demasiados caracteres, seran truncados a %d caracteres\n", texto, c.largo);
      n = largo;
    }
    imagen.append(texto == nullptr ? "" : texto, n);
    imagen.append(largo - n, ' ');
    std::free(texto);
    vacio[&c - kCampos] = n == 0;
  }
  bool bien = true;
  for (std::size_t i = 0; i < std::size(kCampos); i++) {
    if (vacio[i]) std::printf("Debe Ingresar al menos %d caracteres para %s\n", 1, kCampos[i].nombre);
    bien = bien && !vacio[i];
  }
  return bien;
}

void definir() {
  if (preguntarSN("\xBF" "Genera un Archivo nuevo?\nLos Datos Actuales se perderan.")) almacen->crear();
}

void ingresar() {
  if (!almacen->abrir()) return;
  int pos;
  while ((pos = getIntP("Posicion (-1 para salir): ")) != -1) {
    if (pos < 0 || pos >= kMaxReg) {
      std::printf("%d es una posicion no valida (%d - %d)\n", pos, 0, kMaxReg - 1);
      continue;
    }
    if (!almacen->buscar(pos, imagen)) continue;
    if (!imagen.empty() && imagen[0] == '1') {
      std::fputs("Posicion ya ocupada!\n", stdout);
      mostrar();
    }
    if (tipear() && preguntarSN("\xBF" "Cambia esta Posicion?")) almacen->confirmar(pos, imagen);
  }
  almacen->cerrar();
}

void nada() {}

}  // namespace

int main() {
  terminal_instalar();
  almacen = almacen_nuevo(Programa::generico);
  // The program's first words, on loading the layout this stand-in has built in.
  std::fputs("Definicion datos3.def cargada satisfactoriamente en memoria\n", stdout);
  const char *titulo = "Listado Especifico - Generico (3)";
  const char *opc[] = {"Definir Archivo", "Altas y Modificaciones", "Bajas", "Listar", ""};
  const operacion pfuncion[] = {definir, ingresar, nada, nada};
  while (menu(titulo, opc, pfuncion) != 99) {
  }
  almacen.reset();
  return terminar();
}
