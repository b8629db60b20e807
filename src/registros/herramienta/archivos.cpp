// The registros tool's view of the register files: names, whole-file reads
// through the slot-file layer, and the slot codecs of the three programs.
#include "archivos.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "csv.h"
#include "herramienta_plataforma.h"
#include "ranuras.h"

namespace registros {

namespace {

// Stands between the tool and the register files: it knows them by name, builds their paths, reads
// and writes them whole, and turns slots into the values the tool works with and back. Slots are
// decoded by each program's own parseReg, so the tool sees what the programs see. The layout
// loader reports its troubles on stdout, so Captura diverts that stream to a temporary file and
// its text becomes the reason given to the caller. desviar must succeed before volver is called,
// as volver restores the descriptor that desviar saved.
std::string ultimo_componente(const std::string &ruta) {
  std::size_t barra = ruta.find_last_of("/\\");
  return barra == std::string::npos ? ruta : ruta.substr(barra + 1);
}

// A name into a record's 30-byte field: at most 29 characters, then NULs.
void poner_nombre(char *campo, const std::string &texto) {
  std::memset(campo, 0, kLargoTexto + 1);
  // The copy brings no terminator: of 35 characters it takes 29, and the last byte stays NUL from
  // the fill before it.
  std::memcpy(campo, texto.data(), texto.size() < kLargoTexto ? texto.size() : kLargoTexto);
}

}  // namespace

// The last component must match in full, letter case included, so "datos2.dat.bak" gives ninguno,
// and so does datos3.def.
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
  // For "/datos.dat" the separator itself is the folder; cutting it off would leave an empty path.
  return barra == 0 ? ruta.substr(0, 1) : ruta.substr(0, barra);
}

std::string en_carpeta(const std::string &carpeta, const std::string &nombre) {
  // The current folder adds no prefix, so messages show "datos.dat" and not "./datos.dat". The
  // empty case must end here, since back() needs a character.
  if (carpeta.empty() || carpeta == ".") return nombre;
  char ultimo = carpeta.back();
  return ultimo == '/' || ultimo == '\\' ? carpeta + nombre : carpeta + "/" + nombre;
}

namespace {

// The two names lead to one file: the same path once links and dots are
// resolved (for a file still to be made too), or one existing file.
bool mismo_destino(const std::string &a, const std::string &b) {
  namespace fs = std::filesystem;
  std::error_code ec1, ec2;
  fs::path ca = fs::weakly_canonical(a, ec1), cb = fs::weakly_canonical(b, ec2);
  if (!ec1 && !ec2 && ca == cb) return true;
  std::error_code ec;
  // This catches what equal paths miss, such as two hard links to one file. It fails with an error
  // when a file does not exist, which counts as different.
  return fs::equivalent(a, b, ec) && !ec;
}

}  // namespace

bool salida_pisaria(const std::string &salida, const std::string &carpeta, const std::string &entrada,
                    std::string *motivo) {
  // The register names are tried before the input, so an output that is both gets the reason
  // naming the file. They count even when the file is not there yet.
  for (const char *nombre : {"datos.dat", "datos2.dat", "datos.tmp", "datos3.def", "datos3.dat", "datos3.html"}) {
    if (mismo_destino(salida, en_carpeta(carpeta, nombre))) {
      *motivo = std::string("es ") + nombre + " de la carpeta, un archivo de registros: elija otra salida";
      return true;
    }
  }
  if (mismo_destino(salida, entrada)) {
    *motivo = "es la entrada misma: elija otra salida";
    return true;
  }
  return false;
}

Lectura leer_todo(const std::string &ruta, std::string *bytes, std::string *motivo) {
  Falla falla;
  std::FILE *fp = ranuras_abrir(ruta.c_str(), Acceso::leer, &falla);
  if (fp == nullptr) {
    switch (falla) {
      // Absence is not a failure, and *motivo is left as it was.
      case Falla::ausente: return Lectura::ausente;
      case Falla::en_uso: *motivo = "esta en uso por otro programa"; break;
      case Falla::no_regular: *motivo = "no es un archivo comun"; break;
      default: *motivo = "no pudo ser abierto"; break;
    }
    return Lectura::fallo;
  }
  long long tamanio = ranuras_tamanio(fp);
  // The read below takes its length as an int, which sets the upper bound.
  bool bien = tamanio >= 0 && tamanio < INT_MAX;
  if (!bien) *motivo = "es demasiado grande";
  if (bien) {
    bytes->assign(static_cast<std::size_t>(tamanio), '\0');
    // An empty file counts as read without calling the slot layer.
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
  // The stream is handed over whether or not the write went well, with bien telling which; a
  // result of 0 means the file was not saved.
  if (ranuras_terminar(fp, bien) == 0) {
    *motivo = "no pudo ser grabado";
    return false;
  }
  return true;
}

// The names are taken as C strings and end at their first NUL, so an empty field gives an empty
// string. ovr keeps the default of Cliente, as this record has no link.
Cliente cliente_rel(const char *ranura) {
  relativo::rg r;
  relativo::parseReg(&r, const_cast<char *>(ranura));
  Cliente c;
  c.est = r.est;
  c.ape = r.ape;
  c.nom = r.nom;
  c.cod = r.cod;
  return c;
}

// Both names come out 29 characters long, any NULs included, so empty() says nothing about them
// here.
Cliente cliente_hash(const char *ranura) {
  dispersion::rg r;
  dispersion::parseReg(&r, const_cast<char *>(ranura));
  Cliente c;
  c.est = r.est;
  c.ape.assign(r.ape, kLargoTexto);  // all 29 bytes, as the program shows them
  c.nom.assign(r.nom, kLargoTexto);
  c.cod = r.cod;
  c.ovr = r.ovr;
  return c;
}

// The record starts zeroed, and names longer than the field are cut without notice.
relativo::rg rg_rel(const Cliente &c) {
  relativo::rg r{};
  r.est = c.est;
  poner_nombre(r.ape, c.ape);
  poner_nombre(r.nom, c.nom);
  r.cod = c.cod;
  return r;
}

dispersion::rg rg_hash(const Cliente &c) {
  dispersion::rg r{};
  r.est = c.est;
  poner_nombre(r.ape, c.ape);
  poner_nombre(r.nom, c.nom);
  r.cod = c.cod;
  r.ovr = c.ovr;
  return r;
}

bool cargar_disposicion(const std::string &texto, Disposicion *d, std::string *motivo) {
  // The fields are cleared first, so a failed load leaves none of an earlier layout in campos or
  // largo.
  d->campos.clear();
  d->largo = 0;
  d->gen = std::make_shared<generico::Disposicion>();
  // The loader takes bytes of malloc, and keeps them once loaded.
  char *copia = static_cast<char *>(std::malloc(texto.size() + 1));
  if (copia == nullptr) {
    *motivo = "no hay memoria para leerla";
    return false;
  }
  std::memcpy(copia, texto.data(), texto.size());
  Captura captura;
  std::string dicho;
  generico::Disposicion &g = *d->gen;
  // Two things must hold: the output could be captured, and the loader left a loaded layout. What
  // the loader printed becomes the reason, with a general one when it printed nothing.
  if (!captura.en([&] { return generico::cargar_texto(g, copia, texto.size()); }, &dicho) ||
      !generico::estacargado(g)) {
    *motivo = dicho.empty() ? "no pudo cargarse" : dicho;
    return false;
  }
  for (int i = 0; i < g.nitems; i++) d->campos.push_back({g.st[i].campo, g.st[i].largo});
  d->largo = g.reglen;
  return true;
}

// d must come from a successful cargar_disposicion. The status field is left out, so the first
// value is that of campos[1], and each value has the full width of its field. An empty list means
// the record could not be set up.
std::vector<std::string> valores_gen(const Disposicion &d, const char *ranura) {
  generico::Registro r(*d.gen);
  std::vector<std::string> v;
  if (!r.completo()) return v;
  generico::parseReg(r, const_cast<char *>(ranura));
  for (std::size_t i = 1; i < d.campos.size(); i++)
    v.emplace_back(r.reg()[i], static_cast<std::size_t>(d.campos[i].largo));
  return v;
}

void poner_valores(generico::Registro &r, char est, const std::vector<std::string> &valores) {
  const generico::Disposicion &d = r.disposicion();
  for (int i = 0; i < d.nitems; i++) {
    auto largo = static_cast<std::size_t>(d.st[i].largo);
    // Field 0 takes the status and field i takes valores[i - 1]. With 2 values for 4 fields, field
    // 3 finds none and is left all NULs.
    const std::string v = i == 0 ? std::string(1, est) : static_cast<std::size_t>(i) <= valores.size()
                                                             ? valores[static_cast<std::size_t>(i) - 1]
                                                             : std::string();
    // One byte past the width is cleared too, so a value that fills its field still ends in NUL.
    std::memset(r.reg()[i], 0, largo + 1);
    std::memcpy(r.reg()[i], v.data(), v.size() < largo ? v.size() : largo);
  }
}

// The first character stays even when it is a blank: "ab  " gives "ab", three blanks give one, and
// an empty text stays empty.
std::string sin_blancos_finales(const std::string &texto) {
  std::size_t n = texto.size();
  while (n > 1 && texto[n - 1] == ' ') n--;
  return texto.substr(0, n);
}

namespace sistema = herramienta_plataforma;

// A temporary file that could not be made shows up only in desviar, which then returns false.
Captura::Captura() : archivo_(sistema::temporal()) {}

Captura::~Captura() {
  if (archivo_ != nullptr) std::fclose(archivo_);
}

bool Captura::desviar() {
  if (archivo_ == nullptr) return false;
  // Text still waiting in the buffer would otherwise land in the capture.
  std::fflush(stdout);
  // On a terminal stdout is the console layer's own stream, which has no
  // descriptor of its own but writes to descriptor 1: that one is diverted.
  salida_ = fileno(stdout) >= 0 ? fileno(stdout) : 1;
  guardado_ = sistema::duplicar(salida_);
  if (guardado_ < 0) return false;
  // Only what this capture prints is its text, whatever an earlier one left.
  desde_ = sistema::tamanio(fileno(archivo_));
  if (desde_ < 0 || !sistema::duplicar_en(fileno(archivo_), salida_)) {
    // On failure the saved copy is closed at once, since volver will not be there to do it.
    sistema::cerrar(guardado_);
    guardado_ = -1;
    return false;
  }
  return true;
}

std::string Captura::volver() {
  // The flush must come before stdout is restored, or the last captured lines would go to the real
  // output.
  std::fflush(stdout);
  sistema::duplicar_en(guardado_, salida_);
  sistema::cerrar(guardado_);
  guardado_ = -1;
  int fd = fileno(archivo_);
  long long fin = sistema::tamanio(fd);
  std::string t;
  if (fin > desde_) {
    t.resize(static_cast<std::size_t>(fin - desde_));
    long long hecho = sistema::leer_en(fd, desde_, t.data(), t.size());
    // A read can give fewer bytes than asked, so the text is cut to what arrived; a failed one
    // leaves it empty.
    t.resize(hecho > 0 ? static_cast<std::size_t>(hecho) : 0);
  }
  while (!t.empty() && t.back() == '\n') t.pop_back();
  // With the final line ends already gone, "a\nb\n" becomes "a; b" with no separator left hanging.
  for (std::size_t p; (p = t.find('\n')) != std::string::npos;) t.replace(p, 1, "; ");
  // On a terminal the console layer gave the program's Latin-1 lines in the
  // terminal's UTF-8: they are taken back as the bytes the program printed.
  if (sistema::es_terminal(salida_)) {
    std::string latin1, motivo;
    // Text that does not convert is kept as it was read.
    if (utf8_a_latin1(t, &latin1, &motivo)) t = latin1;
  }
  return t;
}

}  // namespace registros
