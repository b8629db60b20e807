// The file work of clientes_hash on datos2.dat: codec, slots, the one chain
// walk, and the entry, deletion, reorganisation and synonym search built on
// it. The dialogue around them stays in clientes_hash.cpp.
#include "hash.h"

#include <cstdlib>
#include <cstring>
#include <new>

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

namespace {

void sin_leer(long long pos) { std::printf("Error al intentar leer registro %lld en %s\n", pos, kArchivo); }

// Slot pos into reg, with its bytes as read into buf; 0, saying nothing, when
// it could not be read.
int leer_callado(std::FILE *fp, int pos, rg *reg, char *buf) {
  if (fp == nullptr || pos < 0 || !ranuras_leer(fp, pos, kLargoSlot, buf)) return 0;
  parseReg(reg, buf);
  return 1;
}

// leer, with the slot's bytes as read into buf.
int leer_imagen(std::FILE *fp, int pos, rg *reg, char *buf) {
  if (!apuntar(fp, pos)) return 0;
  if (leer_callado(fp, pos, reg, buf)) return 1;
  sin_leer(pos);
  return 0;
}

// Adds a step to a walk's record; false when memory is short.
bool guardar_paso(std::vector<Paso> *camino, const Paso &paso) {
  try {
    camino->push_back(paso);
    return true;
  } catch (const std::bad_alloc &) {
    return false;
  }
}

// The bytes grabar writes for reg: its names padded with blanks.
void imagen_de(rg reg, char *buf) {
  rellenar(&reg);
  parseBuf(buf, &reg);
}

}  // namespace

int leer(std::FILE *fp, int pos, rg *reg) {
  char buf[kLargoSlot];
  return leer_imagen(fp, pos, reg, buf);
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
  Paso imagen{dir_, {}};
  // A slot that cannot be read, or kept in the walk's record, stops it.
  if (!leer_callado(fp_, dir_, &reg_, imagen.bytes) || (camino_ != nullptr && !guardar_paso(camino_, imagen))) {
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
  std::vector<Paso> camino;
  Cadena c(fp, hashing(pk), limite, &camino);
  Parada por = Parada::fin;
  while (c.avanzar()) {
    if (c.reg().est == '1' && c.reg().cod == pk) por = Parada::encontrado;
    if (c.reg().est != '1') por = Parada::libre;
    if (por != Parada::fin) break;
  }
  if (por == Parada::fin) por = c.por();
  Recorrido r{por, c.dir(), c.ant(), c.reg()};
  r.camino = std::move(camino);
  return r;
}

void cadena_danada(int pk) {
  std::printf("La cadena de sinonimas de %d en %s esta da\xF1" "ada\n", pk, kArchivo);
}

// ------------------------------------------------------------------ entry

namespace {

int decir_confirmacion(Confirmacion c, int pk);

Entrada ubicar_valor(std::FILE *fp, int pk, Lugar *lugar) {
  Recorrido r = recorrer(fp, pk, nuevoreg(fp));
  lugar->dir = r.dir;
  lugar->existe = r.por == Parada::encontrado;
  lugar->dirult = -1;
  lugar->reg = r.reg;
  lugar->camino = std::move(r.camino);
  switch (r.por) {
    case Parada::encontrado: return {};
    case Parada::danada: return {Entrada::Como::danada, -1, {}};
    case Parada::error: return {Entrada::Como::sin_leer, r.dir, {}};
    case Parada::libre: break;
    case Parada::fin: {
      int nvadir = nuevoreg(fp);
      if (nvadir < 0) return {Entrada::Como::sin_leer, r.dir, {}};
      // In a file shorter than its home area the next slot is the home slot of
      // other codes: the synonym is refused, and nothing is written.
      if (nvadir < kCubetas) return {Entrada::Como::corto, -1, {}};
      lugar->ultimo = r.reg;
      lugar->dirult = r.dir;
      lugar->dir = nvadir;
      break;
    }
  }
  limpiar(&lugar->reg);
  lugar->reg.cod = pk;
  return {};
}

}  // namespace

int decir(const Entrada &e, int pk) {
  switch (e.como) {
    case Entrada::Como::hecho: return 1;
    case Entrada::Como::danada: cadena_danada(pk); break;
    case Entrada::Como::sin_leer: sin_leer(e.ranura); break;
    case Entrada::Como::corto:
      std::printf("El sinonimo %d no puede agregarse: %s tiene menos de %d registros\n", pk, kArchivo, kCubetas);
      break;
    case Entrada::Como::confirmacion: decir_confirmacion(e.c, pk); break;
  }
  return 0;
}

int ubicar(std::FILE *fp, int pk, Lugar *lugar) { return decir(ubicar_valor(fp, pk, lugar), pk); }

namespace {

// Whether two reads of a slot found the same record (the last byte of each
// name, never kept in memory, aside).
bool mismo(const rg &a, const rg &b) {
  return a.est == b.est && a.cod == b.cod && a.ovr == b.ovr && std::memcmp(a.ape, b.ape, kLargoTexto) == 0 &&
         std::memcmp(a.nom, b.nom, kLargoTexto) == 0;
}

void cambiado(int pk) { std::printf("El Cliente %d fue cambiado por otro programa: no se grabo nada\n", pk); }

// How many times a confirmation is tried again when another session changed
// a slot of the chain meanwhile but the customer is still as shown.
constexpr int kReintentos = 3;

// Every slot of the walk, as shown.
std::vector<Visto> vistos_de(const std::vector<Paso> &camino) {
  std::vector<Visto> v;
  v.reserve(camino.size() + 1);
  for (const Paso &i : camino) v.push_back({i.pos, i.bytes});
  return v;
}

// The line of a confirmation that wrote nothing (or failed part-way); 1 when
// it was written.
int decir_confirmacion(Confirmacion c, int pk) {
  switch (c.resultado) {
    case Confirmado::escrito: return 1;
    case Confirmado::ocupado: en_uso(kArchivo); break;
    case Confirmado::cambiado: cambiado(pk); break;
    case Confirmado::reemplazado:
      std::printf("%s fue reemplazado por otro archivo: no se grabo nada, se sigue con el nuevo\n", kArchivo);
      break;
    case Confirmado::sin_leer:
      std::printf("Error al intentar leer registro %lld en %s\n", c.ranura, kArchivo);
      break;
    case Confirmado::sin_grabar:
    case Confirmado::sin_asentar:  // in the system, perhaps not on the disk: not said done
      std::printf("Error al intentar grabar registro %lld en %s\n", c.ranura, kArchivo);
      break;
    case Confirmado::invalido:
      std::printf("Error al intentar grabar registro %d en %s\n", hashing(pk), kArchivo);
      break;
  }
  return 0;
}

// One confirmation of an entry where `lugar` says: the new slot, then (for an
// append) the link of the chain's last slot to it. The appended synonym is on
// the device before the link that reaches it is written (the second write
// comes after a barrier), so no crash leaves a link outside the file or to a
// slot never written.
Confirmacion confirmar_lugar(std::FILE *fp, const Lugar &lugar, rg *reg) {
  std::vector<Visto> vistos = vistos_de(lugar.camino);
  char nuevo[kLargoSlot], enlace[kLargoSlot];
  imagen_de(*reg, nuevo);
  Escritura escrituras[2] = {{lugar.dir, nuevo, false}, {lugar.dirult, enlace, true}};
  if (lugar.dirult != -1) {
    vistos.push_back({lugar.dir, nullptr});  // the file must still end where the new slot goes
    rg ultimo = lugar.ultimo;
    ultimo.ovr = lugar.dir;
    imagen_de(ultimo, enlace);
  }
  return ranuras_confirmar(fp, kLargoSlot, vistos.data(), static_cast<int>(vistos.size()), escrituras,
                           lugar.dirult != -1 ? 2 : 1);
}

// Whether a walk made again still finds the customer as the one shown.
bool sigue_igual(const Lugar &ahora, const Lugar &visto) {
  return ahora.existe == visto.existe && (!visto.existe || (ahora.dir == visto.dir && mismo(ahora.reg, visto.reg)));
}

}  // namespace

namespace {

Entrada asentar_valor(std::FILE *fp, const Lugar &lugar, rg *reg) {
  try {
    const Lugar *actual = &lugar;
    Lugar ahora;
    for (int intento = 0;; intento++) {
      if (!actual->existe) reg->ovr = kFin;
      Confirmacion c = confirmar_lugar(fp, *actual, reg);
      Entrada hecha{c.resultado == Confirmado::escrito ? Entrada::Como::hecho : Entrada::Como::confirmacion, -1, c};
      if (c.resultado != Confirmado::cambiado || intento == kReintentos) return hecha;
      if (Entrada e = ubicar_valor(fp, reg->cod, &ahora); e.como != Entrada::Como::hecho) return e;
      if (!sigue_igual(ahora, lugar)) return hecha;
      actual = &ahora;
    }
  } catch (const std::bad_alloc &) {
    return {Entrada::Como::confirmacion, -1, {Confirmado::invalido, -1}};  // nothing was written
  }
}

}  // namespace

int asentar(std::FILE *fp, const Lugar &lugar, rg *reg, Confirmado *como) {
  Entrada e = asentar_valor(fp, lugar, reg);
  if (como != nullptr) *como = e.como == Entrada::Como::hecho ? Confirmado::escrito : e.c.resultado;
  return decir(e, reg->cod);
}

Entrada alta(std::FILE *fp, rg *reg, bool *existia) {
  Lugar lugar;
  if (Entrada e = ubicar_valor(fp, reg->cod, &lugar); e.como != Entrada::Como::hecho) return e;
  if (existia != nullptr) *existia = lugar.existe;
  // A stored record keeps its link: only its state and names change.
  rg nuevo = lugar.reg;
  nuevo.est = '1';
  std::memcpy(nuevo.ape, reg->ape, kLargoTexto);
  std::memcpy(nuevo.nom, reg->nom, kLargoTexto);
  return asentar_valor(fp, lugar, &nuevo);
}

// ------------------------------------------------------------------ deletion

int ubicar_baja(std::FILE *fp, int pk, Recorrido *r) {
  *r = recorrer(fp, pk, nuevoreg(fp));
  switch (r->por) {
    case Parada::encontrado: return 1;
    case Parada::danada: cadena_danada(pk); return 0;
    case Parada::error: sin_leer(r->dir); return 0;
    case Parada::libre: std::printf("El Cliente %d no existe!\n", pk); return 0;
    case Parada::fin: std::printf("El Cliente %d no ha sido creado aun!\n", pk); return 0;
  }
  return 0;
}

namespace {

// One confirmation of the deletion the walk r found: the chain relinked
// first, the freed slot after, behind a barrier. A crash between them leaves
// the chain whole with the deleted customer out of it (its slot still
// occupied, reached by no chain, until a reorganisation), never a chain
// through a free slot; a head with a synonym leaves, in that instant, the
// synonym's old slot as a copy no chain reaches. The neighbour to relink is shown too: the
// slot before in the chain (read by the walk), or the synonym that moves into
// the home slot (read here). 0 after leer's line when that synonym cannot be
// read; otherwise 1 with the confirmation's result in *c.
int confirmar_baja(std::FILE *fp, const Recorrido &r, Confirmacion *c) {
  std::vector<Visto> vistos = vistos_de(r.camino);
  rg regf = r.reg, regf2;
  regf.est = '0';
  char libre[kLargoSlot], vecino[kLargoSlot], leido[kLargoSlot];
  if (r.ant != -1) {
    // The slot before is the walk's last but one.
    std::memcpy(leido, r.camino[r.camino.size() - 2].bytes, kLargoSlot);
    parseReg(&regf2, leido);
    regf2.ovr = regf.ovr;
    imagen_de(regf2, vecino);
    imagen_de(regf, libre);
    Escritura escrituras[] = {{r.ant, vecino, false}, {r.dir, libre, true}};
    *c = ranuras_confirmar(fp, kLargoSlot, vistos.data(), static_cast<int>(vistos.size()), escrituras, 2);
    return 1;
  }
  if (regf.ovr != kFin) {
    // The synonym moves into the home slot and its overflow slot is freed.
    int sinonimo = regf.ovr;
    if (!leer_imagen(fp, sinonimo, &regf2, leido)) return 0;
    vistos.push_back({sinonimo, leido});
    imagen_de(regf2, vecino);
    regf2.est = '0';
    imagen_de(regf2, libre);
    Escritura escrituras[] = {{r.dir, vecino, false}, {sinonimo, libre, true}};
    *c = ranuras_confirmar(fp, kLargoSlot, vistos.data(), static_cast<int>(vistos.size()), escrituras, 2);
    return 1;
  }
  imagen_de(regf, libre);
  Escritura escritura{r.dir, libre, false};
  *c = ranuras_confirmar(fp, kLargoSlot, vistos.data(), static_cast<int>(vistos.size()), &escritura, 1);
  return 1;
}

}  // namespace

int quitar(std::FILE *fp, const Recorrido &r, Confirmado *como) {
  const int pk = r.reg.cod;
  Confirmado ninguno;
  if (como == nullptr) como = &ninguno;
  *como = Confirmado::invalido;
  try {
    const Recorrido *actual = &r;
    Recorrido ahora;
    for (int intento = 0;; intento++) {
      Confirmacion c;
      if (!confirmar_baja(fp, *actual, &c)) return 0;
      *como = c.resultado;
      if (c.resultado != Confirmado::cambiado || intento == kReintentos) return decir_confirmacion(c, pk);
      ahora = recorrer(fp, pk, nuevoreg(fp));
      if (ahora.por == Parada::error) {
        sin_leer(ahora.dir);
        return 0;
      }
      if (ahora.por != Parada::encontrado || ahora.dir != r.dir || ahora.ant != r.ant || !mismo(ahora.reg, r.reg))
        return decir_confirmacion(c, pk);
      actual = &ahora;
    }
  } catch (const std::bad_alloc &) {
    return decir_confirmacion({Confirmado::invalido, -1}, pk);  // nothing was written
  }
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

// The slots are read under the listing's shared lock into memory, and
// printed once it is let go: a terminal that takes no output keeps no other
// session waiting.
void listar() {
  std::FILE *fp = abrir(kArchivo, Acceso::leer);
  if (fp == nullptr) return;
  int cantidad = nuevoreg(fp);
  char *copia = cantidad > 0 ? static_cast<char *>(std::malloc(static_cast<std::size_t>(cantidad) * kLargoSlot)) : nullptr;
  if (cantidad > 0 && copia == nullptr) {
    ranuras_cerrar(fp);
    std::printf("Error en asignacion de memoria para listar %s\n", kArchivo);
    return;
  }
  rg reg;
  int leidos = 0;
  while (leidos < cantidad && leer_imagen(fp, leidos, &reg, copia + static_cast<std::size_t>(leidos) * kLargoSlot))
    leidos++;
  ranuras_cerrar(fp);
  std::fputs("   # Cod.  Apellido                       Nombre                       #Ap\n", stdout);
  for (int n = 0; n < leidos; n++) {
    parseReg(&reg, copia + static_cast<std::size_t>(n) * kLargoSlot);
    if (reg.est == '1') std::printf("%4d %4d %30s %30s %4d\n", n, reg.cod, reg.ape, reg.nom, reg.ovr);
  }
  std::free(copia);
}

namespace {

// A write to datos.tmp that failed (a full disk): the copy stops there, and
// the failure is said once, naming datos.tmp, not slot by slot.
bool copia_sin_grabar = false;

// What the reorganisation copied so far: each customer's code, and each
// overflow slot of datos2.dat a chain reached, so that a damaged chain (a
// cycle, two chains that meet) copies each customer once.
std::vector<bool> codigos_copiados, ranuras_vistas;
// Whether a damaged chain or a record left out was said.
bool copia_con_fallas = false;

int grabar_copia(std::FILE *fpt, int pos, rg *reg) {
  if (copia_sin_grabar) return 0;
  rellenar(reg);
  char buf[kLargoSlot];
  parseBuf(buf, reg);
  if (ranuras_grabar(fpt, pos, kLargoSlot, buf)) return 1;
  copia_sin_grabar = true;
  return 0;
}

// Whether the record a chain of home slot n reached in slot dir is copied: a
// free slot holds no customer; a code of another home slot or one already
// copied is left out, with a line that says so.
bool se_copia(const rg &reg, int n, int dir) {
  if (reg.est != '1') return false;
  bool suyo = reg.cod >= kCodMin && reg.cod <= kCodMax && hashing(reg.cod) == n;
  if (suyo && !codigos_copiados[static_cast<std::size_t>(reg.cod)]) {
    codigos_copiados[static_cast<std::size_t>(reg.cod)] = true;
    return true;
  }
  copia_con_fallas = true;
  if (suyo)
    std::printf("El Cliente %d de la ranura %d no se copio a %s: ya estaba copiado\n", reg.cod, dir, kTemporal);
  else
    std::printf("El Cliente %d de la ranura %d no se copio a %s: no es sinonimo de %d\n", reg.cod, dir, kTemporal, n);
  return false;
}

}  // namespace

bool copiar_cadena(std::FILE *fp, std::FILE *fpt, int n, int limite) {
  Cadena c(fp, n, limite);
  if (!c.avanzar()) {
    sin_leer(c.dir());
    return false;
  }
  rg regf = c.reg();
  int tdir = n;
  int pk = regf.cod;
  bool ciclo = false;
  while (!ciclo && c.avanzar()) {
    auto dir = static_cast<std::size_t>(c.dir());
    ciclo = dir < ranuras_vistas.size() && ranuras_vistas[dir];  // reached before: the chain goes round
    if (ciclo || dir >= ranuras_vistas.size()) break;
    ranuras_vistas[dir] = true;
    rg siguiente = c.reg();
    if (!se_copia(siguiente, n, c.dir())) continue;
    int nvadir = nuevoreg(fpt);
    if (nvadir < kCubetas || !grabar_copia(fpt, nvadir, &siguiente)) return false;
    regf.ovr = nvadir;
    if (!grabar_copia(fpt, tdir, &regf)) return false;
    regf = siguiente;
    tdir = nvadir;
  }
  if (!ciclo && c.por() == Parada::fin) {
    if (regf.ovr == kFin) return true;
    regf.ovr = kFin;  // the records after it were left out
    return grabar_copia(fpt, tdir, &regf) != 0;
  }
  // The chain ends in datos.tmp at the last record copied; a damaged link
  // still leaves a complete copy, a read error does not.
  bool sano = !ciclo && c.por() != Parada::danada;
  if (sano) sin_leer(c.dir());
  if (!sano) {
    cadena_danada(pk);
    copia_con_fallas = true;
  }
  regf.ovr = kFin;
  return grabar_copia(fpt, tdir, &regf) != 0 && !sano;
}

namespace {

// The reorganisation's passes: the home area as it is, then each chain laid
// out in consecutive overflow slots. False when the copy is not complete.
bool copiar(std::FILE *fp, std::FILE *fpt) {
  int limite = nuevoreg(fp);
  copia_sin_grabar = copia_con_fallas = false;
  codigos_copiados.assign(kCodMax + 1, false);
  ranuras_vistas.assign(limite > 0 ? static_cast<std::size_t>(limite) : 0, false);
  bool bien = true;
  rg regf;
  for (int n = 0; n < kCubetas && !copia_sin_grabar; n++) {
    bien = leer(fp, n, &regf) && grabar_copia(fpt, n, &regf) && bien;
    if (regf.est == '1' && regf.cod >= kCodMin && regf.cod <= kCodMax)
      codigos_copiados[static_cast<std::size_t>(regf.cod)] = true;
  }
  for (int n = 0; n < kCubetas && !copia_sin_grabar; n++) bien = copiar_cadena(fp, fpt, n, limite) && bien;
  return bien;
}

}  // namespace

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
  bool bien;
  try {
    bien = copiar(fp, fpt);
  } catch (const std::bad_alloc &) {
    bien = false;
  }
  bool terminado = ranuras_terminar(fpt, bien) != 0;
  if (copia_sin_grabar || (bien && !terminado)) std::printf("Error al intentar grabar %s\n", kTemporal);
  bien = terminado && bien;
  // The closing words send the user to replace datos2.dat: they are said only
  // for a copy that was written whole, and for one that left something of
  // datos2.dat out they say so.
  if (bien)
    std::printf(
        "El archivo %s se encuentra reorganizado%s,\nchequearlo y reemplazarlo por el archivo %s\nque no se "
        "encuentra reorganizado\n",
        kTemporal, copia_con_fallas ? " sin las fallas indicadas arriba" : "", kArchivo);
  else
    std::printf("El archivo %s no pudo ser reorganizado\n", kTemporal);
  codigos_copiados = {};
  ranuras_vistas = {};
  ranuras_cerrar(fp);
}

void sinonimas_de(int pk) {
  int dir = hashing(pk);
  for (int n = 0; n <= kCodMax; n++) {
    if (n != pk && hashing(n) == dir) std::printf("Cod.Cliente %d es clave sinonima de %d\n", pk, n);
  }
}

}  // namespace dispersion
