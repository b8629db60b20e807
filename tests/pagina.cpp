// The strict XML reader of the map's tests, its look-ups, and the browser.
#include "pagina.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace paginas {

// Walks the text once with p as the only cursor, which the three lambdas below share and advance.
// abiertos is a stack of indices into *elementos, innermost open element last; indices are kept
// because push_back may move the elements. Declarations and comments are refused too, since no
// name follows their '<'. After a failure the elements read so far stay in *elementos.
testing::AssertionResult leer_xml(const std::string &x, std::vector<Elemento> *elementos) {
  std::vector<std::size_t> abiertos;
  std::size_t p = 0;
  auto nombre = [&] {
    std::size_t desde = p;
    while (p < x.size() && (std::isalnum(static_cast<unsigned char>(x[p])) || x[p] == '-' || x[p] == ':')) p++;
    return x.substr(desde, p - desde);
  };
  auto blancos = [&] {
    while (p < x.size() && std::isspace(static_cast<unsigned char>(x[p]))) p++;
  };
  // Expects p on the '&' and moves it past the ';' only on success, so a failure message still
  // gives the byte of the '&'. Numeric entities are decimal and become one char: &#65; gives 'A',
  // while &#x41; and &#; are refused.
  auto entidad = [&](std::string *destino) {
    std::size_t fin = x.find(';', p);
    if (fin == std::string::npos) return false;
    std::string e = x.substr(p + 1, fin - p - 1);
    static const std::map<std::string, std::string> nombres = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}};
    if (nombres.count(e))
      *destino += nombres.at(e);
    else if (e.size() > 1 && e[0] == '#' && e.find_first_not_of("0123456789", 1) == std::string::npos)
      *destino += static_cast<char>(std::atoi(e.c_str() + 1));
    else
      return false;
    p = fin + 1;
    return true;
  };
  while (p < x.size()) {
    if (x[p] == '<' && p + 1 < x.size() && x[p + 1] == '/') {
      p += 2;
      std::string n = nombre();
      blancos();
      // The empty test must come first, as back() on an empty stack is undefined.
      if (abiertos.empty() || (*elementos)[abiertos.back()].nombre != n || p >= x.size() || x[p] != '>')
        return testing::AssertionFailure() << "closing tag " << n << " out of place at byte " << p;
      abiertos.pop_back();
      p++;
    } else if (x[p] == '<') {
      p++;
      Elemento e;
      e.nombre = nombre();
      e.padre = abiertos.empty() ? kSinPadre : abiertos.back();
      if (e.nombre.empty()) return testing::AssertionFailure() << "bare < at byte " << p;
      // Leaves only with p on '>' or '/', so x[p] is in range after the loop. If the text ends
      // inside the tag, nombre() returns "" and the attribute test fails.
      for (;;) {
        blancos();
        if (p < x.size() && (x[p] == '>' || x[p] == '/')) break;
        std::string a = nombre();
        // The '=' and the double quote must follow the name directly: a = "1" and a='1' both fail.
        if (a.empty() || p + 1 >= x.size() || x[p] != '=' || x[p + 1] != '"')
          return testing::AssertionFailure() << "bad attribute in <" << e.nombre << "> at byte " << p;
        p += 2;
        std::string v;
        while (p < x.size() && x[p] != '"') {
          if (x[p] == '<') return testing::AssertionFailure() << "< in a value at byte " << p;
          if (x[p] == '&') {
            if (!entidad(&v)) return testing::AssertionFailure() << "bad entity at byte " << p;
          } else {
            v += x[p++];
          }
        }
        if (p >= x.size()) return testing::AssertionFailure() << "unterminated value";
        p++;
        // emplace does not overwrite, so a repeated attribute is reported instead of lost.
        if (!e.atributos.emplace(a, v).second) return testing::AssertionFailure() << "attribute " << a << " twice";
      }
      bool vacio = x[p] == '/';
      if (vacio && (p + 1 >= x.size() || x[p + 1] != '>'))
        return testing::AssertionFailure() << "bad end of <" << e.nombre << ">";
      p += vacio ? 2 : 1;
      // Stored when its opening tag ends, which gives document order and puts each parent before
      // its children; its text is added later through the index in abiertos.
      elementos->push_back(e);
      if (!vacio) abiertos.push_back(elementos->size() - 1);
    } else {
      if (abiertos.empty() && !std::isspace(static_cast<unsigned char>(x[p])))
        return testing::AssertionFailure() << "text outside the root at byte " << p;
      std::string t;
      if (x[p] == '&') {
        if (!entidad(&t)) return testing::AssertionFailure() << "bad entity at byte " << p;
      } else {
        t = x[p++];
      }
      // Text goes to the innermost open element only: <a>x<b>y</b>z</a> leaves "xz" in a and "y"
      // in b. Blanks outside the root are dropped.
      if (!abiertos.empty()) (*elementos)[abiertos.back()].texto += t;
    }
  }
  if (!abiertos.empty())
    return testing::AssertionFailure() << "<" << (*elementos)[abiertos.back()].nombre << "> left open";
  return testing::AssertionSuccess();
}

// Each picture runs from "<svg" to the next "</svg>", so pictures must not be nested.
std::vector<std::vector<Elemento>> dibujos(const std::string &pagina) {
  std::vector<std::vector<Elemento>> v;
  for (std::size_t desde = 0; (desde = pagina.find("<svg", desde)) != std::string::npos;) {
    std::size_t fin = pagina.find("</svg>", desde);
    if (fin == std::string::npos) {
      ADD_FAILURE() << "an <svg> is not closed";
      break;
    }
    fin += 6;
    v.emplace_back();
    // The check does not stop the loop: a picture that fails keeps its place in the result, with
    // the elements read before the failure.
    EXPECT_TRUE(leer_xml(pagina.substr(desde, fin - desde), &v.back()));
    desde = fin;
  }
  return v;
}

// The class is compared from the start of the attribute: "nodo" matches "nodo" and "nodo activo",
// not "activo nodo". The pointers last only while v is alive and unchanged.
std::vector<const Elemento *> de_clase(const std::vector<Elemento> &v, const std::string &nombre,
                                       const std::string &clase) {
  std::vector<const Elemento *> r;
  for (const Elemento &e : v) {
    auto c = e.atributos.find("class");
    if (e.nombre == nombre && c != e.atributos.end() && (c->second == clase || c->second.rfind(clase + " ", 0) == 0))
      r.push_back(&e);
  }
  return r;
}

// Compares whole words in any position: "activo" is found in "nodo activo", "activ" is not.
bool tiene_clase(const Elemento &e, const std::string &palabra) {
  auto c = e.atributos.find("class");
  if (c == e.atributos.end()) return false;
  std::istringstream palabras(c->second);
  for (std::string w; palabras >> w;)
    if (w == palabra) return true;
  return false;
}

// Climbs the padre indices up to the root; the element itself is not tested. The indices refer to
// v, so it must be the whole vector leer_xml filled, and i must be below its size.
bool dentro_de(const std::vector<Elemento> &v, std::size_t i, const std::string &nombre, const std::string &clase) {
  for (std::size_t p = v[i].padre; p != kSinPadre; p = v[p].padre)
    if (v[p].nombre == nombre && tiene_clase(v[p], clase)) return true;
  return false;
}

// *motivo is written only when "" is returned.
std::string navegador(std::string *motivo) {
#ifdef _WIN32
  *motivo = "the browser is a program of the host, not of Windows";
  return "";
#else
#ifdef EMULADOR
  *motivo = "a cross build: the browser is not run through the emulator";
  return "";
#endif
  const char *camino = std::getenv("PATH");
  std::string resto = camino != nullptr ? camino : "";
  // The last entry has no ':' after it, so fin becomes the size and desde ends one past it, which
  // stops the loop.
  for (std::size_t desde = 0; desde <= resto.size();) {
    std::size_t fin = resto.find(':', desde);
    if (fin == std::string::npos) fin = resto.size();
    std::string ruta = resto.substr(desde, fin - desde) + "/chromium";
    if (access(ruta.c_str(), X_OK) == 0) return ruta;
    desde = fin + 1;
  }
  *motivo = "no chromium on the PATH";
  return "";
#endif
}

int en_navegador(const std::string &navegador, const std::string &perfil, const std::string &opciones,
                 const std::string &pagina, const std::string &salida) {
  std::string orden = "timeout 120 '" + navegador +
                      "' --headless --disable-gpu --no-first-run --disable-background-networking "
                      "--disable-component-update --disable-sync --user-data-dir='" +
                      perfil + "' " + opciones + " ";
#ifndef _WIN32
  if (geteuid() == 0) orden += "--no-sandbox ";  // the sandbox refuses to run as root
#endif
  orden += "'file://" + pagina + "' >'" + (salida.empty() ? std::string("/dev/null") : salida) + "' 2>/dev/null";
  return std::system(orden.c_str());
}

}  // namespace paginas
