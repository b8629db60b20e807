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

}  // namespace
