// Export of the register files as CSV and import of CSV rows into them, each
// row checked and stored as the programs' own confirmed entry does.
#include "intercambio.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "archivos.h"
#include "csv.h"
#include "herramienta_plataforma.h"
#include "terminal.h"
#include "librelativo.h"
#include "librelativo_uso.h"
#include "ranuras.h"

namespace registros {

namespace {

void error(const std::string &texto) { std::fprintf(stderr, "%s\n", texto.c_str()); }

// Reads the file or standard input ("-") whole; false after its line. A
// terminal gives its end to one read, which a short count shows: nothing is
// read after it, so one Ctrl-D ends the input.
bool leer_entrada(const std::string &entrada, std::string *texto) {
  if (entrada == "-") {
    if (herramienta_plataforma::es_terminal(0))
      std::fprintf(stderr, "Escriba las filas del CSV, cabecera primero, y termine con %s\n",
                   herramienta_plataforma::fin_de_entrada());
    char bloque[65536];
    std::size_t n;
    do {
      n = std::fread(bloque, 1, sizeof bloque, stdin);
      texto->append(bloque, n);
    } while (n == sizeof bloque);
    if (std::ferror(stdin)) {
      error("-: la entrada estandar no pudo ser leida");
      return false;
    }
    return true;
  }
  std::string motivo = "no existe";
  if (leer_todo(entrada, texto, &motivo) == Lectura::leido) return true;
  error(entrada + ": " + motivo);
  return false;
}

// The layout of datos3.dat, from the datos3.def beside it; false after its line.
bool leer_disposicion(const std::string &ruta, std::string *bytes, Disposicion *d) {
  std::string def = en_carpeta(carpeta_de(ruta), "datos3.def"), motivo = "no existe";
  // A definition a crash left half-renamed is finished or undone first, as
  // registro_generico's opening does; one that cannot be finished stops here.
  switch (ranuras_reanudar_par(def.c_str(), ruta.c_str())) {
    case Reanudado::nada: break;
    case Reanudado::completado: error(def + ": se completo la definicion que un corte dejo a medias"); break;
    case Reanudado::deshecho: error(def + ": se descarto la definicion que un corte dejo a medias"); break;
    case Reanudado::fallo: error(def + ": la definicion que un corte dejo a medias no pudo completarse"); return false;
  }
  if (leer_todo(def, bytes, &motivo) != Lectura::leido || !cargar_disposicion(*bytes, d, &motivo)) {
    error(def + ": " + motivo);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- export

int exportar_filas(const std::string &ruta, std::vector<std::vector<std::string>> *filas) {
  Tipo tipo = tipo_de(ruta);
  Disposicion d;
  std::string def;
  if (tipo == Tipo::generico && !leer_disposicion(ruta, &def, &d)) return 2;
  std::string datos, motivo = "no existe";
  if (leer_todo(ruta, &datos, &motivo) != Lectura::leido) {
    error(ruta + ": " + motivo);
    return 2;
  }
  if (tipo == Tipo::relativo) {
    filas->push_back({"ranura", "codigo", "apellido", "nombre"});
    for (std::size_t pos = 0; (pos + 1) * kRelLargo <= datos.size() && pos < kRelRanuras; pos++) {
      Cliente c = cliente_rel(datos.data() + pos * kRelLargo);
      if (c.est == '1') filas->push_back({std::to_string(pos), std::to_string(c.cod), c.ape, c.nom});
    }
  } else if (tipo == Tipo::hash) {
    filas->push_back({"codigo", "apellido", "nombre"});
    for (std::size_t pos = 0; (pos + 1) * kHashLargo <= datos.size(); pos++) {
      Cliente c = cliente_hash(datos.data() + pos * kHashLargo);
      if (c.est == '1')
        filas->push_back({std::to_string(c.cod), sin_blancos_finales(c.ape), sin_blancos_finales(c.nom)});
    }
  } else {
    std::vector<std::string> cabecera{"ranura"};
    for (std::size_t i = 1; i < d.campos.size(); i++) cabecera.push_back(d.campos[i].nombre);
    filas->push_back(cabecera);
    auto largo = static_cast<std::size_t>(d.largo);
    for (std::size_t pos = 0; (pos + 1) * largo <= datos.size() && pos < kGenRanuras; pos++) {
      const char *r = datos.data() + pos * largo;
      if (r[0] != '1') continue;
      std::vector<std::string> fila{std::to_string(pos)};
      for (const std::string &v : valores_gen(d, r)) fila.push_back(sin_blancos_finales(v));
      filas->push_back(fila);
    }
  }
  return 0;
}

// How many columns, from the first, are numbers (the slot, the code) and not
// texts, in the CSV of each file.
std::size_t columnas_numericas(Tipo tipo) { return tipo == Tipo::relativo ? 2 : 1; }

// A value as a terminal may be shown it: each control byte as '?'.
std::string para_terminal(const std::string &valor) {
  std::string visto(2 * valor.size(), '\0');
  visto.resize(terminal_mostrar(valor.data(), valor.size(), visto.data(), false));
  return visto;
}

}  // namespace

int exportar(const std::string &ruta, const std::string &salida, const FormaCsv &forma) {
  std::vector<std::vector<std::string>> filas;
  if (int r = exportar_filas(ruta, &filas); r != 0) return r;
  const bool terminal = salida.empty() && herramienta_plataforma::es_terminal(1);
  const std::size_t numericas = columnas_numericas(tipo_de(ruta));
  std::string csv = forma.bom ? kBom : "";
  for (std::size_t f = 0; f < filas.size(); f++) {
    std::vector<std::string> &fila = filas[f];
    for (std::size_t i = 0; i < fila.size(); i++) {
      // The header's names are all texts.
      if (forma.planilla && (f == 0 || i >= numericas)) fila[i] = a_planilla(fila[i]);
      if (terminal) fila[i] = para_terminal(fila[i]);
    }
    std::string linea = linea_csv(fila, forma.separador);
    csv += forma.latin1 ? linea : latin1_a_utf8(linea);
  }
  if (salida.empty()) {
    std::fwrite(csv.data(), 1, csv.size(), stdout);  // a failure is the end of the run's to report
    return 0;
  }
  std::string motivo;
  if (!escribir_todo(salida, csv, &motivo)) {
    error(salida + ": " + motivo);
    return 2;
  }
  return 0;
}

namespace {

// ---------------------------------------------------------------- import

// What became of a row: stored into a free slot or under a new code; stored
// over a record that was there; refused, with its line, the import going on;
// or an error that ends the import with status 2 (a write that failed, a file
// another program took meanwhile), the rows before it stored.
enum class Guardado { nueva, reemplazada, rechazada, error };

// A whole number of the CSV: optional sign, then digits only.
bool entero(const std::string &t, long *valor) {
  std::size_t i = t.size() > 0 && (t[0] == '-' || t[0] == '+') ? 1 : 0;
  if (i == t.size() || t.size() - i > 9) return false;
  long v = 0;
  for (std::size_t k = i; k < t.size(); k++) {
    if (t[k] < '0' || t[k] > '9') return false;
    v = v * 10 + (t[k] - '0');
  }
  *valor = t[0] == '-' ? -v : v;
  return true;
}

// The checks of a text field every program shares: no line break or NUL
// byte, which no console line can carry, and no more than `largo` characters.
bool texto_valido(const std::string &t, const std::string &campo, std::size_t largo, std::string *motivo) {
  if (t.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
    *motivo = campo + " con un salto de linea o un byte nulo";
    return false;
  }
  if (t.size() > largo) {
    *motivo = campo + " de " + std::to_string(t.size()) + " caracteres, el maximo es " + std::to_string(largo);
    return false;
  }
  return true;
}

// The file being imported into. guardar checks a row (its fields in Latin-1,
// as many as columnas) and stores it.
class Destino {
 public:
  virtual ~Destino() = default;
  virtual std::vector<std::string> columnas() const = 0;
  // A new file, every slot free, written whole. False after its line.
  virtual bool crear() = 0;
  // Opens the file for change. False after its line.
  virtual bool abrir() = 0;
  virtual Guardado guardar(const std::vector<std::string> &fila, std::string *motivo) = 0;
  // Syncs the rows stored to the device (the rows are grouped: each is not
  // synced by itself, though an appended slot still is before its link).
  // False when the sync failed.
  virtual bool asentar() = 0;
  // The stream open for change (after abrir), whose slots a batch holds.
  virtual std::FILE *flujo() const = 0;
};

// Rows are confirmed in batches under one hold of the slots' lock
// (ranuras_retener), let go after this many rows or this long, whichever
// comes first, so another session's confirmation waits at most about that
// long. 256 rows take 0.3 to 0.6 ms with syncs off; with syncs on, the time
// bounds a batch of appended synonyms, each synced before its link.
constexpr int kFilasPorLote = 256;
constexpr auto kDuracionLote = std::chrono::milliseconds(2);

// The hold of one batch. Taken before a row's confirmation, let go when the
// batch is full, and before anything is written (a refused row's line, the
// summary): no lock waits for the output to drain.
class Lote {
 public:
  explicit Lote(std::FILE *fp) : fp_(fp) {}
  ~Lote() { soltar(); }
  Lote(const Lote &) = delete;
  Lote &operator=(const Lote &) = delete;
  // Falla::ninguna while held (see ranuras_retener).
  Falla tomar() {
    if (retenido_) return Falla::ninguna;
    Falla falla = ranuras_retener(fp_);
    retenido_ = falla == Falla::ninguna;
    filas_ = 0;
    desde_ = std::chrono::steady_clock::now();
    return falla;
  }
  // A row confirmed under the hold: the batch ends when full.
  bool contar() {
    return ++filas_ < kFilasPorLote && std::chrono::steady_clock::now() - desde_ < kDuracionLote ? true : soltar();
  }
  // False when the release's sync failed.
  bool soltar() {
    if (!retenido_) return true;
    retenido_ = false;
    return ranuras_liberar(fp_) == 1;
  }

 private:
  std::FILE *fp_;
  bool retenido_ = false;
  int filas_ = 0;
  std::chrono::steady_clock::time_point desde_;
};

// A customer of a row: the code as the program would hold it (a value that
// is no number becomes one that validar refuses), the texts checked first for
// what no console line can bring.
bool cliente_de(const std::string &cod, const std::string &ape, const std::string &nom, Cliente *c,
                std::string *motivo) {
  if (cod.empty()) {
    *motivo = "falta el codigo";
    return false;
  }
  if (!texto_valido(ape, "apellido", kLargoTexto, motivo) || !texto_valido(nom, "nombre", kLargoTexto, motivo))
    return false;
  long v;
  c->est = '1';
  c->cod = entero(cod, &v) ? static_cast<int>(v) : INT32_MIN;
  c->ape = ape;
  c->nom = nom;
  return true;
}

// A code refused, in the programs' words.
std::string codigo_fuera(int desde, int hasta) {
  return "Codigo debe ser un numero entre " + std::to_string(desde) + " y " + std::to_string(hasta);
}

bool ranura_valida(const std::string &t, int ranuras, int *pos, std::string *motivo) {
  long v;
  if (t.empty()) {
    *motivo = "falta la ranura";
    return false;
  }
  if (!entero(t, &v) || v < 0 || v >= ranuras) {
    *motivo = "ranura " + t + " fuera de 0 a " + std::to_string(ranuras - 1);
    return false;
  }
  *pos = static_cast<int>(v);
  return true;
}

// How many times a row's confirmation is tried when another session changed
// its slot between the row's read and the lock.
constexpr int kIntentos = 4;

// What a row's confirmation that wrote nothing means for the import: another
// program holding the file, or a write that failed, ends it; a slot another
// program keeps changing refuses the row.
Guardado no_guardado(Confirmacion c, const std::string &ruta, std::string *motivo) {
  const std::string archivo = std::filesystem::path(ruta).filename().string();
  switch (c.resultado) {
    case Confirmado::ocupado: *motivo = archivo + " esta en uso por otro programa"; return Guardado::error;
    case Confirmado::reemplazado: *motivo = archivo + " fue reemplazado por otro archivo"; return Guardado::error;
    case Confirmado::cambiado:
      *motivo = "ranura " + std::to_string(c.ranura) + " cambiada por otro programa: no se grabo nada";
      return Guardado::rechazada;
    case Confirmado::sin_leer: *motivo = "no pudo leerse"; return Guardado::error;
    default: *motivo = "no pudo grabarse"; return Guardado::error;
  }
}

// Whether the slots can be taken now: an opening for the rows refused whole,
// before the first, when another program holds them (each row takes them
// for its own confirmation, and every row would wait for them and be refused).
bool libre_para_confirmar(std::FILE *fp, int largo, Falla *falla) {
  Confirmacion c = ranuras_confirmar(fp, largo, nullptr, 0, nullptr, 0);
  *falla = c.resultado == Confirmado::ocupado ? Falla::en_uso : Falla::otra;
  return c.resultado == Confirmado::escrito;
}

// datos.dat through librelativo, as clientes_relativo stores a customer: its
// validar, its codec, and its confirmation of the slot as read.
class DestinoRelativo : public Destino {
 public:
  explicit DestinoRelativo(const std::string &ruta) : ruta_(ruta), f_(rel_decl(ruta.c_str(), kRelRanuras, kRelLargo)) {}
  ~DestinoRelativo() override { rel_finit(f_); }
  std::vector<std::string> columnas() const override { return {"ranura", "codigo", "apellido", "nombre"}; }
  bool crear() override { return f_ != nullptr && rel_crear(f_) == 1; }
  bool abrir() override {
    if (f_ == nullptr || (f_->fp == nullptr && rel_init(f_) != 1)) return false;
    Falla falla;
    if (libre_para_confirmar(f_->fp, kRelLargo, &falla)) {
      ranuras_agrupar(f_->fp);
      return true;
    }
    error(ruta_ + (falla == Falla::en_uso ? ": esta en uso por otro programa" : ": no pudo ser abierto"));
    return false;
  }
  bool asentar() override { return ranuras_asentar(f_->fp) == 1; }
  std::FILE *flujo() const override { return f_->fp; }
  Guardado guardar(const std::vector<std::string> &fila, std::string *motivo) override {
    int pos;
    Cliente c;
    if (!ranura_valida(fila[0], kRelRanuras, &pos, motivo) || !cliente_de(fila[1], fila[2], fila[3], &c, motivo))
      return Guardado::rechazada;
    relativo::rg reg = rg_rel(c);
    if (Falta f = relativo::revisar(&reg); f != Falta::nada) {
      *motivo = f == Falta::codigo     ? codigo_fuera(kRelCodMin, kRelCodMax)
                : f == Falta::apellido ? "Debe ingresar Apellido"
                                       : "Debe ingresar Nombre";
      return Guardado::rechazada;
    }
    char nuevo[kRelLargo];
    relativo::parseBuf(nuevo, &reg);
    Confirmacion hecho{Confirmado::invalido, -1};
    bool habia = false;
    for (int intento = 0; intento < kIntentos; intento++) {
      if (!rel_leer(f_, pos)) {
        *motivo = "no pudo leerse";
        return Guardado::error;
      }
      habia = cliente_rel(f_->buffer).est == '1';
      hecho = rel_confirmar(f_, pos, f_->buffer, nuevo);
      if (hecho.resultado != Confirmado::cambiado) break;
    }
    if (hecho.resultado == Confirmado::escrito) return habia ? Guardado::reemplazada : Guardado::nueva;
    return no_guardado(hecho, ruta_, motivo);
  }

 private:
  std::string ruta_;
  rel_fd *f_;
};

// A new file of `ranuras` copies of the slot image `libre`, through the
// layer's whole-file writing. False after its line.
bool crear_lleno(const std::string &ruta, int ranuras, const char *libre, int largo) {
  Falla falla;
  std::FILE *fp = ranuras_nuevo(ruta.c_str(), Contenido::ranuras, true, &falla);
  bool bien = fp != nullptr;
  for (int pos = 0; bien && pos < ranuras; pos++) bien = ranuras_grabar(fp, pos, largo, libre) != 0;
  if (fp != nullptr) bien = ranuras_terminar(fp, bien) != 0 && bien;
  if (!bien) error(ruta + (falla == Falla::en_uso ? ": esta en uso por otro programa" : ": no pudo ser creado"));
  return bien;
}

// A file of slots opened for change through the layer.
class DestinoRanuras : public Destino {
 public:
  DestinoRanuras(const std::string &ruta, int largo) : ruta_(ruta), largo_(largo) {}
  ~DestinoRanuras() override {
    if (fp_ != nullptr) ranuras_cerrar(fp_);
  }
  bool abrir() override {
    Falla falla;
    fp_ = ranuras_abrir(ruta_.c_str(), Acceso::cambiar, &falla);
    if (fp_ != nullptr && libre_para_confirmar(fp_, largo_, &falla)) {
      ranuras_agrupar(fp_);
      return true;
    }
    error(ruta_ + (falla == Falla::en_uso ? ": esta en uso por otro programa" : ": no pudo ser abierto"));
    return false;
  }
  bool asentar() override { return ranuras_asentar(fp_) == 1; }
  std::FILE *flujo() const override { return fp_; }

 protected:
  std::string ruta_;
  int largo_;  // of a slot
  std::FILE *fp_ = nullptr;
};

// datos2.dat (or datos.tmp) as clientes_hash enters a customer: its validar,
// then its alta, which walks the code's chain and stores the customer where
// the program's confirmed entry would (new names for a stored code, a free
// home slot, or a new overflow slot linked behind the chain's end).
class DestinoHash : public DestinoRanuras {
 public:
  explicit DestinoHash(const std::string &ruta) : DestinoRanuras(ruta, kHashLargo) {}
  std::vector<std::string> columnas() const override { return {"codigo", "apellido", "nombre"}; }
  bool crear() override {
    dispersion::rg libre;
    dispersion::limpiar(&libre);
    char ranura[kHashLargo];
    dispersion::parseBuf(ranura, &libre);
    return crear_lleno(ruta_, kCubetas, ranura, kHashLargo);
  }
  Guardado guardar(const std::vector<std::string> &fila, std::string *motivo) override {
    Cliente c;
    if (!cliente_de(fila[0], fila[1], fila[2], &c, motivo)) return Guardado::rechazada;
    dispersion::rg reg = rg_hash(c);
    if (Falta f = dispersion::revisar(&reg); f != Falta::nada) {
      *motivo = f == Falta::codigo     ? codigo_fuera(kHashCodMin, kHashCodMax)
                : f == Falta::apellido ? "El Apellido no puede estar vacio"
                                       : "El Nombre no puede estar vacio";
      return Guardado::rechazada;
    }
    // The walk's refusals (a damaged chain, a file shorter than its home
    // area, a slot that cannot be read) refuse the row in the program's
    // words; a lock another program took meanwhile, or a confirmation whose
    // read or write failed, ends the import.
    bool habia = false;
    const dispersion::Entrada e = dispersion::alta(fp_, &reg, &habia);
    const std::string cod = std::to_string(reg.cod), archivo = dispersion::kArchivo;
    switch (e.como) {
      case dispersion::Entrada::Como::hecho: return habia ? Guardado::reemplazada : Guardado::nueva;
      case dispersion::Entrada::Como::danada:
        *motivo = "La cadena de sinonimas de " + cod + " en " + archivo + " esta da\xF1" "ada";
        return Guardado::rechazada;
      case dispersion::Entrada::Como::sin_leer:
        *motivo = "Error al intentar leer registro " + std::to_string(e.ranura) + " en " + archivo;
        return Guardado::rechazada;
      case dispersion::Entrada::Como::corto:
        *motivo = "El sinonimo " + cod + " no puede agregarse: " + archivo + " tiene menos de " +
                  std::to_string(kCubetas) + " registros";
        return Guardado::rechazada;
      case dispersion::Entrada::Como::confirmacion: break;
      case dispersion::Entrada::Como::sin_posicion:  // a deletion's or a bare slot routine's, never alta's
      case dispersion::Entrada::Como::sin_grabar:
      case dispersion::Entrada::Como::no_existe:
      case dispersion::Entrada::Como::no_creado: *motivo = "no pudo grabarse"; return Guardado::error;
    }
    switch (e.c.resultado) {
      case Confirmado::cambiado: *motivo = "El Cliente " + cod + " fue cambiado por otro programa: no se grabo nada"; break;
      case Confirmado::sin_leer:
        *motivo = "Error al intentar leer registro " + std::to_string(e.c.ranura) + " en " + archivo;
        return Guardado::error;
      case Confirmado::sin_grabar:
      case Confirmado::sin_asentar:
        *motivo = "Error al intentar grabar registro " + std::to_string(e.c.ranura) + " en " + archivo;
        return Guardado::error;
      case Confirmado::invalido:
        *motivo = "Error al intentar grabar registro " + std::to_string(dispersion::hashing(reg.cod)) + " en " + archivo;
        break;
      default: return no_guardado(e.c, ruta_, motivo);
    }
    return Guardado::rechazada;
  }
};

// datos3.dat as registro_generico stores a record at a slot: its validar,
// its codec and its grabar, under the slots' lock.
class DestinoGenerico : public DestinoRanuras {
 public:
  DestinoGenerico(const std::string &ruta, Disposicion d, std::string def)
      : DestinoRanuras(ruta, static_cast<int>(d.largo)), d_(std::move(d)), def_(std::move(def)) {}
  std::vector<std::string> columnas() const override {
    std::vector<std::string> v{"ranura"};
    for (std::size_t i = 1; i < d_.campos.size(); i++) v.push_back(d_.campos[i].nombre);
    return v;
  }
  ~DestinoGenerico() override {
    if (definicion_ != nullptr) ranuras_cerrar(definicion_);
  }
  // The pair is taken as a definition takes it, datos3.def first: held open
  // for reading, so no definition can replace it until the import ends, and
  // read again under that lock; then datos3.dat alone. A layout that changed
  // since the header was checked leaves both files as they are.
  bool crear() override {
    const std::string def = en_carpeta(carpeta_de(ruta_), "datos3.def");
    Falla falla;
    definicion_ = ranuras_abrir(def.c_str(), Acceso::leer, &falla);
    if (definicion_ == nullptr) {
      error(def + (falla == Falla::en_uso ? ": esta en uso por otro programa" : ": no pudo ser abierto"));
      return false;
    }
    long long tamanio = ranuras_tamanio(definicion_);
    std::string ahora(tamanio > 0 && tamanio < INT32_MAX ? static_cast<std::size_t>(tamanio) : 0, '\0');
    if (static_cast<long long>(ahora.size()) != tamanio ||
        (tamanio > 0 && !ranuras_leer(definicion_, 0, static_cast<int>(tamanio), ahora.data())) || ahora != def_) {
      error(def + ": cambio mientras se importaba");
      return false;
    }
    // Every slot free, as a definition writes them.
    generico::Registro libre(*d_.gen);
    if (!libre.completo()) {
      error(ruta_ + ": no pudo ser creado");
      return false;
    }
    generico::limpiar(libre);
    libre.reg()[0][0] = '0';
    generico::parseBuf(libre.imagen(), libre);
    return crear_lleno(ruta_, kGenRanuras, libre.imagen(), largo_);
  }
  // The layout is read again under the lock of datos3.dat, which a new
  // definition takes too: it must be the one the header was checked with.
  bool abrir() override {
    if (!DestinoRanuras::abrir()) return false;
    std::string ahora;
    Disposicion d;
    if (leer_disposicion(ruta_, &ahora, &d) && ahora == def_) return true;
    if (ahora != def_) error(en_carpeta(carpeta_de(ruta_), "datos3.def") + ": cambio mientras se importaba");
    return false;
  }
  Guardado guardar(const std::vector<std::string> &fila, std::string *motivo) override {
    int pos;
    if (!ranura_valida(fila[0], kGenRanuras, &pos, motivo)) return Guardado::rechazada;
    std::vector<std::string> valores(fila.begin() + 1, fila.end());
    for (std::size_t i = 0; i < valores.size(); i++) {
      const Campo &campo = d_.campos[i + 1];
      if (!texto_valido(valores[i], campo.nombre, static_cast<std::size_t>(campo.largo), motivo))
        return Guardado::rechazada;
    }
    generico::Registro r(*d_.gen);
    if (!r.completo()) {
      *motivo = "no hay memoria para el registro";
      return Guardado::error;
    }
    poner_valores(r, '1', valores);
    // The program's line for each field it refuses, joined.
    motivo->clear();
    for (int i = 1; i < d_.gen->nitems; i++) {
      const std::string campo = d_.campos[static_cast<std::size_t>(i)].nombre;
      std::string falta;
      switch (generico::revisar_campo(r, i)) {
        case generico::FaltaCampo::nada: continue;
        case generico::FaltaCampo::sin_valor: falta = "Debe Ingresar algun valor para " + campo; break;
        case generico::FaltaCampo::vacio: falta = "Debe Ingresar al menos 1 caracteres para " + campo; break;
        case generico::FaltaCampo::largo:
          falta = "No puede Ingresar mas de " + std::to_string(d_.campos[static_cast<std::size_t>(i)].largo) +
                  " caracteres para " + campo;
          break;
      }
      *motivo += (motivo->empty() ? "" : "; ") + falta;
    }
    if (!motivo->empty()) return Guardado::rechazada;
    // As the program's confirmation: the slot as read now is what the write
    // rests on, read again under the lock.
    generico::parseBuf(r.imagen(), r);
    std::string visto(static_cast<std::size_t>(largo_), '\0');
    Confirmacion hecho{Confirmado::invalido, -1};
    for (int intento = 0; intento < kIntentos; intento++) {
      ranuras_olvidar(fp_);
      if (!ranuras_leer(fp_, pos, largo_, visto.data())) {
        *motivo = "no pudo leerse";
        return Guardado::error;
      }
      Visto v{pos, visto.data()};
      Escritura w{pos, r.imagen(), false};
      hecho = ranuras_confirmar(fp_, largo_, &v, 1, &w, 1);
      if (hecho.resultado != Confirmado::cambiado) break;
    }
    if (hecho.resultado == Confirmado::escrito) return visto[0] == '1' ? Guardado::reemplazada : Guardado::nueva;
    return no_guardado(hecho, ruta_, motivo);
  }

 private:
  Disposicion d_;
  std::string def_;
  std::FILE *definicion_ = nullptr;  // datos3.def, held through an import that creates datos3.dat
};

// A CSV record as Latin-1 fields; false with *motivo for a character outside it.
bool a_latin1(std::vector<std::string> *campos, bool latin1, std::string *motivo) {
  if (latin1) return true;
  for (std::string &c : *campos) {
    std::string l;
    if (!utf8_a_latin1(c, &l, motivo)) {
      // Latin-1 is what such bytes most often are.
      if (*motivo == "UTF-8 mal formado") *motivo += ": si la entrada esta en Latin-1, pruebe --latin1";
      return false;
    }
    c = l;
  }
  return true;
}

std::string unir(const std::vector<std::string> &v, char separador) {
  std::string s;
  for (std::size_t i = 0; i < v.size(); i++) s += (i > 0 ? std::string(1, separador) : "") + v[i];
  return s;
}

// The header line as it was found, for a message: in Latin-1 where it
// decodes, cut short, each control byte as '?'.
std::string cabecera_hallada(const std::string &texto, bool latin1) {
  std::string linea = texto.substr(0, texto.find('\n'));
  if (!linea.empty() && linea.back() == '\r') linea.pop_back();
  std::string decodificada, motivo;
  if (!latin1 && utf8_a_latin1(linea, &decodificada, &motivo)) linea = decodificada;
  if (linea.size() > 80) linea = linea.substr(0, 80) + "...";
  return para_terminal(linea);
}

// The separator of the CSV: the one, ',' or ';', with which its first line
// names exactly the file's columns. False, with *motivo saying what was
// found and what to try, when neither does.
bool separador_de_cabecera(const std::string &texto, const FormaCsv &forma, const std::vector<std::string> &columnas,
                           char *separador, std::string *motivo) {
  bool decodifica = true;
  for (char s : {',', ';'}) {
    LectorCsv lector(texto, s);
    std::vector<std::string> campos;
    long linea;
    std::string dicho;
    if (lector.siguiente(&campos, &linea, &dicho) != LectorCsv::Resultado::fila) continue;
    if (!a_latin1(&campos, forma.latin1, &dicho)) {
      decodifica = false;
      continue;
    }
    if (forma.planilla)
      for (std::string &c : campos) c = desde_planilla(c);
    if (campos == columnas) {
      *separador = s;
      return true;
    }
  }
  if (forma.latin1 && texto.compare(0, 3, kBom) == 0)
    *motivo = "la cabecera empieza con la marca de UTF-8 (BOM): pruebe sin --latin1";
  else if (!decodifica)
    *motivo = "la cabecera no es UTF-8 valido: si la entrada esta en Latin-1, pruebe --latin1";
  else
    *motivo = "la cabecera es \"" + cabecera_hallada(texto, forma.latin1) + "\", debe ser " + unir(columnas, ',') +
              " o " + unir(columnas, ';');
  return false;
}

}  // namespace

int importar_csv(const std::string &ruta, const std::string &entrada, const FormaCsv &forma, bool crear,
                 Totales *totales) {
  *totales = Totales();
  std::unique_ptr<Destino> destino;
  switch (tipo_de(ruta)) {
    case Tipo::relativo: destino = std::make_unique<DestinoRelativo>(ruta); break;
    case Tipo::hash: destino = std::make_unique<DestinoHash>(ruta); break;
    default: {
      std::string def;
      Disposicion d;
      if (!leer_disposicion(ruta, &def, &d)) return 2;
      destino = std::make_unique<DestinoGenerico>(ruta, std::move(d), std::move(def));
      break;
    }
  }
  std::string texto;
  if (!leer_entrada(entrada, &texto)) return 2;
  if (!forma.latin1 && texto.compare(0, 3, kBom) == 0) texto.erase(0, 3);  // a spreadsheet's byte-order mark
  const std::vector<std::string> columnas = destino->columnas();
  char separador;
  std::string motivo;
  if (!separador_de_cabecera(texto, forma, columnas, &separador, &motivo)) {
    error(entrada + ": linea 1: " + motivo);
    return 2;
  }
  LectorCsv lector(texto, separador);
  std::vector<std::string> campos;
  long linea;
  lector.siguiente(&campos, &linea, &motivo);  // the header, checked
  if ((crear && !destino->crear()) || !destino->abrir()) return 2;
  const std::size_t numericas = columnas_numericas(tipo_de(ruta));
  // The input is in memory: no read waits under a batch's hold.
  Lote lote(destino->flujo());
  for (;;) {
    LectorCsv::Resultado r = lector.siguiente(&campos, &linea, &motivo);
    if (r == LectorCsv::Resultado::fin) break;
    if (r == LectorCsv::Resultado::fila && campos.size() == 1 && campos[0].empty()) continue;  // an empty line
    Guardado g = Guardado::rechazada;
    if (r == LectorCsv::Resultado::fila && campos.size() != columnas.size()) {
      motivo = std::to_string(campos.size()) + " campos, deben ser " + std::to_string(columnas.size());
    } else if (r == LectorCsv::Resultado::fila && a_latin1(&campos, forma.latin1, &motivo)) {
      if (forma.planilla)
        for (std::size_t i = numericas; i < campos.size(); i++) campos[i] = desde_planilla(campos[i]);
      // A lock another program took before the batch stops the import here.
      switch (lote.tomar()) {
        case Falla::ninguna: g = destino->guardar(campos, &motivo); break;
        case Falla::en_uso: g = no_guardado({Confirmado::ocupado, -1}, ruta, &motivo); break;
        case Falla::cambiado: g = no_guardado({Confirmado::reemplazado, -1}, ruta, &motivo); break;
        default: g = no_guardado({Confirmado::invalido, -1}, ruta, &motivo); break;
      }
    }
    if ((g == Guardado::nueva || g == Guardado::reemplazada) && lote.contar()) {
      ++(g == Guardado::nueva ? totales->nuevas : totales->reemplazadas);
      continue;
    }
    if (!lote.soltar() || g == Guardado::nueva || g == Guardado::reemplazada) {
      error(ruta + ": no pudo grabarse");  // a release whose sync failed
      return 2;
    }
    error(entrada + ": linea " + std::to_string(linea) + ": " + motivo);
    if (g == Guardado::error) return 2;
    ++totales->rechazadas;
  }
  // The summary is true after a power cut too.
  if (!lote.soltar() || !destino->asentar()) {
    error(ruta + ": no pudo grabarse");
    return 2;
  }
  return totales->rechazadas > 0 ? 1 : 0;
}

int importar(const std::string &ruta, const std::string &entrada, const FormaCsv &forma, bool crear) {
  Totales t;
  int estado = importar_csv(ruta, entrada, forma, crear, &t);
  if (estado != 2)
    std::printf("%s: %ld filas guardadas (%ld nuevas, %ld reemplazadas), %ld rechazadas\n", ruta.c_str(),
                t.nuevas + t.reemplazadas, t.nuevas, t.reemplazadas, t.rechazadas);
  return estado;
}

}  // namespace registros
