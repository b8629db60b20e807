// The file work of clientes_hash on datos2.dat: codec, slots, the one chain
// walk, and the entry, deletion, reorganisation and synonym search built on
// it. The dialogue around them stays in clientes_hash.cpp.
#include "hash.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "codificacion.h"

namespace dispersion {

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

int nuevoreg(std::FILE *fp) {
  long long tamanio = ranuras_tamanio(fp);
  return tamanio < 0 ? -1 : static_cast<int>(tamanio / kLargoSlot);
}

// Every access names its slot's offset, so positioning is the check that the
// slot has one.
bool apuntar(std::FILE *fp, int pos) { return fp != nullptr && pos >= 0; }

namespace {

Entrada sin_leer(long long pos) { return {Entrada::Como::sin_leer, pos, {}}; }

// Slot pos into reg, with its bytes as read into buf; 0, saying nothing, when
// it could not be read.
int leer_callado(std::FILE *fp, int pos, rg *reg, char *buf) {
  if (fp == nullptr || pos < 0 || !ranuras_leer(fp, pos, kLargoSlot, buf)) return 0;
  parseReg(reg, buf);
  return 1;
}

// leer, with the slot's bytes as read into buf.
Entrada leer_imagen(std::FILE *fp, int pos, rg *reg, char *buf) {
  if (!apuntar(fp, pos)) return {Entrada::Como::sin_posicion, pos, {}};
  if (leer_callado(fp, pos, reg, buf)) return {};
  return sin_leer(pos);
}

// Adds a step to a walk's record; false when memory is short.
// Room for the steps of a usual chain at once, instead of a new block each
// time the walk outgrows the last; short of memory, each step still asks.
void reservar_camino(std::vector<Paso> *camino) {
  constexpr std::size_t kPasosHabituales = 16;
  try {
    camino->reserve(kPasosHabituales);
  } catch (const std::bad_alloc &) {
  }
}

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

Entrada leer(std::FILE *fp, int pos, rg *reg) {
  char buf[kLargoSlot];
  return leer_imagen(fp, pos, reg, buf);
}

Entrada grabar(std::FILE *fp, int pos, rg *reg) {
  if (!apuntar(fp, pos)) return {Entrada::Como::sin_posicion, pos, {}};
  rellenar(reg);
  char buf[kLargoSlot];
  parseBuf(buf, reg);
  if (!ranuras_grabar(fp, pos, kLargoSlot, buf)) return {Entrada::Como::sin_grabar, pos, {}};
  return {};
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
  reservar_camino(&camino);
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

// ------------------------------------------------------------------ entry

Entrada ubicar(std::FILE *fp, int pk, Lugar *lugar) {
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

namespace {

// Whether two reads of a slot found the same record (the last byte of each
// name, never kept in memory, aside).
bool mismo(const rg &a, const rg &b) {
  return a.est == b.est && a.cod == b.cod && a.ovr == b.ovr && std::memcmp(a.ape, b.ape, kLargoTexto) == 0 &&
         std::memcmp(a.nom, b.nom, kLargoTexto) == 0;
}

// A confirmation's result as an entry's or a deletion's.
Entrada confirmada(Confirmacion c) {
  return {c.resultado == Confirmado::escrito ? Entrada::Como::hecho : Entrada::Como::confirmacion, -1, c};
}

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

Entrada asentar(std::FILE *fp, const Lugar &lugar, rg *reg) {
  try {
    const Lugar *actual = &lugar;
    Lugar ahora;
    for (int intento = 0;; intento++) {
      if (!actual->existe) reg->ovr = kFin;
      Confirmacion c = confirmar_lugar(fp, *actual, reg);
      Entrada hecha = confirmada(c);
      if (c.resultado != Confirmado::cambiado || intento == kReintentos) return hecha;
      if (Entrada e = ubicar(fp, reg->cod, &ahora); e.como != Entrada::Como::hecho) return e;
      if (!sigue_igual(ahora, lugar)) return hecha;
      actual = &ahora;
    }
  } catch (const std::bad_alloc &) {
    return {Entrada::Como::confirmacion, -1, {Confirmado::invalido, -1}};  // nothing was written
  }
}

Entrada alta(std::FILE *fp, rg *reg, bool *existia) {
  Lugar lugar;
  if (Entrada e = ubicar(fp, reg->cod, &lugar); e.como != Entrada::Como::hecho) return e;
  if (existia != nullptr) *existia = lugar.existe;
  // A stored record keeps its link: only its state and names change.
  rg nuevo = lugar.reg;
  nuevo.est = '1';
  std::memcpy(nuevo.ape, reg->ape, kLargoTexto);
  std::memcpy(nuevo.nom, reg->nom, kLargoTexto);
  return asentar(fp, lugar, &nuevo);
}

// ------------------------------------------------------------------ deletion

Entrada ubicar_baja(std::FILE *fp, int pk, Recorrido *r) {
  *r = recorrer(fp, pk, nuevoreg(fp));
  switch (r->por) {
    case Parada::encontrado: break;
    case Parada::danada: return {Entrada::Como::danada, -1, {}};
    case Parada::error: return sin_leer(r->dir);
    case Parada::libre: return {Entrada::Como::no_existe, r->dir, {}};
    case Parada::fin: return {Entrada::Como::no_creado, r->dir, {}};
  }
  return {};
}

namespace {

// One confirmation of the deletion the walk r found: the chain relinked
// first, the freed slot after, behind a barrier. A crash between them leaves
// the chain whole with the deleted customer out of it (its slot still
// occupied, reached by no chain, until a reorganisation), never a chain
// through a free slot; a head with a synonym leaves, in that instant, the
// synonym's old slot as a copy no chain reaches. The neighbour to relink is shown too: the
// slot before in the chain (read by the walk), or the synonym that moves into
// the home slot (read here). leer's result when that synonym cannot be read;
// otherwise hecho, with the confirmation's result in *c.
Entrada confirmar_baja(std::FILE *fp, const Recorrido &r, Confirmacion *c) {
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
    return {};
  }
  if (regf.ovr != kFin) {
    // The synonym moves into the home slot and its overflow slot is freed.
    int sinonimo = regf.ovr;
    if (Entrada e = leer_imagen(fp, sinonimo, &regf2, leido); e.como != Entrada::Como::hecho) return e;
    vistos.push_back({sinonimo, leido});
    imagen_de(regf2, vecino);
    regf2.est = '0';
    imagen_de(regf2, libre);
    Escritura escrituras[] = {{r.dir, vecino, false}, {sinonimo, libre, true}};
    *c = ranuras_confirmar(fp, kLargoSlot, vistos.data(), static_cast<int>(vistos.size()), escrituras, 2);
    return {};
  }
  imagen_de(regf, libre);
  Escritura escritura{r.dir, libre, false};
  *c = ranuras_confirmar(fp, kLargoSlot, vistos.data(), static_cast<int>(vistos.size()), &escritura, 1);
  return {};
}

}  // namespace

Entrada quitar(std::FILE *fp, const Recorrido &r) {
  const int pk = r.reg.cod;
  try {
    const Recorrido *actual = &r;
    Recorrido ahora;
    for (int intento = 0;; intento++) {
      Confirmacion c{};
      if (Entrada e = confirmar_baja(fp, *actual, &c); e.como != Entrada::Como::hecho) return e;
      if (c.resultado != Confirmado::cambiado || intento == kReintentos) return confirmada(c);
      ahora = recorrer(fp, pk, nuevoreg(fp));
      if (ahora.por == Parada::error) return sin_leer(ahora.dir);
      if (ahora.por != Parada::encontrado || ahora.dir != r.dir || ahora.ant != r.ant || !mismo(ahora.reg, r.reg))
        return confirmada(c);
      actual = &ahora;
    }
  } catch (const std::bad_alloc &) {
    return confirmada({Confirmado::invalido, -1});  // nothing was written
  }
}

Entrada baja(std::FILE *fp, int pk) {
  Recorrido r;
  if (Entrada e = ubicar_baja(fp, pk, &r); e.como != Entrada::Como::hecho) return e;
  return quitar(fp, r);
}

// ------------------------------------------------------------------ whole files

namespace {

// Whether an opening of the layer gave a stream; *falla says why not (never
// ninguna then), and ninguna when it did.
bool abierto(const std::FILE *fp, Falla *falla) {
  if (fp != nullptr)
    *falla = Falla::ninguna;
  else if (*falla == Falla::ninguna)
    *falla = Falla::otra;
  return fp != nullptr;
}

}  // namespace

Creacion crear_archivo() {
  Creacion r;
  std::FILE *fp = ranuras_nuevo(kArchivo, Contenido::ranuras, true, &r.apertura);
  if (!abierto(fp, &r.apertura)) return r;
  rg reg;
  limpiar(&reg);
  int n = 0;
  while (n < kCubetas && (r.ranura = grabar(fp, n, &reg)).como == Entrada::Como::hecho) n++;
  // The last slots reach the file only at the end; a refusal there leaves the
  // old file in place, so it is no success either.
  Falla falla = Falla::ninguna;
  r.hecho = ranuras_terminar(fp, n == kCubetas, &falla) != 0;
  // A file another session created meanwhile in a folder that had none stays.
  r.ocupado = falla == Falla::ya_existe;
  return r;
}

// The slots are read under the listing's shared lock into memory, and
// the caller prints them once it is let go: a terminal that takes no output
// keeps no other session waiting.
Listado copiar_listado() {
  Listado l;
  std::FILE *fp = ranuras_abrir(kArchivo, Acceso::leer, &l.apertura);
  if (!abierto(fp, &l.apertura)) return l;
  int cantidad = nuevoreg(fp);
  try {
    l.ranuras.resize(cantidad > 0 ? static_cast<std::size_t>(cantidad) * kLargoSlot : 0);
  } catch (const std::bad_alloc &) {
    ranuras_cerrar(fp);
    l.sin_memoria = true;
    return l;
  }
  rg reg;
  int leidos = 0;
  while (leidos < cantidad &&
         (l.lectura = leer_imagen(fp, leidos, &reg, l.ranuras.data() + static_cast<std::size_t>(leidos) * kLargoSlot))
                 .como == Entrada::Como::hecho)
    leidos++;
  ranuras_cerrar(fp);
  l.ranuras.resize(static_cast<std::size_t>(leidos) * kLargoSlot);
  return l;
}

namespace {

// One reorganisation's state: its result as it grows, and what it copied so
// far (each customer's code, and each overflow slot of datos2.dat a chain
// reached, so that a damaged chain, a cycle or two chains that meet, copies
// each customer once).
struct Copia {
  Reorganizacion *r;
  std::vector<bool> codigos_copiados, ranuras_vistas;

  void suceso(Suceso::Que que, int cod, int ranura, int casa = -1) {
    r->sucesos.push_back({que, cod, ranura, casa});
    if (que != Suceso::Que::sin_leer) r->con_fallas = true;
  }
};

// A write to datos.tmp that failed (a full disk) stops the copy there: the
// failure is said once, naming datos.tmp, not slot by slot.
int grabar_copia(Copia &k, std::FILE *fpt, int pos, rg *reg) {
  if (k.r->sin_grabar) return 0;
  rellenar(reg);
  char buf[kLargoSlot];
  parseBuf(buf, reg);
  if (ranuras_grabar(fpt, pos, kLargoSlot, buf)) return 1;
  k.r->sin_grabar = true;
  return 0;
}

// Whether the record a chain of home slot n reached in slot dir is copied: a
// free slot holds no customer; a code of another home slot or one already
// copied is left out, and the result says so.
bool se_copia(Copia &k, const rg &reg, int n, int dir) {
  if (reg.est != '1') return false;
  bool suyo = reg.cod >= kCodMin && reg.cod <= kCodMax && hashing(reg.cod) == n;
  if (suyo && !k.codigos_copiados[static_cast<std::size_t>(reg.cod)]) {
    k.codigos_copiados[static_cast<std::size_t>(reg.cod)] = true;
    return true;
  }
  k.suceso(suyo ? Suceso::Que::ya_copiado : Suceso::Que::ajeno, reg.cod, dir, n);
  return false;
}

// Lays out the chain of home slot n of fp in consecutive overflow slots of
// fpt, each record appended and the one ahead of it linked to it. A damaged
// link, or a link back to a slot the copy reached already (a cycle), ends
// the chain in fpt at the last record copied. False when a slot could not be
// read or written: the copy is not complete.
bool copiar_cadena(Copia &k, std::FILE *fp, std::FILE *fpt, int n, int limite) {
  Cadena c(fp, n, limite);
  if (!c.avanzar()) {
    k.suceso(Suceso::Que::sin_leer, -1, c.dir());
    return false;
  }
  rg regf = c.reg();
  int tdir = n;
  int pk = regf.cod;
  bool ciclo = false;
  while (!ciclo && c.avanzar()) {
    auto dir = static_cast<std::size_t>(c.dir());
    ciclo = dir < k.ranuras_vistas.size() && k.ranuras_vistas[dir];  // reached before: the chain goes round
    if (ciclo || dir >= k.ranuras_vistas.size()) break;
    k.ranuras_vistas[dir] = true;
    rg siguiente = c.reg();
    if (!se_copia(k, siguiente, n, c.dir())) continue;
    int nvadir = nuevoreg(fpt);
    if (nvadir < kCubetas || !grabar_copia(k, fpt, nvadir, &siguiente)) return false;
    regf.ovr = nvadir;
    if (!grabar_copia(k, fpt, tdir, &regf)) return false;
    regf = siguiente;
    tdir = nvadir;
  }
  if (!ciclo && c.por() == Parada::fin) {
    if (regf.ovr == kFin) return true;
    regf.ovr = kFin;  // the records after it were left out
    return grabar_copia(k, fpt, tdir, &regf) != 0;
  }
  // The chain ends in datos.tmp at the last record copied; a damaged link
  // still leaves a complete copy, a read error does not.
  bool sano = !ciclo && c.por() != Parada::danada;
  if (sano)
    k.suceso(Suceso::Que::sin_leer, -1, c.dir());
  else
    k.suceso(Suceso::Que::danada, pk, -1);
  regf.ovr = kFin;
  return grabar_copia(k, fpt, tdir, &regf) != 0 && !sano;
}

// The reorganisation's passes: the home area as it is, then each chain laid
// out in consecutive overflow slots. False when the copy is not complete.
bool copiar(Copia &k, std::FILE *fp, std::FILE *fpt) {
  int limite = nuevoreg(fp);
  k.codigos_copiados.assign(kCodMax + 1, false);
  k.ranuras_vistas.assign(limite > 0 ? static_cast<std::size_t>(limite) : 0, false);
  bool bien = true;
  rg regf;
  for (int n = 0; n < kCubetas && !k.r->sin_grabar; n++) {
    bool leido = leer(fp, n, &regf).como == Entrada::Como::hecho;
    if (!leido) k.suceso(Suceso::Que::sin_leer, -1, n);
    bien = leido && grabar_copia(k, fpt, n, &regf) && bien;
    if (regf.est == '1' && regf.cod >= kCodMin && regf.cod <= kCodMax)
      k.codigos_copiados[static_cast<std::size_t>(regf.cod)] = true;
  }
  for (int n = 0; n < kCubetas && !k.r->sin_grabar; n++) bien = copiar_cadena(k, fp, fpt, n, limite) && bien;
  return bien;
}

}  // namespace

// datos2.dat is only read, under a shared lock, so no entry can change it
// while the copy is made; the copy is written under a temporary name and
// becomes datos.tmp only when it is complete, so a datos.tmp that is a link to
// datos2.dat is replaced, never written through.
Reorganizacion organizar() {
  Reorganizacion r;
  std::FILE *fp = ranuras_abrir(kArchivo, Acceso::leer, &r.apertura);
  if (!abierto(fp, &r.apertura)) return r;
  std::FILE *fpt = ranuras_nuevo(kTemporal, Contenido::ranuras, true, &r.apertura_temporal);
  if (!abierto(fpt, &r.apertura_temporal)) {
    ranuras_cerrar(fp);
    return r;
  }
  bool bien;
  try {
    Copia k{&r, {}, {}};
    bien = copiar(k, fp, fpt);
  } catch (const std::bad_alloc &) {
    bien = false;
  }
  bool terminado = ranuras_terminar(fpt, bien) != 0;
  r.sin_grabar = r.sin_grabar || (bien && !terminado);
  r.hecho = terminado && bien;
  ranuras_cerrar(fp);
  return r;
}

Sinonimas sinonimas_de(int pk) {
  Sinonimas s;
  int dir = hashing(pk);
  for (int n = 0; n <= kCodMax; n++) {
    if (n != pk && hashing(n) == dir) s.codigos[s.cantidad++] = n;
  }
  return s;
}

}  // namespace dispersion
