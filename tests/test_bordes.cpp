// Behaviours of the programs side by side and at their edges: a definition
// holding a NUL byte, libmorqa's lines on a pipe among its caller's, sessions
// whose files are replaced, relocked or refused under them, a kernel without
// statx, and reads that must see another session's latest bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ayuda.h"
#include "imagenes.h"
#include "librelativo.h"
#include "pantallas.h"
#include "sesion.h"

#ifndef _WIN32
#include <csignal>
#include <unistd.h>
#endif

using namespace ayuda;
using namespace ayuda::pantallas;

namespace {

struct Archivo {
  std::string nombre, bytes;
};

#ifdef _WIN32
const std::string kFin = "\r\n";
#else
const std::string kFin = "\n";
#endif

// A NUL byte anywhere in a field's name makes the entry invalid, as any
// other malformed entry: the whole definition is refused.
TEST(Definiciones, AFieldNameHoldingANulByteIsRefused) {
  const std::string invalida = "cargar(): datos3.def Contiene una definicion invalida en la entrada 2!\n";
  const std::string defs[] = {
      std::string("est\t1\nNom\0bre\t10\n", 17),
      std::string("est\t1\n\0Nombre\t10\n", 17),
      std::string("est\t1\nNombre\0\t10\n", 17),
  };
  for (const std::string &def : defs) {
    DirTemp d;
    escribir_archivo(d / "datos3.def", def);
    Resultado r = ejecutar(kGen, d.ruta(), "4\n99\n");
    EXPECT_EQ(r.estado, 0);
    EXPECT_EQ(r.salida, invalida + op_gen(kNoPuedo) + kMenuGen) << r.salida;
    EXPECT_FALSE(existe(d / "datos3.html"));
  }
}

// libmorqa's lines come out on a pipe in the order of the calls, among lines
// its caller writes straight to the descriptor: each call flushes its own.
// Run by the loader, built as every program of the build (sanitizers too; a
// statically linked loader has the library's sources linked in).
TEST(MorqaEnTuberia, LinesComeInCallOrderAmongTheCallersOwn) {
  DirTemp d;
  Opciones op;
  op.argumentos = {MORQA, "=antes", "funcion11", "=entre", "funcion22", "funcion12", "=despues", "funcion21", "=fin"};
  Resultado r = ejecutar(CARGADOR, d.ruta(), "", op);
  EXPECT_EQ(r.estado, 0) << r.errores;
  EXPECT_EQ(r.salida, "antes" + kFin + "ejecute funcion11 !!!" + kFin + "entre" + kFin + "ejecute funcion22 !!!" + kFin +
                          "ejecute funcion12 !!!" + kFin + "despues" + kFin + "ejecute funcion21 !!!" + kFin + "fin" +
                          kFin);
}

// rel_crear on a file this program has open, by the descriptor that holds it
// and by a second one: each leaves no lock behind, so another program's entry
// goes through at once, and the next rel_crear of the same descriptor works.
TEST(CerrojosPropios, RelCrearOnAFileThisProgramHasOpenLeavesNoLockBehind) {
  DirTemp d;
  const std::string ruta = d / "datos.dat";
  escribir_archivo(ruta, en(vacio_rel(), 5, slot_rel('1', "Abc", "Def", 7)));
  rel_fd *a = rel_decl(ruta.c_str(), 1000, 65);
  rel_fd *b = rel_decl(ruta.c_str(), 1000, 65);
  ASSERT_EQ(rel_init(a), 1);
  // Another program's entry, confirmed and written, not refused as busy.
  auto otra_alta = [&](int pos, const std::string &ape) {
    Resultado r = ejecutar(kRel, d.ruta(), "2\n" + std::to_string(pos) + "\n9\n" + ape + "\nx\nS\n-1\n99\n");
    EXPECT_EQ(r.errores, "");
    EXPECT_EQ(r.salida, kElegirRel + linea() + kPos + kAltaRel + kCambiaPos + kPos + kElegidoRel);
    EXPECT_EQ(leer_archivo(ruta).substr(static_cast<std::size_t>(pos) * 65, 65), slot_rel('1', ape, "x", 9));
  };
  for (rel_fd *f : {a, a, b, b}) {
    SCOPED_TRACE(f == a ? "the descriptor that has it open" : "a second descriptor");
    EXPECT_EQ(rel_crear(f), 1);
    EXPECT_TRUE(mismo_archivo(ruta, vacio_rel()));
    otra_alta(3, "Otro");
  }
  rel_finit(a);
  rel_finit(b);
}

// Types each line and waits for the text that must follow it; the first
// failure stops the test with what came instead.
#define PASO(sesion, linea, espera)                                                   \
  do {                                                                                \
    ASSERT_TRUE((sesion).escribir(linea));                                            \
    ASSERT_TRUE((sesion).esperar(espera)) << "after \"" << (linea) << "\" came:\n" << (sesion).tramo(); \
  } while (0)

void salir(SesionViva &s) {
  ASSERT_TRUE(s.escribir("99"));
  Resultado r = s.terminar();
  EXPECT_EQ(r.estado, 0);
  EXPECT_EQ(r.errores, "");
}

// A session changes stored customer 5 while another session appends synonym
// 1014 behind it before the confirmation: the chain keeps its link (5 leads to
// 1009, which holds 1014), whether the change is written or refused as changed.
TEST(DatosAlDia, AChangeConfirmedAfterASynonymWasAppendedBehindItKeepsTheLink) {
  DirTemp d;
  escribir_archivo(d / "datos2.dat", en(nuevo_hash(), 5, slot_hash('1', "A", "a", 5, -1)));
  SesionViva s(kHash, d.ruta());
  ASSERT_TRUE(s.esperar(kMenuHash));
  PASO(s, "2", kCod);
  PASO(s, "5", "El Cliente ya existe!\n" + mostrado_hash(5, "A", "a") + "Apellido: ");
  PASO(s, "X", "Nombre: ");
  PASO(s, "x", kCambiaCliente);
  Resultado otra = ejecutar(kHash, d.ruta(), "2\n1014\nB\nb\nS\n-1\n99\n");
  ASSERT_EQ(otra.salida, op_hash(kCod + kNombresHash + kCambiaCliente + kCod) + kMenuHash);
  PASO(s, "S", kCod);
  const bool rechazado = s.tramo() == "El Cliente 5 fue cambiado por otro programa: no se grabo nada\n" + kCod;
  EXPECT_TRUE(rechazado || s.tramo() == kCod) << s.tramo();
  PASO(s, "-1", kMenuHash);
  salir(s);
  const std::string esperado = en(en(nuevo_hash(1010), 5, rechazado ? slot_hash('1', "A", "a", 5, 1009)
                                                                     : slot_hash('1', "X", "x", 5, 1009)),
                                  1009, slot_hash('1', "B", "b", 1014, -1));
  EXPECT_TRUE(mismo_archivo(d / "datos2.dat", esperado));
}

// In an entry loop, slots asked for again with no confirmation in between
// come from the file as it is now, slots next to one read before (within one
// read-ahead block) included: slot 6 is asked for, changed by another writer
// (with slot 7), asked for again, and then 7 is changed with no refusal.
TEST(DatosAlDia, ASlotAskedForAgainIsReadAgainFromTheFile) {
  SOLO_POSIX();  // the other writer would be kept out by the locks Windows enforces
  struct Caso {
    const char *que;
    const std::string &programa;
    std::string archivo, antes, cambiado, menu, prompt;
    std::vector<Archivo> otros;
    std::vector<std::string> mirar5, mirar6;  // the lines that look at 5 (then 6) and leave it
    std::string visto6, visto7;         // what asking for 6 and 7 show after the change
    std::vector<std::string> cambiar7;  // the lines that change 7
    std::string despues;
  };
  const std::string h = en(en(nuevo_hash(), 5, slot_hash('1', "A", "a", 5, -1)), 6, slot_hash('1', "B", "b", 6, -1));
  const std::string hc = en(en(h, 6, slot_hash('1', "C", "c", 6, -1)), 7, slot_hash('1', "D", "d", 7, -1));
  const std::string r = en(en(vacio_rel(), 5, slot_rel('1', "Abc", "Def", 7)), 6, slot_rel('1', "Ghi", "Jkl", 8));
  const std::string rc = en(en(r, 6, slot_rel('1', "Mno", "Pqr", 9)), 7, slot_rel('1', "Stu", "Vwx", 10));
  const std::string g = en(en(vacio_gen(), 5, slot_gen('1', "Ana", "30")), 6, slot_gen('1', "Bea", "41"));
  const std::string gc = en(en(g, 6, slot_gen('1', "Cora", "52")), 7, slot_gen('1', "Dina", "63"));
  const std::string ocupada = "Posicion ya ocupada!\n";
  const Caso casos[] = {
      {"hashed", kHash, "datos2.dat", h, hc, kMenuHash, kCod, {},
       {"5", "X", "x", "N"}, {"6", "X", "x", "N"},
       "El Cliente ya existe!\n" + mostrado_hash(6, "C", "c") + "Apellido: ",
       "El Cliente ya existe!\n" + mostrado_hash(7, "D", "d") + "Apellido: ", {"E", "e", "S"},
       en(hc, 7, slot_hash('1', "E", "e", 7, -1))},
      {"relative", kRel, "datos.dat", r, rc, kMenuRel, kPos, {},
       {"5", "9", "X", "Y", "N"}, {"6", "9", "X", "Y", "N"},
       ocupada + "Codigo: 9\nApellido: Mno\nNombre: Pqr\nCodigo: ",
       ocupada + "Codigo: 10\nApellido: Stu\nNombre: Vwx\nCodigo: ", {"11", "Yza", "Bcd", "S"},
       en(rc, 7, slot_rel('1', "Yza", "Bcd", 11))},
      {"generic", kGen, "datos3.dat", g, gc, kMenuGen, kPos, {{"datos3.def", kDef}},
       {"5", "Eva", "52", "N"}, {"6", "Eva", "52", "N"},
       ocupada + "Nombre: Cora      \nEdad: 52 \nNombre:", ocupada + "Nombre: Dina      \nEdad: 63 \nNombre:",
       {"Flor", "74", "S"}, en(gc, 7, slot_gen('1', "Flor", "74"))},
  };
  for (const Caso &c : casos) {
    SCOPED_TRACE(c.que);
    DirTemp d;
    escribir_archivo(d / c.archivo, c.antes);
    for (const Archivo &o : c.otros) escribir_archivo(d / o.nombre, o.bytes);
    SesionViva s(c.programa, d.ruta());
    ASSERT_TRUE(s.esperar(c.menu));
    PASO(s, "2", c.prompt);
    for (const auto *mirar : {&c.mirar5, &c.mirar6}) {
      for (const std::string &l : *mirar) ASSERT_TRUE(s.escribir(l));
      ASSERT_TRUE(s.esperar(c.prompt)) << s.tramo();
    }
    escribir_archivo(d / c.archivo, c.cambiado);
    PASO(s, "6", c.visto6);
    EXPECT_TRUE(s.tramo().ends_with(c.visto6)) << s.tramo();
    for (std::size_t i = 1; i < c.mirar6.size(); i++) ASSERT_TRUE(s.escribir(c.mirar6[i]));
    ASSERT_TRUE(s.esperar(c.prompt)) << s.tramo();
    PASO(s, "7", c.visto7);
    EXPECT_TRUE(s.tramo().ends_with(c.visto7)) << s.tramo();
    for (const std::string &l : c.cambiar7) ASSERT_TRUE(s.escribir(l));
    ASSERT_TRUE(s.esperar(c.prompt)) << s.tramo();
    EXPECT_EQ(s.tramo().find("otro programa"), std::string::npos) << s.tramo();
    PASO(s, "-1", c.menu);
    salir(s);
    EXPECT_TRUE(mismos_bytes(leer_archivo(d / c.archivo), c.despues));
  }
}

// Another session's definition of the same byte length as the one loaded
// (Nombre from 5 to 3 and Edad from 3 to 5) is taken up before the next
// operation: the listing splits the slots by the new lengths.
TEST(DatosAlDia, ARedefinitionOfTheSameByteLengthIsTakenUpBeforeTheNextOperation) {
  DirTemp d;
  escribir_archivo(d / "datos3.def", "est\t1\nNombre\t5\nEdad\t3\n");
  escribir_archivo(d / "datos3.dat", en(vacio_gen(1000, 9), 5, "1Ana  30 "));
  SesionViva s(kGen, d.ruta());
  ASSERT_TRUE(s.esperar(kMenuGen));
  escribir_archivo(d / "datos3.def", "est\t1\nNombre\t3\nEdad\t5\n");
  PASO(s, "4", kMenuGen);
  EXPECT_EQ(s.tramo(), linea() + kCargada + kGuardado + linea() + kMenuGen);
  salir(s);
  EXPECT_TRUE(mismo_archivo(d / "datos3.html",
                            "<html><title>Mirt - Lic. Sistemas de Informacion - 60829 Base de Datos</title>\n"
                            "<body><table border=1><tr><td colspan=3><center><b>datos3.dat</b></center></td></tr>\n"
                            "<tr><td><b>Pos#</b></td><td><b>Nombre</b></td><td><b>Edad</b></td></tr>\n"
                            "<tr><td>   5</td><td>Ana</td><td>  30 </td></tr>\n" +
                                kPieHtml));
}

// Two sessions in an entry loop on one data file, which is then replaced by
// hand (a new file renamed over its name). The first confirmation is refused
// as replaced and lets the slots' lock go at once: the second session's is
// refused as replaced too, not as busy; entered again, it works on the new
// file (each program goes on in its loop with it).
TEST(CerrojosPropios, AFileReplacedByHandUnderTwoSessionsLeavesNoLockBehindTheRefusal) {
  SOLO_POSIX();  // a name cannot be renamed over while other programs hold its file open
  struct Caso {
    const char *que;
    const std::string &programa;
    std::string archivo, antes, nuevo, menu, prompt;
    std::vector<Archivo> otros;
    std::vector<std::string> tipear;  // the lines of one entry, up to the question
    std::string pregunta, cambiado;   // the confirmation's question, and its refusal
    std::string despues;              // the new file once the second session entered
  };
  const std::string h = en(nuevo_hash(), 5, slot_hash('1', "A", "a", 5, -1));
  const std::string r = en(vacio_rel(), 5, slot_rel('1', "Abc", "Def", 7));
  const std::string g = en(vacio_gen(), 5, slot_gen('1', "Ana", "30"));
  const Caso casos[] = {
      {"hashed", kHash, "datos2.dat", h, nuevo_hash(), kMenuHash, kCod, {}, {"8", "X", "x"}, kCambiaCliente,
       "datos2.dat fue reemplazado por otro archivo: no se grabo nada, se sigue con el nuevo\n", en(nuevo_hash(), 8, slot_hash('1', "X", "x", 8, -1))},
      {"relative", kRel, "datos.dat", r, vacio_rel(), kMenuRel, kPos, {}, {"8", "9", "X", "x"}, kCambiaPos,
       "datos.dat fue reemplazado por otro archivo: no se grabo nada, se sigue con el nuevo\n", en(vacio_rel(), 8, slot_rel('1', "X", "x", 9))},
      {"generic", kGen, "datos3.dat", g, vacio_gen(), kMenuGen, kPos, {{"datos3.def", kDef}}, {"8", "Eva", "52"},
       kCambiaPos, "grabar(): datos3.dat fue reemplazado por otro archivo: no se grabo nada, se sigue con el nuevo\n",
       en(vacio_gen(), 8, slot_gen('1', "Eva", "52"))},
  };
  for (const Caso &c : casos) {
    SCOPED_TRACE(c.que);
    DirTemp d;
    escribir_archivo(d / c.archivo, c.antes);
    for (const Archivo &o : c.otros) escribir_archivo(d / o.nombre, o.bytes);
    SesionViva a(c.programa, d.ruta()), b(c.programa, d.ruta());
    for (SesionViva *s : {&a, &b}) {
      ASSERT_TRUE(s->esperar(c.menu));
      PASO(*s, "2", c.prompt);
      for (const std::string &l : c.tipear) ASSERT_TRUE(s->escribir(l));
      ASSERT_TRUE(s->esperar(c.pregunta)) << s->tramo();
    }
    escribir_archivo(d / "a_mano", c.nuevo);
    ASSERT_EQ(std::rename((d / "a_mano").c_str(), (d / c.archivo).c_str()), 0);
    for (SesionViva *s : {&a, &b}) {
      PASO(*s, "S", c.prompt);
      EXPECT_EQ(s->tramo(), c.cambiado + c.prompt);
    }
    PASO(b, "-1", c.menu);
    PASO(b, "2", c.prompt);
    for (const std::string &l : c.tipear) ASSERT_TRUE(b.escribir(l));
    ASSERT_TRUE(b.esperar(c.pregunta)) << b.tramo();
    PASO(b, "S", c.prompt);
    EXPECT_EQ(b.tramo(), c.prompt);
    for (SesionViva *s : {&a, &b}) {
      PASO(*s, "-1", c.menu);
      salir(*s);
    }
    EXPECT_TRUE(mismos_bytes(leer_archivo(d / c.archivo), c.despues));
  }
}

// clientes_relativo refused as busy, then finding datos.dat of the wrong
// size: the openings say the size, not "busy", and act on it (the entry loop
// kept with every slot refused, the listing's empty table), as without the
// busy refusal before.
TEST(CerrojosPropios, AfterABusyRefusalAWrongSizeIsReportedAndActedOnAsSuch) {
  DirTemp d;
  escribir_archivo(d / "datos.dat", vacio_rel());
  SesionViva s(kRel, d.ruta());
  ASSERT_TRUE(s.esperar(kElegirRel));
  {
    Cerrojo cerrojo(d / "datos.dat", true);
    PASO(s, "2", kElegirRel);
    EXPECT_EQ(s.tramo(), linea() + kElegirRel);
    PASO(s, "4", kElegirRel);
    EXPECT_EQ(s.tramo(), linea() + kElegirRel);
  }
  escribir_archivo(d / "datos.dat", std::string(999 * 65, '\0'));
  PASO(s, "2", kPos);
  EXPECT_EQ(s.tramo(), linea() + kPos);
  PASO(s, "5", kPos);
  EXPECT_EQ(s.tramo(), kPos);
  PASO(s, "-1", kElegirRel);
  PASO(s, "4", kElegirRel);
  EXPECT_EQ(s.tramo(), linea() + kCabeceraRel + kElegirRel);
  ASSERT_TRUE(s.escribir("99"));
  Resultado r = s.terminar();
  EXPECT_EQ(r.estado, 0);
  const std::string tamanio = "rel_init():Error de tama\xF1o en archivo datos.dat 999 registros vs 1000 registros\n";
  EXPECT_EQ(r.errores, kOcupadoRel + kOcupadoRel + tamanio + tamanio);
  EXPECT_TRUE(mismo_archivo(d / "datos.dat", std::string(999 * 65, '\0')));
}

#ifndef _WIN32
// An import whose file another program locks after the import began: the
// row that finds the lock stops the import there, with its line and status
// 2, the rows before it stored; the later rows do not each wait for the lock.
// (Locked before it began, it is refused whole.)
// The import is stopped (SIGSTOP) once its first rows are in the file, the
// lock taken while the import holds none, and the import let go on.
TEST(CerrojosPropios, AnImportStopsAtTheRowThatFindsTheFileLockedMeanwhile) {
#ifdef EMULADOR
  GTEST_SKIP() << "the shell that starts the import is a program of the host, not of the emulated machine";
#endif
  if (std::getenv("REGISTROS_ENVOLTORIO") != nullptr) GTEST_SKIP() << "a wrapper would stand between the test and the import";
  constexpr int kFilas = 100000, kRanuras = 50;
  struct Caso {
    std::string archivo, cabecera, antes;
    std::vector<Archivo> otros;
    std::string (*fila)(int i);     // the CSV row i (from 0)
    std::string (*ranura)(int i);   // the slot image row i stores at slot i % kRanuras (+1 in datos2.dat)
  };
  const Caso casos[] = {
      {"datos2.dat", "codigo,apellido,nombre", nuevo_hash(), {},
       [](int i) { return std::to_string(i % kRanuras + 1) + ",Ape" + std::to_string(i) + ",Nom"; },
       [](int i) { return slot_hash('1', "Ape" + std::to_string(i), "Nom", i % kRanuras + 1, -1); }},
      {"datos.dat", "ranura,codigo,apellido,nombre", vacio_rel(), {},
       [](int i) { return std::to_string(i % kRanuras + 1) + ",7,Ape" + std::to_string(i) + ",Nom"; },
       [](int i) { return slot_rel('1', "Ape" + std::to_string(i), "Nom", 7); }},
      {"datos3.dat", "ranura,Nombre,Edad", vacio_gen(), {{"datos3.def", kDef}},
       [](int i) { return std::to_string(i % kRanuras + 1) + ",N" + std::to_string(i) + ",30"; },
       [](int i) { return slot_gen('1', "N" + std::to_string(i), "30"); }},
  };
  for (const Caso &c : casos) {
    SCOPED_TRACE(c.archivo);
    DirTemp d;
    std::string csv = c.cabecera + "\n";
    for (int i = 0; i < kFilas; i++) csv += c.fila(i) + "\n";
    escribir_archivo(d / "e.csv", csv);
    escribir_archivo(d / c.archivo, c.antes);
    for (const Archivo &o : c.otros) escribir_archivo(d / o.nombre, o.bytes);
    {
      // Locked before the import began: refused whole, before its first row.
      Cerrojo antes(d / c.archivo, false);
      Opciones op;
      op.argumentos = {"importar", c.archivo, "e.csv"};
      Resultado r = ejecutar(REGISTROS, d.ruta(), "", op);
      EXPECT_EQ(r.errores, c.archivo + ": esta en uso por otro programa\n");
      EXPECT_EQ(r.estado, 2);
      EXPECT_TRUE(mismo_archivo(d / c.archivo, c.antes));
    }
    SesionViva s(REGISTROS, d.ruta(), {"/bin/sh", "-c", "exec \"$0\" importar " + c.archivo + " e.csv"});
    bool empezado = false;
    for (int i = 0; i < 20000 && !empezado; i++) {
      empezado = leer_archivo(d / c.archivo) != c.antes;
      if (!empezado) usleep(500);
    }
    ASSERT_TRUE(empezado) << "the import wrote nothing";
    // The import holds the slots for a batch of rows at a time and lets a
    // session that says it waits for them (a shared lock on the byte after the
    // operation's) in between two batches: stopped there, it holds nothing.
    std::unique_ptr<Cerrojo> cerrojo;
    Cerrojo espera(d / c.archivo, false, 0x7fffff0000000002LL, 1);
    for (int intento = 0; intento < 1000 && cerrojo == nullptr; intento++) {
      s.senal(SIGSTOP);
      try {
        cerrojo = std::make_unique<Cerrojo>(d / c.archivo, false);
      } catch (const std::runtime_error &) {
        s.senal(SIGCONT);  // stopped inside a row's lock: try again
        usleep(100);
      }
    }
    ASSERT_NE(cerrojo, nullptr) << "the file could not be locked";
    const std::string parado = leer_archivo(d / c.archivo);
    s.senal(SIGCONT);
    Resultado r = s.terminar(20);
    EXPECT_EQ(r.estado, 2);
    EXPECT_EQ(r.salida, "");
    // One line, of a row the import had not reached when it was stopped.
    const std::string prefijo = "e.csv: linea ", sufijo = ": " + c.archivo + " esta en uso por otro programa\n";
    ASSERT_TRUE(r.errores.starts_with(prefijo) && r.errores.ends_with(sufijo)) << r.errores.substr(0, 300);
    const int linea_csv = std::atoi(r.errores.c_str() + prefijo.size());
    EXPECT_EQ(r.errores, prefijo + std::to_string(linea_csv) + sufijo);
    ASSERT_GE(linea_csv, 2);
    ASSERT_LE(linea_csv, kFilas + 1);
    // The rows before that line stored, as they were when the import stopped.
    std::string esperado = c.antes;
    for (int i = 0; i < linea_csv - 2; i++) esperado = en(esperado, static_cast<std::size_t>(i % kRanuras + 1), c.ranura(i));
    EXPECT_TRUE(mismos_bytes(parado, esperado));
    EXPECT_TRUE(mismo_archivo(d / c.archivo, esperado));
  }
}
#endif

// A lock another session holds on the whole file and lets go within the
// bounded wait is waited for: the listing started meanwhile runs as usual.
TEST(CerrojosPropios, ALockLetGoWithinTheWaitIsWaitedForNotTakenAsAFailure) {
  DirTemp d;
  escribir_archivo(d / "datos2.dat", en(nuevo_hash(), 5, slot_hash('1', "A", "a", 5, -1)));
  auto cerrojo = std::make_unique<Cerrojo>(d / "datos2.dat", true);
  std::thread soltar([&cerrojo] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    cerrojo.reset();
  });
  Resultado r = ejecutar(kHash, d.ruta(), "4\n99\n");
  soltar.join();
  EXPECT_EQ(r.estado, 0);
  EXPECT_EQ(r.salida, op_hash(kCabeceraHash + fila_hash(5, 5, "A", "a", -1)) + kMenuHash);
}

#ifdef SIN_STATX
// A kernel without statx (every call fails with ENOSYS): each program and
// the tool work as on any other kernel, through the older call, the program
// having asked statx first.
TEST(SinStatx, EveryOpeningWorksInEveryProgramAndTheTool) {
#ifdef REGISTROS_ESTATICO
  GTEST_SKIP() << "a statically linked program takes no preloaded library";
#endif
  if (std::getenv("REGISTROS_ENVOLTORIO") != nullptr) GTEST_SKIP() << "a wrapper would take the preloaded library too";
  // Under qemu-user the host's loader would refuse the guest's library: the
  // preload is set in the guest's environment alone.
#ifdef EMULADOR
  const std::string kPrecarga = "QEMU_SET_ENV=LD_PRELOAD=";
#else
  const std::string kPrecarga = "LD_PRELOAD=";
#endif
  struct Caso {
    const char *que;
    std::string programa;
    std::vector<std::string> argumentos;
    std::vector<std::pair<std::string, std::string>> antes;
    std::string guion;
  };
  const std::string csv = "codigo,apellido,nombre\r\n5,Perez,Juan\r\n1014,Gomez,Ana\r\n";
  const Caso casos[] = {
      {"relative", kRel, {}, {{"datos.dat", vacio_rel()}}, "2\n7\n9\nG\ng\nS\n-1\n3\n7\nS\n-1\n4\n1\nS\n99\n"},
      {"hashed", kHash, {}, {{"datos2.dat", nuevo_hash()}},
       "2\n5\nA\na\nS\n1014\nB\nb\nS\n-1\n3\n5\nS\n-1\n4\n5\n1\nS\n99\n"},
      {"generic", kGen, {}, {{"datos3.def", kDef}, {"datos3.dat", vacio_gen()}},
       "2\n7\nEva\n52\nS\n-1\n3\n7\nS\n-1\n4\n99\n"},
      {"generic definition", kGen, {}, {}, "1\nS\nNombre\n10\n-1\n2\n3\nAna\nS\n-1\n99\n"},
      {"tool import", REGISTROS, {"importar", "datos2.dat", "e.csv", "--crear"}, {{"e.csv", csv}}, ""},
      {"tool analysis", REGISTROS, {"analizar"}, {{"datos2.dat", nuevo_hash()}, {"datos.dat", vacio_rel()}}, ""},
      {"tool export", REGISTROS, {"exportar", "datos.dat", "-o", "s.csv"}, {{"datos.dat", vacio_rel()}}, ""},
      {"tool map", REGISTROS, {"mapa"}, {{"datos2.dat", nuevo_hash()}}, ""},
  };
  for (const Caso &c : casos) {
    SCOPED_TRACE(c.que);
    DirTemp con, sin, marcas;
    for (const DirTemp *d : {&con, &sin})
      for (const auto &[nombre, bytes] : c.antes) escribir_archivo(*d / nombre, bytes);
    Opciones op;
    op.argumentos = c.argumentos;
    Resultado esperado = ejecutar(c.programa, con.ruta(), c.guion, op);
    op.entorno = {kPrecarga + SIN_STATX, "SIN_STATX_MARCA=" + (marcas / "statx"),
                  "ASAN_OPTIONS=verify_asan_link_order=0"};
    Resultado r = ejecutar(c.programa, sin.ruta(), c.guion, op);
    EXPECT_FALSE(leer_archivo(marcas / "statx").empty()) << "statx was never asked";
    EXPECT_EQ(r.estado, esperado.estado);
    EXPECT_EQ(r.salida, esperado.salida);
    EXPECT_EQ(r.errores, esperado.errores);
    EXPECT_EQ(esperado.estado, 0) << esperado.errores;
    const std::vector<std::string> nombres = nombres_en(con.ruta());
    EXPECT_EQ(nombres_en(sin.ruta()), nombres);
    // The map names its folder: each run's own, seen as one name.
    auto sin_carpeta = [](std::string bytes, const std::string &carpeta) {
      const std::string nombre = std::filesystem::path(carpeta).filename().string();
      for (const std::string &t : {carpeta, nombre})
        for (std::size_t i; (i = bytes.find(t)) != std::string::npos;) bytes.replace(i, t.size(), "CARPETA");
      return bytes;
    };
    for (const std::string &n : nombres)
      EXPECT_TRUE(sin_carpeta(leer_archivo(sin / n), sin.ruta()) == sin_carpeta(leer_archivo(con / n), con.ruta())) << n;
  }
}
#endif

}  // namespace
