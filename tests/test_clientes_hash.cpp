// clientes_hash run as a whole on scripted sessions: the bytes of datos2.dat
// and datos.tmp after entries, changes, deletions and reorganisations, the
// console texts, damaged chains, and the seeks of the sequential passes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ayuda.h"

using namespace ayuda;

namespace {

const std::string kPrograma = CLIENTES_HASH;
const std::string kMenu = menu("Listado Especifico - Generico (2)", {"Crear Archivo", "Altas y Modificaciones", "Bajas",
                                                                    "Listar", "ReOrganizar", "Busco Sinonimas"});
// A dispatched choice: the menu, then the operation between two separators.
std::string op(const std::string &salida) { return kMenu + linea() + salida + linea(); }
const std::string kCod = "Cod.Cliente (-1 para salir): ";
const std::string kNombres = "Apellido: Nombre: ";
const std::string kCambia = pregunta("\xBF" "Cambia este Cliente?");
const std::string kBorra = pregunta("\xBF" "Borra este Cliente?");
const std::string kGenera = pregunta("\xBF" "Genera un Archivo nuevo?\nLos Datos Actuales se perderan.");
const std::string kCabecera = "   # Cod.  Apellido                       Nombre                       #Ap\n";
const std::string kReorganizado =
    "El archivo datos.tmp se encuentra reorganizado,\nchequearlo y reemplazarlo por el archivo datos2.dat\n"
    "que no se encuentra reorganizado\n";

std::string campo(const std::string &t) { return t + std::string(30 - t.size(), ' '); }

std::string slot(char est, const std::string &ape, const std::string &nom, int cod, int ovr) {
  return std::string(1, est) + campo(ape) + campo(nom) + entero32(cod) + entero32(ovr);
}

const std::string kLibre = slot('0', "", "", -1, -1);

std::string nuevo(int slots = 1009) {
  std::string s;
  for (int i = 0; i < slots; i++) s += kLibre;
  return s;
}

std::string en(std::string archivo, int pos, const std::string &s) {
  std::size_t desde = static_cast<std::size_t>(pos) * 69;
  if (archivo.size() < desde + 69) archivo.resize(desde + 69);
  return archivo.replace(desde, 69, s);
}

std::string linea_listado(int pos, int cod, const std::string &ape, const std::string &nom, int ovr) {
  char texto[200];
  std::snprintf(texto, sizeof texto, "%4d %4d  %-29s  %-29s %4d\n", pos, cod, ape.c_str(), nom.c_str(), ovr);
  return texto;
}

std::string mostrado(int cod, const std::string &ape, const std::string &nom) {
  return "Codigo: " + std::to_string(cod) + "\nApellido: " + campo(ape).substr(0, 29) + "\nNombre: " +
         campo(nom).substr(0, 29) + "\n";
}

struct Hash : testing::Test {
  DirTemp dir;
  Resultado correr(const std::string &entrada, const Opciones &o = {}) {
    return ejecutar(kPrograma, dir.ruta(), entrada, o);
  }
  std::string datos() { return leer_archivo(dir / "datos2.dat"); }
  std::string tmp() { return leer_archivo(dir / "datos.tmp"); }
  void poner(const std::string &bytes) { escribir_archivo(dir / "datos2.dat", bytes); }
};

TEST_F(Hash, CreationWritesThe1009FreeSlotsAndAsksFirst) {
  Resultado r = correr("1\nS\n4\n99\n");
  EXPECT_EQ(r.salida, op(kGenera + "Archivo datos2.dat Generado Ok\n") + op(kCabecera) + kMenu);
  EXPECT_EQ(r.errores, "");
  EXPECT_EQ(r.estado, 0);
  ASSERT_EQ(datos().size(), 69621u);
  EXPECT_EQ(datos(), nuevo());
  EXPECT_EQ(kLibre, "0" + std::string(60, ' ') + std::string(8, '\xFF'));
  poner(en(nuevo(), 3, slot('1', "A", "B", 3, -1)));
  Resultado no = correr("1\nn\n99\n");
  EXPECT_EQ(no.salida, op(kGenera) + kMenu);
  EXPECT_EQ(datos(), en(nuevo(), 3, slot('1', "A", "B", 3, -1)));
}

TEST_F(Hash, WithoutAFileEveryFileOperationSaysSo) {
  Resultado r = correr("4\n2\n3\n5\n99\n");
  const std::string no = "datos2.dat no pudo ser abierto\n";
  EXPECT_EQ(r.salida, op(no) + op(no) + op(no) + op(no) + kMenu);
  EXPECT_FALSE(existe(dir / "datos.tmp"));
}

TEST_F(Hash, SynonymsAreAppendedAndChangesKeepTheLinks) {
  poner(nuevo());
  Resultado r = correr("2\n5\nPerez\nJuan\nS\n1014\nGomez\nAna\nS\n2023\nDiaz\nLuis\nS\n6\nRuiz\nEva\nS\n"
                       "1014\nGomez Paz\nAna Maria\nS\n-1\n4\n99\n");
  EXPECT_EQ(r.salida, op(kCod + kNombres + kCambia + kCod + kNombres + kCambia + kCod + kNombres + kCambia + kCod +
                         kNombres + kCambia + kCod + "El Cliente ya existe!\n" + mostrado(1014, "Gomez", "Ana") +
                         kNombres + kCambia + kCod) +
                          op(kCabecera + "   5    5  Perez" + std::string(24, ' ') + "  Juan" + std::string(25, ' ') +
                             " 1009\n" + linea_listado(6, 6, "Ruiz", "Eva", -1) +
                             linea_listado(1009, 1014, "Gomez Paz", "Ana Maria", 1010) +
                             linea_listado(1010, 2023, "Diaz", "Luis", -1)) +
                          kMenu);
  std::string esperado = en(nuevo(), 5, slot('1', "Perez", "Juan", 5, 1009));
  esperado = en(esperado, 6, slot('1', "Ruiz", "Eva", 6, -1));
  esperado = en(esperado, 1009, slot('1', "Gomez Paz", "Ana Maria", 1014, 1010));
  esperado = en(esperado, 1010, slot('1', "Diaz", "Luis", 2023, -1));
  EXPECT_EQ(datos(), esperado);
}

TEST_F(Hash, DeletionsRelinkAndFreedOverflowSlotsAreNotReused) {
  std::string antes = en(nuevo(), 5, slot('1', "Perez", "Juan", 5, 1009));
  antes = en(antes, 1009, slot('1', "Gomez", "Ana", 1014, 1010));
  antes = en(antes, 1010, slot('1', "Diaz", "Luis", 2023, -1));
  poner(antes);
  Resultado r = correr("3\n1014\nS\n5\nS\n7\n4041\n-5\n-1\n2\n3032\nSosa\nIvan\nS\n-1\n5\n99\n");
  EXPECT_EQ(r.salida, op(kCod + mostrado(1014, "Gomez", "Ana") + kBorra + kCod + mostrado(5, "Perez", "Juan") +
                         kBorra + kCod + "El Cliente 7 no existe!\n" + kCod +
                         "El Cliente 4041 no ha sido creado aun!\n" + kCod +
                         "-5 es un Cod.Cliente no valido (0 - 9999)\n" + kCod) +
                          op(kCod + kNombres + kCambia + kCod) + op(kReorganizado) + kMenu);
  std::string esperado = en(nuevo(), 5, slot('1', "Diaz", "Luis", 2023, 1011));
  esperado = en(esperado, 1009, slot('0', "Gomez", "Ana", 1014, 1010));
  esperado = en(esperado, 1010, slot('0', "Diaz", "Luis", 2023, -1));
  esperado = en(esperado, 1011, slot('1', "Sosa", "Ivan", 3032, -1));
  EXPECT_EQ(datos(), esperado);
  std::string reorganizado = en(nuevo(), 5, slot('1', "Diaz", "Luis", 2023, 1009));
  reorganizado = en(reorganizado, 1009, slot('1', "Sosa", "Ivan", 3032, -1));
  EXPECT_EQ(tmp(), reorganizado);
}

TEST_F(Hash, DeletingTheEndOfAChainAndALoneHomeSlot) {
  std::string antes = en(nuevo(), 5, slot('1', "Perez", "Juan", 5, 1009));
  antes = en(antes, 1009, slot('1', "Gomez", "Ana", 1014, -1));
  antes = en(antes, 8, slot('1', "Solo", "Uno", 8, -1));
  poner(antes);
  correr("3\n1014\nS\n8\ns\n-1\n99\n");
  std::string esperado = en(antes, 5, slot('1', "Perez", "Juan", 5, -1));
  esperado = en(esperado, 1009, slot('0', "Gomez", "Ana", 1014, -1));
  esperado = en(esperado, 8, slot('0', "Solo", "Uno", 8, -1));
  EXPECT_EQ(datos(), esperado);
}

TEST_F(Hash, RefusedOrDeclinedEntriesLeaveTheFileByteForByte) {
  std::string antes = en(nuevo(), 5, slot('1', "Perez", "Juan", 5, -1));
  poner(antes);
  Resultado r = correr("2\n1014\nGomez\nAna\nN\n1014\n\nAna\n1014\nGomez\n\n12345\n" + std::string(40, 'L') +
                       "\nM\nS\n-1\n3\n5\nN\n-1\n99\n");
  EXPECT_EQ(r.salida, op(kCod + kNombres + kCambia + kCod + kNombres + "El Apellido no puede estar vacio\n" + kCod +
                         kNombres + "El Nombre no puede estar vacio\n" + kCod + kNombres + kCambia + kCod) +
                          op(kCod + mostrado(5, "Perez", "Juan") + kBorra + kCod) + kMenu);
  // Only the last entry (code 1234, a 40-letter surname cut to 29) was stored.
  EXPECT_EQ(datos(), en(antes, 225, slot('1', std::string(29, 'L'), "M", 1234, -1)));
}

TEST_F(Hash, ReorganisationLaysEachChainOutInConsecutiveSlots) {
  poner(nuevo());
  correr("5\n99\n");
  EXPECT_EQ(tmp(), nuevo());
  Resultado r = correr("2\n5\nA\na\nS\n1014\nB\nb\nS\n3\nC\nc\nS\n1012\nD\nd\nS\n2023\nE\ne\nS\n-1\n5\n99\n");
  std::string d2 = en(nuevo(), 5, slot('1', "A", "a", 5, 1009));
  d2 = en(d2, 1009, slot('1', "B", "b", 1014, 1011));
  d2 = en(d2, 3, slot('1', "C", "c", 3, 1010));
  d2 = en(d2, 1010, slot('1', "D", "d", 1012, -1));
  d2 = en(d2, 1011, slot('1', "E", "e", 2023, -1));
  EXPECT_EQ(datos(), d2);
  std::string t = en(nuevo(), 3, slot('1', "C", "c", 3, 1009));
  t = en(t, 1009, slot('1', "D", "d", 1012, -1));
  t = en(t, 5, slot('1', "A", "a", 5, 1010));
  t = en(t, 1010, slot('1', "B", "b", 1014, 1011));
  t = en(t, 1011, slot('1', "E", "e", 2023, -1));
  EXPECT_EQ(tmp(), t);
}

TEST_F(Hash, ADeletedHomeSlotStaysInTheCopyAsItWas) {
  std::string d2 = en(nuevo(), 9, slot('0', "Viejo", "Dato", 9, -1));
  poner(d2);
  correr("5\n99\n");
  EXPECT_EQ(tmp(), d2);
  EXPECT_EQ(datos(), d2);
}

TEST_F(Hash, SynonymSearchNeedsNoFile) {
  Resultado r = correr("6\n1000\n-5\n0\n-1\n99\n");
  std::string s = kCod;
  for (int n = 2009; n <= 9999; n += 1009) s += "Cod.Cliente 1000 es clave sinonima de " + std::to_string(n) + "\n";
  s += kCod + kCod;
  for (int n = 1009; n <= 9999; n += 1009) s += "Cod.Cliente 0 es clave sinonima de " + std::to_string(n) + "\n";
  EXPECT_EQ(r.salida, op(s + kCod) + kMenu);
  EXPECT_FALSE(existe(dir / "datos2.dat"));
}

// Damaged chains: a loop back to the home slot, a loop within the overflow
// area, a link past the end of the file, and a negative link.
TEST_F(Hash, DamagedChainsNeverHangAndChangeNothingForTheirCode) {
  const std::string danada = "La cadena de sinonimas de 2023 en datos2.dat esta da\xF1" "ada\n";
  const struct {
    int enlace;
    std::string mensaje, mensaje_organizar;
  } casos[] = {{5, danada, "La cadena de sinonimas de 5 en datos2.dat esta da\xF1" "ada\n"},
               {1009, danada, "La cadena de sinonimas de 5 en datos2.dat esta da\xF1" "ada\n"},
               {5000, "Error al intentar leer registro 5000 en datos2.dat\n",
                "Error al intentar leer registro 5000 en datos2.dat\n"},
               {-7, danada, "La cadena de sinonimas de 5 en datos2.dat esta da\xF1" "ada\n"}};
  for (const auto &caso : casos) {
    DirTemp d;
    std::string antes = en(nuevo(), 5, slot('1', "A", "a", 5, 1009));
    antes = en(antes, 1009, slot('1', "B", "b", 1014, caso.enlace));
    escribir_archivo(d / "datos2.dat", antes);
    Resultado r = ejecutar(kPrograma, d.ruta(), "2\n2023\n-1\n3\n2023\n-1\n99\n");
    EXPECT_EQ(r.estado, 0) << caso.enlace;
    EXPECT_EQ(r.salida, op(kCod + caso.mensaje + kCod) + op(kCod + caso.mensaje + kCod) + kMenu) << caso.enlace;
    EXPECT_EQ(leer_archivo(d / "datos2.dat"), antes) << caso.enlace;

    Resultado o = ejecutar(kPrograma, d.ruta(), "5\n99\n");
    EXPECT_EQ(o.salida, op(caso.mensaje_organizar + kReorganizado) + kMenu) << caso.enlace;
    // The chain ends in datos.tmp at the last record that could be read.
    std::string t = en(nuevo(), 5, slot('1', "A", "a", 5, 1009));
    t = en(t, 1009, slot('1', "B", "b", 1014, -1));
    EXPECT_EQ(leer_archivo(d / "datos.tmp"), t) << caso.enlace;
  }
}

// Counts the lseek calls of a whole session with strace, when it is there.
int busquedas(const std::string &dir, const std::string &entrada) {
#if defined(EMULADOR) || defined(_WIN32)
  return -1;  // strace counts a native Linux program only
#endif
  if (std::system("command -v strace >/dev/null 2>&1") != 0) return -1;
  DirTemp captura;
  escribir_archivo(captura / "guion", entrada);
  // LeakSanitizer cannot run under ptrace, so a sanitized build turns it off here.
  std::string orden = "cd " + dir + " && ASAN_OPTIONS=detect_leaks=0 strace -f -e trace=lseek -o " + (captura / "traza") + " " + kPrograma +
                      " < " + (captura / "guion") + " > /dev/null";
  if (std::system(orden.c_str()) != 0) return -1;
  std::string traza = leer_archivo(captura / "traza");
  int n = 0;
  for (std::size_t p = 0; (p = traza.find("lseek(", p)) != std::string::npos; p++) n++;
  return n;
}

TEST_F(Hash, SequentialPassesDoNotSeekPerSlot) {
  int crear = busquedas(dir.ruta(), "1\nS\n99\n");
  if (crear < 0) GTEST_SKIP() << "needs strace and a native build";
  EXPECT_LE(crear, 2);
  EXPECT_EQ(datos(), nuevo());
  EXPECT_LE(busquedas(dir.ruta(), "4\n99\n"), 4);
}

// Entering 5 and then 6 reads slot 6 right after writing slot 5, where the
// stream already stands; the read must still see the file's bytes (here a
// record that only the file holds).
TEST_F(Hash, AReadRightAfterAWriteSeesTheFile) {
  poner(en(nuevo(), 6, slot('1', "Ya", "Estaba", 6, -1)));
  Resultado r = correr("2\n5\nA\na\nS\n6\nB\nb\nS\n-1\n99\n");
  EXPECT_EQ(r.salida, op(kCod + kNombres + kCambia + kCod + "El Cliente ya existe!\n" + mostrado(6, "Ya", "Estaba") +
                         kNombres + kCambia + kCod) +
                          kMenu);
  EXPECT_EQ(datos(), en(en(nuevo(), 5, slot('1', "A", "a", 5, -1)), 6, slot('1', "B", "b", 6, -1)));
}

// A deletion whose neighbour to relink cannot be read writes nothing at all.
TEST_F(Hash, ADeletionWhoseNeighbourCannotBeReadChangesNothing) {
  std::string antes = en(nuevo(), 5, slot('1', "A", "a", 5, 5000));
  poner(antes);
  Resultado r = correr("3\n5\nS\n-1\n99\n");
  EXPECT_EQ(r.salida, op(kCod + mostrado(5, "A", "a") + kBorra + "Error al intentar leer registro 5000 en datos2.dat\n" +
                         kCod) +
                          kMenu);
  EXPECT_EQ(datos(), antes);
}

}  // namespace

namespace {

int entero_en(const std::string &s, std::size_t desde) {
  unsigned v = 0;
  for (int i = 3; i >= 0; i--) v = (v << 8) | static_cast<unsigned char>(s[desde + static_cast<std::size_t>(i)]);
  return static_cast<int>(v);
}

// Every code 0 to 9999 entered in order, then listed and reorganised: each home
// slot n ends up with a chain of at most ten records (n, n + 1009, …), laid out
// in datos.tmp one chain after another in consecutive overflow slots.
TEST_F(Hash, AllTenThousandCodesGiveShortChainsLaidOutInOrder) {
  poner(nuevo());
  std::string guion = "2\n";
  for (int c = 0; c <= 9999; c++) guion += std::to_string(c) + "\nA\nB\nS\n";
  guion += "-1\n4\n5\n99\n";
  // Forty thousand answers and a whole reorganisation: under Wine or qemu on
  // a busy machine this one session can pass the usual 20 seconds.
  Opciones op;
  op.segundos = 120;
  Resultado r = correr(guion, op);
  ASSERT_EQ(r.estado, 0);
  EXPECT_NE(r.salida.find(kReorganizado), std::string::npos);
  ASSERT_EQ(datos().size(), 10000u * 69);
  const std::string t = tmp();
  ASSERT_EQ(t.size(), 10000u * 69);
  int siguiente = 1009;
  for (int n = 0; n < 1009; n++) {
    int slot_actual = n, largo = 0;
    for (int cod = n; cod <= 9999; cod += 1009) {
      std::size_t base = static_cast<std::size_t>(slot_actual) * 69;
      ASSERT_EQ(t[base], '1');
      ASSERT_EQ(entero_en(t, base + 61), cod);
      int enlace = entero_en(t, base + 65);
      largo++;
      if (cod + 1009 > 9999) {
        ASSERT_EQ(enlace, -1) << cod;
      } else {
        ASSERT_EQ(enlace, siguiente) << cod;
        slot_actual = siguiente++;
      }
    }
    EXPECT_LE(largo, 10);
  }
  EXPECT_EQ(siguiente, 10000);
}

}  // namespace
