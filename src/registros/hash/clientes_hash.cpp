// clientes_hash: a customer register in the hashed file datos2.dat. A code's
// home slot is the code modulo 1009; synonyms are chained through the link
// field into an overflow area that grows at the end of the file. This file
// holds the menu and the dialogue, which says each result of the file work
// (hash.{h,cpp}) in the program's lines.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hash.h"
#include "libconsola.h"
#include "ranuras.h"
#include "terminal.h"

namespace {

using namespace dispersion;

void mostrar(const rg *reg) {
  std::printf("Codigo: %d\n", reg->cod);
  std::printf("Apellido: %s\n", reg->ape);
  std::printf("Nombre: %s\n", reg->nom);
}

// Where the file system keeps no locks, the session is told once.
void avisar_sin_cerrojos() {
  const char *nombre = ranuras_sin_cerrojos();
  if (nombre != nullptr) std::printf("%s no admite bloqueos en esta carpeta: se trabaja sin ellos\n", nombre);
}

void en_uso(const char *nombre) { std::printf("%s esta en uso por otro programa\n", nombre); }

// The line of an opening that failed (ninguna: none).
void decir_apertura(Falla falla, const char *nombre) {
  if (falla == Falla::en_uso)
    en_uso(nombre);
  else if (falla != Falla::ninguna)
    std::printf("%s no pudo ser abierto\n", nombre);
}

// Opens `nombre` with the lock of `acceso`; null after the line that says why
// not.
std::FILE *abrir(const char *nombre, Acceso acceso) {
  Falla falla;
  std::FILE *fp = ranuras_abrir(nombre, acceso, &falla);
  avisar_sin_cerrojos();
  if (fp == nullptr) decir_apertura(falla, nombre);
  return fp;
}

void cadena_danada(int pk) {
  std::printf("La cadena de sinonimas de %d en %s esta da\xF1" "ada\n", pk, kArchivo);
}

void sin_leer(long long pos) { std::printf("Error al intentar leer registro %lld en %s\n", pos, kArchivo); }

// The line of a confirmation that wrote nothing (or failed part-way).
void decir_confirmacion(Confirmacion c, int pk) {
  switch (c.resultado) {
    case Confirmado::escrito: break;
    case Confirmado::ocupado: en_uso(kArchivo); break;
    case Confirmado::cambiado:
      std::printf("El Cliente %d fue cambiado por otro programa: no se grabo nada\n", pk);
      break;
    case Confirmado::reemplazado:
      std::printf("%s fue reemplazado por otro archivo: no se grabo nada, se sigue con el nuevo\n", kArchivo);
      break;
    case Confirmado::sin_leer: sin_leer(c.ranura); break;
    case Confirmado::sin_grabar:
    case Confirmado::sin_asentar:  // in the system, perhaps not on the disk: not said done
      std::printf("Error al intentar grabar registro %lld en %s\n", c.ranura, kArchivo);
      break;
    case Confirmado::invalido:
      std::printf("Error al intentar grabar registro %d en %s\n", hashing(pk), kArchivo);
      break;
  }
}

// Says e for the code pk in the program's lines: 1 for hecho, which says
// nothing; 0 otherwise.
int decir(const Entrada &e, int pk) {
  switch (e.como) {
    case Entrada::Como::hecho: return 1;
    case Entrada::Como::danada: cadena_danada(pk); break;
    case Entrada::Como::sin_leer: sin_leer(e.ranura); break;
    case Entrada::Como::corto:
      std::printf("El sinonimo %d no puede agregarse: %s tiene menos de %d registros\n", pk, kArchivo, kCubetas);
      break;
    case Entrada::Como::confirmacion: decir_confirmacion(e.c, pk); break;
    case Entrada::Como::sin_posicion: std::printf("Error al intentar posicionarse en %s\n", kArchivo); break;
    case Entrada::Como::sin_grabar:
      std::printf("Error al intentar grabar registro %lld en %s\n", e.ranura, kArchivo);
      break;
    case Entrada::Como::no_existe: std::printf("El Cliente %d no existe!\n", pk); break;
    case Entrada::Como::no_creado: std::printf("El Cliente %d no ha sido creado aun!\n", pk); break;
  }
  return 0;
}

// The confirmation's result of an entry or a deletion that was asked for
// (invalido when none was tried).
Confirmado confirmado(const Entrada &e) {
  if (e.como == Entrada::Como::hecho) return Confirmado::escrito;
  return e.como == Entrada::Como::confirmacion ? e.c.resultado : Confirmado::invalido;
}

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
  Creacion r = crear_archivo();
  avisar_sin_cerrojos();
  if (r.apertura == Falla::en_uso) {
    en_uso(kArchivo);
    return;
  }
  if (r.apertura != Falla::ninguna) {
    std::printf("%s no pudo ser creado\n", kArchivo);
    return;
  }
  decir(r.ranura, -1);
  if (r.ocupado)
    en_uso(kArchivo);
  else if (r.ranura.como == Entrada::Como::hecho && !r.hecho)
    std::printf("Error al intentar grabar %s\n", kArchivo);
  if (r.hecho) std::printf("Archivo %s Generado Ok\n", kArchivo);
}

// Enters a new customer or changes the names of the one stored under pk.
// The confirmation's result (invalido when nothing was confirmed).
Confirmado ingresar_codigo(std::FILE *fp, int pk) {
  Lugar lugar;
  if (!decir(ubicar(fp, pk, &lugar), pk)) return Confirmado::invalido;
  rg regf = lugar.reg;
  if (lugar.existe) {
    std::fputs("El Cliente ya existe!\n", stdout);
    mostrar(&regf);
  }
  regf.est = '1';
  tipear(&regf);
  if (!validar(&regf)) return Confirmado::invalido;
  if (!preguntarSN("\xBF" "Cambia este Cliente?")) return Confirmado::invalido;
  Entrada e = asentar(fp, lugar, &regf);
  decir(e, pk);
  return confirmado(e);
}

// Deletes the customer stored under pk and relinks its chain; the
// confirmation's result, as ingresar_codigo.
Confirmado borrar_codigo(std::FILE *fp, int pk) {
  Recorrido r;
  if (!decir(ubicar_baja(fp, pk, &r), pk)) return Confirmado::invalido;
  mostrar(&r.reg);
  if (!preguntarSN("\xBF" "Borra este Cliente?")) return Confirmado::invalido;
  Entrada e = quitar(fp, r);
  decir(e, pk);
  return confirmado(e);
}

// One editing loop on datos2.dat. A file replaced by another meanwhile (a
// reorganised copy moved into place), which the confirmation found and said,
// or which the check after a code typed finds (said here), is let go, and
// the loop goes on with the new one: the code typed is then looked up there.
void editar(Confirmado (*trabajo)(std::FILE *, int)) {
  std::FILE *fp = abrir(kArchivo, Acceso::cambiar);
  int pk;
  while (fp != nullptr && (pk = pedir_codigo()) != -1) {
    if (ranuras_vigente(fp) == Falla::cambiado) {
      std::printf("%s fue reemplazado por otro archivo: se sigue con el nuevo\n", kArchivo);
      ranuras_cerrar(fp);
      fp = abrir(kArchivo, Acceso::cambiar);
      if (fp == nullptr) break;
    }
    if (trabajo(fp, pk) != Confirmado::reemplazado) continue;
    ranuras_cerrar(fp);
    fp = abrir(kArchivo, Acceso::cambiar);
  }
  if (fp != nullptr) ranuras_cerrar(fp);
}

void ingresar() { editar(ingresar_codigo); }

void borrar() { editar(borrar_codigo); }

// Prints the header and one line per occupied slot of datos2.dat, from the
// copy read under the shared lock, which was let go before the first line.
void listar() {
  Listado l = copiar_listado();
  avisar_sin_cerrojos();
  if (l.apertura != Falla::ninguna) {
    decir_apertura(l.apertura, kArchivo);
    return;
  }
  if (l.sin_memoria) {
    std::printf("Error en asignacion de memoria para listar %s\n", kArchivo);
    return;
  }
  decir(l.lectura, -1);
  std::fputs("   # Cod.  Apellido                       Nombre                       #Ap\n", stdout);
  rg reg;
  const int leidos = static_cast<int>(l.ranuras.size() / kLargoSlot);
  for (int n = 0; n < leidos; n++) {
    parseReg(&reg, l.ranuras.data() + static_cast<std::size_t>(n) * kLargoSlot);
    if (reg.est == '1') std::printf("%4d %4d %30s %30s %4d\n", n, reg.cod, reg.ape, reg.nom, reg.ovr);
  }
}

// Says what the reorganisation left out, in its order, then the closing
// words, which send the user to replace datos2.dat: they are said only for a
// copy that was written whole, and for one that left something of datos2.dat
// out they say so.
void organizar() {
  Reorganizacion r = dispersion::organizar();
  avisar_sin_cerrojos();
  if (r.apertura != Falla::ninguna) {
    decir_apertura(r.apertura, kArchivo);
    return;
  }
  if (r.apertura_temporal != Falla::ninguna) {
    decir_apertura(r.apertura_temporal, kTemporal);
    return;
  }
  for (const Suceso &s : r.sucesos) {
    switch (s.que) {
      case Suceso::Que::sin_leer: sin_leer(s.ranura); break;
      case Suceso::Que::danada: cadena_danada(s.cod); break;
      case Suceso::Que::ya_copiado:
        std::printf("El Cliente %d de la ranura %d no se copio a %s: ya estaba copiado\n", s.cod, s.ranura, kTemporal);
        break;
      case Suceso::Que::ajeno:
        std::printf("El Cliente %d de la ranura %d no se copio a %s: no es sinonimo de %d\n", s.cod, s.ranura,
                    kTemporal, s.casa);
        break;
    }
  }
  if (r.sin_grabar) std::printf("Error al intentar grabar %s\n", kTemporal);
  if (r.hecho)
    std::printf(
        "El archivo %s se encuentra reorganizado%s,\nchequearlo y reemplazarlo por el archivo %s\nque no se "
        "encuentra reorganizado\n",
        kTemporal, r.con_fallas ? " sin las fallas indicadas arriba" : "", kArchivo);
  else
    std::printf("El archivo %s no pudo ser reorganizado\n", kTemporal);
}

void sinonimas() {
  int pk;
  while ((pk = getIntP("Cod.Cliente (-1 para salir): ")) != -1) {
    Sinonimas s = sinonimas_de(pk);
    for (int i = 0; i < s.cantidad; i++) std::printf("Cod.Cliente %d es clave sinonima de %d\n", pk, s.codigos[i]);
  }
}

}  // namespace

int main() {
  terminal_instalar();
  const char *titulo = "Listado Especifico - Generico (2)";
  const char *opciones[] = {"Crear Archivo", "Altas y Modificaciones", "Bajas", "Listar", "ReOrganizar",
                            "Busco Sinonimas", ""};
  const operacion pfuncion[] = {crear, ingresar, borrar, listar, organizar, sinonimas};
  while (menu(titulo, opciones, pfuncion) != 99) {
  }
  return terminar();
}
