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

// 1 when the record may be stored; otherwise its check's line, and 0.
int validar(const rg *reg) {
  switch (revisar(reg)) {
    case Falta::nada: return 1;
    case Falta::codigo: std::printf("Codigo debe ser un numero entre %d y %d\n", kCodMin, kCodMax); break;
    case Falta::apellido: std::fputs("El Apellido no puede estar vacio\n", stdout); break;
    case Falta::nombre: std::fputs("El Nombre no puede estar vacio\n", stdout); break;
  }
  return 0;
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

// Another session inside an operation on datos2.dat refuses the creation
// before its question, and again when the new file is started.
void crear() {
  if (ranuras_libre(kArchivo) == Falla::en_uso) {
    std::printf("%s esta en uso por otro programa\n", kArchivo);
    return;
  }
  if (!preguntarSN("\xBF" "Genera un Archivo nuevo?\nLos Datos Actuales se perderan.")) return;
  crear_archivo();
}

// Enters a new customer or changes the names of the one stored under pk.
// The confirmation's result (invalido when nothing was confirmed).
Confirmado ingresar_codigo(std::FILE *fp, int pk) {
  Lugar lugar;
  if (!ubicar(fp, pk, &lugar)) return Confirmado::invalido;
  rg regf = lugar.reg;
  if (lugar.existe) {
    std::fputs("El Cliente ya existe!\n", stdout);
    mostrar(&regf);
  }
  regf.est = '1';
  tipear(&regf);
  if (!validar(&regf)) return Confirmado::invalido;
  if (!preguntarSN("\xBF" "Cambia este Cliente?")) return Confirmado::invalido;
  Confirmado como;
  asentar(fp, lugar, &regf, &como);
  return como;
}

// Deletes the customer stored under pk and relinks its chain; the
// confirmation's result, as ingresar_codigo.
Confirmado borrar_codigo(std::FILE *fp, int pk) {
  Recorrido r;
  if (!ubicar_baja(fp, pk, &r)) return Confirmado::invalido;
  mostrar(&r.reg);
  if (!preguntarSN("\xBF" "Borra este Cliente?")) return Confirmado::invalido;
  Confirmado como;
  quitar(fp, r, &como);
  return como;
}

// One editing loop on datos2.dat. A file replaced by another meanwhile (a
// reorganised copy moved into place), which the confirmation found and said,
// is let go, and the loop goes on with the new one.
void editar(Confirmado (*trabajo)(std::FILE *, int)) {
  std::FILE *fp = abrir(kArchivo, Acceso::cambiar);
  int pk;
  while (fp != nullptr && (pk = pedir_codigo()) != -1) {
    if (trabajo(fp, pk) != Confirmado::reemplazado) continue;
    ranuras_cerrar(fp);
    fp = abrir(kArchivo, Acceso::cambiar);
  }
  if (fp != nullptr) ranuras_cerrar(fp);
}

void ingresar() { editar(ingresar_codigo); }

void borrar() { editar(borrar_codigo); }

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
