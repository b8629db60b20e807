// The registros tool's view of the register files: names, whole-file reads
// through the slot-file layer, and the slot codecs of the three programs.
#include "archivos.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "codificacion.h"
#include "ranuras.h"

namespace registros {

namespace {

// Both separators count on every platform. A path without one is its own last component, and one
// ending in a separator gives an empty name.
std::string ultimo_componente(const std::string &ruta) {
  std::size_t barra = ruta.find_last_of("/\\");
  return barra == std::string::npos ? ruta : ruta.substr(barra + 1);
}

// A text field of datos.dat: up to the first 0x00 of its first 29 bytes.
std::string texto_rel(const char *campo) { return std::string(campo, strnlen(campo, kLargoTexto)); }

void poner_texto(char *destino, const std::string &texto, char relleno) {
  std::size_t n = texto.size() < kLargoTexto ? texto.size() : kLargoTexto;
  std::memcpy(destino, texto.data(), n);
  std::memset(destino + n, relleno, kLargoTexto + 1 - n);
}

bool es_blanco(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// One entry of datos3.def read as registro_generico reads it: white space
// before it skipped, the name up to the tab (blanks before the tab dropped),
// a length of 1 to 9999, nothing but white space after it. 1 read, 0 at the
// end, -1 for an entry the program refuses.
int leer_entrada(const std::string &t, std::size_t &p, Campo *e) {
  while (p < t.size() && es_blanco(static_cast<unsigned char>(t[p]))) p++;
  if (p == t.size()) return 0;
  std::size_t inicio = p;
  while (p < t.size() && t[p] != '\t' && t[p] != '\n') p++;
  if (p == t.size() || t[p] != '\t') return -1;
  std::string nombre = t.substr(inicio, p - inicio);
  while (!nombre.empty() && nombre.back() == ' ') nombre.pop_back();
  if (nombre.empty() || nombre.size() > 255 || nombre.find('\0') != std::string::npos) return -1;
  p++;
  while (p < t.size() && (t[p] == ' ' || t[p] == '\t')) p++;
  long valor = 0;
  bool digitos = false;
  for (; p < t.size() && t[p] >= '0' && t[p] <= '9'; p++) {
    digitos = true;
    if (valor <= 9999) valor = valor * 10 + (t[p] - '0');
  }
  if (!digitos || valor < 1 || valor > 9999) return -1;
  for (; p < t.size() && t[p] != '\n'; p++)
    if (!es_blanco(static_cast<unsigned char>(t[p]))) return -1;
  e->nombre = nombre;
  e->largo = static_cast<int>(valor);
  return 1;
}

}  // namespace

// The comparison is exact, case included: "DATOS.DAT" is Tipo::ninguno.
Tipo tipo_de(const std::string &ruta) {
  std::string nombre = ultimo_componente(ruta);
  if (nombre == "datos.dat") return Tipo::relativo;
  if (nombre == "datos2.dat" || nombre == "datos.tmp") return Tipo::hash;
  if (nombre == "datos3.dat") return Tipo::generico;
  return Tipo::ninguno;
}

std::string carpeta_de(const std::string &ruta) {
  std::size_t barra = ruta.find_last_of("/\\");
  if (barra == std::string::npos) return ".";
  // A separator in first place is the root and has to be kept: "/datos.dat" gives "/", while
  // "a/datos.dat" gives "a".
  return barra == 0 ? ruta.substr(0, 1) : ruta.substr(0, barra);
}

std::string en_carpeta(const std::string &carpeta, const std::string &nombre) {
  // The "." that carpeta_de gives for a bare name is dropped again here, so such a name comes back
  // unchanged, without "./" before it.
  if (carpeta.empty() || carpeta == ".") return nombre;
  char ultimo = carpeta.back();
  return ultimo == '/' || ultimo == '\\' ? carpeta + nombre : carpeta + "/" + nombre;
}

Lectura leer_todo(const std::string &ruta, std::string *bytes, std::string *motivo) {
  Falla falla;
  std::FILE *fp = ranuras_abrir(ruta.c_str(), Acceso::leer, &falla);
  if (fp == nullptr) {
    switch (falla) {
      // An absent file has its own result and leaves *motivo untouched, so callers can tell it
      // from a failure.
      case Falla::ausente: return Lectura::ausente;
      case Falla::en_uso: *motivo = "esta en uso por otro programa"; break;
      case Falla::no_regular: *motivo = "no es un archivo comun"; break;
      default: *motivo = "no pudo ser abierto"; break;
    }
    return Lectura::fallo;
  }
  long long tamanio = ranuras_tamanio(fp);
  // ranuras_leer is given the length as an int, so a larger size must be refused before the cast
  // below.
  bool bien = tamanio >= 0 && tamanio < INT_MAX;
  if (!bien) *motivo = "es demasiado grande";
  if (bien) {
    bytes->assign(static_cast<std::size_t>(tamanio), '\0');
    // An empty file counts as read: nothing is asked of the slot layer and *bytes stays empty.
    bien = tamanio == 0 || ranuras_leer(fp, 0, static_cast<int>(tamanio), bytes->data()) != 0;
    if (!bien) *motivo = "no pudo ser leido";
  }
  ranuras_cerrar(fp);
  return bien ? Lectura::leido : Lectura::fallo;
}

bool escribir_todo(const std::string &ruta, const std::string &texto, std::string *motivo) {
  Falla falla;
  std::FILE *fp = ranuras_nuevo(ruta.c_str(), Contenido::texto, false, &falla);
  if (fp == nullptr) {
    *motivo = falla == Falla::no_regular ? "no es un archivo comun" : "no pudo ser creado";
    return false;
  }
  bool bien = std::fwrite(texto.data(), 1, texto.size(), fp) == texto.size();
  // This runs even after a short write: bien tells the layer whether the temporary file may
  // replace the old one.
  if (ranuras_terminar(fp, bien) == 0) {
    *motivo = "no pudo ser grabado";
    return false;
  }
  return true;
}

Cliente cliente_rel(const char *ranura) {
  Cliente c;
  c.est = ranura[0];
  c.ape = texto_rel(ranura + 1);
  c.nom = texto_rel(ranura + 31);
  c.cod = sacar_entero32(ranura + 61);
  return c;
}

void ranura_rel(const Cliente &c, char *ranura) {
  ranura[0] = c.est;
  poner_texto(ranura + 1, c.ape, '\0');
  poner_texto(ranura + 31, c.nom, '\0');
  poner_entero32(ranura + 61, c.cod);
}

Cliente cliente_hash(const char *ranura) {
  Cliente c;
  c.est = ranura[0];
  c.ape.assign(ranura + 1, kLargoTexto);
  c.nom.assign(ranura + 31, kLargoTexto);
  c.cod = sacar_entero32(ranura + 61);
  c.ovr = sacar_entero32(ranura + 65);
  return c;
}

void ranura_hash(const Cliente &c, char *ranura) {
  ranura[0] = c.est;
  poner_texto(ranura + 1, c.ape, ' ');
  poner_texto(ranura + 31, c.nom, ' ');
  poner_entero32(ranura + 61, c.cod);
  poner_entero32(ranura + 65, c.ovr);
}

Cliente hash_libre() {
  Cliente c;
  c.est = '0';
  c.cod = -1;
  c.ovr = kFinCadena;
  return c;
}

bool cargar_disposicion(const std::string &texto, Disposicion *d, std::string *motivo) {
  d->campos.clear();
  d->largo = 0;
  std::size_t p = 0;
  Campo e;
  int r;
  while ((r = leer_entrada(texto, p, &e)) == 1) {
    d->campos.push_back(e);
    d->largo += e.largo;
  }
  if (r < 0) {
    *motivo = "la entrada " + std::to_string(d->campos.size() + 1) + " no es valida";
    return false;
  }
  if (d->campos.size() <= 1) {
    *motivo = "contiene una definicion incompleta";
    return false;
  }
  return true;
}

std::vector<std::string> valores_gen(const Disposicion &d, const char *ranura) {
  std::vector<std::string> v;
  long pos = d.campos.empty() ? 0 : d.campos[0].largo;
  for (std::size_t i = 1; i < d.campos.size(); i++) {
    v.emplace_back(ranura + pos, static_cast<std::size_t>(d.campos[i].largo));
    pos += d.campos[i].largo;
  }
  return v;
}

void ranura_gen(const Disposicion &d, char est, const std::vector<std::string> &valores, char *ranura) {
  std::memset(ranura, ' ', static_cast<std::size_t>(d.largo));
  ranura[0] = est;
  long pos = d.campos[0].largo;
  for (std::size_t i = 1; i < d.campos.size(); i++) {
    auto largo = static_cast<std::size_t>(d.campos[i].largo);
    const std::string &v = i - 1 < valores.size() ? valores[i - 1] : std::string();
    std::memcpy(ranura + pos, v.data(), v.size() < largo ? v.size() : largo);
    pos += d.campos[i].largo;
  }
}

// Stopping at one character gives "ab  " as "ab" and "   " as " "; an empty text stays empty.
std::string sin_blancos_finales(const std::string &texto) {
  std::size_t n = texto.size();
  while (n > 1 && texto[n - 1] == ' ') n--;
  return texto.substr(0, n);
}

}  // namespace registros
