// registros: a command-line tool over the register files of a folder. It
// checks their structure (analizar), draws them as an HTML page (mapa), and
// moves their records out to and in from CSV (exportar, importar).
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "analisis.h"
#include "archivos.h"
#include "herramienta_plataforma.h"
#include "intercambio.h"
#include "mapa.h"
#include "terminal.h"

#ifndef REGISTROS_VERSION
#error "REGISTROS_VERSION comes from the build: the project's version"
#endif

namespace {

// The tool is driven by one table: main readies the streams and calls ejecutar, which finds the
// row named by the first argument, has leer_orden turn the other arguments into an Orden, and runs
// that row's function on it. Wrong use stops before the row runs and goes through mal_uso; help
// goes to standard output with status 0. Each row's function returns the process status, with 2
// for an operation that could not be done, and the reading and writing of register files is left
// to the registros namespace.
constexpr const char *kUso =
    "uso: registros analizar [CARPETA]\n"
    "     registros mapa [CARPETA] [-o ARCHIVO]\n"
    "     registros exportar ARCHIVO [-o SALIDA] [--latin1] [--separador SEP] [--bom] [--planilla]\n"
    "     registros importar ARCHIVO ENTRADA [--latin1] [--crear] [--planilla]\n"
    "     registros --help | --version | SUBCOMANDO --help\n";

// Fixed text, not derived from what tipo_de accepts, so a new kind of register file has to be
// added here by hand.
constexpr const char *kArchivos = "datos.dat, datos2.dat, datos.tmp o datos3.dat";

// A command line taken apart: the plain words in order, and the options given
// (an option without a value maps to "").
struct Orden {
  std::vector<std::string> palabras;
  std::map<std::string, std::string> opciones;
  bool tiene(const char *nombre) const { return opciones.count(nombre) > 0; }
  // si_no comes back only when the option was not given. An option that takes no value and was
  // given yields "", so ask tiene about those.
  std::string valor(const char *nombre, const char *si_no) const {
    auto it = opciones.find(nombre);
    return it == opciones.end() ? si_no : it->second;
  }
};

struct Opcion {
  const char *nombre;
  const char *valor;  // the name of its value in the help, or null for none
  const char *ayuda;
};

// One subcommand: its usage, its words and options, its help, and what runs
// it. revisar checks what the words alone cannot say (a file the subcommand
// does not take) and gives the line of a wrong use, or "".
struct Subcomando {
  const char *nombre;
  const char *argumentos;
  // leer_orden enforces both bounds before it calls revisar, which lets revisar, correr and crudo
  // index palabras up to minimo - 1 without looking at its size.
  std::size_t minimo, maximo;  // how many plain words
  std::vector<Opcion> opciones;
  const char *descripcion;
  const char *ejemplo;
  // Called for every row without a null check, so a subcommand with nothing to verify still needs
  // a function here (nada_que_revisar).
  std::string (*revisar)(const Orden &);
  int (*correr)(const Orden &);
  // Whether its standard streams carry CSV bytes that the console layer must
  // leave as they are.
  bool (*crudo)(const Orden &);
};

// A wrong use: its line, then the usage, on standard error.
int mal_uso(const std::string &linea) {
  std::fprintf(stderr, "registros: %s\n", linea.c_str());
  std::fputs(kUso, stderr);
  // The same status as a file that cannot be read, so status 1 stays reserved for files with
  // faults or a map that lacks one.
  return 2;
}

// The folder of analizar and mapa; false after its line when it is none.
bool carpeta_valida(const std::string &carpeta) {
  std::error_code ec;
  if (std::filesystem::is_directory(carpeta, ec)) return true;
  // symlink_status does not follow the link, so a dangling link is reported as "no es una carpeta"
  // and not as missing. The error_code overloads keep a failed query from throwing.
  bool hay = std::filesystem::exists(std::filesystem::symlink_status(carpeta, ec));
  std::fprintf(stderr, "%s: %s\n", carpeta.c_str(), hay ? "no es una carpeta" : "no existe");
  return false;
}

// An output that would replace a register file, or the input: false after
// its line.
bool salida_permitida(const std::string &salida, const std::string &carpeta, const std::string &entrada) {
  std::string motivo;
  if (registros::salida_pisaria(salida, carpeta, entrada, &motivo)) {
    std::fprintf(stderr, "%s: %s\n", salida.c_str(), motivo.c_str());
    return false;
  }
  return true;
}

// leer_orden admits at most one word for analizar and mapa, so the first is the folder, and none
// means the current one.
std::string carpeta_de_orden(const Orden &o) { return o.palabras.empty() ? "." : o.palabras[0]; }

int analizar(const Orden &o) {
  const std::string carpeta = carpeta_de_orden(o);
  if (!carpeta_valida(carpeta)) return 2;
  std::vector<registros::Informe> informes;
  // One unreadable file does not hide the others: the reports gathered are still printed below,
  // and leidos only decides the status and the "no hay archivos" line.
  bool leidos = registros::analizar_carpeta(carpeta, &informes, stderr);
  bool sanos = true;
  for (const registros::Informe &in : informes) {
    registros::escribir_informe(stdout, in);
    sanos = sanos && in.defectos.empty();
  }
  if (informes.empty() && leidos) std::printf("%s: no hay archivos de registros\n", carpeta.c_str());
  // An unreadable file outranks a fault: with one file faulty and another unreadable the status is
  // 2, not 1.
  return !leidos ? 2 : sanos ? 0 : 1;
}

int mapa(const Orden &o) {
  const std::string carpeta = carpeta_de_orden(o), salida = o.valor("-o", "mapa.html");
  if (!carpeta_valida(carpeta)) return 2;
  // The folder stands in as the input too, since mapa has no single input file. Checked before the
  // analysis, so a refused output costs no reading and nothing is written.
  if (!salida_permitida(salida, carpeta, carpeta)) return 2;
  std::vector<registros::Informe> informes;
  std::vector<registros::Ilegible> ilegibles;
  // The result is dropped on purpose of the page: files that could not be read arrive in
  // ilegibles, are listed on the page, and set the status at the end.
  registros::analizar_carpeta(carpeta, &informes, stderr, &ilegibles);
  std::string motivo;
  if (!registros::escribir_todo(salida, registros::pagina_mapa(carpeta, informes, ilegibles), &motivo)) {
    std::fprintf(stderr, "%s: %s\n", salida.c_str(), motivo.c_str());
    return 2;
  }
  std::printf("Mapa guardado en %s\n", salida.c_str());
  return ilegibles.empty() ? 0 : 1;  // 1: the page lacks a file that is there
}

std::string revisar_archivo(const std::string &ruta) {
  if (registros::tipo_de(ruta) != registros::Tipo::ninguno) return "";
  return ruta + " no es un archivo de registros: toma " + kArchivos;
}

std::string revisar_exportar(const Orden &o) {
  // The word is there to index because leer_orden has already checked minimo, which is 1 for
  // exportar.
  if (std::string linea = revisar_archivo(o.palabras[0]); !linea.empty()) return linea;
  // The "," here only lets an absent option pass the check; the separator really used by default
  // is chosen in exportar.
  std::string separador = o.valor("--separador", ",");
  if (separador != "," && separador != ";") return "--separador toma , o ; (no " + separador + ")";
  if (o.tiene("--latin1") && (o.tiene("--bom") || o.tiene("--planilla")))
    return "--bom y --planilla escriben UTF-8: no van con --latin1";
  return "";
}

int exportar(const Orden &o) {
  registros::FormaCsv forma;
  forma.latin1 = o.tiene("--latin1");
  forma.planilla = o.tiene("--planilla");
  forma.bom = o.tiene("--bom") || forma.planilla;
  // An explicit --separador wins over the one --planilla implies: "--planilla" alone gives ';',
  // while "--planilla --separador ," gives ',' and still writes the byte order mark. Taking the
  // first character relies on revisar_exportar having accepted only "," or ";".
  forma.separador = o.valor("--separador", forma.planilla ? ";" : ",")[0];
  const std::string salida = o.valor("-o", "");
  // An empty salida means standard output, which has no file to protect. It cannot come from the
  // user, because leer_orden refuses an empty option value.
  if (!salida.empty() && !salida_permitida(salida, registros::carpeta_de(o.palabras[0]), o.palabras[0])) return 2;
  return registros::exportar(o.palabras[0], salida, forma);
}

std::string revisar_importar(const Orden &o) { return revisar_archivo(o.palabras[0]); }

int importar(const Orden &o) {
  registros::FormaCsv forma;
  forma.latin1 = o.tiene("--latin1");
  forma.planilla = o.tiene("--planilla");
  return registros::importar(o.palabras[0], o.palabras[1], forma, o.tiene("--crear"));
}

std::string nada_que_revisar(const Orden &) { return ""; }
bool nunca_crudo(const Orden &) { return false; }
bool siempre_crudo(const Orden &) { return true; }
// Index 1 exists because importar has a minimo of 2 and ejecutar asks this only after leer_orden
// has succeeded.
bool crudo_desde_entrada(const Orden &o) { return o.palabras[1] == "-"; }

const std::vector<Subcomando> &subcomandos() {
  // Each row is filled by position, in the order of Subcomando's fields. The table is static, so
  // the pointers that buscar and buscar_opcion hand out stay valid until the program ends.
  static const std::vector<Subcomando> tabla = {
      {"analizar", "[CARPETA]", 0, 1, {},
       "Revisa los archivos de registros de CARPETA (la actual si no se da): ranuras,\n"
       "estados, codigos, cadenas de sinonimas y disposicion; da cada falla en una\n"
       "linea con su ranura y luego las cifras de cada archivo. Estado 0 si todos\n"
       "estan sanos, 1 si hay una falla, 2 si un archivo no pudo leerse.\n",
       "registros analizar trabajo/prueba", nada_que_revisar, analizar, nunca_crudo},
      {"mapa", "[CARPETA] [-o ARCHIVO]", 0, 1, {{"-o", "ARCHIVO", "la pagina a escribir (mapa.html si no se da)"}},
       "Escribe una pagina HTML con un dibujo de cada archivo de registros de\n"
       "CARPETA: sus ranuras, sus cadenas, sus cifras y sus fallas. No escribe\n"
       "sobre un archivo de registros de la carpeta.\n",
       "registros mapa . -o mapa.html", nada_que_revisar, mapa, nunca_crudo},
      {"exportar", "ARCHIVO [-o SALIDA] [--latin1] [--separador SEP] [--bom] [--planilla]", 1, 1,
       {{"-o", "SALIDA", "el archivo CSV a escribir (la salida estandar si no se da)"},
        {"--latin1", nullptr, "escribe Latin-1, como guarda el archivo, en lugar de UTF-8"},
        {"--separador", "SEP", "separa los campos con SEP: , (si no se da) o ;"},
        {"--bom", nullptr, "empieza con la marca de orden de bytes de UTF-8"},
        {"--planilla", nullptr,
         "para una planilla de calculo: ; y la marca de UTF-8, y un texto que\n"
         "                   empieza con = + - @ ' un tabulador o un retorno lleva un ' delante"}},
       "Escribe como CSV las ranuras ocupadas de ARCHIVO (datos.dat, datos2.dat,\n"
       "datos.tmp o datos3.dat, este con el datos3.def de su carpeta), una linea\n"
       "por registro en orden de ranura, con una linea de cabecera.\n",
       "registros exportar datos2.dat --planilla -o clientes.csv", revisar_exportar, exportar, siempre_crudo},
      {"importar", "ARCHIVO ENTRADA [--latin1] [--crear] [--planilla]", 2, 2,
       {{"--latin1", nullptr, "la entrada esta en Latin-1, no en UTF-8"},
        {"--crear", nullptr, "crea antes ARCHIVO con todas sus ranuras libres (reemplaza el que haya)"},
        {"--planilla", nullptr, "quita un ' del comienzo de cada texto, como lo puso exportar --planilla"}},
       "Guarda cada fila del CSV de ENTRADA (- es la entrada estandar) en ARCHIVO\n"
       "como la guardaria el alta confirmada de su programa. La cabecera debe\n"
       "nombrar las columnas del archivo, separadas por , o ; (se reconoce cual).\n"
       "Una fila rechazada se informa con su linea y su motivo.\n",
       "registros importar datos2.dat clientes.csv --crear", revisar_importar, importar, crudo_desde_entrada},
  };
  return tabla;
}

const Subcomando *buscar(const std::string &nombre) {
  for (const Subcomando &s : subcomandos())
    if (nombre == s.nombre) return &s;
  return nullptr;
}

const Opcion *buscar_opcion(const Subcomando &s, const std::string &nombre) {
  for (const Opcion &op : s.opciones)
    if (nombre == op.nombre) return &op;
  return nullptr;
}

int ayuda_general() {
  std::fputs(kUso, stdout);
  std::printf("\nRevisa, dibuja, exporta e importa los archivos de registros de los programas\n"
              "clientes_relativo, clientes_hash y registro_generico.\n\n");
  for (const Subcomando &s : subcomandos()) std::printf("  %-10s %s %s\n", s.nombre, s.nombre, s.argumentos);
  std::printf("\nregistros SUBCOMANDO --help explica cada uno.\n");
  return 0;
}

int ayuda(const Subcomando &s) {
  // No line feed follows the description here: each descripcion in the table ends with its own.
  std::printf("uso: registros %s %s\n\n%s", s.nombre, s.argumentos, s.descripcion);
  if (!s.opciones.empty()) std::printf("\nOpciones:\n");
  for (const Opcion &op : s.opciones) {
    std::string nombre = std::string(op.nombre) + (op.valor != nullptr ? std::string(" ") + op.valor : "");
    // The text begins after 19 characters (2 blanks, 16 of name, 1 blank), so an ayuda of more
    // than one line carries 19 blanks of its own. "--separador SEP" takes 15 of the 16; a longer
    // name would push its text to the right.
    std::printf("  %-16s %s\n", nombre.c_str(), op.ayuda);
  }
  std::printf("\nEjemplo:\n  %s\n", s.ejemplo);
  return 0;
}

// Used for the first argument only. After a subcommand the bare word "help" is a plain word, so
// "registros mapa help" draws the folder called help.
bool pide_ayuda(const std::string &a) { return a == "--help" || a == "-h" || a == "help"; }

// Takes apart the words after the subcommand's name: true with *o filled, or
// false with *linea saying what is wrong. *con_ayuda when help was asked.
bool leer_orden(const Subcomando &s, int argc, char **argv, Orden *o, bool *con_ayuda, std::string *linea) {
  // argv[0] is the program and argv[1] the subcommand already found, so the words start at 2.
  for (int i = 2; i < argc; i++) {
    std::string a = argv[i];
    // Returns before the word count and revisar, so "registros importar --help" works with no
    // files named. Arguments are taken left to right, though: an unknown option ahead of --help is
    // still reported as wrong.
    if (a == "--help" || a == "-h") {
      *con_ayuda = true;
      return true;
    }
    // A lone "-" is a plain word, which is how importar names standard input.
    if (a.size() > 1 && a[0] == '-') {
      const Opcion *op = buscar_opcion(s, a);
      if (op == nullptr) {
        *linea = std::string(s.nombre) + " no tiene la opcion " + a;
        return false;
      }
      if (o->tiene(op->nombre)) {
        *linea = "la opcion " + a + " se dio dos veces";
        return false;
      }
      std::string valor;
      if (op->valor != nullptr) {
        // The value is the next argument whatever it begins with, so "-o -x" names the output -x.
        // The "--separador=;" form is not split and counts as an unknown option.
        if (i + 1 >= argc || argv[i + 1][0] == '\0') {
          *linea = "falta el " + std::string(op->valor) + " de " + a;
          return false;
        }
        valor = argv[++i];
      }
      o->opciones[op->nombre] = valor;
    } else if (o->palabras.size() < s.maximo) {
      o->palabras.push_back(a);
    } else {
      *linea = std::string(s.nombre) + " no toma " + (a.empty() ? "un argumento vacio" : "el argumento " + a);
      return false;
    }
  }
  // Must come before revisar, which indexes the words without checking how many there are.
  if (o->palabras.size() < s.minimo) {
    *linea = std::string(s.nombre) + " necesita " + s.argumentos;
    return false;
  }
  *linea = s.revisar(*o);
  return linea->empty();
}

int ejecutar(int argc, char **argv) {
  if (argc < 2) return mal_uso("falta el subcomando");
  std::string primero = argv[1];
  // With anything after it, --version falls through to buscar and is reported as an unknown
  // subcommand.
  if (primero == "--version" && argc == 2) {
    std::printf("registros %s\n", REGISTROS_VERSION);
    return 0;
  }
  if (pide_ayuda(primero)) {
    if (argc == 2) return ayuda_general();
    // "registros help mapa" gives the same text as "registros mapa --help". With more than one
    // word after help, s stays null and the error below is chosen by argc.
    const Subcomando *s = argc == 3 ? buscar(argv[2]) : nullptr;
    if (s != nullptr) return ayuda(*s);
    return mal_uso(argc == 3 ? std::string("no hay subcomando ") + argv[2] : "help toma un subcomando a lo sumo");
  }
  const Subcomando *s = buscar(primero);
  if (s == nullptr) return mal_uso("no hay subcomando " + primero);
  Orden o;
  bool con_ayuda = false;
  std::string linea;
  if (!leer_orden(*s, argc, argv, &o, &con_ayuda, &linea)) return mal_uso(linea);
  // Has to precede crudo and correr: when help was asked, o may lack the words that both of them
  // index.
  if (con_ayuda) return ayuda(*s);
  // A terminal is shown the Latin-1 texts of the reports in its own form; the
  // CSV of exportar, and one read from standard input, pass as they are.
  if (!s->crudo(o)) terminal_instalar();
  return s->correr(o);
}

}  // namespace

int main(int argc, char **argv) {
  // Comes before anything is read or printed, so all the input and output passes in one mode.
  herramienta_plataforma::flujos_binarios();
  int estado = ejecutar(argc, argv);
  // A failure at the end turns success into 2 but leaves an earlier 1 or 2 as it was, so the first
  // cause is what the caller sees.
  if (terminar() != 0 && estado == 0) estado = 2;
  return estado;
}
