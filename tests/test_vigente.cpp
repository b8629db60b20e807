// Each program's entry loop when another file is renamed over its data file
// while the session only looks at slots: at the next slot asked for (a second
// or more after the last check) it says so once, shows the slot from the new
// file, and a confirmation then writes into the new file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ayuda.h"
#include "imagenes.h"
#include "pantallas.h"
#include "sesion.h"

using namespace ayuda;
using namespace ayuda::pantallas;

namespace {

struct Caso {
  const char *programa;
  std::string archivo;
  std::string antes;      // the file the session opens: slot 5 holds "Viejo"
  std::string nuevo;      // the file renamed over it: slot 5 holds "Nuevo"
  std::string prompt;     // the key's prompt
  std::string ocupado;    // what the key of a stored record shows first
  std::string tras_clave; // a text of the record shown, past its changing field
  std::vector<std::string> campos;  // the fields typed after the key
  std::string pregunta;
  std::string linea;      // the one line the replacement is said with
  std::string despues;    // the new file once the change is confirmed
};

std::vector<Caso> casos() {
  std::string def_dat = vacio_gen();
  return {
      {CLIENTES_RELATIVO, "datos.dat", en(vacio_rel(), 5, slot_rel('1', "Viejo", "Ana", 7)),
       en(vacio_rel(), 5, slot_rel('1', "Nuevo", "Ana", 7)), kPos, "Posicion ya ocupada!\n", "Nombre: Ana",
       {"7", "Otro", "Eva"}, kCambiaPos, "datos.dat fue reemplazado por otro archivo: se sigue con el nuevo\n",
       en(vacio_rel(), 5, slot_rel('1', "Otro", "Eva", 7))},
      {CLIENTES_HASH, "datos2.dat", en(nuevo_hash(), 5, slot_hash('1', "Viejo", "Ana", 5, -1)),
       en(nuevo_hash(), 5, slot_hash('1', "Nuevo", "Ana", 5, -1)), kCod, "El Cliente ya existe!\n", "Nombre: Ana",
       {"Otro", "Eva"}, kCambiaCliente, "datos2.dat fue reemplazado por otro archivo: se sigue con el nuevo\n",
       en(nuevo_hash(), 5, slot_hash('1', "Otro", "Eva", 5, -1))},
      {REGISTRO_GENERICO, "datos3.dat", en(def_dat, 5, slot_gen('1', "Viejo", "30")),
       en(def_dat, 5, slot_gen('1', "Nuevo", "40")), kPos, "Posicion ya ocupada!\n", "Edad: ",
       {"Eva", "50"},
       kCambiaPos,
       "ingresar(): datos3.dat fue reemplazado por otro archivo: se sigue con el nuevo\n",
       en(def_dat, 5, slot_gen('1', "Eva", "50"))},
  };
}

// Types the key 5, waits for the record shown up to tras_clave and gives what came, then
// types the fields and `respuesta` and waits for the key's prompt again.
std::string mirar(SesionViva &s, const Caso &c, const char *respuesta) {
  EXPECT_TRUE(s.escribir("5"));
  EXPECT_TRUE(s.esperar(c.tras_clave)) << s.tramo();
  std::string visto = s.tramo();
  for (const std::string &campo : c.campos) EXPECT_TRUE(s.escribir(campo));
  EXPECT_TRUE(s.esperar(c.pregunta)) << s.tramo();
  EXPECT_TRUE(s.escribir(respuesta));
  EXPECT_TRUE(s.esperar(c.prompt)) << s.tramo();
  return visto;
}

TEST(Vigente, TheEntryLoopTakesUpAFileRenamedOverItsNameAtItsNextPrompt) {
  for (const Caso &c : casos()) {
    SCOPED_TRACE(c.archivo);
    DirTemp d;
    escribir_archivo(d / c.archivo, c.antes);
    if (c.archivo == "datos3.dat") escribir_archivo(d / "datos3.def", kDef);
    SesionViva s(c.programa, d.ruta());
    ASSERT_TRUE(s.escribir("2"));
    ASSERT_TRUE(s.esperar(c.prompt)) << s.tramo();
    std::string primero = mirar(s, c, "N");
    EXPECT_EQ(primero.rfind(c.ocupado, 0), 0u) << primero;
    EXPECT_NE(primero.find("Viejo"), std::string::npos) << primero;

    escribir_archivo(d / "otro.dat", c.nuevo);
    std::error_code error;
    std::filesystem::rename(d / "otro.dat", d / c.archivo, error);
    ASSERT_FALSE(error) << error.message();
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));

    std::string segundo = mirar(s, c, "S");
    EXPECT_EQ(segundo.rfind(c.linea + c.ocupado, 0), 0u) << segundo;
    EXPECT_NE(segundo.find("Nuevo"), std::string::npos) << segundo;
    EXPECT_EQ(segundo.find("Viejo"), std::string::npos) << segundo;
    EXPECT_EQ(s.tramo().find("reemplazado"), std::string::npos) << s.tramo();

    ASSERT_TRUE(s.escribir("-1"));
    ASSERT_TRUE(s.escribir("99"));
    Resultado r = s.terminar();
    EXPECT_EQ(r.estado, 0);
    EXPECT_EQ(r.errores, "");
    EXPECT_TRUE(mismo_archivo(d / c.archivo, c.despues));
  }
}

}  // namespace
