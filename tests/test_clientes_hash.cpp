// clientes_hash run as a whole on scripted sessions: the bytes of datos2.dat
// and datos.tmp after entries, changes, deletions and reorganisations, the
// console texts, damaged chains, and the system calls each of the three
// programs makes on its data files (strace).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ayuda.h"
#include "imagenes.h"
#include "pantallas.h"

using namespace ayuda;
using namespace ayuda::pantallas;

namespace {

struct Hash : testing::Test {
  DirTemp dir;
  Resultado correr(const std::string &entrada, const Opciones &o = {}) {
    return ejecutar(kHash, dir.ruta(), entrada, o);
  }
  std::string datos() { return leer_archivo(dir / "datos2.dat"); }
  std::string tmp() { return leer_archivo(dir / "datos.tmp"); }
  void poner(const std::string &bytes) { escribir_archivo(dir / "datos2.dat", bytes); }
};

TEST_F(Hash, CreationWritesThe1009FreeSlotsAndAsksFirst) {
  Resultado r = correr("1\nS\n4\n99\n");
  EXPECT_EQ(r.salida, op_hash(kGenera + "Archivo datos2.dat Generado Ok\n") + op_hash(kCabeceraHash) + kMenuHash);
  EXPECT_EQ(r.errores, "");
  EXPECT_EQ(r.estado, 0);
  ASSERT_EQ(datos().size(), 69621u);
  // Every slot free and never used: '0', 60 blanks, code and link -1.
  std::string libres;
  for (int i = 0; i < 1009; i++) libres += "0" + std::string(60, ' ') + std::string(8, '\xFF');
  EXPECT_TRUE(mismo_archivo(dir / "datos2.dat", libres));
  poner(en(nuevo_hash(), 3, slot_hash('1', "A", "B", 3, -1)));
  Resultado no = correr("1\nn\n99\n");
  EXPECT_EQ(no.salida, op_hash(kGenera) + kMenuHash);
  EXPECT_TRUE(mismo_archivo(dir / "datos2.dat", en(nuevo_hash(), 3, slot_hash('1', "A", "B", 3, -1))));
}

TEST_F(Hash, WithoutAFileEveryFileOperationSaysSo) {
  Resultado r = correr("4\n2\n3\n5\n99\n");
  const std::string no = kNoAbreHash;
  EXPECT_EQ(r.salida, op_hash(no) + op_hash(no) + op_hash(no) + op_hash(no) + kMenuHash);
  EXPECT_FALSE(existe(dir / "datos.tmp"));
}

TEST_F(Hash, SynonymsAreAppendedAndChangesKeepTheLinks) {
  poner(nuevo_hash());
  Resultado r = correr("2\n5\nPerez\nJuan\nS\n1014\nGomez\nAna\nS\n2023\nDiaz\nLuis\nS\n6\nRuiz\nEva\nS\n"
                       "1014\nGomez Paz\nAna Maria\nS\n-1\n4\n99\n");
  EXPECT_EQ(
      r.salida,
      op_hash(kCod + kNombresHash + kCambiaCliente + kCod + kNombresHash + kCambiaCliente + kCod + kNombresHash +
              kCambiaCliente + kCod + kNombresHash + kCambiaCliente + kCod + "El Cliente ya existe!\n" +
              mostrado_hash(1014, "Gomez", "Ana") + kNombresHash + kCambiaCliente + kCod) +
          op_hash(kCabeceraHash + "   5    5  Perez" + std::string(24, ' ') + "  Juan" + std::string(25, ' ') +
                  " 1009\n" + fila_hash(6, 6, "Ruiz", "Eva", -1) +
                  fila_hash(1009, 1014, "Gomez Paz", "Ana Maria", 1010) + fila_hash(1010, 2023, "Diaz", "Luis", -1)) +
          kMenuHash);
  std::string esperado = en(nuevo_hash(), 5, slot_hash('1', "Perez", "Juan", 5, 1009));
  esperado = en(esperado, 6, slot_hash('1', "Ruiz", "Eva", 6, -1));
  esperado = en(esperado, 1009, slot_hash('1', "Gomez Paz", "Ana Maria", 1014, 1010));
  esperado = en(esperado, 1010, slot_hash('1', "Diaz", "Luis", 2023, -1));
  EXPECT_TRUE(mismo_archivo(dir / "datos2.dat", esperado));
}

TEST_F(Hash, DeletionsRelinkAndFreedOverflowSlotsAreNotReused) {
  std::string antes = en(nuevo_hash(), 5, slot_hash('1', "Perez", "Juan", 5, 1009));
  antes = en(antes, 1009, slot_hash('1', "Gomez", "Ana", 1014, 1010));
  antes = en(antes, 1010, slot_hash('1', "Diaz", "Luis", 2023, -1));
  poner(antes);
  Resultado r = correr("3\n1014\nS\n5\nS\n7\n4041\n-5\n-1\n2\n3032\nSosa\nIvan\nS\n-1\n5\n99\n");
  EXPECT_EQ(r.salida, op_hash(kCod + mostrado_hash(1014, "Gomez", "Ana") + kBorraCliente + kCod +
                              mostrado_hash(5, "Perez", "Juan") + kBorraCliente + kCod + "El Cliente 7 no existe!\n" +
                              kCod + "El Cliente 4041 no ha sido creado aun!\n" + kCod +
                              "-5 es un Cod.Cliente no valido (0 - 9999)\n" + kCod) +
                          op_hash(kCod + kNombresHash + kCambiaCliente + kCod) + op_hash(kReorganizado) + kMenuHash);
  std::string esperado = en(nuevo_hash(), 5, slot_hash('1', "Diaz", "Luis", 2023, 1011));
  esperado = en(esperado, 1009, slot_hash('0', "Gomez", "Ana", 1014, 1010));
  esperado = en(esperado, 1010, slot_hash('0', "Diaz", "Luis", 2023, -1));
  esperado = en(esperado, 1011, slot_hash('1', "Sosa", "Ivan", 3032, -1));
  EXPECT_TRUE(mismo_archivo(dir / "datos2.dat", esperado));
  std::string reorganizado = en(nuevo_hash(), 5, slot_hash('1', "Diaz", "Luis", 2023, 1009));
  reorganizado = en(reorganizado, 1009, slot_hash('1', "Sosa", "Ivan", 3032, -1));
  EXPECT_TRUE(mismo_archivo(dir / "datos.tmp", reorganizado));
}

TEST_F(Hash, DeletingTheEndOfAChainAndALoneHomeSlot) {
  std::string antes = en(nuevo_hash(), 5, slot_hash('1', "Perez", "Juan", 5, 1009));
  antes = en(antes, 1009, slot_hash('1', "Gomez", "Ana", 1014, -1));
  antes = en(antes, 8, slot_hash('1', "Solo", "Uno", 8, -1));
  poner(antes);
  correr("3\n1014\nS\n8\ns\n-1\n99\n");
  std::string esperado = en(antes, 5, slot_hash('1', "Perez", "Juan", 5, -1));
  esperado = en(esperado, 1009, slot_hash('0', "Gomez", "Ana", 1014, -1));
  esperado = en(esperado, 8, slot_hash('0', "Solo", "Uno", 8, -1));
  EXPECT_TRUE(mismo_archivo(dir / "datos2.dat", esperado));
}

TEST_F(Hash, RefusedOrDeclinedEntriesLeaveTheFileByteForByte) {
  std::string antes = en(nuevo_hash(), 5, slot_hash('1', "Perez", "Juan", 5, -1));
  poner(antes);
  Resultado r = correr("2\n1014\nGomez\nAna\nN\n1014\n\nAna\n1014\nGomez\n\n12345\n" + std::string(40, 'L') +
                       "\nM\nS\n-1\n3\n5\nN\n-1\n99\n");
  EXPECT_EQ(r.salida, op_hash(kCod + kNombresHash + kCambiaCliente + kCod + kNombresHash +
                              "El Apellido no puede estar vacio\n" + kCod + kNombresHash +
                              "El Nombre no puede estar vacio\n" + kCod + kNombresHash + kCambiaCliente + kCod) +
                          op_hash(kCod + mostrado_hash(5, "Perez", "Juan") + kBorraCliente + kCod) + kMenuHash);
  // Only the last entry (code 1234, a 40-letter surname cut to 29) was stored.
  EXPECT_TRUE(mismo_archivo(dir / "datos2.dat", en(antes, 225, slot_hash('1', std::string(29, 'L'), "M", 1234, -1))));
}

TEST_F(Hash, ReorganisationLaysEachChainOutInConsecutiveSlots) {
  poner(nuevo_hash());
  correr("5\n99\n");
  EXPECT_TRUE(mismo_archivo(dir / "datos.tmp", nuevo_hash()));
  Resultado r = correr("2\n5\nA\na\nS\n1014\nB\nb\nS\n3\nC\nc\nS\n1012\nD\nd\nS\n2023\nE\ne\nS\n-1\n5\n99\n");
  std::string d2 = en(nuevo_hash(), 5, slot_hash('1', "A", "a", 5, 1009));
  d2 = en(d2, 1009, slot_hash('1', "B", "b", 1014, 1011));
  d2 = en(d2, 3, slot_hash('1', "C", "c", 3, 1010));
  d2 = en(d2, 1010, slot_hash('1', "D", "d", 1012, -1));
  d2 = en(d2, 1011, slot_hash('1', "E", "e", 2023, -1));
  EXPECT_TRUE(mismo_archivo(dir / "datos2.dat", d2));
  std::string t = en(nuevo_hash(), 3, slot_hash('1', "C", "c", 3, 1009));
  t = en(t, 1009, slot_hash('1', "D", "d", 1012, -1));
  t = en(t, 5, slot_hash('1', "A", "a", 5, 1010));
  t = en(t, 1010, slot_hash('1', "B", "b", 1014, 1011));
  t = en(t, 1011, slot_hash('1', "E", "e", 2023, -1));
  EXPECT_TRUE(mismo_archivo(dir / "datos.tmp", t));
}

TEST_F(Hash, ADeletedHomeSlotStaysInTheCopyAsItWas) {
  std::string d2 = en(nuevo_hash(), 9, slot_hash('0', "Viejo", "Dato", 9, -1));
  poner(d2);
  correr("5\n99\n");
  EXPECT_TRUE(mismo_archivo(dir / "datos.tmp", d2));
  EXPECT_TRUE(mismo_archivo(dir / "datos2.dat", d2));
}

TEST_F(Hash, SynonymSearchNeedsNoFile) {
  Resultado r = correr("6\n1000\n-5\n0\n-1\n99\n");
  std::string s = kCod;
  for (int n = 2009; n <= 9999; n += 1009) s += "Cod.Cliente 1000 es clave sinonima de " + std::to_string(n) + "\n";
  s += kCod + kCod;
  for (int n = 1009; n <= 9999; n += 1009) s += "Cod.Cliente 0 es clave sinonima de " + std::to_string(n) + "\n";
  EXPECT_EQ(r.salida, op_hash(s + kCod) + kMenuHash);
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
    std::string antes = en(nuevo_hash(), 5, slot_hash('1', "A", "a", 5, 1009));
    antes = en(antes, 1009, slot_hash('1', "B", "b", 1014, caso.enlace));
    escribir_archivo(d / "datos2.dat", antes);
    Resultado r = ejecutar(kHash, d.ruta(), "2\n2023\n-1\n3\n2023\n-1\n99\n");
    EXPECT_EQ(r.estado, 0) << caso.enlace;
    EXPECT_EQ(r.salida, op_hash(kCod + caso.mensaje + kCod) + op_hash(kCod + caso.mensaje + kCod) + kMenuHash)
        << caso.enlace;
    EXPECT_TRUE(mismo_archivo(d / "datos2.dat", antes)) << caso.enlace;

    Resultado o = ejecutar(kHash, d.ruta(), "5\n99\n");
    if (caso.enlace == 5000) {
      // A slot that cannot be read leaves the copy incomplete: no datos.tmp.
      EXPECT_EQ(o.salida,
                op_hash(caso.mensaje_organizar + "El archivo datos.tmp no pudo ser reorganizado\n") + kMenuHash);
      EXPECT_FALSE(existe(d / "datos.tmp"));
      continue;
    }
    EXPECT_EQ(o.salida, op_hash(caso.mensaje_organizar + kReorganizadoSinFallas) + kMenuHash) << caso.enlace;
    // The chain ends in datos.tmp at the last record that could be read.
    std::string t = en(nuevo_hash(), 5, slot_hash('1', "A", "a", 5, 1009));
    t = en(t, 1009, slot_hash('1', "B", "b", 1014, -1));
    EXPECT_TRUE(mismo_archivo(d / "datos.tmp", t)) << caso.enlace;
  }
}

// The system calls a whole session makes on each file of its folder, counted
// with strace: call name -> count, per file name (a temporary counts for the
// file it replaces). Empty when strace cannot follow the program here.
using Cuentas = std::map<std::string, std::map<std::string, int>>;

// The file name in a call's first quoted argument, without the suffix of a
// temporary; "" for a path outside the folder.
std::string nombre_en(const std::string &linea) {
  std::size_t a = linea.find('"');
  std::size_t b = a == std::string::npos ? a : linea.find('"', a + 1);
  if (b == std::string::npos) return "";
  std::string nombre = linea.substr(a + 1, b - a - 1);
  if (nombre.find('/') != std::string::npos) return "";
  std::size_t t = nombre.find(".nuevo-");
  return t == std::string::npos ? nombre : nombre.substr(0, t);
}

// The last trace, for the failure messages.
std::string ultima_traza;

// The lines of the last trace that name the folder's files.
std::string resumen_traza() {
  std::istringstream traza(ultima_traza);
  std::string resumen;
  for (std::string linea; std::getline(traza, linea);)
    if (linea.find("datos") != std::string::npos || linea.find("exit") != std::string::npos) resumen += linea + "\n";
  return resumen;
}

// Whether the session of the last trace kept a watch on its folder's names.
bool vigilo_su_carpeta() {
  std::istringstream traza(ultima_traza);
  for (std::string linea; std::getline(traza, linea);) {
    std::size_t igual = linea.rfind(" = ");
    if (linea.find("F_NOTIFY") != std::string::npos && igual != std::string::npos && linea[igual + 3] == '0')
      return true;
  }
  return false;
}

Cuentas llamadas(const std::string &programa, const std::string &dir, const std::string &entrada) {
#if defined(EMULADOR) || defined(_WIN32)
  return {};  // strace counts a native Linux program only
#endif
  if (std::system("command -v strace >/dev/null 2>&1") != 0) return {};
  DirTemp captura;
  escribir_archivo(captura / "guion", entrada);
  // LeakSanitizer cannot run under ptrace, so a sanitized build turns it off here.
  std::string orden = "cd " + dir +
                      " && ASAN_OPTIONS=detect_leaks=0 strace -f -qq -e trace=openat,read,write,lseek,close,"
                      "fstat,newfstatat,stat,statx,pread64,pwrite64,fcntl,fsync,rename,link,mmap -o " +
                      (captura / "traza") + " " + programa + " < " + (captura / "guion") + " > /dev/null";
  int estado = std::system(orden.c_str());
  ultima_traza = leer_archivo(captura / "traza");
  if (estado != 0) {
    ultima_traza += "exit status " + std::to_string(estado) + "\n";
    return {};
  }
  std::istringstream traza(ultima_traza);
  std::map<std::string, std::string> abiertos;  // "pid fd" -> file
  Cuentas cuentas;
  for (std::string linea; std::getline(traza, linea);) {
    std::size_t espacio = linea.find(' ');
    // strace pads the process number with blanks to a fixed width.
    std::size_t llamada_desde = linea.find_first_not_of(' ', espacio);
    if (espacio == std::string::npos || llamada_desde == std::string::npos) continue;
    std::string pid = linea.substr(0, espacio), resto = linea.substr(llamada_desde);
    std::size_t parentesis = resto.find('(');
    if (parentesis == std::string::npos) continue;
    std::string llamada = resto.substr(0, parentesis), args = resto.substr(parentesis + 1);
    std::size_t igual = resto.rfind(" = ");
    std::string resultado = igual == std::string::npos ? "" : resto.substr(igual + 3);
    std::string archivo;
    const bool por_nombre = llamada == "newfstatat" || llamada == "statx";
    if (llamada == "openat" || llamada == "rename" || llamada == "link" || (!por_nombre && args[0] == '"') ||
        (por_nombre && args.rfind("AT_FDCWD", 0) == 0)) {
      archivo = llamada == "rename" || llamada == "link" ? nombre_en(args.substr(args.find(", ") + 1)) : nombre_en(args);
      if (llamada == "openat" && !archivo.empty() && resultado[0] != '-')
        abiertos[pid + " " + resultado.substr(0, resultado.find(' '))] = archivo;
    } else {
      // A mapping names its file by the fifth argument.
      std::string fd = args;
      for (int k = 0; llamada == "mmap" && k < 4 && fd.find(", ") != std::string::npos; k++) fd = fd.substr(fd.find(", ") + 2);
      auto it = abiertos.find(pid + " " + fd.substr(0, fd.find_first_of(",)")));
      if (it == abiertos.end()) continue;
      archivo = it->second;
      if (llamada == "close") abiertos.erase(it);
    }
    if (!archivo.empty()) cuentas[archivo][por_nombre ? "fstat" : llamada]++;
  }
  return cuentas;
}

int total(const Cuentas &c, const std::string &archivo) {
  auto it = c.find(archivo);
  int n = 0;
  if (it != c.end())
    for (const auto &[llamada, veces] : it->second) n += veces;
  return n;
}

int de(const Cuentas &c, const std::string &archivo, const std::string &llamada) {
  auto it = c.find(archivo);
  if (it == c.end()) return 0;
  auto jt = it->second.find(llamada);
  return jt == it->second.end() ? 0 : jt->second;
}

// Sequential passes move whole 4096-byte blocks: no more calls than blocks,
// no seek, whatever the number of slots. A pass that reads maps the file
// instead, where the system can: one call, whatever its size.
TEST(Llamadas, SequentialPassesStayAtTheirFloor) {
  const struct {
    std::string programa, guion, archivo;
    std::vector<std::pair<std::string, std::string>> antes;
    std::string llamada;
    int bytes;
  } casos[] = {
      {kHash, "1\nS\n99\n", "datos2.dat", {}, "pwrite64", 69621},
      {kHash, "4\n99\n", "datos2.dat", {{"datos2.dat", nuevo_hash()}}, "pread64", 69621},
      {kHash, "4\n99\n", "datos2.dat", {{"datos2.dat", nuevo_hash(10000)}}, "pread64", 690000},
      {kHash, "5\n99\n", "datos.tmp", {{"datos2.dat", nuevo_hash()}}, "pwrite64", 69621},
      {CLIENTES_RELATIVO, "1\nS\n99\n", "datos.dat", {}, "pwrite64", 65000},
      {CLIENTES_RELATIVO, "4\n99\n", "datos.dat", {{"datos.dat", std::string(65000, '\0')}}, "pread64", 65000},
      {REGISTRO_GENERICO, "4\n99\n", "datos3.dat", {{"datos3.def", kDef}, {"datos3.dat", vacio_gen()}},
       "pread64", 14000},
  };
  for (const auto &caso : casos) {
    DirTemp d;
    for (const auto &[nombre, bytes] : caso.antes) escribir_archivo(d / nombre, bytes);
    Cuentas c = llamadas(caso.programa, d.ruta(), caso.guion);
    if (c.empty()) GTEST_SKIP() << "needs strace and a native build";
    const int piso = (caso.bytes + 4095) / 4096;
    const int mapas = de(c, caso.archivo, "mmap");
    const int transferencias = de(c, caso.archivo, caso.llamada) + mapas;
    EXPECT_GE(transferencias, 1) << caso.guion << caso.archivo << "\n" << resumen_traza();
    EXPECT_LE(transferencias, mapas > 0 ? 1 : piso) << caso.guion << caso.archivo;
    for (const char *otra : {"read", "write", "lseek"}) EXPECT_EQ(de(c, caso.archivo, otra), 0) << otra;
    EXPECT_EQ(de(c, caso.archivo, caso.llamada == "pread64" ? "pwrite64" : "pread64"), 0) << caso.archivo;
    // Besides the transfers: the opening's identity, flags and locks, the
    // name's check, for a file written whole its flush and rename, and for
    // one open for change (relativo's Crear opens its new file so) the
    // identity and flags of the second opening that holds its slots' lock.
    const int demas = total(c, caso.archivo) - transferencias - de(c, caso.archivo, "openat") -
                      de(c, caso.archivo, "close");
    EXPECT_LE(demas, 10) << caso.guion << caso.archivo << "\n" << resumen_traza();
  }
}

// A confirmed change of an existing slot costs 4 calls on its file in each
// program: the lock, the check that the name still leads to the file (where
// the folder's names are watched and none changed, a look at where the file
// ends; elsewhere the name is asked), the write and the unlock. The read that shows the slot and the one that checks
// it under the lock come from the file's mapping; the opening's calls (the
// mapping among them) come once per operation, however many changes it
// makes.
TEST(Llamadas, AConfirmedChangeCostsFourCallsInEveryProgram) {
  const struct {
    std::string programa, archivo, cambio;
    std::vector<std::pair<std::string, std::string>> antes;
  } casos[] = {
      {CLIENTES_RELATIVO, "datos.dat", "5\n7\nA\nB\nS\n", {{"datos.dat", std::string(65000, '\0')}}},
      {kHash, "datos2.dat", "5\nX\nx\nS\n", {{"datos2.dat", en(nuevo_hash(), 5, slot_hash('1', "A", "a", 5, -1))}}},
      {REGISTRO_GENERICO, "datos3.dat", "5\nAna\n30\nS\n", {{"datos3.def", kDef}, {"datos3.dat", vacio_gen()}}},
  };
  for (const auto &caso : casos) {
    Cuentas veces[2];
    for (int k : {0, 1}) {
      DirTemp d;
      for (const auto &[nombre, bytes] : caso.antes) escribir_archivo(d / nombre, bytes);
      std::string guion = "2\n";
      for (int i = 0; i < 1 + 2 * k; i++) guion += caso.cambio;
      veces[k] = llamadas(caso.programa, d.ruta(), guion + "-1\n99\n");
      if (veces[k].empty()) GTEST_SKIP() << "needs strace and a native build";
    }
    auto mas = [&](const char *llamada) { return de(veces[1], caso.archivo, llamada) - de(veces[0], caso.archivo, llamada); };
    EXPECT_EQ(total(veces[1], caso.archivo) - total(veces[0], caso.archivo), 2 * 4) << caso.programa;
    EXPECT_EQ(mas("pread64"), 0) << caso.programa;
    EXPECT_EQ(mas("pwrite64"), 2) << caso.programa;
    EXPECT_EQ(mas("fcntl"), 2 * 2) << caso.programa;
    const bool vigilado = vigilo_su_carpeta();
    EXPECT_EQ(mas(vigilado ? "lseek" : "fstat"), 2) << caso.programa << (vigilado ? " watched" : "");
    EXPECT_EQ(mas(vigilado ? "fstat" : "lseek"), 0) << caso.programa << (vigilado ? " watched" : "");
    for (const char *una_vez : {"openat", "close", "mmap"}) EXPECT_EQ(mas(una_vez), 0) << caso.programa << una_vez;
    EXPECT_EQ(de(veces[1], caso.archivo, "fsync"), 0) << caso.programa;
  }
}

// An entry at the end of a chain of nine: the walk at the prompt and the one
// under the lock read the chain from the file's mapping, so the entry costs
// the lock, the name's check, the new record, the link to it and the unlock.
TEST(Llamadas, AnEntryAtTheEndOfAChainReadsItFromTheMapping) {
  std::string cadena = en(nuevo_hash(), 5, slot_hash('1', "A", "a", 5, 1009));
  for (int k = 1; k < 9; k++) cadena = en(cadena, 1008 + k, slot_hash('1', "A", "a", 5 + 1009 * k, k < 8 ? 1009 + k : -1));
  const struct {
    std::string respuesta;
    int lecturas, escrituras, todas;
  } casos[] = {{"S", 0, 2, 1 + 2 + 2 + 1}, {"N", 0, 0, 1}};  // the mapping made once
  for (const auto &caso : casos) {
    Cuentas veces[2];
    for (int k : {0, 1}) {
      DirTemp d;
      escribir_archivo(d / "datos2.dat", cadena);
      std::string guion = k == 0 ? "2\n-1\n99\n" : "2\n9086\nB\nb\n" + caso.respuesta + "\n-1\n99\n";
      veces[k] = llamadas(kHash, d.ruta(), guion);
      if (veces[k].empty()) GTEST_SKIP() << "needs strace and a native build";
    }
    EXPECT_EQ(de(veces[1], "datos2.dat", "pread64") - de(veces[0], "datos2.dat", "pread64"), caso.lecturas);
    EXPECT_EQ(de(veces[1], "datos2.dat", "pwrite64") - de(veces[0], "datos2.dat", "pwrite64"), caso.escrituras);
    EXPECT_EQ(total(veces[1], "datos2.dat") - total(veces[0], "datos2.dat"), caso.todas);
  }
}

// Entering 5 and then 6 reads slot 6 right after writing slot 5, where the
// stream already stands; the read must still see the file's bytes (here a
// record that only the file holds).
TEST_F(Hash, AReadRightAfterAWriteSeesTheFile) {
  poner(en(nuevo_hash(), 6, slot_hash('1', "Ya", "Estaba", 6, -1)));
  Resultado r = correr("2\n5\nA\na\nS\n6\nB\nb\nS\n-1\n99\n");
  EXPECT_EQ(r.salida, op_hash(kCod + kNombresHash + kCambiaCliente + kCod + "El Cliente ya existe!\n" +
                              mostrado_hash(6, "Ya", "Estaba") + kNombresHash + kCambiaCliente + kCod) +
                          kMenuHash);
  EXPECT_TRUE(mismo_archivo(dir / "datos2.dat", en(en(nuevo_hash(), 5, slot_hash('1', "A", "a", 5, -1)), 6,
                                                   slot_hash('1', "B", "b", 6, -1))));
}

// A reorganised copy that cannot be written (a disk that fills up after the
// home area) says so once, naming datos.tmp, instead of a line per slot, and
// leaves no copy.
TEST_F(Hash, AReorganisationThatCannotWriteItsCopySaysSoOnce) {
  SOLO_POSIX();
  // 40 chains of ten customers each, far more overflow than the limit leaves.
  std::string cadena = nuevo_hash();
  for (int h = 0; h < 40; h++) {
    cadena = en(cadena, static_cast<std::size_t>(h), slot_hash('1', "A", "a", h, 1009 + 9 * h));
    for (int j = 1; j <= 9; j++) cadena += slot_hash('1', "B", "b", h + 1009 * j, j < 9 ? 1009 + 9 * h + j : -1);
  }
  poner(cadena);
  Opciones limite;
  limite.limite_archivo = 69621 + 4096;
  Resultado r = correr("5\n99\n", limite);
  EXPECT_EQ(r.salida, op_hash("Error al intentar grabar datos.tmp\nEl archivo datos.tmp no pudo ser reorganizado\n") + kMenuHash);
  EXPECT_EQ(datos(), cadena);
  EXPECT_FALSE(existe(dir / "datos.tmp"));
}

// A deletion whose neighbour to relink cannot be read writes nothing at all.
TEST_F(Hash, ADeletionWhoseNeighbourCannotBeReadChangesNothing) {
  std::string antes = en(nuevo_hash(), 5, slot_hash('1', "A", "a", 5, 5000));
  poner(antes);
  Resultado r = correr("3\n5\nS\n-1\n99\n");
  EXPECT_EQ(r.salida, op_hash(kCod + mostrado_hash(5, "A", "a") + kBorraCliente +
                              "Error al intentar leer registro 5000 en datos2.dat\n" + kCod) +
                          kMenuHash);
  EXPECT_TRUE(mismo_archivo(dir / "datos2.dat", antes));
}

}  // namespace

namespace {

// Every code 0 to 9999 entered in order, then listed and reorganised: each home
// slot n ends up with a chain of at most ten records (n, n + 1009, …), laid out
// in datos.tmp one chain after another in consecutive overflow slots.
TEST_F(Hash, AllTenThousandCodesGiveShortChainsLaidOutInOrder) {
  poner(nuevo_hash());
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
      ASSERT_EQ(entero32_en(t, base + 61), cod);
      int enlace = entero32_en(t, base + 65);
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

namespace {

// A datos2.dat shorter than its home area (cut by hand, or by a full disk):
// its slots are worked on as they are, a home slot past its end cannot be
// read, and a synonym is refused, since the slot it would be appended to is
// the home slot of other codes.
TEST_F(Hash, AFileShorterThanItsHomeAreaIsWorkedOnAndNeverOverwritten) {
  const struct {
    int slots;
    std::vector<int> ocupados;  // codes stored in their home slots
    int sinonimo, fuera;        // a synonym of a stored code; a code whose home slot is past the end
  } casos[] = {{10, {5}, 1014, 500}, {1008, {5, 1007}, 2016, 1008}};
  for (const auto &caso : casos) {
    SCOPED_TRACE(std::to_string(caso.slots) + " slots");
    std::string antes = nuevo_hash(caso.slots);
    std::string listado;
    for (int c : caso.ocupados) {
      antes = en(antes, static_cast<std::size_t>(c), slot_hash('1', "Perez", "Juan", c, -1));
      listado += fila_hash(c, c, "Perez", "Juan", -1);
    }
    const std::string sinonimo = std::to_string(caso.sinonimo), fuera = std::to_string(caso.fuera);
    const std::string ilegible = "Error al intentar leer registro " + fuera + " en datos2.dat\n";

    poner(antes);
    Resultado alta = correr("2\n3\nA\na\nS\n" + sinonimo + "\n" + fuera + "\n-1\n99\n");
    EXPECT_EQ(alta.salida,
              op_hash(kCod + kNombresHash + kCambiaCliente + kCod + "El sinonimo " + sinonimo +
                      " no puede agregarse: datos2.dat tiene menos de 1009 registros\n" + kCod + ilegible + kCod) +
                  kMenuHash);
    EXPECT_TRUE(mismo_archivo(dir / "datos2.dat", en(antes, 3, slot_hash('1', "A", "a", 3, -1))));

    poner(antes);
    Resultado baja = correr("3\n" + sinonimo + "\n" + fuera + "\n5\nS\n-1\n99\n");
    EXPECT_EQ(baja.salida, op_hash(kCod + "El Cliente " + sinonimo + " no ha sido creado aun!\n" + kCod + ilegible +
                                   kCod + mostrado_hash(5, "Perez", "Juan") + kBorraCliente + kCod) +
                               kMenuHash);
    EXPECT_TRUE(mismo_archivo(dir / "datos2.dat", en(antes, 5, slot_hash('0', "Perez", "Juan", 5, -1))));

    poner(antes);
    Resultado lista = correr("4\n99\n");
    EXPECT_EQ(lista.salida, op_hash(kCabeceraHash + listado) + kMenuHash);

    // Both passes of the reorganisation report each home slot past the end,
    // and a slot that cannot be read leaves no copy at all.
    std::string faltan;
    for (int n = caso.slots; n < 1009; n++) faltan += "Error al intentar leer registro " + std::to_string(n) + " en datos2.dat\n";
    Resultado organiza = correr("5\n99\n");
    EXPECT_EQ(organiza.salida,
              op_hash(faltan + faltan + "El archivo datos.tmp no pudo ser reorganizado\n") + kMenuHash);
    EXPECT_FALSE(existe(dir / "datos.tmp"));
    EXPECT_TRUE(mismo_archivo(dir / "datos2.dat", antes));
  }
}

// The codes that share a home slot, for the ends of the code range and of the
// home area: 9999 (home slot 918) is the last synonym of 918, and a code from
// 919 on has a synonym fewer.
TEST_F(Hash, SynonymSearchListsEveryOtherCodeOfTheHomeSlotUpTo9999) {
  const struct {
    int codigo;
    std::vector<int> sinonimos;
  } casos[] = {
      {0, {1009, 2018, 3027, 4036, 5045, 6054, 7063, 8072, 9081}},
      {1008, {2017, 3026, 4035, 5044, 6053, 7062, 8071, 9080}},
      {1009, {0, 2018, 3027, 4036, 5045, 6054, 7063, 8072, 9081}},
      {9999, {918, 1927, 2936, 3945, 4954, 5963, 6972, 7981, 8990}},
      {918, {1927, 2936, 3945, 4954, 5963, 6972, 7981, 8990, 9999}},
  };
  std::string guion = "6\n", esperado = kCod;
  for (const auto &caso : casos) {
    guion += std::to_string(caso.codigo) + "\n";
    for (int s : caso.sinonimos)
      esperado += "Cod.Cliente " + std::to_string(caso.codigo) + " es clave sinonima de " + std::to_string(s) + "\n";
    esperado += kCod;
  }
  Resultado r = correr(guion + "-1\n99\n");
  EXPECT_EQ(r.salida, op_hash(esperado) + kMenuHash);
  EXPECT_EQ(r.estado, 0);
}

}  // namespace

namespace {

// Every operation closes what it opens: 2,000 rounds of each, with at most 16
// files open at once, work as the first round did.
TEST_F(Hash, TwoThousandRoundsOfEveryOperationWithSixteenFilesAtMost) {
  SOLO_POSIX();
  const int veces = 2000;
  const std::string vuelta = "1\nS\n2\n5\nA\na\nS\n1014\nB\nb\nS\n-1\n3\n5\nS\n-1\n4\n5\n6\n7\n-1\n";
  std::string sinonimas;
  for (int s = 1016; s <= 9999; s += 1009) sinonimas += "Cod.Cliente 7 es clave sinonima de " + std::to_string(s) + "\n";
  Resultado r = ejecutar_vueltas(kHash, dir.ruta(), vuelta, veces, 16);
  comparar_vueltas(r.salida, "",
                   op_hash(kGenera + "Archivo datos2.dat Generado Ok\n") +
                       op_hash(kCod + kNombresHash + kCambiaCliente + kCod + kNombresHash + kCambiaCliente + kCod) +
                       op_hash(kCod + mostrado_hash(5, "A", "a") + kBorraCliente + kCod) +
                       op_hash(kCabeceraHash + fila_hash(5, 1014, "B", "b", -1)) + op_hash(kReorganizado) +
                       op_hash(kCod + sinonimas + kCod),
                   veces, kMenuHash);
  EXPECT_EQ(r.estado, 0);
  const std::string esperado = en(en(nuevo_hash(), 5, slot_hash('1', "B", "b", 1014, -1)), 1009,
                                  slot_hash('0', "B", "b", 1014, -1));
  EXPECT_TRUE(mismo_archivo(dir / "datos2.dat", esperado));
  EXPECT_TRUE(mismo_archivo(dir / "datos.tmp", nuevo_hash().replace(5 * 69, 69, slot_hash('1', "B", "b", 1014, -1))));
}

}  // namespace
