// Two sessions on one folder: each program is driven prompt by prompt while
// another works on the same file, and every interleaving must end with every
// confirmed record present and reachable, or with the busy line and nothing
// written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ayuda.h"
#include "imagenes.h"
#include "pantallas.h"
#include "sesion.h"

using namespace ayuda;
using namespace ayuda::pantallas;

namespace {

// Types each line and waits for the text that must follow it; the first
// failure stops the test with what came instead.
#define PASO(sesion, linea, espera)                                                   \
  do {                                                                                \
    ASSERT_TRUE((sesion).escribir(linea));                                            \
    ASSERT_TRUE((sesion).esperar(espera)) << "after \"" << (linea) << "\" came:\n" << (sesion).tramo(); \
  } while (0)

// One record typed at the editing prompt: the key, the fields, the answer to
// the question; the session is then back at its prompt. `tras_clave` is what
// the key must bring (an occupied slot shows its record first).
void cliente_hash(SesionViva &s, const std::string &cod, const std::string &ape, const std::string &nom,
                  const std::string &respuesta, const std::string &tras_clave = "Apellido: ") {
  PASO(s, cod, tras_clave);
  PASO(s, ape, "Nombre: ");
  PASO(s, nom, kCambiaCliente);
  PASO(s, respuesta, kCod);
}

void cliente_rel(SesionViva &s, const std::string &pos, const std::string &cod, const std::string &ape,
                 const std::string &nom, const std::string &respuesta, const std::string &tras_clave = "Codigo: ") {
  PASO(s, pos, tras_clave);
  PASO(s, cod, "Apellido: ");
  PASO(s, ape, "Nombre: ");
  PASO(s, nom, kCambiaPos);
  PASO(s, respuesta, kPos);
}

void registro_gen(SesionViva &s, const std::string &pos, const std::string &nombre, const std::string &edad,
                  const std::string &respuesta, const std::string &tras_clave = "Nombre:") {
  PASO(s, pos, tras_clave);
  PASO(s, nombre, "Edad:");
  PASO(s, edad, kCambiaPos);
  PASO(s, respuesta, kPos);
}

// A choice of clientes_hash refused with the busy line, back at the menu.
void rechazada_hash(SesionViva &s, const std::string &eleccion) {
  PASO(s, eleccion, kMenuHash);
  EXPECT_EQ(s.tramo(), linea() + kOcupadoHash + linea() + kMenuHash);
}

struct Archivo {
  std::string nombre, bytes;
};

// Ends a session at its menu and checks it ended cleanly.
void salir(SesionViva &s, const std::string &errores = "") {
  ASSERT_TRUE(s.escribir("99"));
  Resultado r = s.terminar();
  EXPECT_EQ(r.estado, 0);
  EXPECT_EQ(r.errores, errores);
}

// ------------------------------------------------------------ clientes_hash

// Two sessions of clientes_hash at their menus, on a file holding customers
// 5 and 6 at home.
struct SesionesHash : testing::Test {
  DirTemp d;
  const std::string antes = en(en(nuevo_hash(), 5, slot_hash('1', "A", "a", 5, -1)), 6, slot_hash('1', "B", "b", 6, -1));
  SesionViva a{kHash, d.ruta()}, b{kHash, d.ruta()};
  // The programs open the file only for an operation: it may come after them.
  void SetUp() override {
    escribir_archivo(d / "datos2.dat", antes);
    ASSERT_TRUE(a.esperar(kMenuHash));
    ASSERT_TRUE(b.esperar(kMenuHash));
  }
};

// A looks at customer 5 and leaves it; B tries to add a synonym of 6 and a
// listing while A is still in its entry loop; A then changes 6. The change
// must keep what the file holds, and B's synonym, entered once A is gone,
// must hang from 6.
TEST_F(SesionesHash, LookThenChangeWhileAnotherAppends) {
  PASO(a, "2", kCod);
  ASSERT_NO_FATAL_FAILURE(cliente_hash(a, "5", "X", "x", "N", "El Cliente ya existe!\n" + mostrado_hash(5, "A", "a") + "Apellido: "));

  ASSERT_NO_FATAL_FAILURE(rechazada_hash(b, "2"));
  ASSERT_NO_FATAL_FAILURE(rechazada_hash(b, "4"));
  EXPECT_TRUE(mismo_archivo(d / "datos2.dat", antes));

  ASSERT_NO_FATAL_FAILURE(cliente_hash(a, "6", "C", "c", "S"));
  PASO(a, "-1", kMenuHash);

  PASO(b, "2", kCod);
  ASSERT_NO_FATAL_FAILURE(cliente_hash(b, "1015", "D", "d", "S"));
  PASO(b, "-1", kMenuHash);
  PASO(b, "4", kMenuHash);
  EXPECT_EQ(b.tramo(), linea() + kCabeceraHash + fila_hash(5, 5, "A", "a", -1) + fila_hash(6, 6, "C", "c", 1009) +
                           fila_hash(1009, 1015, "D", "d", -1) + linea() + kMenuHash);
  salir(a);
  salir(b);
  std::string despues = en(antes, 6, slot_hash('1', "C", "c", 6, 1009));
  EXPECT_TRUE(mismo_archivo(d / "datos2.dat", en(despues, 1009, slot_hash('1', "D", "d", 1015, -1))));
}

// Two sessions enter synonyms of one home slot: the second is refused while
// the first is typing, and once it is gone appends after it, so the chain
// holds both.
TEST_F(SesionesHash, TwoAppendsToOneHomeSlot) {
  PASO(a, "2", kCod);
  PASO(a, "1014", "Apellido: ");
  PASO(a, "B", "Nombre: ");
  PASO(a, "b", kCambiaCliente);
  ASSERT_NO_FATAL_FAILURE(rechazada_hash(b, "2"));
  PASO(a, "S", kCod);
  ASSERT_NO_FATAL_FAILURE(rechazada_hash(b, "3"));  // nor may it delete meanwhile
  PASO(a, "-1", kMenuHash);
  PASO(b, "2", kCod);
  ASSERT_NO_FATAL_FAILURE(cliente_hash(b, "2023", "C", "c", "S"));
  PASO(b, "-1", kMenuHash);
  salir(a);
  salir(b);
  std::string despues = en(antes, 5, slot_hash('1', "A", "a", 5, 1009));
  despues = en(despues, 1009, slot_hash('1', "B", "b", 1014, 1010));
  EXPECT_TRUE(mismo_archivo(d / "datos2.dat", en(despues, 1010, slot_hash('1', "C", "c", 2023, -1))));
}

// A reorganisation asked for while another session is entering is refused
// and writes no copy; asked for again afterwards, the copy holds the entry.
TEST_F(SesionesHash, ReorganisationAgainstAnEntry) {
  PASO(a, "2", kCod);
  ASSERT_NO_FATAL_FAILURE(rechazada_hash(b, "5"));
  EXPECT_EQ(nombres_en(d.ruta()), std::vector<std::string>{"datos2.dat"});
  ASSERT_NO_FATAL_FAILURE(cliente_hash(a, "1014", "B", "b", "S"));
  PASO(a, "-1", kMenuHash);
  PASO(b, "5", kMenuHash);
  EXPECT_EQ(b.tramo(), linea() + kReorganizado + linea() + kMenuHash);
  salir(a);
  salir(b);
  const std::string esperado =
      en(en(antes, 5, slot_hash('1', "A", "a", 5, 1009)), 1009, slot_hash('1', "B", "b", 1014, -1));
  EXPECT_TRUE(mismo_archivo(d / "datos2.dat", esperado));
  EXPECT_TRUE(mismo_archivo(d / "datos.tmp", esperado));
}

// ------------------------------------------------------------ slot files

// A looks at slot 5 and leaves it; B is refused while A is in its entry
// loop; A fills slot 6; B, entering after A, is told the slot is taken.
TEST(Sesiones, RelativeOccupiedSlotIsToldAcrossSessions) {
  DirTemp d;
  escribir_archivo(d / "datos.dat", vacio_rel());
  SesionViva a(kRel, d.ruta()), b(kRel, d.ruta());
  ASSERT_TRUE(a.esperar(kMenuRel));
  ASSERT_TRUE(b.esperar(kMenuRel));
  PASO(a, "2", kPos);
  ASSERT_NO_FATAL_FAILURE(cliente_rel(a, "5", "7", "X", "Y", "N"));
  // A refused opening leaves clientes_relativo at its slot prompt with no
  // file: each slot asked for is asked again, and nothing is written.
  PASO(b, "2", kPos);
  EXPECT_EQ(b.tramo(), linea() + kPos);
  PASO(b, "6", kPos);
  EXPECT_EQ(b.tramo(), kPos);
  PASO(b, "-1", kMenuRel);
  EXPECT_EQ(b.errores(), kOcupadoRel);
  EXPECT_TRUE(mismo_archivo(d / "datos.dat", vacio_rel()));

  ASSERT_NO_FATAL_FAILURE(cliente_rel(a, "6", "8", "Abc", "Def", "S"));
  PASO(a, "-1", kMenuRel);

  PASO(b, "2", kPos);
  PASO(b, "6", "Posicion ya ocupada!\nCodigo: 8\nApellido: Abc\nNombre: Def\nCodigo: ");
  EXPECT_EQ(b.tramo(), "Posicion ya ocupada!\nCodigo: 8\nApellido: Abc\nNombre: Def\nCodigo: ");
  PASO(b, "9", "Apellido: ");
  PASO(b, "Ghi", "Nombre: ");
  PASO(b, "Jkl", kCambiaPos);
  PASO(b, "S", kPos);
  PASO(b, "-1", kMenuRel);
  salir(a);
  salir(b, kOcupadoRel);
  EXPECT_TRUE(mismo_archivo(d / "datos.dat", en(vacio_rel(), 6, slot_rel('1', "Ghi", "Jkl", 9))));
}

TEST(Sesiones, GenericOccupiedSlotIsToldAcrossSessions) {
  DirTemp d;
  escribir_archivo(d / "datos3.def", kDef);
  escribir_archivo(d / "datos3.dat", vacio_gen());
  SesionViva a(kGen, d.ruta()), b(kGen, d.ruta());
  ASSERT_TRUE(a.esperar(kMenuGen));
  ASSERT_TRUE(b.esperar(kMenuGen));
  PASO(a, "2", kPos);
  ASSERT_NO_FATAL_FAILURE(registro_gen(a, "5", "Ana", "30", "N"));
  for (const char *eleccion : {"2", "3", "4"}) {
    const std::string funcion = eleccion[0] == '2' ? "ingresar" : eleccion[0] == '3' ? "borrar" : "listar";
    PASO(b, eleccion, kMenuGen);
    EXPECT_EQ(b.tramo(), linea() + funcion + "(): datos3.dat esta en uso por otro programa\n" + linea() + kMenuGen);
  }
  EXPECT_EQ(nombres_en(d.ruta()), (std::vector<std::string>{"datos3.dat", "datos3.def"}));
  ASSERT_NO_FATAL_FAILURE(registro_gen(a, "6", "Bea", "41", "S"));
  PASO(a, "-1", kMenuGen);
  PASO(b, "2", kPos);
  PASO(b, "6", "Posicion ya ocupada!\nNombre: Bea       \nEdad: 41 \nNombre:");
  EXPECT_EQ(b.tramo(), "Posicion ya ocupada!\nNombre: Bea       \nEdad: 41 \nNombre:");
  PASO(b, "Eva", "Edad:");
  PASO(b, "52", kCambiaPos);
  PASO(b, "S", kPos);
  PASO(b, "-1", kMenuGen);
  salir(a);
  salir(b);
  EXPECT_TRUE(mismo_archivo(d / "datos3.dat", en(vacio_gen(), 6, slot_gen('1', "Eva", "52"))));
}

// B redefines the layout while A is in its entry loop: B is refused and
// nothing changes. Once A is gone B redefines, and A's next entry loads the
// new layout before it writes a record.
TEST(Sesiones, GenericRedefinitionAgainstAnEntry) {
  DirTemp d;
  const std::string datos = en(vacio_gen(), 3, slot_gen('1', "Ana", "30"));
  escribir_archivo(d / "datos3.def", kDef);
  escribir_archivo(d / "datos3.dat", datos);
  SesionViva a(kGen, d.ruta()), b(kGen, d.ruta());
  ASSERT_TRUE(a.esperar(kMenuGen));
  ASSERT_TRUE(b.esperar(kMenuGen));
  PASO(a, "2", kPos);
  PASO(b, "1", kGeneraGen);
  // The busy file may be found when the dialogue begins or when it ends;
  // either way B is back at its menu with nothing written.
  ASSERT_TRUE(b.escribir("S"));
  if (b.esperar(kCampo, 2)) {
    PASO(b, "Ciudad", kLongitud);
    PASO(b, "5", kCampo);
    PASO(b, "-1", kMenuGen);
  } else {
    ASSERT_TRUE(b.esperar(kMenuGen)) << b.tramo();
  }
  const std::string ocupado_def = "definir(): datos3.def esta en uso por otro programa\n";
  const std::string ocupado_dat = "definir(): datos3.dat esta en uso por otro programa\n";
  const std::string fin = b.tramo().substr(0, b.tramo().size() - kMenuGen.size());
  EXPECT_TRUE(fin.ends_with(ocupado_def + linea()) || fin.ends_with(ocupado_dat + linea())) << fin;
  EXPECT_EQ(fin.find(kCargada), std::string::npos) << fin;
  EXPECT_TRUE(mismo_archivo(d / "datos3.def", kDef));
  EXPECT_TRUE(mismo_archivo(d / "datos3.dat", datos));
  EXPECT_EQ(nombres_en(d.ruta()), (std::vector<std::string>{"datos3.dat", "datos3.def"}));

  ASSERT_NO_FATAL_FAILURE(registro_gen(a, "5", "Bea", "41", "S"));
  PASO(a, "-1", kMenuGen);

  PASO(b, "1", kGeneraGen);
  PASO(b, "S", kCampo);
  PASO(b, "Ciudad", kLongitud);
  PASO(b, "5", kCampo);
  PASO(b, "-1", kMenuGen);
  EXPECT_EQ(b.tramo(), kCargada + linea() + kMenuGen);
  EXPECT_TRUE(mismo_archivo(d / "datos3.def", "est\t1\nCiudad\t5\n"));
  EXPECT_TRUE(mismo_archivo(d / "datos3.dat", vacio_gen(1000, 6)));

  PASO(a, "2", kPos);
  EXPECT_EQ(a.tramo(), linea() + kCargada + kPos);
  PASO(a, "7", "Ciudad:");
  PASO(a, "Lima", kCambiaPos);
  PASO(a, "S", kPos);
  PASO(a, "-1", kMenuGen);
  salir(a);
  salir(b);
  EXPECT_TRUE(mismo_archivo(d / "datos3.dat", en(vacio_gen(1000, 6), 7, "1Lima ")));
}

// A session looks at one slot and then asks for the next while the file
// changes under it, the way a writer that takes no lock would change it: the
// next slot must come from the file, not from bytes read with the first.
TEST(Sesiones, EachSlotIsReadFromTheFileWhenAskedFor) {
  SOLO_POSIX();  // the other writer would be kept out by the locks Windows enforces
  struct Caso {
    const char *que;
    const std::string &programa;
    std::string archivo, antes, cambiado;  // the file before, and as the other writer leaves it
    std::vector<Archivo> otros;
    std::string menu, eleccion, prompt;
    std::vector<std::string> mirar;  // the lines that look at the first slot and leave it
    std::string tras_mirar, pedir, visto;
    std::vector<std::string> cambiar;  // the lines that change the second slot
    std::string despues;
  };
  const std::string h = en(en(nuevo_hash(), 5, slot_hash('1', "A", "a", 5, -1)), 6, slot_hash('1', "B", "b", 6, -1));
  const std::string hc = en(en(h, 6, slot_hash('1', "B", "b", 6, 1009)), 1009, slot_hash('1', "D", "d", 1015, -1));
  const std::string r = en(vacio_rel(), 5, slot_rel('1', "Abc", "Def", 7));
  const std::string g = en(vacio_gen(), 5, slot_gen('1', "Ana", "30"));
  const Caso casos[] = {
      {.que = "hashed: a synonym appended and linked from 6",
       .programa = kHash,
       .archivo = "datos2.dat",
       .antes = h,
       .cambiado = hc,
       .otros = {},
       .menu = kMenuHash,
       .eleccion = "2",
       .prompt = kCod,
       .mirar = {"5", "X", "x", "N"},
       .tras_mirar = kCod,
       .pedir = "6",
       .visto = "El Cliente ya existe!\n" + mostrado_hash(6, "B", "b") + "Apellido: ",
       .cambiar = {"C", "c", "S"},
       .despues = en(hc, 6, slot_hash('1', "C", "c", 6, 1009))},
      {.que = "relative: slot 6 filled",
       .programa = kRel,
       .archivo = "datos.dat",
       .antes = r,
       .cambiado = en(r, 6, slot_rel('1', "Ghi", "Jkl", 8)),
       .otros = {},
       .menu = kMenuRel,
       .eleccion = "2",
       .prompt = kPos,
       .mirar = {"5", "9", "X", "Y", "N"},
       .tras_mirar = kPos,
       .pedir = "6",
       .visto = "Posicion ya ocupada!\nCodigo: 8\nApellido: Ghi\nNombre: Jkl\nCodigo: ",
       .cambiar = {"10", "Mno", "Pqr", "S"},
       .despues = en(r, 6, slot_rel('1', "Mno", "Pqr", 10))},
      {.que = "generic: slot 6 filled",
       .programa = kGen,
       .archivo = "datos3.dat",
       .antes = g,
       .cambiado = en(g, 6, slot_gen('1', "Bea", "41")),
       .otros = {{"datos3.def", kDef}},
       .menu = kMenuGen,
       .eleccion = "2",
       .prompt = kPos,
       .mirar = {"5", "Eva", "52", "N"},
       .tras_mirar = kPos,
       .pedir = "6",
       .visto = "Posicion ya ocupada!\nNombre: Bea       \nEdad: 41 \nNombre:",
       .cambiar = {"Flor", "63", "S"},
       .despues = en(g, 6, slot_gen('1', "Flor", "63"))},
  };
  for (const Caso &c : casos) {
    DirTemp d;
    escribir_archivo(d / c.archivo, c.antes);
    for (const Archivo &o : c.otros) escribir_archivo(d / o.nombre, o.bytes);
    SesionViva s(c.programa, d.ruta());
    ASSERT_TRUE(s.esperar(c.menu)) << c.que;
    PASO(s, c.eleccion, c.prompt);
    for (const std::string &l : c.mirar) ASSERT_TRUE(s.escribir(l)) << c.que;
    ASSERT_TRUE(s.esperar(c.tras_mirar)) << c.que << ": " << s.tramo();
    escribir_archivo(d / c.archivo, c.cambiado);
    PASO(s, c.pedir, c.visto);
    EXPECT_TRUE(s.tramo().ends_with(c.visto)) << c.que;
    for (const std::string &l : c.cambiar) ASSERT_TRUE(s.escribir(l)) << c.que;
    PASO(s, "-1", c.menu);
    salir(s);
    EXPECT_TRUE(mismo_archivo(d / c.archivo, c.despues)) << c.que;
  }
}

#ifndef _WIN32
// ------------------------------------------------------------ two listings

// (POSIX: the lock table of /proc shows when the first listing holds its lock.)
// A listing far longer than the pipe stops in its write while the test does
// not read it, with its file open. Another listing must then run whole, and
// an entry be refused; the first listing, read at last, is whole too.
TEST(Sesiones, TwoListingsAtOnceBothSucceed) {
  struct Caso {
    const char *que;
    const std::string &programa;
    std::string archivo, bytes, listado, menu;
    std::string guion_otro, salida_otro, errores_otro;
  };
  std::string hash = nuevo_hash(), filas_hash = kCabeceraHash;
  std::string rel = vacio_rel(), filas_rel = kCabeceraRel;
  for (int i = 0; i < 1000; i++) {
    const std::string ape = "Ape" + std::to_string(i), nom = "Nom" + std::to_string(i);
    hash = en(hash, static_cast<std::size_t>(i), slot_hash('1', ape, nom, i, -1));
    filas_hash += fila_hash(i, i, ape, nom, -1);
    rel = en(rel, static_cast<std::size_t>(i), slot_rel('1', ape, nom, i + 1));
    filas_rel += fila_rel(i, i + 1, ape, nom);
  }
  const Caso casos[] = {
      {.que = "hashed",
       .programa = kHash,
       .archivo = "datos2.dat",
       .bytes = hash,
       .listado = linea() + filas_hash + linea() + kMenuHash,
       .menu = kMenuHash,
       .guion_otro = "4\n2\n99\n",
       .salida_otro = op_hash(filas_hash) + op_hash(kOcupadoHash) + kMenuHash,
       .errores_otro = ""},
      {.que = "relative",
       .programa = kRel,
       .archivo = "datos.dat",
       .bytes = rel,
       .listado = linea() + filas_rel + kElegirRel,
       .menu = kMenuRel,
       .guion_otro = "4\n2\n-1\n99\n",
       .salida_otro = kElegirRel + linea() + filas_rel + kElegirRel + linea() + kPos + kElegirRel + linea(),
       .errores_otro = kOcupadoRel},
  };
  for (const Caso &c : casos) {
    DirTemp d;
    escribir_archivo(d / c.archivo, c.bytes);
    SesionViva a(c.programa, d.ruta());
    ASSERT_TRUE(a.esperar(c.menu)) << c.que;
    ASSERT_TRUE(a.escribir("4"));
    ASSERT_TRUE(bloqueado(d / c.archivo)) << c.que << ": the listing took no lock";
    Resultado otro = ejecutar(c.programa, d.ruta(), c.guion_otro);
    EXPECT_TRUE(mismos_bytes(otro.salida, c.salida_otro)) << c.que;
    EXPECT_EQ(otro.errores, c.errores_otro) << c.que;
    EXPECT_EQ(otro.estado, 0) << c.que;
    ASSERT_TRUE(a.esperar(c.menu)) << c.que << ": " << a.tramo().substr(0, 300);
    EXPECT_TRUE(mismos_bytes(a.tramo(), c.listado)) << c.que;
    salir(a);
    EXPECT_TRUE(mismo_archivo(d / c.archivo, c.bytes)) << c.que;
  }
}
#endif

}  // namespace
