// Each console reader takes exactly its line from standard input: a plain
// stdio read after it gets every byte after the line's line feed, from a
// file, from a pipe and from the terminal layer's own stream, whatever the
// line held (null bytes, a carriage return, a length past what is kept) and
// however the input ended.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include "ayuda.h"
#include "libconsola.h"
#include "terminal.h"

using ayuda::Consola;
using ayuda::DirTemp;
using ayuda::escribir_archivo;
using ayuda::leer_archivo;

namespace {

enum class Lector { entero, cadena, pregunta };

struct Caso {
  const char *nombre;
  std::string entrada;
  Lector lector;
  std::string dado;  // getInt's value, getString's whole buffer, preguntarSN's answer
  std::string resto;  // what a plain read of standard input gets after it
};

// getString's 256-byte buffer holding texto.
std::string buffer(const std::string &texto) { return texto + std::string(256 - texto.size(), '\0'); }

const std::string x255(255, 'x');

const Caso kCasos[] = {
    {"four digits kept, the rest of the line dropped", "12345678\nresto", Lector::entero, "1234", "resto"},
    {"a line far longer than a piece", "1" + std::string(700, 'a') + "9\n2\n", Lector::entero, "19", "2\n"},
    {"a line of 256 bytes with its line feed", "7" + std::string(254, ' ') + "\n-\n", Lector::entero, "7", "-\n"},
    {"a line of 257 bytes with its line feed", "7" + std::string(255, ' ') + "\n-\n", Lector::entero, "7", "-\n"},
    {"null bytes inside a number", std::string("1\0" "2\0\n3\n", 7), Lector::entero, "12", "3\n"},
    {"an empty line", "\n\n", Lector::entero, "0", "\n"},
    {"a last line without its line feed", "42", Lector::entero, "42", ""},
    {"256 bytes and the end of the input", "5" + std::string(255, 'a'), Lector::entero, "5", ""},
    {"the input already ended", "", Lector::entero, "-1", ""},
    {"a carriage return ends what is kept", "abc\r\ndef\n", Lector::cadena, buffer("abc"), "def\n"},
    {"what follows a carriage return is dropped", "ab\rcd\nZ", Lector::cadena, buffer("ab"), "Z"},
    {"a line of 254 characters", std::string(254, 'x') + "\nZ", Lector::cadena, buffer(std::string(254, 'x')), "Z"},
    {"a line of 255 characters", x255 + "\nZ", Lector::cadena, buffer(x255), "Z"},
    {"a line of 256 characters", x255 + "y\nZ", Lector::cadena, buffer(x255), "Z"},
    {"a line of 700 characters", x255 + std::string(445, 'y') + "\r\nZ\n", Lector::cadena, buffer(x255), "Z\n"},
    {"a null byte kept as it is", std::string("a\0b\nZ", 5), Lector::cadena, std::string("a\0b", 3) + std::string(253, '\0'), "Z"},
    {"a long line that ends the input", x255 + "yy", Lector::cadena, buffer(x255), ""},
    {"a carriage return first, then a long line", "\r" + x255 + "\nZ", Lector::cadena, buffer(""), "Z"},
    {"an empty input", "", Lector::cadena, buffer(""), ""},
    {"yes, with the next answer left", "S\nN\n", Lector::pregunta, "1", "N\n"},
    {"a long answer", "s" + std::string(300, ' ') + "\nS\n", Lector::pregunta, "0", "S\n"},
    {"an answer that ends the input", "s", Lector::pregunta, "1", ""},
};

std::string leer_con(Lector lector) {
  switch (lector) {
    case Lector::entero: return std::to_string(getInt());
    case Lector::cadena: {
      char *s = getString();
      std::string dado = s != nullptr ? std::string(s, 256) : "(null)";
      std::free(s);
      return dado;
    }
    case Lector::pregunta: return std::to_string(preguntarSN("q"));
  }
  return "";
}

// Everything standard input still gives, read as any stdio reader reads it.
std::string resto_de_entrada() {
  std::string resto;
  char bloque[512];
  for (std::size_t n; (n = std::fread(bloque, 1, sizeof bloque, stdin)) > 0;) resto.append(bloque, n);
  return resto;
}

struct Leido {
  std::string dado, resto;
};

// Runs each case with standard input put in place by poner, given the path
// of a file that holds the case's bytes, and gives what each read. Standard
// output is the caller's: a Consola's, so that the question's prompts stay
// out of the log; the results are checked once it is gone.
template <typename Poner>
std::vector<Leido> correr_casos(Poner poner) {
  DirTemp dir;
  std::vector<Leido> leidos;
  for (const Caso &caso : kCasos) {
    escribir_archivo(dir / "entrada", caso.entrada);
    if (!poner(dir / "entrada")) {
      leidos.push_back({"(standard input not put in place)", ""});
      continue;
    }
    std::clearerr(stdin);
    std::string dado = leer_con(caso.lector);
    leidos.push_back({dado, resto_de_entrada()});
  }
  return leidos;
}

void comparar(const std::vector<Leido> &leidos) {
  ASSERT_EQ(leidos.size(), std::size(kCasos));
  for (std::size_t i = 0; i < leidos.size(); i++) {
    SCOPED_TRACE(kCasos[i].nombre);
    EXPECT_EQ(leidos[i].dado, kCasos[i].dado);
    EXPECT_EQ(leidos[i].resto, kCasos[i].resto);
  }
}

TEST(LineaExacta, FromAFile) {
  std::vector<Leido> leidos;
  {
    Consola c("");
    leidos = correr_casos([](const std::string &ruta) { return std::freopen(ruta.c_str(), "rb", stdin) != nullptr; });
  }
  comparar(leidos);
}

#ifndef _WIN32
// A pipe holding the bytes of the file at ruta, its writing end closed:
// gives the reading end's descriptor, or -1.
int tuberia_con(const std::string &ruta) {
  int p[2];
  if (pipe(p) != 0) return -1;
  std::string bytes = leer_archivo(ruta);  // far less than a pipe holds
  bool bien = write(p[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  close(p[1]);
  if (!bien) close(p[0]);
  return bien ? p[0] : -1;
}

// Puts the descriptor fd at descriptor 0 and closes it.
bool en_0(int fd) {
  bool bien = fd >= 0 && dup2(fd, 0) == 0;
  if (fd >= 0) close(fd);
  return bien;
}
#endif

TEST(LineaExacta, FromAPipe) {
  SOLO_POSIX();
#ifndef _WIN32
  std::vector<Leido> leidos;
  {
    Consola c("");
    leidos = correr_casos([](const std::string &ruta) {
      int fd = tuberia_con(ruta);
      bool bien = fd >= 0 && std::freopen(("/dev/fd/" + std::to_string(fd)).c_str(), "rb", stdin) != nullptr;
      if (fd >= 0) close(fd);
      return bien;
    });
  }
  comparar(leidos);
#endif
}

// The stream terminal_instalar puts in place over descriptor 0 (on POSIX
// with the GNU C library, the layer's own), whose descriptor then gets each
// case: from a file, then from a pipe.
TEST(LineaExacta, FromTheTerminalLayersStream) {
  SOLO_POSIX();
#ifndef _WIN32
  std::vector<Leido> de_archivo, de_tuberia;
  {
    Consola c("");  // descriptor 0 is no terminal, whatever ran the test
    std::FILE *antes = stdin;
    terminal_instalar();
    de_archivo = correr_casos([](const std::string &ruta) { return en_0(open(ruta.c_str(), O_RDONLY)); });
    de_tuberia = correr_casos([](const std::string &ruta) { return en_0(tuberia_con(ruta)); });
    stdin = antes;  // Consola puts back the stream it replaced
  }
  comparar(de_archivo);
  comparar(de_tuberia);
#endif
}

}  // namespace
