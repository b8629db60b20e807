// Test helpers: temporary folders, child processes with scripted input and
// captured output, and the console texts shared by the programs' tests.
#include "ayuda.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ayuda {

DirTemp::DirTemp() {
  std::string plantilla = (std::filesystem::temp_directory_path() / "registros.XXXXXX").string();
  if (mkdtemp(plantilla.data()) == nullptr) throw std::runtime_error("mkdtemp");
  ruta_ = plantilla;
  chmod(ruta_.c_str(), 0777);  // so that an unprivileged child may work in it
}

DirTemp::~DirTemp() {
  std::error_code ec;
  std::filesystem::remove_all(ruta_, ec);
}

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

namespace {

// Drops root in the child, so that permission bits apply to it.
void bajar_privilegios() {
  const passwd *pw = getpwnam("nobody");
  uid_t uid = pw != nullptr ? pw->pw_uid : 65534;
  gid_t gid = pw != nullptr ? pw->pw_gid : 65534;
  if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(126);
}

}  // namespace

Resultado ejecutar(const std::string &programa, const std::string &dir, const std::string &entrada,
                   const Opciones &op) {
  DirTemp captura;
  std::string ruta_entrada = captura / "entrada";
  std::string ruta_salida = captura / "salida";
  std::string ruta_errores = captura / "errores";
  escribir_archivo(ruta_entrada, entrada);

  int tubo[2] = {-1, -1};
  if (op.entrada == Entrada::tuberia && pipe(tubo) != 0) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    int in = op.entrada == Entrada::tuberia ? tubo[0] : open(ruta_entrada.c_str(), O_RDONLY);
    int out = open(ruta_salida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    int err = open(ruta_errores.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (in < 0 || out < 0 || err < 0) _exit(125);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (op.entrada == Entrada::tuberia) {
      close(tubo[0]);
      close(tubo[1]);
    }
    if (chdir(dir.c_str()) != 0) _exit(125);
    if (op.limite_archivo >= 0) {
      signal(SIGXFSZ, SIG_IGN);
      rlimit l{static_cast<rlim_t>(op.limite_archivo), static_cast<rlim_t>(op.limite_archivo)};
      setrlimit(RLIMIT_FSIZE, &l);
    }
    if (op.sin_privilegios) bajar_privilegios();
    alarm(static_cast<unsigned>(op.segundos));
    execl(programa.c_str(), programa.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  if (op.entrada == Entrada::tuberia) {
    close(tubo[0]);
    // Write the script a piece at a time, as a pipe delivers it.
    signal(SIGPIPE, SIG_IGN);
    std::size_t hecho = 0;
    while (hecho < entrada.size()) {
      std::size_t trozo = std::min<std::size_t>(7, entrada.size() - hecho);
      ssize_t n = write(tubo[1], entrada.data() + hecho, trozo);
      if (n <= 0) break;
      hecho += static_cast<std::size_t>(n);
    }
    close(tubo[1]);
  }
  int estado = 0;
  waitpid(pid, &estado, 0);
  Resultado r;
  r.salida = leer_archivo(ruta_salida);
  r.errores = leer_archivo(ruta_errores);
  r.estado = WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
  return r;
}

std::string linea() { return std::string(79, '=') + "\n"; }

std::string menu(const std::string &titulo, const std::vector<std::string> &opciones) {
  std::string s = titulo + "\n";
  for (std::size_t i = 0; i < opciones.size(); i++) s += std::to_string(i + 1) + ". " + opciones[i] + "\n";
  return s + "99. Salir\nIngrese su Opcion:";
}

std::string pregunta(const std::string &q) { return q + " (S/N): "; }

Consola::Consola(const std::string &entrada) {
  escribir_archivo(dir_ / "entrada", entrada);
  if (std::freopen((dir_ / "entrada").c_str(), "rb", stdin) == nullptr) throw std::runtime_error("stdin");
  std::fflush(stdout);
  stdout_guardado_ = dup(1);
  int fd = open((dir_ / "salida").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  dup2(fd, 1);
  close(fd);
}

std::string Consola::salida() {
  std::fflush(stdout);
  return leer_archivo(dir_ / "salida");
}

Consola::~Consola() {
  std::fflush(stdout);
  dup2(stdout_guardado_, 1);
  close(stdout_guardado_);
  std::freopen("/dev/null", "rb", stdin);
}

}  // namespace ayuda
