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

// ---------------------------------------------------------------- results

// Prints "NAME: value" for each user field.
void mostrar(Registro &r) {
  const Disposicion &d = r.disposicion();
  for (int i = 1; i < d.nitems; i++) std::printf("%s: %s\n", d.st[i].campo, r.reg()[i]);
}

// Where the file system keeps no locks, the session is told once.
void avisar_sin_cerrojos() {
  if (const char *sin = ranuras_sin_cerrojos(); sin != nullptr)
    std::printf("%s no admite bloqueos en esta carpeta: se trabaja sin ellos\n", sin);
}

// Opens datos3.dat with the lock of `acceso`; null after the line that says
// why not, named after the operation `nombre`.
std::FILE *abrir(const char *nombre, Acceso acceso) {
  Falla falla;
  std::FILE *fp = abrir_datos(acceso, &falla);
  avisar_sin_cerrojos();
  if (fp == nullptr && falla == Falla::en_uso)
    std::printf("%s(): %s esta en uso por otro programa\n", nombre, kDatos);
  else if (fp == nullptr)
    std::printf("%s(): %s no pudo ser abierto\n", nombre, kDatos);
  return fp;
}

// Says a slot routine's result for slot pos: true for hecho, which says
// nothing.
bool leido(EnRanura e, int pos) {
  switch (e) {
    case EnRanura::hecho: return true;
    case EnRanura::fuera: break;
    case EnRanura::sin_posicion: std::printf("apuntar(): Error al intentar posicionarse en %s\n", kDatos); break;
    case EnRanura::sin_leer: std::printf("leer(): Error al intentar leer registro %d en %s\n", pos, kDatos); break;
    case EnRanura::sin_grabar:
      std::printf("grabar(): Error al intentar grabar registro %d en %s\n", pos, kDatos);
      break;
  }
  return false;
}

// One line for each buffer that could not be taken.
void sin_memoria(int faltas) {
  for (int i = 0; i < faltas; i++) std::fputs("alocar(): Error en asignacion de memoria (alocar())\n", stdout);
}

// Whether the record was taken whole; a line for each buffer that was not.
bool completo(const Registro &r) {
  sin_memoria(r.faltas());
  return r.completo();
}

// Whether the new datos3.dat was filled, after the lines of the buffers not
// taken or of the write that failed.
bool llenado(Llenado l) {
  sin_memoria(l.faltas);
  return leido(l.como, l.pos);
}

// estacargado, or false after "Debe Definir Archivo para poder trabajar".
bool puedotrabajar(const Disposicion &d) {
  if (estacargado(d)) return true;
  std::fputs("Debe Definir Archivo para poder trabajar\n", stdout);
  return false;
}

void cargada() { std::printf("Definicion %s cargada satisfactoriamente en memoria\n", kDefinicion); }

// Says a reading of datos3.def: what was done with a definition a crash left
// half-renamed, and the folder's lock notice, always; why it could not be
// read (an opening's failure only when `avisar`). Whether it was read.
bool leida(const Leida &l, bool avisar) {
  switch (l.reanudado) {
    case Reanudado::nada: break;
    case Reanudado::completado:
      std::printf("cargar(): se completo la definicion que un corte dejo a medias en %s y %s\n", kDefinicion, kDatos);
      break;
    case Reanudado::deshecho:
      std::printf("cargar(): se descarto la definicion que un corte dejo a medias: %s y %s quedan como estaban\n",
                  kDefinicion, kDatos);
      break;
    case Reanudado::fallo:
      std::printf("cargar(): la definicion que un corte dejo a medias en %s y %s no pudo completarse\n", kDefinicion,
                  kDatos);
      break;
  }
  avisar_sin_cerrojos();
  if (l.leida()) return true;
  if (l.apertura == Falla::en_uso && avisar)
    std::printf("cargar(): %s esta en uso por otro programa\n", kDefinicion);
  else if (l.sin_memoria)
    std::fputs("cargar(): Error en asignacion de memoria(1)!\n", stdout);
  else if (l.apertura == Falla::ninguna || avisar)
    std::printf("cargar(): %s no pudo ser abierto. Posiblemente aun no ha Definido Archivo.\n", kDefinicion);
  return false;
}

// Says a loading of datos3.def in cargar's lines (with `avisar`; without,
// only a layout loaded is said, and an opening's failure is passed over).
// Whether a layout is loaded.
bool cargado(const Cargado &c, bool avisar = true) {
  if (!leida(c.lectura, avisar)) return false;
  switch (c.carga) {
    case Carga::cargada:
      if (c.nueva) cargada();
      return true;
    case Carga::invalida:
      if (avisar)
        std::printf("cargar(): %s Contiene una definicion invalida en la entrada %d!\n", kDefinicion, c.entrada);
      break;
    case Carga::incompleta:
      if (avisar) std::printf("cargar(): %s Contiene una definicion incompleta!\n", kDefinicion);
      break;
    case Carga::sin_memoria:
      if (avisar) std::fputs("cargar(): Error en asignacion de memoria(1)!\n", stdout);
      break;
  }
  return false;
}

// A definition that cannot be loaded was reported when the session started
// (or when it was defined): it is passed over in silence here.
void tomar() { cargado(tomar_definicion(disposicion), false); }

bool vigente(Disposicion &d) { return cargado(definicion_vigente(d)); }

// ---------------------------------------------------------------- dialogue

// 1 when a typed field name can be stored; 0 after the line that says why.
int validarcampo(char *cmp) {
  switch (revisar_nombre(cmp)) {
    case FaltaNombre::nada: return 1;
    case FaltaNombre::sin_nombre: std::fputs("Debe Ingresar Campo\n", stdout); break;
    case FaltaNombre::vacio: std::fputs("Todo Campo debe tener -al menos- 1 caracter\n", stdout); break;
    case FaltaNombre::largo: std::printf("Todo Campo no puede superar los %d caracteres\n", kLargoNombre); break;
  }
  return 0;
}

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

// Starts the new copy of one of the definition's files, holding the old one
// alone (refused while another session is inside an operation on it).
std::FILE *empezar(const char *nombre, Contenido contenido) {
  Falla falla;
  std::FILE *fp = ranuras_nuevo(nombre, contenido, true, &falla);
  if (fp == nullptr && falla == Falla::en_uso)
    std::printf("definir(): %s esta en uso por otro programa\n", nombre);
  else if (fp == nullptr)
    std::printf("definir(): %s no pudo ser creado\n", nombre);
  return fp;
}

// The lines of datos3.def as the dialogue gathers them, in memory taken with
// malloc (a lack of it ends the dialogue's gathering, never the program).
struct Texto {
  char *bytes = nullptr;
  std::size_t largo = 0;
  bool bien = true;
  ~Texto() { std::free(bytes); }
  void linea(const char *nombre, int largo_campo) {
    std::size_t n = std::strlen(nombre) + 16;
    char *mas = bien ? static_cast<char *>(std::realloc(bytes, largo + n)) : nullptr;
    if (mas == nullptr) {
      bien = false;
      return;
    }
    bytes = mas;
    largo += static_cast<std::size_t>(std::snprintf(bytes + largo, n, "%s\t%d\n", nombre, largo_campo));
  }
};

// The dialogue comes first and holds no file: the lines are gathered in
// memory. Only then are both files taken (so a session inside an operation on
// either refuses the definition), written whole and renamed as a pair: a
// dialogue cut short, a full disk or a signal leaves both as they were.
void definir() {
  // Another session inside an operation on either file refuses the
  // definition before its dialogue (and again when the files are taken).
  for (const char *nombre : {kDefinicion, kDatos})
    if (ranuras_libre(nombre) == Falla::en_uso) {
      std::printf("definir(): %s esta en uso por otro programa\n", nombre);
      return;
    }
  if (!preguntarSN("\xBF" "Genera nuevo Archivo?\nLos Datos Actuales se perderan.")) return;
  Texto texto;
  int campos = 0;
  for (bool ingreso = true; ingreso;) {
    char *cmp = pedir_campo();
    if (cmp == nullptr || std::strcmp(cmp, "-1") == 0) {
      ingreso = false;
    } else {
      int largo = pedir_longitud();
      if (largo == 0) {
        ingreso = false;  // the input ended before the length came
      } else {
        // The status line comes first, once there is a field to follow it.
        if (campos++ == 0) texto.linea("est", kLargoEst);
        texto.linea(cmp, largo);
      }
    }
    std::free(cmp);
  }
  Disposicion &d = disposicion;
  std::FILE *def = empezar(kDefinicion, Contenido::texto);
  if (def == nullptr) return;
  if (campos == 0) {
    if (estacargado(d)) descargar(d);
    std::fputs("No ha definido ningun campo, el sistema no puede trabajar\n", stdout);
    ranuras_terminar(def, true);  // datos3.def is left empty
    return;
  }
  std::FILE *dat = empezar(kDatos, Contenido::ranuras);
  if (dat == nullptr) {
    ranuras_terminar(def, false);
    return;
  }
  if (estacargado(d)) descargar(d);
  // The layout is built from the same bytes datos3.def receives, and said
  // loaded only once both files are in place.
  // datos3.def goes out first, so a disk too small for it says so by name.
  bool bien = texto.bien && std::fwrite(texto.bytes, 1, texto.largo, def) == texto.largo && std::fflush(def) == 0;
  char *copia = bien ? static_cast<char *>(std::malloc(texto.largo)) : nullptr;
  if (copia != nullptr) std::memcpy(copia, texto.bytes, texto.largo);
  if (bien && copia == nullptr) std::fputs("cargar(): Error en asignacion de memoria(1)!\n", stdout);
  bool datos = bien && copia != nullptr && cargar_valor(d, copia, texto.largo) == Carga::cargada && llenado(llenar_datos(d, dat));
  Falla falla = Falla::ninguna;
  int fallido = 0;
  if (ranuras_terminar_par(def, dat, datos, &falla, &fallido)) {
    cargada();
    return;
  }
  // A layout that did not reach its files is not kept. The data file is
  // named when its slots or its ending failed after the layout was built.
  bool sin_datos = estacargado(d) && (!datos || fallido == 2);
  if (estacargado(d)) descargar(d);
  if (falla == Falla::ya_existe)
    std::printf("definir(): %s esta en uso por otro programa\n", kDefinicion);
  else
    std::printf("definir(): %s no pudo ser creado\n", sin_datos ? kDatos : kDefinicion);
}

// ---------------------------------------------------------------- editing

// 1 when every user field may be stored; otherwise a line for each that may
// not, and 0.
int validar(Registro &r) {
  const Disposicion &d = r.disposicion();
  int bien = 1;
  for (int i = 1; i < d.nitems; i++) {
    FaltaCampo f = revisar_campo(r, i);
    if (f != FaltaCampo::nada) bien = 0;
    // Only an empty value is refused short, so the line names 1 as the minimum.
    if (f == FaltaCampo::sin_valor) std::printf("Debe Ingresar algun valor para %s\n", d.st[i].campo);
    if (f == FaltaCampo::vacio) std::printf("Debe Ingresar al menos %d caracteres para %s\n", 1, d.st[i].campo);
    if (f == FaltaCampo::largo)
      std::printf("No puede Ingresar mas de %d caracteres para %s\n", d.st[i].largo, d.st[i].campo);
  }
  return bien;
}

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

// The confirmation of slot pos and its line when nothing was written: 1
// when written; -1 for a datos3.dat replaced meanwhile, whose loop then goes
// on with the new file; 0 otherwise.
int grabar_confirmado(std::FILE *fp, int pos, Registro &r, const char *visto) {
  Confirmacion c = confirmar(fp, pos, r, visto);
  switch (c.resultado) {
    case Confirmado::escrito: return 1;
    case Confirmado::ocupado: std::printf("grabar(): %s esta en uso por otro programa\n", kDatos); break;
    case Confirmado::cambiado:
      std::printf("La Posicion %d fue cambiada por otro programa: no se grabo nada\n", pos);
      break;
    case Confirmado::reemplazado:
      std::printf("grabar(): %s fue reemplazado por otro archivo: no se grabo nada, se sigue con el nuevo\n", kDatos);
      return -1;
    case Confirmado::sin_leer: std::printf("leer(): Error al intentar leer registro %d en %s\n", pos, kDatos); break;
    case Confirmado::sin_grabar:
    case Confirmado::sin_asentar:  // in the system, perhaps not on the disk: not said done
    case Confirmado::invalido:
      std::printf("grabar(): Error al intentar grabar registro %d en %s\n", pos, kDatos);
      break;
  }
  return 0;
}

// The slot prompt of ingresar and borrar: -1 ends it, a number outside 0 to
// 999 is reported, and a slot that cannot be read is asked again. A
// `pendiente` of 0 or more is taken as the first answer instead of asking
// (the slot asked for when datos3.dat was found replaced). Gives the slot
// number with the slot read into r, or -1; when datos3.dat was found
// replaced by another file since the last check (said here, named after the
// operation `nombre`), gives the slot typed, unread, with *reemplazado set.
int pedir_posicion(std::FILE *fp, Registro &r, const char *nombre, int pendiente, bool *reemplazado) {
  for (;;) {
    int pos = pendiente >= 0 ? pendiente : getIntP("Posicion (-1 para salir): ");
    pendiente = -1;
    if (pos == -1) return -1;
    if (pos < 0 || pos >= kMaxReg) {
      std::printf("%d es una posicion no valida (%d - %d)\n", pos, 0, kMaxReg - 1);
      continue;
    }
    if (ranuras_vigente(fp) == Falla::cambiado) {
      std::printf("%s(): %s fue reemplazado por otro archivo: se sigue con el nuevo\n", nombre, kDatos);
      *reemplazado = true;
      return pos;
    }
    if (leido(leer(fp, pos, r), pos)) return pos;
  }
}

// One editing loop over datos3.dat opened for update, with the layout in
// force; `nombre` is the operation's name for its lines. The work's result
// is grabar_confirmado's, or 0 when it confirmed nothing. True when
// datos3.dat was found replaced meanwhile, by a confirmation (-1) or at the
// prompt, which ends this loop; `pendiente` is then the slot asked for at
// the prompt (-1 after a confirmation), and on entry the slot to go on with.
template <typename Trabajo>
bool editar_archivo(const char *nombre, Trabajo trabajo, int &pendiente) {
  std::FILE *fp = abrir(nombre, Acceso::cambiar);
  if (fp == nullptr) return false;
  bool reemplazado = false;
  if (vigente(disposicion)) {
    Registro r(disposicion);
    if (completo(r)) {
      int pos;
      // The slot as shown, which the confirmation compares with the file.
      auto largo = static_cast<std::size_t>(disposicion.reglen);
      char *visto = static_cast<char *>(std::malloc(largo));
      if (visto == nullptr) sin_memoria(1);
      while (visto != nullptr && (pos = pedir_posicion(fp, r, nombre, pendiente, &reemplazado)) != -1) {
        pendiente = -1;
        if (reemplazado) {
          pendiente = pos;
          break;
        }
        std::memcpy(visto, r.imagen(), largo);
        if (trabajo(fp, pos, r, visto) >= 0) continue;
        reemplazado = true;
        break;
      }
      std::free(visto);
    }
  }
  ranuras_cerrar(fp);
  return reemplazado;
}

// The editing loop of an operation. A datos3.dat replaced by another
// meanwhile, which the confirmation or the prompt found and said, is let go,
// and the loop goes on with the new file and its layout (datos3.def read
// again, as the next operation would), from the slot asked for at the prompt.
template <typename Trabajo>
void editar(const char *nombre, Trabajo trabajo) {
  tomar();
  if (!puedotrabajar(disposicion)) return;
  int pendiente = -1;
  while (editar_archivo(nombre, trabajo, pendiente)) {
  }
}

void ingresar() {
  editar("ingresar", [](std::FILE *fp, int pos, Registro &r, const char *visto) {
    if (r.reg()[0][0] == '1') {
      std::fputs("Posicion ya ocupada!\n", stdout);
      mostrar(r);
    }
    for (int i = limpiar(r); i > 0; i--) std::fputs("limpiar(): Error en asignacion de memoria (limpiar())\n", stdout);
    r.reg()[0][0] = '1';
    tipear(r);
    if (validar(r) && preguntarSN("\xBF" "Cambia esta Posicion?")) return grabar_confirmado(fp, pos, r, visto);
    return 0;
  });
}

void borrar() {
  editar("borrar", [](std::FILE *fp, int pos, Registro &r, const char *visto) {
    if (r.reg()[0][0] != '1') {
      std::printf("%d es una posicion no ocupada\n", pos);
      return 0;
    }
    mostrar(r);
    if (!preguntarSN("\xBF" "Borra esta Posicion?")) return 0;
    r.reg()[0][0] = '0';
    return grabar_confirmado(fp, pos, r, visto);
  });
}

// Writes datos3.html from the occupied slots of datos3.dat, read into
// memory under the shared lock, which is let go before the page is written,
// and says "Listado guardado en datos3.html" only when every line of it
// reached the file, or why not.
void listar() {
  tomar();
  if (!puedotrabajar(disposicion)) return;
  std::FILE *fp = abrir("listar", Acceso::leer);
  if (fp == nullptr) return;
  if (!vigente(disposicion)) {
    ranuras_cerrar(fp);
    return;
  }
  Copiado c = copiar_datos(disposicion, fp);
  ranuras_cerrar(fp);
  sin_memoria(c.faltas);
  leido(c.lectura, c.leidos);
  if (c.sin_memoria) {
    std::printf("listar(): Error al intentar grabar %s\n", kListado);
    return;
  }
  Pagina p = escribir_pagina(disposicion, c);
  avisar_sin_cerrojos();
  sin_memoria(p.faltas);
  if (p.apertura != Falla::ninguna)
    std::printf("listar(): %s no pudo ser abierto\n", kListado);
  else if (p.hecho)
    std::printf("Listado guardado en %s\n", kListado);
  else
    std::printf("listar(): Error al intentar grabar %s\n", kListado);
}

}  // namespace

int main() {
  terminal_instalar();
  const char *titulo = "Listado Especifico - Generico (3)";
  const char *opc[] = {"Definir Archivo", "Altas y Modificaciones", "Bajas", "Listar", ""};
  const operacion pfuncion[] = {definir, ingresar, borrar, listar};
  cargado(cargar(disposicion));
  while (menu(titulo, opc, pfuncion) != 99) {
  }
  return terminar();
}
