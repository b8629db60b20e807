// A listing on a terminal that takes no output (a frozen remote link, a pager
// at its first page): the listing read its slots under its lock and let it
// go before printing, so another session's entry is stored at once.
// POSIX: a pseudo-terminal nobody reads.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "ayuda.h"
#include "imagenes.h"
#include "pantallas.h"

using namespace ayuda;
using namespace ayuda::pantallas;

namespace {

// A program on a new pseudo-terminal, its output read only when asked.
class EnTerminal {
 public:
  EnTerminal(const std::string &programa, const std::string &dir) {
    maestro_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (maestro_ < 0 || grantpt(maestro_) != 0 || unlockpt(maestro_) != 0) throw std::runtime_error("posix_openpt");
    const std::string esclavo = ptsname(maestro_);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      setsid();
      int fd = open(esclavo.c_str(), O_RDWR);
      if (fd < 0 || chdir(dir.c_str()) != 0) _exit(126);
      for (int i = 0; i < 3; i++) dup2(fd, i);
      close(maestro_);
      execl(programa.c_str(), programa.c_str(), static_cast<char *>(nullptr));
      _exit(127);
    }
  }
  ~EnTerminal() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (maestro_ >= 0) close(maestro_);
  }

  bool escribir(const std::string &linea) {
    std::string s = linea + "\n";
    return write(maestro_, s.data(), s.size()) == static_cast<ssize_t>(s.size());
  }

  // Reads until texto has come (true) or `segundos` went by.
  bool esperar(const std::string &texto, int segundos = 20) {
    const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(segundos);
    while (visto_.find(texto) == std::string::npos) {
      if (std::chrono::steady_clock::now() > fin) return false;
      pollfd p{maestro_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char bloque[4096];
      ssize_t n = read(maestro_, bloque, sizeof bloque);
      if (n <= 0) return false;
      visto_.append(bloque, static_cast<std::size_t>(n));
    }
    return true;
  }

  // Waits for the program's end; its exit status.
  int terminar() {
    int estado = 0;
    for (int i = 0; i < 2000 && waitpid(pid_, &estado, WNOHANG) == 0; i++) esperar("\x01\x02", 0);
    pid_ = -1;
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
  }

 private:
  int maestro_ = -1;
  pid_t pid_ = -1;
  std::string visto_;
};

TEST(Listados, AStalledListingOnATerminalKeepsNoOtherSessionWaiting) {
  if (std::getenv("REGISTROS_ENVOLTORIO") != nullptr) GTEST_SKIP() << "runs the program itself on the terminal";
#ifdef EMULADOR
  GTEST_SKIP() << "runs the program itself on the terminal, without the emulator";
#endif
  // 3000 customers: a listing of some 225 KB, far more than a terminal holds.
  std::string datos;
  for (int cod = 0; cod < 3000; cod++) datos += slot_hash('1', "Ape", "Nom", cod, -1);
  DirTemp d;
  escribir_archivo(d / "datos2.dat", datos);
  EnTerminal a(kHash, d.ruta());
  ASSERT_TRUE(a.esperar("Ingrese su Opcion:"));
  ASSERT_TRUE(a.escribir("4"));
  ASSERT_TRUE(a.esperar("#Ap"));  // the listing's header: from here on nobody reads the terminal
  const auto antes = std::chrono::steady_clock::now();
  Resultado b = ejecutar(kHash, d.ruta(), "2\n99\nX\nx\nS\n-1\n99\n");
  const double segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - antes).count();
  EXPECT_EQ(b.salida, op_hash(kCod + "El Cliente ya existe!\n" + mostrado_hash(99, "Ape", "Nom") + "Apellido: Nombre: " +
                              kCambiaCliente + kCod) +
                          kMenuHash);
  EXPECT_EQ(b.estado, 0);
  EXPECT_LT(segundos, 1.9) << "the entry waited for the listing";
  EXPECT_TRUE(mismos_bytes(leer_archivo(d / "datos2.dat"), en(datos, 99, slot_hash('1', "X", "x", 99, -1)), 69));
  // The listing, read at last, ends whole.
  ASSERT_TRUE(a.esperar("2999 2999 "));
  ASSERT_TRUE(a.escribir("99"));
  EXPECT_EQ(a.terminar(), 0);
}

}  // namespace
