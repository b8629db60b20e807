// The slot-file layer's system calls on POSIX systems: positioned transfers,
// shared read-only mappings (a file cut shorter under one is caught, not a
// crash), byte-range locks of the open file description, identities by fstat
// and statx, watches on a local folder's names, renames with and without
// replacing, attributes kept, signals.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <ctime>

#if defined(__linux__) && defined(F_NOTIFY) && __has_include(<sys/vfs.h>)
#include <sys/vfs.h>
#define REGISTROS_VIGIA 1
#endif

#if __has_include(<sys/xattr.h>)
#include <sys/xattr.h>
#define REGISTROS_XATTR 1
#endif

#include "ranuras_plataforma.h"

static_assert(sizeof(off_t) == 8, "slot offsets need a 64-bit off_t (_FILE_OFFSET_BITS=64)");

namespace plataforma {

namespace {

int descriptor(std::FILE *fp) { return fileno(fp); }

// Whether open-file-description locks are known to be missing (an old kernel
// or emulator answers EINVAL): then per-process record locks are used, which
// vanish when any descriptor of the file in the process closes.
bool sin_ofd = false;

int poner(int fd, struct flock *c) {
#ifdef F_OFD_SETLK
  if (!sin_ofd) {
    int r = fcntl(fd, F_OFD_SETLK, c);
    if (r == 0 || errno != EINVAL) return r;
    sin_ofd = true;
  }
#endif
  c->l_pid = 0;
  return fcntl(fd, F_SETLK, c);
}

}  // namespace

Resultado cerrojo(std::FILE *fp, long long byte, Cerrojo tipo) {
  struct flock c;
  std::memset(&c, 0, sizeof c);
  c.l_type = tipo == Cerrojo::soltar ? F_UNLCK : tipo == Cerrojo::exclusivo ? F_WRLCK : F_RDLCK;
  c.l_whence = SEEK_SET;
  c.l_start = static_cast<off_t>(byte);
  c.l_len = 1;
  int r;
  do {
    r = poner(descriptor(fp), &c);
  } while (r != 0 && errno == EINTR);
  if (r == 0) return Resultado::hecho;
  if (errno == EAGAIN || errno == EACCES) return Resultado::ocupado;
  if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL) return Resultado::sin_soporte;
  return Resultado::fallo;
}

std::FILE *abrir_para_cerrojo(const char *nombre, const Identidad &id) {
  if (sin_ofd) return nullptr;
  int fd = open(nombre, O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat otra;
  std::FILE *segundo = nullptr;
  if (fstat(fd, &otra) == 0 && static_cast<unsigned long long>(otra.st_dev) == id.dispositivo &&
      static_cast<unsigned long long>(otra.st_ino) == id.nodo)
    segundo = fdopen(fd, "r+b");
  if (segundo == nullptr) {
    close(fd);
    return nullptr;
  }
  std::setvbuf(segundo, nullptr, _IONBF, 0);
  return segundo;
}

// The whole range: the system then has no range to split, and prepares none.
Resultado soltar_todos(std::FILE *fp) {
  struct flock c;
  std::memset(&c, 0, sizeof c);
  c.l_type = F_UNLCK;
  c.l_whence = SEEK_SET;
  int r;
  do {
    r = poner(descriptor(fp), &c);
  } while (r != 0 && errno == EINTR);
  return r == 0 ? Resultado::hecho : Resultado::fallo;
}

bool recortar(std::FILE *fp, long long tamanio) {
  int r;
  do {
    r = ftruncate(descriptor(fp), static_cast<off_t>(tamanio));
  } while (r < 0 && errno == EINTR);
  return r == 0;
}

long long leer_en(std::FILE *fp, long long desde, char *destino, std::size_t n) {
  ssize_t r;
  do {
    r = pread(descriptor(fp), destino, n, static_cast<off_t>(desde));
  } while (r < 0 && errno == EINTR);
  return r;
}

long long escribir_en(std::FILE *fp, long long desde, const char *origen, std::size_t n) {
  ssize_t r;
  do {
    r = pwrite(descriptor(fp), origen, n, static_cast<off_t>(desde));
  } while (r < 0 && errno == EINTR);
  return r;
}

const char *mapear(std::FILE *fp, long long largo) {
  if (largo <= 0 || static_cast<unsigned long long>(largo) > static_cast<std::size_t>(-1) / 2) return nullptr;
  void *m = mmap(nullptr, static_cast<std::size_t>(largo), PROT_READ, MAP_SHARED, descriptor(fp), 0);
  return m == MAP_FAILED ? nullptr : static_cast<const char *>(m);
}

void desmapear(const char *mapa, long long largo) {
  if (mapa != nullptr) munmap(const_cast<char *>(mapa), static_cast<std::size_t>(largo));
}

namespace {

// A page of a mapping that lies past the end of a file cut shorter raises
// SIGBUS when touched. Inside copiar_de_mapa the handler jumps back out of the
// copy; anywhere else it puts back what was there before and lets the fault
// happen again under it. No system call on the way in: the jump keeps no
// signal mask, and the handler runs with SIGBUS left unblocked.
sigjmp_buf salida_del_mapa;
volatile std::sig_atomic_t copiando = 0;
struct sigaction bus_anterior;
bool bus_preparado = false;

extern "C" void al_fallar_mapa(int senal) {
  if (copiando) {
    copiando = 0;
    siglongjmp(salida_del_mapa, 1);
  }
  sigaction(senal, &bus_anterior, nullptr);
}

void preparar_bus() {
  if (bus_preparado) return;
  struct sigaction accion;
  std::memset(&accion, 0, sizeof accion);
  accion.sa_handler = al_fallar_mapa;
  accion.sa_flags = SA_NODEFER;
  sigemptyset(&accion.sa_mask);
  bus_preparado = sigaction(SIGBUS, &accion, &bus_anterior) == 0;
}

}  // namespace

bool copiar_de_mapa(char *destino, const char *origen, std::size_t n) {
  preparar_bus();
  if (!bus_preparado) return false;
  if (sigsetjmp(salida_del_mapa, 0) != 0) return false;
  copiando = 1;
  std::memcpy(destino, origen, n);
  copiando = 0;
  return true;
}

long long tamanio_abierto(std::FILE *fp) {
  struct stat datos;
  return fstat(descriptor(fp), &datos) == 0 ? static_cast<long long>(datos.st_size) : -1;
}

namespace {
void tomar(const struct stat &datos, Identidad *id, long long *tamanio) {
  id->dispositivo = static_cast<unsigned long long>(datos.st_dev);
  id->nodo = static_cast<unsigned long long>(datos.st_ino);
  *tamanio = static_cast<long long>(datos.st_size);
}
}  // namespace

// Each confirmation asks this, between two writes. statx asks for the
// identity and size alone: a stat that also reads the file's times marks them
// as seen, and a kernel with fine-grained times (Linux 6.13 on) then stores a
// new time in the inode at the next write, which made every confirmation
// about 30 % slower.
bool identidad_nombre(const char *nombre, Identidad *id, long long *tamanio) {
#ifdef STATX_INO
  struct statx x;
  constexpr unsigned kPedido = STATX_INO | STATX_SIZE;
  int r = statx(AT_FDCWD, nombre, 0, kPedido, &x);
  if (r == 0 && (x.stx_mask & kPedido) == kPedido) {
    id->dispositivo = static_cast<unsigned long long>(makedev(x.stx_dev_major, x.stx_dev_minor));
    id->nodo = static_cast<unsigned long long>(x.stx_ino);
    *tamanio = static_cast<long long>(x.stx_size);
    return true;
  }
  if (r != 0 && errno != ENOSYS) return false;
#endif
  struct stat datos;
  if (stat(nombre, &datos) != 0) return false;
  tomar(datos, id, tamanio);
  return true;
}

long long fin_abierto(std::FILE *fp) {
  off_t fin = lseek(descriptor(fp), 0, SEEK_END);
  return fin < 0 ? -1 : static_cast<long long>(fin);
}

#ifdef REGISTROS_VIGIA
namespace {

// The system tells a watch's news with SIGIO, whose handler only counts it:
// sin_cambios then compares a number in memory. The notice of a rename is due
// to this process from within the renaming call, so it is counted before this
// process runs on after that call returned. The watch is the folder's own
// notice (F_NOTIFY on a descriptor of the folder): it keeps no queue to read
// and costs nothing to give back, where a watch of its own group (inotify)
// makes its closing wait for the system's readers, up to about 10 ms at the
// end of every operation.
volatile std::sig_atomic_t avisos = 0;

extern "C" void al_avisar(int) { avisos = (avisos + 1) & 0x3fffffff; }

// SIGIO is taken only when nothing else of the program wants it, and only
// while it is not blocked (a blocked notice would never be counted).
// SA_RESTART: a read of the console or a write interrupted by a notice goes
// on as if nothing happened.
bool preparar_avisos() {
  struct sigaction actual;
  if (sigaction(SIGIO, nullptr, &actual) != 0) return false;
  bool propio = !(actual.sa_flags & SA_SIGINFO) && actual.sa_handler == al_avisar;
  if (!propio) {
    if ((actual.sa_flags & SA_SIGINFO) || (actual.sa_handler != SIG_DFL && actual.sa_handler != SIG_IGN)) return false;
    struct sigaction accion;
    std::memset(&accion, 0, sizeof accion);
    accion.sa_handler = al_avisar;
    accion.sa_flags = SA_RESTART;
    sigemptyset(&accion.sa_mask);
    if (sigaction(SIGIO, &accion, nullptr) != 0) return false;
  }
  sigset_t bloqueadas;
  return sigprocmask(SIG_BLOCK, nullptr, &bloqueadas) == 0 && !sigismember(&bloqueadas, SIGIO);
}

// File systems whose every change of a name is made through this system's
// own calls, and so reaches its watches: local disks and memory. A network
// or FUSE folder, an overlay (whose lower folder may change beneath it) and
// anything unknown are asked by name at each check instead.
bool carpeta_local() {
  struct statfs datos;
  if (statfs(".", &datos) != 0) return false;
  switch (static_cast<unsigned long>(datos.f_type)) {
    case 0xEF53UL:      // ext2, ext3, ext4
    case 0x58465342UL:  // xfs
    case 0x9123683EUL:  // btrfs
    case 0x01021994UL:  // tmpfs
    case 0xF2F52010UL:  // f2fs
    case 0x2FC12FC1UL:  // zfs
      return true;
    default:
      return false;
  }
}

}  // namespace

bool vigilar(const char *nombre, Vigia *v) {
  v->fd = -1;
  struct stat datos;
  if (std::strchr(nombre, '/') != nullptr || lstat(nombre, &datos) != 0 || !S_ISREG(datos.st_mode)) return false;
  if (!carpeta_local() || !preparar_avisos()) return false;
  int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;  // a folder this user may not read
  // Every way a name comes to lead elsewhere: a file renamed over it or away,
  // removed, or a new one made under it. The notices go to this process, for
  // as long as the descriptor stays open.
  if (fcntl(fd, F_NOTIFY, DN_CREATE | DN_DELETE | DN_RENAME | DN_MULTISHOT) != 0) {
    close(fd);
    return false;
  }
  v->fd = fd;
  v->vistos = avisos;
  return true;
}

bool sin_cambios(Vigia *v) {
  if (v->fd < 0) return false;
  long ahora = avisos;
  if (ahora == v->vistos) return true;
  v->vistos = ahora;
  return false;
}

void dejar_de_vigilar(Vigia *v) {
  if (v->fd >= 0) close(v->fd);
  v->fd = -1;
}
#else
bool vigilar(const char *, Vigia *v) {
  v->fd = -1;
  return false;
}
bool sin_cambios(Vigia *) { return false; }
void dejar_de_vigilar(Vigia *v) { v->fd = -1; }
#endif

// O_NONBLOCK keeps a FIFO from blocking the opening. It stays set: on a
// regular file it changes nothing, and the locks are never waited for in the
// system anyway.
std::FILE *abrir(const char *nombre, bool escribir, bool crear, Falla *falla, Identidad *id, long long *tamanio) {
  int banderas = (escribir ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC | (crear ? O_CREAT | O_EXCL : 0);
  int fd = open(nombre, banderas, 0666);
  if (fd < 0) {
    *falla = errno == ENOENT                                     ? Falla::ausente
             : errno == EEXIST                                   ? Falla::en_uso
             : errno == EACCES || errno == EROFS || errno == EPERM ? Falla::sin_permiso
             : errno == ENXIO || errno == EISDIR                 ? Falla::no_regular
                                                                 : Falla::otra;
    return nullptr;
  }
  auto fallar = [&](Falla f) -> std::FILE * {
    close(fd);
    if (crear) unlink(nombre);
    *falla = f;
    return nullptr;
  };
  // A file this call created is regular: no need to ask.
  if (!crear) {
    struct stat datos;
    if (fstat(fd, &datos) != 0) return fallar(Falla::otra);
    if (!S_ISREG(datos.st_mode)) return fallar(Falla::no_regular);
    long long n = 0;
    if (id != nullptr) tomar(datos, id, tamanio != nullptr ? tamanio : &n);
  }
  std::FILE *fp = fdopen(fd, escribir ? "r+b" : "rb");
  if (fp == nullptr) return fallar(Falla::otra);
  std::setvbuf(fp, nullptr, _IONBF, 0);
  *falla = Falla::ninguna;
  return fp;
}

void copiar_atributos(std::FILE *desde, std::FILE *hacia) {
  struct stat viejo;
  if (fstat(descriptor(desde), &viejo) != 0) return;
  int fd = descriptor(hacia);
  // The owner can only be kept by a privileged user; the group by one who
  // belongs to it. Neither matters when the new file has them already.
  if (viejo.st_uid != geteuid() || viejo.st_gid != getegid()) {
    if (fchown(fd, viejo.st_uid, viejo.st_gid) != 0 && fchown(fd, static_cast<uid_t>(-1), viejo.st_gid) != 0) {
      // Not allowed: the new file keeps this user's group.
    }
  }
  fchmod(fd, viejo.st_mode & 07777);
#ifdef REGISTROS_XATTR
  // An access list lives in one extended attribute; copied whole, it brings
  // its entries and the mask along, as the old file had them.
  char acl[4096];
  ssize_t n = fgetxattr(descriptor(desde), "system.posix_acl_access", acl, sizeof acl);
  if (n > 0) fsetxattr(fd, "system.posix_acl_access", acl, static_cast<std::size_t>(n), 0);
#endif
}

bool asentar(std::FILE *fp) { return fsync(descriptor(fp)) == 0; }

// Where the system has no fdatasync (macOS), fsync does the same and more.
bool asentar_datos(std::FILE *fp) {
#if defined(_POSIX_SYNCHRONIZED_IO) && _POSIX_SYNCHRONIZED_IO > 0
  return fdatasync(descriptor(fp)) == 0;
#else
  return fsync(descriptor(fp)) == 0;
#endif
}

// A name lives in its folder's entries: the folder is opened and flushed. A
// file system that cannot flush a folder (EINVAL on some network and FUSE
// ones) keeps its names its own way, so that counts as done.
// (No C++ library here: librelativo brings this file into C programs.)
bool asentar_carpeta(const char *nombre) {
  char carpeta[4096] = ".";
  const char *barra = std::strrchr(nombre, '/');
  if (barra != nullptr) {
    std::size_t n = barra == nombre ? 1 : static_cast<std::size_t>(barra - nombre);
    if (n >= sizeof carpeta) return false;
    std::memcpy(carpeta, nombre, n);
    carpeta[n] = '\0';
  }
  int fd = open(carpeta, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int r;
  do {
    r = fsync(fd);
  } while (r != 0 && errno == EINTR);
  bool bien = r == 0 || errno == EINVAL || errno == EOPNOTSUPP;
  close(fd);
  return bien;
}

bool renombrar(const char *desde, const char *hacia) { return std::rename(desde, hacia) == 0; }

// link gives the name only while it is free (the old name stays, for the
// caller); a file system without hard links (EPERM, ENOTSUP) gets a check
// just before an ordinary rename.
int renombrar_sin_reemplazo(const char *desde, const char *hacia) {
  if (link(desde, hacia) == 0) return 1;
  if (errno == EEXIST) return 0;
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return -1;
  struct stat datos;
  if (lstat(hacia, &datos) == 0) return 0;
  return std::rename(desde, hacia) == 0 ? 1 : -1;
}

bool renombra_sobre_abiertos() { return true; }

void borrar(const char *nombre) { unlink(nombre); }

bool resolver(const char *nombre, char *destino, std::size_t largo) {
  std::size_t n = std::strlen(nombre);
  if (n >= largo) return false;
  std::memcpy(destino, nombre, n + 1);
  char enlace[4096];
  for (int saltos = 0; saltos < 40; saltos++) {
    ssize_t r = readlink(destino, enlace, sizeof enlace - 1);
    if (r < 0) return true;  // no link (or nothing there): the name as it is
    enlace[r] = '\0';
    // A relative link is read from the link's own folder.
    const char *barra = std::strrchr(destino, '/');
    std::size_t carpeta = enlace[0] == '/' || barra == nullptr ? 0 : static_cast<std::size_t>(barra - destino) + 1;
    if (carpeta + static_cast<std::size_t>(r) >= largo) return false;
    std::memcpy(destino + carpeta, enlace, static_cast<std::size_t>(r) + 1);
  }
  return false;
}

int proceso() { return static_cast<int>(getpid()); }

void dormir(int milisegundos) { usleep(static_cast<useconds_t>(milisegundos) * 1000); }

long long milisegundos() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

namespace {
// SIGHUP: the terminal window closed; SIGQUIT: Ctrl-\; SIGPIPE: a pipe
// written after its reader left (unless the program ignores it).
constexpr int kSenales[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
}  // namespace

void preparar_senales(void (*manejador)(int)) {
  for (int senal : kSenales) {
    struct sigaction accion, anterior;
    std::memset(&accion, 0, sizeof accion);
    accion.sa_handler = manejador;
    sigemptyset(&accion.sa_mask);
    if (sigaction(senal, nullptr, &anterior) == 0 && anterior.sa_handler != SIG_IGN) sigaction(senal, &accion, nullptr);
  }
}

static_assert(sizeof(sigset_t) <= sizeof(Mascara::datos), "a signal mask must fit");

void bloquear_senales(Mascara *m) {
  sigset_t conjunto, anterior;
  sigemptyset(&conjunto);
  for (int senal : kSenales) sigaddset(&conjunto, senal);
  sigprocmask(SIG_BLOCK, &conjunto, &anterior);
  std::memcpy(m->datos, &anterior, sizeof anterior);
}

void permitir_senales(const Mascara *m) {
  sigset_t anterior;
  std::memcpy(&anterior, m->datos, sizeof anterior);
  sigprocmask(SIG_SETMASK, &anterior, nullptr);
}

void terminar_por(int senal) {
  std::signal(senal, SIG_DFL);
  std::raise(senal);
}

}  // namespace plataforma
