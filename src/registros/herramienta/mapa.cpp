// The HTML page of `registros mapa`: a grid of slots per file coloured by
// state, the hashed file's home and overflow areas side by side with its
// synonym chains drawn through them (the broken ones apart), the figures, a
// bar chart of chains, and the page's own script that lights a chain up.
#include "mapa.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

#include "csv.h"
#include "latin1.h"

namespace registros {

namespace {

constexpr int kCelda = 12;  // a slot's square
constexpr int kPaso = 14;   // from one slot to the next
constexpr int kMargen = 10;
constexpr int kCabeza = 24;  // room for an area's caption

std::string numero(long long n) { return std::to_string(n); }

// A path as text of the page: its characters when it is UTF-8, else its
// bytes read as Latin-1.
std::string escapar_ruta(const std::string &ruta) {
  std::string s;
  for (std::size_t i = 0; i < ruta.size();) {
    std::size_t desde = i;
    long codigo = latin1::siguiente_utf8(ruta, &i);
    if (codigo < 0) return escapar(ruta);
    if (codigo < 0x80)
      s += escapar(ruta.substr(desde, i - desde));
    else if (codigo < 0xA0)
      s += '?';
    else
      s += ruta.substr(desde, i - desde);
  }
  return s;
}

struct Rejilla {
  int x, y, columnas;
  int ancho() const { return columnas * kPaso; }
  int alto(long long n) const { return static_cast<int>((n + columnas - 1) / columnas) * kPaso; }
  int cx(long long i) const { return x + static_cast<int>(i % columnas) * kPaso + kCelda / 2; }
  int cy(long long i) const { return y + static_cast<int>(i / columnas) * kPaso + kCelda / 2; }
};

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
  const char *r = in.datos.data() + static_cast<std::size_t>(pos) * static_cast<std::size_t>(in.largo);
  std::string t;
  if (in.tipo == Tipo::generico) {
    std::vector<std::string> v = valores_gen(in.disposicion, r);
    for (std::size_t i = 0; i < v.size(); i++)
      t += (i > 0 ? ", " : "") + in.disposicion.campos[i + 1].nombre + "=" + sin_blancos_finales(v[i]);
    return t;
  }
  Cliente c = in.tipo == Tipo::hash ? cliente_hash(r) : cliente_rel(r);
  t = "codigo " + numero(c.cod) + ", " + sin_blancos_finales(c.ape) + ", " + sin_blancos_finales(c.nom);
  if (in.tipo == Tipo::hash) t += ", enlace " + numero(c.ovr);
  return t;
}

std::string titulo_ranura(const Informe &in, long long pos, const std::multimap<long long, std::string> &fallas) {
  std::string t = "Ranura " + numero(pos) + ": ";
  switch (in.estados[static_cast<std::size_t>(pos)]) {
    case Estado::nunca_usada: t += "libre"; break;
    case Estado::borrada: t += "borrada (era " + contenido(in, pos) + ")"; break;
    default: t += contenido(in, pos); break;
  }
  auto [desde, hasta] = fallas.equal_range(pos);
  for (auto f = desde; f != hasta; ++f) t += "; falla: " + f->second;
  return escapar(t);
}

// The picture of one file: its grids, and for the hashed file the home slot
// of the chain each slot lies in (-1 for none), which the page's script
// lights up as one.
struct Plano {
  const Informe &in;
  Rejilla casa, desborde;  // a file of fixed size has only casa
  std::vector<int> cadena_de;
  std::multimap<long long, std::string> fallas;

  bool hash() const { return in.tipo == Tipo::hash; }
  int cx(long long pos) const { return hash() && pos >= kCubetas ? desborde.cx(pos - kCubetas) : casa.cx(pos); }
  int cy(long long pos) const { return hash() && pos >= kCubetas ? desborde.cy(pos - kCubetas) : casa.cy(pos); }
  std::string punto(long long pos) const { return numero(cx(pos)) + "," + numero(cy(pos)); }
  // The attribute that ties an element to the chain of home slot h.
  static std::string de_cadena(int h) { return " data-cadena=\"" + numero(h) + "\""; }
};

// The slots desde to hasta of one area (`area` names it: principal,
// desborde, archivo). A slot of a chain takes the keyboard's focus and a
// click, and has an id (FILE-SLOT) that an address can name.
void ranuras_en(std::string &s, const char *area, const Plano &p, long long desde, long long hasta) {
  s += "<g class=\"area " + std::string(area) + "\">\n";
  for (long long pos = desde; pos < hasta; pos++) {
    int h = p.cadena_de.empty() ? -1 : p.cadena_de[static_cast<std::size_t>(pos)];
    s += "<rect class=\"ranura " + std::string(clase(p.in.estados[static_cast<std::size_t>(pos)])) + "\"";
    if (h >= 0)
      s += " id=\"" + escapar(p.in.nombre) + "-" + numero(pos) + "\"" + Plano::de_cadena(h) + " tabindex=\"0\"";
    s += " x=\"" + numero(p.cx(pos) - kCelda / 2) + "\" y=\"" + numero(p.cy(pos) - kCelda / 2) + "\" width=\"" +
         numero(kCelda) + "\" height=\"" + numero(kCelda) + "\"><title>" + titulo_ranura(p.in, pos, p.fallas) +
         "</title></rect>\n";
  }
  s += "</g>\n";
}

void rotulo(std::string &s, int x, int y, const std::string &texto) {
  s += "<text x=\"" + numero(x) + "\" y=\"" + numero(y) + "\">" + escapar(texto) + "</text>\n";
}

// The line of a chain of two slots or more through its slots' centres.
void linea_de(std::string &s, const Plano &p, const std::vector<int> &cadena, const char *clases) {
  if (cadena.size() < 2) return;
  s += "<polyline class=\"" + std::string(clases) + "\"" + Plano::de_cadena(cadena[0]) + " points=\"";
  for (std::size_t k = 0; k < cadena.size(); k++) {
    if (k > 0) s += ' ';
    s += p.punto(cadena[k]);
  }
  s += "\"/>\n";
}

// A chain whose walk stopped at a bad link: its line, the bad link from its
// last slot to the slot it names (or, for a slot outside the file, a short
// stroke out of the grid), and a ring at that end whose title says what is
// wrong.
void cadena_rota(std::string &s, const Plano &p, const std::vector<int> &cadena, const Rotura &r) {
  linea_de(s, p, cadena, "cadena rota");
  long long ultima = cadena.back();
  int x = p.cx(ultima), y = p.cy(ultima);
  bool dentro = r.enlace >= 0 && r.enlace < p.in.ranuras;
  int x2 = dentro ? p.cx(r.enlace) : x + kPaso + kPaso / 2;
  int y2 = dentro ? p.cy(r.enlace) : y - kPaso - kPaso / 2;
  std::string de = Plano::de_cadena(cadena[0]);
  s += "<line class=\"enlace rota\"" + de + " x1=\"" + numero(x) + "\" y1=\"" + numero(y) + "\" x2=\"" + numero(x2) +
       "\" y2=\"" + numero(y2) + "\"/>\n";
  s += "<circle class=\"rotura\"" + de + " cx=\"" + numero(x2) + "\" cy=\"" + numero(y2) + "\" r=\"4\"><title>" +
       escapar("Cadena de " + numero(cadena[0]) + ", ranura " + numero(ultima) + ": " + r.motivo) +
       "</title></circle>\n";
}

std::string dibujo(const Informe &in) {
  Plano p{in, {kMargen, kMargen + kCabeza, 40}, {}, {}, {}};
  for (const Defecto &d : in.defectos) p.fallas.emplace(d.ranura, d.texto);
  std::string s;
  int ancho, alto;
  if (in.tipo == Tipo::hash) {
    long long principales = std::min<long long>(in.ranuras, kCubetas);
    p.casa.columnas = 32;
    int columnas = std::max(12, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(in.desborde)))));
    p.desborde = {p.casa.x + p.casa.ancho() + 3 * kMargen, p.casa.y, columnas};
    p.cadena_de.assign(static_cast<std::size_t>(in.ranuras), -1);
    for (const auto &cadena : in.cadenas)
      for (int pos : cadena) p.cadena_de[static_cast<std::size_t>(pos)] = cadena[0];
    rotulo(s, p.casa.x, kMargen + 14, "Area principal: " + cantidad(principales, "ranura", "ranuras"));
    rotulo(s, p.desborde.x, kMargen + 14, "Desborde: " + cantidad(in.desborde, "ranura", "ranuras"));
    ranuras_en(s, "principal", p, 0, principales);
    ranuras_en(s, "desborde", p, principales, in.ranuras);
    // The sound chains, then the broken ones apart, above them.
    s += "<g class=\"cadenas\">\n";
    for (std::size_t i = 0; i < in.cadenas.size(); i++)
      if (in.roturas[i].motivo.empty()) linea_de(s, p, in.cadenas[i], "cadena");
    s += "</g>\n<g class=\"rotas\">\n";
    for (std::size_t i = 0; i < in.cadenas.size(); i++)
      if (!in.roturas[i].motivo.empty()) cadena_rota(s, p, in.cadenas[i], in.roturas[i]);
    s += "</g>\n";
    // Room on the right for a stroke out of the last column.
    ancho = p.desborde.x + p.desborde.ancho() + kMargen + 2 * kPaso;
    alto = p.casa.y + std::max(p.casa.alto(principales), p.desborde.alto(in.desborde)) + kMargen;
  } else {
    rotulo(s, p.casa.x, kMargen + 14, cantidad(in.ranuras, "ranura", "ranuras") + " de " + numero(in.largo) + " bytes");
    ranuras_en(s, "archivo", p, 0, in.ranuras);
    ancho = p.casa.x + p.casa.ancho() + kMargen;
    alto = p.casa.y + p.casa.alto(in.ranuras) + kMargen;
  }
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"archivo\" width=\"" + numero(ancho) + "\" height=\"" +
         numero(alto) + "\" viewBox=\"0 0 " + numero(ancho) + " " + numero(alto) + "\">\n" + s + "</svg>\n";
}

// The home slots by the length of their chain, one bar per length.
std::string barras(const Informe &in) {
  constexpr int kAncho = 26, kAlto = 160, kBase = 20;
  long long mayor = 1;
  for (long long n : in.histograma) mayor = std::max(mayor, n);
  int ancho = kMargen * 2 + kAncho * static_cast<int>(in.histograma.size());
  int alto = kAlto + kBase + kMargen * 2 + 14;
  std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"barras\" width=\"" + numero(ancho) +
                  "\" height=\"" + numero(alto) + "\" viewBox=\"0 0 " + numero(ancho) + " " + numero(alto) + "\">\n";
  for (std::size_t n = 0; n < in.histograma.size(); n++) {
    long long cuenta = in.histograma[n];
    int h = static_cast<int>(static_cast<double>(kAlto) * static_cast<double>(cuenta) / static_cast<double>(mayor));
    if (cuenta > 0 && h < 1) h = 1;
    int x = kMargen + kAncho * static_cast<int>(n);
    int base = kMargen + 14 + kAlto;
    s += "<rect class=\"barra\" x=\"" + numero(x + 3) + "\" y=\"" + numero(base - h) + "\" width=\"" +
         numero(kAncho - 6) + "\" height=\"" + numero(h) + "\"><title>" +
         escapar("largo " + numero(static_cast<long long>(n)) + ": " +
                 cantidad(cuenta, "ranura principal", "ranuras principales")) +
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
  if (in.tipo == Tipo::hash && in.largo > 0) s += "<p>Ranuras principales por largo de cadena</p>\n" + barras(in);
  std::string rotas;
  long long cuantas = 0;
  for (std::size_t i = 0; i < in.roturas.size(); i++)
    if (!in.roturas[i].motivo.empty()) rotas += (cuantas++ > 0 ? ", " : "") + numero(in.cadenas[i][0]);
  if (cuantas > 0)
    s += "<p class=\"falla\">" +
         escapar(cantidad(cuantas, "cadena rota", "cadenas rotas") +
                 (cuantas == 1 ? ", la de la ranura principal " : ", las de las ranuras principales ") + rotas) +
         "</p>\n";
  if (in.defectos.empty()) {
    s += "<p class=\"sano\">Sano</p>\n";
  } else {
    s += "<p class=\"falla\">" + escapar(cantidad(static_cast<long long>(in.defectos.size()), "falla", "fallas")) +
         "</p>\n<ul>\n";
    for (const Defecto &d : in.defectos)
      s += "<li>" + escapar(d.ranura >= 0 ? "ranura " + numero(d.ranura) + ": " + d.texto : d.texto) + "</li>\n";
    s += "</ul>\n";
  }
  return s + "</div>\n";
}

constexpr const char *kEstilo =
    "body{font-family:sans-serif;margin:16px;color:#1a202c;background:#fff}\n"
    "section{display:flex;gap:24px;align-items:flex-start;margin-bottom:32px}\n"
    ".cifras{min-width:360px}\n"
    "svg text{font-size:12px;fill:#1a202c}\n"
    ".ranura{stroke:#a0aec0;stroke-width:0.5}\n"
    ".nunca{fill:#edf2f7}.borrada{fill:#f6ad55}.ocupada{fill:#3182ce}.danada{fill:#e53e3e}\n"
    ".ranura[tabindex]{cursor:pointer}.ranura:focus{outline:none}\n"
    ".ranura:hover,.ranura.senalada,.ranura.elegida{stroke:#1a202c;stroke-width:2}\n"
    ".cadena,.enlace{fill:none;stroke:#c05621;stroke-width:1;stroke-opacity:0.4;pointer-events:none}\n"
    ".rota{stroke:#c53030;stroke-width:1.5;stroke-opacity:1;stroke-dasharray:4 2}\n"
    ".rotura{fill:#fff;stroke:#c53030;stroke-width:2}\n"
    ".senalada,.elegida{stroke:#1a202c;stroke-width:2.5;stroke-opacity:1}\n"
    ".rota.senalada,.rota.elegida,.rotura.senalada,.rotura.elegida{stroke:#742a2a;stroke-width:3}\n"
    ".barra{fill:#3182ce}\n"
    "table{border-collapse:collapse;margin-bottom:12px}\n"
    "th,td{text-align:left;padding:2px 8px;border-bottom:1px solid #e2e8f0}\n"
    ".leyenda span{display:inline-block;width:12px;height:12px;margin:0 4px 0 12px;vertical-align:middle}\n"
    ".sano{color:#276749;font-weight:bold}.falla,.ilegible{color:#c53030;font-weight:bold}\n";

// The page's one script, which holds nothing of the files: pointing at a
// slot of a chain (or at its line's end ring) marks every element of that
// chain "senalada", and the slot that has the focus (clicked, reached with
// Tab, or named by the address after '#') marks its chain "elegida".
constexpr const char *kGuion =
    "(function () {\n"
    "  'use strict';\n"
    "  function marcar(e, clase, si) {\n"
    "    if (!e || !e.getAttribute || !e.closest) return;\n"
    "    var c = e.getAttribute('data-cadena'), svg = e.closest('svg');\n"
    "    if (c === null || svg === null) return;\n"
    "    var todos = svg.querySelectorAll('[data-cadena=\"' + c + '\"]');\n"
    "    for (var i = 0; i < todos.length; i++) todos[i].classList.toggle(clase, si);\n"
    "  }\n"
    "  function al(tipo, clase, si) {\n"
    "    document.addEventListener(tipo, function (ev) { marcar(ev.target, clase, si); });\n"
    "  }\n"
    "  al('mouseover', 'senalada', true);\n"
    "  al('mouseout', 'senalada', false);\n"
    "  al('focusin', 'elegida', true);\n"
    "  al('focusout', 'elegida', false);\n"
    "  function desde_la_direccion() {\n"
    "    var previas = document.querySelectorAll('.elegida');\n"
    "    for (var i = 0; i < previas.length; i++) previas[i].classList.remove('elegida');\n"
    "    var nombre = '';\n"
    "    try { nombre = decodeURIComponent(location.hash.slice(1)); } catch (err) { return; }\n"
    "    var e = nombre === '' ? null : document.getElementById(nombre);\n"
    "    if (e === null) return;\n"
    "    e.focus({preventScroll: true});\n"
    "    marcar(e, 'elegida', true);\n"
    "  }\n"
    "  window.addEventListener('hashchange', desde_la_direccion);\n"
    "  desde_la_direccion();\n"
    "})();\n";

// The folder's own name for the page's title: the last name of its full path
// with links resolved ("prueba" for "." in /home/ana/prueba), or the whole
// path when it has none ("/"); the path as given when it cannot be resolved.
std::string nombre_de_carpeta(const std::string &carpeta, std::string *completa) {
  namespace fs = std::filesystem;
  *completa = carpeta;
  try {
    std::error_code ec;
    fs::path p = fs::canonical(carpeta, ec);
    if (ec) p = fs::absolute(carpeta, ec).lexically_normal();
    if (ec) return carpeta;
    *completa = p.string();
    fs::path nombre = p.filename();
    if (nombre.empty()) nombre = p.parent_path().filename();
    return nombre.empty() ? *completa : nombre.string();
  } catch (const std::exception &) {  // a name the narrow encoding cannot hold
    return carpeta;
  }
}

}  // namespace

std::string escapar(const std::string &latin1) {
  std::string s;
  s.reserve(latin1.size());
  for (char c : latin1) {
    auto b = static_cast<unsigned char>(c);
    switch (c) {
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
      s += static_cast<char>(0xC0 | (b >> 6));
      s += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return s;
}

std::string pagina_mapa(const std::string &carpeta, const std::vector<Informe> &informes,
                        const std::vector<Ilegible> &ilegibles) {
  std::string completa;
  std::string nombre = escapar_ruta(nombre_de_carpeta(carpeta, &completa));
  std::string s =
      "<!DOCTYPE html>\n<html lang=\"es\">\n<head>\n<meta charset=\"utf-8\">\n<title>Mapa de registros: " + nombre +
      "</title>\n<style>\n" + kEstilo + "</style>\n</head>\n<body>\n<h1>Mapa de registros: " + nombre +
      "</h1>\n<p class=\"carpeta\">" + escapar_ruta(completa) + "</p>\n";
  s += "<p class=\"leyenda\"><span class=\"ocupada\" style=\"background:#3182ce\"></span>ocupada"
       "<span style=\"background:#edf2f7;border:1px solid #a0aec0\"></span>libre"
       "<span style=\"background:#f6ad55\"></span>borrada"
       "<span style=\"background:#e53e3e\"></span>con falla</p>\n";
  bool hay_cadenas =
      std::any_of(informes.begin(), informes.end(), [](const Informe &in) { return in.tipo == Tipo::hash; });
  if (hay_cadenas)
    s += "<p class=\"ayuda\">" +
         escapar(
             "Se\xF1"
             "ale una ranura, o el\xEDjala con un clic o con Tab, para resaltar su cadena de "
             "sin\xF3nimos; una cadena rota va en rojo y a trazos, y su enlace malo termina en un c\xEDrculo.") +
         "</p>\n";
  for (const Ilegible &f : ilegibles)
    s += "<p class=\"ilegible\">" +
         escapar(f.nombre + ": " + f.motivo + "; este mapa no " +
                 (f.nombre == "datos3.def" ? "muestra datos3.def ni datos3.dat" : "lo muestra")) +
         "</p>\n";
  if (informes.empty() && ilegibles.empty()) s += "<p>No hay archivos de registros en esta carpeta.</p>\n";
  for (const Informe &in : informes) {
    s += "<h2>" + escapar(in.nombre) + "</h2>\n<section>\n";
    if (in.largo > 0) s += dibujo(in);
    s += cifras(in) + "</section>\n";
  }
  return s + "<script>\n" + kGuion + "</script>\n</body>\n</html>\n";
}

}  // namespace registros
