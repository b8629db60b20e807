// Two sessions on one folder: each program is driven prompt by prompt while
// another works on the same file. No session holds a lock while it waits for
// its user: every interleaving must end with every confirmed record present
// and reachable, and a confirmation that rested on what another session
// changed meanwhile refused with its line, nothing written.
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

// The lines of a confirmation refused because another session changed what
// it rested on; nothing was written.
std::string cambiado_cliente(int cod) {
  return "El Cliente " + std::to_string(cod) + " fue cambiado por otro programa: no se grabo nada\n";
}
std::string cambiada_pos(int pos) {
  return "La Posicion " + std::to_string(pos) + " fue cambiada por otro programa: no se grabo nada\n";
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

// Each prompt of an entry and of a deletion at which A may wait, as the lines
// that bring A there and the lines that end its work from there.
struct Espera {
  const char *donde;
  std::vector<std::string> hasta;  // from the menu, waiting for the last prompt
  std::vector<std::pair<std::string, std::string>> resto;  // each line and what follows it
};

// While A waits at any prompt of its entry of 1014 (a synonym of 5), B enters
// 2023, a synonym of the chain A walks, deletes 6 and lists: B's operations
// all run and are stored, and A's entry, confirmed last, is appended behind
// B's (its chain only grew meanwhile).
TEST(SesionesHashEsperas, AnotherSessionWorksWhileOneWaitsAtEachPrompt) {
  const std::string antes = en(en(nuevo_hash(), 5, slot_hash('1', "A", "a", 5, -1)), 6, slot_hash('1', "B", "b", 6, -1));
  const Espera esperas[] = {
      {"the code prompt", {"2"}, {{"1014", "Apellido: "}, {"B", "Nombre: "}, {"b", kCambiaCliente}, {"S", kCod}}},
      {"the surname prompt", {"2", "1014"}, {{"B", "Nombre: "}, {"b", kCambiaCliente}, {"S", kCod}}},
      {"the question", {"2", "1014", "B", "b"}, {{"S", kCod}}},
  };
  for (const Espera &e : esperas) {
    DirTemp d;
    escribir_archivo(d / "datos2.dat", antes);
    SesionViva a(kHash, d.ruta()), b(kHash, d.ruta());
    ASSERT_TRUE(a.esperar(kMenuHash));
    ASSERT_TRUE(b.esperar(kMenuHash));
    for (const std::string &l : e.hasta) ASSERT_TRUE(a.escribir(l));
    ASSERT_TRUE(a.esperar(e.hasta.size() == 4 ? kCambiaCliente : e.hasta.size() == 2 ? "Apellido: " : kCod)) << e.donde;
    PASO(b, "2", kCod);
    ASSERT_NO_FATAL_FAILURE(cliente_hash(b, "2023", "C", "c", "S"));
    PASO(b, "-1", kMenuHash);
    PASO(b, "3", kCod);
    PASO(b, "6", kBorraCliente);
    PASO(b, "S", kCod);
    PASO(b, "-1", kMenuHash);
    PASO(b, "4", kMenuHash);
    EXPECT_EQ(b.tramo(), linea() + kCabeceraHash + fila_hash(5, 5, "A", "a", 1009) + fila_hash(1009, 2023, "C", "c", -1) +
                             linea() + kMenuHash)
        << e.donde;
    for (const auto &[linea_a, sigue] : e.resto) PASO(a, linea_a, sigue);
    EXPECT_EQ(a.tramo().find("fue cambiado"), std::string::npos) << e.donde;
    PASO(a, "-1", kMenuHash);
    salir(a);
    salir(b);
    std::string despues = en(antes, 5, slot_hash('1', "A", "a", 5, 1009));
    despues = en(despues, 6, slot_hash('0', "B", "b", 6, -1));
    despues = en(despues, 1009, slot_hash('1', "C", "c", 2023, 1010));
    EXPECT_TRUE(mismos_bytes(leer_archivo(d / "datos2.dat"), en(despues, 1010, slot_hash('1', "B", "b", 1014, -1)), 69))
        << e.donde;
  }
}

// A waits at the question of a deletion of 5 while B enters 7, changes 6 and
// lists; A's deletion then goes through, and B's work stays.
TEST_F(SesionesHash, ADeletionWaitsWhileAnotherEntersAndChanges) {
  PASO(a, "3", kCod);
  PASO(a, "5", kBorraCliente);
  PASO(b, "2", kCod);
  ASSERT_NO_FATAL_FAILURE(cliente_hash(b, "7", "G", "g", "S"));
  ASSERT_NO_FATAL_FAILURE(cliente_hash(b, "6", "H", "h", "S", "El Cliente ya existe!\n" + mostrado_hash(6, "B", "b") + "Apellido: "));
  PASO(b, "-1", kMenuHash);
  PASO(a, "S", kCod);
  EXPECT_EQ(a.tramo(), kCod);
  PASO(a, "-1", kMenuHash);
  salir(a);
  salir(b);
  std::string despues = en(antes, 5, slot_hash('0', "A", "a", 5, -1));
  despues = en(despues, 6, slot_hash('1', "H", "h", 6, -1));
  EXPECT_TRUE(mismos_bytes(leer_archivo(d / "datos2.dat"), en(despues, 7, slot_hash('1', "G", "g", 7, -1)), 69));
}

// Races: A is at its question, B confirms first, then A answers S. Nothing B
// confirmed is lost, replaced unseen or stored twice; A is refused with its
// line, or (a synonym of a chain that only grew) appended behind.
TEST(SesionesHashCarreras, TheSecondConfirmationIsRefusedOrAppendedBehind) {
  const std::string antes = en(nuevo_hash(), 5, slot_hash('1', "A", "a", 5, -1));
  struct Caso {
    const char *que;
    std::vector<std::string> a;  // A's lines up to its question
    std::vector<std::string> b;  // B's whole operation, from the menu, back at it
    std::string tras_s;          // what A's S brings before its next prompt
    std::string despues;
  };
  const std::string b1014 = en(en(antes, 5, slot_hash('1', "A", "a", 5, 1009)), 1009, slot_hash('1', "Y", "y", 1014, -1));
  const Caso casos[] = {
      {"the same new code", {"2", "1014", "X", "x"}, {"2", "1014", "Y", "y", "S", "-1"}, cambiado_cliente(1014), b1014},
      {"two synonyms of one chain",
       {"2", "2023", "X", "x"},
       {"2", "1014", "Y", "y", "S", "-1"},
       "",
       en(en(b1014, 1009, slot_hash('1', "Y", "y", 1014, 1010)), 1010, slot_hash('1', "X", "x", 2023, -1))},
      {"the same stored customer", {"2", "5", "X", "x"}, {"2", "5", "Y", "y", "S", "-1"}, cambiado_cliente(5),
       en(antes, 5, slot_hash('1', "Y", "y", 5, -1))},
      {"a deletion of a customer changed meanwhile", {"3", "5"}, {"2", "5", "Y", "y", "S", "-1"}, cambiado_cliente(5),
       en(antes, 5, slot_hash('1', "Y", "y", 5, -1))},
      {"a change of a customer deleted meanwhile", {"2", "5", "X", "x"}, {"3", "5", "S", "-1"}, cambiado_cliente(5),
       en(antes, 5, slot_hash('0', "A", "a", 5, -1))},
  };
  for (const Caso &c : casos) {
    DirTemp d;
    escribir_archivo(d / "datos2.dat", antes);
    SesionViva a(kHash, d.ruta()), b(kHash, d.ruta());
    ASSERT_TRUE(a.esperar(kMenuHash));
    ASSERT_TRUE(b.esperar(kMenuHash));
    for (const std::string &l : c.a) ASSERT_TRUE(a.escribir(l));
    ASSERT_TRUE(a.esperar(c.a[0] == "2" ? kCambiaCliente : kBorraCliente)) << c.que;
    for (const std::string &l : c.b) ASSERT_TRUE(b.escribir(l));
    ASSERT_TRUE(b.esperar(kCod + linea() + kMenuHash)) << c.que << ": " << b.tramo();
    PASO(a, "S", kCod);
    EXPECT_EQ(a.tramo(), c.tras_s + kCod) << c.que;
    PASO(a, "-1", kMenuHash);
    salir(a);
    salir(b);
    EXPECT_TRUE(mismos_bytes(leer_archivo(d / "datos2.dat"), c.despues, 69)) << c.que;
  }
}

// A creation while another session is inside an operation (here waiting at
// its code prompt) is refused after a short wait, and writes nothing; a
// reorganisation, which only reads the file, runs meanwhile.
TEST_F(SesionesHash, CreationIsRefusedWhileAnotherIsInsideAnOperation) {
  PASO(a, "2", kCod);
  PASO(b, "1", kMenuHash);  // refused before its question
  EXPECT_EQ(b.tramo(), linea() + kOcupadoHash + linea() + kMenuHash);
  EXPECT_TRUE(mismos_bytes(leer_archivo(d / "datos2.dat"), antes));
  PASO(b, "5", kMenuHash);
  EXPECT_EQ(b.tramo(), linea() + kReorganizado + linea() + kMenuHash);
  ASSERT_NO_FATAL_FAILURE(cliente_hash(a, "1014", "B", "b", "S"));
  PASO(a, "-1", kMenuHash);
  salir(a);
  salir(b);
  const std::string esperado =
      en(en(antes, 5, slot_hash('1', "A", "a", 5, 1009)), 1009, slot_hash('1', "B", "b", 1014, -1));
  EXPECT_TRUE(mismos_bytes(leer_archivo(d / "datos2.dat"), esperado));
  EXPECT_TRUE(mismos_bytes(leer_archivo(d / "datos.tmp"), antes));
  EXPECT_EQ(nombres_en(d.ruta()), (std::vector<std::string>{"datos.tmp", "datos2.dat"}));
}

// ------------------------------------------------------------ slot files

// A waits at each prompt of an entry into slot 5 while B lists, fills slot 6
// and deletes slot 7; all of B's work is stored, then A's entry.
TEST(Sesiones, RelativeAnotherSessionWorksWhileOneWaitsAtEachPrompt) {
  const std::string antes = en(vacio_rel(), 7, slot_rel('1', "Old", "Man", 3));
  const Espera esperas[] = {
      {"the slot prompt", {"2"}, {{"5", "Codigo: "}, {"8", "Apellido: "}, {"Abc", "Nombre: "}, {"Def", kCambiaPos}, {"S", kPos}}},
      {"the surname prompt", {"2", "5", "8"}, {{"Abc", "Nombre: "}, {"Def", kCambiaPos}, {"S", kPos}}},
      {"the question", {"2", "5", "8", "Abc", "Def"}, {{"S", kPos}}},
  };
  for (const Espera &e : esperas) {
    DirTemp d;
    escribir_archivo(d / "datos.dat", antes);
    SesionViva a(kRel, d.ruta()), b(kRel, d.ruta());
    ASSERT_TRUE(a.esperar(kMenuRel));
    ASSERT_TRUE(b.esperar(kMenuRel));
    for (const std::string &l : e.hasta) ASSERT_TRUE(a.escribir(l));
    ASSERT_TRUE(a.esperar(e.hasta.size() == 5 ? kCambiaPos : e.hasta.size() == 3 ? "Apellido: " : kPos)) << e.donde;
    PASO(b, "4", kMenuRel);
    EXPECT_EQ(b.tramo(), linea() + kCabeceraRel + fila_rel(7, 3, "Old", "Man") + kElegirRel) << e.donde;
    PASO(b, "2", kPos);
    ASSERT_NO_FATAL_FAILURE(cliente_rel(b, "6", "9", "Ghi", "Jkl", "S"));
    PASO(b, "-1", kMenuRel);
    PASO(b, "3", kPos);
    PASO(b, "7", kBorraPos);
    PASO(b, "S", kPos);
    PASO(b, "-1", kMenuRel);
    for (const auto &[linea_a, sigue] : e.resto) PASO(a, linea_a, sigue);
    PASO(a, "-1", kMenuRel);
    salir(a);
    salir(b);
    std::string despues = en(antes, 7, slot_rel('0', "Old", "Man", 3));
    despues = en(despues, 6, slot_rel('1', "Ghi", "Jkl", 9));
    EXPECT_TRUE(mismos_bytes(leer_archivo(d / "datos.dat"), en(despues, 5, slot_rel('1', "Abc", "Def", 8)), 65)) << e.donde;
  }
}

// Both type the same free slot: B confirms first, A's confirmation is refused
// and B's record stays; a deletion of a slot changed meanwhile is refused
// too. A creation while A is inside its loop is refused.
TEST(Sesiones, RelativeRacesAndCreation) {
  DirTemp d;
  escribir_archivo(d / "datos.dat", vacio_rel());
  SesionViva a(kRel, d.ruta()), b(kRel, d.ruta());
  ASSERT_TRUE(a.esperar(kMenuRel));
  ASSERT_TRUE(b.esperar(kMenuRel));
  PASO(a, "2", kPos);
  PASO(a, "5", "Codigo: ");
  PASO(a, "7", "Apellido: ");
  PASO(a, "X", "Nombre: ");
  PASO(a, "Y", kCambiaPos);
  PASO(b, "2", kPos);
  ASSERT_NO_FATAL_FAILURE(cliente_rel(b, "5", "8", "Abc", "Def", "S"));
  PASO(b, "-1", kMenuRel);
  PASO(a, "S", kPos);
  EXPECT_EQ(a.tramo(), cambiada_pos(5) + kPos);
  PASO(a, "-1", kMenuRel);
  PASO(a, "3", kPos);
  PASO(a, "5", kBorraPos);
  PASO(b, "2", kPos);
  ASSERT_NO_FATAL_FAILURE(cliente_rel(b, "5", "9", "Ghi", "Jkl", "S", "Posicion ya ocupada!\nCodigo: 8\nApellido: Abc\nNombre: Def\nCodigo: "));
  PASO(a, "S", kPos);
  EXPECT_EQ(a.tramo(), cambiada_pos(5) + kPos);
  // B, still inside its entry loop, keeps a creation out.
  PASO(a, "-1", kMenuRel);
  PASO(a, "1", kMenuRel);  // refused before its question
  EXPECT_EQ(a.tramo().find("Generado Ok"), std::string::npos);
  EXPECT_EQ(a.tramo().find(kGenera), std::string::npos);
  PASO(b, "-1", kMenuRel);
  salir(a, "rel_crear():Archivo datos.dat esta en uso por otro programa\n");
  salir(b);
  EXPECT_TRUE(mismos_bytes(leer_archivo(d / "datos.dat"), en(vacio_rel(), 5, slot_rel('1', "Ghi", "Jkl", 9)), 65));
}

// The same for registro_generico: while A waits at its question, B lists,
// enters and deletes; then both type the same slot, and a definition is
// refused while A is inside its loop.
TEST(Sesiones, GenericWaitsRacesAndDefinition) {
  DirTemp d;
  const std::string antes = en(vacio_gen(), 7, slot_gen('1', "Old", "99"));
  escribir_archivo(d / "datos3.def", kDef);
  escribir_archivo(d / "datos3.dat", antes);
  SesionViva a(kGen, d.ruta()), b(kGen, d.ruta());
  ASSERT_TRUE(a.esperar(kMenuGen));
  ASSERT_TRUE(b.esperar(kMenuGen));
  PASO(a, "2", kPos);
  PASO(a, "5", "Nombre:");
  PASO(a, "Ana", "Edad:");
  PASO(a, "30", kCambiaPos);
  PASO(b, "4", kMenuGen);
  EXPECT_EQ(b.tramo(), linea() + "Listado guardado en datos3.html\n" + linea() + kMenuGen);
  PASO(b, "2", kPos);
  ASSERT_NO_FATAL_FAILURE(registro_gen(b, "6", "Bea", "41", "S"));
  PASO(b, "-1", kMenuGen);
  PASO(b, "3", kPos);
  PASO(b, "7", kBorraPos);
  PASO(b, "S", kPos);
  PASO(b, "-1", kMenuGen);
  PASO(a, "S", kPos);
  EXPECT_EQ(a.tramo(), kPos);
  // Both at slot 8: B first.
  PASO(a, "8", "Nombre:");
  PASO(a, "Cid", "Edad:");
  PASO(a, "50", kCambiaPos);
  PASO(b, "2", kPos);
  ASSERT_NO_FATAL_FAILURE(registro_gen(b, "8", "Dan", "60", "S"));
  PASO(a, "S", kPos);
  EXPECT_EQ(a.tramo(), cambiada_pos(8) + kPos);
  // B is inside its entry loop: A's definition is refused before its
  // dialogue, so no layout is typed in vain.
  PASO(a, "-1", kMenuGen);
  PASO(a, "1", kMenuGen);
  EXPECT_EQ(a.tramo(), linea() + "definir(): datos3.dat esta en uso por otro programa\n" + linea() + kMenuGen);
  PASO(b, "-1", kMenuGen);
  salir(a);
  salir(b);
  EXPECT_TRUE(mismos_bytes(leer_archivo(d / "datos3.def"), kDef));
  std::string despues = en(antes, 7, slot_gen('0', "Old", "99"));
  despues = en(en(despues, 5, slot_gen('1', "Ana", "30")), 6, slot_gen('1', "Bea", "41"));
  EXPECT_TRUE(mismos_bytes(leer_archivo(d / "datos3.dat"), en(despues, 8, slot_gen('1', "Dan", "60")), 14));
}

// A session that started before any layout existed takes up the one another
// session defines (even while it was still being typed when it began), and
// does not invite a redefinition that would wipe the other's records.
TEST(Sesiones, GenericLayoutDefinedElsewhereIsTakenUp) {
  DirTemp d;
  SesionViva a(kGen, d.ruta()), b(kGen, d.ruta());
  ASSERT_TRUE(a.esperar(kMenuGen));
  ASSERT_TRUE(b.esperar(kMenuGen));
  PASO(b, "1", kGeneraGen);
  PASO(b, "S", kCampo);
  PASO(b, "Ciudad", kLongitud);
  PASO(a, "2", kMenuGen);  // nothing defined yet
  EXPECT_EQ(a.tramo(), linea() + "Debe Definir Archivo para poder trabajar\n" + linea() + kMenuGen);
  PASO(b, "5", kCampo);
  PASO(b, "-1", kMenuGen);
  PASO(b, "2", kPos);
  PASO(b, "3", "Ciudad:");
  PASO(b, "Lima", kCambiaPos);
  PASO(b, "S", kPos);
  PASO(a, "2", kPos);
  EXPECT_EQ(a.tramo(), linea() + kCargada + kPos);
  PASO(a, "3", "Posicion ya ocupada!\nCiudad: Lima \nCiudad:");
  PASO(a, "Cuzco", kCambiaPos);
  PASO(a, "N", kPos);
  PASO(a, "-1", kMenuGen);
  PASO(b, "-1", kMenuGen);
  salir(a);
  salir(b);
  EXPECT_TRUE(mismos_bytes(leer_archivo(d / "datos3.dat"), en(vacio_gen(1000, 6), 3, "1Lima "), 6));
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
    EXPECT_TRUE(mismos_bytes(leer_archivo(d / c.archivo), c.despues)) << c.que;
  }
}

#ifndef _WIN32
// ------------------------------------------------------------ two listings

// A listing far longer than the pipe stops in its write while the test does
// not read it. It read its slots into memory and let its lock go before its
// first line, so another listing runs whole and an entry is confirmed at
// once. The first listing, read at last, is whole too: the file as it was
// when it began.
TEST(Sesiones, TwoListingsAtOnceBothSucceed) {
  struct Caso {
    const char *que;
    const std::string &programa;
    std::string archivo, bytes, cabecera, listado, menu;
    std::string guion_otro, salida_otro, errores_otro, despues;
  };
  std::string hash = nuevo_hash(), filas_hash;
  std::string rel = vacio_rel(), filas_rel;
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
       .cabecera = kCabeceraHash,
       .listado = filas_hash + linea() + kMenuHash,
       .menu = kMenuHash,
       .guion_otro = "4\n2\n7\nG\ng\nS\n-1\n99\n",
       .salida_otro = op_hash(kCabeceraHash + filas_hash) +
                      op_hash(kCod + "El Cliente ya existe!\n" + mostrado_hash(7, "Ape7", "Nom7") + "Apellido: Nombre: " +
                              kCambiaCliente + kCod) +
                      kMenuHash,
       .errores_otro = "",
       .despues = en(hash, 7, slot_hash('1', "G", "g", 7, -1))},
      {.que = "relative",
       .programa = kRel,
       .archivo = "datos.dat",
       .bytes = rel,
       .cabecera = kCabeceraRel,
       .listado = filas_rel + kElegirRel,
       .menu = kMenuRel,
       .guion_otro = "4\n2\n5\n9\nX\nY\nS\n-1\n99\n",
       .salida_otro = kElegirRel + linea() + kCabeceraRel + filas_rel + kElegirRel + linea() + kPos +
                      "Posicion ya ocupada!\nCodigo: 6\nApellido: Ape5\nNombre: Nom5\nCodigo: Apellido: Nombre: " +
                      kCambiaPos + kPos + kElegirRel + linea(),
       .errores_otro = "",
       .despues = en(rel, 5, slot_rel('1', "X", "Y", 9))},
  };
  for (const Caso &c : casos) {
    DirTemp d;
    escribir_archivo(d / c.archivo, c.bytes);
    SesionViva a(c.programa, d.ruta());
    ASSERT_TRUE(a.esperar(c.menu)) << c.que;
    ASSERT_TRUE(a.escribir("4"));
    ASSERT_TRUE(a.esperar(c.cabecera)) << c.que;
    Resultado otro = ejecutar(c.programa, d.ruta(), c.guion_otro);
    EXPECT_TRUE(mismos_bytes(otro.salida, c.salida_otro)) << c.que;
    EXPECT_EQ(otro.errores, c.errores_otro) << c.que;
    EXPECT_EQ(otro.estado, 0) << c.que;
    ASSERT_TRUE(a.esperar(c.menu)) << c.que << ": " << a.tramo().substr(0, 300);
    EXPECT_TRUE(mismos_bytes(a.tramo(), c.listado)) << c.que;
    salir(a);
    EXPECT_TRUE(mismos_bytes(leer_archivo(d / c.archivo), c.despues)) << c.que;
  }
}
#endif

}  // namespace
