// The slot-file layer's system calls on Windows: positioned transfers through
// OVERLAPPED offsets, LockFileEx on bytes far beyond the data, identities by
// volume and file index, renames with MoveFileEx.
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>

#include <csignal>
#include <cstring>

#include "ranuras_plataforma.h"

namespace plataforma {

namespace {

constexpr std::size_t kLargoNombre = 1024;

HANDLE manejador(std::FILE *fp) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(fp))); }

OVERLAPPED en(long long desde) {
  OVERLAPPED ov{};
  ov.Offset = static_cast<DWORD>(static_cast<unsigned long long>(desde) & 0xffffffffULL);
  ov.OffsetHigh = static_cast<DWORD>(static_cast<unsigned long long>(desde) >> 32);
  return ov;
}

bool identidad_de(HANDLE h, Identidad *id, long long *tamanio) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return false;
  id->dispositivo = info.dwVolumeSerialNumber;
  id->nodo = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  *tamanio = static_cast<long long>((static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  return true;
}

}  // namespace

Resultado cerrojo(std::FILE *fp, long long byte, Cerrojo tipo) {
  OVERLAPPED ov = en(byte);
  if (tipo == Cerrojo::soltar) return UnlockFileEx(manejador(fp), 0, 1, 0, &ov) ? Resultado::hecho : Resultado::fallo;
  DWORD banderas = LOCKFILE_FAIL_IMMEDIATELY | (tipo == Cerrojo::exclusivo ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  if (LockFileEx(manejador(fp), banderas, 0, 1, 0, &ov)) return Resultado::hecho;
  DWORD e = GetLastError();
  if (e == ERROR_LOCK_VIOLATION || e == ERROR_SHARING_VIOLATION || e == ERROR_IO_PENDING) return Resultado::ocupado;
  if (e == ERROR_NOT_SUPPORTED || e == ERROR_INVALID_FUNCTION) return Resultado::sin_soporte;
  return Resultado::fallo;
}

long long leer_en(std::FILE *fp, long long desde, char *destino, std::size_t n) {
  OVERLAPPED ov = en(desde);
  DWORD leidos = 0;
  if (!ReadFile(manejador(fp), destino, static_cast<DWORD>(n), &leidos, &ov))
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  return leidos;
}

long long escribir_en(std::FILE *fp, long long desde, const char *origen, std::size_t n) {
  OVERLAPPED ov = en(desde);
  DWORD escritos = 0;
  if (!WriteFile(manejador(fp), origen, static_cast<DWORD>(n), &escritos, &ov)) return -1;
  return escritos;
}

// No mappings on Windows: a mapped view keeps the file from being cut or
// replaced by others while any session has it, so slots are read with
// ReadFile there, as before.
const char *mapear(std::FILE *, long long) { return nullptr; }
void desmapear(const char *, long long) {}
bool copiar_de_mapa(char *, const char *, std::size_t) { return false; }

long long tamanio_abierto(std::FILE *fp) {
  LARGE_INTEGER n;
  return GetFileSizeEx(manejador(fp), &n) ? static_cast<long long>(n.QuadPart) : -1;
}

long long fin_abierto(std::FILE *fp) { return tamanio_abierto(fp); }

// A lock of a Windows handle is let go range by range: the slots' lock stays
// on the stream itself.
std::FILE *abrir_para_cerrojo(const char *, const Identidad &) { return nullptr; }
Resultado soltar_todos(std::FILE *) { return Resultado::fallo; }

// No folder watch here: every check asks the name.
bool vigilar(const char *, Vigia *v) {
  v->fd = -1;
  return false;
}
bool sin_cambios(Vigia *) { return false; }
void dejar_de_vigilar(Vigia *v) { v->fd = -1; }

bool identidad_nombre(const char *nombre, Identidad *id, long long *tamanio) {
  HANDLE h = CreateFileA(nombre, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool bien = identidad_de(h, id, tamanio);
  CloseHandle(h);
  return bien;
}

// Every handle allows deleting and renaming, so that a file this process has
// open never stands in the way of a copy renamed over it by another.
std::FILE *abrir(const char *nombre, bool escribir, bool crear, Falla *falla, Identidad *id, long long *tamanio) {
  DWORD acceso = GENERIC_READ | (escribir ? GENERIC_WRITE : 0);
  HANDLE h = CreateFileA(nombre, acceso, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         crear ? CREATE_NEW : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    DWORD atributos = GetFileAttributesA(nombre);
    bool carpeta = atributos != INVALID_FILE_ATTRIBUTES && (atributos & FILE_ATTRIBUTE_DIRECTORY) != 0;
    *falla = e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND       ? Falla::ausente
             : e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS         ? Falla::en_uso
             : carpeta                                                    ? Falla::no_regular
             : e == ERROR_ACCESS_DENIED || e == ERROR_WRITE_PROTECT        ? Falla::sin_permiso
                                                                          : Falla::otra;
    return nullptr;
  }
  auto fallar = [&](Falla f, int fd) -> std::FILE * {
    if (fd >= 0)
      _close(fd);
    else
      CloseHandle(h);
    if (crear) DeleteFileA(nombre);
    *falla = f;
    return nullptr;
  };
  if (GetFileType(h) != FILE_TYPE_DISK) return fallar(Falla::no_regular, -1);
  long long n = 0;
  if (id != nullptr && !identidad_de(h, id, tamanio != nullptr ? tamanio : &n)) return fallar(Falla::otra, -1);
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_BINARY | (escribir ? 0 : _O_RDONLY));
  if (fd < 0) return fallar(Falla::otra, -1);
  std::FILE *fp = _fdopen(fd, escribir ? "r+b" : "rb");
  if (fp == nullptr) return fallar(Falla::otra, fd);
  std::setvbuf(fp, nullptr, _IONBF, 0);
  *falla = Falla::ninguna;
  return fp;
}

// A new file inherits its folder's access list, as a copy made by any
// Windows program does; a read-only old file never gets this far (its
// opening for writing is refused), so nothing is left to copy.
void copiar_atributos(std::FILE *, std::FILE *) {}

bool recortar(std::FILE *fp, long long tamanio) { return _chsize_s(_fileno(fp), tamanio) == 0; }

bool asentar(std::FILE *fp) { return FlushFileBuffers(manejador(fp)) != 0; }

// Windows has no data-only flush: FlushFileBuffers writes data and metadata.
bool asentar_datos(std::FILE *fp) { return FlushFileBuffers(manejador(fp)) != 0; }

// NTFS logs every change of a folder's names in its own journal, and no
// handle of a folder can be flushed: nothing is needed, and nothing possible.
bool asentar_carpeta(const char *) { return true; }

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

// Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken.
int renombrar_sin_reemplazo(const char *desde, const char *hacia) {
  if (MoveFileExA(desde, hacia, 0)) return 1;
  DWORD e = GetLastError();
  return e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS ? 0 : -1;
}

bool renombra_sobre_abiertos() { return false; }

void borrar(const char *nombre) { std::remove(nombre); }

// Links are left as they are on Windows: the name is used as given.
bool resolver(const char *nombre, char *destino, std::size_t largo) {
  std::size_t n = std::strlen(nombre);
  if (n >= largo) return false;
  std::memcpy(destino, nombre, n + 1);
  return true;
}

void dormir(int milisegundos) { Sleep(static_cast<DWORD>(milisegundos)); }

long long milisegundos() { return static_cast<long long>(GetTickCount64()); }

void preparar_senales(void (*manejador)(int)) {
  const int senales[] = {SIGINT, SIGTERM};
  for (int senal : senales) {
    auto anterior = std::signal(senal, manejador);
    if (anterior == SIG_IGN) std::signal(senal, SIG_IGN);
  }
}

void bloquear_senales(Mascara *) {}
void permitir_senales(const Mascara *) {}

void terminar_por(int senal) {
  std::signal(senal, SIG_DFL);
  std::raise(senal);
}

}  // namespace plataforma
