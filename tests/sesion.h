// Helpers of the tests that run programs side by side on one folder: a
// program driven prompt by prompt, an advisory lock held as another program
// would hold it, and what a folder holds (file images are compared by
// imagenes.h, which this header brings in).
#ifndef REGISTROS_TESTS_SESION_H
#define REGISTROS_TESTS_SESION_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ayuda.h"
#include "imagenes.h"

#ifndef _WIN32
#include <sys/types.h>
#endif

namespace ayuda {

// A program run interactively on pipes the test holds, so that the test
// waits for each prompt before it types the next line, and can drive two
// programs on one folder in the order it chooses.
class SesionViva {
 public:
  // Every time limit below is ten times as long under REGISTROS_ENVOLTORIO.
  // Starts programa with its working folder set to dir, through the words
  // orden_de gives (the emulator, REGISTROS_ENVOLTORIO, then envoltorio).
  // The pipe of standard output is shrunk to one page, so a program whose
  // output the test is not reading soon blocks in its write (and keeps what
  // it holds open meanwhile; on Windows the pipe is asked for one page). Throws
  // std::runtime_error when the pipes or the process cannot be made.
  SesionViva(const std::string &programa, const std::string &dir, const std::vector<std::string> &envoltorio = {});
  // Kills the program (SIGKILL, TerminateProcess) when it still runs, and reaps it.
  ~SesionViva();
  SesionViva(const SesionViva &) = delete;
  SesionViva &operator=(const SesionViva &) = delete;

  // Reads the program's output until texto shows up in standard output after
  // the end of the previous match (from the start the first time). True when
  // it came within `segundos`: tramo() is then the output from the previous
  // match to the end of this one, and the next wait starts after it. False
  // when the time ran out or standard output ended first: tramo() is then all
  // that came after the previous match. Standard error is read meanwhile.
  bool esperar(const std::string &texto, int segundos = 5);
  const std::string &tramo() const { return tramo_; }

  // Types linea and a line feed. False when the program no longer reads.
  bool escribir(const std::string &linea);

#ifndef _WIN32
  // Sends the signal to the program.
  void senal(int numero);
  // The process started: the emulator's or the wrapper's when there is one.
  pid_t pid() const { return pid_; }
#endif

  // Closes standard input, reads both outputs to their end and reaps the
  // program, killing it after `segundos`. salida and errores hold the whole
  // of both outputs; estado is the exit status, or 128 + the signal.
  Resultado terminar(int segundos = 10);

  // Everything read so far.
  const std::string &salida() const { return salida_; }
  const std::string &errores() const { return errores_; }

 private:
  // Polls both outputs for at most `milisegundos`; false once both ended.
  bool leer_un_poco(int milisegundos);

#ifdef _WIN32
  void *proceso_ = nullptr, *entrada_ = nullptr, *out_ = nullptr, *err_ = nullptr;
#else
  pid_t pid_ = -1;
  int entrada_ = -1, out_ = -1, err_ = -1;
#endif
  std::string salida_, errores_, tramo_;
  std::size_t cursor_ = 0;
  int estado_ = -1;
};

#ifndef _WIN32
// Whether strace can trace the programs: a native build, strace on the PATH,
// and no wrapper (REGISTROS_ENVOLTORIO) around them.
bool hay_strace();

// Waits up to `segundos` until a process the given one started (a wrapper's
// child) has a file whose path ends in "/nombre" open. False when none did.
bool tiene_abierto(pid_t padre, const std::string &nombre, int segundos = 10);

// Waits up to `segundos` until the system's lock table shows a lock held on
// the file ruta leads to (its device and inode). False when none showed up
// in time, or the file is not there.
bool bloqueado(const std::string &ruta, int segundos = 5);
#endif

// Holds an advisory lock on the whole of ruta for the lifetime of the object,
// as another program working on the file would: shared or exclusive, an
// open-file-description lock where the system has them (on Windows a lock of
// LockFileEx, which the system enforces on reads and writes). The file is opened
// for reading and writing and must exist. Throws std::runtime_error when it
// cannot be opened or locked.
class Cerrojo {
 public:
  // With `largo` above 0, only the bytes desde .. desde + largo - 1 are locked
  // (the slots' byte, as another session's confirmation holds it).
  Cerrojo(const std::string &ruta, bool exclusivo, long long desde = 0, long long largo = 0);
  ~Cerrojo();
  Cerrojo(const Cerrojo &) = delete;
  Cerrojo &operator=(const Cerrojo &) = delete;

 private:
#ifdef _WIN32
  void *manejador_;
#else
  int fd_;
#endif
};

// The names a folder holds, sorted.
std::vector<std::string> nombres_en(const std::string &dir);

}  // namespace ayuda

#endif
