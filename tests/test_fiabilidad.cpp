// Reliability of the three register programs: confirmed changes survive a
// SIGKILL at the next prompt, failing writes are reported and never taken for
// success, allocation failures are survived, and damaged or foreign files are
// worked on without a crash, a hang or a write outside the addressed slots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ayuda.h"
#include "imagenes.h"
#include "pantallas.h"

using namespace ayuda;
using namespace ayuda::pantallas;

namespace {

// A file of the test directory: its name there and its whole content.
struct Archivo {
  std::string nombre, bytes;
};

// An empty list leaves the directory empty, which is how the cases that create their files from
// nothing begin.
void preparar(const DirTemp &d, const std::vector<Archivo> &archivos) {
  for (const Archivo &a : archivos) escribir_archivo(d / a.nombre, a.bytes);
}

// The creation cases are killed here, because a finished creation goes back to the menu and not to
// a position or code prompt.
const std::string kMenuPrompt = "Ingrese su Opcion:";

// ------------------------------------------------------------ SIGKILL

TEST(Fiabilidad, AConfirmedChangeSurvivesAKillAtTheNextPrompt) {
  const std::string &pos = kPos, &cod = kCod;
  // Codes 5, 1014 and 2023 all leave 5 when divided by 1009, so they form one chain: home slot 5,
  // then overflow slots 1009 and 1010, with -1 as the end of the chain.
  std::string cadena = en(nuevo_hash(), 5, slot_hash('1', "A", "a", 5, 1009));
  cadena = en(cadena, 1009, slot_hash('1', "B", "b", 1014, 1010));
  cadena = en(cadena, 1010, slot_hash('1', "C", "c", 2023, -1));
  // Deleting 2023, the tail, takes two writes: slot 1009 gets the end mark -1 and slot 1010 gets
  // status '0'. Both must be in the file when the kill comes, or the chain and the status would
  // disagree.
  std::string relinked = en(cadena, 1009, slot_hash('1', "B", "b", 1014, -1));
  relinked = en(relinked, 1010, slot_hash('0', "C", "c", 2023, -1));
  // Each script stops at the confirmation or at the end of the definition dialogue and never
  // chooses 99, so the change cannot owe its survival to an orderly exit. The relative creation
  // starts from 65000 'x' bytes, the size of the finished file, so only rewritten contents can
  // pass, not a matching length.
  const struct {
    const char *que;
    const std::string &programa;
    std::vector<Archivo> antes;
    std::string guion, prompt;
    Archivo despues;
  } casos[] = {
      {"relative entry", kRel, {{"datos.dat", vacio_rel()}}, "2\n5\n7\nAbc\nDef\nS\n", pos,
       {"datos.dat", en(vacio_rel(), 5, slot_rel('1', "Abc", "Def", 7))}},
      {"relative deletion", kRel, {{"datos.dat", en(vacio_rel(), 5, slot_rel('1', "Abc", "Def", 7))}}, "3\n5\nS\n", pos,
       {"datos.dat", en(vacio_rel(), 5, slot_rel('0', "Abc", "Def", 7))}},
      {"relative creation", kRel, {{"datos.dat", std::string(65000, 'x')}}, "1\nS\n", kMenuPrompt,
       {"datos.dat", vacio_rel()}},
      {"hashed synonym", kHash, {{"datos2.dat", nuevo_hash()}}, "2\n5\nA\na\nS\n1014\nB\nb\nS\n", cod,
       {"datos2.dat", en(en(nuevo_hash(), 5, slot_hash('1', "A", "a", 5, 1009)), 1009, slot_hash('1', "B", "b", 1014, -1))}},
      {"hashed relink", kHash, {{"datos2.dat", cadena}}, "3\n2023\nS\n", cod,
       {"datos2.dat", relinked}},
      {"hashed creation", kHash, {{"datos2.dat", "x"}}, "1\nS\n", kMenuPrompt, {"datos2.dat", nuevo_hash()}},
      {"generic entry", kGen, {{"datos3.def", kDef}, {"datos3.dat", vacio_gen()}}, "2\n5\nAna\n30\nS\n", pos,
       {"datos3.dat", en(vacio_gen(), 5, slot_gen('1', "Ana", "30"))}},
      {"generic deletion", kGen, {{"datos3.def", kDef}, {"datos3.dat", en(vacio_gen(), 5, slot_gen('1', "Ana", "30"))}},
       "3\n5\nS\n", pos, {"datos3.dat", en(vacio_gen(), 5, slot_gen('0', "Ana", "30"))}},
      {"generic definition", kGen, {}, "1\nS\nNombre\n10\nEdad\n3\n-1\n", kMenuPrompt, {"datos3.dat", vacio_gen()}},
  };
  for (const auto &caso : casos) {
    DirTemp d;
    preparar(d, caso.antes);
    Opciones op;
    op.matar_en = caso.prompt;
    op.segundos = 10;
    Resultado r = ejecutar(caso.programa, d.ruta(), caso.guion, op);
    // The status is 128 plus the signal number, 9 for SIGKILL, so 137. A program that ended by
    // itself would give another value and the case would prove nothing.
    EXPECT_EQ(r.estado, 128 + 9) << caso.que;  // killed at the prompt, not ended
    // SIGKILL cannot be caught, so no flush or destructor runs at the end. Whatever the program
    // still held in its own buffers is lost, and the comparison sees only what it had already
    // handed to the system.
    EXPECT_TRUE(mismo_archivo(d / caso.despues.nombre, caso.despues.bytes)) << caso.que;
  }
}

// ------------------------------------------------------------ failing writes

// The program went on after the failure, back to its menu, and ended there.
bool termina_en_menu(const std::string &s) {
  const std::string prompt = "Ingrese su Opcion:";
  // The menu prompt may be followed by a rule of 79 '=' signs, printed once an option has been
  // read, so both endings count as being back at the menu.
  const std::string con_linea = prompt + std::string(79, '=') + "\n";
  // The size is tested first because the subtraction is unsigned: on output shorter than the
  // ending it would wrap to a huge position, and compare would throw.
  auto termina = [&s](const std::string &fin) {
    return s.size() >= fin.size() && s.compare(s.size() - fin.size(), fin.size(), fin) == 0;
  };
  return termina(prompt) || termina(con_linea);
}

// The cases fill this with designated initializers, which must follow the order of declaration.
// The members with a default may be left out, so a new optional member needs one too.
struct Fallo {
  const char *que;
  const std::string &programa;
  std::vector<Archivo> antes = {};
  std::string guion;
  // Largest size in bytes a file may reach during the run. It is chosen against the offset of the
  // write that has to fail: slot 999 of datos.dat starts at 999 * 65 = 64935, far beyond a limit
  // of 1000.
  long limite;
  std::vector<std::string> dice;          // lines on stdout or stderr
  std::vector<std::string> no_dice = {};  // success lines that must not appear
  std::vector<Archivo> despues = {};      // files that must be left as they were
};

TEST(Fiabilidad, FailingWritesAreReportedAndNeverTakenForSuccess) {
  // Slots 1009 and 1010 of this chain lie beyond byte 69620, so with a limit of 1000 every write
  // to them is refused, while home slot 5, at byte 345, could still be written.
  std::string chain = en(nuevo_hash(), 5, slot_hash('1', "A", "a", 5, 1009));
  chain = en(chain, 1009, slot_hash('1', "B", "b", 1014, 1010));
  chain = en(chain, 1010, slot_hash('1', "C", "c", 2023, -1));
  // The new synonym 1014 would go to slot 1009, at byte 1009 * 69 = 69621, which is exactly the
  // limit of that case. Writing the link in slot 5 would still succeed, so an unchanged file shows
  // that the link is not set when the record it points to was refused.
  const std::string con5 = en(nuevo_hash(), 5, slot_hash('1', "A", "a", 5, -1));
  // The last slot starts at 999 * 14 = 13986, past the limit of 1000. In the listing case the same
  // file is only read, and the limit of 200 acts on the page.
  const std::string gen999 = en(vacio_gen(), 999, slot_gen('1', "Ana", "30"));
  const std::string rel999 = en(vacio_rel(), 999, slot_rel('1', "Abc", "Def", 7));
  // The creation cases stop partway: 30000 bytes is less than half of either customer file, and
  // 5000 is short of the 14000 of datos3.dat. The definition needs 16 bytes for its lines "est 1"
  // and "Nombre 10", so a limit of 10 cuts it too.
  const Fallo casos[] = {
      {.que = "relative creation", .programa = kRel, .guion = "1\nS\n99\n", .limite = 30000,
       .dice = {"rel_grabar():Error al intentar grabar registro "}, .no_dice = {"Generado Ok"}},
      {.que = "relative entry", .programa = kRel, .antes = {{"datos.dat", vacio_rel()}},
       .guion = "2\n999\n7\nA\nB\nS\n-1\n99\n", .limite = 1000,
       .dice = {"rel_grabar():Error al intentar grabar registro 999 en datos.dat\n"},
       .despues = {{"datos.dat", vacio_rel()}}},
      {.que = "relative deletion", .programa = kRel, .antes = {{"datos.dat", rel999}}, .guion = "3\n999\nS\n-1\n99\n",
       .limite = 1000, .dice = {"rel_grabar():Error al intentar grabar registro 999 en datos.dat\n"},
       .despues = {{"datos.dat", rel999}}},
      {.que = "hashed creation", .programa = kHash, .guion = "1\nS\n99\n", .limite = 30000,
       .dice = {"Error al intentar grabar "}, .no_dice = {"Generado Ok"}},
      {.que = "hashed new synonym", .programa = kHash, .antes = {{"datos2.dat", con5}},
       .guion = "2\n1014\nB\nb\nS\n-1\n99\n", .limite = 69621,
       .dice = {"Error al intentar grabar registro 1009 en datos2.dat\n"}, .despues = {{"datos2.dat", con5}}},
      {.que = "hashed change", .programa = kHash, .antes = {{"datos2.dat", chain}},
       .guion = "2\n1014\nX\nx\nS\n-1\n99\n", .limite = 1000,
       .dice = {"Error al intentar grabar registro 1009 en datos2.dat\n"}, .despues = {{"datos2.dat", chain}}},
      {.que = "hashed relink", .programa = kHash, .antes = {{"datos2.dat", chain}}, .guion = "3\n2023\nS\n-1\n99\n",
       .limite = 1000, .dice = {"Error al intentar grabar registro 1009 en datos2.dat\n"},
       .despues = {{"datos2.dat", chain}}},
      {.que = "reorganisation", .programa = kHash, .antes = {{"datos2.dat", chain}}, .guion = "5\n99\n",
       .limite = 30000, .dice = {"El archivo datos.tmp no pudo ser reorganizado\n"},
       .no_dice = {"se encuentra reorganizado"}, .despues = {{"datos2.dat", chain}}},
      {.que = "definition file", .programa = kGen, .guion = "1\nS\nNombre\n10\n-1\n2\n99\n", .limite = 10,
       .dice = {"definir(): datos3.def no pudo ser creado\n", "Debe Definir Archivo para poder trabajar\n"},
       .no_dice = {"cargada satisfactoriamente"}},
      {.que = "generic data file", .programa = kGen, .guion = "1\nS\nNombre\n10\nEdad\n3\n-1\n99\n",
       .limite = 5000,
       .dice = {"grabar(): Error al intentar grabar registro ", "definir(): datos3.dat no pudo ser creado\n"}},
      {.que = "generic entry", .programa = kGen, .antes = {{"datos3.def", kDef}, {"datos3.dat", vacio_gen()}},
       .guion = "2\n999\nAna\n30\nS\n-1\n99\n", .limite = 1000,
       .dice = {"grabar(): Error al intentar grabar registro 999 en datos3.dat\n"},
       .despues = {{"datos3.dat", vacio_gen()}}},
      {.que = "generic deletion", .programa = kGen, .antes = {{"datos3.def", kDef}, {"datos3.dat", gen999}},
       .guion = "3\n999\nS\n-1\n99\n", .limite = 1000,
       .dice = {"grabar(): Error al intentar grabar registro 999 en datos3.dat\n"},
       .despues = {{"datos3.dat", gen999}}},
      {.que = "HTML listing", .programa = kGen, .antes = {{"datos3.def", kDef}, {"datos3.dat", gen999}},
       .guion = "4\n99\n", .limite = 200, .dice = {"listar(): Error al intentar grabar datos3.html\n"},
       .no_dice = {"Listado guardado"}, .despues = {{"datos3.dat", gen999}}},
  };
  for (const Fallo &caso : casos) {
    DirTemp d;
    preparar(d, caso.antes);
    Opciones op;
    op.limite_archivo = caso.limite;
    Resultado r = ejecutar(caso.programa, d.ruta(), caso.guion, op);
    // A refused write is an error to report, not a reason to end: the program must still read its
    // 99 and exit with 0.
    EXPECT_EQ(r.estado, 0) << caso.que;
    // The two streams are joined because a case does not say which of them carries its message.
    const std::string todo = r.salida + r.errores;
    for (const std::string &linea : caso.dice) EXPECT_NE(todo.find(linea), std::string::npos) << caso.que << ": " << linea << "\n" << todo;
    for (const std::string &linea : caso.no_dice) EXPECT_EQ(todo.find(linea), std::string::npos) << caso.que << ": " << linea;
    // Only standard output is looked at here, since error text added at the end would hide the
    // menu prompt.
    EXPECT_TRUE(termina_en_menu(r.salida)) << caso.que;
    // Cases that list no files check only the messages, because a creation cut short may leave
    // part of a file behind.
    for (const Archivo &a : caso.despues) EXPECT_TRUE(mismo_archivo(d / a.nombre, a.bytes)) << caso.que;
  }
}

// With room for the home area only, the first chain record cannot be appended
// to datos.tmp: the copy is given up whole, and an older datos.tmp stays.
TEST(Fiabilidad, AReorganisationThatCannotAppendLeavesTheOldCopy) {
  DirTemp d;
  // Code 5 sits in its home slot and 1014 is chained behind it in slot 1009, so a copy has one
  // record to place past the home area.
  std::string d2 = en(nuevo_hash(), 5, slot_hash('1', "A", "a", 5, 1009));
  d2 = en(d2, 1009, slot_hash('1', "B", "b", 1014, -1));
  escribir_archivo(d / "datos2.dat", d2);
  // The old copy is deliberately not a valid image: eight bytes of text that no partly written
  // copy could be mistaken for.
  escribir_archivo(d / "datos.tmp", "anterior");
  Opciones op;
  // 1009 slots of 69 bytes fill the limit exactly, so the home area fits to its last byte and the
  // next slot does not.
  op.limite_archivo = 69621;
  Resultado r = ejecutar(kHash, d.ruta(), "5\n99\n", op);
  // The copy's slots go out in blocks, so the refusal may come only as the
  // copy is finished: it is reported as a copy that could not be made.
  EXPECT_NE(r.salida.find("El archivo datos.tmp no pudo ser reorganizado\n"), std::string::npos) << r.salida;
  EXPECT_EQ(r.salida.find("se encuentra reorganizado"), std::string::npos);
  // The old text must be whole, so a new copy may not replace datos.tmp before it is complete.
  EXPECT_TRUE(mismo_archivo(d / "datos.tmp", "anterior"));
  EXPECT_TRUE(mismo_archivo(d / "datos2.dat", d2));
}

}  // namespace
