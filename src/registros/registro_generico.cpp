// registro_generico: records of a layout the user defines. The layout (field
// names and lengths, a one-character status field first) is kept in datos3.def,
// the records in datos3.dat (1000 slots of the record length), and the occupied
// slots can be written out as an HTML table in datos3.html. This file holds the
// menu and the dialogue; the file work is in generico.{h,cpp}.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "generico.h"
#include "libconsola.h"
#include "ranuras.h"
#include "terminal.h"

namespace {

using namespace generico;

// The layout in force for the whole session.
Disposicion disposicion;

// ---------------------------------------------------------------- dialogue

// Reads a field name until validarcampo accepts it. At the end of the input a
// rejected name counts as -1, so the dialogue ends instead of asking forever.
char *pedir_campo() {
  for (;;) {
    char *cmp = getStringP("Campo (-1 para Salir):");
    if (validarcampo(cmp)) return cmp;
    std::free(cmp);
    if (entrada_agotada()) {
      char *fin = static_cast<char *>(std::malloc(3));
      if (fin != nullptr) std::memcpy(fin, "-1", 3);
      return fin;
    }
  }
}

// Reads a length until it is positive; 0 when the input ended first.
int pedir_longitud() {
  for (;;) {
    int largo = getIntP("Longitud: ");
    if (largo > 0) return largo;
    if (entrada_agotada()) return 0;
  }
}

// Starts the new copy of one of the definition's files, locking the old one.
std::FILE *empezar(const char *nombre, Contenido contenido) {
  Falla falla;
  std::FILE *fp = ranuras_nuevo(nombre, contenido, true, &falla);
  if (fp == nullptr && falla == Falla::en_uso)
    std::printf("definir(): %s esta en uso por otro programa\n", nombre);
  else if (fp == nullptr)
    std::printf("definir(): %s no pudo ser creado\n", nombre);
  return fp;
}

// Both files are taken before the dialogue (so no other session can use them
// meanwhile) and written only after it: a dialogue cut short leaves them as
// they were.
void definir() {
  if (!preguntarSN("\xBF" "Genera nuevo Archivo?\nLos Datos Actuales se perderan.")) return;
  std::FILE *def = empezar(kDefinicion, Contenido::texto);
  if (def == nullptr) return;
  std::FILE *dat = empezar(kDatos, Contenido::ranuras);
  if (dat == nullptr) {
    ranuras_terminar(def, false);
    return;
  }
  Disposicion &d = disposicion;
  if (estacargado(d)) descargar(d);
  d.reglen = 1;
  d.nitems = 1;
  // The lines go to the new copy as they are typed; the status line comes
  // first, once there is a field to follow it.
  bool bien = true;
  for (bool ingreso = true; ingreso;) {
    char *cmp = pedir_campo();
    if (cmp == nullptr || std::strcmp(cmp, "-1") == 0) {
      ingreso = false;
    } else {
      int largo = pedir_longitud();
      if (largo == 0) {
        ingreso = false;  // the input ended before the length came
      } else {
        if (d.nitems == 1) bien = std::fprintf(def, "%s\t%d\n", "est", kLargoEst) > 0;
        bien = std::fprintf(def, "%s\t%d\n", cmp, largo) > 0 && bien;
        d.reglen += largo;
        d.nitems++;
      }
    }
    std::free(cmp);
  }
  if (d.nitems == 1) {
    ranuras_terminar(dat, false);
    std::fputs("No ha definido ningun campo, el sistema no puede trabajar\n", stdout);
    ranuras_terminar(def, true);  // datos3.def is left empty
    return;
  }
  if (!ranuras_terminar(def, bien)) {
    ranuras_terminar(dat, false);
    // A definition that did not reach the file whole is not loaded.
    d.nitems = -1;
    d.reglen = -1;
    std::printf("definir(): %s no pudo ser creado\n", kDefinicion);
    return;
  }
  if (cargar(d))
    crear_datos(d, dat);
  else
    ranuras_terminar(dat, false);
}

// ---------------------------------------------------------------- editing

void tipear(Registro &r) {
  const Disposicion &d = r.disposicion();
  char **reg = r.reg();
  for (int i = 1; i < d.nitems; i++) {
    auto largo = static_cast<std::size_t>(d.st[i].largo);
    std::printf("%s:", d.st[i].campo);
    char *texto = getStringP("");
    if (texto == nullptr) {
      std::printf("tipear(): Error en asignacion de memoria para ingresar %s\n", d.st[i].campo);
      std::memset(reg[i], 0, largo);
      continue;
    }
    std::size_t n = std::strlen(texto);
    if (n > largo) {
      std::printf("tipear(): [%s]\nson demasiados caracteres, seran truncados a %d caracteres\n", texto, d.st[i].largo);
      n = largo;
    }
    std::memcpy(reg[i], texto, n);
    std::memset(reg[i] + n, 0, largo - n);
    std::free(texto);
  }
}

// The slot prompt of ingresar and borrar: -1 ends it, a number outside 0 to
// 999 is reported, and a slot that cannot be read is asked again. Gives the
// slot number with the slot read into r, or -1.
int pedir_posicion(std::FILE *fp, Registro &r) {
  for (;;) {
    int pos = getIntP("Posicion (-1 para salir): ");
    if (pos == -1) return -1;
    if (pos < 0 || pos >= kMaxReg) {
      std::printf("%d es una posicion no valida (%d - %d)\n", pos, 0, kMaxReg - 1);
      continue;
    }
    if (leer(fp, pos, r)) return pos;
  }
}

// Runs one editing loop over datos3.dat opened for update; `nombre` is the
// operation's name for its open-failure line.
template <typename Trabajo>
void editar(const char *nombre, Trabajo trabajo) {
  if (!puedotrabajar(disposicion)) return;
  std::FILE *fp = abrir_datos(nombre, Acceso::cambiar);
  if (fp == nullptr) return;
  if (definicion_vigente(disposicion)) {
    Registro r(disposicion);
    if (r.completo()) {
      int pos;
      while ((pos = pedir_posicion(fp, r)) != -1) trabajo(fp, pos, r);
    }
  }
  ranuras_cerrar(fp);
}

void ingresar() {
  editar("ingresar", [](std::FILE *fp, int pos, Registro &r) {
    if (r.reg()[0][0] == '1') {
      std::fputs("Posicion ya ocupada!\n", stdout);
      mostrar(r);
    }
    limpiar(r);
    r.reg()[0][0] = '1';
    tipear(r);
    if (validar(r) && preguntarSN("\xBF" "Cambia esta Posicion?")) grabar(fp, pos, r);
  });
}

void borrar() {
  editar("borrar", [](std::FILE *fp, int pos, Registro &r) {
    if (r.reg()[0][0] != '1') {
      std::printf("%d es una posicion no ocupada\n", pos);
      return;
    }
    mostrar(r);
    if (preguntarSN("\xBF" "Borra esta Posicion?")) {
      r.reg()[0][0] = '0';
      grabar(fp, pos, r);
    }
  });
}

void listar() { generico::listar(disposicion); }

}  // namespace

int main() {
  terminal_instalar();
  const char *titulo = "Listado Especifico - Generico (3)";
  const char *opc[] = {"Definir Archivo", "Altas y Modificaciones", "Bajas", "Listar", ""};
  const operacion pfuncion[] = {definir, ingresar, borrar, listar};
  cargar(disposicion);
  while (menu(titulo, opc, pfuncion) != 99) {
  }
  return terminar();
}
