// Programs driven prompt by prompt on pipes, advisory locks held by the test,
// the system's lock table and folder listings, for the tests of sessions that
// share a folder.
#include "sesion.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ayuda {

namespace {

using Reloj = std::chrono::steady_clock;

// Clamped at zero, so callers can test for 0 as "time is up" and poll is not handed a negative
// timeout, which would make it wait without limit.
int restante(Reloj::time_point hasta) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(hasta - Reloj::now()).count();
  return ms < 0 ? 0 : static_cast<int>(ms);
}

// A wrapper such as valgrind runs the program many times slower.
int escala(int segundos) { return std::getenv("REGISTROS_ENVOLTORIO") != nullptr ? 10 * segundos : segundos; }

// Whether an end of a pipe has been closed.
[[maybe_unused]] bool cerrado(int fd) { return fd < 0; }
[[maybe_unused]] bool cerrado(void *manejador) { return manejador == nullptr; }

}  // namespace

bool SesionViva::esperar(const std::string &texto, int segundos) {
  const auto hasta = Reloj::now() + std::chrono::seconds(escala(segundos));
  for (;;) {
    // The search comes before any reading: text that arrived with an earlier read matches at once,
    // and a prompt split over two reads is found when its second half is in.
    std::size_t donde = salida_.find(texto, cursor_);
    if (donde != std::string::npos) {
      // With salida_ "ab> cd> " and texto "> ", the first wait finds 2, so fin is 4 and tramo_
      // "ab> "; the next one starts at 4 and gives "cd> ".
      std::size_t fin = donde + texto.size();
      tramo_ = salida_.substr(cursor_, fin - cursor_);
      cursor_ = fin;
      return true;
    }
    int ms = restante(hasta);
    // Waits go in slices of at most 50 ms. out_ is checked apart because leer_un_poco stays true
    // while standard error alone is open.
    if (ms == 0 || cerrado(out_) || !leer_un_poco(std::min(ms, 50))) {
      // cursor_ stays where it was, so a later wait still searches this same text.
      tramo_ = salida_.substr(cursor_);
      return false;
    }
  }
}

#ifndef _WIN32

SesionViva::SesionViva(const std::string &programa, const std::string &dir, const std::vector<std::string> &envoltorio) {
  std::vector<std::string> orden = orden_de(programa, envoltorio);
  std::vector<char *> argv;
  // argv points into the strings of orden, which must stay alive and unchanged until execvp.
  for (std::string &p : orden) argv.push_back(p.data());
  argv.push_back(nullptr);
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
#ifdef F_SETPIPE_SZ
  fcntl(out[1], F_SETPIPE_SZ, 4096);
#endif
  // Without this, writing to a program that has ended would kill the test itself; ignored, the
  // signal becomes a failed write and escribir returns false. The setting covers the whole process
  // and passes to the program through fork and exec.
  signal(SIGPIPE, SIG_IGN);
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // The child must drop its copy of in[1] above all: while it held a write end of its own
    // standard input, closing entrada_ would not give it an end of file.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    // _exit skips the exit handlers and buffered output copied from the test process. Status 125
    // means the folder could not be entered, 127 that the program could not be executed.
    if (chdir(dir.c_str()) != 0) _exit(125);
    // A test that stops before ending its sessions leaves none behind for long.
    alarm(static_cast<unsigned>(escala(120)));
    // A pending alarm survives exec, so the limit set above applies to the program itself.
    execvp(argv[0], argv.data());
    _exit(127);
  }
  // The test gives up the child's ends; with out[1] or err[1] open here, its reads would not reach
  // the end of the output.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  entrada_ = in[1];
  out_ = out[0];
  err_ = err[0];
  fcntl(out_, F_SETFL, O_NONBLOCK);
  fcntl(err_, F_SETFL, O_NONBLOCK);
}

SesionViva::~SesionViva() {
  // A negative estado_ means terminar has not reaped the program. Once reaped, its pid may belong
  // to another process and must not be signalled.
  if (pid_ > 0 && estado_ < 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int fd : {entrada_, out_, err_})
    if (fd >= 0) close(fd);
}

bool SesionViva::leer_un_poco(int milisegundos) {
  pollfd fds[2];
  nfds_t n = 0;
  if (out_ >= 0) fds[n++] = {out_, POLLIN, 0};
  if (err_ >= 0) fds[n++] = {err_, POLLIN, 0};
  if (n == 0) return false;
  // A timeout or an interrupted poll also returns true: the caller's own deadline decides when to
  // give up.
  if (poll(fds, n, milisegundos) <= 0) return true;
  for (nfds_t i = 0; i < n; i++) {
    // Any event counts, not just POLLIN: a closed pipe may report only POLLHUP, and the read that
    // follows then returns 0 and closes our end.
    if (fds[i].revents == 0) continue;
    char bloque[4096];
    ssize_t leidos = read(fds[i].fd, bloque, sizeof bloque);
    if (leidos < 0 && errno == EAGAIN) continue;
    int &fd = fds[i].fd == out_ ? out_ : err_;
    std::string &destino = fds[i].fd == out_ ? salida_ : errores_;
    if (leidos <= 0) {
      close(fd);
      fd = -1;
    } else {
      destino.append(bloque, static_cast<std::size_t>(leidos));
    }
  }
  return true;
}

bool SesionViva::escribir(const std::string &linea) {
  if (entrada_ < 0) return false;
  std::string bytes = linea + "\n";
  std::size_t hecho = 0;
  // A write may take only part of the line, so the rest is sent from hecho on.
  while (hecho < bytes.size()) {
    ssize_t w = write(entrada_, bytes.data() + hecho, bytes.size() - hecho);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    hecho += static_cast<std::size_t>(w);
  }
  return true;
}

void SesionViva::senal(int numero) { kill(pid_, numero); }

Resultado SesionViva::terminar(int segundos) {
  // The end of input comes first, since a program waiting for a line would otherwise not finish.
  // Setting -1 makes later calls of escribir return false.
  if (entrada_ >= 0) close(entrada_);
  entrada_ = -1;
  const auto hasta = Reloj::now() + std::chrono::seconds(escala(segundos));
  while ((out_ >= 0 || err_ >= 0) && restante(hasta) > 0) leer_un_poco(std::min(restante(hasta), 50));
  int estado = 0;
  // An output still open here means the time ran out. The kill precedes waitpid, which has no
  // limit of its own; what was left in the pipes is read afterwards.
  if (out_ >= 0 || err_ >= 0) kill(pid_, SIGKILL);
  waitpid(pid_, &estado, 0);
  while (out_ >= 0 || err_ >= 0) leer_un_poco(50);
  // An exit with 3 gives 3, and a SIGKILL gives 128 + 9 = 137. A value of 0 or more also tells the
  // destructor that nothing is left to reap.
  estado_ = WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
  return {salida_, errores_, estado_};
}

bool bloqueado(const std::string &ruta, int segundos) {
  const auto hasta = Reloj::now() + std::chrono::seconds(escala(segundos));
  do {
    struct stat datos;
    if (stat(ruta.c_str(), &datos) != 0) return false;
    // Each line reads "n: KIND ADVISORY MODE PID MAJ:MIN:INODE START END".
    std::ifstream tabla("/proc/locks");
    // The colon keeps inode 45 from matching an entry that ends in ":145".
    const std::string inodo = ":" + std::to_string(datos.st_ino);
    for (std::string linea; std::getline(tabla, linea);) {
      std::istringstream campos(linea);
      std::string palabra;
      // Leaves the sixth word, MAJ:MIN:INODE, in palabra. A request still waiting has an extra
      // "->" after its number, so its sixth word is the PID and does not match.
      for (int i = 0; i < 6 && campos >> palabra; i++) {
      }
      if (palabra.size() > inodo.size() && palabra.compare(palabra.size() - inodo.size(), inodo.size(), inodo) == 0)
        return true;
    }
    usleep(20000);
  } while (restante(hasta) > 0);
  return false;
}

#endif

#ifdef _WIN32
// Windows: the same contract on CreateProcess and anonymous pipes, polled with
// PeekNamedPipe. The program is started directly (the tests that need an
// emulator or a wrapper are POSIX ones).

SesionViva::SesionViva(const std::string &programa, const std::string &dir, const std::vector<std::string> &envoltorio) {
  if (!envoltorio.empty()) throw std::runtime_error("no wrappers on Windows");
  const ProcesoWin p = lanzar_win(programa, {}, dir, 4096);
  proceso_ = p.proceso;
  entrada_ = p.entrada;
  out_ = p.salida;
  err_ = p.errores;
}

SesionViva::~SesionViva() {
  if (proceso_ != nullptr && estado_ < 0) {
    // 137 is 128 + 9, the status a SIGKILL gives on POSIX.
    TerminateProcess(proceso_, 137);
    WaitForSingleObject(proceso_, INFINITE);
  }
  for (void *h : {proceso_, entrada_, out_, err_})
    if (h != nullptr) CloseHandle(h);
}

bool SesionViva::leer_un_poco(int milisegundos) {
  const auto hasta = Reloj::now() + std::chrono::milliseconds(milisegundos);
  do {
    bool leido = false;
    // Pointers to the members let the loop clear a closed handle in place and tell by address
    // which text the bytes belong to.
    for (void **h : {&out_, &err_}) {
      if (*h == nullptr) continue;
      DWORD hay = 0;
      if (!PeekNamedPipe(*h, nullptr, 0, nullptr, &hay, nullptr)) {
        CloseHandle(*h);  // the program closed its end
        *h = nullptr;
        continue;
      }
      if (hay == 0) continue;
      char bloque[4096];
      DWORD n = 0;
      // Asking for no more than the peek reported keeps ReadFile from blocking.
      if (ReadFile(*h, bloque, std::min<DWORD>(hay, sizeof bloque), &n, nullptr) && n > 0) {
        (h == &out_ ? salida_ : errores_).append(bloque, n);
        leido = true;
      }
    }
    if (out_ == nullptr && err_ == nullptr) return false;
    if (leido) return true;
    Sleep(5);
  } while (restante(hasta) > 0);
  return true;
}

bool SesionViva::escribir(const std::string &linea) {
  if (entrada_ == nullptr) return false;
  std::string bytes = linea + "\n";
  DWORD n = 0;
  return WriteFile(entrada_, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) && n == bytes.size();
}

Resultado SesionViva::terminar(int segundos) {
  if (entrada_ != nullptr) CloseHandle(entrada_);
  entrada_ = nullptr;
  const auto hasta = Reloj::now() + std::chrono::seconds(escala(segundos));
  while ((out_ != nullptr || err_ != nullptr) && restante(hasta) > 0) leer_un_poco(std::min(restante(hasta), 50));
  if (WaitForSingleObject(proceso_, 0) != WAIT_OBJECT_0) TerminateProcess(proceso_, 128 + 14);
  WaitForSingleObject(proceso_, INFINITE);
  while (out_ != nullptr || err_ != nullptr) leer_un_poco(50);
  DWORD codigo = 0;
  GetExitCodeProcess(proceso_, &codigo);
  estado_ = static_cast<int>(codigo);
  return {salida_, errores_, estado_};
}

Cerrojo::Cerrojo(const std::string &ruta, bool exclusivo, long long desde, long long largo)
    : manejador_(CreateFileA(ruta.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {
  if (manejador_ == INVALID_HANDLE_VALUE) throw std::runtime_error("CreateFile " + ruta);
  OVERLAPPED ov{};
  // The 64-bit start is split in two halves: 4294967301 (2^32 + 5) gives Offset 5 and OffsetHigh
  // 1.
  ov.Offset = static_cast<DWORD>(desde);
  ov.OffsetHigh = static_cast<DWORD>(static_cast<unsigned long long>(desde) >> 32);
  DWORD banderas = LOCKFILE_FAIL_IMMEDIATELY | (exclusivo ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  // With largo 0 both halves are all ones, a range that reaches past any real end of the file.
  DWORD bajo = largo > 0 ? static_cast<DWORD>(largo) : MAXDWORD;
  DWORD alto = largo > 0 ? static_cast<DWORD>(static_cast<unsigned long long>(largo) >> 32) : MAXDWORD;
  if (!LockFileEx(manejador_, banderas, 0, bajo, alto, &ov)) {
    // A constructor that throws does not run its destructor, so the handle is closed here.
    CloseHandle(manejador_);
    throw std::runtime_error("LockFileEx " + ruta);
  }
}

Cerrojo::~Cerrojo() { CloseHandle(manejador_); }
#else
Cerrojo::Cerrojo(const std::string &ruta, bool exclusivo, long long desde, long long largo)
    : fd_(open(ruta.c_str(), O_RDWR | O_CLOEXEC)) {
  if (fd_ < 0) throw std::runtime_error("open " + ruta);
  // Zeroed because an open-file-description lock requires l_pid to be 0.
  struct flock l {};
  l.l_type = exclusivo ? F_WRLCK : F_RDLCK;
  l.l_whence = SEEK_SET;
  l.l_start = static_cast<off_t>(desde);
  // A length of 0 locks from l_start to the end of the file, however far it grows.
  l.l_len = static_cast<off_t>(largo);
#ifdef F_OFD_SETLK
  // This lock belongs to the open description, so it also conflicts with locks taken through other
  // descriptions in the same process. If the call fails, the classic process lock is tried.
  if (fcntl(fd_, F_OFD_SETLK, &l) == 0) return;
#endif
  l.l_pid = 0;
  // F_SETLK does not wait: a conflicting lock makes the constructor throw.
  if (fcntl(fd_, F_SETLK, &l) != 0) {
    close(fd_);
    throw std::runtime_error("lock " + ruta);
  }
}

Cerrojo::~Cerrojo() { close(fd_); }
#endif

#ifndef _WIN32
bool hay_strace() {
#ifdef EMULADOR
  return false;
#else
  return std::getenv("REGISTROS_ENVOLTORIO") == nullptr && std::system("command -v strace >/dev/null 2>&1") == 0;
#endif
}

bool tiene_abierto(pid_t padre, const std::string &nombre, int segundos) {
  const std::string fin = "/" + nombre;
  const auto hasta = Reloj::now() + std::chrono::seconds(escala(segundos));
  do {
    // Lists the direct children started by the main thread of padre; grandchildren are not looked
    // at.
    std::ifstream hijos("/proc/" + std::to_string(padre) + "/task/" + std::to_string(padre) + "/children");
    for (long hijo; hijos >> hijo;) {
      try {  // the process may end while its descriptors are listed
        std::error_code ec;
        for (const auto &e : std::filesystem::directory_iterator("/proc/" + std::to_string(hijo) + "/fd", ec)) {
          // A link that cannot be read yields an empty path, which matches nothing.
          std::string destino = std::filesystem::read_symlink(e.path(), ec).string();
          // fin begins with a slash, so "datos.dat" does not match a path ending in
          // "/otrosdatos.dat".
          if (destino.size() > fin.size() && destino.compare(destino.size() - fin.size(), fin.size(), fin) == 0)
            return true;
        }
      } catch (const std::filesystem::filesystem_error &) {
      }
    }
    usleep(5000);
  } while (restante(hasta) > 0);
  return false;
}
#endif

std::vector<std::string> nombres_en(const std::string &dir) {
  std::vector<std::string> v;
  for (const auto &e : std::filesystem::directory_iterator(dir)) v.push_back(e.path().filename().string());
  // The directory iterator gives no fixed order; sorting lets tests compare the result with a
  // literal list.
  std::sort(v.begin(), v.end());
  return v;
}

}  // namespace ayuda
