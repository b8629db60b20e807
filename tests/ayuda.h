// Test helpers: fresh working folders, running a built program on a scripted
// standard input, redirecting the console of in-process calls, and rendering
// the console texts (menus, separator line, questions) the programs print.
#ifndef REGISTROS_TESTS_AYUDA_H
#define REGISTROS_TESTS_AYUDA_H

#include <string>
#include <vector>

namespace ayuda {

// A fresh temporary folder, removed with everything in it at the end.
class DirTemp {
 public:
  DirTemp();
  ~DirTemp();
  DirTemp(const DirTemp &) = delete;
  DirTemp &operator=(const DirTemp &) = delete;
  const std::string &ruta() const { return ruta_; }
  std::string operator/(const std::string &nombre) const { return ruta_ + "/" + nombre; }

 private:
  std::string ruta_;
};

std::string leer_archivo(const std::string &ruta);
void escribir_archivo(const std::string &ruta, const std::string &bytes);
bool existe(const std::string &ruta);

enum class Entrada { archivo, tuberia };

struct Opciones {
  Entrada entrada = Entrada::archivo;
  long limite_archivo = -1;    // RLIMIT_FSIZE in bytes, with SIGXFSZ ignored
  int limite_descriptores = -1;  // RLIMIT_NOFILE: the most file descriptors open at once
  bool sin_privilegios = false;  // run as a user whom permission bits bind (see como_usuario_comun)
  int segundos = 20;           // killed after this long
  // When set, standard input is a pipe left open after the script, and the
  // program is killed with SIGKILL once its output ends with this text and
  // has stayed so for a moment (it is then waiting at that prompt).
  std::string matar_en;
  std::vector<std::string> entorno;  // NAME=value added to the child's environment
  std::vector<std::string> argumentos;  // command-line arguments
  std::vector<std::string> envoltorio;  // words that start the program (strace and its options)
};

struct Resultado {
  std::string salida;
  std::string errores;
  int estado = -1;  // exit status, or 128 + signal when killed
};

// Runs the program with its working folder set to dir and the bytes of
// entrada as its standard input. The program is started through the build's
// emulator when there is one, and through the words of the environment
// variable REGISTROS_ENVOLTORIO when set (valgrind, for instance), except in a
// run with a limit or another user, which would bind the wrapper's own files
// too. In a sanitized build leak detection is on in the program, and any
// report of the sanitizers on its standard error fails the calling test.
Resultado ejecutar(const std::string &programa, const std::string &dir,
                   const std::string &entrada, const Opciones &op = {});

// The words that start the program as ejecutar starts it: the build's
// emulator when there is one, the words of REGISTROS_ENVOLTORIO when set and
// global is true (a run under limits or another user leaves valgrind out),
// then those of envoltorio, then the program itself (POSIX only).
std::vector<std::string> orden_de(const std::string &programa, const std::vector<std::string> &envoltorio = {},
                                  bool global = true);

#ifdef _WIN32
// A Windows process started with its working folder set to dir and its three
// standard streams on pipes (standard output's asked for tamanio_salida
// bytes, 0 for the default). The caller owns the four handles and closes
// them. Throws std::runtime_error when the pipes or the process cannot be made.
struct ProcesoWin {
  void *proceso, *entrada, *salida, *errores;
};
ProcesoWin lanzar_win(const std::string &programa, const std::vector<std::string> &argumentos, const std::string &dir,
                      unsigned tamanio_salida);

// Starts the program with its working folder set to dir and the given
// inheritable handles as its standard streams. Gives the process and thread
// handles, which the caller closes. Throws std::runtime_error carrying
// GetLastError()'s code and text when the process cannot be made.
struct IniciadoWin {
  void *proceso, *hilo;
};
IniciadoWin iniciar_win(const std::string &programa, const std::vector<std::string> &argumentos,
                        const std::string &dir, void *entrada, void *salida, void *errores);
#endif

// Runs the program on veces rounds of the script vuelta and then "99\n", with
// at most `descriptores` files open at once and time for the long session.
Resultado ejecutar_vueltas(const std::string &programa, const std::string &dir, const std::string &vuelta, int veces,
                           int descriptores);

// Checks that salida is inicio, then vuelta veces over, then fin; a failure
// names the first round that differs and shows that round alone.
void comparar_vueltas(const std::string &salida, const std::string &inicio, const std::string &vuelta, int veces,
                      const std::string &fin);

#ifndef _WIN32
// Makes the calling process one whom a file's permission bits bind, so that a
// test can make an open fail for want of permission: as root, it becomes
// nobody (uid and gid 65534 when no such name is known) with no
// supplementary groups; as any other user it changes nothing, since the bits
// already bind that user. Returns false, with errno set, when root could not
// switch; meant for a child process just forked.
bool como_usuario_comun();
#endif

// The path as the platform's own calls take it (a Unix path seen from Wine
// becomes Z:/...).
std::string ruta_nativa(const std::string &ruta);

// Skips a test that needs a POSIX facility (fork, signals, file-size limits,
// users) on a platform that lacks it.
#ifdef _WIN32
#define SOLO_POSIX() GTEST_SKIP() << "needs POSIX processes, signals or users"
#else
#define SOLO_POSIX() (void)0
#endif

// A 32-bit integer as the slot images hold it: four bytes, least significant first.
std::string entero32(int v);

// Console texts.
std::string linea();  // 79 '=' and a line feed
std::string menu(const std::string &titulo, const std::vector<std::string> &opciones);
std::string pregunta(const std::string &q);  // q and " (S/N): "

// Redirects stdin from the given bytes and stdout into a buffer for the
// lifetime of the object, for in-process calls of the console readers.
class Consola {
 public:
  explicit Consola(const std::string &entrada);
  ~Consola();
  Consola(const Consola &) = delete;
  Consola &operator=(const Consola &) = delete;
  std::string salida();  // all that was written to stdout so far

 private:
  DirTemp dir_;
  int stdout_guardado_;
};

}  // namespace ayuda

#endif
