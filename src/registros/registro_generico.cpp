// registro_generico: records of a layout the user defines. The layout (field
// names and lengths, a one-character status field first) is kept in datos3.def,
// the records in datos3.dat (1000 slots of the record length), and the occupied
// slots can be written out as an HTML table in datos3.html.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "libconsola.h"
#include "ranuras.h"
#include "terminal.h"

namespace {

constexpr const char *kDefinicion = "datos3.def";
constexpr const char *kDatos = "datos3.dat";
constexpr const char *kListado = "datos3.html";
constexpr int kMaxReg = 1000;     // slots 0 to 999
constexpr int kLargoNombre = 255; // characters of a field name
constexpr int kLargoMaximo = 9999;  // the longest field getIntP can give

struct rge {
  char campo[kLargoNombre + 1];
  int largo;
};

// The layout in force: st[0] is the status field.
rge *st = nullptr;
int nitems = -1;
long reglen = -1;
// The bytes of datos3.def the layout in force was loaded from: an operation
// on datos3.dat compares them with the file's, to load a layout another
// session defined meanwhile.
char *definicion = nullptr;
std::size_t largo_definicion = 0;

// The slot image of the operation under way: reglen bytes taken by alocar and
// given back by finalocar, so moving a slot allocates nothing.
char *imagen = nullptr;

// ---------------------------------------------------------------- layout

void descargar() {
  nitems = -1;
  reglen = -1;
  std::free(st);
  st = nullptr;
  std::free(definicion);
  definicion = nullptr;
  largo_definicion = 0;
}

int estacargado() { return nitems > 1 && st != nullptr && reglen > 1 ? 1 : 0; }

int puedotrabajar() {
  if (estacargado()) return 1;
  std::fputs("Debe Definir Archivo para poder trabajar\n", stdout);
  return 0;
}

bool es_blanco(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

int validarcampo(char *cmp) {
  if (cmp == nullptr) {
    std::fputs("Debe Ingresar Campo\n", stdout);
    return 0;
  }
  // Loading drops the blanks around a name, as designed, but it would also
  // drop a form feed, vertical tab or carriage return before the name, or
  // find no name at all: a name of blanks alone, or one whose text begins or
  // ends with such white space, is refused like an empty one.
  std::size_t largo = std::strlen(cmp);
  std::size_t desde = std::strspn(cmp, " \t"), hasta = largo;
  while (hasta > desde && (cmp[hasta - 1] == ' ' || cmp[hasta - 1] == '\t')) hasta--;
  if (desde == hasta || es_blanco(static_cast<unsigned char>(cmp[desde])) ||
      es_blanco(static_cast<unsigned char>(cmp[hasta - 1]))) {
    std::fputs("Todo Campo debe tener -al menos- 1 caracter\n", stdout);
    return 0;
  }
  if (largo > kLargoNombre) {
    std::printf("Todo Campo no puede superar los %d caracteres\n", kLargoNombre);
    return 0;
  }
  for (char *c = cmp; *c != '\0'; c++)
    if (*c == '\t') *c = ' ';
  return 1;
}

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

void definicion_invalida(int entrada) {
  std::printf("cargar(): %s Contiene una definicion invalida en la entrada %d!\n", kDefinicion, entrada);
}

// Reads the whole of datos3.def under a shared lock, with one read. Gives its
// bytes (taken with malloc, for the caller to free; never null when it
// succeeds) and their count in *largo, or null after the loading's message.
char *leer_definicion(std::size_t *largo) {
  Falla falla;
  std::FILE *fp = ranuras_abrir(kDefinicion, Acceso::leer, &falla);
  if (fp == nullptr) {
    if (falla == Falla::en_uso)
      std::printf("cargar(): %s esta en uso por otro programa\n", kDefinicion);
    else
      std::printf("cargar(): %s no pudo ser abierto. Posiblemente aun no ha Definido Archivo.\n", kDefinicion);
    return nullptr;
  }
  long long tamanio = ranuras_tamanio(fp);
  char *texto = nullptr;
  bool bien = tamanio >= 0 && tamanio < INT_MAX;
  if (bien) {
    texto = static_cast<char *>(std::malloc(static_cast<std::size_t>(tamanio) + 1));
    if (texto == nullptr) {
      ranuras_cerrar(fp);
      std::fputs("cargar(): Error en asignacion de memoria(1)!\n", stdout);
      return nullptr;
    }
  }
  if (bien && tamanio > 0) bien = ranuras_leer(fp, 0, static_cast<int>(tamanio), texto) != 0;
  ranuras_cerrar(fp);
  if (!bien) {
    std::free(texto);
    std::printf("cargar(): %s no pudo ser abierto. Posiblemente aun no ha Definido Archivo.\n", kDefinicion);
    return nullptr;
  }
  *largo = static_cast<std::size_t>(tamanio);
  return texto;
}

// Builds the layout table from the bytes of datos3.def (texto, taken with
// malloc; kept as the layout's bytes on success, freed otherwise), with the
// loading's messages.
int cargar_texto(char *texto, std::size_t largo) {
  Lector lector{texto, largo};
  nitems = 0;
  rge e;
  Entrada r;
  while ((r = leer_entrada(lector, &e)) == Entrada::leida) nitems++;
  if (r == Entrada::invalida) {
    std::free(texto);
    definicion_invalida(nitems + 1);
    nitems = 0;
    return 0;
  }
  if (nitems <= 1) {
    std::free(texto);
    std::printf("cargar(): %s Contiene una definicion incompleta!\n", kDefinicion);
    return 0;
  }
  std::free(st);
  st = static_cast<rge *>(std::calloc(static_cast<std::size_t>(nitems), sizeof(rge)));
  if (st == nullptr) {
    std::free(texto);
    std::fputs("cargar(): Error en asignacion de memoria(1)!\n", stdout);
    return 0;
  }
  // The table is filled from the same bytes the entries were counted in.
  Lector otra_vez{texto, largo};
  int leidas = 0;
  reglen = 0;
  while (leidas < nitems && leer_entrada(otra_vez, &st[leidas]) == Entrada::leida) reglen += st[leidas++].largo;
  std::free(definicion);
  definicion = texto;
  largo_definicion = largo;
  std::printf("Definicion %s cargada satisfactoriamente en memoria\n", kDefinicion);
  return 1;
}

int cargar() {
  std::size_t largo = 0;
  char *texto = leer_definicion(&largo);
  return texto == nullptr ? 0 : cargar_texto(texto, largo);
}

// Before an operation on datos3.dat (whose lock it holds, so no definition
// can be under way): the layout in memory is the one datos3.def holds, or it
// is loaded again. 1 when the operation can go on.
int definicion_vigente() {
  std::size_t largo = 0;
  char *texto = leer_definicion(&largo);
  if (texto == nullptr) return 0;
  if (definicion != nullptr && largo == largo_definicion && std::memcmp(texto, definicion, largo) == 0) {
    std::free(texto);
    return 1;
  }
  return cargar_texto(texto, largo);
}

// ---------------------------------------------------------------- records

void alocar(char **reg) {
  for (int i = 0; i < nitems; i++) {
    reg[i] = static_cast<char *>(std::calloc(static_cast<std::size_t>(st[i].largo) + 1, 1));
    if (reg[i] == nullptr) std::fputs("alocar(): Error en asignacion de memoria (alocar())\n", stdout);
  }
  std::free(imagen);
  imagen = static_cast<char *>(std::malloc(static_cast<std::size_t>(reglen)));
  if (imagen == nullptr) std::fputs("alocar(): Error en asignacion de memoria (alocar())\n", stdout);
}

void limpiar(char **reg) {
  for (int i = 0; i < nitems; i++) {
    if (reg[i] == nullptr) {
      std::fputs("limpiar(): Error en asignacion de memoria (limpiar())\n", stdout);
      continue;
    }
    std::memset(reg[i], ' ', static_cast<std::size_t>(st[i].largo));
    reg[i][st[i].largo] = '\0';
  }
}

void finalocar(char **reg) {
  for (int i = 0; i < nitems; i++) std::free(reg[i]);
  std::free(imagen);
  imagen = nullptr;
}

// The record of one menu operation: its pointer array and field buffers live
// exactly as long as the operation. Everything is taken with malloc, so a lack
// of memory shows as a null pointer and a message, never as an exception.
// completo() is false when anything could not be taken; the operation then
// gives up rather than work around a hole.
class Registro {
 public:
  Registro() : campos_(static_cast<char **>(std::calloc(static_cast<std::size_t>(nitems), sizeof(char *)))) {
    if (campos_ != nullptr)
      alocar(campos_);
    else
      std::fputs("alocar(): Error en asignacion de memoria (alocar())\n", stdout);
  }
  ~Registro() {
    if (campos_ != nullptr) finalocar(campos_);
    std::free(campos_);
  }
  Registro(const Registro &) = delete;
  Registro &operator=(const Registro &) = delete;
  char **reg() { return campos_; }
  bool completo() const {
    if (campos_ == nullptr || imagen == nullptr) return false;
    for (int i = 0; i < nitems; i++)
      if (campos_[i] == nullptr) return false;
    return true;
  }

 private:
  char **campos_;
};

void parseBuf(char *buf, char **reg) {
  long pos = 0;
  for (int i = 0; i < nitems; i++) {
    auto largo = static_cast<std::size_t>(st[i].largo);
    std::size_t texto = reg[i] == nullptr ? 0 : strnlen(reg[i], largo);
    if (texto > 0) std::memcpy(buf + pos, reg[i], texto);
    std::memset(buf + pos + static_cast<long>(texto), ' ', largo - texto);
    pos += st[i].largo;
  }
}

void parseReg(char **reg, char *buf) {
  long pos = 0;
  for (int i = 0; i < nitems; i++) {
    if (reg[i] != nullptr) std::memcpy(reg[i], buf + pos, static_cast<std::size_t>(st[i].largo));
    pos += st[i].largo;
  }
}

// Every access names its slot's offset (64-bit), so positioning is the check
// that the slot has one.
int apuntar(std::FILE *fp, int pos) {
  if (fp != nullptr && pos >= 0 && reglen > 0 && reglen <= INT_MAX) return 1;
  std::printf("apuntar(): Error al intentar posicionarse en %s\n", kDatos);
  return 0;
}

// One positioned read of exactly the slot (in the HTML listing, the block
// that holds it).
int leer(std::FILE *fp, int pos, char **reg) {
  if (pos < 0 || pos >= kMaxReg || imagen == nullptr) return 0;
  if (!apuntar(fp, pos)) return 0;
  if (!ranuras_leer(fp, pos, static_cast<int>(reglen), imagen)) {
    std::printf("leer(): Error al intentar leer registro %d en %s\n", pos, kDatos);
    return 0;
  }
  parseReg(reg, imagen);
  return 1;
}

// One positioned write of the whole slot, in the system when it returns.
int grabar(std::FILE *fp, int pos, char **reg) {
  if (pos < 0 || pos >= kMaxReg || imagen == nullptr) return 0;
  if (!apuntar(fp, pos)) return 0;
  parseBuf(imagen, reg);
  if (!ranuras_grabar(fp, pos, static_cast<int>(reglen), imagen)) {
    std::printf("grabar(): Error al intentar grabar registro %d en %s\n", pos, kDatos);
    return 0;
  }
  return 1;
}

// Fills the new datos3.dat (a stream of ranuras_nuevo) with every slot free
// and ends it. Gives 0 when it could not be written whole (after the message
// of grabar, or of its own).
int crear_datos(std::FILE *fp) {
  int escritos = 0;
  {
    Registro r;
    if (r.completo()) {
      limpiar(r.reg());
      r.reg()[0][0] = '0';
      while (grabar(fp, escritos, r.reg())) escritos++;
    }
  }
  if (!ranuras_terminar(fp, escritos == kMaxReg)) {
    std::printf("definir(): %s no pudo ser creado\n", kDatos);
    return 0;
  }
  return 1;
}

// ---------------------------------------------------------------- dialogue

// Reads a field name until validarcampo accepts it. At the end of the input a
// rejected name counts as -1, so the dialogue ends instead of asking forever.
char *pedir_campo() {
  for (;;) {
    char *cmp = getStringP("Campo (-1 para Salir):");
    if (validarcampo(cmp)) return cmp;
    std::free(cmp);
    if (entrada_agotada()) {
      char *fin = static_cast<char *>(std::malloc(3));
      if (fin != nullptr) std::memcpy(fin, "-1", 3);
      return fin;
    }
  }
}

// Reads a length until it is positive; 0 when the input ended first.
int pedir_longitud() {
  for (;;) {
    int largo = getIntP("Longitud: ");
    if (largo > 0) return largo;
    if (entrada_agotada()) return 0;
  }
}

// Starts the new copy of one of the definition's files, locking the old one.
std::FILE *empezar(const char *nombre, Contenido contenido) {
  Falla falla;
  std::FILE *fp = ranuras_nuevo(nombre, contenido, true, &falla);
  if (fp == nullptr && falla == Falla::en_uso)
    std::printf("definir(): %s esta en uso por otro programa\n", nombre);
  else if (fp == nullptr)
    std::printf("definir(): %s no pudo ser creado\n", nombre);
  return fp;
}

// Both files are taken before the dialogue (so no other session can use them
// meanwhile) and written only after it: a dialogue cut short leaves them as
// they were.
void definir() {
  if (!preguntarSN("\xBF" "Genera nuevo Archivo?\nLos Datos Actuales se perderan.")) return;
  std::FILE *def = empezar(kDefinicion, Contenido::texto);
  if (def == nullptr) return;
  std::FILE *dat = empezar(kDatos, Contenido::ranuras);
  if (dat == nullptr) {
    ranuras_terminar(def, false);
    return;
  }
  if (estacargado()) descargar();
  reglen = 1;
  nitems = 1;
  // The lines go to the new copy as they are typed; the status line comes
  // first, once there is a field to follow it.
  bool bien = true;
  for (bool ingreso = true; ingreso;) {
    char *cmp = pedir_campo();
    if (cmp == nullptr || std::strcmp(cmp, "-1") == 0) {
      ingreso = false;
    } else {
      int largo = pedir_longitud();
      if (largo == 0) {
        ingreso = false;  // the input ended before the length came
      } else {
        if (nitems == 1) bien = std::fprintf(def, "%s\t%d\n", "est", 1) > 0;
        bien = std::fprintf(def, "%s\t%d\n", cmp, largo) > 0 && bien;
        reglen += largo;
        nitems++;
      }
    }
    std::free(cmp);
  }
  if (nitems == 1) {
    ranuras_terminar(dat, false);
    std::fputs("No ha definido ningun campo, el sistema no puede trabajar\n", stdout);
    ranuras_terminar(def, true);  // datos3.def is left empty
    return;
  }
  if (!ranuras_terminar(def, bien)) {
    ranuras_terminar(dat, false);
    // A definition that did not reach the file whole is not loaded.
    nitems = reglen = -1;
    std::printf("definir(): %s no pudo ser creado\n", kDefinicion);
    return;
  }
  if (cargar())
    crear_datos(dat);
  else
    ranuras_terminar(dat, false);
}

// ---------------------------------------------------------------- editing

void mostrar(char **reg) {
  for (int i = 1; i < nitems; i++) std::printf("%s: %s\n", st[i].campo, reg[i]);
}

void tipear(char **reg) {
  for (int i = 1; i < nitems; i++) {
    auto largo = static_cast<std::size_t>(st[i].largo);
    std::printf("%s:", st[i].campo);
    char *texto = getStringP("");
    if (texto == nullptr) {
      std::printf("tipear(): Error en asignacion de memoria para ingresar %s\n", st[i].campo);
      std::memset(reg[i], 0, largo);
      continue;
    }
    std::size_t n = std::strlen(texto);
    if (n > largo) {
      std::printf("tipear(): [%s]\nson demasiados caracteres, seran truncados a %d caracteres\n", texto, st[i].largo);
      n = largo;
    }
    std::memcpy(reg[i], texto, n);
    std::memset(reg[i] + n, 0, largo - n);
    std::free(texto);
  }
}

int validar(char **reg) {
  int bien = 1;
  for (int i = 1; i < nitems; i++) {
    if (reg[i] == nullptr) {
      std::printf("Debe Ingresar algun valor para %s\n", st[i].campo);
      bien = 0;
    } else if (reg[i][0] == '\0') {
      // Only an empty value is refused, so the line names 1 as the minimum.
      std::printf("Debe Ingresar al menos %d caracteres para %s\n", 1, st[i].campo);
      bien = 0;
    } else if (std::strlen(reg[i]) > static_cast<std::size_t>(st[i].largo)) {
      std::printf("No puede Ingresar mas de %d caracteres para %s\n", st[i].largo, st[i].campo);
      bien = 0;
    }
  }
  return bien;
}

// The slot prompt of ingresar and borrar: -1 ends it, a number outside 0 to
// 999 is reported, and a slot that cannot be read is asked again. Gives the
// slot number with the slot read into reg, or -1.
int pedir_posicion(std::FILE *fp, char **reg) {
  for (;;) {
    int pos = getIntP("Posicion (-1 para salir): ");
    if (pos == -1) return -1;
    if (pos < 0 || pos >= kMaxReg) {
      std::printf("%d es una posicion no valida (%d - %d)\n", pos, 0, kMaxReg - 1);
      continue;
    }
    if (leer(fp, pos, reg)) return pos;
  }
}

// Opens datos3.dat with the lock of `acceso`; `nombre` is the operation's name
// for its failure lines.
std::FILE *abrir_datos(const char *nombre, Acceso acceso) {
  Falla falla;
  std::FILE *fp = ranuras_abrir(kDatos, acceso, &falla);
  if (fp == nullptr && falla == Falla::en_uso)
    std::printf("%s(): %s esta en uso por otro programa\n", nombre, kDatos);
  else if (fp == nullptr)
    std::printf("%s(): %s no pudo ser abierto\n", nombre, kDatos);
  return fp;
}

// Runs one editing loop over datos3.dat opened for update; `nombre` is the
// operation's name for its open-failure line.
template <typename Trabajo>
void editar(const char *nombre, Trabajo trabajo) {
  if (!puedotrabajar()) return;
  std::FILE *fp = abrir_datos(nombre, Acceso::cambiar);
  if (fp == nullptr) return;
  if (definicion_vigente()) {
    Registro r;
    if (r.completo()) {
      int pos;
      while ((pos = pedir_posicion(fp, r.reg())) != -1) trabajo(fp, pos, r.reg());
    }
  }
  ranuras_cerrar(fp);
}

void ingresar() {
  editar("ingresar", [](std::FILE *fp, int pos, char **reg) {
    if (reg[0][0] == '1') {
      std::fputs("Posicion ya ocupada!\n", stdout);
      mostrar(reg);
    }
    limpiar(reg);
    reg[0][0] = '1';
    tipear(reg);
    if (validar(reg) && preguntarSN("\xBF" "Cambia esta Posicion?")) grabar(fp, pos, reg);
  });
}

void borrar() {
  editar("borrar", [](std::FILE *fp, int pos, char **reg) {
    if (reg[0][0] != '1') {
      std::printf("%d es una posicion no ocupada\n", pos);
      return;
    }
    mostrar(reg);
    if (preguntarSN("\xBF" "Borra esta Posicion?")) {
      reg[0][0] = '0';
      grabar(fp, pos, reg);
    }
  });
}

// ---------------------------------------------------------------- listing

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
bool escribir_celdas(std::FILE *html, const char *antes, const char *despues, Texto texto) {
  bool bien = true;
  for (int i = 1; i < nitems; i++) {
    bien = std::fputs(antes, html) >= 0 && bien;
    bien = escribir_texto(html, texto(i)) && bien;
    bien = std::fputs(despues, html) >= 0 && bien;
  }
  return bien;
}

void listar() {
  if (!puedotrabajar()) return;
  std::FILE *fp = abrir_datos("listar", Acceso::leer);
  if (fp == nullptr) return;
  if (!definicion_vigente()) {
    ranuras_cerrar(fp);
    return;
  }
  // The page is written under a temporary name and replaces datos3.html when
  // complete; listings at the same time each write their own.
  Falla falla;
  std::FILE *html = ranuras_nuevo(kListado, Contenido::texto, false, &falla);
  if (html == nullptr) {
    std::printf("listar(): %s no pudo ser abierto\n", kListado);
    ranuras_cerrar(fp);
    return;
  }
  bool bien = true;
  {
    Registro r;
    if (!r.completo()) {
      bien = false;
    } else {
      bien = std::fputs("<html><title>Mirt - Lic. Sistemas de Informacion - 60829 Base de Datos</title>\n", html) >= 0;
      bien = std::fprintf(html, "<body><table border=1><tr><td colspan=%d><center><b>%s</b></center></td></tr>\n",
                          nitems, kDatos) > 0 && bien;
      bien = std::fputs("<tr><td><b>Pos#</b></td>", html) >= 0 && bien;
      bien = escribir_celdas(html, "<td><b>", "</b></td>", [](int i) { return st[i].campo; }) && bien;
      bien = std::fputs("</tr>\n", html) >= 0 && bien;
      for (int pos = 0; leer(fp, pos, r.reg()); pos++) {
        if (r.reg()[0][0] != '1') continue;
        bien = std::fprintf(html, "<tr><td>%4d</td>", pos) > 0 && bien;
        bien = escribir_celdas(html, "<td>", "</td>", [&r](int i) { return r.reg()[i]; }) && bien;
        bien = std::fputs("</tr>\n", html) >= 0 && bien;
      }
      bien = std::fputs("</table></body>\n</html>\n", html) >= 0 && bien;
    }
  }
  bien = ranuras_terminar(html, bien) != 0;
  // "Listado guardado" tells the user the page is there; it is said only when
  // every line of it reached the file.
  if (bien)
    std::printf("Listado guardado en %s\n", kListado);
  else
    std::printf("listar(): Error al intentar grabar %s\n", kListado);
  ranuras_cerrar(fp);
}

}  // namespace

int main() {
  terminal_instalar();
  const char *titulo = "Listado Especifico - Generico (3)";
  const char *opc[] = {"Definir Archivo", "Altas y Modificaciones", "Bajas", "Listar", ""};
  const operacion pfuncion[] = {definir, ingresar, borrar, listar};
  cargar();
  while (menu(titulo, opc, pfuncion) != 99) {
  }
  return terminar();
}
