// Reliability of the three register programs: confirmed changes survive a
// SIGKILL at the next prompt, failing writes are reported and never taken for
// success, allocation failures are survived, and damaged or foreign files are
// worked on without a crash, a hang or a write outside the addressed slots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ayuda.h"

using namespace ayuda;

namespace {

const std::string kRel = CLIENTES_RELATIVO;
const std::string kHash = CLIENTES_HASH;
const std::string kGen = REGISTRO_GENERICO;

std::string relleno(const std::string &t, std::size_t n, char c) { return t + std::string(n - t.size(), c); }
std::string en(std::string archivo, std::size_t pos, const std::string &s) {
  std::size_t desde = pos * s.size();
  if (archivo.size() < desde + s.size()) archivo.resize(desde + s.size());
  return archivo.replace(desde, s.size(), s);
}

// The three files' slot images.
std::string rel(char est, const std::string &ape, const std::string &nom, int cod) {
  return std::string(1, est) + relleno(ape, 30, '\0') + relleno(nom, 30, '\0') + entero32(cod);
}
std::string hash(char est, const std::string &ape, const std::string &nom, int cod, int ovr) {
  return std::string(1, est) + relleno(ape, 30, ' ') + relleno(nom, 30, ' ') + entero32(cod) + entero32(ovr);
}
std::string gen(char est, const std::string &nombre, const std::string &edad) {
  return std::string(1, est) + relleno(nombre, 10, ' ') + relleno(edad, 3, ' ');
}
const std::string kRelVacio(65000, '\0');
std::string hash_nuevo() {
  std::string s;
  for (int i = 0; i < 1009; i++) s += hash('0', "", "", -1, -1);
  return s;
}
std::string gen_vacio(int slots = 1000) {
  std::string s;
  for (int i = 0; i < slots; i++) s += gen('0', "", "");
  return s;
}
const std::string kDef = "est\t1\nNombre\t10\nEdad\t3\n";

struct Archivo {
  std::string nombre, bytes;
};

void preparar(const DirTemp &d, const std::vector<Archivo> &archivos) {
  for (const Archivo &a : archivos) escribir_archivo(d / a.nombre, a.bytes);
}

const std::string kMenuPrompt = "Ingrese su Opcion:";

// ------------------------------------------------------------ SIGKILL

TEST(Fiabilidad, AConfirmedChangeSurvivesAKillAtTheNextPrompt) {
  const std::string pos = "Posicion (-1 para salir): ";
  const std::string cod = "Cod.Cliente (-1 para salir): ";
  std::string cadena = en(hash_nuevo(), 5, hash('1', "A", "a", 5, 1009));
  cadena = en(cadena, 1009, hash('1', "B", "b", 1014, 1010));
  cadena = en(cadena, 1010, hash('1', "C", "c", 2023, -1));
  std::string relinked = en(cadena, 1009, hash('1', "B", "b", 1014, -1));
  relinked = en(relinked, 1010, hash('0', "C", "c", 2023, -1));
  const struct {
    const char *que;
    const std::string &programa;
    std::vector<Archivo> antes;
    std::string guion, prompt;
    Archivo despues;
  } casos[] = {
      {"relative entry", kRel, {{"datos.dat", kRelVacio}}, "2\n5\n7\nAbc\nDef\nS\n", pos,
       {"datos.dat", en(kRelVacio, 5, rel('1', "Abc", "Def", 7))}},
      {"relative deletion", kRel, {{"datos.dat", en(kRelVacio, 5, rel('1', "Abc", "Def", 7))}}, "3\n5\nS\n", pos,
       {"datos.dat", en(kRelVacio, 5, rel('0', "Abc", "Def", 7))}},
      {"relative creation", kRel, {{"datos.dat", std::string(65000, 'x')}}, "1\nS\n", kMenuPrompt,
       {"datos.dat", kRelVacio}},
      {"hashed synonym", kHash, {{"datos2.dat", hash_nuevo()}}, "2\n5\nA\na\nS\n1014\nB\nb\nS\n", cod,
       {"datos2.dat", en(en(hash_nuevo(), 5, hash('1', "A", "a", 5, 1009)), 1009, hash('1', "B", "b", 1014, -1))}},
      {"hashed relink", kHash, {{"datos2.dat", cadena}}, "3\n2023\nS\n", cod,
       {"datos2.dat", relinked}},
      {"hashed creation", kHash, {{"datos2.dat", "x"}}, "1\nS\n", kMenuPrompt, {"datos2.dat", hash_nuevo()}},
      {"generic entry", kGen, {{"datos3.def", kDef}, {"datos3.dat", gen_vacio()}}, "2\n5\nAna\n30\nS\n", pos,
       {"datos3.dat", en(gen_vacio(), 5, gen('1', "Ana", "30"))}},
      {"generic deletion", kGen, {{"datos3.def", kDef}, {"datos3.dat", en(gen_vacio(), 5, gen('1', "Ana", "30"))}},
       "3\n5\nS\n", pos, {"datos3.dat", en(gen_vacio(), 5, gen('0', "Ana", "30"))}},
      {"generic definition", kGen, {}, "1\nS\nNombre\n10\nEdad\n3\n-1\n", kMenuPrompt, {"datos3.dat", gen_vacio()}},
  };
  for (const auto &caso : casos) {
    DirTemp d;
    preparar(d, caso.antes);
    Opciones op;
    op.matar_en = caso.prompt;
    op.segundos = 10;
    Resultado r = ejecutar(caso.programa, d.ruta(), caso.guion, op);
    EXPECT_EQ(r.estado, 128 + 9) << caso.que;  // killed at the prompt, not ended
    EXPECT_EQ(leer_archivo(d / caso.despues.nombre), caso.despues.bytes) << caso.que;
  }
}

// ------------------------------------------------------------ failing writes

// The program went on after the failure, back to its menu, and ended there.
bool termina_en_menu(const std::string &s) {
  const std::string prompt = "Ingrese su Opcion:";
  const std::string con_linea = prompt + std::string(79, '=') + "\n";
  auto termina = [&s](const std::string &fin) {
    return s.size() >= fin.size() && s.compare(s.size() - fin.size(), fin.size(), fin) == 0;
  };
  return termina(prompt) || termina(con_linea);
}

struct Fallo {
  const char *que;
  const std::string &programa;
  std::vector<Archivo> antes;
  std::string guion;
  long limite;
  std::vector<std::string> dice;     // lines on stdout or stderr
  std::vector<std::string> no_dice;  // success lines that must not appear
  std::vector<Archivo> despues;      // files that must be left as they were
};

TEST(Fiabilidad, FailingWritesAreReportedAndNeverTakenForSuccess) {
  std::string chain = en(hash_nuevo(), 5, hash('1', "A", "a", 5, 1009));
  chain = en(chain, 1009, hash('1', "B", "b", 1014, 1010));
  chain = en(chain, 1010, hash('1', "C", "c", 2023, -1));
  const std::string con5 = en(hash_nuevo(), 5, hash('1', "A", "a", 5, -1));
  const std::string gen999 = en(gen_vacio(), 999, gen('1', "Ana", "30"));
  const std::string rel999 = en(kRelVacio, 999, rel('1', "Abc", "Def", 7));
  const Fallo casos[] = {
      {"relative creation", kRel, {}, "1\nS\n99\n", 30000,
       {"rel_grabar():Error al intentar grabar registro "}, {"Generado Ok"}, {}},
      {"relative entry", kRel, {{"datos.dat", kRelVacio}}, "2\n999\n7\nA\nB\nS\n-1\n99\n", 1000,
       {"rel_grabar():Error al intentar grabar registro 999 en datos.dat\n"}, {}, {{"datos.dat", kRelVacio}}},
      {"relative deletion", kRel, {{"datos.dat", rel999}}, "3\n999\nS\n-1\n99\n", 1000,
       {"rel_grabar():Error al intentar grabar registro 999 en datos.dat\n"}, {}, {{"datos.dat", rel999}}},
      {"hashed creation", kHash, {}, "1\nS\n99\n", 30000, {"Error al intentar grabar "}, {"Generado Ok"}, {}},
      {"hashed new synonym", kHash, {{"datos2.dat", con5}}, "2\n1014\nB\nb\nS\n-1\n99\n", 69621,
       {"Error al intentar grabar registro 1009 en datos2.dat\n"}, {}, {{"datos2.dat", con5}}},
      {"hashed change", kHash, {{"datos2.dat", chain}}, "2\n1014\nX\nx\nS\n-1\n99\n", 1000,
       {"Error al intentar grabar registro 1009 en datos2.dat\n"}, {}, {{"datos2.dat", chain}}},
      {"hashed relink", kHash, {{"datos2.dat", chain}}, "3\n2023\nS\n-1\n99\n", 1000,
       {"Error al intentar grabar registro 1009 en datos2.dat\n"}, {}, {{"datos2.dat", chain}}},
      {"reorganisation", kHash, {{"datos2.dat", chain}}, "5\n99\n", 30000,
       {"El archivo datos.tmp no pudo ser reorganizado\n"}, {"se encuentra reorganizado"}, {{"datos2.dat", chain}}},
      {"definition file", kGen, {}, "1\nS\nNombre\n10\n-1\n2\n99\n", 10,
       {"definir(): datos3.def no pudo ser creado\n", "Debe Definir Archivo para poder trabajar\n"},
       {"cargada satisfactoriamente"}, {}},
      {"generic data file", kGen, {}, "1\nS\nNombre\n10\nEdad\n3\n-1\n99\n", 5000,
       {"grabar(): Error al intentar grabar registro ", "definir(): datos3.dat no pudo ser creado\n"}, {}, {}},
      {"generic entry", kGen, {{"datos3.def", kDef}, {"datos3.dat", gen_vacio()}}, "2\n999\nAna\n30\nS\n-1\n99\n", 1000,
       {"grabar(): Error al intentar grabar registro 999 en datos3.dat\n"}, {}, {{"datos3.dat", gen_vacio()}}},
      {"generic deletion", kGen, {{"datos3.def", kDef}, {"datos3.dat", gen999}}, "3\n999\nS\n-1\n99\n", 1000,
       {"grabar(): Error al intentar grabar registro 999 en datos3.dat\n"}, {}, {{"datos3.dat", gen999}}},
      {"HTML listing", kGen, {{"datos3.def", kDef}, {"datos3.dat", gen999}}, "4\n99\n", 200,
       {"listar(): Error al intentar grabar datos3.html\n"}, {"Listado guardado"}, {{"datos3.dat", gen999}}},
  };
  for (const Fallo &caso : casos) {
    DirTemp d;
    preparar(d, caso.antes);
    Opciones op;
    op.limite_archivo = caso.limite;
    Resultado r = ejecutar(caso.programa, d.ruta(), caso.guion, op);
    EXPECT_EQ(r.estado, 0) << caso.que;
    const std::string todo = r.salida + r.errores;
    for (const std::string &linea : caso.dice) EXPECT_NE(todo.find(linea), std::string::npos) << caso.que << ": " << linea << "\n" << todo;
    for (const std::string &linea : caso.no_dice) EXPECT_EQ(todo.find(linea), std::string::npos) << caso.que << ": " << linea;
    EXPECT_TRUE(termina_en_menu(r.salida)) << caso.que;
    for (const Archivo &a : caso.despues) EXPECT_EQ(leer_archivo(d / a.nombre), a.bytes) << caso.que;
  }
}

// With room for the home area only, the first chain record cannot be appended
// to datos.tmp: the copy is given up whole, and an older datos.tmp stays.
TEST(Fiabilidad, AReorganisationThatCannotAppendLeavesTheOldCopy) {
  DirTemp d;
  std::string d2 = en(hash_nuevo(), 5, hash('1', "A", "a", 5, 1009));
  d2 = en(d2, 1009, hash('1', "B", "b", 1014, -1));
  escribir_archivo(d / "datos2.dat", d2);
  escribir_archivo(d / "datos.tmp", "anterior");
  Opciones op;
  op.limite_archivo = 69621;
  Resultado r = ejecutar(kHash, d.ruta(), "5\n99\n", op);
  // The copy's slots go out in blocks, so the refusal may come only as the
  // copy is finished: it is reported as a copy that could not be made.
  EXPECT_NE(r.salida.find("El archivo datos.tmp no pudo ser reorganizado\n"), std::string::npos) << r.salida;
  EXPECT_EQ(r.salida.find("se encuentra reorganizado"), std::string::npos);
  EXPECT_EQ(leer_archivo(d / "datos.tmp"), "anterior");
  EXPECT_EQ(leer_archivo(d / "datos2.dat"), d2);
}

}  // namespace
