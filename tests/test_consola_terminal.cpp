// The console's prompts typed at on a pseudo-terminal: the end of input typed
// (Ctrl+D) and the editing keys, checked on the screen and in the bytes
// stored.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ayuda.h"

#ifndef _WIN32
#include "pseudoterminal.h"
#endif

using namespace ayuda;

namespace {

#ifndef _WIN32
const char *const kProgramas[] = {CLIENTES_RELATIVO, CLIENTES_HASH, REGISTRO_GENERICO};
#endif

// Ctrl+D at the menu ends each program as the end of a script does,
// with one line end after the prompt on the screen, so that the shell's
// prompt does not follow "Ingrese su Opcion:" on its line; a file's bytes
// have none.
TEST(ConsolaTerminal, CtrlDAtAPromptEndsTheRunWithALineEndOnTheScreenOnly) {
  SOLO_POSIX();
#ifndef _WIN32
  const Entorno &e = entornos()[0];
  for (const char *programa : kProgramas) {
    SCOPED_TRACE(programa);
    DirTemp dir_archivo, dir;
    Resultado archivo = ejecutar(programa, dir_archivo.ruta(), "");
    ASSERT_EQ(archivo.errores, "");
    const std::string prompt = "Ingrese su Opcion:";
    std::size_t k = archivo.salida.find(prompt);
    ASSERT_NE(k, std::string::npos) << archivo.salida;
    EXPECT_NE(archivo.salida.compare(k + prompt.size(), 1, "\n"), 0) << archivo.salida;
    std::string esperado = archivo.salida;
    esperado.insert(k + prompt.size(), "\n");
    Pantalla p = en_terminal(programa, dir.ruta(), e.variables, {{prompt, std::string(1, kFinEntrada), ""}}, e.utf8);
    EXPECT_EQ(p.estado, archivo.estado);
    EXPECT_EQ(p.bytes, en_utf8(esperado));
  }
#endif
}

#ifndef _WIN32
// A customer slot of datos.dat as clientes_relativo stores it.
std::string ranura(int codigo, const std::string &apellido, const std::string &nombre) {
  auto texto = [](const std::string &t) { return t + std::string(30 - t.size(), '\0'); };
  return "1" + texto(apellido) + texto(nombre) + entero32(codigo);
}

// Entries typed at clientes_relativo's prompts: slot, code, surname, name,
// each line in the terminal's UTF-8 (the same bytes under a Latin-1 one for
// ASCII lines).
struct Alta {
  std::string posicion, codigo, apellido, nombre;
};

std::vector<Paso> pasos_de(const std::vector<Alta> &altas) {
  std::vector<Paso> pasos = {{"Opcion:", "1", "1"}, {"(S/N): ", "S", "S"}, {"Opcion:", "2", "2"}};
  for (const Alta &a : altas) {
    pasos.push_back({"salir): ", a.posicion, a.posicion});
    pasos.push_back({"Codigo: ", a.codigo, a.codigo});
    pasos.push_back({"Apellido: ", a.apellido, a.apellido});
    pasos.push_back({"Nombre: ", a.nombre, a.nombre});
    pasos.push_back({"(S/N): ", "S", "S"});
  }
  pasos.push_back({"salir): ", "-1", "-1"});
  pasos.push_back({"Opcion:", "99", "99"});
  return pasos;
}

const std::string kIzquierda = "\x1B[D", kDerecha = "\x1B[C", kArriba = "\x1B[A", kInicio = "\x1B[H",
                  kFin = "\x1B[F", kSuprimir = "\x1B[3~", kRetroceso = "\x7F";
const std::string kNu = "\xC3\x91";  // Ñ typed on a UTF-8 terminal
#endif

// On a terminal that echoes what is typed (a person's), every prompt edits
// its line: Left, Right, Home, End, Backspace, Delete, Ctrl+A/E/K/U, and Up
// recalls the lines typed at the same prompt (the code's prompt recalls a
// code, not a name). The file gets the edited line in Latin-1 and no byte of
// a key's sequence.
TEST(ConsolaTerminal, EditingKeysEditTheLineAndUpRecallsThatPromptsLines) {
  SOLO_POSIX();
#ifndef _WIN32
#ifndef REGISTROS_EDICION
  GTEST_SKIP() << "built without libedit: a terminal's lines are not edited";
#else
  // A UTF-8 terminal, and a Latin-1 one where its locale can be made.
  int sesiones = 0;
  for (const Entorno &e : entornos()) {
    if (std::string(e.nombre) != "no LANG" && std::string(e.nombre) != "es_ES.ISO-8859-1") continue;
    SCOPED_TRACE(e.nombre);
    sesiones++;
    std::vector<std::string> entorno = e.variables;
    entorno.push_back("TERM=xterm");
    // glibc's newlocale keeps the list it makes of LOCPATH (the made Latin-1
    // locale's folder) with nothing pointing at it: LeakSanitizer is told
    // to pass over that one allocation, which is not the program's.
    DirTemp supresiones;
    escribir_archivo(supresiones / "lsan.supp", "leak:__argz_add_sep\n");
    entorno.push_back("LSAN_OPTIONS=suppressions=" + (supresiones / "lsan.supp"));
    const std::string nu = e.utf8 ? kNu : "\xD1";
    const std::vector<Alta> altas = {
        // Ño, Left, Left, X; abc, Ctrl+U, def.
        {"3", "7", nu + "o" + kIzquierda + kIzquierda + "X", "abc\x15" "def"},
        // Up (XÑo), Backspace, a; xyz, Ctrl+A, Delete, End, 1.
        {"4", "8", kArriba + kRetroceso + "a", "xyz\x01" + kSuprimir + kFin + "1"},
        // Up at the code's prompt gives the last code; hola, Home, Right,
        // Ctrl+K, e; Up, Up (def), Ctrl+E, Left, !, Ctrl+E, ?.
        {"5", kArriba, "hola" + kInicio + kDerecha + "\x0B" "e", kArriba + kArriba + "\x05" + kIzquierda + "!\x05?"},
    };
    DirTemp dir;
    Pantalla p = en_terminal(CLIENTES_RELATIVO, dir.ruta(), entorno, pasos_de(altas), e.utf8, true);
    EXPECT_EQ(p.estado, 0) << p.bytes;
    std::string datos = leer_archivo(dir / "datos.dat");
    ASSERT_EQ(datos.size(), 65000u);
    EXPECT_EQ(datos.substr(3 * 65, 65), ranura(7, "X\xD1o", "def"));
    EXPECT_EQ(datos.substr(4 * 65, 65), ranura(8, "X\xD1" "a", "yz1"));
    EXPECT_EQ(datos.substr(5 * 65, 65), ranura(8, "he", "de!f?"));
    // The screen shows the characters in the terminal's form.
    EXPECT_NE(p.bytes.find("X" + nu + "o"), std::string::npos) << p.bytes;
  }
  EXPECT_GE(sesiones, 1);
#endif
#endif
}

// Where lines are not edited (a terminal with its echo off, and every
// terminal of a build without libedit), the terminal's own reading keeps
// Backspace, and the sequences of the cursor keys are dropped, not stored.
TEST(ConsolaTerminal, WithoutTheEditorTheKeysSequencesAreDropped) {
  SOLO_POSIX();
#ifndef _WIN32
  const Entorno &e = entornos()[0];
  const std::vector<Alta> altas = {
      {"3", "7", kNu + "o" + kIzquierda + kIzquierda + "X", "a" + kSuprimir + "b\x1BOHc" + kArriba + "\x1B" "xd"},
  };
  DirTemp dir;
  Pantalla p = en_terminal(CLIENTES_RELATIVO, dir.ruta(), e.variables, pasos_de(altas), true);
  EXPECT_EQ(p.estado, 0);
  std::string datos = leer_archivo(dir / "datos.dat");
  ASSERT_EQ(datos.size(), 65000u);
  EXPECT_EQ(datos.substr(3 * 65, 65), ranura(7, "\xD1oX", "abcd"));
#endif
}

}  // namespace
