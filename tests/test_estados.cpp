// The status byte in every program: only '1' marks an occupied slot. A slot
// whose first byte is '0', 'x', 0x00 or 0xFF is free to every listing, the
// HTML page, entry and deletion, exactly as a deleted one.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ayuda.h"
#include "imagenes.h"

using namespace ayuda;

namespace {

const std::string kEstados = std::string("0x\0\xFF" "1", 5);

const std::string kPos = "Posicion (-1 para salir): ";

// One run: the files before, the script, and what must come out of it.
struct Paso {
  const char *que;
  std::string programa;
  std::vector<std::pair<std::string, std::string>> antes;
  std::string guion, salida;
  std::string vigilado, despues;  // a file and its bytes after the run
};

void correr(const Paso &p, char est) {
  DirTemp d;
  for (const auto &[nombre, bytes] : p.antes) escribir_archivo(d / nombre, bytes);
  Resultado r = ejecutar(p.programa, d.ruta(), p.guion);
  const int byte = static_cast<unsigned char>(est);
  EXPECT_EQ(r.salida, p.salida) << p.que << ", status byte " << byte;
  EXPECT_EQ(r.errores, "") << p.que << ", status byte " << byte;
  EXPECT_EQ(r.estado, 0) << p.que << ", status byte " << byte;
  EXPECT_TRUE(mismo_archivo(d / p.vigilado, p.despues)) << p.que << ", status byte " << byte;
}

std::vector<Paso> relativo(char est) {
  const bool ocupado = est == '1';
  const std::string elegir = linea() + menu("Listado Especifico - Generico (1)",
                                            {"Crear Archivo", "Altas y Modificaciones", "Bajas", "Listar"}) + linea();
  const std::string cabecera = "   # Cod. Apellido                       Nombre\n";
  const std::string mostrado = "Codigo: 5\nApellido: Perez\nNombre: Juan\n";
  const std::string antes = en(vacio_rel(), 3, slot_rel(est, "Perez", "Juan", 5));
  std::string borrado = antes;
  borrado[3 * 65] = '0';
  const std::string listado = ocupado ? "   3    5 Perez" + std::string(25, ' ') + " Juan" + std::string(26, ' ') + "\n" : "";
  return {
      {"relative listing", CLIENTES_RELATIVO, {{"datos.dat", antes}}, "4\n99\n", elegir + cabecera + listado + elegir,
       "datos.dat", antes},
      {"relative entry", CLIENTES_RELATIVO, {{"datos.dat", antes}}, "2\n3\n9\nA\nB\nS\n-1\n99\n",
       elegir + kPos + (ocupado ? "Posicion ya ocupada!\n" + mostrado : "") + "Codigo: Apellido: Nombre: " +
           pregunta("\xBF" "Cambia esta Posicion?") + kPos + elegir,
       "datos.dat", en(vacio_rel(), 3, slot_rel('1', "A", "B", 9))},
      ocupado ? Paso{"relative deletion", CLIENTES_RELATIVO, {{"datos.dat", antes}}, "3\n3\nS\n-1\n99\n",
                     elegir + kPos + mostrado + pregunta("\xBF" "Borra esta Posicion?") + kPos + elegir, "datos.dat",
                     borrado}
              : Paso{"relative deletion", CLIENTES_RELATIVO, {{"datos.dat", antes}}, "3\n3\n-1\n99\n",
                     elegir + kPos + "3 es una posicion no ocupada\n" + kPos + elegir, "datos.dat", antes},
  };
}

std::vector<Paso> hash(char est) {
  const bool ocupado = est == '1';
  const std::string menu_hash = menu("Listado Especifico - Generico (2)", {"Crear Archivo", "Altas y Modificaciones",
                                                                          "Bajas", "Listar", "ReOrganizar",
                                                                          "Busco Sinonimas"});
  auto op = [&](const std::string &s) { return menu_hash + linea() + s + linea(); };
  const std::string cod = "Cod.Cliente (-1 para salir): ";
  const std::string cabecera = "   # Cod.  Apellido                       Nombre                       #Ap\n";
  const std::string antes = en(nuevo_hash(), 5, slot_hash(est, "Perez", "Juan", 5, -1));
  std::string listado;
  if (ocupado) listado = "   5    5  Perez" + std::string(24, ' ') + "  Juan" + std::string(25, ' ') + "   -1\n";
  // A synonym of 5 is chained behind an occupied home slot, and takes a free one.
  const std::string sinonimo =
      ocupado ? en(en(antes, 5, slot_hash('1', "Perez", "Juan", 5, 1009)), 1009, slot_hash('1', "B", "b", 1014, -1))
              : en(antes, 5, slot_hash('1', "B", "b", 1014, -1));
  const std::string mostrado =
      "Codigo: 5\nApellido: Perez" + std::string(24, ' ') + "\nNombre: Juan" + std::string(25, ' ') + "\n";
  return {
      {"hashed listing", CLIENTES_HASH, {{"datos2.dat", antes}}, "4\n99\n", op(cabecera + listado) + menu_hash,
       "datos2.dat", antes},
      {"hashed entry", CLIENTES_HASH, {{"datos2.dat", antes}}, "2\n1014\nB\nb\nS\n-1\n99\n",
       op(cod + "Apellido: Nombre: " + pregunta("\xBF" "Cambia este Cliente?") + cod) + menu_hash, "datos2.dat",
       sinonimo},
      ocupado ? Paso{"hashed deletion", CLIENTES_HASH, {{"datos2.dat", antes}}, "3\n5\nS\n-1\n99\n",
                     op(cod + mostrado + pregunta("\xBF" "Borra este Cliente?") + cod) + menu_hash, "datos2.dat",
                     en(antes, 5, slot_hash('0', "Perez", "Juan", 5, -1))}
              : Paso{"hashed deletion", CLIENTES_HASH, {{"datos2.dat", antes}}, "3\n5\n-1\n99\n",
                     op(cod + "El Cliente 5 no existe!\n" + cod) + menu_hash, "datos2.dat", antes},
  };
}

std::vector<Paso> generico(char est) {
  const bool ocupado = est == '1';
  const std::string menu_gen =
      menu("Listado Especifico - Generico (3)", {"Definir Archivo", "Altas y Modificaciones", "Bajas", "Listar"});
  const std::string cargada = "Definicion datos3.def cargada satisfactoriamente en memoria\n";
  auto op = [&](const std::string &s) { return menu_gen + linea() + s + linea(); };
  const std::string antes = en(vacio_gen(), 3, slot_gen(est, "Ana", "30"));
  const std::string mostrado = "Nombre: Ana       \nEdad: 30 \n";
  const std::string html =
      "<html><title>Mirt - Lic. Sistemas de Informacion - 60829 Base de Datos</title>\n"
      "<body><table border=1><tr><td colspan=3><center><b>datos3.dat</b></center></td></tr>\n"
      "<tr><td><b>Pos#</b></td><td><b>Nombre</b></td><td><b>Edad</b></td></tr>\n" +
      std::string(ocupado ? "<tr><td>   3</td><td>Ana       </td><td>30 </td></tr>\n" : "") +
      "</table></body>\n</html>\n";
  const std::vector<std::pair<std::string, std::string>> archivos = {{"datos3.def", kDef}, {"datos3.dat", antes}};
  return {
      {"HTML listing", REGISTRO_GENERICO, archivos, "4\n99\n",
       cargada + op("Listado guardado en datos3.html\n") + menu_gen, "datos3.html", html},
      {"generic entry", REGISTRO_GENERICO, archivos, "2\n3\nBea\n41\nS\n-1\n99\n",
       cargada + op(kPos + (ocupado ? "Posicion ya ocupada!\n" + mostrado : "") + "Nombre:Edad:" +
                    pregunta("\xBF" "Cambia esta Posicion?") + kPos) + menu_gen,
       "datos3.dat", en(vacio_gen(), 3, slot_gen('1', "Bea", "41"))},
      ocupado ? Paso{"generic deletion", REGISTRO_GENERICO, archivos, "3\n3\nS\n-1\n99\n",
                     cargada + op(kPos + mostrado + pregunta("\xBF" "Borra esta Posicion?") + kPos) + menu_gen,
                     "datos3.dat", en(vacio_gen(), 3, slot_gen('0', "Ana", "30"))}
              : Paso{"generic deletion", REGISTRO_GENERICO, archivos, "3\n3\n-1\n99\n",
                     cargada + op(kPos + "3 es una posicion no ocupada\n" + kPos) + menu_gen, "datos3.dat", antes},
  };
}

TEST(Estados, OnlyOneMarksAnOccupiedSlotInEveryProgram) {
  for (char est : kEstados) {
    for (auto pasos : {relativo(est), hash(est), generico(est)})
      for (const Paso &p : pasos) correr(p, est);
  }
}

}  // namespace
