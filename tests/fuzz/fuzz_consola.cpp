// Fuzz target: the console readers and both menus on arbitrary input, of
// which the first kGuion bytes are the script.
#include <algorithm>
#include <cstdlib>

#include "entorno.h"
#include "libconsola.h"

namespace {
const char *const kOpciones[] = {"Uno", "Dos", "Tres", ""};
void nada() {}
const operacion kTabla[] = {nada, nada, nada};

// Room for lines longer than any reader keeps (255 bytes) and for the end of
// the input inside each reader, while the work of an input, which draws a
// menu for nearly every line, stays bounded (80 KB of line feeds would draw
// 80,000 menus).
constexpr std::size_t kGuion = 1024;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *datos, std::size_t largo) {
  fuzz::preparar();
  fuzz::entrada(datos, std::min(largo, kGuion));
  // Every reader ends at the end of the input, so this loop always ends.
  for (int vuelta = 0; !entrada_agotada(); vuelta++) {
    int n = getIntP("n: ");
    if (n < -999 || n > 9999) std::abort();
    char *s = getStringP("s: ");
    if (s != nullptr && std::string(s).size() > 255) std::abort();
    std::free(s);
    int si = preguntarSN("q");
    if (si != 0 && si != 1) std::abort();
    int opcion = smenu("T", kOpciones);
    if (opcion != 99 && (opcion < 1 || opcion > 3)) std::abort();
    opcion = menu("T", kOpciones, kTabla);
    if (opcion != 99 && (opcion < 1 || opcion > 3)) std::abort();
  }
  return 0;
}
