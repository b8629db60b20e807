// clientes_relativo's menu and its Altas y Modificaciones, word for word, over
// the engine linked in (almacen.h): the comparison's stand-in for the program.
// Crear makes the engine's new store; Bajas and Listar do nothing here.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "almacen.h"
#include "codificacion.h"
#include "libconsola.h"
#include "terminal.h"

namespace {

constexpr int kMaxReg = 1000;
constexpr int kLargoTexto = 30;

// Both texts keep a zero in their last byte: the copies into them stop at 29 characters, so
// mostrar can print them with %s.
struct rg {
  char est;
  char ape[kLargoTexto];
  char nom[kLargoTexto];
  int cod;
};

std::unique_ptr<Almacen> almacen;

void mostrar(const rg &reg) {
  std::printf("Codigo: %d\n", reg.cod);
  std::printf("Apellido: %s\n", reg.ape);
  std::printf("Nombre: %s\n", reg.nom);
}

// A slot image kept by the engine, or a never-used slot (all zero bytes).
rg decodificar(const std::string &imagen) {
  rg reg = {};
  // A valid image is 1 + 30 + 30 + 4 = 65 bytes. Any other size, the empty one included, gives a
  // zeroed record, which ingresar takes as a free slot.
  if (imagen.size() != 65) return reg;
  reg.est = imagen[0];
  std::memcpy(reg.ape, imagen.data() + 1, kLargoTexto - 1);
  std::memcpy(reg.nom, imagen.data() + 31, kLargoTexto - 1);
  reg.cod = sacar_entero32(imagen.data() + 61);
  return reg;
}

void codificar(const rg &reg, std::string &imagen) {
  // Clearing all 65 bytes first matters because the caller reuses the string: "Paz" fills bytes 1
  // to 3 and bytes 4 to 30 must not keep an earlier, longer surname.
  imagen.assign(65, '\0');
  imagen[0] = reg.est;
  std::memcpy(&imagen[1], reg.ape, strnlen(reg.ape, kLargoTexto - 1));
  std::memcpy(&imagen[31], reg.nom, strnlen(reg.nom, kLargoTexto - 1));
  poner_entero32(&imagen[61], reg.cod);
}

void leer_texto(const char *prompt, char *campo) {
  char *texto = getStringP(prompt);
  std::memset(campo, 0, kLargoTexto);
  // Copying at most 29 bytes into the cleared field keeps its final zero. A null answer leaves the
  // field empty, which validar then rejects.
  if (texto != nullptr) std::strncpy(campo, texto, kLargoTexto - 1);
  std::free(texto);
}

void tipear(rg &reg) {
  reg.cod = getIntP("Codigo: ");
  leer_texto("Apellido: ", reg.ape);
  leer_texto("Nombre: ", reg.nom);
}

bool validar(const rg &reg) {
  const char *error = nullptr;
  // Stops at the first fault found. The range message needs its numbers formatted, so that branch
  // prints by itself and leaves error null.
  if (reg.cod < 1 || reg.cod > 9999)
    std::printf("Codigo debe ser un numero entre %d y %d\n", 1, 9999);
  else if (reg.ape[0] == '\0')
    error = "Debe ingresar Apellido\n";
  else if (reg.nom[0] == '\0')
    error = "Debe ingresar Nombre\n";
  else
    return true;
  if (error != nullptr) std::fputs(error, stdout);
  return false;
}

void crear() {
  if (preguntarSN("\xBF" "Genera un Archivo nuevo?\nLos Datos Actuales se perderan.") && almacen->crear())
    std::printf("Archivo %s Generado Ok\n", forma_de(Programa::relativo).archivo);
}

void ingresar() {
  if (!almacen->abrir()) return;
  // Kept from one slot to the next, as the program keeps its buffer.
  std::string imagen, nueva;
  int pos;
  while ((pos = getIntP("Posicion (-1 para salir): ")) != -1) {
    if (pos < 0 || pos >= kMaxReg) {
      std::printf("%d es una posicion no valida (%d - %d)\n", pos, 0, kMaxReg);
      continue;
    }
    // A failed lookup drops this position and asks for the next one; the session stays open.
    if (!almacen->buscar(pos, imagen)) continue;
    rg regf = decodificar(imagen);
    if (regf.est == '1') {
      std::fputs("Posicion ya ocupada!\n", stdout);
      mostrar(regf);
    }
    // An occupied slot is shown but not protected: the new record starts from zeros, takes nothing
    // from the old one and replaces it whole if confirmed.
    rg regm = {};
    regm.est = '1';
    tipear(regm);
    if (validar(regm) && preguntarSN("\xBF" "Cambia esta Posicion?")) {
      codificar(regm, nueva);
      almacen->confirmar(pos, nueva);
    }
  }
  almacen->cerrar();
}

}  // namespace

int main() {
  terminal_instalar();
  almacen = almacen_nuevo(Programa::relativo);
  const char *titulo = "Listado Especifico - Generico (1)";
  const char *opciones[] = {"Crear Archivo", "Altas y Modificaciones", "Bajas", "Listar", ""};
  int opcion;
  do {
    linea();
    opcion = smenu(titulo, opciones);
    // Options 3 and 4 match neither test, so they just bring the menu back.
    if (opcion == 1) crear();
    if (opcion == 2) ingresar();
  } while (opcion != 99);
  // Destroys the engine before terminar runs, instead of leaving it to the destruction of globals
  // after main.
  almacen.reset();
  return terminar();
}
