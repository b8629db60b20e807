// Test helpers: temporary folders, child processes with scripted input and
// captured output, and the console texts shared by the programs' tests.
#include "ayuda.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include <thread>
#else
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ayuda {

#ifndef _WIN32
// Runs programs as child processes on scripted input and builds the expected texts that tests
// compare with their output. ejecutar turns a script into a Resultado holding output, errors and
// exit state: on POSIX through fork and one poll loop, on Windows through CreateProcess and a
// thread for each pipe. A script sent through a pipe goes at most 7 bytes a write. Consola works
// inside the test process instead, pointing its own stdin and stdout at files until it is
// destroyed. Scratch files live in DirTemp folders, which are removed with their object.
DirTemp::DirTemp() {
  std::string plantilla = (std::filesystem::temp_directory_path() / "registros.XXXXXX").string();
  if (mkdtemp(plantilla.data()) == nullptr) throw std::runtime_error("mkdtemp");
  ruta_ = plantilla;
  chmod(ruta_.c_str(), 0777);  // so that an unprivileged child may work in it
}
#endif

// The error_code form keeps a failed removal from throwing, since an exception leaving a
// destructor would end the test process.
DirTemp::~DirTemp() {
  std::error_code ec;
  std::filesystem::remove_all(ruta_, ec);
}

// A file that cannot be opened gives an empty string, just as an empty file does. Binary mode
// keeps line ends as they are stored.
std::string leer_archivo(const std::string &ruta) {
  std::ifstream in(ruta, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void escribir_archivo(const std::string &ruta, const std::string &bytes) {
  std::ofstream out(ruta, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool existe(const std::string &ruta) { return std::filesystem::exists(ruta); }

#ifndef _WIN32
// Groups and gid go before uid, because once setuid has given up root the process may no longer
// change them. The change cannot be undone, so ejecutar calls this in the child only. A process
// that is not root is left as it is, and 65534 serves where the system has no "nobody".
bool como_usuario_comun() {
  if (geteuid() != 0) return true;
  const passwd *pw = getpwnam("nobody");
  uid_t uid = pw != nullptr ? pw->pw_uid : 65534;
  gid_t gid = pw != nullptr ? pw->pw_gid : 65534;
  return setgroups(0, nullptr) == 0 && setgid(gid) == 0 && setuid(uid) == 0;
}

namespace {

// Empty pieces are dropped: "a||b" split at '|' gives "a" and "b", and an empty text gives no
// words.
std::vector<std::string> palabras(const std::string &texto, char separador) {
  std::vector<std::string> v;
  std::string actual;
  for (char c : texto) {
    if (c == separador) {
      if (!actual.empty()) v.push_back(actual);
      actual.clear();
    } else {
      actual += c;
    }
  }
  if (!actual.empty()) v.push_back(actual);
  return v;
}

}  // namespace

// Each part of the command runs what follows it: emulator, wrapper from the environment, the
// test's own wrapper, program. With global false only the environment's wrapper is left out.
std::vector<std::string> orden_de(const std::string &programa, const std::vector<std::string> &envoltorio, bool global) {
#ifdef EMULADOR
  std::vector<std::string> orden = palabras(EMULADOR, '|');
#else
  std::vector<std::string> orden;
#endif
  if (const char *variable = std::getenv("REGISTROS_ENVOLTORIO"); variable != nullptr && global)
    for (const std::string &p : palabras(variable, ' ')) orden.push_back(p);
  orden.insert(orden.end(), envoltorio.begin(), envoltorio.end());
  orden.push_back(programa);
  return orden;
}

namespace {

// A leak, an invalid access or undefined behaviour the sanitizers found in
// the program fails the test, whatever the test compares.
void informar_sanitizadores(const std::string &programa, const Resultado &r) {
  for (const char *marca : {"ERROR: LeakSanitizer", "ERROR: AddressSanitizer", "runtime error:"})
    if (r.errores.find(marca) != std::string::npos) {
      ADD_FAILURE() << programa << ":\n" << r.errores;
      return;
    }
}

}  // namespace

Resultado ejecutar(const std::string &programa, const std::string &dir, const std::string &entrada,
                   const Opciones &op) {
  DirTemp captura;
  std::string ruta_entrada = captura / "entrada";
  escribir_archivo(ruta_entrada, entrada);
  // Killing at a prompt needs a pipe: its write end stays open, so the program waits for more
  // input, where a file would give it the end at once.
  const bool tuberia = op.entrada == Entrada::tuberia || !op.matar_en.empty();
  std::string ejecutable = programa;
  if (op.sin_privilegios) {
    // The build folder may lie where an ordinary user cannot reach it: such a
    // run starts a copy of the program from the open temporary folder.
    ejecutable = captura / "programa";
    std::filesystem::copy_file(programa, ejecutable);
    chmod(ejecutable.c_str(), 0755);
  }
  // Limits and dropped privileges take effect before exec, so a wrapper from the environment would
  // have to run under them too; such runs go without it.
  const bool global = op.limite_archivo < 0 && op.limite_descriptores < 0 && !op.sin_privilegios;
  std::vector<std::string> orden = orden_de(ejecutable, op.envoltorio, global);
  orden.insert(orden.end(), op.argumentos.begin(), op.argumentos.end());
  // The pointers lead into the strings of orden, which must not change from here until execvp.
  std::vector<char *> argv;
  for (std::string &p : orden) argv.push_back(p.data());
  argv.push_back(nullptr);

  // Output comes back through pipes, which a file-size limit does not touch.
  int in[2] = {-1, -1}, out[2], err[2];
  if ((tuberia && pipe(in) != 0) || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    // Failures before the program starts come back as exit states: 125 for the input or the
    // folder, 126 for the privileges, 127 for exec.
    int fd_in = tuberia ? in[0] : open(ruta_entrada.c_str(), O_RDONLY);
    if (fd_in < 0) _exit(125);
    dup2(fd_in, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // A copy of in[1] left open here would keep the program from ever seeing the end of its input.
    // The test spares the three standard descriptors and skips the -1 of an unused input pipe.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
      if (fd > 2) close(fd);
    if (chdir(dir.c_str()) != 0) _exit(125);
#ifdef REGISTROS_SANITIZADO
    putenv(const_cast<char *>("ASAN_OPTIONS=detect_leaks=1"));
#endif
    for (const std::string &e : op.entorno) putenv(const_cast<char *>(e.c_str()));
    if (op.limite_archivo >= 0) {
      // An ignored signal stays ignored across exec, so a write past the limit fails with an error
      // the program can report instead of killing it.
      signal(SIGXFSZ, SIG_IGN);
      rlimit l{static_cast<rlim_t>(op.limite_archivo), static_cast<rlim_t>(op.limite_archivo)};
      setrlimit(RLIMIT_FSIZE, &l);
    }
    if (op.limite_descriptores >= 0) {
      rlimit l{static_cast<rlim_t>(op.limite_descriptores), static_cast<rlim_t>(op.limite_descriptores)};
      setrlimit(RLIMIT_NOFILE, &l);
    }
    if (op.sin_privilegios && !como_usuario_comun()) _exit(126);
    // A wrapper such as valgrind runs the program many times slower.
    alarm(static_cast<unsigned>(op.segundos * (global && std::getenv("REGISTROS_ENVOLTORIO") != nullptr ? 10 : 1)));
    execvp(argv[0], argv.data());
    _exit(127);
  }
  // While the parent holds these write ends, its reads would never reach the end of output and the
  // loop below would not finish.
  close(out[1]);
  close(err[1]);
  // A program may end before reading its whole script; the write then fails with EPIPE instead of
  // killing the test process.
  signal(SIGPIPE, SIG_IGN);
  int escribir = -1;
  if (tuberia) {
    close(in[0]);
    escribir = in[1];
    // A full pipe must not stop this loop: the program could be blocked writing output that only
    // this loop reads.
    fcntl(escribir, F_SETFL, O_NONBLOCK);
  }
  Resultado r;
  std::size_t hecho = 0;
  bool abierto_out = true, abierto_err = true, muerto = false;
  int quieto = 0;
  while (abierto_out || abierto_err) {
    pollfd fds[3];
    nfds_t n = 0;
    if (abierto_out) fds[n++] = {out[0], POLLIN, 0};
    if (abierto_err) fds[n++] = {err[0], POLLIN, 0};
    if (escribir >= 0 && hecho < entrada.size()) fds[n++] = {escribir, POLLOUT, 0};
    int listos = poll(fds, n, 10);
    if (listos == 0 && !op.matar_en.empty() && !muerto && hecho == entrada.size()) {
      // Nothing new for a while, and the output ends at the prompt: the
      // program is waiting there.
      bool en_prompt = r.salida.size() >= op.matar_en.size() &&
                       r.salida.compare(r.salida.size() - op.matar_en.size(), op.matar_en.size(), op.matar_en) == 0;
      quieto = en_prompt ? quieto + 1 : 0;
      // Each quiet round is a poll that timed out after 10 ms, so 20 in a row mean about 200 ms of
      // silence at the prompt. Any new output sets the count back to 0.
      if (quieto >= 20) {
        kill(pid, SIGKILL);
        muerto = true;
      }
    }
    for (nfds_t i = 0; i < n && listos > 0; i++) {
      // poll reports a hang-up even though it was not asked for, so a closed output pipe gets here
      // and its read returns 0.
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == escribir) {
        // A pipe delivers a script a piece at a time.
        std::size_t trozo = std::min<std::size_t>(7, entrada.size() - hecho);
        ssize_t w = write(escribir, entrada.data() + hecho, trozo);
        if (w > 0) hecho += static_cast<std::size_t>(w);
        // After any error but a full pipe the rest of the script counts as sent, so the loop stops
        // offering it.
        if (w < 0 && errno != EAGAIN) hecho = entrada.size();
        if (hecho == entrada.size() && op.matar_en.empty()) {
          close(escribir);
          escribir = -1;
        }
        continue;
      }
      char bloque[4096];
      ssize_t leidos = read(fds[i].fd, bloque, sizeof bloque);
      bool es_out = fds[i].fd == out[0];
      if (leidos <= 0) {
        (es_out ? abierto_out : abierto_err) = false;
      } else {
        (es_out ? r.salida : r.errores).append(bloque, static_cast<std::size_t>(leidos));
        quieto = 0;
      }
    }
  }
  if (escribir >= 0) close(escribir);
  close(out[0]);
  close(err[0]);
  int estado = 0;
  waitpid(pid, &estado, 0);
  // A death by signal becomes 128 plus its number: 137 for the SIGKILL sent at a prompt, 142 for
  // the SIGALRM of a run that took too long.
  r.estado = WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
  informar_sanitizadores(programa, r);
  return r;
}

#endif

// All rounds run in one process under the descriptor limit, so a program that leaves a file open
// each round runs out of descriptors. With veces 3 and vuelta "1\n" the script is "1\n1\n1\n99\n".
Resultado ejecutar_vueltas(const std::string &programa, const std::string &dir, const std::string &vuelta, int veces,
                           int descriptores) {
  std::string guion;
  for (int n = 0; n < veces; n++) guion += vuelta;
  Opciones op;
  op.limite_descriptores = descriptores;
  op.segundos = 120;
  return ejecutar(programa, dir, guion + "99\n", op);
}

// Each ASSERT_EQ that passes proves salida reaches at least the next value of desde, which keeps
// the following substr within range. A failed one leaves this function only, not the test that
// called it.
void comparar_vueltas(const std::string &salida, const std::string &inicio, const std::string &vuelta, int veces,
                      const std::string &fin) {
  ASSERT_EQ(salida.substr(0, inicio.size()), inicio);
  std::size_t desde = inicio.size();
  for (int n = 0; n < veces; n++, desde += vuelta.size())
    ASSERT_EQ(salida.substr(desde, vuelta.size()), vuelta) << "round " << n + 1 << " of " << veces;
  EXPECT_EQ(salida.substr(desde), fin);
}

// Least significant byte first, whatever the host's order: 258 gives 02 01 00 00. The cast to
// unsigned makes -1 give four FF bytes.
std::string entero32(int v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; i++) s[static_cast<std::size_t>(i)] = static_cast<char>((static_cast<unsigned>(v) >> (8 * i)) & 0xff);
  return s;
}

std::string linea() { return std::string(79, '=') + "\n"; }

// Options count from 1, and the prompt ends the text with no line feed after it.
std::string menu(const std::string &titulo, const std::vector<std::string> &opciones) {
  std::string s = titulo + "\n";
  for (std::size_t i = 0; i < opciones.size(); i++) s += std::to_string(i + 1) + ". " + opciones[i] + "\n";
  return s + "99. Salir\nIngrese su Opcion:";
}

std::string pregunta(const std::string &q) { return q + " (S/N): "; }

Consola::Consola(const std::string &entrada) {
  escribir_archivo(dir_ / "entrada", entrada);
  if (std::freopen((dir_ / "entrada").c_str(), "rb", stdin) == nullptr) throw std::runtime_error("stdin");
  // Text still buffered belongs to the real output; flushed after the dup2 below, it would land in
  // the capture file.
  std::fflush(stdout);
  stdout_guardado_ = dup(1);
#ifdef _WIN32
  int fd = open((dir_ / "salida").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_BINARY, 0666);
#else
  int fd = open((dir_ / "salida").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
#endif
  dup2(fd, 1);
  close(fd);
}

// Gives everything captured since construction, not just what is new since the last call.
std::string Consola::salida() {
  std::fflush(stdout);
  return leer_archivo(dir_ / "salida");
}

// The flush comes before descriptor 1 is put back, so the last captured text still goes to the
// file. The earlier stdin is not restored: later reads find the null device, and so the end of
// input.
Consola::~Consola() {
  std::fflush(stdout);
  dup2(stdout_guardado_, 1);
  close(stdout_guardado_);
#ifdef _WIN32
  std::freopen("NUL", "rb", stdin);
#else
  std::freopen("/dev/null", "rb", stdin);
#endif
}

#ifdef _WIN32
// Windows: the same contract on CreateProcess and pipes. Killing at a prompt,
// file-size limits, dropping privileges and extra environment are POSIX
// facilities; the tests that need them are built or run on POSIX only.

std::string ruta_nativa(const std::string &ruta) { return !ruta.empty() && ruta[0] == '/' ? "Z:" + ruta : ruta; }

DirTemp::DirTemp() {
  char base[MAX_PATH];
  GetTempPathA(MAX_PATH, base);
  static unsigned cuenta = 0;
  for (;;) {
    std::string r = std::string(base) + "registros." + std::to_string(GetCurrentProcessId()) + "." +
                    std::to_string(GetTickCount()) + "." + std::to_string(cuenta++);
    // Creation fails if the name is taken, so success means the folder is new; cuenta gives each
    // try another name.
    if (CreateDirectoryA(r.c_str(), nullptr)) {
      for (char &c : r)
        if (c == '\\') c = '/';
      ruta_ = r;
      return;
    }
  }
}

namespace {

// What failed, with the code of GetLastError() and the system's text for it.
std::runtime_error fallo_windows(const std::string &que) {
  // Read first, since FormatMessageA may set an error code of its own.
  DWORD codigo = GetLastError();
  char texto[512] = "";
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, codigo, 0, texto,
                           sizeof texto, nullptr);
  while (n > 0 && (texto[n - 1] == '\n' || texto[n - 1] == '\r' || texto[n - 1] == ' ')) texto[--n] = '\0';
  return std::runtime_error(que + ": error " + std::to_string(codigo) + (n > 0 ? ": " + std::string(texto) : ""));
}

}  // namespace

// The three stream handles must be inheritable. The caller owns the process and thread handles
// returned and has to close both.
IniciadoWin iniciar_win(const std::string &programa, const std::vector<std::string> &argumentos,
                        const std::string &dir, void *entrada, void *salida, void *errores) {
  std::string linea_orden = "\"" + ruta_nativa(programa) + "\"";
  for (const std::string &a : argumentos) linea_orden += " \"" + ruta_nativa(a) + "\"";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = entrada;
  si.hStdOutput = salida;
  si.hStdError = errores;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, linea_orden.data(), nullptr, nullptr, TRUE, 0, nullptr, dir.c_str(), &si, &pi))
    throw fallo_windows("CreateProcess " + linea_orden);
  return {pi.hProcess, pi.hThread};
}

ProcesoWin lanzar_win(const std::string &programa, const std::vector<std::string> &argumentos, const std::string &dir,
                      unsigned tamanio_salida) {
  SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE in_r, in_w, out_r, out_w, err_r, err_w;
  if (!CreatePipe(&in_r, &in_w, &sa, 0) || !CreatePipe(&out_r, &out_w, &sa, tamanio_salida) ||
      !CreatePipe(&err_r, &err_w, &sa, 0))
    throw fallo_windows("CreatePipe");
  // All six ends were created inheritable. A child that inherited in_w would hold its own input
  // open and never see its end.
  for (HANDLE h : {in_w, out_r, err_r}) SetHandleInformation(h, HANDLE_FLAG_INHERIT, 0);
  IniciadoWin p{};
  try {
    p = iniciar_win(programa, argumentos, dir, in_r, out_w, err_w);
  } catch (...) {
    for (HANDLE h : {in_r, in_w, out_r, out_w, err_r, err_w}) CloseHandle(h);
    throw;
  }
  // The child has its own copies; reads from out_r and err_r end only when no write handle is left
  // open.
  CloseHandle(in_r);
  CloseHandle(out_w);
  CloseHandle(err_w);
  CloseHandle(p.hilo);
  return {p.proceso, in_w, out_r, err_r};
}

// Pipe reads and writes block here, so each pipe has its own thread and this one is free to watch
// the time limit. Of op, only argumentos and segundos are used.
Resultado ejecutar(const std::string &programa, const std::string &dir, const std::string &entrada,
                   const Opciones &op) {
  const ProcesoWin p = lanzar_win(programa, op.argumentos, dir, 0);
  HANDLE proceso = p.proceso, in_w = p.entrada, out_r = p.salida, err_r = p.errores;
  Resultado r;
  auto leer_todo = [](HANDLE h, std::string *destino) {
    char bloque[4096];
    DWORD n;
    while (ReadFile(h, bloque, sizeof bloque, &n, nullptr) && n > 0) destino->append(bloque, n);
  };
  std::thread lector_out(leer_todo, out_r, &r.salida);
  std::thread lector_err(leer_todo, err_r, &r.errores);
  std::thread escritor([&] {
    DWORD n;
    std::size_t hecho = 0;
    while (hecho < entrada.size()) {
      DWORD trozo = static_cast<DWORD>(std::min<std::size_t>(7, entrada.size() - hecho));
      // A failed write means the program no longer reads; the rest of the script is dropped and
      // the input is closed all the same.
      if (!WriteFile(in_w, entrada.data() + hecho, trozo, &n, nullptr)) break;
      hecho += n;
    }
    CloseHandle(in_w);
  });
  if (WaitForSingleObject(proceso, static_cast<DWORD>(op.segundos) * 1000) != WAIT_OBJECT_0)
    TerminateProcess(proceso, 128 + 14);
  // The threads use these handles and fill r, so they are joined before the handles are closed and
  // r is returned.
  escritor.join();
  lector_out.join();
  lector_err.join();
  DWORD codigo = 0;
  GetExitCodeProcess(proceso, &codigo);
  r.estado = static_cast<int>(codigo);
  CloseHandle(proceso);
  CloseHandle(out_r);
  CloseHandle(err_r);
  return r;
}
#else
std::string ruta_nativa(const std::string &ruta) { return ruta; }
#endif

}  // namespace ayuda
