// The registros tool's command line and CSV as a user meets them: help and
// version, the forms a spreadsheet reads and writes (separators, byte order
// mark, Latin-1, texts it would take for formulas) read back by Python's csv
// module, new and replaced rows, outputs that would replace a register file,
// and what a terminal is shown and how it ends an import.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ayuda.h"
#include "imagenes.h"
#include "sesion.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include "pseudoterminal.h"
#endif

using namespace ayuda;

namespace {

// The macro REGISTROS names the program that the pipe and terminal tests alike start; keeping it
// in one string lets both kinds of test run the same tool.
const std::string kRegistros = REGISTROS;

// Runs the tool inside dir, so relative names among the arguments, such as "e.csv", mean files of
// that folder. Standard input is empty unless a test gives one, and the result holds both outputs
// apart and the exit status.
Resultado registros(const DirTemp &dir, const std::vector<std::string> &argumentos, const std::string &entrada = "") {
  Opciones op;
  op.argumentos = argumentos;
  return ejecutar(kRegistros, dir.ruta(), entrada, op);
}

// ---------------------------------------------------------------- help

TEST(HerramientaAyuda, HelpAndVersionGoToStandardOutputWithStatusZero) {
  // The folder starts empty and stays so: none of the help requests below finds a data file to
  // work on, and the last check expects that none has left a file behind.
  DirTemp dir;
  Resultado general = registros(dir, {"--help"});
  EXPECT_EQ(general.estado, 0);
  EXPECT_EQ(general.errores, "");
  // rfind with position 0 can match only at the start, so comparing with 0 means "begins with"; a
  // usage line further down would not pass.
  EXPECT_EQ(general.salida.rfind("uso: registros analizar [CARPETA]\n", 0), 0u) << general.salida;
  for (const char *sub : {"analizar", "mapa", "exportar", "importar"})
    EXPECT_NE(general.salida.find(std::string("  ") + sub), std::string::npos) << sub;
  // The other two spellings are compared with the output of --help as a whole, so the three cannot
  // drift apart.
  for (const char *otra : {"-h", "help"}) {
    Resultado r = registros(dir, {otra});
    EXPECT_EQ(r.salida, general.salida) << otra;
    EXPECT_EQ(r.estado, 0) << otra;
  }
  // Each subcommand's help: its usage, its options, an example, asked for
  // in any of three ways, even after other words.
  const std::map<std::string, std::vector<std::string>> opciones = {
      {"analizar", {}},
      {"mapa", {"-o ARCHIVO"}},
      {"exportar", {"-o SALIDA", "--latin1", "--separador SEP", "--bom", "--planilla"}},
      {"importar", {"--latin1", "--crear", "--planilla"}},
  };
  // Each subcommand's own page is taken once with --help and then serves as the reference for the
  // two other ways of asking.
  for (const auto &[sub, suyas] : opciones) {
    Resultado r = registros(dir, {sub, "--help"});
    EXPECT_EQ(r.estado, 0) << sub;
    EXPECT_EQ(r.errores, "") << sub;
    EXPECT_EQ(r.salida.rfind("uso: registros " + sub + " ", 0), 0u) << r.salida;
    // The space after the subcommand's name demands that the example goes on with an argument and
    // does not stop at the bare word.
    EXPECT_NE(r.salida.find("\nEjemplo:\n  registros " + sub + " "), std::string::npos) << r.salida;
    for (const std::string &op : suyas) EXPECT_NE(r.salida.find("\n  " + op + " "), std::string::npos) << sub << op;
    EXPECT_EQ(registros(dir, {"help", sub}).salida, r.salida) << sub;
    // datos2.dat does not exist in this folder, so status 0 also shows that -h is obeyed before
    // the named file is looked for.
    Resultado tras = registros(dir, {sub, "datos2.dat", "-h"});
    EXPECT_EQ(tras.salida, r.salida) << sub;
    EXPECT_EQ(tras.estado, 0) << sub;
  }
  Resultado v = registros(dir, {"--version"});
  // The left operand has to be a std::string: two character pointers cannot be joined with +.
  EXPECT_EQ(v.salida, std::string("registros ") + REGISTROS_VERSION + "\n");
  EXPECT_EQ(v.errores, "");
  EXPECT_EQ(v.estado, 0);
  EXPECT_EQ(nombres_en(dir.ruta()), std::vector<std::string>{});
}

// ---------------------------------------------------------------- CSV forms

// A datos3.dat whose texts a spreadsheet would run as formulas, or that
// begin with the guard's own quote, beside plain ones.
const std::string kDefPlanilla = "est\t1\nNombre\t10\nEdad\t3\n";

// Each slot brings its own case: 0 and 1 begin with the four formula signs, 2 with a quote, 3 with
// a tab in Nombre and a quote that is only at the end of Edad, which needs no guard. Slot 4 has a
// letter stored as the single byte 0xF1 and a semicolon, which forces quoting only when the
// semicolon is the separator.
std::string gen_con_formulas() {
  std::string s = vacio_gen();
  s = en(s, 0, slot_gen('1', "=1+2", "+5"));
  s = en(s, 1, slot_gen('1', "-x", "@a"));
  s = en(s, 2, slot_gen('1', "'q", "''"));
  s = en(s, 3, slot_gen('1', "\tTab", "a'"));
  s = en(s, 4, slot_gen('1', "Mu\xF1oz; J", "7"));
  return s;
}

// The customers of a hashed file, in Latin-1, one with a name a spreadsheet
// would take for a formula.
std::string hash_con_formula() {
  // Both customers lie in the slot of their code and link to nothing (-1). The first surname holds
  // double quotes, which CSV doubles; the second holds a comma, so it is quoted in the comma forms
  // and left bare in the semicolon one.
  std::string s = nuevo_hash();
  s = en(s, 3, slot_hash('1', "=HYPERLINK(\"x\")", "Ana", 3, -1));
  s = en(s, 5, slot_hash('1', "Mu\xF1oz, Jos\xE9", "@Eva", 5, -1));
  return s;
}

// One way of exporting and the way back. The two option lists differ because an import finds the
// separator and the byte order mark in the file itself; only Latin-1 and the guard have to be
// named again.
struct Forma {
  const char *que;
  std::vector<std::string> opciones;  // of exportar
  std::string csv;                    // what it writes
  std::vector<std::string> importar;  // the options that read it back
};

TEST(HerramientaCsv, EachFormIsWrittenExactlyAndReadBackToTheSameBytes) {
  // Kept as a separate std::string and joined with +: written straight before "codigo", the escape
  // \xBF would swallow the c, which is a hexadecimal digit.
  const std::string bom = "\xEF\xBB\xBF";
  // The expected bytes are spelt out in full. With --planilla one quote goes in front of a risky
  // text and the import takes one off: 'q is written as ''q and comes back as 'q, while a' has its
  // quote at the end and is written unchanged. A text that already begins with a quote must be
  // guarded too, or the import would strip a quote that belongs to it.
  const std::vector<std::pair<std::string, std::vector<Forma>>> archivos = {
      {"datos3.dat",
       {
           {"plain: RFC 4180 as before, no guard",
            {},
            "ranura,Nombre,Edad\r\n0,=1+2,+5\r\n1,-x,@a\r\n2,'q,''\r\n3,\tTab,a'\r\n4,Mu\xC3\xB1oz; J,7\r\n",
            {}},
           {"semicolons",
            {"--separador", ";"},
            "ranura;Nombre;Edad\r\n0;=1+2;+5\r\n1;-x;@a\r\n2;'q;''\r\n3;\tTab;a'\r\n4;\"Mu\xC3\xB1oz; J\";7\r\n",
            {}},
           {"byte order mark",
            {"--bom"},
            bom + "ranura,Nombre,Edad\r\n0,=1+2,+5\r\n1,-x,@a\r\n2,'q,''\r\n3,\tTab,a'\r\n4,Mu\xC3\xB1oz; J,7\r\n",
            {}},
           {"Latin-1, semicolons",
            {"--latin1", "--separador", ";"},
            "ranura;Nombre;Edad\r\n0;=1+2;+5\r\n1;-x;@a\r\n2;'q;''\r\n3;\tTab;a'\r\n4;\"Mu\xF1oz; J\";7\r\n",
            {"--latin1"}},
           {"spreadsheet: semicolons, the mark, each formula-like text guarded",
            {"--planilla"},
            bom + "ranura;Nombre;Edad\r\n0;'=1+2;'+5\r\n1;'-x;'@a\r\n2;''q;'''\r\n3;'\tTab;a'\r\n"
                  "4;\"Mu\xC3\xB1oz; J\";7\r\n",
            {"--planilla"}},
           {"spreadsheet with commas",
            {"--planilla", "--separador", ","},
            bom + "ranura,Nombre,Edad\r\n0,'=1+2,'+5\r\n1,'-x,'@a\r\n2,''q,'''\r\n3,'\tTab,a'\r\n"
                  "4,Mu\xC3\xB1oz; J,7\r\n",
            {"--planilla"}},
       }},
      {"datos2.dat",
       {
           {"plain", {}, "codigo,apellido,nombre\r\n3,\"=HYPERLINK(\"\"x\"\")\",Ana\r\n5,\"Mu\xC3\xB1oz, Jos\xC3\xA9\",@Eva\r\n", {}},
           {"spreadsheet",
            {"--planilla"},
            bom + "codigo;apellido;nombre\r\n3;\"'=HYPERLINK(\"\"x\"\")\";Ana\r\n5;Mu\xC3\xB1oz, Jos\xC3\xA9;'@Eva\r\n",
            {"--planilla"}},
           {"Latin-1", {"--latin1"}, "codigo,apellido,nombre\r\n3,\"=HYPERLINK(\"\"x\"\")\",Ana\r\n5,\"Mu\xF1oz, Jos\xE9\",@Eva\r\n",
            {"--latin1"}},
       }},
  };
  for (const auto &[archivo, formas] : archivos) {
    // The stored bytes are the same for all forms of one file; only the CSV in between differs.
    const std::string imagen = archivo == "datos3.dat" ? gen_con_formulas() : hash_con_formula();
    for (const Forma &f : formas) {
      // The export reads from dir and the import writes into copia, so the file built at the end
      // cannot owe anything to the original.
      DirTemp dir, copia;
      escribir_archivo(dir / archivo, imagen);
      // datos3.dat has no layout of its own, so the definition must be in both folders: the export
      // takes its column names from it and the import its field lengths.
      if (archivo == "datos3.dat") {
        escribir_archivo(dir / "datos3.def", kDefPlanilla);
        escribir_archivo(copia / "datos3.def", kDefPlanilla);
      }
      // The option -o and its path must stay at positions 2 and 3, before the form's options: the
      // second export is made by erasing just those two.
      std::vector<std::string> orden{"exportar", archivo, "-o", copia / "e.csv"};
      orden.insert(orden.end(), f.opciones.begin(), f.opciones.end());
      Resultado r = registros(dir, orden);
      EXPECT_EQ(r.errores, "") << f.que;
      EXPECT_EQ(r.estado, 0) << f.que;
      EXPECT_EQ(leer_archivo(copia / "e.csv"), f.csv) << f.que;
      // To standard output, the same bytes.
      orden.erase(orden.begin() + 2, orden.begin() + 4);
      // With -o and its path gone the command is otherwise unchanged, so a difference here could
      // come only from where the output goes.
      EXPECT_EQ(registros(dir, orden).salida, f.csv) << f.que;
      // copia holds no data file yet, hence --crear. The CSV is named without a folder because the
      // tool runs inside copia.
      std::vector<std::string> importar{"importar", archivo, "e.csv", "--crear"};
      importar.insert(importar.end(), f.importar.begin(), f.importar.end());
      r = registros(copia, importar);
      EXPECT_EQ(r.errores, "") << f.que;
      EXPECT_EQ(r.estado, 0) << f.que;
      // The comparison is with the whole image, so it covers the empty slots and the padding as
      // well as the values that went through the CSV.
      EXPECT_TRUE(mismo_archivo(copia / archivo, imagen)) << f.que;
    }
  }
}

TEST(HerramientaCsv, AGuardedTextThatHoldsALineBreakIsGuardedAndQuoted) {
  // A value no import can bring, but a file edited by hand may hold.
  DirTemp dir;
  escribir_archivo(dir / "datos3.def", kDefPlanilla);
  // A carriage return at the start asks for two things at once: the guard, as for the tab, and CSV
  // quoting, because a bare one could be taken for a line end.
  escribir_archivo(dir / "datos3.dat", en(vacio_gen(), 0, slot_gen('1', "\rX", "1")));
  Resultado r = registros(dir, {"exportar", "datos3.dat", "--planilla"});
  // The guard belongs to the value, so it stands inside the double quotes: "'\rX" and not '"\rX".
  EXPECT_EQ(r.salida, "\xEF\xBB\xBFranura;Nombre;Edad\r\n0;\"'\rX\";1\r\n");
}

// One CSV and what its import must do. An empty imagen marks a file that is refused; the test
// chooses its checks by that, so a case that stores must give the full image.
struct Lectura {
  const char *que;
  std::string csv;
  std::vector<std::string> opciones;
  std::string errores;
  std::string imagen;  // datos2.dat afterwards, when the import stores
};

TEST(HerramientaCsv, AnImportTakesTheHeadersSeparatorAndSaysWhatToTryWhenItCannotRead) {
  const std::string bom = "\xEF\xBB\xBF";
  // The image shared by the cases that differ only in form: whatever the encoding, separator or
  // guard of the CSV, the letter is stored as the byte 0xF1 and the text as =A with no quote.
  const std::string guardado = en(nuevo_hash(), 5, slot_hash('1', "Mu\xF1oz", "=A", 5, -1));
  const std::vector<Lectura> casos = {
      {"commas", "codigo,apellido,nombre\r\n5,Mu\xC3\xB1oz,=A\r\n", {}, "", guardado},
      {"semicolons, LF line ends", "codigo;apellido;nombre\n5;Mu\xC3\xB1oz;=A\n", {}, "", guardado},
      {"a spreadsheet's CSV UTF-8", bom + "codigo;apellido;nombre\r\n5;Mu\xC3\xB1oz;'=A\r\n", {"--planilla"}, "",
       guardado},
      {"Latin-1, semicolons", "codigo;apellido;nombre\r\n5;Mu\xF1oz;=A\r\n", {"--latin1"}, "", guardado},
      {"without --planilla a quote stays", "codigo;apellido;nombre\r\n5;Mu\xC3\xB1oz;'=A\r\n", {}, "",
       en(nuevo_hash(), 5, slot_hash('1', "Mu\xF1oz", "'=A", 5, -1))},
      {"U+00FF is the byte 0xFF", "codigo,apellido,nombre\r\n5,\xC3\xBF,B\r\n", {}, "",
       en(nuevo_hash(), 5, slot_hash('1', "\xFF", "B", 5, -1))},
      {"tabs", "codigo\tapellido\tnombre\r\n5\tA\tB\r\n", {},
       "e.csv: linea 1: la cabecera es \"codigo?apellido?nombre\", debe ser codigo,apellido,nombre o "
       "codigo;apellido;nombre\n",
       ""},
      {"another file's header", "ranura;codigo;apellido;nombre\r\n1;5;A;B\r\n", {},
       "e.csv: linea 1: la cabecera es \"ranura;codigo;apellido;nombre\", debe ser codigo,apellido,nombre o "
       "codigo;apellido;nombre\n",
       ""},
      {"a mark read as Latin-1", bom + "codigo;apellido;nombre\r\n5;A;B\r\n", {"--latin1"},
       "e.csv: linea 1: la cabecera empieza con la marca de UTF-8 (BOM): pruebe sin --latin1\n", ""},
      {"a Latin-1 header read as UTF-8", "c\xF3" "digo,apellido,nombre\r\n", {},
       "e.csv: linea 1: la cabecera no es UTF-8 valido: si la entrada esta en Latin-1, pruebe --latin1\n", ""},
  };
  for (const Lectura &c : casos) {
    // A new folder for each case: a datos2.dat left by an earlier one would hide whether this
    // import created anything.
    DirTemp dir;
    escribir_archivo(dir / "e.csv", c.csv);
    // --crear is given in the refused cases too. Without it, a missing datos2.dat afterwards would
    // not show that the header was checked before the file was created.
    std::vector<std::string> orden{"importar", "datos2.dat", "e.csv", "--crear"};
    orden.insert(orden.end(), c.opciones.begin(), c.opciones.end());
    Resultado r = registros(dir, orden);
    EXPECT_EQ(r.errores, c.errores) << c.que;
    if (c.imagen.empty()) {
      // Status 2 means the import did not take place, unlike status 1, with which an import ends
      // when it stored some rows and refused others.
      EXPECT_EQ(r.estado, 2) << c.que;
      EXPECT_FALSE(existe(dir / "datos2.dat")) << c.que;
    } else {
      EXPECT_EQ(r.estado, 0) << c.que;
      EXPECT_TRUE(mismo_archivo(dir / "datos2.dat", c.imagen)) << c.que;
    }
  }
}

#ifndef _WIN32
// Python's csv module, when there is a python3 to run it: true with the rows
// of the file `csv` in dir (read as UTF-8 with its mark, or Latin-1), each
// field as UTF-8; false with the reason when there is none.
bool leer_con_python(const DirTemp &dir, const std::string &csv, const std::string &separador, bool latin1,
                     std::vector<std::vector<std::string>> *filas, std::string *motivo) {
  // The shell gives 0 only if python3 starts and can import csv. This is the one case that returns
  // false; later failures are reported as test failures.
  if (std::system("python3 -c 'import csv' > /dev/null 2>&1") != 0) {
    *motivo = "no python3 with its csv module on this machine";
    return false;
  }
  // The script writes 0x1F between fields and 0x1E after each row, so commas, quotes and line
  // breaks inside a value need no escaping on the way back. newline='' hands the line ends to the
  // csv module untouched, and writing to the byte buffer keeps the machine's locale out of the
  // result. The doubled backslashes leave the escapes for Python to read.
  escribir_archivo(dir / "leer.py",
                   "import csv, sys\n"
                   "with open(sys.argv[1], newline='', encoding=sys.argv[3]) as f:\n"
                   "    for fila in csv.reader(f, delimiter=sys.argv[2]):\n"
                   "        sys.stdout.buffer.write('\\x1f'.join(fila).encode('utf-8') + b'\\x1e')\n");
  // The separator is quoted because a bare semicolon would end the shell command. utf-8-sig drops
  // a byte order mark if there is one and also reads a file without it, so one name serves both
  // UTF-8 forms.
  std::string orden = "cd '" + dir.ruta() + "' && python3 leer.py '" + csv + "' '" + separador + "' " +
                      (latin1 ? "latin-1" : "utf-8-sig") + " > filas.txt";
  EXPECT_EQ(std::system(orden.c_str()), 0);
  filas->clear();
  std::string resto = leer_archivo(dir / "filas.txt");
  // Each turn takes the text up to the next 0x1E as a row and erases it with its mark; the loop
  // ends when no mark is left.
  for (std::size_t fin; (fin = resto.find('\x1e')) != std::string::npos; resto.erase(0, fin + 1)) {
    std::vector<std::string> campos;
    std::string fila = resto.substr(0, fin);
    // Cuts off the fields that have a 0x1F after them. Of the row 0, =1+2, +5 the loop takes the
    // first two and leaves +5 in fila.
    for (std::size_t p; (p = fila.find('\x1f')) != std::string::npos; fila.erase(0, p + 1))
      campos.push_back(fila.substr(0, p));
    // The last field has no mark after it and is added here; without this line each row would come
    // out one field short.
    campos.push_back(fila);
    filas->push_back(campos);
  }
  return true;
}
#endif

TEST(HerramientaCsv, PythonsCsvModuleReadsEachFormAsTheStoredValues) {
#ifdef _WIN32
  GTEST_SKIP() << "python3 is not run under Wine";
#else
  using Filas = std::vector<std::vector<std::string>>;
  // Written in UTF-8 even for the Latin-1 case, since the script turns what it read into UTF-8
  // before it is compared. The header counts as a row.
  const Filas valores = {{"ranura", "Nombre", "Edad"}, {"0", "=1+2", "+5"},   {"1", "-x", "@a"},
                         {"2", "'q", "''"},            {"3", "\tTab", "a'"}, {"4", "Mu\xC3\xB1oz; J", "7"}};
  // What a spreadsheet is to show: the guard in front, where there is one.
  const Filas guardados = {{"ranura", "Nombre", "Edad"}, {"0", "'=1+2", "'+5"}, {"1", "'-x", "'@a"},
                           {"2", "''q", "'''"},          {"3", "'\tTab", "a'"}, {"4", "Mu\xC3\xB1oz; J", "7"}};
  struct Caso {
    std::vector<std::string> opciones;
    std::string separador;
    bool latin1;
    // A reference, not a copy: the two tables above must outlive the cases, as they do by being
    // declared first in the same function.
    const Filas &filas;
  };
  const std::vector<Caso> casos = {
      {{}, ",", false, valores},
      {{"--separador", ";", "--bom"}, ";", false, valores},
      {{"--latin1"}, ",", true, valores},
      {{"--planilla"}, ";", false, guardados},
  };
  for (const Caso &c : casos) {
    DirTemp dir;
    escribir_archivo(dir / "datos3.def", kDefPlanilla);
    escribir_archivo(dir / "datos3.dat", gen_con_formulas());
    std::vector<std::string> orden{"exportar", "datos3.dat", "-o", "e.csv"};
    orden.insert(orden.end(), c.opciones.begin(), c.opciones.end());
    // An assertion that stops the test, because with no e.csv the Python script would only fail in
    // its turn and hide the cause.
    ASSERT_EQ(registros(dir, orden).estado, 0);
    Filas leidas;
    std::string motivo;
    // Skipping leaves the whole test, not just this case; that loses nothing, as the missing
    // python3 would be missing for the next one too.
    if (!leer_con_python(dir, "e.csv", c.separador, c.latin1, &leidas, &motivo)) GTEST_SKIP() << motivo;
    EXPECT_EQ(leidas, c.filas) << c.separador << (c.latin1 ? " latin-1" : "");
  }
#endif
}

TEST(HerramientaCsv, LibreOfficeOpensTheSpreadsheetFormAsText) {
#ifdef _WIN32
  GTEST_SKIP() << "LibreOffice is not run under Wine";
#else
  // The shell's own lookup is enough to tell whether the program is there, without the cost of
  // starting it.
  if (std::system("command -v soffice > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "no LibreOffice (soffice) on this machine";
  DirTemp dir;
  escribir_archivo(dir / "datos3.def", kDefPlanilla);
  escribir_archivo(dir / "datos3.dat", gen_con_formulas());
  ASSERT_EQ(registros(dir, {"exportar", "datos3.dat", "--planilla", "-o", "e.csv"}).estado, 0);
  // Opened as a spreadsheet opens a CSV with formulas evaluated, then saved as
  // CSV again: a guarded text must come back as text, never as a result.
  std::string orden = "cd '" + dir.ruta() +
                      "' && HOME='" + dir.ruta() +
                      "' soffice --headless --infilter=CSV:59,34,76,1,,0,false,true,false,false,true "
                      "--convert-to 'csv:Text - txt - csv (StarCalc):59,34,76' --outdir salida e.csv > /dev/null 2>&1";
  // HOME points into the temporary folder, so the run neither uses nor changes the user's own
  // settings. The converted file goes to the subfolder salida because it is again called e.csv and
  // would otherwise fall on the one being read.
  ASSERT_EQ(std::system(orden.c_str()), 0);
  std::string vuelta = leer_archivo(dir / "salida/e.csv");
  // An evaluated first row would read 0;3; and so on. The row of slot 3 cannot match by mistake:
  // its number opens the line, with no semicolon before it.
  EXPECT_EQ(vuelta.find(";3;"), std::string::npos) << vuelta;  // =1+2 never became 3
  // Guards against an empty or unreadable result, which would pass the check above. The search
  // accepts the text with or without the quote in front.
  EXPECT_NE(vuelta.find("=1+2"), std::string::npos) << vuelta;
#endif
}

// ---------------------------------------------------------------- totals

TEST(HerramientaImportar, TheTotalsCountNewAndReplacedRowsApart) {
  // The data file as it is before the import, the rows brought to it and the one line of totals
  // expected.
  struct Caso {
    std::string archivo, antes, csv, salida;
  };
  // A row counts by the state of its place when its turn comes, so a key given twice can be new
  // and then replaced. In datos.dat slot 4 is occupied (replaced), slot 5 is free (new) and then
  // taken (replaced), and code 0 is refused: 3 stored, 1 new, 2 replaced, 1 refused. In datos2.dat
  // code 5 is replaced, 1014 is new and then replaced, and 3 is new: 2 and 2.
  const std::vector<Caso> casos = {
      {"datos.dat", en(vacio_rel(), 4, slot_rel('1', "A", "B", 7)),
       "ranura,codigo,apellido,nombre\r\n4,8,C,D\r\n5,9,E,F\r\n5,9,G,H\r\n6,0,X,Y\r\n",
       "datos.dat: 3 filas guardadas (1 nuevas, 2 reemplazadas), 1 rechazadas\n"},
      {"datos2.dat", en(nuevo_hash(), 5, slot_hash('1', "A", "B", 5, -1)),
       "codigo,apellido,nombre\r\n5,C,D\r\n1014,E,F\r\n1014,G,H\r\n3,I,J\r\n",
       "datos2.dat: 4 filas guardadas (2 nuevas, 2 reemplazadas), 0 rechazadas\n"},
      {"datos3.dat", en(vacio_gen(), 2, slot_gen('1', "Ana", "1")),
       "ranura,Nombre,Edad\r\n2,Bob,2\r\n3,Eva,3\r\n",
       "datos3.dat: 2 filas guardadas (1 nuevas, 1 reemplazadas), 0 rechazadas\n"},
      // A deleted slot is taken as a free one.
      {"datos3.dat", en(vacio_gen(), 2, slot_gen('0', "Ana", "1")), "ranura,Nombre,Edad\r\n2,Bob,2\r\n",
       "datos3.dat: 1 filas guardadas (1 nuevas, 0 reemplazadas), 0 rechazadas\n"},
  };
  for (const Caso &c : casos) {
    DirTemp dir;
    escribir_archivo(dir / c.archivo, c.antes);
    if (c.archivo == "datos3.dat") escribir_archivo(dir / "datos3.def", kDef);
    escribir_archivo(dir / "e.csv", c.csv);
    // No --crear here: the data file has just been written, and its earlier contents are what the
    // count depends on.
    Resultado r = registros(dir, {"importar", c.archivo, "e.csv"});
    EXPECT_EQ(r.salida, c.salida) << c.csv;
  }
}

TEST(HerramientaImportar, EachRowRefusedByTheProgramsChecksHasItsOwnReasonOnly) {
  DirTemp dir;
  escribir_archivo(dir / "e.csv", "ranura,codigo,apellido,nombre\r\n1,0,A,B\r\n2,7,,B\r\n3,7,A,\r\n4,8,C,D\r\n");
  Resultado r = registros(dir, {"importar", "datos.dat", "e.csv", "--crear"});
  // Equality with the whole of standard error, not a search in it, is what proves that no row is
  // given a second reason.
  EXPECT_EQ(r.errores,
            "e.csv: linea 2: Codigo debe ser un numero entre 1 y 9999\n"
            "e.csv: linea 3: Debe ingresar Apellido\n"
            "e.csv: linea 4: Debe ingresar Nombre\n");
  EXPECT_EQ(r.salida, "datos.dat: 1 filas guardadas (1 nuevas, 0 reemplazadas), 3 rechazadas\n");
}

// ---------------------------------------------------------------- outputs

TEST(HerramientaSalida, AnOutputThatWouldReplaceARegisterFileOrTheInputIsRefused) {
  // Every name the programs use for their files is present with known contents, so that the loop
  // after the commands can show whether a refused output touched one of them.
  DirTemp dir;
  const std::map<std::string, std::string> archivos = {
      {"datos.dat", vacio_rel()},      {"datos2.dat", nuevo_hash()}, {"datos.tmp", nuevo_hash()},
      {"datos3.def", kDef},            {"datos3.dat", vacio_gen()},  {"datos3.html", "<html></html>"},
  };
  for (const auto &[nombre, bytes] : archivos) escribir_archivo(dir / nombre, bytes);
  std::filesystem::create_directory(dir / "otra");
  std::error_code ec;
  // The target is relative to the folder of the link, so otra/enlace leads to datos2.dat in the
  // folder above. With the error code given, a system that denies links sets ec and throws
  // nothing.
  std::filesystem::create_symlink("../datos2.dat", dir / "otra/enlace", ec);
  const bool enlaces = !ec;  // a Windows user may not make links
  struct Caso {
    std::vector<std::string> orden;
    std::string errores;
  };
  // The refusal goes by the file a path leads to, not by its spelling: through a link, or through
  // ./otra/../datos.dat. The folder in question is the one being read, the current one when mapa
  // names none. otra/datos.tmp is refused although no such file exists yet, so the name alone is
  // enough. An empty errores marks the one command that must succeed.
  const std::vector<Caso> casos = {
      {{"exportar", "datos2.dat", "-o", "datos2.dat"},
       "datos2.dat: es datos2.dat de la carpeta, un archivo de registros: elija otra salida\n"},
      {{"exportar", "datos2.dat", "-o", "otra/enlace"},
       "otra/enlace: es datos2.dat de la carpeta, un archivo de registros: elija otra salida\n"},
      {{"exportar", "datos.tmp", "-o", "./otra/../datos.dat"},
       "./otra/../datos.dat: es datos.dat de la carpeta, un archivo de registros: elija otra salida\n"},
      {{"exportar", "otra/../datos3.dat", "-o", "datos3.html"},
       "datos3.html: es datos3.html de la carpeta, un archivo de registros: elija otra salida\n"},
      {{"mapa", ".", "-o", "datos3.def"},
       "datos3.def: es datos3.def de la carpeta, un archivo de registros: elija otra salida\n"},
      {{"mapa", "-o", "otra/enlace"},
       "otra/enlace: es datos2.dat de la carpeta, un archivo de registros: elija otra salida\n"},
      {{"mapa", "otra", "-o", "pagina.html"}, ""},
      {{"mapa", "otra", "-o", "otra/datos.tmp"},
       "otra/datos.tmp: es datos.tmp de la carpeta, un archivo de registros: elija otra salida\n"},
      {{"mapa", ".", "-o", "."}, ".: es la entrada misma: elija otra salida\n"},
  };
  for (const Caso &c : casos) {
    // Without the link its path leads to no register file, so these cases would have nothing to
    // refuse. In each command the output path is the last word, which is why back() finds it.
    if (!enlaces && c.orden.back() == "otra/enlace") continue;
    Resultado r = registros(dir, c.orden);
    EXPECT_EQ(r.errores, c.errores) << c.orden.back();
    EXPECT_EQ(r.estado, c.errores.empty() ? 0 : 2) << c.orden.back();
    if (!c.errores.empty()) {
      // Checked only for refusals, so that nothing may have been written to standard output before
      // the tool gave up; a command that succeeds is left free to print.
      EXPECT_EQ(r.salida, "") << c.orden.back();
    }
  }
  for (const auto &[nombre, bytes] : archivos) EXPECT_TRUE(mismo_archivo(dir / nombre, bytes)) << nombre;
  // The page lies in dir, where the tool ran, and not in otra: the output path is taken from the
  // working folder, not from the folder that was mapped.
  EXPECT_TRUE(existe(dir / "pagina.html"));
  // Another name in another folder is accepted, even beside the link; with no customers stored the
  // CSV is just its header.
  Resultado r = registros(dir, {"exportar", "datos2.dat", "-o", "otra/clientes.csv"});
  EXPECT_EQ(r.estado, 0);
  EXPECT_EQ(leer_archivo(dir / "otra/clientes.csv"), "codigo,apellido,nombre\r\n");
}

// ---------------------------------------------------------------- terminals

#ifndef _WIN32
const std::vector<std::string> kUtf8 = {"LANG=C.UTF-8"};

TEST(HerramientaTerminal, AnExportShowsControlBytesAsQuestionMarksAndAPipeGetsThemAll) {
  DirTemp dir;
  escribir_archivo(dir / "datos3.def", kDef);
  // The name holds the sequences that clear a screen and move its cursor home; the age begins with
  // 0x9B, a one-byte control. That literal is split because the digit 1 would otherwise join the
  // escape.
  escribir_archivo(dir / "datos3.dat", en(vacio_gen(), 1, slot_gen('1', "\x1B[2J\x1B[H", "\x9B" "1")));
  Pantalla p = en_terminal(kRegistros, dir.ruta(), kUtf8, {}, true, false, {"exportar", "datos3.dat"});
  // Only the control bytes inside the values turn into '?'; the printable rest of each sequence
  // stays, and the row ends remain CR LF.
  EXPECT_EQ(p.bytes, "ranura,Nombre,Edad\r\n1,?[2J?[H,?1\r\n");
  EXPECT_EQ(p.estado, 0);
  // The pipe's copy is UTF-8, the default of an export, so the stored byte 0x9B leaves as the two
  // bytes C2 9B.
  EXPECT_EQ(registros(dir, {"exportar", "datos3.dat"}).salida,
            "ranura,Nombre,Edad\r\n1,\x1B[2J\x1B[H,\xC2\x9B" "1\r\n");
}

TEST(HerramientaTerminal, AnImportTypedAtATerminalSaysHowToEndAndEndsAtOneCtrlD) {
  DirTemp dir;
  const std::string aviso = "Escriba las filas del CSV, cabecera primero, y termine con Ctrl-D al comienzo de una linea\n";
  // The header is typed only after the notice has appeared, and the end of input is sent at the
  // start of a line, after a complete row, where a single Ctrl-D suffices.
  Pantalla p = en_terminal(kRegistros, dir.ruta(), kUtf8,
                           {{aviso, "codigo,apellido,nombre", ""}, {"", "5,Mu\xC3\xB1oz,Juan", ""},
                            {"", std::string(1, kFinEntrada), ""}},
                           true, false, {"importar", "datos2.dat", "-", "--crear"});
  EXPECT_EQ(p.bytes, aviso + "datos2.dat: 1 filas guardadas (1 nuevas, 0 reemplazadas), 0 rechazadas\n");
  EXPECT_EQ(p.estado, 0);
  // What was typed as the two bytes C3 B1 must be stored as the one byte F1, as in an import from
  // a file.
  EXPECT_TRUE(mismo_archivo(dir / "datos2.dat", en(nuevo_hash(), 5, slot_hash('1', "Mu\xF1oz", "Juan", 5, -1))));
  // From a pipe, no word about how to end.
  Resultado r = registros(dir, {"importar", "datos2.dat", "-"}, "codigo,apellido,nombre\n");
  // datos2.dat exists by now, so the second import needs no --crear, and a header with no rows
  // below it is no error; standard error would hold the notice if one were given.
  EXPECT_EQ(r.errores, "");
}

TEST(HerramientaTerminal, EachRefusedRowShowsItsOwnReasonOnATerminal) {
  DirTemp dir;
  escribir_archivo(dir / "e.csv", "codigo,apellido,nombre\r\n5,,B\r\n6,A,\r\n7,C,D\r\n");
  Pantalla p = en_terminal(kRegistros, dir.ruta(), kUtf8, {}, true, false, {"importar", "datos2.dat", "e.csv", "--crear"});
  // The terminal receives both outputs in one stream, so this also fixes their order: the reasons
  // in the order of the rows, then the totals.
  EXPECT_EQ(p.bytes,
            "e.csv: linea 2: El Apellido no puede estar vacio\n"
            "e.csv: linea 3: El Nombre no puede estar vacio\n"
            "datos2.dat: 1 filas guardadas (1 nuevas, 0 reemplazadas), 2 rechazadas\n");
  // Status 1 tells that some rows were refused even though the good one was stored.
  EXPECT_EQ(p.estado, 1);
}
#endif

}  // namespace
