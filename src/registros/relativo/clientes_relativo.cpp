// clientes_relativo: a customer register (code, surname, first name) kept in
// the relative file datos.dat, 1000 slots of 65 bytes addressed by the slot
// number the user types. Built on librelativo and the smenu console edition;
// the slot's codec is in relativo_clientes.{h,cpp}.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "libconsola.h"
#include "librelativo.h"
#include "librelativo_uso.h"
#include "ranuras.h"
#include "relativo_clientes.h"
#include "terminal.h"

namespace {

using namespace relativo;

rel_fd *declarar() { return rel_decl(kArchivo, kMaxReg, kLargoReg); }

// Reads one text field; a longer line is cut to the 29 characters a field keeps.
void leer_texto(const char *prompt, char *campo) {
  char *texto = getStringP(prompt);
  std::memset(campo, 0, kLargoTexto);
  if (texto != nullptr) std::strncpy(campo, texto, kLargoTexto - 1);
  std::free(texto);
}

void mostrar(const rg *reg) {
  std::printf("Codigo: %d\n", reg->cod);
  std::printf("Apellido: %s\n", reg->ape);
  std::printf("Nombre: %s\n", reg->nom);
}

// 1 when the record may be stored; otherwise its check's line, and 0.
int validar(const rg *reg) {
  switch (revisar(reg)) {
    case Falta::nada: return 1;
    case Falta::codigo: std::printf("Codigo debe ser un numero entre %d y %d\n", kCodMin, kCodMax); break;
    case Falta::apellido: std::fputs("Debe ingresar Apellido\n", stdout); break;
    case Falta::nombre: std::fputs("Debe ingresar Nombre\n", stdout); break;
  }
  return 0;
}

void tipear(rg *reg) {
  reg->cod = getIntP("Codigo: ");
  leer_texto("Apellido: ", reg->ape);
  leer_texto("Nombre: ", reg->nom);
}

// The confirmation of slot pos, whose bytes as shown are `visto`: the new
// bytes `nuevo` are written only when the slot still holds them (a read and
// a write under the slots' lock; no lock is held while the user types). The
// outcome's line, when it was not written. A file replaced by another
// meanwhile is then opened anew, and the loop goes on with it: false when
// that failed (after rel_init's line), which ends the loop.
bool grabar_confirmado(rel_fd *f, int pos, const char *visto, const char *nuevo) {
  Confirmacion c = rel_confirmar(f, pos, visto, nuevo);
  switch (c.resultado) {
    case Confirmado::ocupado:
      std::printf("%s esta en uso por otro programa: no se grabo nada\n", f->filename);
      break;
    case Confirmado::cambiado:
      std::printf("La Posicion %d fue cambiada por otro programa: no se grabo nada\n", pos);
      break;
    case Confirmado::reemplazado:
      std::printf("%s fue reemplazado por otro archivo: no se grabo nada, se sigue con el nuevo\n", f->filename);
      return rel_init(f) == 1;
    default: break;  // written, or the library said why not
  }
  return true;
}

// The slot prompt shared by both editing loops: -1 ends, an out-of-range
// number is reported and asked again, and a slot that cannot be read too.
// A file replaced by another since the last look is said and opened anew
// before the slot is read, from the new file (-1 when that opening failed,
// after rel_init's line). Gives the slot number with the slot in the
// buffer, or -1.
int pedir_posicion(rel_fd *f) {
  for (;;) {
    int pos = getIntP("Posicion (-1 para salir): ");
    if (pos == -1) return -1;
    if (pos < 0 || pos >= f->maxreg) {
      std::printf("%d es una posicion no valida (%d - %d)\n", pos, 0, f->maxreg);
      continue;
    }
    if (!rel_vigente(f)) {
      std::printf("%s fue reemplazado por otro archivo: se sigue con el nuevo\n", f->filename);
      if (rel_init(f) != 1) return -1;
    }
    if (rel_leer(f, pos)) return pos;
  }
}

// Another session inside an operation on datos.dat refuses the creation
// before its question, and again when the new file is started.
void crear() {
  rel_fd *f = declarar();
  if (f == nullptr) return;
  if (rel_libre(f) && preguntarSN("\xBF" "Genera un Archivo nuevo?\nLos Datos Actuales se perderan.")) {
    if (rel_crear(f)) std::printf("Archivo %s Generado Ok\n", f->filename);
  }
  rel_finit(f);
}

// The slots of a listing, read under its shared lock and printed once it is
// let go, so a terminal that takes no output keeps no other session waiting.
char listados[kMaxReg][kLargoReg];

void listar() {
  rel_fd *f = declarar();
  if (f == nullptr) return;
  // Only read: other listings may run at the same time. A listing refused
  // for a lock shows no table, which would read as an empty file.
  if (!rel_initlectura(f) && rel_en_uso()) {
    rel_finit(f);
    return;
  }
  int leidos = 0;
  for (; leidos < kMaxReg && rel_leer(f, leidos); leidos++) std::memcpy(listados[leidos], f->buffer, kLargoReg);
  rel_finit(f);
  std::fputs("   # Cod. Apellido                       Nombre\n", stdout);
  rg reg;
  for (int pos = 0; pos < leidos; pos++) {
    parseReg(&reg, listados[pos]);
    if (reg.est == '1') std::printf("%4d %4d %-30s %-30s\n", pos, reg.cod, reg.ape, reg.nom);
  }
}

// rel_init for an editing loop; false when another session holds the file,
// which sends the user back to the menu (a file of the wrong size keeps the
// loop, every slot then refused in silence).
bool abrir_para_editar(rel_fd *f) { return rel_init(f) || !rel_en_uso(); }

void ingresar() {
  rel_fd *f = declarar();
  if (f == nullptr) return;
  if (!abrir_para_editar(f)) {
    rel_finit(f);
    return;
  }
  int pos;
  char visto[kLargoReg], nuevo[kLargoReg];
  while ((pos = pedir_posicion(f)) != -1) {
    std::memcpy(visto, f->buffer, kLargoReg);
    rg regf;
    parseReg(&regf, f->buffer);
    if (regf.est == '1') {
      std::fputs("Posicion ya ocupada!\n", stdout);
      mostrar(&regf);
    }
    rg regm = {};
    regm.est = '1';
    tipear(&regm);
    if (!validar(&regm)) continue;
    if (preguntarSN("\xBF" "Cambia esta Posicion?")) {
      parseBuf(nuevo, &regm);
      if (!grabar_confirmado(f, pos, visto, nuevo)) break;
    }
  }
  rel_finit(f);
}

void borrar() {
  rel_fd *f = declarar();
  if (f == nullptr) return;
  if (!abrir_para_editar(f)) {
    rel_finit(f);
    return;
  }
  int pos;
  char visto[kLargoReg], nuevo[kLargoReg];
  while ((pos = pedir_posicion(f)) != -1) {
    std::memcpy(visto, f->buffer, kLargoReg);
    rg regf;
    parseReg(&regf, f->buffer);
    if (regf.est != '1') {
      std::printf("%d es una posicion no ocupada\n", pos);
      continue;
    }
    mostrar(&regf);
    if (preguntarSN("\xBF" "Borra esta Posicion?")) {
      // Only the state byte changes; the rest of the slot is written back as read.
      std::memcpy(nuevo, visto, kLargoReg);
      nuevo[0] = '0';
      if (!grabar_confirmado(f, pos, visto, nuevo)) break;
    }
  }
  rel_finit(f);
}

}  // namespace

int main() {
  terminal_instalar();
  const char *titulo = "Listado Especifico - Generico (1)";
  const char *opciones[] = {"Crear Archivo", "Altas y Modificaciones", "Bajas", "Listar", ""};
  int opcion;
  do {
    linea();
    opcion = smenu(titulo, opciones);
    switch (opcion) {
      case 1: crear(); break;
      case 2: ingresar(); break;
      case 3: borrar(); break;
      case 4: listar(); break;
      default: break;
    }
  } while (opcion != 99);
  return terminar();
}
