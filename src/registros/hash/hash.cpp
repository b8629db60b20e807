// The file work of clientes_hash on datos2.dat: codec, slots, the one chain
// walk, and the entry, deletion, reorganisation and synonym search built on
// it. The dialogue around them stays in clientes_hash.cpp.
#include "hash.h"

#include <cstring>

#include "codificacion.h"

namespace dispersion {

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

namespace {

void rellenar_campo(char *campo) {
  const void *fin = std::memchr(campo, '\0', kLargoTexto);
  std::size_t largo = fin == nullptr ? kLargoTexto : static_cast<std::size_t>(static_cast<const char *>(fin) - campo);
  std::memset(campo + largo, ' ', kLargoTexto - largo);
}

// Every sound link leads into the overflow area, and a chain holds each of its
// slots once, so a chain of a file of `cantidad` slots follows at most
// cantidad - 1009 links.
bool enlace_sano(int enlace, int seguidos, int cantidad) {
  return enlace >= kCubetas && (enlace >= cantidad || seguidos < cantidad - kCubetas);
}

}  // namespace

void rellenar(rg *reg) {
  rellenar_campo(reg->ape);
  rellenar_campo(reg->nom);
}

void parseBuf(char *buf, rg *reg) {
  buf[kPosEst] = reg->est;
  std::memcpy(buf + kPosApe, reg->ape, kLargoTexto);
  std::memcpy(buf + kPosNom, reg->nom, kLargoTexto);
  poner_entero32(buf + kPosCod, reg->cod);
  poner_entero32(buf + kPosOvr, reg->ovr);
}

void parseReg(rg *reg, char *buf) {
  reg->est = buf[kPosEst];
  std::memcpy(reg->ape, buf + kPosApe, kLargoTexto);
  reg->ape[kLargoTexto - 1] = '\0';
  std::memcpy(reg->nom, buf + kPosNom, kLargoTexto);
  reg->nom[kLargoTexto - 1] = '\0';
  reg->cod = sacar_entero32(buf + kPosCod);
  reg->ovr = sacar_entero32(buf + kPosOvr);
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

namespace {

// Where the file system keeps no locks, the session is told once.
void avisar_sin_cerrojos() {
  const char *nombre = ranuras_sin_cerrojos();
  if (nombre != nullptr) std::printf("%s no admite bloqueos en esta carpeta: se trabaja sin ellos\n", nombre);
}

void en_uso(const char *nombre) { std::printf("%s esta en uso por otro programa\n", nombre); }

}  // namespace

std::FILE *abrir(const char *nombre, Acceso acceso) {
  Falla falla;
  std::FILE *fp = ranuras_abrir(nombre, acceso, &falla);
  avisar_sin_cerrojos();
  if (fp == nullptr && falla == Falla::en_uso)
    std::printf("%s esta en uso por otro programa\n", nombre);
  else if (fp == nullptr)
    std::printf("%s no pudo ser abierto\n", nombre);
  return fp;
}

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

// ------------------------------------------------------------------ the walk

int Cadena::avanzar() {
  if (leido_) {
    if (reg_.ovr == kFin) {
      por_ = Parada::fin;
      return 0;
    }
    // Links come from the file, so each is checked before it is followed.
    int enlace = reg_.ovr;
    seguidos_++;
    ant_ = dir_;
    dir_ = enlace;
    if (!enlace_sano(enlace, seguidos_, limite_)) {
      por_ = Parada::danada;
      return 0;
    }
  }
  if (!leer(fp_, dir_, &reg_)) {
    por_ = Parada::error;
    return 0;
  }
  leido_ = true;
  return 1;
}

// Each walk reads the file as it is now: what an earlier walk read ahead may
// have been changed by another session since.
Recorrido recorrer(std::FILE *fp, int pk, int limite) {
  ranuras_olvidar(fp);
  Cadena c(fp, hashing(pk), limite);
  while (c.avanzar()) {
    if (c.reg().est == '1' && c.reg().cod == pk) return {Parada::encontrado, c.dir(), c.ant(), c.reg()};
    if (c.reg().est != '1') return {Parada::libre, c.dir(), c.ant(), c.reg()};
  }
  return {c.por(), c.dir(), c.ant(), c.reg()};
}

void cadena_danada(int pk) {
  std::printf("La cadena de sinonimas de %d en %s esta da\xF1" "ada\n", pk, kArchivo);
}

// ------------------------------------------------------------------ entry

int ubicar(std::FILE *fp, int pk, Lugar *lugar) {
  Recorrido r = recorrer(fp, pk, nuevoreg(fp));
  lugar->dir = r.dir;
  lugar->existe = r.por == Parada::encontrado;
  lugar->dirult = -1;
  lugar->reg = r.reg;
  switch (r.por) {
    case Parada::encontrado: return 1;
    case Parada::danada: cadena_danada(pk); return 0;
    case Parada::error: return 0;
    case Parada::libre: break;
    case Parada::fin: {
      int nvadir = nuevoreg(fp);
      if (nvadir < 0) return 0;
      // In a file shorter than its home area the next slot is the home slot of
      // other codes: the synonym is refused, and nothing is written.
      if (nvadir < kCubetas) {
        std::printf("El sinonimo %d no puede agregarse: %s tiene menos de %d registros\n", pk, kArchivo, kCubetas);
        return 0;
      }
      lugar->ultimo = r.reg;
      lugar->dirult = r.dir;
      lugar->dir = nvadir;
      break;
    }
  }
  limpiar(&lugar->reg);
  lugar->reg.cod = pk;
  return 1;
}

namespace {

// Whether two reads of a slot found the same record (the last byte of each
// name, never kept in memory, aside).
bool mismo(const rg &a, const rg &b) {
  return a.est == b.est && a.cod == b.cod && a.ovr == b.ovr && std::memcmp(a.ape, b.ape, kLargoTexto) == 0 &&
         std::memcmp(a.nom, b.nom, kLargoTexto) == 0;
}

void cambiado(int pk) { std::printf("El Cliente %d fue cambiado por otro programa: no se grabo nada\n", pk); }

// Takes the slots' lock for a confirmation; 0 after the line that says why
// not (busy, or the file replaced meanwhile, which counts as a change).
int bloquear(std::FILE *fp, int pk) {
  Falla falla;
  if (ranuras_bloquear(fp, &falla)) return 1;
  if (falla == Falla::en_uso)
    en_uso(kArchivo);
  else if (falla == Falla::cambiado)
    cambiado(pk);
  else
    std::printf("Error al intentar grabar registro %d en %s\n", hashing(pk), kArchivo);
  return 0;
}

// The barrier between two writes of one change: 0 after the write's line
// when what was written so far did not reach the disk.
int asentar_antes(std::FILE *fp, int pos) {
  if (ranuras_asentar(fp)) return 1;
  std::printf("Error al intentar grabar registro %d en %s\n", pos, kArchivo);
  return 0;
}

// The writes of an entry, where `lugar` says. A synonym appended at the end
// of the file is on the device before the link that reaches it is written,
// so no crash leaves a link outside the file or to a slot never written:
// appended slot, barrier, link (then the confirmation's own sync).
int grabar_lugar(std::FILE *fp, const Lugar &lugar, rg *reg) {
  if (!grabar(fp, lugar.dir, reg)) return 0;
  if (lugar.dirult == -1) return 1;
  if (!asentar_antes(fp, lugar.dir)) return 0;
  rg ultimo = lugar.ultimo;
  ultimo.ovr = lugar.dir;
  return grabar(fp, lugar.dirult, &ultimo);
}

}  // namespace

// The chain is walked again under the lock, so every slot the decision rested
// on is read again: a stored customer must still be there as shown; a new one
// must still be missing, and goes where the chain ends now (behind a synonym
// another session appended meanwhile, or into a home slot it freed).
int asentar(std::FILE *fp, const Lugar &lugar, rg *reg) {
  if (!bloquear(fp, reg->cod)) return 0;
  Lugar ahora;
  int bien = ubicar(fp, reg->cod, &ahora);
  bool igual = bien && ahora.existe == lugar.existe &&
               (!lugar.existe || (ahora.dir == lugar.dir && mismo(ahora.reg, lugar.reg)));
  if (bien && !igual) cambiado(reg->cod);
  if (bien && igual) {
    if (!ahora.existe) reg->ovr = kFin;
    bien = grabar_lugar(fp, ahora, reg);
  }
  // A change whose sync failed is in the system but perhaps not on the disk.
  if (!ranuras_soltar(fp) && bien && igual) {
    std::printf("Error al intentar grabar registro %d en %s\n", ahora.dir, kArchivo);
    bien = 0;
  }
  return bien && igual ? 1 : 0;
}

int alta(std::FILE *fp, rg *reg, bool *existia) {
  Lugar lugar;
  if (!ubicar(fp, reg->cod, &lugar)) return 0;
  if (existia != nullptr) *existia = lugar.existe;
  // A stored record keeps its link: only its state and names change.
  rg nuevo = lugar.reg;
  nuevo.est = '1';
  std::memcpy(nuevo.ape, reg->ape, kLargoTexto);
  std::memcpy(nuevo.nom, reg->nom, kLargoTexto);
  return asentar(fp, lugar, &nuevo);
}

// ------------------------------------------------------------------ deletion

int ubicar_baja(std::FILE *fp, int pk, Recorrido *r) {
  *r = recorrer(fp, pk, nuevoreg(fp));
  switch (r->por) {
    case Parada::encontrado: return 1;
    case Parada::danada: cadena_danada(pk); return 0;
    case Parada::error: return 0;
    case Parada::libre: std::printf("El Cliente %d no existe!\n", pk); return 0;
    case Parada::fin: std::printf("El Cliente %d no ha sido creado aun!\n", pk); return 0;
  }
  return 0;
}

namespace {

// The bytes at the end are the same as marking first and relinking after.
// On the device the relink comes first and the freed slot after a barrier:
// a crash between them leaves the chain whole with the deleted customer out
// of it (its slot still occupied, reached by no chain, until a
// reorganisation), never a chain through a free slot. A head with a synonym
// leaves, in that instant, the synonym's old slot as a copy no chain reaches.
int relinkear(std::FILE *fp, Recorrido r) {
  rg &regf = r.reg;
  rg regf2;
  int vecino = r.ant != -1 ? r.ant : regf.ovr;
  if (vecino != kFin && !leer(fp, vecino, &regf2)) return 0;
  regf.est = '0';
  if (r.ant != -1) {
    regf2.ovr = regf.ovr;
    if (!grabar(fp, r.ant, &regf2) || !asentar_antes(fp, r.ant)) return 0;
    return grabar(fp, r.dir, &regf);
  }
  if (regf.ovr != kFin) {
    // The synonym moves into the home slot and its overflow slot is freed.
    int sinonimo = regf.ovr;
    if (!grabar(fp, r.dir, &regf2) || !asentar_antes(fp, r.dir)) return 0;
    regf2.est = '0';
    return grabar(fp, sinonimo, &regf2);
  }
  return grabar(fp, r.dir, &regf);
}

}  // namespace

// Under the lock the chain is walked again: the customer must stand where it
// was shown, reached from the same slot, as it was; the neighbour to relink
// is read then too.
int quitar(std::FILE *fp, Recorrido r) {
  if (!bloquear(fp, r.reg.cod)) return 0;
  Recorrido ahora = recorrer(fp, r.reg.cod, nuevoreg(fp));
  int bien = ahora.por != Parada::error;
  bool igual = ahora.por == Parada::encontrado && ahora.dir == r.dir && ahora.ant == r.ant && mismo(ahora.reg, r.reg);
  if (bien && !igual) cambiado(r.reg.cod);
  if (bien && igual) bien = relinkear(fp, ahora);
  if (!ranuras_soltar(fp) && bien && igual) {
    std::printf("Error al intentar grabar registro %d en %s\n", ahora.dir, kArchivo);
    bien = 0;
  }
  return bien && igual ? 1 : 0;
}

int baja(std::FILE *fp, int pk) {
  Recorrido r;
  return ubicar_baja(fp, pk, &r) && quitar(fp, r);
}

// ------------------------------------------------------------------ whole files

int crear_archivo() {
  Falla falla;
  std::FILE *fp = ranuras_nuevo(kArchivo, Contenido::ranuras, true, &falla);
  avisar_sin_cerrojos();
  if (fp == nullptr) {
    if (falla == Falla::en_uso)
      en_uso(kArchivo);
    else
      std::printf("%s no pudo ser creado\n", kArchivo);
    return 0;
  }
  rg reg;
  limpiar(&reg);
  int n = 0;
  while (n < kCubetas && grabar(fp, n, &reg)) n++;
  // The last slots reach the file only at the end; a refusal there leaves the
  // old file in place, so it is no success either.
  falla = Falla::ninguna;
  bool escrito = ranuras_terminar(fp, n == kCubetas, &falla) != 0;
  // A file another session created meanwhile in a folder that had none stays.
  if (falla == Falla::ya_existe)
    en_uso(kArchivo);
  else if (n == kCubetas && !escrito)
    std::printf("Error al intentar grabar %s\n", kArchivo);
  if (escrito) std::printf("Archivo %s Generado Ok\n", kArchivo);
  return escrito ? 1 : 0;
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

namespace {

// A write to datos.tmp that failed (a full disk): the copy stops there, and
// the failure is said once, naming datos.tmp, not slot by slot.
bool copia_sin_grabar = false;

int grabar_copia(std::FILE *fpt, int pos, rg *reg) {
  if (copia_sin_grabar) return 0;
  rellenar(reg);
  char buf[kLargoSlot];
  parseBuf(buf, reg);
  if (ranuras_grabar(fpt, pos, kLargoSlot, buf)) return 1;
  copia_sin_grabar = true;
  return 0;
}

}  // namespace

bool copiar_cadena(std::FILE *fp, std::FILE *fpt, int n, int limite) {
  Cadena c(fp, n, limite);
  if (!c.avanzar()) return false;
  rg regf = c.reg();
  int tdir = n;
  int pk = regf.cod;
  while (c.avanzar()) {
    rg siguiente = c.reg();
    int nvadir = nuevoreg(fpt);
    if (nvadir < kCubetas || !grabar_copia(fpt, nvadir, &siguiente)) return false;
    regf.ovr = nvadir;
    if (!grabar_copia(fpt, tdir, &regf)) return false;
    regf = siguiente;
    tdir = nvadir;
  }
  if (c.por() == Parada::fin) return true;
  // The chain ends in datos.tmp at the last record read; a damaged link still
  // leaves a complete copy, a read error does not.
  bool sano = c.por() != Parada::danada;
  if (!sano) cadena_danada(pk);
  regf.ovr = kFin;
  return grabar_copia(fpt, tdir, &regf) != 0 && !sano;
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
  avisar_sin_cerrojos();
  if (fpt == nullptr) {
    if (falla == Falla::en_uso)
      en_uso(kTemporal);
    else
      std::printf("%s no pudo ser abierto\n", kTemporal);
    ranuras_cerrar(fp);
    return;
  }
  bool bien = true;
  rg regf;
  copia_sin_grabar = false;
  for (int n = 0; n < kCubetas && !copia_sin_grabar; n++) bien = leer(fp, n, &regf) && grabar_copia(fpt, n, &regf) && bien;
  int limite = nuevoreg(fp);
  for (int n = 0; n < kCubetas && !copia_sin_grabar; n++) bien = copiar_cadena(fp, fpt, n, limite) && bien;
  bool terminado = ranuras_terminar(fpt, bien) != 0;
  if (copia_sin_grabar || (bien && !terminado)) std::printf("Error al intentar grabar %s\n", kTemporal);
  bien = terminado && bien;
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

void sinonimas_de(int pk) {
  int dir = hashing(pk);
  for (int n = 0; n <= kCodMax; n++) {
    if (n != pk && hashing(n) == dir) std::printf("Cod.Cliente %d es clave sinonima de %d\n", pk, n);
  }
}

}  // namespace dispersion
