// The slot-file layer: locked openings, positioned slot reads and writes,
// block transfers for sequential passes, and whole-file writes renamed into
// place. The platform calls (POSIX or Windows) are gathered at the top.
#include "ranuras.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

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
  std::string aparte;
  try {
    aparte = std::string(hacia) + ".viejo-" + std::to_string(proceso());
  } catch (const std::bad_alloc &) {
    return false;
  }
  if (!MoveFileExA(hacia, aparte.c_str(), MOVEFILE_REPLACE_EXISTING)) return false;
  if (!MoveFileExA(desde, hacia, 0)) {
    MoveFileExA(aparte.c_str(), hacia, 0);
    return false;
  }
  DeleteFileA(aparte.c_str());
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
constexpr std::size_t kLargoNombre = 1024;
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
void preparar_senales() {
  static bool preparadas = false;
  if (preparadas) return;
  preparadas = true;
  for (int senal : {SIGINT, SIGTERM}) {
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

// Keeps the signals that remove temporaries away while the list changes.
class SinSenales {
 public:
#ifdef _WIN32
  SinSenales() {}
#else
  SinSenales() {
    sigset_t conjunto;
    sigemptyset(&conjunto);
    sigaddset(&conjunto, SIGINT);
    sigaddset(&conjunto, SIGTERM);
    sigprocmask(SIG_BLOCK, &conjunto, &anterior_);
  }
  ~SinSenales() { sigprocmask(SIG_SETMASK, &anterior_, nullptr); }

 private:
  sigset_t anterior_;
#endif
  SinSenales(const SinSenales &) = delete;
  SinSenales &operator=(const SinSenales &) = delete;
};

// Creates a new file next to `nombre` and lists it for the signal handler.
// Gives the stream and the list entry, or null.
std::FILE *crear_temporal(const std::string &nombre, std::string *temporal, int *entrada) {
  preparar_senales();
  SinSenales bloqueo;
  int libre = -1;
  for (int i = 0; i < kMaxTemporales && libre < 0; i++)
    if (!ocupados[i]) libre = i;
  if (libre < 0) return nullptr;
  for (int intento = 0; intento < 100; intento++) {
    try {
      *temporal = nombre + ".nuevo-" + std::to_string(proceso()) + "-" + std::to_string(intento);
    } catch (const std::bad_alloc &) {
      return nullptr;
    }
    if (temporal->size() >= kLargoNombre) return nullptr;
    Falla falla;
    std::FILE *fp = abrir_nativo(temporal->c_str(), true, true, &falla);
    if (fp != nullptr) {
      std::memcpy(temporales[libre], temporal->c_str(), temporal->size() + 1);
      ocupados[libre] = 1;
      *entrada = libre;
      return fp;
    }
    if (falla != Falla::en_uso) return nullptr;  // anything but a name taken
  }
  return nullptr;
}

void olvidar_temporal(int entrada) {
  SinSenales bloqueo;
  ocupados[entrada] = 0;
}

// ---------------------------------------------------------------- open files

struct Estado {
  bool escribir = false;    // open for change, or written whole
  bool nuevo = false;       // written whole under a temporary name
  Contenido contenido = Contenido::ranuras;
  long long tamanio = 0;    // kept since the opening
  Identidad id;
  // The block of a sequential pass: bytes desde .. desde + lleno of the file,
  // read ahead (reading) or not yet written (written whole).
  std::vector<char> bloque;
  long long desde = 0;
  std::size_t lleno = 0;
  std::string destino;      // written whole: the name it replaces
  std::string temporal;
  int entrada = -1;         // its place in the signal handler's list
  std::FILE *reserva = nullptr;  // the replaced file, held locked
};

std::map<std::FILE *, Estado> &abiertos() {
  static std::map<std::FILE *, Estado> mapa;
  return mapa;
}

// The last stream looked up, since a pass asks for the same one a thousand
// times over; forgotten whenever a stream leaves the map.
std::FILE *ultimo_flujo = nullptr;
Estado *ultimo_estado = nullptr;

Estado *estado_de(std::FILE *fp) {
  if (fp == ultimo_flujo && fp != nullptr) return ultimo_estado;
  auto it = abiertos().find(fp);
  if (it == abiertos().end()) return nullptr;
  ultimo_flujo = fp;
  ultimo_estado = &it->second;
  return ultimo_estado;
}

void olvidar(std::FILE *fp) {
  abiertos().erase(fp);
  ultimo_flujo = nullptr;
  ultimo_estado = nullptr;
}

// Whether this process holds the file through the layer.
bool abierto_aqui(const Identidad &id) {
  for (const auto &[fp, e] : abiertos())
    if (!e.nuevo && e.id == id) return true;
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
  if (!escribir_todo(fp, e.desde, e.bloque.data(), n)) return false;
  std::memmove(e.bloque.data(), e.bloque.data() + n, e.lleno - n);
  e.lleno -= n;
  e.desde += static_cast<long long>(n);
  return true;
}

// Makes room for n bytes in the block; false when memory is short.
bool agrandar(Estado &e, std::size_t n) {
  try {
    e.bloque.resize(n);
    return true;
  } catch (const std::bad_alloc &) {
    return false;
  }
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
    if (e.bloque.size() < guardados + pedir && !agrandar(e, guardados + pedir)) {
      *bien = false;
      return true;
    }
    std::memmove(e.bloque.data(), e.bloque.data() + (inicio - e.desde), guardados);
    e.desde = inicio;
    e.lleno = guardados;
    if (pedir > 0) {
      long long r = leer_en(fp, fin, e.bloque.data() + guardados, pedir);
      if (r > 0) e.lleno += static_cast<std::size_t>(r);
    }
    if (inicio + largo > e.desde + static_cast<long long>(e.lleno)) {
      *bien = false;
      return true;
    }
  }
  std::memcpy(destino, e.bloque.data() + (inicio - e.desde), static_cast<std::size_t>(largo));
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
  // Lack of memory is a failed opening, like any other.
  try {
    Estado &e = abiertos()[fp];
    e = Estado{};
    e.escribir = acceso == Acceso::cambiar;
    e.tamanio = tamanio;
    e.id = id;
  } catch (const std::bad_alloc &) {
    std::fclose(fp);
    *falla = Falla::otra;
    return nullptr;
  }
  return fp;
}

std::FILE *ranuras_nuevo(const char *nombre, Contenido contenido, bool bloquear_destino, Falla *falla) {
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
  std::string temporal, destino;
  int entrada = -1;
  std::FILE *fp = nullptr;
  try {
    destino = nombre;
    fp = crear_temporal(destino, &temporal, &entrada);
  } catch (const std::bad_alloc &) {
    fp = nullptr;
  }
  if (fp == nullptr) {
    if (reserva != nullptr) ranuras_cerrar(reserva);
    *falla = Falla::otra;
    return nullptr;
  }
#ifndef _WIN32
  // The copy keeps the permissions of the file it replaces.
  struct stat viejo;
  if (reserva != nullptr && fstat(fileno(reserva), &viejo) == 0) fchmod(fileno(fp), viejo.st_mode & 07777);
#endif
  try {
    Estado &e = abiertos()[fp];
    e = Estado{};
    e.escribir = e.nuevo = true;
    e.contenido = contenido;
    e.destino = std::move(destino);
    e.temporal = std::move(temporal);
    e.entrada = entrada;
    e.reserva = reserva;
    // Slots gather in the block by ranuras_grabar; lines written through the
    // stream gather in the same block, lent to the stream as its buffer (it
    // stays alive until the stream is closed, in ranuras_terminar).
    if (contenido == Contenido::ranuras) {
      std::setvbuf(fp, nullptr, _IONBF, 0);
    } else {
      e.bloque.resize(kBloque);
      std::setvbuf(fp, e.bloque.data(), _IOFBF, kBloque);
    }
  } catch (const std::bad_alloc &) {
    std::fclose(fp);
    std::remove(temporal.c_str());
    olvidar_temporal(entrada);
    if (reserva != nullptr) ranuras_cerrar(reserva);
    *falla = Falla::otra;
    return nullptr;
  }
  *falla = Falla::ninguna;
  return fp;
}

int ranuras_leer(std::FILE *fp, long long pos, int largo, char *destino) {
  Estado *e = fp == ultimo_flujo && fp != nullptr ? ultimo_estado : estado_de(fp);
  if (e == nullptr || pos < 0 || largo <= 0) return 0;
  long long inicio = pos * largo;
  if (inicio + largo > e->tamanio) return 0;
  // The common case of a pass: the slot is in the block already.
  if (!e->escribir && inicio >= e->desde && inicio + largo <= e->desde + static_cast<long long>(e->lleno)) {
    std::memcpy(destino, e->bloque.data() + (inicio - e->desde), static_cast<std::size_t>(largo));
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
      std::memcpy(e->bloque.data() + (inicio - e->desde), origen, n);
      return 1;
    }
    if (inicio == fin) {
      if (e->bloque.size() < e->lleno + n && !agrandar(*e, std::max(3 * kBloque, e->lleno + n))) return 0;
      std::memcpy(e->bloque.data() + e->lleno, origen, n);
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
  olvidar(fp);
  return std::fclose(fp) == 0 ? 1 : 0;
}

int ranuras_terminar(std::FILE *fp, bool escrito) {
  Estado *e = estado_de(fp);
  if (e == nullptr) return 0;
  if (!e->nuevo) return ranuras_cerrar(fp) && escrito ? 1 : 0;
  Estado propio = std::move(*e);
  olvidar(fp);
  bool bien = escrito;
  if (bien && propio.contenido == Contenido::ranuras) bien = vaciar(fp, propio, true);
  if (bien) bien = std::fflush(fp) == 0;
  if (bien) bien = asentar_nativo(fp);
  bien = std::fclose(fp) == 0 && bien;
#ifdef _WIN32
  // A name still open here cannot be replaced on every Windows: the old file
  // is let go first.
  if (propio.reserva != nullptr) ranuras_cerrar(propio.reserva);
  propio.reserva = nullptr;
#endif
  if (bien) bien = renombrar(propio.temporal.c_str(), propio.destino.c_str());
  if (!bien) std::remove(propio.temporal.c_str());
  olvidar_temporal(propio.entrada);
  if (propio.reserva != nullptr) ranuras_cerrar(propio.reserva);
  return bien ? 1 : 0;
}
