// The status byte in every program: only '1' marks an occupied slot. A slot
// whose first byte is '0', 'x', 0x00 or 0xFF is free to every listing, the
// HTML page, entry and deletion, exactly as a deleted one.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ayuda.h"
#include "imagenes.h"
#include "pantallas.h"

using namespace ayuda;
using namespace ayuda::pantallas;

namespace {

// The explicit length 5 keeps the bytes after the embedded zero, where a plain literal would stop.
// The literal is split before "1" because a hex escape takes every hex digit that follows it, so
// "\xFF1" would be read as one oversized character.
const std::string kEstados = std::string("0x\0\xFF" "1", 5);

// One run: the files before, the script, and what must come out of it.
struct Paso {
  // Names the run in failure messages, together with the status byte under test.
  const char *que;
  std::string programa;
  // Name and content of each file put in the directory before the program starts.
  std::vector<std::pair<std::string, std::string>> antes;
  std::string guion, salida;
  std::string vigilado, despues;  // a file and its bytes after the run
};

// Every run gets a temporary directory of its own, so no step sees the files an earlier one left.
// The checks are all EXPECTs, so one failing run does not stop the others.
void correr(const Paso &p, char est) {
  DirTemp d;
  for (const auto &[nombre, bytes] : p.antes) escribir_archivo(d / nombre, bytes);
  Resultado r = ejecutar(p.programa, d.ruta(), p.guion);
  // The byte is reported as a number because 0x00 and 0xFF do not print. Going through unsigned
  // char makes 0xFF show as 255 even where char is signed.
  const int byte = static_cast<unsigned char>(est);
  EXPECT_EQ(r.salida, p.salida) << p.que << ", status byte " << byte;
  EXPECT_EQ(r.errores, "") << p.que << ", status byte " << byte;
  EXPECT_EQ(r.estado, 0) << p.que << ", status byte " << byte;
  EXPECT_TRUE(mismo_archivo(d / p.vigilado, p.despues)) << p.que << ", status byte " << byte;
}

std::vector<Paso> relativo(char est) {
  const bool ocupado = est == '1';
  const std::string &elegir = kElegidoRel;
  const std::string mostrado = mostrado_rel(5, "Perez", "Juan");
  // The slot holds a full customer whatever the status byte is, so a program that judged a slot by
  // its contents instead of its status would fail here.
  const std::string antes = en(vacio_rel(), 3, slot_rel(est, "Perez", "Juan", 5));
  std::string borrado = antes;
  // Slot 3 starts at byte 3 * 65 = 195, and its first byte is the status. A deletion changes that
  // one byte and leaves the names and the code in place.
  borrado[3 * 65] = '0';
  const std::string listado = ocupado ? fila_rel(3, 5, "Perez", "Juan") : "";
  // Entry ends in the same file for either kind of slot, and only the "ya ocupada" screen differs.
  // Deletion needs two scripts: a free slot brings no question, so an "S" there would be taken as
  // the answer to the next position prompt.
  return {
      {"relative listing", kRel, {{"datos.dat", antes}}, "4\n99\n", elegir + kCabeceraRel + listado + elegir,
       "datos.dat", antes},
      {"relative entry", kRel, {{"datos.dat", antes}}, "2\n3\n9\nA\nB\nS\n-1\n99\n",
       elegir + kPos + (ocupado ? "Posicion ya ocupada!\n" + mostrado : "") + kAltaRel + kCambiaPos + kPos + elegir,
       "datos.dat", en(vacio_rel(), 3, slot_rel('1', "A", "B", 9))},
      ocupado ? Paso{"relative deletion", kRel, {{"datos.dat", antes}}, "3\n3\nS\n-1\n99\n",
                     elegir + kPos + mostrado + kBorraPos + kPos + elegir, "datos.dat", borrado}
              : Paso{"relative deletion", kRel, {{"datos.dat", antes}}, "3\n3\n-1\n99\n",
                     elegir + kPos + "3 es una posicion no ocupada\n" + kPos + elegir, "datos.dat", antes},
  };
}

// Codes 5 and 1014 share home slot 5, since 1014 = 1009 + 5, and slot 1009 is the first one past
// the home area. Entering 1014 therefore shows how slot 5 is judged: if occupied, it gets the link
// 1009; if free, it is overwritten and its link stays -1.
std::vector<Paso> hash(char est) {
  const bool ocupado = est == '1';
  const std::string antes = en(nuevo_hash(), 5, slot_hash(est, "Perez", "Juan", 5, -1));
  std::string listado;
  if (ocupado) listado = fila_hash(5, 5, "Perez", "Juan", -1);
  // A synonym of 5 is chained behind an occupied home slot, and takes a free one.
  const std::string sinonimo =
      ocupado ? en(en(antes, 5, slot_hash('1', "Perez", "Juan", 5, 1009)), 1009, slot_hash('1', "B", "b", 1014, -1))
              : en(antes, 5, slot_hash('1', "B", "b", 1014, -1));
  const std::string mostrado = mostrado_hash(5, "Perez", "Juan");
  return {
      {"hashed listing", kHash, {{"datos2.dat", antes}}, "4\n99\n", op_hash(kCabeceraHash + listado) + kMenuHash,
       "datos2.dat", antes},
      {"hashed entry", kHash, {{"datos2.dat", antes}}, "2\n1014\nB\nb\nS\n-1\n99\n",
       op_hash(kCod + kNombresHash + kCambiaCliente + kCod) + kMenuHash, "datos2.dat",
       sinonimo},
      ocupado ? Paso{"hashed deletion", kHash, {{"datos2.dat", antes}}, "3\n5\nS\n-1\n99\n",
                     op_hash(kCod + mostrado + kBorraCliente + kCod) + kMenuHash, "datos2.dat",
                     en(antes, 5, slot_hash('0', "Perez", "Juan", 5, -1))}
              : Paso{"hashed deletion", kHash, {{"datos2.dat", antes}}, "3\n5\n-1\n99\n",
                     op_hash(kCod + "El Cliente 5 no existe!\n" + kCod) + kMenuHash, "datos2.dat", antes},
  };
}

// Each run starts with the definition beside the data, so the screen opens with the layout being
// loaded. The listing is checked through the page it writes, datos3.html, and the other two runs
// through datos3.dat.
std::vector<Paso> generico(char est) {
  const bool ocupado = est == '1';
  const std::string antes = en(vacio_gen(), 3, slot_gen(est, "Ana", "30"));
  const std::string mostrado = "Nombre: Ana       \nEdad: 30 \n";
  // A free slot adds no row at all, so for four of the five status bytes the page is just its head
  // and its foot.
  const std::string html =
      kCabezaHtml + (ocupado ? "<tr><td>   3</td><td>Ana       </td><td>30 </td></tr>\n" : "") + kPieHtml;
  const std::vector<std::pair<std::string, std::string>> archivos = {{"datos3.def", kDef}, {"datos3.dat", antes}};
  return {
      {"HTML listing", kGen, archivos, "4\n99\n",
       kCargada + op_gen(kGuardado) + kMenuGen, "datos3.html", html},
      {"generic entry", kGen, archivos, "2\n3\nBea\n41\nS\n-1\n99\n",
       kCargada + op_gen(kPos + (ocupado ? "Posicion ya ocupada!\n" + mostrado : "") + "Nombre:Edad:" +
                    kCambiaPos + kPos) + kMenuGen,
       "datos3.dat", en(vacio_gen(), 3, slot_gen('1', "Bea", "41"))},
      ocupado ? Paso{"generic deletion", kGen, archivos, "3\n3\nS\n-1\n99\n",
                     kCargada + op_gen(kPos + mostrado + kBorraPos + kPos) + kMenuGen,
                     "datos3.dat", en(vacio_gen(), 3, slot_gen('0', "Ana", "30"))}
              : Paso{"generic deletion", kGen, archivos, "3\n3\n-1\n99\n",
                     kCargada + op_gen(kPos + "3 es una posicion no ocupada\n" + kPos) + kMenuGen, "datos3.dat", antes},
  };
}

TEST(Estados, OnlyOneMarksAnOccupiedSlotInEveryProgram) {
  for (char est : kEstados) {
    // The braced list builds the steps of all three programs for this status byte before the first
    // one runs. Five bytes with nine steps each make 45 runs.
    for (auto pasos : {relativo(est), hash(est), generico(est)})
      for (const Paso &p : pasos) correr(p, est);
  }
}

}  // namespace
