// What a terminal shows of stored control bytes and of standard error: every
// control byte of a stored value as '?' in the listing and in the notice of an
// occupied slot, under UTF-8 and Latin-1 locales, while a pipe gets the bytes
// as stored; and a Latin-1 letter on standard error in the terminal's form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "ayuda.h"
#include "imagenes.h"
#include "pantallas.h"
#include "sesion.h"
#include "terminal.h"

#ifndef _WIN32
#include "pseudoterminal.h"
#endif

using namespace ayuda;
using namespace ayuda::pantallas;

namespace {

// Every byte a terminal must not receive as it is: 0x00-0x1F but the line
// feed, 0x7F, and the C1 controls 0x80-0x9F.
std::vector<unsigned char> bytes_de_control() {
  std::vector<unsigned char> v;
  for (int b = 0x00; b <= 0x9F; b++)
    if ((b < 0x20 && b != '\n') || b >= 0x7F) v.push_back(static_cast<unsigned char>(b));
  return v;
}

// The screen form of every byte, one at a time: '?' for a control byte, the
// two-byte form of 0xA0-0xFF under UTF-8, the byte itself otherwise.
TEST(Control, EveryByteHasItsScreenForm) {
  std::vector<unsigned char> control = bytes_de_control();
  for (bool utf8 : {false, true}) {
    for (int b = 0; b <= 0xFF; b++) {
      const char c = static_cast<char>(b);
      char visto[2] = {0, 0};
      std::size_t n = terminal_mostrar(&c, 1, visto, utf8);
      const char dos[2] = {static_cast<char>(0xC0 | (b >> 6)), static_cast<char>(0x80 | (b & 0x3F))};
      const std::string esperado = std::find(control.begin(), control.end(), b) != control.end() ? std::string("?")
                                   : utf8 && b >= 0xA0                                          ? std::string(dos, 2)
                                                                                                : std::string(1, c);
      EXPECT_EQ(std::string(visto, n), esperado) << "byte " << b << (utf8 ? ", UTF-8" : ", Latin-1");
    }
  }
}

#ifndef _WIN32

// The screen a terminal of the locale shows for bytes a pipe got.
std::string en_pantalla(const std::string &tuberia, bool utf8) {
  std::string s = tuberia;
  std::vector<unsigned char> control = bytes_de_control();
  for (char &c : s)
    if (std::find(control.begin(), control.end(), static_cast<unsigned char>(c)) != control.end()) c = '?';
  return utf8 ? en_utf8(s) : s;
}

// A datos.dat with one customer per control byte, the byte inside both names
// (0x00 excepted, which ends a stored name): slot k holds "A", the byte, "B"
// and "C", the byte, "D", with code k + 1. One session lists them, then asks
// for each slot, which shows the occupied slot's notice.
TEST(Control, StoredControlBytesShowAsQuestionMarksInTheListingAndTheNotice) {
  std::vector<unsigned char> control = bytes_de_control();
  control.erase(control.begin());  // 0x00
  std::string datos = vacio_rel();
  std::vector<Paso> pasos = {{"Opcion:", "4", "4"}, {"Opcion:", "2", "2"}};
  for (std::size_t k = 0; k < control.size(); k++) {
    const std::string b(1, static_cast<char>(control[k]));
    datos = en(datos, k, slot_rel('1', "A" + b + "B", "C" + b + "D", static_cast<int>(k) + 1));
    const std::string pos = std::to_string(k);
    pasos.insert(pasos.end(), {{"salir): ", pos, pos}, {"Codigo: ", "0", "0"}, {"Apellido: ", "", ""},
                               {"Nombre: ", "", ""}});
  }
  pasos.insert(pasos.end(), {{"salir): ", "-1", "-1"}, {"Opcion:", "99", "99"}});

  DirTemp dir_tuberia;
  escribir_archivo(dir_tuberia / "datos.dat", datos);
  Opciones tuberia_op;
  tuberia_op.entrada = Entrada::tuberia;
  Resultado tuberia = ejecutar(kRel, dir_tuberia.ruta(), guion_latin1(pasos), tuberia_op);
  ASSERT_EQ(tuberia.estado, 0);
  // The pipe gets the stored bytes: the tab of slot 8 among them.
  EXPECT_NE(tuberia.salida.find(fila_rel(8, 9, "A\tB", "C\tD")), std::string::npos);
  EXPECT_NE(tuberia.salida.find("Posicion ya ocupada!\nCodigo: 9\nApellido: A\tB\nNombre: C\tD\n"),
            std::string::npos);

  bool latin1 = false, utf8 = false;
  for (const Entorno &e : entornos()) {
    SCOPED_TRACE(e.nombre);
    latin1 = latin1 || std::string(e.nombre).find("8859-1") != std::string::npos;
    utf8 = utf8 || e.utf8;
    DirTemp dir;
    escribir_archivo(dir / "datos.dat", datos);
    Pantalla p = en_terminal(kRel, dir.ruta(), e.variables, pasos, e.utf8);
    EXPECT_EQ(p.estado, 0);
    EXPECT_EQ(p.bytes, en_pantalla(tuberia.salida, e.utf8));
    for (std::size_t k = 0; k < control.size(); k++) {
      const int cod = static_cast<int>(k) + 1;
      EXPECT_NE(p.bytes.find(fila_rel(static_cast<int>(k), cod, "A?B", "C?D")), std::string::npos)
          << "byte " << static_cast<int>(control[k]);
      EXPECT_NE(p.bytes.find("Posicion ya ocupada!\nCodigo: " + std::to_string(cod) + "\nApellido: A?B\nNombre: C?D\n"),
                std::string::npos)
          << "byte " << static_cast<int>(control[k]);
    }
    EXPECT_TRUE(mismos_bytes(leer_archivo(dir / "datos.dat"), datos, 65));
  }
  if (!utf8) std::printf("no UTF-8 locale here: the UTF-8 terminal was not tried\n");
  if (!latin1) std::printf("no Latin-1 locale here: only the C locale stood for it\n");
}

// clientes_relativo's size error names the size with a Latin-1 letter: a pipe
// gets the byte 0xF1, a UTF-8 terminal its two-byte form, a Latin-1 one the
// byte; the rest of standard error and output is the pipe's.
TEST(Control, StandardErrorReachesATerminalInItsForm) {
  const std::string error = "rel_init():Error de tama\xF1o en archivo datos.dat 10 registros vs 1000 registros\n";
  const std::string corto(10 * 65, '\0');
  DirTemp dir_tuberia;
  escribir_archivo(dir_tuberia / "datos.dat", corto);
  Resultado tuberia = ejecutar(kRel, dir_tuberia.ruta(), "4\n99\n");
  EXPECT_EQ(tuberia.errores, error);
  EXPECT_EQ(tuberia.salida, kElegirRel + linea() + kCabeceraRel + kElegirRel + linea());
  for (const Entorno &e : entornos()) {
    SCOPED_TRACE(e.nombre);
    DirTemp dir;
    escribir_archivo(dir / "datos.dat", corto);
    Pantalla p = en_terminal(kRel, dir.ruta(), e.variables, {{"Opcion:", "4", "4"}, {"Opcion:", "99", "99"}}, e.utf8);
    EXPECT_EQ(p.estado, 0);
    // Both outputs share the terminal: the error comes before the header.
    EXPECT_EQ(p.bytes, kElegirRel + linea() + (e.utf8 ? en_utf8(error) : error) + kCabeceraRel + kElegirRel + linea());
    EXPECT_EQ(leer_archivo(dir / "datos.dat"), corto);
  }
}

#endif  // !_WIN32

}  // namespace
