// Console texts of the three register programs as every suite compares them:
// menus, prompts, questions, listing headers and rows, customers as shown, the
// lines of a busy or unusable file, the HTML page, and the transcript of one
// dispatched choice.
#ifndef REGISTROS_TESTS_PANTALLAS_H
#define REGISTROS_TESTS_PANTALLAS_H

#include <cstdio>
#include <string>

#include "ayuda.h"

namespace ayuda::pantallas {

// The programs under test.
inline const std::string kRel = CLIENTES_RELATIVO;
inline const std::string kHash = CLIENTES_HASH;
inline const std::string kGen = REGISTRO_GENERICO;

// clientes_relativo: main draws a separator line before its menu, smenu
// another after reading the choice.
inline const std::string kMenuRel =
    menu("Listado Especifico - Generico (1)", {"Crear Archivo", "Altas y Modificaciones", "Bajas", "Listar"});
inline const std::string kElegirRel = linea() + kMenuRel;
// The menu once a choice is read: between its two separator lines.
inline const std::string kElegidoRel = kElegirRel + linea();
inline const std::string kCabeceraRel = "   # Cod. Apellido                       Nombre\n";
inline const std::string kOcupadoRel = "rel_init():Archivo datos.dat esta en uso por otro programa\n";
inline const std::string kNoAbreRel = "rel_init():Error al intentar abrir archivo datos.dat\n";

inline const std::string kAltaRel = "Codigo: Apellido: Nombre: ";

// A customer as clientes_relativo shows it: the names as they were stored.
inline std::string mostrado_rel(int cod, const std::string &ape, const std::string &nom) {
  return "Codigo: " + std::to_string(cod) + "\nApellido: " + ape + "\nNombre: " + nom + "\n";
}

inline std::string fila_rel(int pos, int cod, const std::string &ape, const std::string &nom) {
  char texto[120];
  std::snprintf(texto, sizeof texto, "%4d %4d %-30s %-30s\n", pos, cod, ape.c_str(), nom.c_str());
  return texto;
}

// clientes_hash and registro_generico: the framed menu runs the operation
// between two separator lines.
inline const std::string kMenuHash =
    menu("Listado Especifico - Generico (2)",
         {"Crear Archivo", "Altas y Modificaciones", "Bajas", "Listar", "ReOrganizar", "Busco Sinonimas"});
inline std::string op_hash(const std::string &salida) { return kMenuHash + linea() + salida + linea(); }
inline const std::string kNombresHash = "Apellido: Nombre: ";
inline const std::string kBorraCliente = pregunta("\xBF" "Borra este Cliente?");
inline const std::string kCabeceraHash =
    "   # Cod.  Apellido                       Nombre                       #Ap\n";
inline const std::string kOcupadoHash = "datos2.dat esta en uso por otro programa\n";
inline const std::string kNoAbreHash = "datos2.dat no pudo ser abierto\n";
inline const std::string kReorganizado =
    "El archivo datos.tmp se encuentra reorganizado,\nchequearlo y reemplazarlo por el archivo datos2.dat\n"
    "que no se encuentra reorganizado\n";
// The same after a copy that left something of a damaged datos2.dat out.
inline const std::string kReorganizadoSinFallas =
    "El archivo datos.tmp se encuentra reorganizado sin las fallas indicadas arriba,\nchequearlo y reemplazarlo por "
    "el archivo datos2.dat\nque no se encuentra reorganizado\n";

inline std::string fila_hash(int pos, int cod, const std::string &ape, const std::string &nom, int ovr) {
  char texto[200];
  std::snprintf(texto, sizeof texto, "%4d %4d  %-29s  %-29s %4d\n", pos, cod, ape.c_str(), nom.c_str(), ovr);
  return texto;
}

// A customer as mostrar shows it: each name padded with blanks to 29.
inline std::string mostrado_hash(int cod, const std::string &ape, const std::string &nom) {
  return "Codigo: " + std::to_string(cod) + "\nApellido: " + ape + std::string(29 - ape.size(), ' ') +
         "\nNombre: " + nom + std::string(29 - nom.size(), ' ') + "\n";
}

inline const std::string kMenuGen =
    menu("Listado Especifico - Generico (3)", {"Definir Archivo", "Altas y Modificaciones", "Bajas", "Listar"});
inline std::string op_gen(const std::string &salida) { return kMenuGen + linea() + salida + linea(); }
inline const std::string kCargada = "Definicion datos3.def cargada satisfactoriamente en memoria\n";
inline const std::string kGeneraGen = pregunta("\xBF" "Genera nuevo Archivo?\nLos Datos Actuales se perderan.");
inline const std::string kSinDef =
    "cargar(): datos3.def no pudo ser abierto. Posiblemente aun no ha Definido Archivo.\n";
inline const std::string kIncompleta = "cargar(): datos3.def Contiene una definicion incompleta!\n";
inline const std::string kNoPuedo = "Debe Definir Archivo para poder trabajar\n";
inline const std::string kGuardado = "Listado guardado en datos3.html\n";
inline const std::string kCampo = "Campo (-1 para Salir):";
inline const std::string kLongitud = "Longitud: ";

// The HTML listing of the two-field layout: its head, its end, and the page
// with Ana, 30 in slot 5.
inline const std::string kCabezaHtml =
    "<html><title>Mirt - Lic. Sistemas de Informacion - 60829 Base de Datos</title>\n"
    "<body><table border=1><tr><td colspan=3><center><b>datos3.dat</b></center></td></tr>\n"
    "<tr><td><b>Pos#</b></td><td><b>Nombre</b></td><td><b>Edad</b></td></tr>\n";
inline const std::string kPieHtml = "</table></body>\n</html>\n";
inline const std::string kListadoAna =
    kCabezaHtml + "<tr><td>   5</td><td>Ana       </td><td>30 </td></tr>\n" + kPieHtml;

// Shared by the three programs.
inline const std::string kPos = "Posicion (-1 para salir): ";
inline const std::string kCod = "Cod.Cliente (-1 para salir): ";
inline const std::string kCambiaPos = pregunta("\xBF" "Cambia esta Posicion?");
inline const std::string kBorraPos = pregunta("\xBF" "Borra esta Posicion?");
inline const std::string kCambiaCliente = pregunta("\xBF" "Cambia este Cliente?");
inline const std::string kGenera = pregunta("\xBF" "Genera un Archivo nuevo?\nLos Datos Actuales se perderan.");

}  // namespace ayuda::pantallas

#endif
