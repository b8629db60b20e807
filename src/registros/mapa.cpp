// The HTML page of `registros mapa`: a grid of slots per file coloured by
// state, the hashed file's home and overflow areas side by side with its
// synonym chains drawn through them, the figures and a bar chart of chains.
#include "mapa.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "csv.h"

namespace registros {

namespace {

// Slots are laid out in SVG user units. With a 12-unit square every 14 units, neighbouring squares
// stay 2 apart, so kPaso must remain larger than kCelda or the squares would touch or overlap.
constexpr int kCelda = 12;  // a slot's square
constexpr int kPaso = 14;   // from one slot to the next
constexpr int kMargen = 10;
constexpr int kCabeza = 24;  // room for an area's caption

std::string numero(long long n) { return std::to_string(n); }

// A path as text of the page: its characters when it is UTF-8, else its
// bytes read as Latin-1.
std::string escapar_ruta(const std::string &ruta) {
  // The text is built character by character, and siguiente_utf8 moves i past each one; the loop
  // has no other step, so it depends on that advance to end.
  std::string s;
  for (std::size_t i = 0; i < ruta.size();) {
    std::size_t desde = i;
    long codigo = siguiente_utf8(ruta, &i);
    // One bad sequence drops what was gathered so far and re-reads the whole path as Latin-1, so
    // the result never mixes the two readings.
    if (codigo < 0) return escapar(ruta);
    // ASCII goes through escapar for its entities and control bytes. Codes 0x80 to 0x9F are
    // control characters too and become '?'; the rest is valid UTF-8 already and is copied as it
    // stands, since escapar would encode it a second time.
    if (codigo < 0x80)
      s += escapar(ruta.substr(desde, i - desde));
    else if (codigo < 0xA0)
      s += '?';
    else
      s += ruta.substr(desde, i - desde);
  }
  return s;
}

// A grid filled row by row, with its top left corner at x, y. Place i is counted from 0 within the
// area, not within the file. With x = 10 and 32 columns, place 33 is in column 1 of row 1, so cx
// gives 10 + 14 + 6 = 30.
struct Rejilla {
  int x, y, columnas;
  int ancho() const { return columnas * kPaso; }
  // Rounds up to whole rows: with 32 columns, 33 slots take (33 + 31) / 32 = 2 rows, 28 units, and
  // 0 slots take none.
  int alto(long long n) const { return static_cast<int>((n + columnas - 1) / columnas) * kPaso; }
  int cx(long long i) const { return x + static_cast<int>(i % columnas) * kPaso + kCelda / 2; }
  int cy(long long i) const { return y + static_cast<int>(i / columnas) * kPaso + kCelda / 2; }
};

// The names returned are the CSS classes that kEstilo colours, so both must change together. Any
// state without a case of its own is drawn as damaged.
const char *clase(Estado e) {
  switch (e) {
    case Estado::nunca_usada: return "nunca";
    case Estado::borrada: return "borrada";
    case Estado::ocupada: return "ocupada";
    default: return "danada";
  }
}

// What the slot holds, for its <title> (not yet escaped).
std::string contenido(const Informe &in, long long pos) {
  // The slot is read in place from the file's bytes, so pos must be a whole slot of in.datos. The
  // factors are widened before multiplying, so that the offset is not computed in int.
  const char *r = in.datos.data() + static_cast<std::size_t>(pos) * static_cast<std::size_t>(in.largo);
  std::string t;
  if (in.tipo == Tipo::generico) {
    std::vector<std::string> v = valores_gen(in.disposicion, r);
    // Value i belongs to field i + 1 of the layout: the first field has no entry among the values
    // and is not shown.
    for (std::size_t i = 0; i < v.size(); i++)
      t += (i > 0 ? ", " : "") + in.disposicion.campos[i + 1].nombre + "=" + sin_blancos_finales(v[i]);
    return t;
  }
  Cliente c = in.tipo == Tipo::hash ? cliente_hash(r) : cliente_rel(r);
  t = "codigo " + numero(c.cod) + ", " + sin_blancos_finales(c.ape) + ", " + sin_blancos_finales(c.nom);
  if (in.tipo == Tipo::hash) t += ", enlace " + numero(c.ovr);
  return t;
}

// A slot never used shows no contents, while a deleted one shows the record it still holds.
// Damaged slots take the default branch and show their contents, followed by each defect recorded
// for them.
std::string titulo_ranura(const Informe &in, long long pos, const std::multimap<long long, std::string> &fallas) {
  std::string t = "Ranura " + numero(pos) + ": ";
  switch (in.estados[static_cast<std::size_t>(pos)]) {
    case Estado::nunca_usada: t += "libre"; break;
    case Estado::borrada: t += "borrada (era " + contenido(in, pos) + ")"; break;
    default: t += contenido(in, pos); break;
  }
  auto [desde, hasta] = fallas.equal_range(pos);
  for (auto f = desde; f != hasta; ++f) t += "; falla: " + f->second;
  // Contents and defect texts are joined raw and escaped once here; escaping them earlier as well
  // would turn an & into &amp;amp;.
  return escapar(t);
}

// The slots desde to hasta of one area (`area` names it: principal,
// desborde, archivo), laid on its grid from the grid's first place.
void ranuras_en(std::string &s, const char *area, const Informe &in, const Rejilla &g, long long desde,
                long long hasta, const std::multimap<long long, std::string> &fallas) {
  // hasta is exclusive, so an area with desde equal to hasta gives an empty group.
  s += "<g class=\"area " + std::string(area) + "\">\n";
  for (long long pos = desde; pos < hasta; pos++) {
    // The state and the title go by the slot's number in the file, the square by its place in the
    // area: with desde 100, slot 103 stands at place 3.
    long long i = pos - desde;
    s += "<rect class=\"ranura " + std::string(clase(in.estados[static_cast<std::size_t>(pos)])) + "\" x=\"" +
         numero(g.cx(i) - kCelda / 2) + "\" y=\"" + numero(g.cy(i) - kCelda / 2) + "\" width=\"" + numero(kCelda) +
         "\" height=\"" + numero(kCelda) + "\"><title>" + titulo_ranura(in, pos, fallas) + "</title></rect>\n";
  }
  s += "</g>\n";
}

// Takes raw text and escapes it itself, so callers must not. In SVG, y is the baseline of the
// text, not its top.
void rotulo(std::string &s, int x, int y, const std::string &texto) {
  s += "<text x=\"" + numero(x) + "\" y=\"" + numero(y) + "\">" + escapar(texto) + "</text>\n";
}

std::string dibujo(const Informe &in) {
  // A slot can have several defects, hence a multimap. Defects tied to no slot carry a negative
  // number, which no title looks up; cifras still lists them.
  std::multimap<long long, std::string> fallas;
  for (const Defecto &d : in.defectos) fallas.emplace(d.ranura, d.texto);
  std::string s;
  int ancho, alto;
  if (in.tipo == Tipo::hash) {
    long long principales = std::min<long long>(in.ranuras, kCubetas);
    Rejilla casa{kMargen, kMargen + kCabeza, 32};
    // Makes the overflow area roughly square, but at least 12 columns wide: 1000 slots give 32
    // columns, 100 slots give 12 rather than 10.
    int columnas = std::max(12, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(in.desborde)))));
    // The home grid is 32 * 14 = 448 wide, so the overflow grid starts at 10 + 448 + 30 = 488.
    Rejilla desborde{casa.x + casa.ancho() + 3 * kMargen, casa.y, columnas};
    rotulo(s, casa.x, kMargen + 14, "Area principal: " + numero(principales) + " ranuras");
    rotulo(s, desborde.x, kMargen + 14, "Desborde: " + numero(in.desborde) + " ranuras");
    ranuras_en(s, "principal", in, casa, 0, principales, fallas);
    ranuras_en(s, "desborde", in, desborde, principales, in.ranuras, fallas);
    // The chains come after both areas because SVG paints in document order, and the lines must
    // lie over the squares. The style gives them no pointer events, so the titles of the squares
    // underneath still show.
    s += "<g class=\"cadenas\">\n";
    for (const auto &cadena : in.cadenas) {
      if (cadena.size() < 2) continue;
      s += "<polyline class=\"cadena\" points=\"";
      for (std::size_t k = 0; k < cadena.size(); k++) {
        long long pos = cadena[k];
        // The place must match the one ranuras_en gave the slot. When overflow slots exist,
        // principales equals kCubetas, so taking kCubetas away gives the same place in the
        // overflow grid.
        const Rejilla &g = pos < kCubetas ? casa : desborde;
        long long i = pos < kCubetas ? pos : pos - kCubetas;
        if (k > 0) s += ' ';
        s += numero(g.cx(i));
        s += ',';
        s += numero(g.cy(i));
      }
      s += "\"/>\n";
    }
    s += "</g>\n";
    ancho = desborde.x + desborde.ancho() + kMargen;
    alto = casa.y + std::max(casa.alto(principales), desborde.alto(in.desborde)) + kMargen;
  } else {
    Rejilla g{kMargen, kMargen + kCabeza, 40};
    rotulo(s, g.x, kMargen + 14, numero(in.ranuras) + " ranuras de " + numero(in.largo) + " bytes");
    ranuras_en(s, "archivo", in, g, 0, in.ranuras, fallas);
    ancho = g.x + g.ancho() + kMargen;
    alto = g.y + g.alto(in.ranuras) + kMargen;
  }
  // The size depends on the grids laid out above, so the opening tag is put in front of the
  // finished body at the end.
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"archivo\" width=\"" + numero(ancho) + "\" height=\"" +
         numero(alto) + "\" viewBox=\"0 0 " + numero(ancho) + " " + numero(alto) + "\">\n" + s + "</svg>\n";
}

// The home slots by the length of their chain, one bar per length.
std::string barras(const Informe &in) {
  constexpr int kAncho = 26, kAlto = 160, kBase = 20;
  // Starting from 1 keeps the division below defined when the histogram is all zeros.
  long long mayor = 1;
  for (long long n : in.histograma) mayor = std::max(mayor, n);
  int ancho = kMargen * 2 + kAncho * static_cast<int>(in.histograma.size());
  int alto = kAlto + kBase + kMargen * 2 + 14;
  std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"barras\" width=\"" + numero(ancho) +
                  "\" height=\"" + numero(alto) + "\" viewBox=\"0 0 " + numero(ancho) + " " + numero(alto) + "\">\n";
  for (std::size_t n = 0; n < in.histograma.size(); n++) {
    long long cuenta = in.histograma[n];
    // Bars are scaled to the largest count, which gets the full 160. A count of 1 beside 1000
    // would come to 0, so the next line raises it to 1 and only a true zero has no bar.
    int h = static_cast<int>(static_cast<double>(kAlto) * static_cast<double>(cuenta) / static_cast<double>(mayor));
    if (cuenta > 0 && h < 1) h = 1;
    int x = kMargen + kAncho * static_cast<int>(n);
    // Bars grow upwards from this line, at 10 + 14 + 160 = 184. The 14 leaves room for the count
    // above the tallest bar, and kBase for the length written underneath.
    int base = kMargen + 14 + kAlto;
    s += "<rect class=\"barra\" x=\"" + numero(x + 3) + "\" y=\"" + numero(base - h) + "\" width=\"" +
         numero(kAncho - 6) + "\" height=\"" + numero(h) + "\"><title>" +
         escapar("largo " + numero(static_cast<long long>(n)) + ": " + numero(cuenta) + " ranuras principales") +
         "</title></rect>\n";
    rotulo(s, x + 6, base - h - 3, numero(cuenta));
    rotulo(s, x + 9, base + 15, numero(static_cast<long long>(n)));
  }
  return s + "</svg>\n";
}

std::string cifras(const Informe &in) {
  std::string s = "<div class=\"cifras\">\n<table>\n";
  s += "<tr><th>bytes</th><td>" + numero(static_cast<long long>(in.datos.size())) + "</td></tr>\n";
  for (const Cifra &c : cifras_de(in))
    s += "<tr><th>" + escapar(c.nombre) + "</th><td>" + escapar(c.valor) + "</td></tr>\n";
  s += "</table>\n";
  if (in.tipo == Tipo::generico && !in.disposicion.campos.empty()) {
    s += "<table class=\"campos\">\n<tr><th>campo</th><th>largo</th></tr>\n";
    for (const Campo &c : in.disposicion.campos)
      s += "<tr><td>" + escapar(c.nombre) + "</td><td>" + numero(c.largo) + "</td></tr>\n";
    s += "</table>\n";
  }
  // The chart only makes sense for the hashed file, the one with chains.
  if (in.tipo == Tipo::hash && in.largo > 0) s += "<p>Ranuras principales por largo de cadena</p>\n" + barras(in);
  if (in.defectos.empty()) {
    s += "<p class=\"sano\">Sano</p>\n";
  } else {
    s += "<p class=\"falla\">" + numero(static_cast<long long>(in.defectos.size())) + " fallas</p>\n<ul>\n";
    // A defect with a negative slot number concerns no single slot, so its text stands without the
    // "ranura" prefix.
    for (const Defecto &d : in.defectos)
      s += "<li>" + escapar(d.ranura >= 0 ? "ranura " + numero(d.ranura) + ": " + d.texto : d.texto) + "</li>\n";
    s += "</ul>\n";
  }
  return s + "</div>\n";
}

// These selectors are tied to the class names written by clase, ranuras_en, dibujo, barras, cifras
// and pagina_mapa; a name changed on one side only loses its style without any error.
constexpr const char *kEstilo =
    "body{font-family:sans-serif;margin:16px;color:#1a202c;background:#fff}\n"
    "section{display:flex;gap:24px;align-items:flex-start;margin-bottom:32px}\n"
    ".cifras{min-width:360px}\n"
    "svg text{font-size:12px;fill:#1a202c}\n"
    ".ranura{stroke:#a0aec0;stroke-width:0.5}\n"
    ".nunca{fill:#edf2f7}.borrada{fill:#f6ad55}.ocupada{fill:#3182ce}.danada{fill:#e53e3e}\n"
    ".cadena{fill:none;stroke:#c05621;stroke-width:1.5;stroke-opacity:0.8;pointer-events:none}\n"
    ".barra{fill:#3182ce}\n"
    "table{border-collapse:collapse;margin-bottom:12px}\n"
    "th,td{text-align:left;padding:2px 8px;border-bottom:1px solid #e2e8f0}\n"
    ".leyenda span{display:inline-block;width:12px;height:12px;margin:0 4px 0 12px;vertical-align:middle}\n"
    ".sano{color:#276749;font-weight:bold}.falla,.ilegible{color:#c53030;font-weight:bold}\n";

}  // namespace

std::string escapar(const std::string &latin1) {
  std::string s;
  s.reserve(latin1.size());
  for (char c : latin1) {
    // Plain char may be signed, which would make bytes from 0x80 up negative and break the range
    // tests and the shift below.
    auto b = static_cast<unsigned char>(c);
    switch (c) {
      // Here continue goes on with the next byte of the for loop, so an entity's character is not
      // also added below.
      case '&': s += "&amp;"; continue;
      case '<': s += "&lt;"; continue;
      case '>': s += "&gt;"; continue;
      case '"': s += "&quot;"; continue;
      case '\'': s += "&#39;"; continue;
      default: break;
    }
    if (b < 0x20 || b == 0x7F || (b >= 0x80 && b < 0xA0)) {
      s += '?';
    } else if (b < 0x80) {
      s += c;
    } else {
      // Latin-1 codes equal the first 256 of Unicode, so two UTF-8 bytes are enough: 0xE9 gives
      // 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
      s += static_cast<char>(0xC0 | (b >> 6));
      s += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return s;
}

std::string pagina_mapa(const std::string &carpeta, const std::vector<Informe> &informes,
                        const std::vector<Ilegible> &ilegibles) {
  std::string s = "<!DOCTYPE html>\n<html lang=\"es\">\n<head>\n<meta charset=\"utf-8\">\n<title>Mapa de registros: " +
                  escapar_ruta(carpeta) + "</title>\n<style>\n" + kEstilo +
                  "</style>\n</head>\n<body>\n<h1>Mapa de registros: " + escapar_ruta(carpeta) + "</h1>\n";
  // The legend's spans are HTML, where the fill of the slot classes has no effect, so the colours
  // are repeated here as backgrounds and must be kept equal to those in kEstilo.
  s += "<p class=\"leyenda\"><span class=\"ocupada\" style=\"background:#3182ce\"></span>ocupada"
       "<span style=\"background:#edf2f7;border:1px solid #a0aec0\"></span>libre"
       "<span style=\"background:#f6ad55\"></span>borrada"
       "<span style=\"background:#e53e3e\"></span>con falla</p>\n";
  // The line for datos3.def speaks for datos3.dat as well, so that the data file's absence from
  // the page is explained.
  for (const Ilegible &f : ilegibles)
    s += "<p class=\"ilegible\">" +
         escapar(f.nombre + ": " + f.motivo + "; este mapa no " +
                 (f.nombre == "datos3.def" ? "muestra datos3.def ni datos3.dat" : "lo muestra")) +
         "</p>\n";
  if (informes.empty() && ilegibles.empty()) s += "<p>No hay archivos de registros en esta carpeta.</p>\n";
  for (const Informe &in : informes) {
    s += "<h2>" + escapar(in.nombre) + "</h2>\n<section>\n";
    // Without a positive slot length there are no slots to draw, but the figures and defects are
    // still written.
    if (in.largo > 0) s += dibujo(in);
    s += cifras(in) + "</section>\n";
  }
  return s + "</body>\n</html>\n";
}

}  // namespace registros
