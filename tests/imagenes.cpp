// File images compared for the tests: where the first difference lies (slot
// and field of the register files, line and column of a text) and a short
// escaped window of both sides, so that a failure reads in a few lines.
#include "imagenes.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

namespace ayuda {

namespace {

// Bytes shown on each side of a difference in a text, or of a long field.
constexpr std::size_t kVentana = 24;
// A run of one byte at least this long is shown once with its count.
constexpr std::size_t kRacha = 6;

// The bytes as a C string literal would hold them, long runs shortened.
std::string escapado(const std::string &s) {
  std::string r = "\"";
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n = 1;
    while (i + n < s.size() && s[i + n] == s[i]) n++;
    char e[8];
    if (c == '\n') {
      std::snprintf(e, sizeof e, "\\n");
    } else if (c == '\t') {
      std::snprintf(e, sizeof e, "\\t");
    } else if (c == '"' || c == '\\') {
      std::snprintf(e, sizeof e, "\\%c", c);
    } else if (c >= 0x20 && c < 0x7F) {
      std::snprintf(e, sizeof e, "%c", c);
    } else {
      std::snprintf(e, sizeof e, "\\x%02X", c);
    }
    if (n >= kRacha) {
      r += e;
      r += "{" + std::to_string(n) + "}";
      i += n;
    } else {
      r += e;
      i++;
    }
  }
  return r + "\"";
}

// The bytes [desde, hasta) of s that s holds, escaped; "(end of image)" when
// s ends before desde.
std::string tramo(const std::string &s, std::size_t desde, std::size_t hasta) {
  if (desde >= s.size()) return "(end of image)";
  return escapado(s.substr(desde, std::min(hasta, s.size()) - desde));
}

// The field at byte `dentro` of a slot, and the byte where that field starts.
const Campo *campo_en(const std::vector<Campo> &campos, std::size_t dentro, std::size_t &inicio) {
  inicio = 0;
  for (const Campo &c : campos) {
    if (dentro < inicio + c.largo) return &c;
    inicio += c.largo;
  }
  return nullptr;
}

// A field as its side holds it: the escaped bytes, and the value of an integer.
std::string lado_campo(const std::string &s, std::size_t desde, const Campo &c) {
  std::string r = tramo(s, desde, desde + c.largo);
  if (c.entero && c.largo == 4 && desde + 4 <= s.size()) r = std::to_string(entero32_en(s, desde)) + " " + r;
  return r;
}

std::size_t suma(const std::vector<Campo> &campos) {
  std::size_t n = 0;
  for (const Campo &c : campos) n += c.largo;
  return n;
}

// The slots of `largo` bytes that differ between the two images (a slot that
// only one side holds counts), as "N slots differ (first to last)".
std::string slots_distintos(const std::string &a, const std::string &b, std::size_t largo) {
  const std::size_t total = (std::max(a.size(), b.size()) + largo - 1) / largo;
  std::size_t n = 0, primero = 0, ultimo = 0;
  for (std::size_t k = 0; k < total; k++) {
    const std::size_t desde = k * largo;
    auto parte = [&](const std::string &s) { return desde < s.size() ? s.substr(desde, largo) : std::string(); };
    if (parte(a) == parte(b)) continue;
    if (n++ == 0) primero = k;
    ultimo = k;
  }
  std::ostringstream r;
  r << n << (n == 1 ? " slot differs" : " slots differ");
  if (n > 1) r << " (" << primero << " to " << ultimo << ")";
  return r.str();
}

}  // namespace

const std::vector<Campo> &campos_rel() {
  static const std::vector<Campo> c = {{"est", 1}, {"ape", 30}, {"nom", 30}, {"cod", 4, true}};
  return c;
}

const std::vector<Campo> &campos_hash() {
  static const std::vector<Campo> c = {{"est", 1}, {"ape", 30}, {"nom", 30}, {"cod", 4, true}, {"ovr", 4, true}};
  return c;
}

std::vector<Campo> campos_gen(const std::string &definicion) {
  std::vector<Campo> campos;
  std::istringstream in(definicion);
  for (std::string l; std::getline(in, l);) {
    const std::size_t tab = l.find('\t');
    if (tab == 0 || tab == std::string::npos || tab + 1 == l.size()) return {};
    const std::string numero = l.substr(tab + 1);
    if (numero.find_first_not_of("0123456789") != std::string::npos || numero.size() > 9) return {};
    const std::size_t largo = std::stoul(numero);
    if (largo == 0) return {};
    campos.push_back({l.substr(0, tab), largo});
  }
  return campos;
}

Trazado trazado_de(const std::string &ruta, const std::vector<Campo> &campos) {
  const std::filesystem::path p(ruta);
  const std::string nombre = p.filename().string();
  if (!campos.empty()) return {nombre, campos};
  if (nombre == "datos.dat") return {nombre, campos_rel()};
  if (nombre == "datos2.dat" || nombre == "datos.tmp") return {nombre, campos_hash()};
  if (nombre == "datos3.dat" && p.has_parent_path()) {
    // Only a regular file: a fifo in its place would block the read.
    const std::filesystem::path def = p.parent_path() / "datos3.def";
    std::error_code ec;
    if (std::filesystem::is_regular_file(def, ec)) return {nombre, campos_gen(leer_archivo(def.string()))};
  }
  return {nombre, {}, 0};
}

testing::AssertionResult mismos_bytes(const std::string &visto, const std::string &esperado, const Trazado &t) {
  if (visto == esperado) return testing::AssertionSuccess();
  std::size_t i = 0;
  while (i < visto.size() && i < esperado.size() && visto[i] == esperado[i]) i++;
  std::ostringstream m;
  m << (t.archivo.empty() ? std::string("the images") : t.archivo);
  if (visto.size() != esperado.size())
    m << ": " << visto.size() << " bytes where " << esperado.size() << " were expected;";
  m << " first difference at byte " << i;

  const std::size_t largo = t.campos.empty() ? t.largo : suma(t.campos);
  std::string ver, esp;
  std::size_t inicio = 0;
  const Campo *c = largo > 0 ? campo_en(t.campos, i % largo, inicio) : nullptr;
  if (c != nullptr) {
    const std::size_t desde = i - i % largo + inicio;
    m << ", slot " << i / largo << ", field " << c->nombre << " (bytes " << inicio << "-" << inicio + c->largo - 1
      << " of " << largo << "); " << slots_distintos(visto, esperado, largo);
    if (c->largo <= 2 * kVentana) {
      ver = lado_campo(visto, desde, *c);
      esp = lado_campo(esperado, desde, *c);
    } else {  // a long field of a generic layout: a window of it
      const std::size_t a = std::max(desde, i >= kVentana ? i - kVentana : 0),
                        b = std::min(desde + c->largo, i + kVentana);
      m << "; bytes " << a - desde << "-" << b - desde - 1 << " of the field shown";
      ver = tramo(visto, a, b);
      esp = tramo(esperado, a, b);
    }
  } else if (largo > 0) {
    const std::size_t desde = i - i % largo;
    m << ", slot " << i / largo << " (slots of " << largo << " bytes), byte " << i % largo << " of it; "
      << slots_distintos(visto, esperado, largo);
    const std::size_t a = std::max(desde, i >= kVentana ? i - kVentana : 0), b = std::min(desde + largo, i + kVentana);
    ver = tramo(visto, a, b);
    esp = tramo(esperado, a, b);
  } else {
    const std::size_t linea = 1 + static_cast<std::size_t>(std::count(esperado.begin(), esperado.begin() + i, '\n'));
    const std::size_t nl = esperado.rfind('\n', i == 0 ? 0 : i - 1);
    const std::size_t desde_linea = i == 0 || nl == std::string::npos ? 0 : nl + 1;
    m << ", line " << linea << ", column " << i - desde_linea + 1;
    const std::size_t a = std::max(desde_linea, i >= kVentana ? i - kVentana : 0);
    ver = tramo(visto, a, i + kVentana);
    esp = tramo(esperado, a, i + kVentana);
  }
  return testing::AssertionFailure() << m.str() << "\n  seen:     " << ver << "\n  expected: " << esp;
}

testing::AssertionResult mismos_bytes(const std::string &visto, const std::string &esperado, std::size_t largo) {
  return mismos_bytes(visto, esperado, Trazado{"", {}, largo});
}

namespace {

testing::AssertionResult comparar_archivo(const std::string &ruta, const std::string &esperado, const Trazado &t) {
  testing::AssertionResult r = mismos_bytes(leer_archivo(ruta), esperado, t);
  if (!r && !existe(ruta)) r << "\n  (" << ruta << " does not exist)";
  return r;
}

}  // namespace

testing::AssertionResult mismo_archivo(const std::string &ruta, const std::string &esperado,
                                       const std::vector<Campo> &campos) {
  return comparar_archivo(ruta, esperado, trazado_de(ruta, campos));
}

testing::AssertionResult mismo_archivo(const std::string &ruta, const std::string &esperado, std::size_t largo) {
  return comparar_archivo(ruta, esperado, Trazado{std::filesystem::path(ruta).filename().string(), {}, largo});
}

}  // namespace ayuda
