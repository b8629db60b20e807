// The slot-file layer: locked openings, positioned slot reads and writes,
// block transfers for sequential passes, and whole-file writes renamed into
// place. The platform calls (POSIX or Windows) are gathered at the top.
#include "ranuras.h"

#include <csignal>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
static_assert(sizeof(off_t) == 8, "slot offsets need a 64-bit off_t (_FILE_OFFSET_BITS=64)");
#endif

namespace {

constexpr std::size_t kBloque = 4096;  // the transfer unit of sequential passes
constexpr std::size_t kLargoNombre = 1024;  // the longest file name taken, NUL included

// What tells two names of one file apart from two files.
struct Identidad {
  unsigned long long dispositivo = 0;
  unsigned long long nodo = 0;
  bool operator==(const Identidad &o) const { return dispositivo == o.dispositivo && nodo == o.nodo; }
};

// ---------------------------------------------------------------- platform

#ifdef _WIN32

HANDLE manejador(std::FILE *fp) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(fp))); }

// Reads up to n bytes at offset desde: the count read, or -1.
long long leer_en(std::FILE *fp, long long desde, char *destino, std::size_t n) {
  OVERLAPPED ov{};
  ov.Offset = static_cast<DWORD>(desde & 0xffffffffULL);
  ov.OffsetHigh = static_cast<DWORD>(static_cast<unsigned long long>(desde) >> 32);
  DWORD leidos = 0;
  if (!ReadFile(manejador(fp), destino, static_cast<DWORD>(n), &leidos, &ov))
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  return leidos;
}

long long escribir_en(std::FILE *fp, long long desde, const char *origen, std::size_t n) {
  OVERLAPPED ov{};
  ov.Offset = static_cast<DWORD>(desde & 0xffffffffULL);
  ov.OffsetHigh = static_cast<DWORD>(static_cast<unsigned long long>(desde) >> 32);
  DWORD escritos = 0;
  if (!WriteFile(manejador(fp), origen, static_cast<DWORD>(n), &escritos, &ov)) return -1;
  return escritos;
}

// Windows locks are mandatory over their range, so the lock covers one byte
// far beyond any data, which no read or write ever touches.
Falla bloquear(std::FILE *fp, bool exclusivo) {
  OVERLAPPED ov{};
  ov.Offset = 0;
  ov.OffsetHigh = 0x7fffff00;
  DWORD banderas = LOCKFILE_FAIL_IMMEDIATELY | (exclusivo ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  if (LockFileEx(manejador(fp), banderas, 0, 1, 0, &ov)) return Falla::ninguna;
  DWORD e = GetLastError();
  return e == ERROR_LOCK_VIOLATION || e == ERROR_SHARING_VIOLATION || e == ERROR_IO_PENDING ? Falla::en_uso
                                                                                          : Falla::otra;
}

bool identidad_de(HANDLE h, Identidad *id, long long *tamanio) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return false;
  id->dispositivo = info.dwVolumeSerialNumber;
  id->nodo = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  *tamanio = static_cast<long long>((static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  return true;
}

// The file's identity and size, with one call.
bool identidad(std::FILE *fp, Identidad *id, long long *tamanio) { return identidad_de(manejador(fp), id, tamanio); }

// The identity of what the name leads to now; false when it leads nowhere.
bool identidad_nombre(const char *nombre, Identidad *id) {
  HANDLE h = CreateFileA(nombre, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  long long tamanio;
  bool bien = identidad_de(h, id, &tamanio);
  CloseHandle(h);
  return bien;
}

// Every handle allows deleting and renaming, so that a file this process has
// open never stands in the way of a copy renamed over it by another.
std::FILE *abrir_nativo(const char *nombre, bool escribir, bool nuevo, Falla *falla) {
  DWORD acceso = GENERIC_READ | (escribir ? GENERIC_WRITE : 0);
  HANDLE h = CreateFileA(nombre, acceso, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         nuevo ? CREATE_NEW : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    DWORD atributos = GetFileAttributesA(nombre);
    bool carpeta = atributos != INVALID_FILE_ATTRIBUTES && (atributos & FILE_ATTRIBUTE_DIRECTORY) != 0;
    *falla = e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? Falla::ausente
             : e == ERROR_FILE_EXISTS           ? Falla::en_uso
             : carpeta                          ? Falla::no_regular
                                                : Falla::otra;
    return nullptr;
  }
  // A file this call created is removed again when the opening fails.
  auto fallar = [&](Falla f, int fd) -> std::FILE * {
    if (fd >= 0)
      _close(fd);
    else
      CloseHandle(h);
    if (nuevo) DeleteFileA(nombre);
    *falla = f;
    return nullptr;
  };
  if (GetFileType(h) != FILE_TYPE_DISK) return fallar(Falla::no_regular, -1);
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY | (escribir ? 0 : _O_RDONLY));
  if (fd < 0) return fallar(Falla::otra, -1);
  std::FILE *fp = _fdopen(fd, escribir ? "r+b" : "rb");
  if (fp == nullptr) return fallar(Falla::otra, fd);
  *falla = Falla::ninguna;
  return fp;
}

bool asentar_nativo(std::FILE *fp) { return FlushFileBuffers(manejador(fp)) != 0; }

int proceso() { return _getpid(); }

// A name whose file is open (here or elsewhere, always with FILE_SHARE_DELETE)
// cannot be replaced at once on every Windows: the old file is renamed aside
// first, which an open file allows, then the copy takes the name and the old
// name is deleted (for good once its last handle closes). Should the copy not
// take the name, the old file is put back.
bool renombrar(const char *desde, const char *hacia) {
  if (MoveFileExA(desde, hacia, MOVEFILE_REPLACE_EXISTING)) return true;
  char aparte[kLargoNombre + 32];
  int n = std::snprintf(aparte, sizeof aparte, "%s.viejo-%d", hacia, proceso());
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof aparte) return false;
  if (!MoveFileExA(hacia, aparte, MOVEFILE_REPLACE_EXISTING)) return false;
  if (!MoveFileExA(desde, hacia, 0)) {
    MoveFileExA(aparte, hacia, 0);
    return false;
  }
  DeleteFileA(aparte);
  return true;
}

#else

long long leer_en(std::FILE *fp, long long desde, char *destino, std::size_t n) {
  ssize_t r;
  do {
    r = pread(fileno(fp), destino, n, static_cast<off_t>(desde));
  } while (r < 0 && errno == EINTR);
  return r;
}

long long escribir_en(std::FILE *fp, long long desde, const char *origen, std::size_t n) {
  ssize_t r;
  do {
    r = pwrite(fileno(fp), origen, n, static_cast<off_t>(desde));
  } while (r < 0 && errno == EINTR);
  return r;
}

// Whole-file locks of the open file description, which stay with this opening
// alone; where the system lacks them, per-process record locks (which vanish
// when any descriptor of the file in the process closes).
Falla bloquear(std::FILE *fp, bool exclusivo) {
  struct flock cerrojo;
  std::memset(&cerrojo, 0, sizeof cerrojo);
  cerrojo.l_type = exclusivo ? F_WRLCK : F_RDLCK;
  cerrojo.l_whence = SEEK_SET;
  cerrojo.l_start = 0;
  cerrojo.l_len = 0;
  int r = -1;
#ifdef F_OFD_SETLK
  r = fcntl(fileno(fp), F_OFD_SETLK, &cerrojo);
  if (r != 0 && errno == EINVAL)
#endif
    r = fcntl(fileno(fp), F_SETLK, &cerrojo);
  if (r == 0) return Falla::ninguna;
  return errno == EAGAIN || errno == EACCES ? Falla::en_uso : Falla::otra;
}

// The file's identity and size, with one call.
bool identidad(std::FILE *fp, Identidad *id, long long *tamanio) {
  struct stat datos;
  if (fstat(fileno(fp), &datos) != 0) return false;
  id->dispositivo = static_cast<unsigned long long>(datos.st_dev);
  id->nodo = static_cast<unsigned long long>(datos.st_ino);
  *tamanio = static_cast<long long>(datos.st_size);
  return true;
}

bool identidad_nombre(const char *nombre, Identidad *id) {
  struct stat datos;
  if (stat(nombre, &datos) != 0) return false;
  id->dispositivo = static_cast<unsigned long long>(datos.st_dev);
  id->nodo = static_cast<unsigned long long>(datos.st_ino);
  return true;
}

// O_NONBLOCK keeps a FIFO from blocking the opening; it is cleared at once,
// and anything but a regular file is refused.
std::FILE *abrir_nativo(const char *nombre, bool escribir, bool nuevo, Falla *falla) {
  int banderas = (escribir ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC | (nuevo ? O_CREAT | O_EXCL : 0);
  int fd = open(nombre, banderas, 0666);
  if (fd < 0) {
    *falla = errno == ENOENT ? Falla::ausente : errno == EEXIST ? Falla::en_uso : Falla::otra;
    return nullptr;
  }
  // A file this call created is removed again when the opening fails.
  auto fallar = [&](Falla f) -> std::FILE * {
    close(fd);
    if (nuevo) unlink(nombre);
    *falla = f;
    return nullptr;
  };
  struct stat datos;
  if (fstat(fd, &datos) != 0) return fallar(Falla::otra);
  if (!S_ISREG(datos.st_mode)) return fallar(Falla::no_regular);
  int actuales = fcntl(fd, F_GETFL);
  if (actuales == -1 || fcntl(fd, F_SETFL, actuales & ~O_NONBLOCK) != 0) return fallar(Falla::otra);
  std::FILE *fp = fdopen(fd, escribir ? "r+b" : "rb");
  if (fp == nullptr) return fallar(Falla::otra);
  *falla = Falla::ninguna;
  return fp;
}

bool asentar_nativo(std::FILE *fp) { return fsync(fileno(fp)) == 0; }

bool renombrar(const char *desde, const char *hacia) { return std::rename(desde, hacia) == 0; }

int proceso() { return static_cast<int>(getpid()); }

#endif

// ---------------------------------------------------------------- temporaries

// The names of the temporaries that exist now, for the signal handler, which
// may only use what is ready in static memory.
constexpr int kMaxTemporales = 8;
char temporales[kMaxTemporales][kLargoNombre];
volatile std::sig_atomic_t ocupados[kMaxTemporales];

extern "C" void al_recibir_senal(int senal) {
  for (int i = 0; i < kMaxTemporales; i++) {
#ifdef _WIN32
    if (ocupados[i]) std::remove(temporales[i]);
#else
    if (ocupados[i]) unlink(temporales[i]);  // unlink, unlike remove, is safe in a handler
#endif
  }
  std::signal(senal, SIG_DFL);
  std::raise(senal);
}

// The handler is set once, for the signals that would otherwise end the
// program; one the program was started with ignored stays ignored.
bool senales_preparadas = false;

void preparar_senales() {
  if (senales_preparadas) return;
  senales_preparadas = true;
  const int senales[] = {SIGINT, SIGTERM};
  for (int senal : senales) {
#ifdef _WIN32
    auto anterior = std::signal(senal, al_recibir_senal);
    if (anterior == SIG_IGN) std::signal(senal, SIG_IGN);
#else
    struct sigaction accion, anterior;
    std::memset(&accion, 0, sizeof accion);
    accion.sa_handler = al_recibir_senal;
    sigemptyset(&accion.sa_mask);
    if (sigaction(senal, nullptr, &anterior) == 0 && anterior.sa_handler != SIG_IGN)
      sigaction(senal, &accion, nullptr);
#endif
  }
}

// Keeps the signals that remove temporaries away while the list changes;
// permitir_senales gives back the mask bloquear_senales saved.
#ifdef _WIN32
struct Mascara {};
void bloquear_senales(Mascara *) {}
void permitir_senales(const Mascara *) {}
#else
struct Mascara {
  sigset_t anterior;
};
void bloquear_senales(Mascara *m) {
  sigset_t conjunto;
  sigemptyset(&conjunto);
  sigaddset(&conjunto, SIGINT);
  sigaddset(&conjunto, SIGTERM);
  sigprocmask(SIG_BLOCK, &conjunto, &m->anterior);
}
void permitir_senales(const Mascara *m) { sigprocmask(SIG_SETMASK, &m->anterior, nullptr); }
#endif

// Creates a new file next to `nombre`, its name in temporal (kLargoNombre
// bytes), and lists it for the signal handler. Gives the stream and the list
// entry, or null.
std::FILE *crear_temporal(const char *nombre, char *temporal, int *entrada) {
  preparar_senales();
  Mascara mascara;
  bloquear_senales(&mascara);
  std::FILE *fp = nullptr;
  int libre = -1;
  for (int i = 0; i < kMaxTemporales && libre < 0; i++)
    if (!ocupados[i]) libre = i;
  for (int intento = 0; libre >= 0 && fp == nullptr && intento < 100; intento++) {
    int n = std::snprintf(temporal, kLargoNombre, "%s.nuevo-%d-%d", nombre, proceso(), intento);
    if (n < 0 || static_cast<std::size_t>(n) >= kLargoNombre) break;
    Falla falla;
    fp = abrir_nativo(temporal, true, true, &falla);
    if (fp == nullptr && falla != Falla::en_uso) break;  // anything but a name taken
  }
  if (fp != nullptr) {
    std::memcpy(temporales[libre], temporal, std::strlen(temporal) + 1);
    ocupados[libre] = 1;
    *entrada = libre;
  }
  permitir_senales(&mascara);
  return fp;
}

void olvidar_temporal(int entrada) {
  Mascara mascara;
  bloquear_senales(&mascara);
  ocupados[entrada] = 0;
  permitir_senales(&mascara);
}

// ---------------------------------------------------------------- open files

// The state of one open stream. A plain table, not a container: librelativo
// carries this layer into C programs, which link no C++ library.
struct Estado {
  std::FILE *fp;            // null: a free entry
  bool escribir;            // open for change, or written whole
  bool nuevo;               // written whole under a temporary name
  Contenido contenido;
  long long tamanio;        // kept since the opening
  Identidad id;
  // The block of a sequential pass: bytes desde .. desde + lleno of the file,
  // read ahead (reading) or not yet written (written whole); malloc'd.
  char *bloque;
  std::size_t capacidad;
  long long desde;
  std::size_t lleno;
  char destino[kLargoNombre];   // written whole: the name it replaces
  char temporal[kLargoNombre];
  int entrada;              // its place in the signal handler's list
  std::FILE *reserva;       // the replaced file, held locked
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

// A cleared entry for fp, or null when the table is full.
Estado *registrar(std::FILE *fp) {
  for (Estado &e : abiertos) {
    if (e.fp != nullptr) continue;
    e = Estado{};
    e.fp = fp;
    e.entrada = -1;
    return &e;
  }
  return nullptr;
}

void olvidar(Estado *e) {
  std::free(e->bloque);
  *e = Estado{};
  ultimo = nullptr;
}

// Whether this process holds the file through the layer.
bool abierto_aqui(const Identidad &id) {
  for (const Estado &e : abiertos)
    if (e.fp != nullptr && !e.nuevo && e.id == id) return true;
  return false;
}

bool escribir_todo(std::FILE *fp, long long desde, const char *origen, std::size_t n) {
  while (n > 0) {
    long long r = escribir_en(fp, desde, origen, n);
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
bool vaciar(std::FILE *fp, Estado &e, bool todo) {
  std::size_t n = todo ? e.lleno : e.lleno >= 2 * kBloque ? (e.lleno - kBloque) / kBloque * kBloque : 0;
  if (n == 0) return true;
  if (!escribir_todo(fp, e.desde, e.bloque, n)) return false;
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

// Serves slot [inicio, inicio + largo) from the read-ahead block, reading the
// next block when the slot continues the pass (or starts one at slot 0). False
// when the slot is not part of the pass (a jump), so it must be read by itself.
bool leer_del_bloque(std::FILE *fp, Estado &e, long long inicio, int largo, char *destino, bool *bien) {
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
    if (!agrandar(e, guardados + pedir)) {
      *bien = false;
      return true;
    }
    std::memmove(e.bloque, e.bloque + (inicio - e.desde), guardados);
    e.desde = inicio;
    e.lleno = guardados;
    if (pedir > 0) {
      long long r = leer_en(fp, fin, e.bloque + guardados, pedir);
      if (r > 0) e.lleno += static_cast<std::size_t>(r);
    }
    if (inicio + largo > e.desde + static_cast<long long>(e.lleno)) {
      *bien = false;
      return true;
    }
  }
  std::memcpy(destino, e.bloque + (inicio - e.desde), static_cast<std::size_t>(largo));
  *bien = true;
  return true;
}

// Takes the lock and makes sure the name still leads to the locked file,
// whose identity and size (as under the lock) it gives.
std::FILE *abrir_bloqueado(const char *nombre, Acceso acceso, Falla *falla, Identidad *id, long long *tamanio) {
  bool escribir = acceso == Acceso::cambiar;
  for (int intento = 0; intento < 10; intento++) {
    std::FILE *fp = abrir_nativo(nombre, escribir, false, falla);
    if (fp == nullptr) return nullptr;
    std::setvbuf(fp, nullptr, _IONBF, 0);
    *falla = bloquear(fp, escribir);
    Identidad ahora;
    if (*falla == Falla::ninguna && !identidad(fp, id, tamanio)) *falla = Falla::otra;
    if (*falla != Falla::ninguna) {
      std::fclose(fp);
      return nullptr;
    }
    if (identidad_nombre(nombre, &ahora) && ahora == *id) return fp;
    std::fclose(fp);  // a new file took the name meanwhile: open that one
  }
  *falla = Falla::en_uso;
  return nullptr;
}

}  // namespace

std::FILE *ranuras_abrir(const char *nombre, Acceso acceso, Falla *falla) {
  Identidad id;
  long long tamanio = 0;
  std::FILE *fp = abrir_bloqueado(nombre, acceso, falla, &id, &tamanio);
  if (fp == nullptr) return nullptr;
  Estado *e = registrar(fp);
  if (e == nullptr) {
    std::fclose(fp);
    *falla = Falla::otra;
    return nullptr;
  }
  e->escribir = acceso == Acceso::cambiar;
  e->tamanio = tamanio;
  e->id = id;
  return fp;
}

std::FILE *ranuras_nuevo(const char *nombre, Contenido contenido, bool bloquear_destino, Falla *falla) {
  if (std::strlen(nombre) >= kLargoNombre) {
    *falla = Falla::otra;
    return nullptr;
  }
  std::FILE *reserva = nullptr;
  Identidad id;
  if (bloquear_destino && !(identidad_nombre(nombre, &id) && abierto_aqui(id))) {
    reserva = ranuras_abrir(nombre, Acceso::cambiar, falla);
    if (reserva == nullptr && *falla != Falla::ausente) return nullptr;
  } else {
    // Not locked, but what it is still counts: a name that leads to
    // something other than a regular file is not replaced.
    Falla tipo;
    std::FILE *mirar = abrir_nativo(nombre, false, false, &tipo);
    if (mirar != nullptr) std::fclose(mirar);
    if (tipo == Falla::no_regular) {
      *falla = tipo;
      return nullptr;
    }
  }
  char temporal[kLargoNombre];
  int entrada = -1;
  std::FILE *fp = crear_temporal(nombre, temporal, &entrada);
  Estado *e = fp == nullptr ? nullptr : registrar(fp);
  // Slots gather in the block by ranuras_grabar; lines written through the
  // stream gather in the same block, lent to the stream as its buffer (it
  // stays until the stream is closed, in ranuras_terminar).
  bool bien = e != nullptr && (contenido == Contenido::ranuras || agrandar(*e, kBloque));
  if (!bien) {
    if (fp != nullptr) {
      std::fclose(fp);
      std::remove(temporal);
      olvidar_temporal(entrada);
    }
    if (e != nullptr) olvidar(e);
    if (reserva != nullptr) ranuras_cerrar(reserva);
    *falla = Falla::otra;
    return nullptr;
  }
  if (contenido == Contenido::ranuras)
    std::setvbuf(fp, nullptr, _IONBF, 0);
  else
    std::setvbuf(fp, e->bloque, _IOFBF, kBloque);
#ifndef _WIN32
  // The copy keeps the permissions of the file it replaces.
  struct stat viejo;
  if (reserva != nullptr && fstat(fileno(reserva), &viejo) == 0) fchmod(fileno(fp), viejo.st_mode & 07777);
#endif
  e->escribir = e->nuevo = true;
  e->contenido = contenido;
  std::memcpy(e->destino, nombre, std::strlen(nombre) + 1);
  std::memcpy(e->temporal, temporal, std::strlen(temporal) + 1);
  e->entrada = entrada;
  e->reserva = reserva;
  *falla = Falla::ninguna;
  return fp;
}

int ranuras_leer(std::FILE *fp, long long pos, int largo, char *destino) {
  Estado *e = estado_de(fp);
  if (e == nullptr || pos < 0 || largo <= 0) return 0;
  long long inicio = pos * largo;
  if (inicio + largo > e->tamanio) return 0;
  // The common case of a pass: the slot is in the block already.
  if (!e->escribir && inicio >= e->desde && inicio + largo <= e->desde + static_cast<long long>(e->lleno)) {
    std::memcpy(destino, e->bloque + (inicio - e->desde), static_cast<std::size_t>(largo));
    return 1;
  }
  if (e->nuevo && !vaciar(fp, *e, true)) return 0;
  if (!e->escribir) {
    bool bien = false;
    if (leer_del_bloque(fp, *e, inicio, largo, destino, &bien)) return bien ? 1 : 0;
  }
  return leer_en(fp, inicio, destino, static_cast<std::size_t>(largo)) == largo ? 1 : 0;
}

int ranuras_grabar(std::FILE *fp, long long pos, int largo, const char *origen) {
  Estado *e = estado_de(fp);
  if (e == nullptr || !e->escribir || pos < 0 || largo <= 0) return 0;
  long long inicio = pos * largo;
  auto n = static_cast<std::size_t>(largo);
  if (e->nuevo && e->contenido == Contenido::ranuras) {
    long long fin = e->desde + static_cast<long long>(e->lleno);
    if (inicio >= e->desde && inicio + largo <= fin) {
      std::memcpy(e->bloque + (inicio - e->desde), origen, n);
      return 1;
    }
    if (inicio == fin) {
      std::size_t hace_falta = e->lleno + n > 3 * kBloque ? e->lleno + n : 3 * kBloque;
      if (!agrandar(*e, hace_falta)) return 0;
      std::memcpy(e->bloque + e->lleno, origen, n);
      e->lleno += n;
      if (inicio + largo > e->tamanio) e->tamanio = inicio + largo;
      return vaciar(fp, *e, false) ? 1 : 0;
    }
    // Elsewhere the slot is written by itself; only one that overlaps the
    // block sends the block out first, so no later flush undoes it.
    bool solapa = inicio < fin && inicio + largo > e->desde;
    if (solapa && !vaciar(fp, *e, true)) return 0;
    if (solapa && inicio + largo > e->desde) e->desde = inicio + largo;
  }
  if (escribir_en(fp, inicio, origen, n) != largo) return 0;
  if (inicio + largo > e->tamanio) e->tamanio = inicio + largo;
  return 1;
}

long long ranuras_tamanio(std::FILE *fp) {
  Estado *e = estado_de(fp);
  return e == nullptr ? -1 : e->tamanio;
}

int ranuras_cerrar(std::FILE *fp) {
  Estado *e = estado_de(fp);
  if (e == nullptr) return 0;
  if (e->nuevo) return ranuras_terminar(fp, false);
  olvidar(e);
  return std::fclose(fp) == 0 ? 1 : 0;
}

int ranuras_terminar(std::FILE *fp, bool escrito) {
  Estado *e = estado_de(fp);
  if (e == nullptr) return 0;
  if (!e->nuevo) return ranuras_cerrar(fp) && escrito ? 1 : 0;
  bool bien = escrito;
  if (bien && e->contenido == Contenido::ranuras) bien = vaciar(fp, *e, true);
  if (bien) bien = std::fflush(fp) == 0;
  if (bien) bien = asentar_nativo(fp);
  // The stream may be using the block as its buffer: the entry goes only
  // after the stream is closed.
  bien = std::fclose(fp) == 0 && bien;
  std::FILE *reserva = e->reserva;
#ifdef _WIN32
  // A name still open here cannot be replaced on every Windows: the old file
  // is let go first.
  if (reserva != nullptr) ranuras_cerrar(reserva);
  reserva = nullptr;
#endif
  if (bien) bien = renombrar(e->temporal, e->destino);
  if (!bien) std::remove(e->temporal);
  olvidar_temporal(e->entrada);
  olvidar(e);
  if (reserva != nullptr) ranuras_cerrar(reserva);
  return bien ? 1 : 0;
}
