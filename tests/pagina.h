// Test helpers for the HTML map: a strict reader of the XML of its SVG
// pictures, look-ups of their elements by name, class and parent, and the
// headless browser that renders it.
#ifndef REGISTROS_TESTS_PAGINA_H
#define REGISTROS_TESTS_PAGINA_H

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace paginas {

constexpr std::size_t kSinPadre = static_cast<std::size_t>(-1);

// An element of an XML text, with its attributes, its own text decoded, and
// the index of the element that holds it (kSinPadre for the root).
struct Elemento {
  std::string nombre;
  std::map<std::string, std::string> atributos;
  std::string texto;
  std::size_t padre = kSinPadre;
};

// Reads an XML text strictly (elements properly nested, attributes quoted,
// no bare '<' or '&' in text or values, only the five entities of XML and
// numeric ones) into its elements in document order, appended to *elementos.
// A failure says what broke and at which byte.
testing::AssertionResult leer_xml(const std::string &x, std::vector<Elemento> *elementos);

// The <svg> pictures of a page, each read as XML (a failure is added to the
// running test).
std::vector<std::vector<Elemento>> dibujos(const std::string &pagina);

// The elements named `nombre` whose class attribute is `clase` or begins with
// `clase` and a blank, in document order; pointers into v.
std::vector<const Elemento *> de_clase(const std::vector<Elemento> &v, const std::string &nombre,
                                       const std::string &clase);

// Whether the element at index i of v lies, at any depth, inside one named
// `nombre` whose class holds the word `clase`.
bool dentro_de(const std::vector<Elemento> &v, std::size_t i, const std::string &nombre, const std::string &clase);

// Whether the class attribute of e holds the word `palabra`.
bool tiene_clase(const Elemento &e, const std::string &palabra);

// The headless browser that renders the pages: the first chromium on the
// PATH; "" with *motivo saying why when there is none to run (on Windows, in
// a cross build under an emulator, none installed).
std::string navegador(std::string *motivo);

// Runs the browser on the page file `pagina` (an address fragment '#...' may
// follow its path), its profile in the folder `perfil`, with `opciones`
// (--screenshot=FILE --window-size=W,H, --dump-dom), its standard output
// written to the file `salida` ("" to discard it) and its standard error
// discarded, killed after two minutes. The status std::system gives.
int en_navegador(const std::string &navegador, const std::string &perfil, const std::string &opciones,
                 const std::string &pagina, const std::string &salida = "");

}  // namespace paginas

#endif
