// clientes_hash: a customer register in the hashed file datos2.dat. A code's
// home slot is the code modulo 1009; synonyms are chained through the link
// field into an overflow area that grows at the end of the file. The file can
// be listed with its links, reorganised into datos.tmp, and searched for the
// codes that share a home slot.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "codificacion.h"
#include "libconsola.h"
#include "ranuras.h"
#include "terminal.h"

namespace {

constexpr const char *kArchivo = "datos2.dat";
constexpr const char *kTemporal = "datos.tmp";
constexpr int kLargoSlot = 69;
constexpr int kCubetas = 1009;  // slots of the home area
constexpr int kCodMin = 0;
constexpr int kCodMax = 9999;
constexpr int kLargoTexto = 30;
constexpr int kFin = -1;  // link of the last record of a chain

struct rg {
  char est;
  char ape[kLargoTexto];
  char nom[kLargoTexto];
  int cod;
  int ovr;
};

int hashing(int pk) { return pk % kCubetas; }

void mostrar(rg *reg) {
  std::printf("Codigo: %d\n", reg->cod);
  std::printf("Apellido: %s\n", reg->ape);
  std::printf("Nombre: %s\n", reg->nom);
}

void limpiar(rg *reg) {
  reg->est = '0';
  reg->cod = -1;
  reg->ovr = kFin;
  std::memset(reg->ape, ' ', kLargoTexto);
  std::memset(reg->nom, ' ', kLargoTexto);
}

void rellenar_campo(char *campo) {
  const void *fin = std::memchr(campo, '\0', kLargoTexto);
  std::size_t largo = fin == nullptr ? kLargoTexto : static_cast<std::size_t>(static_cast<const char *>(fin) - campo);
  std::memset(campo + largo, ' ', kLargoTexto - largo);
}

void rellenar(rg *reg) {
  rellenar_campo(reg->ape);
  rellenar_campo(reg->nom);
}

void parseBuf(char *buf, rg *reg) {
  buf[0] = reg->est;
  std::memcpy(buf + 1, reg->ape, kLargoTexto);
  std::memcpy(buf + 31, reg->nom, kLargoTexto);
  poner_entero32(buf + 61, reg->cod);
  poner_entero32(buf + 65, reg->ovr);
}

void parseReg(rg *reg, char *buf) {
  reg->est = buf[0];
  std::memcpy(reg->ape, buf + 1, kLargoTexto);
  reg->ape[kLargoTexto - 1] = '\0';
  std::memcpy(reg->nom, buf + 31, kLargoTexto);
  reg->nom[kLargoTexto - 1] = '\0';
  reg->cod = sacar_entero32(buf + 61);
  reg->ovr = sacar_entero32(buf + 65);
}

// The slot count as the layer keeps it since the opening (the session's own
// appends included), or -1 for a stream that is not open.
int nuevoreg(std::FILE *fp) {
  long long tamanio = ranuras_tamanio(fp);
  if (tamanio < 0) {
    std::printf("Error al intentar posicionarse en %s\n", kArchivo);
    return -1;
  }
  return static_cast<int>(tamanio / kLargoSlot);
}

// Every access names its slot's offset, so positioning is the check that the
// slot has one.
int apuntar(std::FILE *fp, int pos) {
  if (fp != nullptr && pos >= 0) return 1;
  std::printf("Error al intentar posicionarse en %s\n", kArchivo);
  return 0;
}

// One positioned read of exactly the slot (in a listing or the reorganisation's
// pass over the home area, the block that holds it).
int leer(std::FILE *fp, int pos, rg *reg) {
  if (!apuntar(fp, pos)) return 0;
  char buf[kLargoSlot];
  if (!ranuras_leer(fp, pos, kLargoSlot, buf)) {
    std::printf("Error al intentar leer registro %d en %s\n", pos, kArchivo);
    return 0;
  }
  parseReg(reg, buf);
  return 1;
}

// One positioned write of the whole slot: a confirmed change is in the system
// when it returns, and a signal never leaves half a slot.
int grabar(std::FILE *fp, int pos, rg *reg) {
  if (!apuntar(fp, pos)) return 0;
  rellenar(reg);
  char buf[kLargoSlot];
  parseBuf(buf, reg);
  if (!ranuras_grabar(fp, pos, kLargoSlot, buf)) {
    std::printf("Error al intentar grabar registro %d en %s\n", pos, kArchivo);
    return 0;
  }
  return 1;
}

// Links come from the file, so a damaged file could make a walk loop forever.
// Every sound link leads into the overflow area, and a chain holds each of its
// slots once, so a chain of a file of `cantidad` slots follows at most
// cantidad - 1009 links. A link past the end is left to leer, which reports it.
bool enlace_sano(int enlace, int seguidos, int cantidad) {
  return enlace >= kCubetas && (enlace >= cantidad || seguidos < cantidad - kCubetas);
}

void cadena_danada(int pk) {
  std::printf("La cadena de sinonimas de %d en %s esta da\xF1" "ada\n", pk, kArchivo);
}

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

int validar(rg *reg) {
  if (reg->cod < kCodMin || reg->cod > kCodMax) {
    std::printf("Codigo debe ser un numero entre %d y %d\n", kCodMin, kCodMax);
    return 0;
  }
  if (reg->ape[0] == '\0') {
    std::fputs("El Apellido no puede estar vacio\n", stdout);
    return 0;
  }
  if (reg->nom[0] == '\0') {
    std::fputs("El Nombre no puede estar vacio\n", stdout);
    return 0;
  }
  return 1;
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

// Opens a file with the lock of `acceso`; says why not when it cannot.
std::FILE *abrir(const char *nombre, Acceso acceso) {
  Falla falla;
  std::FILE *fp = ranuras_abrir(nombre, acceso, &falla);
  if (fp == nullptr && falla == Falla::en_uso)
    std::printf("%s esta en uso por otro programa\n", nombre);
  else if (fp == nullptr)
    std::printf("%s no pudo ser abierto\n", nombre);
  return fp;
}

// The new file is written under a temporary name and replaces datos2.dat only
// once every slot is in it.
void crear() {
  if (!preguntarSN("\xBF" "Genera un Archivo nuevo?\nLos Datos Actuales se perderan.")) return;
  Falla falla;
  std::FILE *fp = ranuras_nuevo(kArchivo, Contenido::ranuras, true, &falla);
  if (fp == nullptr) {
    if (falla == Falla::en_uso)
      std::printf("%s esta en uso por otro programa\n", kArchivo);
    else
      std::printf("%s no pudo ser creado\n", kArchivo);
    return;
  }
  rg reg;
  limpiar(&reg);
  int n = 0;
  while (n < kCubetas && grabar(fp, n, &reg)) n++;
  // The last slots reach the file only at the end; a refusal there leaves the
  // old file in place, so it is no success either.
  bool escrito = ranuras_terminar(fp, n == kCubetas) != 0;
  if (n == kCubetas && !escrito) std::printf("Error al intentar grabar %s\n", kArchivo);
  if (escrito) std::printf("Archivo %s Generado Ok\n", kArchivo);
}

void listar() {
  std::FILE *fp = abrir(kArchivo, Acceso::leer);
  if (fp == nullptr) return;
  int cantidad = nuevoreg(fp);
  std::fputs("   # Cod.  Apellido                       Nombre                       #Ap\n", stdout);
  rg reg;
  for (int n = 0; n < cantidad && leer(fp, n, &reg); n++) {
    if (reg.est == '1') std::printf("%4d %4d %30s %30s %4d\n", n, reg.cod, reg.ape, reg.nom, reg.ovr);
  }
  ranuras_cerrar(fp);
}

// Enters a new customer or changes the names of the one stored under pk.
void ingresar_codigo(std::FILE *fp, int pk) {
  int dir = hashing(pk);
  int limite = nuevoreg(fp);
  bool encontre = false, error = false, limpio = false;
  rg regf, ultimo;
  int dirult = -1, nvadir = -1;
  for (int seguidos = 0; !encontre && !error; seguidos++) {
    if (seguidos > 0 && !enlace_sano(dir, seguidos - 1, limite)) {
      cadena_danada(pk);
      return;
    }
    if (!leer(fp, dir, &regf)) {
      error = true;
    } else if (regf.est == '1' && regf.cod == pk) {
      encontre = true;
    } else if (regf.est == '1' && regf.ovr != kFin) {
      dir = regf.ovr;
    } else if (regf.est == '1') {
      nvadir = nuevoreg(fp);
      if (nvadir < 0) return;
      // In a file shorter than its home area the next slot is the home slot of
      // other codes: the synonym is refused, and nothing is written.
      if (nvadir < kCubetas) {
        std::printf("El sinonimo %d no puede agregarse: %s tiene menos de %d registros\n", pk, kArchivo, kCubetas);
        return;
      }
      ultimo = regf;
      dirult = dir;
      dir = nvadir;
      encontre = limpio = true;
    } else {
      encontre = limpio = true;
    }
  }
  if (error) return;
  if (limpio) {
    limpiar(&regf);
    regf.cod = pk;
  } else {
    std::fputs("El Cliente ya existe!\n", stdout);
    mostrar(&regf);
  }
  regf.est = '1';
  tipear(&regf);
  if (!validar(&regf)) return;
  if (!preguntarSN("\xBF" "Cambia este Cliente?")) return;
  // A new overflow slot is stored before the chain is linked to it, so the
  // chain never leads to a slot that was not written.
  if (!grabar(fp, dir, &regf)) return;
  if (dirult != -1) {
    ultimo.ovr = nvadir;
    grabar(fp, dirult, &ultimo);
  }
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
  int dir = hashing(pk);
  int antdir = -1;
  int limite = nuevoreg(fp);
  rg regf, regf2;
  for (int seguidos = 0;; seguidos++) {
    if (seguidos > 0 && !enlace_sano(dir, seguidos - 1, limite)) {
      cadena_danada(pk);
      return;
    }
    if (!leer(fp, dir, &regf)) return;
    if (regf.est == '1' && regf.cod == pk) break;
    if (regf.est != '1') {
      std::printf("El Cliente %d no existe!\n", pk);
      return;
    }
    if (regf.ovr == kFin) {
      std::printf("El Cliente %d no ha sido creado aun!\n", pk);
      return;
    }
    antdir = dir;
    dir = regf.ovr;
  }
  mostrar(&regf);
  if (!preguntarSN("\xBF" "Borra este Cliente?")) return;
  // The neighbour to relink is read before anything is written: if it cannot
  // be read, the deletion is given up whole. The chain is relinked before the
  // deleted slot is marked free, each write handed to the system before the
  // next, so a failure part-way leaves at worst a slot that no chain reaches,
  // never a chain through a free slot. The bytes at the end are the same as
  // marking first and relinking after.
  int vecino = antdir != -1 ? antdir : regf.ovr;
  if (vecino != kFin && !leer(fp, vecino, &regf2)) return;
  regf.est = '0';
  if (antdir != -1) {
    regf2.ovr = regf.ovr;
    if (!grabar(fp, antdir, &regf2)) return;
    grabar(fp, dir, &regf);
  } else if (regf.ovr != kFin) {
    int sinonimo = regf.ovr;
    if (!grabar(fp, dir, &regf2)) return;
    regf2.est = '0';
    grabar(fp, sinonimo, &regf2);
  } else {
    grabar(fp, dir, &regf);
  }
}

void borrar() {
  std::FILE *fp = abrir(kArchivo, Acceso::cambiar);
  if (fp == nullptr) return;
  int pk;
  while ((pk = pedir_codigo()) != -1) borrar_codigo(fp, pk);
  ranuras_cerrar(fp);
}

// Lays out the chain of home slot n of datos2.dat in consecutive overflow
// slots of datos.tmp, each record appended and the record ahead of it linked
// to it. A damaged link ends the chain in datos.tmp at the last record read.
// Gives false when a slot could not be read or written: the copy is then not
// complete.
bool copiar_cadena(std::FILE *fp, std::FILE *fpt, int n, int limite) {
  rg regf, siguiente;
  if (!leer(fp, n, &regf)) return false;
  int tdir = n;
  int pk = regf.cod;
  for (int seguidos = 0; regf.ovr != kFin; seguidos++) {
    int dir = regf.ovr;
    bool sano = enlace_sano(dir, seguidos, limite);
    if (!sano) cadena_danada(pk);
    bool leido = sano && leer(fp, dir, &siguiente);
    if (!leido) {
      regf.ovr = kFin;
      return grabar(fpt, tdir, &regf) != 0 && !sano;
    }
    int nvadir = nuevoreg(fpt);
    if (nvadir < kCubetas || !grabar(fpt, nvadir, &siguiente)) return false;
    regf.ovr = nvadir;
    if (!grabar(fpt, tdir, &regf)) return false;
    regf = siguiente;
    tdir = nvadir;
  }
  return true;
}

// datos2.dat is only read, under a shared lock, so no entry can change it
// while the copy is made; the copy is written under a temporary name and
// becomes datos.tmp only when it is complete, so a datos.tmp that is a link to
// datos2.dat is replaced, never written through.
void organizar() {
  std::FILE *fp = abrir(kArchivo, Acceso::leer);
  if (fp == nullptr) return;
  Falla falla;
  std::FILE *fpt = ranuras_nuevo(kTemporal, Contenido::ranuras, true, &falla);
  if (fpt == nullptr) {
    if (falla == Falla::en_uso)
      std::printf("%s esta en uso por otro programa\n", kTemporal);
    else
      std::printf("%s no pudo ser abierto\n", kTemporal);
    ranuras_cerrar(fp);
    return;
  }
  bool bien = true;
  rg regf;
  for (int n = 0; n < kCubetas; n++) bien = leer(fp, n, &regf) && grabar(fpt, n, &regf) && bien;
  int limite = nuevoreg(fp);
  for (int n = 0; n < kCubetas; n++) bien = copiar_cadena(fp, fpt, n, limite) && bien;
  bien = ranuras_terminar(fpt, bien) != 0 && bien;
  // The closing words send the user to replace datos2.dat: they are said only
  // for a copy that was written whole.
  if (bien)
    std::printf(
        "El archivo %s se encuentra reorganizado,\nchequearlo y reemplazarlo por el archivo %s\nque no se "
        "encuentra reorganizado\n",
        kTemporal, kArchivo);
  else
    std::printf("El archivo %s no pudo ser reorganizado\n", kTemporal);
  ranuras_cerrar(fp);
}

void sinonimas() {
  int pk;
  while ((pk = getIntP("Cod.Cliente (-1 para salir): ")) != -1) {
    int dir = hashing(pk);
    for (int n = 0; n <= kCodMax; n++) {
      if (n != pk && hashing(n) == dir) std::printf("Cod.Cliente %d es clave sinonima de %d\n", pk, n);
    }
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
