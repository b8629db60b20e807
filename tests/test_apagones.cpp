// Power cuts at every instant of each program's operations and of the tool's
// import. A session runs with the recorder preloaded (grabadora.c); from its
// record every state the disk could hold after a cut is rebuilt (what was
// synced, plus writes since each file's last sync: every prefix of them, and
// every prefix with one write left out; names as of the folder's last sync
// plus the renames since, in the same way) and checked: the files sound, as
// registros analizar checks them (after the opening's recovery of a
// definition pair), and no change lost that the program had said was done.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ayuda.h"
#include "imagenes.h"
#include "pantallas.h"
#include "sesion.h"

#ifndef _WIN32
#include <sys/stat.h>

#include "analisis.h"
#include "ranuras.h"
#endif

namespace {

using namespace ayuda;
using namespace ayuda::pantallas;

// A definition a cut left inside its four renames: the next opening of
// registro_generico finishes a decided pair (datos3.def.nuevo there) or
// removes the second file of one cut before it was decided, says so in one
// line, and loads the layout then in place.
TEST(Apagones, TheNextOpeningFinishesOrUndoesAHalfRenamedDefinition) {
  const std::string viejo_def = "est\t1\nNom\t5\n", viejo_dat = vacio_gen(1000, 6);
  const std::string completado =
      "cargar(): se completo la definicion que un corte dejo a medias en datos3.def y datos3.dat\n";
  const std::string deshecho =
      "cargar(): se descarto la definicion que un corte dejo a medias: datos3.def y datos3.dat quedan como estaban\n";
  const struct {
    const char *que;
    std::vector<std::pair<std::string, std::string>> antes;
    std::string linea, def, dat;
  } casos[] = {
      {"both waiting", {{"datos3.def", viejo_def}, {"datos3.dat", viejo_dat}, {"datos3.def.nuevo", kDef},
        {"datos3.dat.nuevo", vacio_gen()}}, completado, kDef, vacio_gen()},
      {"the data file in place", {{"datos3.def", viejo_def}, {"datos3.dat", vacio_gen()}, {"datos3.def.nuevo", kDef}},
       completado, kDef, vacio_gen()},
      {"the first definition", {{"datos3.def.nuevo", kDef}, {"datos3.dat.nuevo", vacio_gen()}}, completado, kDef,
       vacio_gen()},
      {"not decided", {{"datos3.def", viejo_def}, {"datos3.dat", viejo_dat}, {"datos3.dat.nuevo", vacio_gen()}},
       deshecho, viejo_def, viejo_dat},
  };
  for (const auto &c : casos) {
    DirTemp d;
    for (const auto &[n, bytes] : c.antes) escribir_archivo(d / n, bytes);
    Resultado r = ejecutar(kGen, d.ruta(), "99\n");
    EXPECT_EQ(r.salida, c.linea + kCargada + kMenuGen) << c.que;
    EXPECT_EQ(r.estado, 0) << c.que;
    EXPECT_TRUE(mismo_archivo(d / "datos3.def", c.def)) << c.que;
    EXPECT_TRUE(mismo_archivo(d / "datos3.dat", c.dat)) << c.que;
    EXPECT_EQ(nombres_en(d.ruta()), (std::vector<std::string>{"datos3.dat", "datos3.def"})) << c.que;
  }
}

// The tool reads the layout the same way: a decided pair is finished before
// an export, and the export has the new layout's columns.
TEST(Apagones, TheToolFinishesAHalfRenamedDefinitionBeforeItReadsTheLayout) {
  DirTemp d;
  escribir_archivo(d / "datos3.def", "est\t1\nNom\t5\n");
  escribir_archivo(d / "datos3.dat", vacio_gen());
  escribir_archivo(d / "datos3.def.nuevo", kDef);
  Opciones op;
  op.argumentos = {"exportar", "datos3.dat"};
  Resultado r = ejecutar(REGISTROS, d.ruta(), "", op);
  EXPECT_EQ(r.errores, "datos3.def: se completo la definicion que un corte dejo a medias\n");
  EXPECT_EQ(r.salida, "ranura,Nombre,Edad\r\n");
  EXPECT_EQ(r.estado, 0);
  EXPECT_TRUE(mismo_archivo(d / "datos3.def", kDef));
  EXPECT_EQ(nombres_en(d.ruta()), (std::vector<std::string>{"datos3.dat", "datos3.def"}));
}

#if defined(_WIN32) || !defined(GRABADORA)

TEST(Apagones, EveryCrashStateIsSoundAndKeepsWhatWasSaidDone) {
  GTEST_SKIP() << "the recorder is a preloaded library: a Windows, emulated or sanitized build takes none";
}

#else

// One record of grabadora.c.
struct Op {
  char tipo = 0;
  unsigned long long ino = 0;
  long long desde = 0, largo = 0;
  std::string a, b, bytes;
};

std::vector<Op> leer_registro(const std::string &texto) {
  std::vector<Op> ops;
  std::size_t i = 0;
  while (i < texto.size()) {
    std::size_t fin = texto.find('\n', i);
    if (fin == std::string::npos) break;
    std::string linea = texto.substr(i, fin - i);
    i = fin + 1;
    Op op;
    op.tipo = linea[0];
    char a[4096] = {}, b[4096] = {};
    switch (op.tipo) {
      case 'C': std::sscanf(linea.c_str(), "C %llu %4095s", &op.ino, a); break;
      case 'W': std::sscanf(linea.c_str(), "W %llu %lld %lld", &op.ino, &op.desde, &op.largo); break;
      case 'D': std::sscanf(linea.c_str(), "D %llu %lld", &op.ino, &op.largo); break;
      case 'T': std::sscanf(linea.c_str(), "T %llu %lld", &op.ino, &op.largo); break;
      case 'S': std::sscanf(linea.c_str(), "S %llu", &op.ino); break;
      case 'R':
      case 'L': std::sscanf(linea.c_str() + 2, "%4095s %4095s", a, b); break;
      case 'U': std::sscanf(linea.c_str(), "U %4095s", a); break;
      default: break;
    }
    op.a = a;
    op.b = b;
    if (op.tipo == 'W' || op.tipo == 'D') {
      op.bytes = texto.substr(i, static_cast<std::size_t>(op.largo));
      i += static_cast<std::size_t>(op.largo);
    }
    ops.push_back(std::move(op));
  }
  return ops;
}

bool es_nombre(char t) { return t == 'C' || t == 'R' || t == 'L' || t == 'U'; }
bool es_escritura(char t) { return t == 'W' || t == 'T' || t == 'D'; }

void aplicar(std::string &c, const Op &op) {
  if (op.tipo == 'W') {
    auto fin = static_cast<std::size_t>(op.desde + op.largo);
    if (c.size() < fin) c.resize(fin, '\0');
    c.replace(static_cast<std::size_t>(op.desde), op.bytes.size(), op.bytes);
  } else if (op.tipo == 'T') {
    c.resize(static_cast<std::size_t>(op.largo), '\0');
  } else if (op.tipo == 'D') {
    c = op.bytes;
  }
}

// A file is known by an id of its own: the system may give a removed file's
// inode to the next new one while an old name (not yet synced away) still
// leads to the first.
using Nombres = std::map<std::string, int>;

void aplicar_nombre(Nombres &n, const Op &op, int id) {
  auto it = n.find(op.a);
  switch (op.tipo) {
    case 'C': n[op.a] = id; break;
    case 'R':
      if (it != n.end()) {
        int f = it->second;
        n.erase(it);
        n[op.b] = f;
      }
      break;
    case 'L':
      if (it != n.end()) n[op.b] = it->second;
      break;
    case 'U':
      if (it != n.end()) n.erase(it);
      break;
    default: break;
  }
}

const std::vector<std::string> kRegistro = {"datos.dat",  "datos2.dat", "datos.tmp",
                                            "datos3.def", "datos3.dat", "datos3.html"};
const std::vector<std::string> kParApartado = {"datos3.def.nuevo", "datos3.dat.nuevo"};

using Vista = std::map<std::string, std::string>;  // what a reader finds under each register name

// The session replayed: the logical view after each record, and what was on
// the device and pending at each instant.
struct Sesion {
  std::vector<Op> ops;
  std::vector<int> id_de;       // per record: the file it acts on (-1 for none)
  std::vector<Vista> historia;  // historia[i]: what a reader sees after the first i records
};

struct Resumen {
  long enumerados = 0, estados = 0, perdidos = 0, danados = 0;  // estados: the distinct ones checked
  int sincronias = 0;  // data syncs of datos.dat, datos2.dat or datos3.dat under its own name
  std::vector<std::string> ejemplos;
};

// Whether a fault is one a change of two slots shows between them, in the
// order of its writes: an appended synonym not yet linked, or a customer
// relinked out of its chain and not yet freed (an occupied slot no chain
// reaches, perhaps a second copy of a code). A reorganisation drops it.
bool de_paso(const std::string &falla) {
  return falla.find("ocupada y fuera de toda cadena") != std::string::npos ||
         falla.find("ya guardado en la ranura") != std::string::npos;
}

// The faults of one file set, as analizar finds them.
std::vector<std::string> fallas(const Vista &v) {
  std::vector<std::string> f;
  auto hay = [&](const char *n) { return v.count(n) > 0; };
  if (hay("datos.dat"))
    for (const auto &d : registros::analizar_relativo("datos.dat", v.at("datos.dat")).defectos)
      f.push_back("datos.dat " + std::to_string(d.ranura) + ": " + d.texto);
  for (const char *n : {"datos2.dat", "datos.tmp"}) {
    if (!hay(n)) continue;
    for (const auto &d : registros::analizar_hash(n, v.at(n)).defectos)
      f.push_back(std::string(n) + " " + std::to_string(d.ranura) + ": " + d.texto);
  }
  if (hay("datos3.def") || hay("datos3.dat")) {
    auto informe = registros::analizar_generico(hay("datos3.def"), hay("datos3.def") ? v.at("datos3.def") : "",
                                                hay("datos3.dat"), hay("datos3.dat") ? v.at("datos3.dat") : "");
    for (const auto &d : informe.defectos) f.push_back("datos3.dat " + std::to_string(d.ranura) + ": " + d.texto);
  }
  if (hay("datos3.html")) {
    const std::string &h = v.at("datos3.html");
    if (h.size() < 8 || h.compare(h.size() - 8, 8, "</html>\n") != 0) f.push_back("datos3.html incompleto");
  }
  return f;
}

// Whether the file found under `nombre` is what a reader saw at some instant
// of historia[r..s], byte by byte (slots of different instants may mix: the
// soundness check judges the mixture): nothing said done by instant r lost.
bool sin_perdida(const std::string &nombre, const std::optional<std::string> &hallado, const Sesion &s, std::size_t r,
                 std::size_t t) {
  bool existe = false, falta = false;
  std::set<std::size_t> tamanios;
  for (std::size_t i = r; i <= t; i++) {
    auto it = s.historia[i].find(nombre);
    if (it == s.historia[i].end()) {
      falta = true;
    } else {
      existe = true;
      tamanios.insert(it->second.size());
    }
  }
  if (!hallado) return falta;
  if (!existe || tamanios.count(hallado->size()) == 0) return false;
  const std::string &h = *hallado;
  const std::string *primero = nullptr;
  for (std::size_t i = r; i <= t && primero == nullptr; i++) {
    auto it = s.historia[i].find(nombre);
    if (it != s.historia[i].end()) primero = &it->second;
  }
  for (std::size_t j = 0; j < h.size(); j++) {
    if (j < primero->size() && (*primero)[j] == h[j]) continue;
    bool visto = false;
    for (std::size_t i = r; i <= t && !visto; i++) {
      auto it = s.historia[i].find(nombre);
      visto = it != s.historia[i].end() && j < it->second.size() && it->second[j] == h[j];
    }
    if (!visto) return false;
  }
  return true;
}

// What the next opening of registro_generico does to a pair a cut left
// half-renamed: the layer's own call, on the state written to a folder.
Vista reanudar(const Vista &v, const DirTemp &d) {
  for (const auto &n : nombres_en(d.ruta())) std::remove((d / n).c_str());
  for (const auto &[n, c] : v) escribir_archivo(d / n, c);
  ranuras_reanudar_par((d / "datos3.def").c_str(), (d / "datos3.dat").c_str());
  Vista r;
  for (const auto &n : kRegistro)
    if (existe(d / n)) r[n] = leer_archivo(d / n);
  return r;
}

// Which of n pending changes reach the device: each prefix, and each prefix
// with one change left out (at most 16 back).
std::vector<std::vector<bool>> variantes(std::size_t n) {
  std::vector<std::vector<bool>> todas;
  for (std::size_t p = 0; p <= n; p++) {
    std::vector<bool> v(n, false);
    std::fill(v.begin(), v.begin() + static_cast<long>(p), true);
    todas.push_back(v);
    for (std::size_t q = p >= 18 ? p - 17 : 0; q + 1 < p; q++) {
      std::vector<bool> w = v;
      w[q] = false;
      todas.push_back(w);
    }
  }
  return todas;
}

// Replays the record over the folder's files as they were at the start
// (taken as synced), and checks every state a cut could leave.
Resumen cortes(const std::string &registro, const std::map<std::string, std::string> &antes,
               const std::map<std::string, unsigned long long> &nodos_antes) {
  Sesion s;
  Resumen res;
  s.ops = leer_registro(registro);
  // Files and their contents: logical and on the device.
  std::map<unsigned long long, int> id_del_nodo;
  std::vector<std::string> logico, durable;
  Nombres nombres_l, nombres_d;
  for (const auto &[n, c] : antes) {
    int id = static_cast<int>(logico.size());
    logico.push_back(c);
    durable.push_back(c);
    id_del_nodo[nodos_antes.at(n)] = id;
    nombres_l[n] = nombres_d[n] = id;
  }
  auto vista = [&](const Nombres &n, const std::vector<std::string> &c) {
    Vista v;
    for (const auto &r : kRegistro) {
      auto it = n.find(r);
      if (it != n.end()) v[r] = c[static_cast<std::size_t>(it->second)];
    }
    return v;
  };
  // Per instant: the pending writes (record indexes) and renames.
  std::vector<std::vector<std::size_t>> escrituras_pend(s.ops.size() + 1), nombres_pend(s.ops.size() + 1);
  std::vector<Nombres> nombres_dur(s.ops.size() + 1);
  std::vector<std::vector<std::string>> durables(s.ops.size() + 1);
  std::vector<std::size_t> pend_e, pend_n;
  s.historia.push_back(vista(nombres_l, logico));
  nombres_dur[0] = nombres_d;
  durables[0] = durable;
  for (std::size_t i = 0; i < s.ops.size(); i++) {
    const Op &op = s.ops[i];
    int id = -1;
    if (op.tipo == 'C') {
      id = static_cast<int>(logico.size());
      logico.emplace_back();
      durable.emplace_back();
      id_del_nodo[op.ino] = id;
    } else if (es_escritura(op.tipo) || op.tipo == 'S') {
      auto it = id_del_nodo.find(op.ino);
      if (it != id_del_nodo.end()) id = it->second;
    }
    s.id_de.push_back(id);
    if (es_escritura(op.tipo) && id >= 0) {
      aplicar(logico[static_cast<std::size_t>(id)], op);
      pend_e.push_back(i);
    } else if (op.tipo == 'S' && id >= 0) {
      durable[static_cast<std::size_t>(id)] = logico[static_cast<std::size_t>(id)];
      pend_e.erase(std::remove_if(pend_e.begin(), pend_e.end(), [&](std::size_t k) { return s.id_de[k] == id; }),
                   pend_e.end());
      for (const auto &r : {"datos.dat", "datos2.dat", "datos3.dat"}) {
        auto it = nombres_l.find(r);
        if (it != nombres_l.end() && it->second == id) res.sincronias++;
      }
    } else if (es_nombre(op.tipo)) {
      aplicar_nombre(nombres_l, op, id);
      pend_n.push_back(i);
    } else if (op.tipo == 'F') {
      nombres_d = nombres_l;
      pend_n.clear();
    }
    s.historia.push_back(vista(nombres_l, logico));
    escrituras_pend[i + 1] = pend_e;
    nombres_pend[i + 1] = pend_n;
    nombres_dur[i + 1] = nombres_d;
    durables[i + 1] = durable;
  }
  // The faults the program's own writes show between two writes of one
  // change (with no cut at all), instant by instant.
  std::vector<std::set<std::string>> de_paso_en;
  for (const Vista &v : s.historia) {
    std::set<std::string> f;
    for (const auto &x : fallas(v))
      if (de_paso(x)) f.insert(x);
    de_paso_en.push_back(f);
  }
  // The instants said done: after each request for input and at the end.
  std::vector<std::size_t> dichos{0};
  for (std::size_t i = 0; i < s.ops.size(); i++)
    if (s.ops[i].tipo == 'M' || s.ops[i].tipo == 'E') dichos.push_back(i + 1);
  std::set<std::pair<std::size_t, std::size_t>> vistos;
  DirTemp trabajo;
  for (std::size_t k = 0; k <= s.ops.size(); k++) {
    std::size_t r = 0, t = s.ops.size();
    for (std::size_t d : dichos) {
      if (d <= k) r = d;
      if (d >= k && d < t) t = d;
    }
    const auto &pe = escrituras_pend[k];
    const auto &pn = nombres_pend[k];
    for (const auto &u : variantes(pn.size())) {
      Nombres n = nombres_dur[k];
      std::size_t j = 0;
      for (std::size_t x = 0; x < pn.size(); x++)
        if (u[x]) {
          aplicar_nombre(n, s.ops[pn[x]], s.id_de[pn[x]]);
          j++;
        }
      for (const auto &v : variantes(pe.size())) {
        std::vector<std::string> c = durables[k];
        for (std::size_t x = 0; x < pe.size(); x++)
          if (v[x]) aplicar(c[static_cast<std::size_t>(s.id_de[pe[x]])], s.ops[pe[x]]);
        Vista estado = vista(n, c);
        bool apartado = false;
        for (const auto &a : kParApartado) {
          auto it = n.find(a);
          if (it != n.end()) {
            estado[a] = c[static_cast<std::size_t>(it->second)];
            apartado = true;
          }
        }
        res.enumerados++;
        std::string clave;
        for (const auto &[nombre, bytes] : estado) clave += nombre + '\0' + std::to_string(bytes.size()) + '\0' + bytes;
        if (!vistos.insert({std::hash<std::string>{}(clave) ^ (r * 1000003), t}).second) continue;
        res.estados++;
        if (apartado) estado = reanudar(estado, trabajo);
        // A fault is allowed only when it is one the program's own order of
        // writes shows at an instant of the change cut.
        std::vector<std::string> f;
        for (const auto &x : fallas(estado)) {
          bool visto = false;
          for (std::size_t i = r; i <= t && !visto; i++) visto = de_paso_en[i].count(x) > 0;
          if (!visto) f.push_back(x);
        }
        std::string perdido;
        for (const auto &nombre : kRegistro) {
          auto it = estado.find(nombre);
          std::optional<std::string> hallado;
          if (it != estado.end()) hallado = it->second;
          if (!sin_perdida(nombre, hallado, s, r, t)) perdido += nombre + " ";
        }
        if (!f.empty()) res.danados++;
        if (!perdido.empty()) res.perdidos++;
        if ((!f.empty() || !perdido.empty()) && res.ejemplos.size() < 4) {
          std::string e = "cut after record " + std::to_string(k) + " (" + (k > 0 ? std::string(1, s.ops[k - 1].tipo) : "-") +
                          "), " + std::to_string(j) + " of " + std::to_string(pn.size()) + " renames:";
          if (!perdido.empty()) e += " lost " + perdido;
          for (std::size_t x = 0; x < f.size() && x < 3; x++) e += " | " + f[x];
          res.ejemplos.push_back(e);
        }
      }
    }
  }
  return res;
}

struct Corrida {
  Resumen resumen;
  Resultado resultado;
};

// Runs one session of `programa` (with `argumentos`) over the files `antes`
// under the recorder, and checks its crash states.
Corrida correr(const std::string &programa, const std::map<std::string, std::string> &antes, const std::string &guion,
               const std::vector<std::string> &argumentos, bool sincrono) {
  DirTemp d, registro;
  std::map<std::string, unsigned long long> nodos;
  for (const auto &[n, c] : antes) {
    escribir_archivo(d / n, c);
    struct stat datos;
    if (stat((d / n).c_str(), &datos) == 0) nodos[n] = datos.st_ino;
  }
  Opciones op;
  op.entorno = {std::string("LD_PRELOAD=") + GRABADORA, "GRABADORA_REGISTRO=" + (registro / "registro")};
  if (!sincrono) op.entorno.push_back("REGISTROS_SINCRONO=no");
  op.argumentos = argumentos;
  Corrida c;
  c.resultado = ejecutar(programa, d.ruta(), guion, op);
  // Only the register files are judged; the CSV of an import is input.
  std::map<std::string, std::string> registradas;
  for (const auto &[n, bytes] : antes)
    if (std::find(kRegistro.begin(), kRegistro.end(), n) != kRegistro.end()) registradas[n] = bytes;
  std::string texto = leer_archivo(registro / "registro");
  c.resumen = cortes(texto, registradas, nodos);
  return c;
}

std::string filas_hash() {
  std::string csv = "codigo,apellido,nombre\n";
  // Four codes of home slot 5 (a chain of four), two of 8, and home slots alone.
  for (int cod : {5, 1014, 2023, 3032, 8, 1017, 40, 41, 42}) csv += std::to_string(cod) + ",Ape" + std::to_string(cod) + ",Nom\n";
  return csv;
}

// The figures of one session, for the test's log.
void informar(const char *que, const Resumen &r) {
  std::printf("%s: %ld crash states (%ld distinct), %ld lost a change said done, %ld unsound; %d data syncs\n", que,
              r.enumerados, r.estados, r.perdidos, r.danados, r.sincronias);
}

struct Caso {
  const char *que;
  std::string programa;
  std::map<std::string, std::string> antes;
  std::string guion;
  std::vector<std::string> argumentos;
  int sincronias;  // data syncs of the register file: 1 a change of one slot, 2 an appended synonym or a relink
};

std::vector<Caso> casos() {
  const std::string h = "2\n5\nA\na\nS\n1014\nB\nb\nS\n2023\nC\nc\nS\n3032\nD\nd\nS\n7\nE\ne\nS\n5\nA2\na2\nS\n-1\n";
  const std::string bajas = "3\n2023\nS\n-1\n3\n3032\nS\n-1\n3\n5\nS\n-1\n";
  return {
      // Creation, two entries, a change, a deletion: 4 confirmed changes.
      {"clientes_relativo", CLIENTES_RELATIVO, {},
       "1\nS\n2\n3\n7\nAbc\nDef\nS\n4\n8\nGhi\nJkl\nS\n3\n9\nMno\nPqr\nS\n-1\n3\n4\nS\n-1\n99\n", {}, 4},
      // Creation; a chain of four (three appends) and a home slot; a change;
      // deletions of a middle, a tail and a head with a synonym; ReOrganizar.
      {"clientes_hash", CLIENTES_HASH, {}, "1\nS\n" + h + bajas + "5\n99\n", {}, 1 + 3 * 2 + 1 + 1 + 3 * 2},
      // Definition, two entries, a deletion, the listing, a redefinition,
      // and the listing again over the first.
      {"registro_generico", REGISTRO_GENERICO, {},
       "1\nS\nNombre\n10\nEdad\n3\n-1\n2\n5\nAna\n30\nS\n7\nBeto\n41\nS\n-1\n3\n7\nS\n-1\n4\n1\nS\nNom\n5\n-1\n4\n99\n",
       {},
       3},
      // A new hashed file from nine rows: four appended synonyms, each synced
      // before its link, and the one sync before the summary.
      {"registros importar datos2.dat --crear", REGISTROS, {{"filas.csv", filas_hash()}}, "",
       {"importar", "datos2.dat", "filas.csv", "--crear"}, 4 + 1},
      // Rows into an existing datos.dat and datos3.dat: one sync each at the end.
      {"registros importar datos.dat", REGISTROS,
       {{"datos.dat", vacio_rel()}, {"filas.csv", "ranura,codigo,apellido,nombre\n3,7,Abc,Def\n9,8,Ghi,Jkl\n"}}, "",
       {"importar", "datos.dat", "filas.csv"}, 1},
      {"registros importar datos3.dat", REGISTROS,
       {{"datos3.def", kDef}, {"datos3.dat", vacio_gen()}, {"filas.csv", "ranura,Nombre,Edad\n3,Ana,30\n8,Beto,41\n"}}, "",
       {"importar", "datos3.dat", "filas.csv"}, 1},
  };
}

// Why the recorder cannot be preloaded here, or null.
const char *sin_grabadora() {
#ifdef REGISTROS_ESTATICO
  return "a statically linked program takes no preloaded library";
#endif
  if (std::getenv("REGISTROS_ENVOLTORIO") != nullptr) return "a wrapper around the programs would take the recorder too";
  return nullptr;
}

TEST(Apagones, EveryCrashStateIsSoundAndKeepsWhatWasSaidDone) {
  if (sin_grabadora() != nullptr) GTEST_SKIP() << sin_grabadora();
  for (const Caso &caso : casos()) {
    Corrida c = correr(caso.programa, caso.antes, caso.guion, caso.argumentos, true);
    EXPECT_EQ(c.resultado.estado, 0) << caso.que << "\n" << c.resultado.salida << c.resultado.errores;
    EXPECT_GT(c.resumen.estados, 1) << caso.que;
    std::string ejemplos;
    for (const auto &e : c.resumen.ejemplos) ejemplos += "  " + e + "\n";
    EXPECT_EQ(c.resumen.perdidos, 0) << caso.que << " of " << c.resumen.estados << " states\n" << ejemplos;
    EXPECT_EQ(c.resumen.danados, 0) << caso.que << " of " << c.resumen.estados << " states\n" << ejemplos;
    EXPECT_EQ(c.resumen.sincronias, caso.sincronias) << caso.que;
    informar(caso.que, c.resumen);
  }
}

// The same sessions with REGISTROS_SINCRONO=no: the check finds what a cut
// loses then, and the broken chains of the hashed file.
TEST(Apagones, WithSyncsOffACutLosesWhatWasSaidDone) {
  if (sin_grabadora() != nullptr) GTEST_SKIP() << sin_grabadora();
  for (const Caso &caso : casos()) {
    Corrida c = correr(caso.programa, caso.antes, caso.guion, caso.argumentos, false);
    informar(caso.que, c.resumen);
    EXPECT_EQ(c.resultado.estado, 0) << caso.que;
    EXPECT_GT(c.resumen.perdidos, 0) << caso.que;
    EXPECT_EQ(c.resumen.sincronias, 0) << caso.que;
    if (caso.programa == CLIENTES_HASH) {
      EXPECT_GT(c.resumen.danados, 0) << caso.que;
    }
  }
}

// A data sync the disk refuses (EIO): the change is in the system but perhaps
// not on the disk, so it is not said done; the program gives its write
// failure line instead, and goes on.
TEST(Apagones, AChangeWhoseSyncFailsIsNotSaidDone) {
  if (sin_grabadora() != nullptr) GTEST_SKIP() << sin_grabadora();
  const std::string cadena = en(nuevo_hash(), 5, slot_hash('1', "A", "a", 5, -1));
  const struct {
    const char *que;
    std::string programa, archivo, antes, guion, salida, errores;
  } casos[] = {
      {"an entry in its home slot", kHash, "datos2.dat", nuevo_hash(), "2\n7\nB\nb\nS\n-1\n99\n",
       op_hash(kCod + kNombresHash + kCambiaCliente + "Error al intentar grabar registro 7 en datos2.dat\n" + kCod) +
           kMenuHash,
       ""},
      {"a synonym appended", kHash, "datos2.dat", cadena, "2\n1014\nB\nb\nS\n-1\n99\n",
       op_hash(kCod + kNombresHash + kCambiaCliente + "Error al intentar grabar registro 1009 en datos2.dat\n" + kCod) +
           kMenuHash,
       ""},
      {"a deletion", kHash, "datos2.dat", cadena, "3\n5\nS\n-1\n99\n",
       op_hash(kCod + mostrado_hash(5, "A", "a") + kBorraCliente + "Error al intentar grabar registro 5 en datos2.dat\n" +
               kCod) +
           kMenuHash,
       ""},
      {"a record of registro_generico", kGen, "datos3.dat", vacio_gen(), "2\n5\nAna\n30\nS\n-1\n99\n", "",
       ""},
      {"a customer of clientes_relativo", kRel, "datos.dat", vacio_rel(), "2\n3\n7\nAbc\nDef\nS\n-1\n99\n", "",
       "rel_grabar():Error al intentar grabar registro 3 en datos.dat\n"},
  };
  for (const auto &c : casos) {
    DirTemp d;
    escribir_archivo(d / c.archivo, c.antes);
    if (c.programa == kGen) escribir_archivo(d / "datos3.def", kDef);
    Opciones op;
    op.entorno = {std::string("LD_PRELOAD=") + SIN_SINCRONIA, "SIN_SINCRONIA=" + c.archivo};
    Resultado r = ejecutar(c.programa, d.ruta(), c.guion, op);
    EXPECT_EQ(r.estado, 0) << c.que;
    if (!c.salida.empty()) {
      EXPECT_EQ(r.salida, c.salida) << c.que;
    }
    if (c.programa == kGen) {
      EXPECT_NE(r.salida.find("grabar(): Error al intentar grabar registro 5 en datos3.dat\n"), std::string::npos)
          << c.que << r.salida;
    }
    EXPECT_EQ(r.errores, c.errores) << c.que;
  }
}

#endif

}  // namespace
