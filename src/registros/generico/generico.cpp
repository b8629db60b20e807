// The file work of registro_generico: loading and checking datos3.def, the
// record and its slot image, slots of datos3.dat, and the HTML listing. The
// definition dialogue and the editing loops stay in registro_generico.cpp.
#include "generico.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace generico {

// ---------------------------------------------------------------- layout

Disposicion::~Disposicion() { descargar(*this); }

void descargar(Disposicion &d) {
  d.nitems = -1;
  d.reglen = -1;
  std::free(d.st);
  d.st = nullptr;
  std::free(d.definicion);
  d.definicion = nullptr;
  d.largo_definicion = 0;
}

int estacargado(const Disposicion &d) { return d.nitems > 1 && d.st != nullptr && d.reglen > 1 ? 1 : 0; }


namespace {

bool es_blanco(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

enum class Entrada { leida, fin, invalida };

// The bytes of datos3.def read one at a time, as from a stream.
struct Lector {
  const char *texto;
  std::size_t largo;
  std::size_t pos = 0;
  int fgetc() { return pos < largo ? static_cast<unsigned char>(texto[pos++]) : EOF; }
};

// Reads one entry of datos3.def: white space before it is skipped, the name
// runs to the tab (blanks before the tab dropped), the length follows it, and
// the rest of the line must be white space. The program writes only such
// lines; a line edited by hand that does not fit (no tab, a name empty, over
// 255 characters or holding a NUL byte, no length, a length outside 1 to 9999, anything after the
// length) is invalid and the whole definition is refused, so that no layout is
// ever built from a guess.
Entrada leer_entrada(Lector &fp, rge *e) {
  int c;
  do {
    c = fp.fgetc();
  } while (c != EOF && es_blanco(c));
  if (c == EOF) return Entrada::fin;
  std::size_t largo = 0;
  bool demasiado = false;
  for (; c != EOF && c != '\t' && c != '\n'; c = fp.fgetc()) {
    if (c == '\0') demasiado = true;  // a name never holds a NUL byte
    if (largo < kLargoNombre)
      e->campo[largo++] = static_cast<char>(c);
    else
      demasiado = true;
  }
  if (c != '\t' || demasiado) return Entrada::invalida;
  while (largo > 0 && e->campo[largo - 1] == ' ') largo--;
  e->campo[largo] = '\0';
  if (largo == 0) return Entrada::invalida;
  do {
    c = fp.fgetc();
  } while (c == ' ' || c == '\t');
  long valor = 0;
  bool digitos = false;
  for (; c >= '0' && c <= '9'; c = fp.fgetc()) {
    digitos = true;
    if (valor <= kLargoMaximo) valor = valor * 10 + (c - '0');
  }
  if (!digitos || valor < 1 || valor > kLargoMaximo) return Entrada::invalida;
  for (; c != EOF && c != '\n'; c = fp.fgetc())
    if (!es_blanco(c)) return Entrada::invalida;
  e->largo = static_cast<int>(valor);
  return Entrada::leida;
}

// Reads the whole of datos3.def under a shared lock, with one read, once a
// definition a crash left half-renamed is finished (or undone, when it was
// cut before it was decided). Gives its bytes (taken with malloc, for the
// caller to free; never null when it succeeds) and their count in *largo, or
// null with *l saying why.
char *leer_definicion(std::size_t *largo, Leida *l) {
  l->reanudado = ranuras_reanudar_par(kDefinicion, kDatos);
  std::FILE *fp = ranuras_abrir(kDefinicion, Acceso::leer, &l->apertura);
  if (fp == nullptr) {
    if (l->apertura == Falla::ninguna) l->apertura = Falla::otra;
    return nullptr;
  }
  l->apertura = Falla::ninguna;
  long long tamanio = ranuras_tamanio(fp);
  char *texto = nullptr;
  bool bien = tamanio >= 0 && tamanio < INT_MAX;
  if (bien) {
    texto = static_cast<char *>(std::malloc(static_cast<std::size_t>(tamanio) + 1));
    if (texto == nullptr) {
      ranuras_cerrar(fp);
      l->sin_memoria = true;
      return nullptr;
    }
  }
  if (bien && tamanio > 0) bien = ranuras_leer(fp, 0, static_cast<int>(tamanio), texto) != 0;
  ranuras_cerrar(fp);
  if (!bien) {
    std::free(texto);
    l->sin_leer = true;
    return nullptr;
  }
  *largo = static_cast<std::size_t>(tamanio);
  return texto;
}

// The loading of the bytes texto (taken as by cargar_valor) into c.
void cargar_en(Disposicion &d, char *texto, std::size_t largo, Cargado *c) {
  c->carga = cargar_valor(d, texto, largo, &c->entrada);
  c->nueva = c->carga == Carga::cargada;
}

}  // namespace

FaltaNombre revisar_nombre(char *cmp) {
  if (cmp == nullptr) return FaltaNombre::sin_nombre;
  // Loading drops the blanks around a name, as designed, but it would also
  // drop a form feed, vertical tab or carriage return before the name, or
  // find no name at all: a name of blanks alone, or one whose text begins or
  // ends with such white space, is refused like an empty one.
  std::size_t largo = std::strlen(cmp);
  std::size_t desde = std::strspn(cmp, " \t"), hasta = largo;
  while (hasta > desde && (cmp[hasta - 1] == ' ' || cmp[hasta - 1] == '\t')) hasta--;
  if (desde == hasta || es_blanco(static_cast<unsigned char>(cmp[desde])) ||
      es_blanco(static_cast<unsigned char>(cmp[hasta - 1])))
    return FaltaNombre::vacio;
  if (largo > kLargoNombre) return FaltaNombre::largo;
  for (char *c = cmp; *c != '\0'; c++)
    if (*c == '\t') *c = ' ';
  return FaltaNombre::nada;
}

Carga cargar_valor(Disposicion &d, char *texto, std::size_t largo, int *entrada) {
  Lector lector{texto, largo};
  d.nitems = 0;
  rge e;
  Entrada r;
  while ((r = leer_entrada(lector, &e)) == Entrada::leida) d.nitems++;
  if (r == Entrada::invalida) {
    std::free(texto);
    if (entrada != nullptr) *entrada = d.nitems + 1;
    d.nitems = 0;
    return Carga::invalida;
  }
  if (d.nitems <= 1) {
    std::free(texto);
    return Carga::incompleta;
  }
  std::free(d.st);
  d.st = static_cast<rge *>(std::calloc(static_cast<std::size_t>(d.nitems), sizeof(rge)));
  if (d.st == nullptr) {
    std::free(texto);
    return Carga::sin_memoria;
  }
  // The table is filled from the same bytes the entries were counted in.
  Lector otra_vez{texto, largo};
  int leidas = 0;
  d.reglen = 0;
  while (leidas < d.nitems && leer_entrada(otra_vez, &d.st[leidas]) == Entrada::leida) d.reglen += d.st[leidas++].largo;
  std::free(d.definicion);
  d.definicion = texto;
  d.largo_definicion = largo;
  return Carga::cargada;
}

Cargado cargar(Disposicion &d) {
  Cargado c;
  std::size_t largo = 0;
  char *texto = leer_definicion(&largo, &c.lectura);
  if (texto != nullptr) cargar_en(d, texto, largo, &c);
  return c;
}

Cargado tomar_definicion(Disposicion &d) {
  if (estacargado(d)) return {};
  return cargar(d);
}

Cargado definicion_vigente(Disposicion &d) {
  Cargado c;
  std::size_t largo = 0;
  char *texto = leer_definicion(&largo, &c.lectura);
  if (texto == nullptr) return c;
  if (d.definicion != nullptr && largo == d.largo_definicion && std::memcmp(texto, d.definicion, largo) == 0) {
    std::free(texto);
    return c;
  }
  cargar_en(d, texto, largo, &c);
  return c;
}

// ---------------------------------------------------------------- records

namespace {

// Takes a field buffer per field (length + 1, zeroed) and the slot image;
// how many of them could not be taken.
int alocar(const Disposicion &d, char **reg, char **imagen) {
  int faltas = 0;
  for (int i = 0; i < d.nitems; i++) {
    reg[i] = static_cast<char *>(std::calloc(static_cast<std::size_t>(d.st[i].largo) + 1, 1));
    if (reg[i] == nullptr) faltas++;
  }
  *imagen = static_cast<char *>(std::malloc(static_cast<std::size_t>(d.reglen)));
  if (*imagen == nullptr) faltas++;
  return faltas;
}

void finalocar(const Disposicion &d, char **reg, char *imagen) {
  for (int i = 0; i < d.nitems; i++) std::free(reg[i]);
  std::free(imagen);
}

}  // namespace

Registro::Registro(const Disposicion &d)
    : d_(d), campos_(static_cast<char **>(std::calloc(static_cast<std::size_t>(d.nitems), sizeof(char *)))) {
  faltas_ = campos_ != nullptr ? alocar(d_, campos_, &imagen_) : 1;
}

Registro::~Registro() {
  if (campos_ != nullptr) finalocar(d_, campos_, imagen_);
  std::free(campos_);
}

bool Registro::completo() const {
  if (campos_ == nullptr || imagen_ == nullptr) return false;
  for (int i = 0; i < d_.nitems; i++)
    if (campos_[i] == nullptr) return false;
  return true;
}

int limpiar(Registro &r) {
  const Disposicion &d = r.disposicion();
  char **reg = r.reg();
  int sin_campo = 0;
  for (int i = 0; i < d.nitems; i++) {
    if (reg[i] == nullptr) {
      sin_campo++;
      continue;
    }
    std::memset(reg[i], ' ', static_cast<std::size_t>(d.st[i].largo));
    reg[i][d.st[i].largo] = '\0';
  }
  return sin_campo;
}

void parseBuf(char *buf, Registro &r) {
  const Disposicion &d = r.disposicion();
  char **reg = r.reg();
  long pos = kPosEst;
  for (int i = 0; i < d.nitems; i++) {
    auto largo = static_cast<std::size_t>(d.st[i].largo);
    std::size_t texto = reg[i] == nullptr ? 0 : strnlen(reg[i], largo);
    if (texto > 0) std::memcpy(buf + pos, reg[i], texto);
    std::memset(buf + pos + static_cast<long>(texto), ' ', largo - texto);
    pos += d.st[i].largo;
  }
}

void parseReg(Registro &r, char *buf) {
  const Disposicion &d = r.disposicion();
  char **reg = r.reg();
  long pos = kPosEst;
  for (int i = 0; i < d.nitems; i++) {
    if (reg[i] != nullptr) std::memcpy(reg[i], buf + pos, static_cast<std::size_t>(d.st[i].largo));
    pos += d.st[i].largo;
  }
}

// Every access names its slot's offset (64-bit), so positioning is the check
// that the slot has one.
bool apuntar(const Disposicion &d, std::FILE *fp, int pos) {
  return fp != nullptr && pos >= 0 && d.reglen > 0 && d.reglen <= INT_MAX;
}

EnRanura leer(std::FILE *fp, int pos, Registro &r) {
  if (pos < 0 || pos >= kMaxReg || r.imagen() == nullptr) return EnRanura::fuera;
  const Disposicion &d = r.disposicion();
  if (!apuntar(d, fp, pos)) return EnRanura::sin_posicion;
  ranuras_olvidar(fp);  // a slot shown is read as it is now (a listing's pass forgets nothing)
  if (!ranuras_leer(fp, pos, static_cast<int>(d.reglen), r.imagen())) return EnRanura::sin_leer;
  parseReg(r, r.imagen());
  return EnRanura::hecho;
}

EnRanura grabar(std::FILE *fp, int pos, Registro &r) {
  if (pos < 0 || pos >= kMaxReg || r.imagen() == nullptr) return EnRanura::fuera;
  const Disposicion &d = r.disposicion();
  if (!apuntar(d, fp, pos)) return EnRanura::sin_posicion;
  parseBuf(r.imagen(), r);
  if (!ranuras_grabar(fp, pos, static_cast<int>(d.reglen), r.imagen())) return EnRanura::sin_grabar;
  return EnRanura::hecho;
}

FaltaCampo revisar_campo(Registro &r, int i) {
  const char *valor = r.reg()[i];
  if (valor == nullptr) return FaltaCampo::sin_valor;
  if (valor[0] == '\0') return FaltaCampo::vacio;
  if (std::strlen(valor) > static_cast<std::size_t>(r.disposicion().st[i].largo)) return FaltaCampo::largo;
  return FaltaCampo::nada;
}

Llenado llenar_datos(const Disposicion &d, std::FILE *fp) {
  Llenado l{EnRanura::fuera, 0, 0};
  Registro r(d);
  l.faltas = r.faltas();
  if (!r.completo()) return l;
  limpiar(r);
  r.reg()[0][0] = '0';
  while ((l.como = grabar(fp, l.pos, r)) == EnRanura::hecho) l.pos++;
  // The write after the last slot is refused as outside: all were written.
  if (l.pos == kMaxReg) l.como = EnRanura::hecho;
  return l;
}

Confirmacion confirmar(std::FILE *fp, int pos, Registro &r, const char *visto) {
  const Disposicion &d = r.disposicion();
  if (fp == nullptr || pos < 0 || pos >= kMaxReg || r.imagen() == nullptr || d.reglen <= 0 || d.reglen > INT_MAX)
    return {Confirmado::invalido, -1};
  parseBuf(r.imagen(), r);
  Visto v{pos, visto};
  Escritura w{pos, r.imagen(), false};
  return ranuras_confirmar(fp, static_cast<int>(d.reglen), &v, 1, &w, 1);
}

std::FILE *abrir_datos(Acceso acceso, Falla *falla) {
  std::FILE *fp = ranuras_abrir(kDatos, acceso, falla);
  if (fp == nullptr && *falla == Falla::ninguna) *falla = Falla::otra;
  return fp;
}

// ---------------------------------------------------------------- listing

namespace {

// Writes a name or a value into the page with &, < and > as entities, so that
// what the user typed shows as text and never becomes markup.
bool escribir_texto(std::FILE *html, const char *texto) {
  bool bien = true;
  for (const char *c = texto; *c != '\0' && bien; c++) {
    switch (*c) {
      case '&': bien = std::fputs("&amp;", html) >= 0; break;
      case '<': bien = std::fputs("&lt;", html) >= 0; break;
      case '>': bien = std::fputs("&gt;", html) >= 0; break;
      default: bien = std::fputc(static_cast<unsigned char>(*c), html) != EOF; break;
    }
  }
  return bien;
}

// One cell per user field; texto(i) gives the text of field i.
template <typename Texto>
bool escribir_celdas(const Disposicion &d, std::FILE *html, const char *antes, const char *despues, Texto texto) {
  bool bien = true;
  for (int i = 1; i < d.nitems; i++) {
    bien = std::fputs(antes, html) >= 0 && bien;
    bien = escribir_texto(html, texto(i)) && bien;
    bien = std::fputs(despues, html) >= 0 && bien;
  }
  return bien;
}

// The page's lines from the occupied slots of the `leidos` slot images in
// `copia`; false when one did not reach the stream (or the record could not
// be taken).
bool escribir_listado(const Disposicion &d, const char *copia, int leidos, std::FILE *html, int *faltas) {
  Registro r(d);
  *faltas = r.faltas();
  if (!r.completo()) return false;
  bool bien = std::fputs("<html><title>Mirt - Lic. Sistemas de Informacion - 60829 Base de Datos</title>\n", html) >= 0;
  bien = std::fprintf(html, "<body><table border=1><tr><td colspan=%d><center><b>%s</b></center></td></tr>\n",
                      d.nitems, kDatos) > 0 && bien;
  bien = std::fputs("<tr><td><b>Pos#</b></td>", html) >= 0 && bien;
  bien = escribir_celdas(d, html, "<td><b>", "</b></td>", [&d](int i) { return d.st[i].campo; }) && bien;
  bien = std::fputs("</tr>\n", html) >= 0 && bien;
  auto largo = static_cast<std::size_t>(d.reglen);
  for (int pos = 0; pos < leidos; pos++) {
    std::memcpy(r.imagen(), copia + static_cast<std::size_t>(pos) * largo, largo);
    parseReg(r, r.imagen());
    if (r.reg()[0][0] != '1') continue;
    bien = std::fprintf(html, "<tr><td>%4d</td>", pos) > 0 && bien;
    bien = escribir_celdas(d, html, "<td>", "</td>", [&r](int i) { return r.reg()[i]; }) && bien;
    bien = std::fputs("</tr>\n", html) >= 0 && bien;
  }
  return std::fputs("</table></body>\n</html>\n", html) >= 0 && bien;
}

}  // namespace

Copiado copiar_datos(const Disposicion &d, std::FILE *fp) {
  Copiado c;
  auto largo = static_cast<std::size_t>(d.reglen);
  try {
    c.ranuras.resize(kMaxReg * largo);
  } catch (const std::bad_alloc &) {
    c.sin_memoria = true;
    c.faltas = 1;
    return c;
  }
  Registro r(d);
  c.faltas = r.faltas();
  while (r.completo() && c.leidos < kMaxReg && (c.lectura = leer(fp, c.leidos, r)) == EnRanura::hecho) {
    std::memcpy(c.ranuras.data() + static_cast<std::size_t>(c.leidos) * largo, r.imagen(), largo);
    c.leidos++;
  }
  return c;
}

// The page is written under a temporary name and replaces datos3.html when
// complete; listings at the same time each write their own.
Pagina escribir_pagina(const Disposicion &d, const Copiado &c) {
  Pagina p;
  std::FILE *html = ranuras_nuevo(kListado, Contenido::texto, false, &p.apertura);
  if (html == nullptr) {
    if (p.apertura == Falla::ninguna) p.apertura = Falla::otra;
    return p;
  }
  p.apertura = Falla::ninguna;
  bool bien = escribir_listado(d, c.ranuras.data(), c.leidos, html, &p.faltas);
  p.hecho = ranuras_terminar(html, bien) != 0;
  return p;
}

}  // namespace generico
