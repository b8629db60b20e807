// Allocation failures: each program runs a representative session once for
// every allocation it makes, with exactly that one allocation failing. No run
// may crash or hang, and the programs' own messages for lack of memory show up.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ayuda.h"
#include "imagenes.h"
#include "pantallas.h"

using namespace ayuda;
using namespace ayuda::pantallas;

namespace {

// The preloaded allocator for the program under test. Under qemu-user the
// host's loader would refuse the guest's library with a line on standard
// error, so the preload is set in the guest's environment alone.
std::string precarga() {
#ifdef EMULADOR
  return std::string("QEMU_SET_ENV=LD_PRELOAD=") + FALLO_MEMORIA;
#else
  return std::string("LD_PRELOAD=") + FALLO_MEMORIA;
#endif
}

// One program and the answers fed to it. The same script is used for the undisturbed run, the
// counting run and each failing run, so the n-th allocation means the same point of the session
// until the failure itself changes the path.
struct Sesion {
  const char *programa;
  std::string guion;
  std::vector<std::string> mensajes;  // lines for lack of memory that some run must show
};

// Runs the session with counting switched on and no failure asked for, then reads the total from
// the file named in FALLO_CUENTA. Text that does not start with a number gives 0, which probar
// refuses.
int asignaciones(const Sesion &s) {
  DirTemp d, cuenta;
  Opciones op;
  // The count goes to a second directory, so the program's own working directory holds nothing the
  // session did not make.
  op.entorno = {precarga(), "FALLO_CUENTA=" + (cuenta / "n")};
  Resultado r = ejecutar(s.programa, d.ruta(), s.guion, op);
  EXPECT_EQ(r.estado, 0);
  return std::atoi(leer_archivo(cuenta / "n").c_str());
}

void probar(const Sesion &s) {
#ifdef REGISTROS_ESTATICO
  GTEST_SKIP() << "a statically linked program takes no preloaded malloc";
#endif
  DirTemp normal;
  // The reference run, without the preload: its two streams are what each failing run is compared
  // with.
  const Resultado esperado = ejecutar(s.programa, normal.ruta(), s.guion);
  int total = asignaciones(s);
  // With a total of 0 the loop below would not run at all, so the test stops here.
  ASSERT_GT(total, 0);
  std::map<std::string, int> vistos;
  int distintas = 0;
  for (int n = 1; n <= total; n++) {
    // A new directory for each n: a file left by the previous run could change the session's path
    // and with it the numbering of the allocations.
    DirTemp d;
    Opciones op;
    op.segundos = 10;
    op.entorno = {precarga(), "FALLO_MALLOC=" + std::to_string(n)};
    Resultado r = ejecutar(s.programa, d.ruta(), s.guion, op);
    // A failed allocation must be reported and survived, so the program still ends with status 0.
    // The first n that breaks this ends the test, and its number and both streams are enough to
    // repeat the run.
    ASSERT_EQ(r.estado, 0) << s.programa << " with allocation " << n << " failing\n" << r.salida << r.errores;
    // Not each failure has to be visible; a run counts as different when either stream departs
    // from the reference.
    if (r.salida != esperado.salida || r.errores != esperado.errores) distintas++;
    // Both streams are searched because the programs differ: the relative file library reports on
    // standard error, registro_generico on standard output. A message counts once per run, however
    // often it appears.
    for (const std::string &m : s.mensajes)
      if ((r.salida + r.errores).find(m) != std::string::npos) vistos[m]++;
  }
  EXPECT_GT(distintas, 0) << "no failure changed anything: the injection did not reach the program";
  // A message no run showed has no entry yet; operator[] makes one with 0, and the check fails
  // with that message's text.
  for (const std::string &m : s.mensajes) EXPECT_GT(vistos[m], 0) << m;
}

TEST(Memoria, ClientesRelativo) {
  probar({CLIENTES_RELATIVO,
          "1\nS\n2\n5\n7\nAbc\nDef\nS\n-1\n3\n5\nS\n-1\n4\n99\n",
          {"rec_decl():Error en asignacion de memoria(1)\n", "rel_decl():Error en asignacion de memoria(2)\n",
           "rel_nuevobuffer():Error en asignacion de memoria\n"}});
}

TEST(Memoria, ClientesHash) {
  probar({CLIENTES_HASH, "1\nS\n2\n5\nA\na\nS\n1014\nB\nb\nS\n-1\n3\n5\nS\n-1\n4\n5\n6\n5\n-1\n99\n",
          {kNoAbreHash}});
}

// The field named in the tipear() message is the one this script defines under option 1, so the
// two must be changed together.
TEST(Memoria, RegistroGenerico) {
  probar({REGISTRO_GENERICO, "1\nS\nNombre\n10\nEdad\n3\n-1\n2\n5\nAna\n30\nS\n-1\n3\n5\nS\n-1\n4\n99\n",
          {"alocar(): Error en asignacion de memoria (alocar())\n", "cargar(): Error en asignacion de memoria(1)!\n",
           "tipear(): Error en asignacion de memoria para ingresar Nombre\n"}});
}

}  // namespace

namespace {

// ------------------------------------------------------------ exact messages

using Archivos = std::vector<std::pair<std::string, std::string>>;
using Transcripcion = std::pair<std::string, std::string>;  // standard output, standard error

// The transcripts of a session run once for every allocation it makes, with
// exactly that one failing. A file fails to open when its stream cannot be
// allocated, so the opening failures show up here too.
std::set<Transcripcion> transcripciones(const char *programa, const Archivos &archivos, const std::string &guion) {
  DirTemp cuenta;
  {
    DirTemp d;
    for (const auto &[nombre, bytes] : archivos) escribir_archivo(d / nombre, bytes);
    Opciones op;
    op.entorno = {precarga(), "FALLO_CUENTA=" + (cuenta / "n")};
    ejecutar(programa, d.ruta(), guion, op);
  }
  const int total = std::atoi(leer_archivo(cuenta / "n").c_str());
  // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns a
  // value. With a total of 0 the set stays empty and each later hay fails too.
  EXPECT_GT(total, 0);
  std::set<Transcripcion> vistas;
  for (int n = 1; n <= total; n++) {
    DirTemp d;
    for (const auto &[nombre, bytes] : archivos) escribir_archivo(d / nombre, bytes);
    Opciones op;
    op.entorno = {precarga(), "FALLO_MALLOC=" + std::to_string(n)};
    Resultado r = ejecutar(programa, d.ruta(), guion, op);
    // Equal transcripts merge into one entry, so the set tells which outputs occurred, not how
    // often or for which n. The exit status is not kept.
    vistas.insert({r.salida, r.errores});
  }
  return vistas;
}

// Both streams must match byte for byte. A set holds an element at most once, so 1 means that at
// least one run gave this pair.
void hay(const std::set<Transcripcion> &vistas, const Transcripcion &t) {
  EXPECT_EQ(vistas.count(t), 1u) << "no run gave this output:\n" << t.first << "\n-- and standard error:\n" << t.second;
}

TEST(Memoria, EveryFailureMessageOfTheRelativeFileLibraryIsExact) {
#ifdef REGISTROS_ESTATICO
  GTEST_SKIP() << "a statically linked program takes no preloaded malloc";
#endif
  const std::string &elegir = kElegidoRel, &cabecera = kCabeceraRel, &genera = kGenera;
  const Archivos datos = {{"datos.dat", vacio_rel()}};
  const auto listado = transcripciones(CLIENTES_RELATIVO, datos, "4\n99\n");
  // The undisturbed output is expected here too, although each run has a failure: at least one
  // failed allocation must leave no trace.
  hay(listado, {elegir + cabecera + elegir, ""});
  hay(listado, {elegir + elegir, "rec_decl():Error en asignacion de memoria(1)\n"});
  // One failed allocation can give two lines on standard error, and both must be there in this
  // order.
  hay(listado, {elegir + cabecera + elegir,
                "rel_decl():Error en asignacion de memoria(2)\nrel_init():Error Nombre de Archivo equivocado\n"});
  hay(listado, {elegir + cabecera + elegir,
                "rel_nuevobuffer():Error en asignacion de memoria\n"
                "rel_init():Error en creacion de nuevo buffer, archivo datos.dat no inicializado\n"});
  hay(listado, {elegir + cabecera + elegir, "rel_init():Error al intentar abrir archivo datos.dat\n"});
  const auto creacion = transcripciones(CLIENTES_RELATIVO, datos, "1\nS\n99\n");
  hay(creacion, {elegir + genera + "Archivo datos.dat Generado Ok\n" + elegir, ""});
  hay(creacion, {elegir + genera + elegir,
                 "rel_nuevobuffer():Error en asignacion de memoria\nrel_limpiar():Error buffer no inicializado\n"});
  hay(creacion, {elegir + genera + elegir, "rel_crear():Error al intentar abrir archivo datos.dat para grabar\n"});
}

TEST(Memoria, EveryFailureMessageOfRegistroGenericoIsExact) {
#ifdef REGISTROS_ESTATICO
  GTEST_SKIP() << "a statically linked program takes no preloaded malloc";
#endif
  const std::string &m = kMenuGen, &cargada = kCargada, &sin_def = kSinDef, &pos = kPos;
  const std::string &campo = kCampo, &longitud = kLongitud, &genera = kGeneraGen;
  const auto op = op_gen;
  const std::string alocar = "alocar(): Error en asignacion de memoria (alocar())\n";
  const Archivos layout = {{"datos3.def", kDef}, {"datos3.dat", vacio_gen()}};

  const auto listado = transcripciones(REGISTRO_GENERICO, layout, "4\n99\n");
  const std::string no_puede = op(kNoPuedo) + m;
  hay(listado, {cargada + op(kGuardado) + m, ""});
  hay(listado, {"cargar(): Error en asignacion de memoria(1)!\n" + no_puede, ""});
  // A datos3.def that cannot be opened looks like one that does not exist: the same text starts
  // the session below that begins in an empty directory.
  hay(listado, {sin_def + no_puede, ""});
  hay(listado, {cargada + op(alocar + "listar(): Error al intentar grabar datos3.html\n") + m, ""});
  hay(listado, {cargada + op("listar(): datos3.dat no pudo ser abierto\n") + m, ""});
  hay(listado, {cargada + op("listar(): datos3.html no pudo ser abierto\n") + m, ""});

  // The script stops after the last field, so the confirmation and the position prompt after it
  // meet the end of the input.
  const auto alta = transcripciones(REGISTRO_GENERICO, layout, "2\n5\nAna\n30\n");
  hay(alta, {cargada + op(pos + "Nombre:Edad:" + kCambiaPos + pos) + m, ""});
  // The failed field counts as left empty. Its length is checked only after both fields have been
  // asked for, so the complaint about Nombre follows the prompt for Edad.
  hay(alta, {cargada + op(pos + "Nombre:tipear(): Error en asignacion de memoria para ingresar Nombre\nEdad:"
                                "Debe Ingresar al menos 1 caracteres para Nombre\n" + pos) + m, ""});
  hay(alta, {cargada + op(pos + "Nombre:Edad:tipear(): Error en asignacion de memoria para ingresar Edad\n"
                                "Debe Ingresar al menos 1 caracteres para Edad\n" + pos) + m, ""});
  const auto entrar = transcripciones(REGISTRO_GENERICO, layout, "2\n");
  hay(entrar, {cargada + op("ingresar(): datos3.dat no pudo ser abierto\n") + m, ""});
  hay(entrar, {cargada + op(alocar) + m, ""});
  hay(transcripciones(REGISTRO_GENERICO, layout, "3\n"), {cargada + op("borrar(): datos3.dat no pudo ser abierto\n") + m, ""});

  const auto definicion = transcripciones(REGISTRO_GENERICO, {}, "1\nS\nNombre\n10\n-1\n");
  // What the successful dialogue shows up to the second prompt for a field name, which the -1
  // answers. The outcomes that differ only after that point share it.
  const std::string dialogo = sin_def + m + linea() + genera + campo + longitud + campo;
  hay(definicion, {dialogo + cargada + linea() + m, ""});
  // The definition ends after the S, so Nombre, 10 and -1 are left over and are read as menu
  // choices: the menu appears once after the operation and three more times for them, four in all.
  hay(definicion, {sin_def + op(genera + "definir(): datos3.def no pudo ser creado\n") + m + m + m + m, ""});
  hay(definicion, {dialogo + "cargar(): Error en asignacion de memoria(1)!\n" + linea() + m, ""});
  hay(definicion, {dialogo + sin_def + linea() + m, ""});
  // Both new files are started before the dialogue: a datos3.dat that cannot
  // be started ends the definition before its first field.
  hay(definicion, {sin_def + op(genera + "definir(): datos3.dat no pudo ser creado\n") + m + m + m + m, ""});
  hay(definicion, {dialogo + cargada + alocar + "definir(): datos3.dat no pudo ser creado\n" + linea() + m, ""});
  // The answer lost is the one to the second name prompt. The name is asked for again, and the
  // field already given still makes a definition that loads.
  hay(definicion, {sin_def + op(genera + campo + longitud + campo + "Debe Ingresar Campo\n" + campo +
                                "Todo Campo debe tener -al menos- 1 caracter\n" + cargada) + m, ""});
}

}  // namespace
