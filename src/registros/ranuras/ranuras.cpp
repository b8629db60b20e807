// The slot-file layer: openings for a menu operation, short locks with a
// bounded wait, positioned slot reads and writes, blocks for passes and chain
// walks, and whole-file writes renamed into place (alone or as a pair). The
// system calls are in ranuras_posix.cpp and ranuras_windows.cpp.
#include "ranuras.h"

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "ranuras_plataforma.h"

namespace {

using plataforma::Cerrojo;
using plataforma::Identidad;
using plataforma::kByteDatos;
using plataforma::kByteOperacion;
using plataforma::Resultado;

// Held shared by a session while it waits for the slots' lock (see
// ranuras_retener); beside the layer's other two bytes, far beyond any data.
constexpr long long kByteEspera = kByteDatos + 2;

// The kinds of stream, and what each is.
enum class Clase { lectura, cambio, nuevo_ranuras, nuevo_texto };

struct Rasgos {
  bool escribe;    // takes writes (a file open for change only inside ranuras_confirmar)
  bool entero;     // written whole under a temporary name
  bool en_orden;   // slots read in order come from read-ahead blocks (under a shared lock)
  bool adelanta;   // a walk's reads fetch blocks and keep them until ranuras_olvidar
};

constexpr Rasgos kRasgos[] = {
    /* lectura */ {false, false, true, false},
    /* cambio */ {true, false, false, true},
    /* nuevo_ranuras */ {true, true, false, false},
    /* nuevo_texto */ {true, true, false, false},
};

const Rasgos &rasgos(Clase c) { return kRasgos[static_cast<int>(c)]; }

// How long the name's identity, once checked, is taken as still true by
// ranuras_vigente where the folder is not watched, in milliseconds: a
// person's prompt gets a check each time, a script's thousands of changes a
// second only one a second.
constexpr long long kVigencia = 1000;

constexpr std::size_t kBloque = 4096;       // the transfer unit of passes and walks
constexpr int kLargoEnPila = 1024;          // a confirmation's slot read again, on the stack up to this
// The longest file name taken, NUL included: the longest path the system
// takes (PATH_MAX, 4096 on Linux), with room for a temporary's suffix.
constexpr std::size_t kLargoNombre = 4096 + 64;

// The waits between two tries of a lock another session holds, in
// milliseconds, as SQLite's busy handler spaces them: short at first, since a
// lock is held for a confirmation or a pass. They add up to 2000.
constexpr int kEsperas[] = {1,   2,   5,   10,  15,  20,  25,  25,  25,  50,  50,  100, 100, 100, 100,
                            100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 72};

constexpr int suma_de_esperas() {
  int suma = 0;
  for (int espera : kEsperas) suma += espera;
  return suma;
}
static_assert(suma_de_esperas() == 2000, "a lock is waited for 2 seconds at most");

// ---------------------------------------------------------------- syncs

// REGISTROS_SINCRONO=no trades safety for speed: no data sync of a
// confirmation, no barrier between the writes of one change, no sync of a
// folder after a rename (a whole file is still flushed before its rename, so
// a name never leads to a half-written file). Asked once per process; a
// plain flag, not a static local, since C programs link no C++ runtime.
int sincrono = -1;  // -1 until asked

bool sincronico() {
  if (sincrono < 0) {
    const char *valor = std::getenv("REGISTROS_SINCRONO");
    sincrono = valor != nullptr && std::strcmp(valor, "no") == 0 ? 0 : 1;
  }
  return sincrono == 1;
}

// The names a rename or a link just gave in the folder of `nombre` are made
// to outlast a power loss. Best effort: the file has its name already, and a
// failure here would not undo that.
void asentar_nombres(const char *nombre) {
  if (sincronico()) plataforma::asentar_carpeta(nombre);
}

// ---------------------------------------------------------------- temporaries

// The names of the temporaries that exist now, for the signal handler, which
// may only use what is ready in static memory.
constexpr int kMaxTemporales = 8;
char temporales[kMaxTemporales][kLargoNombre];
volatile std::sig_atomic_t ocupados[kMaxTemporales];

extern "C" void al_recibir_senal(int senal) {
  for (int i = 0; i < kMaxTemporales; i++)
    if (ocupados[i]) plataforma::borrar(temporales[i]);
  plataforma::terminar_por(senal);
}

bool senales_preparadas = false;

// Creates a new file next to `nombre`, its name in temporal (kLargoNombre
// bytes), and lists it for the signal handler. Gives the stream and the list
// entry, or null.
std::FILE *crear_temporal(const char *nombre, char *temporal, int *entrada) {
  if (!senales_preparadas) plataforma::preparar_senales(al_recibir_senal);
  senales_preparadas = true;
  plataforma::Mascara mascara;
  plataforma::bloquear_senales(&mascara);
  std::FILE *fp = nullptr;
  int libre = -1;
  for (int i = 0; i < kMaxTemporales && libre < 0; i++)
    if (!ocupados[i]) libre = i;
  for (int intento = 0; libre >= 0 && fp == nullptr && intento < 100; intento++) {
    int n = std::snprintf(temporal, kLargoNombre, "%s.nuevo-%d-%d", nombre, plataforma::proceso(), intento);
    if (n < 0 || static_cast<std::size_t>(n) >= kLargoNombre) break;
    Falla falla;
    fp = plataforma::abrir(temporal, true, true, &falla);
    if (fp == nullptr && falla != Falla::en_uso) break;  // anything but a name taken
  }
  if (fp != nullptr) {
    std::memcpy(temporales[libre], temporal, std::strlen(temporal) + 1);
    ocupados[libre] = 1;
    *entrada = libre;
  }
  plataforma::permitir_senales(&mascara);
  return fp;
}

void olvidar_temporal(int entrada) {
  if (entrada < 0) return;
  plataforma::Mascara mascara;
  plataforma::bloquear_senales(&mascara);
  ocupados[entrada] = 0;
  plataforma::permitir_senales(&mascara);
}

// ---------------------------------------------------------------- locks

// The file of the first lock the file system refused to keep, until the
// program asks.
char sin_cerrojos[kLargoNombre];
bool sin_cerrojos_visto = false, sin_cerrojos_dicho = false;

// Sets a lock, trying again in the short steps of kEsperas while another
// session holds a conflicting one. A file system without locks counts as a
// lock set: the program works without, as on a single-user machine.
Falla tomar_esperando(std::FILE *fp, long long byte, Cerrojo tipo, const char *nombre, bool *anunciado) {
  for (int paso = 0;; paso++) {
    switch (plataforma::cerrojo(fp, byte, tipo)) {
      case Resultado::hecho: return Falla::ninguna;
      case Resultado::sin_soporte:
        if (!sin_cerrojos_visto && std::strlen(nombre) < kLargoNombre) {
          std::memcpy(sin_cerrojos, nombre, std::strlen(nombre) + 1);
          sin_cerrojos_visto = true;
        }
        return Falla::ninguna;
      case Resultado::fallo: return Falla::otra;
      case Resultado::ocupado: break;
    }
    if (paso >= static_cast<int>(sizeof kEsperas / sizeof kEsperas[0])) return Falla::en_uso;
    // A session that waits for the slots says so, so a holder of several
    // confirmations (ranuras_retener) lets it in before it takes them again.
    if (byte == kByteDatos && !*anunciado)
      *anunciado = plataforma::cerrojo(fp, kByteEspera, Cerrojo::compartido) == Resultado::hecho;
    plataforma::dormir(kEsperas[paso]);
  }
}

Falla tomar(std::FILE *fp, long long byte, Cerrojo tipo, const char *nombre) {
  bool anunciado = false;
  Falla falla = tomar_esperando(fp, byte, tipo, nombre, &anunciado);
  if (anunciado) plataforma::cerrojo(fp, kByteEspera, Cerrojo::soltar);
  return falla;
}

// ---------------------------------------------------------------- open files

// The state of one open stream. A plain table, not a container: librelativo
// carries this layer into C programs, which link no C++ library.
struct Estado {
  std::FILE *fp;  // null: a free entry
  Clase clase;
  long long tamanio;
  Identidad id;
  bool con_datos;  // the confirmation's lock is held
  bool por_asentar;  // open for change: written since the last data sync
  bool en_lote;      // ranuras_agrupar: a confirmation leaves its last sync to ranuras_asentar
  bool retenido;     // ranuras_retener: the slots' lock is held across confirmations
  long long visto_en;  // open for change: when the name's identity was last checked (plataforma::milisegundos)
  plataforma::Vigia vigia;  // open for change: the watch on its folder's names, where one is kept
  std::FILE *cerrojo;       // open for change: the second opening that holds the slots' lock, or null
  // Bytes desde .. desde + lleno of the file: read ahead (reading, change) or
  // not yet written (written whole); malloc'd.
  char *bloque;
  std::size_t capacidad;
  long long desde;
  std::size_t lleno;
  // Open for change, since the last forgetting: slots read from the file, and
  // whether the last of them brought a block, which served another slot.
  int lecturas;
  bool fue_bloque, sirvio, adelantar;
  char nombre[kLargoNombre];    // the name opened, or the one a file written whole replaces
  char temporal[kLargoNombre];  // written whole: the temporary's name
  int entrada;                  // its place in the signal handler's list
  bool habia;                   // written whole: a file bore the name at the start
  std::FILE *reserva;           // written whole: the replaced file, held locked
  // Reading and change: the file's view (see leer_mapeado), mapa_largo bytes
  // of address space; sin_mapa once the platform gave none.
  const char *mapa;
  long long mapa_largo;
  bool sin_mapa;
};

constexpr int kMaxAbiertos = 32;  // far more than any program holds at once
Estado abiertos[kMaxAbiertos];

// The last stream looked up, since a pass asks for the same one a thousand
// times over.
Estado *ultimo = nullptr;

Estado *estado_de(std::FILE *fp) {
  if (fp == nullptr) return nullptr;
  if (ultimo != nullptr && ultimo->fp == fp) return ultimo;
  for (Estado &e : abiertos)
    if (e.fp == fp) return ultimo = &e;
  return nullptr;
}

Estado *registrar(std::FILE *fp, Clase clase, const char *nombre) {
  for (Estado &e : abiertos) {
    if (e.fp != nullptr) continue;
    e = Estado{};
    e.fp = fp;
    e.clase = clase;
    e.entrada = -1;
    e.adelantar = true;
    std::memcpy(e.nombre, nombre, std::strlen(nombre) + 1);
    return &e;
  }
  return nullptr;
}

void olvidar(Estado *e) {
  plataforma::dejar_de_vigilar(&e->vigia);
  if (e->cerrojo != nullptr) std::fclose(e->cerrojo);
  plataforma::desmapear(e->mapa, e->mapa_largo);
  std::free(e->bloque);
  *e = Estado{};
  ultimo = nullptr;
}

// Whether any stream of this process is open on a file (not written whole).
bool hay_abiertos() {
  for (const Estado &e : abiertos)
    if (e.fp != nullptr && !rasgos(e.clase).entero) return true;
  return false;
}

bool abierto_aqui(const Identidad &id) {
  for (const Estado &e : abiertos)
    if (e.fp != nullptr && !rasgos(e.clase).entero && e.id == id) return true;
  return false;
}

bool escribir_todo(std::FILE *fp, long long desde, const char *origen, std::size_t n) {
  while (n > 0) {
    long long r = plataforma::escribir_en(fp, desde, origen, n);
    if (r <= 0) return false;
    desde += r;
    origen += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

// Writes out the pending bytes of a file written whole: all of them, or, when
// `todo` is false, whole blocks while more than a block stays pending, so a
// slot just appended can still be changed in memory (the reorganisation
// links each record right after appending the next).
bool vaciar(Estado &e, bool todo) {
  std::size_t n = todo ? e.lleno : e.lleno >= 2 * kBloque ? (e.lleno - kBloque) / kBloque * kBloque : 0;
  if (n == 0) return true;
  if (!escribir_todo(e.fp, e.desde, e.bloque, n)) return false;
  std::memmove(e.bloque, e.bloque + n, e.lleno - n);
  e.lleno -= n;
  e.desde += static_cast<long long>(n);
  return true;
}

// Makes room for n bytes in the block; false when memory is short.
bool agrandar(Estado &e, std::size_t n) {
  if (n <= e.capacidad) return true;
  char *nuevo = static_cast<char *>(std::realloc(e.bloque, n));
  if (nuevo == nullptr) return false;
  e.bloque = nuevo;
  e.capacidad = n;
  return true;
}

bool en_bloque(const Estado &e, long long inicio, int largo) {
  return inicio >= e.desde && inicio + largo <= e.desde + static_cast<long long>(e.lleno);
}

// Serves slot [inicio, inicio + largo) of a pass from the read-ahead block,
// reading the next block when the slot continues the pass (or starts one at
// slot 0). False when the slot is not part of the pass (a jump), so it must
// be read by itself.
bool leer_en_orden(Estado &e, long long inicio, int largo, char *destino, bool *bien) {
  long long fin = e.desde + static_cast<long long>(e.lleno);
  if (inicio == 0 && e.desde != 0) {
    e.desde = fin = 0;  // a pass that starts over
    e.lleno = 0;
  }
  if (inicio < e.desde || inicio > fin) return false;
  if (inicio + largo > fin) {
    // Keep the slot's first bytes and read up to the next block boundary at
    // least, so every read but the last moves whole 4096-byte blocks.
    std::size_t guardados = static_cast<std::size_t>(fin - inicio);
    long long hasta = (inicio + largo + static_cast<long long>(kBloque) - 1) / kBloque * kBloque;
    if (hasta > e.tamanio) hasta = e.tamanio;
    std::size_t pedir = hasta > fin ? static_cast<std::size_t>(hasta - fin) : 0;
    *bien = agrandar(e, guardados + pedir);
    if (!*bien) return true;
    std::memmove(e.bloque, e.bloque + (inicio - e.desde), guardados);
    e.desde = inicio;
    e.lleno = guardados;
    if (pedir > 0) {
      long long r = plataforma::leer_en(e.fp, fin, e.bloque + guardados, pedir);
      if (r > 0) e.lleno += static_cast<std::size_t>(r);
    }
    *bien = en_bloque(e, inicio, largo);
    if (!*bien) return true;
  }
  std::memcpy(destino, e.bloque + (inicio - e.desde), static_cast<std::size_t>(largo));
  *bien = true;
  return true;
}

// Forgets what a file open for change read ahead.
void olvidar_bloque(Estado &e) {
  e.lleno = 0;
  e.lecturas = 0;
  e.fue_bloque = e.sirvio = false;
  e.adelantar = true;
}

// A read on a file open for change that is not in memory. The first since the
// forgetting (the slot shown, a chain's home slot) reads the slot alone; the
// later ones, a walk's, read the bytes after it too, up to a block, in one
// call, until a block serves no other slot: synonyms entered one at a time lie
// a home area apart, and copying a block for each cost a fifth of an entry's
// time. The file may have grown since the size was asked (another session's
// append), so the read is tried whatever the kept size says.
int leer_adelantando(Estado &e, long long inicio, int largo, char *destino) {
  if (e.fue_bloque && !e.sirvio) e.adelantar = false;
  bool bloque = e.lecturas > 0 && e.adelantar && static_cast<std::size_t>(largo) < kBloque;
  std::size_t pedir = bloque ? kBloque : static_cast<std::size_t>(largo);
  e.lecturas++;
  e.fue_bloque = bloque;
  e.sirvio = false;
  e.lleno = 0;
  if (!agrandar(e, pedir)) return plataforma::leer_en(e.fp, inicio, destino, static_cast<std::size_t>(largo)) == largo;
  long long r = plataforma::leer_en(e.fp, inicio, e.bloque, pedir);
  if (r < largo) return 0;
  e.desde = inicio;
  e.lleno = static_cast<std::size_t>(r);
  if (inicio + r > e.tamanio) e.tamanio = inicio + r;
  std::memcpy(destino, e.bloque, static_cast<std::size_t>(largo));
  return 1;
}

// The view of a file is taken a mebibyte beyond what it needs, rounded, so a
// file that grows by appends (another session's or this one's) stays inside
// it for a long while without a new mapping.
constexpr long long kHolgura = 1LL << 20;

bool mapear(Estado &e, long long hasta) {
  plataforma::desmapear(e.mapa, e.mapa_largo);
  e.mapa_largo = (hasta + 2 * kHolgura - 1) / kHolgura * kHolgura;
  e.mapa = plataforma::mapear(e.fp, e.mapa_largo);
  if (e.mapa == nullptr) {
    e.mapa_largo = 0;
    e.sin_mapa = true;
  }
  return e.mapa != nullptr;
}

// A read of a file open for reading or for change from its shared view: no
// system call, and always the file as it is now, other sessions' writes
// included, so nothing read before needs forgetting. A pass keeps the size
// it asked under its lock; a slot past the kept size of a file open for
// change is looked for in the size the file has now (another session's
// append). 1 when read, 0 past the end, -1 when the file has no view: it is
// read with the system's reads then. A file cut shorter by hand under the view
// is read with them too, and may then refuse the slot.
int leer_mapeado(Estado &e, long long inicio, int largo, char *destino) {
  if (e.sin_mapa) return -1;
  long long fin = inicio + largo;
  if (fin > e.tamanio && e.clase == Clase::cambio) {
    long long ahora = plataforma::fin_abierto(e.fp);
    if (ahora > e.tamanio) e.tamanio = ahora;
  }
  if (fin > e.tamanio) return 0;
  if (fin > e.mapa_largo && !mapear(e, e.tamanio)) return -1;
  if (plataforma::copiar_de_mapa(destino, e.mapa + inicio, static_cast<std::size_t>(largo))) return 1;
  return plataforma::leer_en(e.fp, inicio, destino, static_cast<std::size_t>(largo)) == largo ? 1 : 0;
}

// Opens `nombre` with the locks of its class and checks that the name still
// leads to the file locked; gives the stream registered, or null.
std::FILE *abrir_bloqueado(const char *nombre, Clase clase, Falla *falla) {
  bool escribir = clase == Clase::cambio;
  for (int intento = 0; intento < 10; intento++) {
    Identidad id, ahora;
    long long tamanio = 0, ahora_tamanio = 0;
    std::FILE *fp = plataforma::abrir(nombre, escribir, false, falla, &id, &tamanio);
    if (fp == nullptr) return nullptr;
    *falla = tomar(fp, kByteOperacion, Cerrojo::compartido, nombre);
    if (*falla == Falla::ninguna && rasgos(clase).en_orden)
      *falla = tomar(fp, kByteDatos, Cerrojo::compartido, nombre);
    if (*falla != Falla::ninguna) {
      std::fclose(fp);
      return nullptr;
    }
    // Watched from before the check on, so no rename after it goes unseen.
    plataforma::Vigia vigia;
    if (clase == Clase::cambio) plataforma::vigilar(nombre, &vigia);
    if (plataforma::identidad_nombre(nombre, &ahora, &ahora_tamanio) && ahora == id) {
      Estado *e = registrar(fp, clase, nombre);
      if (e == nullptr) {
        plataforma::dejar_de_vigilar(&vigia);
        std::fclose(fp);
        *falla = Falla::otra;
        return nullptr;
      }
      e->id = id;
      e->tamanio = ahora_tamanio;  // asked under the lock
      e->vigia = vigia;
      if (clase == Clase::cambio) {
        e->visto_en = plataforma::milisegundos();
        e->cerrojo = plataforma::abrir_para_cerrojo(nombre, id);
      }
      return fp;
    }
    plataforma::dejar_de_vigilar(&vigia);
    std::fclose(fp);  // a new file took the name meanwhile: open that one
  }
  *falla = Falla::en_uso;
  return nullptr;
}

// The data sync of a file open for change that was written since the last
// one; true when there was nothing to sync, or when syncs are off.
bool asentar_cambios(Estado &e) {
  if (!e.por_asentar || !sincronico()) return true;
  if (!plataforma::asentar_datos(e.fp)) return false;
  e.por_asentar = false;
  return true;
}

// Ends a whole-file writing up to its rename, which the caller does: writes
// out and flushes. False when any of it failed.
bool completar(Estado &e) {
  bool bien = e.clase != Clase::nuevo_ranuras || vaciar(e, true);
  if (bien) bien = std::fflush(e.fp) == 0;
  return bien && plataforma::asentar(e.fp);
}

// Gives the temporary its name: over the old file, or, when none was there at
// the start, only while the name is still free.
bool poner_en_su_lugar(Estado &e, Falla *falla) {
  if (e.habia) return plataforma::renombrar(e.temporal, e.nombre);
  int r = plataforma::renombrar_sin_reemplazo(e.temporal, e.nombre);
  if (r == 0 && falla != nullptr) *falla = Falla::ya_existe;
  if (r != 1) return false;
  // The temporary's name goes only once the new one is on the device, so no
  // cut leaves the file with neither.
  asentar_nombres(e.nombre);
  plataforma::borrar(e.temporal);
  return true;
}

// After the temporary's stream is closed: removes the temporary unless it took its name, takes it off the signal
// handler's list and lets the old file go.
void despedir(Estado &e, bool bien) {
  if (!bien) plataforma::borrar(e.temporal);
  olvidar_temporal(e.entrada);
  e.entrada = -1;
  if (e.reserva != nullptr) std::fclose(e.reserva);
  e.reserva = nullptr;
}

// Where the system cannot replace a name this process still holds open, the
// old file is let go before the rename; elsewhere it stays held to the end.
void soltar_reserva_antes(Estado &e) {
  if (e.reserva == nullptr || plataforma::renombra_sobre_abiertos()) return;
  std::fclose(e.reserva);
  e.reserva = nullptr;
}

// A pair's file waiting, complete, for its name: NAME.nuevo beside it (see
// ranuras_terminar_par). False when the name does not fit.
bool nombre_apartado(const char *nombre, char *apartado) {
  int n = std::snprintf(apartado, kLargoNombre, "%s.nuevo", nombre);
  return n > 0 && static_cast<std::size_t>(n) < kLargoNombre;
}

// Moves a pair's complete temporary to NAME.nuevo, and syncs the folder so
// that name is on the device before the next step of the pair.
bool apartar(Estado &e) {
  char apartado[kLargoNombre];
  if (!nombre_apartado(e.nombre, apartado) || !plataforma::renombrar(e.temporal, apartado)) return false;
  std::memcpy(e.temporal, apartado, std::strlen(apartado) + 1);
  asentar_nombres(apartado);
  return true;
}

int terminar(Estado &e, bool escrito, Falla *falla) {
  bool bien = escrito && completar(e);
  // The stream may be using the block as its buffer, and Windows renames no
  // file it has open this way: the stream is closed first.
  bien = std::fclose(e.fp) == 0 && bien;
  soltar_reserva_antes(e);
  if (bien) bien = poner_en_su_lugar(e, falla);
  if (bien) asentar_nombres(e.nombre);
  despedir(e, bien);
  olvidar(&e);
  return bien ? 1 : 0;
}

}  // namespace

std::FILE *ranuras_abrir(const char *nombre, Acceso acceso, Falla *falla) {
  if (std::strlen(nombre) >= kLargoNombre) {
    *falla = Falla::otra;
    return nullptr;
  }
  return abrir_bloqueado(nombre, acceso == Acceso::leer ? Clase::lectura : Clase::cambio, falla);
}

std::FILE *ranuras_nuevo(const char *nombre, Contenido contenido, bool bloquear_destino, Falla *falla) {
  char destino[kLargoNombre];
  if (std::strlen(nombre) >= kLargoNombre || !plataforma::resolver(nombre, destino, kLargoNombre)) {
    *falla = Falla::otra;
    return nullptr;
  }
  // A name that leads to a file held open here (datos.tmp linked to
  // datos2.dat) is replaced itself: its target is being read.
  Identidad id;
  long long tamanio;
  bool propio = hay_abiertos() && plataforma::identidad_nombre(nombre, &id, &tamanio) && abierto_aqui(id);
  if (propio) std::memcpy(destino, nombre, std::strlen(nombre) + 1);
  // The old file: opened for writing, which also tells whether it may be
  // replaced, then held alone when asked; the name must still lead to it.
  std::FILE *reserva = nullptr;
  bool habia = false;
  for (int intento = 0; !habia; intento++) {
    Falla f;
    reserva = plataforma::abrir(destino, true, false, &f, &id, &tamanio);
    if (reserva == nullptr && f == Falla::ausente) break;
    if (reserva == nullptr || intento == 10) {
      if (reserva != nullptr) std::fclose(reserva);
      *falla = reserva == nullptr ? f : Falla::en_uso;
      return nullptr;
    }
    f = bloquear_destino && !propio ? tomar(reserva, kByteOperacion, Cerrojo::exclusivo, destino) : Falla::ninguna;
    if (f != Falla::ninguna) {
      std::fclose(reserva);
      *falla = f;
      return nullptr;
    }
    Identidad ahora;
    long long ahora_tamanio;
    habia = !bloquear_destino || propio ||
            (plataforma::identidad_nombre(destino, &ahora, &ahora_tamanio) && ahora == id);
    if (!habia) std::fclose(reserva);  // a new file took the name meanwhile: hold that one
  }
  char temporal[kLargoNombre];
  int entrada = -1;
  std::FILE *fp = crear_temporal(destino, temporal, &entrada);
  Clase clase = contenido == Contenido::ranuras ? Clase::nuevo_ranuras : Clase::nuevo_texto;
  Estado *e = fp == nullptr ? nullptr : registrar(fp, clase, destino);
  // Lines written through the stream gather in the block, lent to the stream
  // as its buffer (it stays until the stream is closed, in the ending).
  bool bien = e != nullptr && (clase == Clase::nuevo_ranuras || agrandar(*e, kBloque));
  if (!bien) {
    if (fp != nullptr) {
      std::fclose(fp);
      plataforma::borrar(temporal);
      olvidar_temporal(entrada);
    }
    if (e != nullptr) olvidar(e);
    if (reserva != nullptr) std::fclose(reserva);
    *falla = Falla::otra;
    return nullptr;
  }
  if (clase == Clase::nuevo_texto) std::setvbuf(fp, e->bloque, _IOFBF, kBloque);
  if (reserva != nullptr) plataforma::copiar_atributos(reserva, fp);
  if (reserva != nullptr && !bloquear_destino) {
    std::fclose(reserva);
    reserva = nullptr;
  }
  std::memcpy(e->temporal, temporal, std::strlen(temporal) + 1);
  e->entrada = entrada;
  e->habia = habia;
  e->reserva = reserva;
  *falla = Falla::ninguna;
  return fp;
}

Falla ranuras_libre(const char *nombre) {
  if (std::strlen(nombre) >= kLargoNombre) return Falla::ninguna;
  Falla falla;
  std::FILE *fp = plataforma::abrir(nombre, true, false, &falla);
  if (fp == nullptr) return Falla::ninguna;
  falla = tomar(fp, kByteOperacion, Cerrojo::exclusivo, nombre);
  std::fclose(fp);  // the lock goes with the descriptor
  return falla == Falla::en_uso ? Falla::en_uso : Falla::ninguna;
}

int ranuras_leer(std::FILE *fp, long long pos, int largo, char *destino) {
  Estado *e = estado_de(fp);
  if (e == nullptr || pos < 0 || largo <= 0) return 0;
  long long inicio = pos * largo;
  // The common case of a pass or a walk: the slot is in the block already.
  if (e->clase != Clase::nuevo_ranuras && e->clase != Clase::nuevo_texto && en_bloque(*e, inicio, largo)) {
    std::memcpy(destino, e->bloque + (inicio - e->desde), static_cast<std::size_t>(largo));
    e->sirvio = true;
    return 1;
  }
  const Rasgos &r = rasgos(e->clase);
  if (!r.entero) {
    int hecho = leer_mapeado(*e, inicio, largo, destino);
    if (hecho >= 0) return hecho;
  }
  if (r.adelanta) return leer_adelantando(*e, inicio, largo, destino);
  if (inicio + largo > e->tamanio) return 0;
  if (r.entero && !vaciar(*e, true)) return 0;
  if (r.en_orden) {
    bool bien = false;
    if (leer_en_orden(*e, inicio, largo, destino, &bien)) return bien ? 1 : 0;
  }
  return plataforma::leer_en(fp, inicio, destino, static_cast<std::size_t>(largo)) == largo ? 1 : 0;
}

namespace {

// A slot's write on a file written whole, or on one open for change under
// the confirmation's lock.
int grabar_en(Estado *e, long long pos, int largo, const char *origen) {
  std::FILE *fp = e->fp;
  long long inicio = pos * largo;
  auto n = static_cast<std::size_t>(largo);
  long long fin = e->desde + static_cast<long long>(e->lleno);
  if (e->clase == Clase::nuevo_ranuras) {
    if (en_bloque(*e, inicio, largo)) {
      std::memcpy(e->bloque + (inicio - e->desde), origen, n);
      return 1;
    }
    if (inicio == fin) {
      std::size_t hace_falta = e->lleno + n > 3 * kBloque ? e->lleno + n : 3 * kBloque;
      if (!agrandar(*e, hace_falta)) return 0;
      std::memcpy(e->bloque + e->lleno, origen, n);
      e->lleno += n;
      if (inicio + largo > e->tamanio) e->tamanio = inicio + largo;
      return vaciar(*e, false) ? 1 : 0;
    }
    // Elsewhere the slot is written by itself; only one that overlaps the
    // block sends the block out first, so no later flush undoes it.
    bool solapa = inicio < fin && inicio + largo > e->desde;
    if (solapa && !vaciar(*e, true)) return 0;
    if (solapa) e->desde = inicio + largo;
  }
  if (plataforma::escribir_en(fp, inicio, origen, n) != largo) return 0;
  if (inicio + largo > e->tamanio) e->tamanio = inicio + largo;
  if (e->clase == Clase::cambio) e->por_asentar = true;
  // What was read ahead stays true of the bytes this write changed.
  if (e->clase == Clase::cambio && inicio < fin && inicio + largo > e->desde) {
    long long a = inicio > e->desde ? inicio : e->desde;
    long long b = inicio + largo < fin ? inicio + largo : fin;
    std::memcpy(e->bloque + (a - e->desde), origen + (a - inicio), static_cast<std::size_t>(b - a));
  }
  return 1;
}

// Where a file open for change holds its slots' lock: on a second opening of
// its own where there is one, which is then let go whole.
std::FILE *del_cerrojo(Estado &e) { return e.cerrojo != nullptr ? e.cerrojo : e.fp; }

void soltar_cerrojo(Estado &e) {
  if (e.cerrojo == nullptr || plataforma::soltar_todos(e.cerrojo) != Resultado::hecho)
    plataforma::cerrojo(del_cerrojo(e), kByteDatos, Cerrojo::soltar);
}

// Asks the name whether it still leads to the open file, and its size. Once
// it leads elsewhere, the folder's watch is given up: a later quiet folder
// must not make the old file look right again, so every later check asks.
bool nombre_sigue(Estado &e, long long *tamanio) {
  Identidad ahora;
  bool mismo = plataforma::identidad_nombre(e.nombre, &ahora, tamanio) && ahora == e.id;
  e.visto_en = plataforma::milisegundos();
  if (!mismo) plataforma::dejar_de_vigilar(&e.vigia);
  return mismo;
}

// Whether the name still leads to the open file, and its size now. A watched
// folder where no name changed since the last look answers without asking
// the name; otherwise the name is asked.
bool sigue_igual(Estado &e, long long *tamanio) {
  if (plataforma::sin_cambios(&e.vigia)) {
    *tamanio = plataforma::fin_abierto(e.fp);
    if (*tamanio >= 0) return true;
  }
  return nombre_sigue(e, tamanio);
}

// Takes the slots' lock alone for a confirmation, checks that the name still
// leads to the open file, asks its size again and forgets what was read
// ahead. Falla::ninguna when held.
Falla bloquear(Estado &e) {
  Falla falla = tomar(del_cerrojo(e), kByteDatos, Cerrojo::exclusivo, e.nombre);
  if (falla != Falla::ninguna) return falla;
  long long tamanio = 0;
  if (!sigue_igual(e, &tamanio)) {
    soltar_cerrojo(e);
    return Falla::cambiado;  // replaced by hand: nothing must go into the old file
  }
  e.con_datos = true;
  e.tamanio = tamanio;
  olvidar_bloque(e);
  return Falla::ninguna;
}

// Lets a session that waits for the slots go first: a holder of several
// confirmations may just have let them go, and would otherwise take them
// again before that session's next try. A waiter tries again at most 100 ms
// after its last try, so it is let in by then; past that, whoever still
// says it waits (a program that locks the whole file) is not waited for.
void ceder(Estado &e) {
  int esperado = 0;
  for (int paso = 0; esperado < 150; paso++) {
    Resultado r = plataforma::cerrojo(e.fp, kByteEspera, Cerrojo::exclusivo);
    if (r == Resultado::hecho) plataforma::cerrojo(e.fp, kByteEspera, Cerrojo::soltar);
    if (r != Resultado::ocupado) return;
    plataforma::dormir(kEsperas[paso]);
    esperado += kEsperas[paso];
  }
}

void soltar(Estado &e) {
  e.con_datos = false;
  olvidar_bloque(e);
  soltar_cerrojo(e);
}

// Reads every slot shown again, under the lock, in the order given; the
// result of the first that is not as shown, or escrito when all are.
Confirmacion comparar(Estado &e, int largo, const Visto *vistos, int nvistos, char *ahora) {
  for (int i = 0; i < nvistos; i++) {
    const Visto &v = vistos[i];
    if (v.bytes == nullptr) {
      if (e.tamanio / largo != v.pos) return {Confirmado::cambiado, v.pos};
      continue;
    }
    long long inicio = v.pos * largo;
    int mapeado = leer_mapeado(e, inicio, largo, ahora);
    if (mapeado == 1) {
      // read from the file's mapping, as it is now
    } else if (mapeado == 0) {
      return {Confirmado::cambiado, v.pos};  // cut off meanwhile
    } else if (en_bloque(e, inicio, largo)) {
      std::memcpy(ahora, e.bloque + (inicio - e.desde), static_cast<std::size_t>(largo));
      e.sirvio = true;
    } else if (!leer_adelantando(e, inicio, largo, ahora)) {
      // A slot shown that the file no longer holds whole was cut off meanwhile.
      return {inicio + largo > e.tamanio ? Confirmado::cambiado : Confirmado::sin_leer, v.pos};
    }
    if (std::memcmp(ahora, v.bytes, static_cast<std::size_t>(largo)) != 0) return {Confirmado::cambiado, v.pos};
  }
  return {Confirmado::escrito, -1};
}

// Makes the writes in their order. On a failure, what the confirmation
// appended is cut off, so the file keeps its old size and no partial slot.
// A write that must come after the ones before it on the disk gets a data
// sync first (the barrier); the last write is synced before the lock is let
// go, so the change is on the device before the program says it is done and
// before another session can build on it (unless the stream is grouped: the
// import syncs once before its summary; or the lock is held across
// confirmations: ranuras_liberar syncs before it lets the lock go).
Confirmacion escribir(Estado &e, int largo, const Escritura *escrituras, int nescrituras) {
  const long long antes = e.tamanio;
  bool crece = false;
  for (int i = 0; i < nescrituras; i++) {
    const Escritura &w = escrituras[i];
    if (i > 0 && w.tras_anteriores && !asentar_cambios(e)) return {Confirmado::sin_asentar, escrituras[i - 1].pos};
    crece = crece || (w.pos + 1) * largo > antes;
    if (!grabar_en(&e, w.pos, largo, w.bytes)) {
      if (crece && plataforma::recortar(e.fp, antes)) e.tamanio = antes;
      return {Confirmado::sin_grabar, w.pos};
    }
  }
  if (nescrituras > 0 && !e.en_lote && !e.retenido && !asentar_cambios(e))
    return {Confirmado::sin_asentar, escrituras[nescrituras - 1].pos};
  return {Confirmado::escrito, -1};
}

}  // namespace

int ranuras_grabar(std::FILE *fp, long long pos, int largo, const char *origen) {
  Estado *e = estado_de(fp);
  if (e == nullptr || !rasgos(e->clase).entero || pos < 0 || largo <= 0) return 0;
  return grabar_en(e, pos, largo, origen);
}

Confirmacion ranuras_confirmar(std::FILE *fp, int largo, const Visto *vistos, int nvistos,
                               const Escritura *escrituras, int nescrituras) {
  Estado *e = estado_de(fp);
  bool bien = e != nullptr && e->clase == Clase::cambio && (!e->con_datos || e->retenido) && largo > 0 && nvistos >= 0 &&
              nescrituras >= 0 && (nvistos == 0 || vistos != nullptr) && (nescrituras == 0 || escrituras != nullptr);
  for (int i = 0; bien && i < nvistos; i++) bien = vistos[i].pos >= 0;
  for (int i = 0; bien && i < nescrituras; i++) bien = escrituras[i].pos >= 0 && escrituras[i].bytes != nullptr;
  // A slot read again goes on the stack when it fits (every program's does):
  // no allocation per confirmation.
  char en_pila[kLargoEnPila];
  const bool cabe = largo <= kLargoEnPila;
  char *ahora = !bien || nvistos == 0 ? nullptr
                : cabe                ? en_pila
                                      : static_cast<char *>(std::malloc(static_cast<std::size_t>(largo)));
  if (!bien || (nvistos > 0 && ahora == nullptr)) return {Confirmado::invalido, -1};
  Confirmacion c{Confirmado::escrito, -1};
  // Held by ranuras_retener: the lock is taken and the name checked already.
  const bool retenido = e->retenido;
  switch (retenido ? Falla::ninguna : bloquear(*e)) {
    case Falla::ninguna:
      c = comparar(*e, largo, vistos, nvistos, ahora);
      if (c.resultado == Confirmado::escrito) c = escribir(*e, largo, escrituras, nescrituras);
      if (retenido)
        olvidar_bloque(*e);  // as soltar does: the next change reads its slots again
      else
        soltar(*e);
      break;
    case Falla::en_uso: c = {Confirmado::ocupado, -1}; break;
    case Falla::cambiado: c = {Confirmado::reemplazado, -1}; break;
    default: c = {Confirmado::invalido, -1}; break;
  }
  if (!cabe) std::free(ahora);
  return c;
}

Falla ranuras_retener(std::FILE *fp) {
  Estado *e = estado_de(fp);
  if (e == nullptr || e->clase != Clase::cambio || e->con_datos) return Falla::otra;
  ceder(*e);
  Falla falla = bloquear(*e);
  if (falla == Falla::ninguna) e->retenido = true;
  return falla;
}

int ranuras_liberar(std::FILE *fp) {
  Estado *e = estado_de(fp);
  if (e == nullptr || !e->retenido) return 0;
  bool asentado = e->en_lote || asentar_cambios(*e);
  e->retenido = false;
  soltar(*e);
  return asentado ? 1 : 0;
}

Falla ranuras_vigente(std::FILE *fp) {
  Estado *e = estado_de(fp);
  if (e == nullptr || e->clase != Clase::cambio) return Falla::otra;
  // A watched folder tells at once, and costs nothing while quiet.
  if (plataforma::sin_cambios(&e->vigia)) return Falla::ninguna;
  if (e->vigia.fd < 0 && plataforma::milisegundos() - e->visto_en < kVigencia) return Falla::ninguna;
  long long tamanio = 0;
  return nombre_sigue(*e, &tamanio) ? Falla::ninguna : Falla::cambiado;
}

void ranuras_olvidar(std::FILE *fp) {
  Estado *e = estado_de(fp);
  if (e != nullptr && e->clase == Clase::cambio) olvidar_bloque(*e);
}

int ranuras_asentar(std::FILE *fp) {
  Estado *e = estado_de(fp);
  if (e == nullptr) return 0;
  return e->clase != Clase::cambio || asentar_cambios(*e) ? 1 : 0;
}

void ranuras_agrupar(std::FILE *fp) {
  Estado *e = estado_de(fp);
  if (e != nullptr && e->clase == Clase::cambio) e->en_lote = true;
}

long long ranuras_tamanio(std::FILE *fp) {
  Estado *e = estado_de(fp);
  return e == nullptr ? -1 : e->tamanio;
}

const char *ranuras_sin_cerrojos() {
  if (!sin_cerrojos_visto || sin_cerrojos_dicho) return nullptr;
  sin_cerrojos_dicho = true;
  return sin_cerrojos;
}

int ranuras_cerrar(std::FILE *fp) {
  Estado *e = estado_de(fp);
  if (e == nullptr) return 0;
  if (rasgos(e->clase).entero) return terminar(*e, false, nullptr);
  bool asentado = asentar_cambios(*e);  // writes left unsynced (outside a confirmation, or grouped)
  if (e->retenido) soltar_cerrojo(*e);
  olvidar(e);
  return std::fclose(fp) == 0 && asentado ? 1 : 0;  // the locks go with the descriptor
}

int ranuras_terminar(std::FILE *fp, bool escrito, Falla *falla) {
  Estado *e = estado_de(fp);
  if (e == nullptr) return 0;
  if (!rasgos(e->clase).entero) {
    bool asentado = asentar_cambios(*e);
    olvidar(e);
    return std::fclose(fp) == 0 && escrito && asentado ? 1 : 0;
  }
  return terminar(*e, escrito, falla);
}

int ranuras_terminar_par(std::FILE *primero, std::FILE *segundo, bool escrito, Falla *falla, int *fallido) {
  Estado *a = estado_de(primero), *b = estado_de(segundo);
  if (a == nullptr || b == nullptr || a == b || !rasgos(a->clase).entero || !rasgos(b->clase).entero) {
    if (a != nullptr && rasgos(a->clase).entero) terminar(*a, false, nullptr);
    if (b != nullptr && b != a && rasgos(b->clase).entero) terminar(*b, false, nullptr);
    return 0;
  }
  bool bien_a = escrito && completar(*a);
  bool bien_b = bien_a && completar(*b);
  bien_a = std::fclose(a->fp) == 0 && bien_a;
  bien_b = std::fclose(b->fp) == 0 && bien_b;
  if (fallido != nullptr) *fallido = !escrito ? 0 : !bien_a ? 1 : !bien_b ? 2 : 0;
  bool bien = bien_a && bien_b;
  soltar_reserva_antes(*a);
  soltar_reserva_antes(*b);
  // A name that was free at the start and is taken now stops both before
  // anything is renamed; between the renames no signal can end the program.
  Identidad id;
  long long tamanio;
  Estado *par[] = {a, b};
  for (Estado *e : par)
    if (bien && !e->habia && plataforma::identidad_nombre(e->nombre, &id, &tamanio)) {
      bien = false;
      if (falla != nullptr) *falla = Falla::ya_existe;
    }
  // Against a power cut the pair changes in four renames, each on the
  // device (its folder synced) before the next: the second's temporary
  // becomes SEGUNDO.nuevo, then the first's PRIMERO.nuevo, which decides the
  // pair; then the second takes its name, and the first last. A crash before
  // PRIMERO.nuevo leaves both old files (the next ranuras_reanudar_par
  // removes SEGUNDO.nuevo); one after it is finished by that call.
  plataforma::Mascara mascara;
  plataforma::bloquear_senales(&mascara);
  if (bien) bien = apartar(*b) && apartar(*a);
  bool segundo_bien = bien && poner_en_su_lugar(*b, falla);
  if (segundo_bien) asentar_nombres(b->nombre);
  // Should the first fail after the second took its name, PRIMERO.nuevo
  // stays for ranuras_reanudar_par: the second cannot be taken back. Only a
  // rename in a writable folder is left to fail here, after both files were
  // complete on the disk.
  bool primero_bien = segundo_bien && poner_en_su_lugar(*a, falla);
  if (primero_bien) asentar_nombres(a->nombre);
  despedir(*a, segundo_bien);
  if (bien && !segundo_bien) asentar_nombres(a->nombre);  // PRIMERO.nuevo is gone for good before SEGUNDO.nuevo
  despedir(*b, segundo_bien);
  olvidar(a);
  olvidar(b);
  plataforma::permitir_senales(&mascara);
  return primero_bien ? 1 : 0;
}

Reanudado ranuras_reanudar_par(const char *primero, const char *segundo) {
  char destino_a[kLargoNombre], destino_b[kLargoNombre], apartado_a[kLargoNombre], apartado_b[kLargoNombre];
  if (std::strlen(primero) >= kLargoNombre || std::strlen(segundo) >= kLargoNombre ||
      !plataforma::resolver(primero, destino_a, kLargoNombre) || !plataforma::resolver(segundo, destino_b, kLargoNombre) ||
      !nombre_apartado(destino_a, apartado_a) || !nombre_apartado(destino_b, apartado_b))
    return Reanudado::nada;
  Identidad id;
  long long tamanio;
  if (!plataforma::identidad_nombre(apartado_a, &id, &tamanio) && !plataforma::identidad_nombre(apartado_b, &id, &tamanio))
    return Reanudado::nada;
  // A session ending a pair holds the old first file alone until its last
  // rename: while anyone holds it, nothing is touched. With no first file
  // (the pair's first writing) there is nothing to hold.
  Falla falla;
  std::FILE *viejo = plataforma::abrir(destino_a, true, false, &falla);
  if (viejo == nullptr && falla != Falla::ausente) return Reanudado::nada;
  if (viejo != nullptr && plataforma::cerrojo(viejo, kByteOperacion, Cerrojo::exclusivo) == Resultado::ocupado) {
    std::fclose(viejo);
    return Reanudado::nada;
  }
  Reanudado r;
  if (plataforma::identidad_nombre(apartado_a, &id, &tamanio)) {
    bool bien = !plataforma::identidad_nombre(apartado_b, &id, &tamanio) || plataforma::renombrar(apartado_b, destino_b);
    if (bien) asentar_nombres(destino_b);
    bien = bien && plataforma::renombrar(apartado_a, destino_a);
    if (bien) asentar_nombres(destino_a);
    r = bien ? Reanudado::completado : Reanudado::fallo;
  } else if (plataforma::identidad_nombre(apartado_b, &id, &tamanio)) {
    plataforma::borrar(apartado_b);
    asentar_nombres(apartado_b);
    r = Reanudado::deshecho;
  } else {
    r = Reanudado::nada;  // another session finished it meanwhile
  }
  if (viejo != nullptr) std::fclose(viejo);
  return r;
}
