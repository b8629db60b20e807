// clientes_hash: a customer register in the hashed file datos2.dat. A code's
// home slot is the code modulo 1009; synonyms are chained through the link
// field into an overflow area that grows at the end of the file. This file
// holds the menu and the dialogue; the file work is in hash.{h,cpp}.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hash.h"
#include "libconsola.h"
#include "ranuras.h"
#include "terminal.h"

namespace {

using namespace dispersion;

// A typed name keeps at most the 29 characters its field can store.
void leer_nombre(const char *prompt, char *campo) {
  char *texto = getStringP(prompt);
  std::memset(campo, 0, kLargoTexto);
  if (texto != nullptr) std::strncpy(campo, texto, kLargoTexto - 1);
  std::free(texto);
}

void tipear(rg *reg) {
  leer_nombre("Apellido: ", reg->ape);
  leer_nombre("Nombre: ", reg->nom);
}

// The code prompt shared by ingresar and borrar: -1 ends it, a code outside
// the admitted range is reported and asked again.
int pedir_codigo() {
  for (;;) {
    int pk = getIntP("Cod.Cliente (-1 para salir): ");
    if (pk == -1) return -1;
    if (pk >= kCodMin && pk <= kCodMax) return pk;
    std::printf("%d es un Cod.Cliente no valido (%d - %d)\n", pk, kCodMin, kCodMax);
  }
}

void crear() {
  if (!preguntarSN("\xBF" "Genera un Archivo nuevo?\nLos Datos Actuales se perderan.")) return;
  crear_archivo();
}

// Enters a new customer or changes the names of the one stored under pk.
void ingresar_codigo(std::FILE *fp, int pk) {
  Lugar lugar;
  if (!ubicar(fp, pk, &lugar)) return;
  rg regf = lugar.reg;
  if (lugar.existe) {
    std::fputs("El Cliente ya existe!\n", stdout);
    mostrar(&regf);
  }
  regf.est = '1';
  tipear(&regf);
  if (!validar(&regf)) return;
  if (!preguntarSN("\xBF" "Cambia este Cliente?")) return;
  asentar(fp, lugar, &regf);
}

void ingresar() {
  std::FILE *fp = abrir(kArchivo, Acceso::cambiar);
  if (fp == nullptr) return;
  int pk;
  while ((pk = pedir_codigo()) != -1) ingresar_codigo(fp, pk);
  ranuras_cerrar(fp);
}

// Deletes the customer stored under pk and relinks its chain.
void borrar_codigo(std::FILE *fp, int pk) {
  Recorrido r;
  if (!ubicar_baja(fp, pk, &r)) return;
  mostrar(&r.reg);
  if (!preguntarSN("\xBF" "Borra este Cliente?")) return;
  quitar(fp, r);
}

void borrar() {
  std::FILE *fp = abrir(kArchivo, Acceso::cambiar);
  if (fp == nullptr) return;
  int pk;
  while ((pk = pedir_codigo()) != -1) borrar_codigo(fp, pk);
  ranuras_cerrar(fp);
}

void sinonimas() {
  int pk;
  while ((pk = getIntP("Cod.Cliente (-1 para salir): ")) != -1) sinonimas_de(pk);
}

}  // namespace

int main() {
  terminal_instalar();
  const char *titulo = "Listado Especifico - Generico (2)";
  const char *opciones[] = {"Crear Archivo", "Altas y Modificaciones", "Bajas", "Listar", "ReOrganizar",
                            "Busco Sinonimas", ""};
  const operacion pfuncion[] = {crear, ingresar, borrar, dispersion::listar, dispersion::organizar, sinonimas};
  while (menu(titulo, opciones, pfuncion) != 99) {
  }
  return terminar();
}
