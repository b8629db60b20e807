// registros: a command-line tool over the register files of a folder. It
// checks their structure (analizar), draws them as an HTML page (mapa), and
// moves their records out to and in from CSV (exportar, importar).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <filesystem>

#include "analisis.h"
#include "archivos.h"
#include "intercambio.h"
#include "mapa.h"
#include "terminal.h"

namespace {

constexpr const char *kUso =
    "uso: registros analizar [CARPETA]\n"
    "     registros mapa [CARPETA] [-o ARCHIVO]\n"
    "     registros exportar ARCHIVO [-o SALIDA] [--latin1]\n"
    "     registros importar ARCHIVO ENTRADA [--latin1] [--crear]\n";

int uso() {
  std::fputs(kUso, stderr);
  return 2;
}

// The words of a command line: at most `maximo` plain words, and the options
// named in `banderas` (no value) and `-o` (with one) when `con_salida`.
struct Orden {
  std::vector<std::string> palabras;
  std::string salida;
  bool latin1 = false, crear = false;
};

bool leer_orden(int argc, char **argv, std::size_t maximo, bool con_salida, bool con_latin1, bool con_crear, Orden *o) {
  bool hay_salida = false;
  for (int i = 2; i < argc; i++) {
    std::string a = argv[i];
    if (a == "-o" && con_salida && !hay_salida && i + 1 < argc && argv[i + 1][0] != '\0') {
      o->salida = argv[++i];
      hay_salida = true;
    } else if (a == "--latin1" && con_latin1) {
      o->latin1 = true;
    } else if (a == "--crear" && con_crear) {
      o->crear = true;
    } else if ((a.empty() || a[0] != '-' || a == "-") && o->palabras.size() < maximo) {
      o->palabras.push_back(a);
    } else {
      return false;
    }
  }
  return true;
}

// The folder of analizar and mapa; false after its line when it is none.
bool carpeta_valida(const std::string &carpeta) {
  std::error_code ec;
  if (std::filesystem::is_directory(carpeta, ec)) return true;
  std::fprintf(stderr, "%s: no es una carpeta\n", carpeta.c_str());
  return false;
}

int analizar(const std::string &carpeta) {
  if (!carpeta_valida(carpeta)) return 2;
  std::vector<registros::Informe> informes;
  bool leidos = registros::analizar_carpeta(carpeta, &informes, stderr);
  bool sanos = true;
  for (const registros::Informe &in : informes) {
    registros::escribir_informe(stdout, in);
    sanos = sanos && in.defectos.empty();
  }
  if (informes.empty() && leidos) std::printf("%s: no hay archivos de registros\n", carpeta.c_str());
  return !leidos ? 2 : sanos ? 0 : 1;
}

int mapa(const std::string &carpeta, const std::string &salida) {
  if (!carpeta_valida(carpeta)) return 2;
  std::vector<registros::Informe> informes;
  std::vector<registros::Ilegible> ilegibles;
  registros::analizar_carpeta(carpeta, &informes, stderr, &ilegibles);
  std::string motivo;
  if (!registros::escribir_todo(salida, registros::pagina_mapa(carpeta, informes, ilegibles), &motivo)) {
    std::fprintf(stderr, "%s: %s\n", salida.c_str(), motivo.c_str());
    return 2;
  }
  std::printf("Mapa guardado en %s\n", salida.c_str());
  return ilegibles.empty() ? 0 : 1;  // 1: the page lacks a file that is there
}

int ejecutar(int argc, char **argv) {
  if (argc < 2) return uso();
  std::string orden = argv[1];
  Orden o;
  if (orden == "analizar") {
    if (!leer_orden(argc, argv, 1, false, false, false, &o)) return uso();
    return analizar(o.palabras.empty() ? "." : o.palabras[0]);
  }
  if (orden == "mapa") {
    if (!leer_orden(argc, argv, 1, true, false, false, &o)) return uso();
    return mapa(o.palabras.empty() ? "." : o.palabras[0], o.salida.empty() ? "mapa.html" : o.salida);
  }
  if (orden == "exportar") {
    if (!leer_orden(argc, argv, 1, true, true, false, &o) || o.palabras.size() != 1 ||
        registros::tipo_de(o.palabras[0]) == registros::Tipo::ninguno)
      return uso();
    return registros::exportar(o.palabras[0], o.salida, o.latin1);
  }
  if (orden == "importar") {
    if (!leer_orden(argc, argv, 2, false, true, true, &o) || o.palabras.size() != 2 ||
        registros::tipo_de(o.palabras[0]) == registros::Tipo::ninguno)
      return uso();
    return registros::importar(o.palabras[0], o.palabras[1], o.latin1, o.crear);
  }
  return uso();
}

}  // namespace

int main(int argc, char **argv) {
#ifdef _WIN32
  // The CSV and the reports are bytes: CR LF stays CR LF, and a line of the
  // report ends in a bare line feed, as the programs' lines do.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  // A terminal is shown the Latin-1 texts of the reports in its own form; the
  // CSV of exportar, and one read from standard input, pass as they are.
  bool crudo = argc >= 2 && (std::strcmp(argv[1], "exportar") == 0 ||
                             (std::strcmp(argv[1], "importar") == 0 && argc >= 4 && std::strcmp(argv[3], "-") == 0));
  if (!crudo) terminal_instalar();
  int estado = ejecutar(argc, argv);
  if (terminar() != 0 && estado == 0) estado = 2;
  return estado;
}
