// The checks and figures of `registros analizar`, over the bytes of each
// register file, and the report it prints.
#include "analisis.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <unordered_map>

namespace registros {

// Turns the raw bytes of a register file into an Informe and prints it. The three checks of a
// file's bytes take them over, have medir cut them into whole slots, and go through the slots
// counting them and passing what is wrong to falla; the hash check then walks the synonym chains
// and derives its search figures from them. medir has to run before ranura_de or estados are used,
// since both rest on the slot length and count it sets. analizar_carpeta reads the files and picks
// the check, and escribir_informe prints a finished Informe with the figures of cifras_de.
std::string cantidad(long long n, const char *singular, const char *plural) {
  return std::to_string(n) + " " + (n == 1 ? singular : plural);
}

namespace {

// The result is cut at 255 characters, as vsnprintf stops at the end of the buffer. The report
// joins fault texts and field names with +, so that limit does not touch them there.
std::string formato(const char *f, ...) {
  char texto[256];
  va_list args;
  va_start(args, f);
  std::vsnprintf(texto, sizeof texto, f, args);
  va_end(args);
  return texto;
}

// Marking the slot overwrites its state, so a caller sets libre or ocupada states first and
// reports afterwards. Slot -1 and the trailing piece, whose number equals ranuras, have no entry
// in estados and only join the list.
void falla(Informe &in, long long ranura, const std::string &texto) {
  in.defectos.push_back({ranura, texto});
  if (ranura >= 0 && ranura < in.ranuras) in.estados[static_cast<std::size_t>(ranura)] = Estado::danada;
}

// Whole slots, and the trailing piece of one that is not whole.
void medir(Informe &in, int largo) {
  in.largo = largo;
  auto tamanio = static_cast<long long>(in.datos.size());
  in.ranuras = tamanio / largo;
  in.estados.assign(static_cast<std::size_t>(in.ranuras), Estado::nunca_usada);
  // With slots of 300 bytes, a file of 1000 has slots 0 to 2 and 100 bytes over, reported as slot
  // 3. ranuras must already be set here, because falla compares the number with it.
  if (tamanio % largo != 0) falla(in, in.ranuras, formato("incompleta, %lld de %d bytes", tamanio % largo, largo));
}

// The pointer leads into in.datos, so it holds only while those bytes stay as they are, and pos
// must be below ranuras. The product is taken in size_t, so it is not limited to the range of int.
const char *ranura_de(const Informe &in, long long pos) {
  return in.datos.data() + static_cast<std::size_t>(pos) * static_cast<std::size_t>(in.largo);
}

// Without the cast a byte above 0x7F could be widened as a negative number and print as 0xFFFFFFE9
// instead of 0xE9.
std::string byte_hex(char c) { return formato("0x%02X", static_cast<unsigned char>(c)); }

// The slots and the state of a file of fixed slot count (datos.dat, datos3.dat).
void contar_fijo(Informe &in, long long esperadas) {
  // The load is later measured against the expected count, not the count found, so a short file
  // does not look fuller than it is.
  in.principales = esperadas;
  if (in.ranuras != esperadas)
    falla(in, -1, cantidad(in.ranuras, "ranura entera", "ranuras enteras") + formato(", deben ser %lld", esperadas));
}

}  // namespace

Informe analizar_relativo(const std::string &nombre, std::string datos) {
  Informe in;
  in.nombre = nombre;
  in.tipo = Tipo::relativo;
  // The bytes must be in place before medir, which takes the file size from in.datos.
  in.datos = std::move(datos);
  medir(in, kRelLargo);
  contar_fijo(in, kRelRanuras);
  for (long long pos = 0; pos < in.ranuras; pos++) {
    Cliente c = cliente_rel(ranura_de(in, pos));
    auto &estado = in.estados[static_cast<std::size_t>(pos)];
    // The status byte alone decides here: NUL is never used, '0' deleted and '1' occupied, and the
    // codes and names of free slots are not checked.
    if (c.est == '\0') {
      in.nunca_usadas++;
    } else if (c.est == '0') {
      in.borradas++;
      estado = Estado::borrada;
    } else if (c.est == '1') {
      in.registros++;
      estado = Estado::ocupada;
      // The tests of an occupied slot are independent, so one slot can add up to three faults, and
      // it still counts as a record.
      if (c.cod < kRelCodMin || c.cod > kRelCodMax)
        falla(in, pos, formato("codigo %d fuera de %d a %d", c.cod, kRelCodMin, kRelCodMax));
      if (c.ape.empty()) falla(in, pos, "apellido vacio");
      if (c.nom.empty()) falla(in, pos, "nombre vacio");
    } else {
      // An unknown status is counted as free, which keeps registros, nunca_usadas and borradas
      // adding up to ranuras, while falla turns the slot's state to danada.
      in.nunca_usadas++;
      falla(in, pos, "byte de estado " + byte_hex(c.est) + " no valido");
    }
  }
  // There is no overflow area in this file, so each record sits in a principal slot.
  in.principales_ocupadas = in.registros;
  return in;
}

namespace {

// Walks the chain of the occupied home slot h, marking each slot it reaches
// with its home slot in duenio; a link that leaves the overflow area, comes
// back to a slot of a chain, or leads to a free slot ends the walk there,
// and is kept as the chain's Rotura.
void recorrer_cadena(Informe &in, int h, std::vector<int> &duenio) {
  std::vector<int> cadena{h};
  Rotura rotura;
  duenio[static_cast<std::size_t>(h)] = h;
  long long actual = h;
  Cliente c = cliente_hash(ranura_de(in, actual));
  while (c.ovr != kFinCadena) {
    // The range tests come first because the later ones index duenio and the file's bytes with
    // this number. In a chain h, A, B where B links back to A, duenio[A] is already h, so the link
    // is reported as a cycle.
    long long siguiente = c.ovr;
    std::string malo;
    if (siguiente < 0)
      malo = formato("enlace %lld no valido", siguiente);
    else if (siguiente < kCubetas)
      malo = formato("enlace %lld dentro del area principal", siguiente);
    else if (siguiente >= in.ranuras)
      malo = formato("enlace %lld fuera del archivo (%lld ranuras)", siguiente, in.ranuras);
    else if (duenio[static_cast<std::size_t>(siguiente)] == h)
      malo = formato("enlace %lld cierra un ciclo en la cadena de %d", siguiente, h);
    else if (duenio[static_cast<std::size_t>(siguiente)] >= 0)
      malo = formato("enlace %lld a una ranura de la cadena de %d", siguiente,
                     duenio[static_cast<std::size_t>(siguiente)]);
    else if (ranura_de(in, siguiente)[0] != '1')
      malo = formato("enlace %lld a una ranura libre", siguiente);
    if (!malo.empty()) {
      // The fault is placed in the slot that holds the link, not in the one it points to.
      falla(in, actual, malo);
      rotura = {siguiente, malo};
      break;
    }
    actual = siguiente;
    // Each step claims a slot that no chain had, so the walk ends after at most as many steps as
    // there are overflow slots.
    duenio[static_cast<std::size_t>(actual)] = h;
    cadena.push_back(static_cast<int>(actual));
    c = cliente_hash(ranura_de(in, actual));
    // A record of another home slot is a fault but does not stop the walk, as its link can still
    // be followed. Codes out of range are passed over because the slot pass of analizar_hash has
    // reported them.
    if (c.cod >= kHashCodMin && c.cod <= kHashCodMax && dispersion::hashing(c.cod) != h)
      falla(in, actual, formato("codigo %d en la cadena de %d, su ranura principal es %d", c.cod, h, dispersion::hashing(c.cod)));
  }
  // Both lists grow together, so roturas[i] belongs to cadenas[i].
  in.cadenas.push_back(std::move(cadena));
  in.roturas.push_back(std::move(rotura));
}

// Worked through for 4 home slots, two of them free and two with chains of 3 and 1: successful
// searches cost 6 + 1 = 7 reads over 4 records, a mean of 1.75, and failed ones 3 + 1 + 2 = 6
// reads over 4 home slots, a mean of 1.5.
void cifras_de_busqueda(Informe &in) {
  long long exito = 0, fracaso = 0, buscados = 0;
  std::size_t mas_larga = 0;
  for (const auto &cadena : in.cadenas) mas_larga = std::max(mas_larga, cadena.size());
  // Lengths run from 0 to the longest, hence one place more; with no chains the histogram still
  // has its place 0.
  in.histograma.assign(mas_larga + 1, 0);
  in.histograma[0] = in.principales - static_cast<long long>(in.cadenas.size());
  for (const auto &cadena : in.cadenas) {
    auto n = static_cast<long long>(cadena.size());
    in.histograma[cadena.size()]++;
    // A chain of 3 adds 1 + 2 + 3 = 6, which is 3 * 4 / 2.
    exito += n * (n + 1) / 2;  // the record at place i of its chain costs i reads
    buscados += n;
    fracaso += n;  // a code that is not there: every slot of its chain
    // The first slot of a chain is its home slot, which is not in the overflow area.
    in.desborde_usadas += n - 1;
  }
  fracaso += in.histograma[0];  // a free home slot: one read
  in.exito_maximo = static_cast<int>(mas_larga);
  // A failed search reads at least the home slot, so this maximum is 1 even when no chain exists
  // and exito_maximo is 0.
  in.fracaso_maximo = std::max(1, static_cast<int>(mas_larga));
  if (buscados > 0) in.exito_media = static_cast<double>(exito) / static_cast<double>(buscados);
  if (in.principales > 0) in.fracaso_media = static_cast<double>(fracaso) / static_cast<double>(in.principales);
}

}  // namespace

Informe analizar_hash(const std::string &nombre, std::string datos) {
  Informe in;
  in.nombre = nombre;
  in.tipo = Tipo::hash;
  in.datos = std::move(datos);
  medir(in, kHashLargo);
  // A file cut short inside the home area has fewer home slots and no overflow, so desborde comes
  // out as 0 and not negative.
  in.principales = std::min<long long>(in.ranuras, kCubetas);
  if (in.ranuras < kCubetas)
    falla(in, -1, formato("area principal incompleta, %lld de %d ranuras", in.ranuras, kCubetas));
  in.desborde = in.ranuras - in.principales;
  std::unordered_map<int, long long> guardado;
  for (long long pos = 0; pos < in.ranuras; pos++) {
    Cliente c = cliente_hash(ranura_de(in, pos));
    auto &estado = in.estados[static_cast<std::size_t>(pos)];
    if (c.est == '1') {
      in.registros++;
      estado = Estado::ocupada;
      if (pos < kCubetas) in.principales_ocupadas++;
      if (c.cod < kHashCodMin || c.cod > kHashCodMax) {
        falla(in, pos, formato("codigo %d fuera de %d a %d", c.cod, kHashCodMin, kHashCodMax));
        continue;
      }
      // emplace keeps the entry already there, so a third copy of a code also names the slot of
      // the first one.
      auto [donde, nuevo] = guardado.emplace(c.cod, pos);
      if (!nuevo) falla(in, pos, formato("codigo %d ya guardado en la ranura %lld", c.cod, donde->second));
      continue;
    }
    // A free slot with code -1 was never used; with another code it still holds a deleted record.
    if (c.cod == -1) {
      in.nunca_usadas++;
    } else {
      in.borradas++;
      estado = Estado::borrada;
    }
    if (c.est != '0') falla(in, pos, "byte de estado " + byte_hex(c.est) + " no valido");
  }
  std::vector<int> duenio(static_cast<std::size_t>(in.ranuras), -1);
  // Home slots are walked in rising order, so an overflow slot that two chains reach belongs to
  // the lower one, and the later chain gets the fault.
  for (int h = 0; h < in.principales; h++) {
    Cliente c = cliente_hash(ranura_de(in, h));
    if (c.est != '1') {
      // The link of a free home slot is reported but not followed, so occupied slots behind it
      // also turn up as outside every chain unless another chain reaches them.
      if (c.ovr != kFinCadena) falla(in, h, formato("ranura principal libre con enlace %d", c.ovr));
      continue;
    }
    if (c.cod >= kHashCodMin && c.cod <= kHashCodMax && dispersion::hashing(c.cod) != h)
      falla(in, h, formato("codigo %d fuera de su ranura principal %d", c.cod, dispersion::hashing(c.cod)));
    recorrer_cadena(in, h, duenio);
  }
  // This needs all the walks finished, since a slot still at -1 in duenio is one that none of them
  // reached.
  for (long long pos = kCubetas; pos < in.ranuras; pos++)
    if (duenio[static_cast<std::size_t>(pos)] < 0 && ranura_de(in, pos)[0] == '1')
      falla(in, pos, "ocupada y fuera de toda cadena");
  // The faults come from several passes. Sorting puts those of the whole file (-1) first and the
  // trailing piece last, and a stable sort keeps the faults of one slot in the order they were
  // found.
  std::stable_sort(in.defectos.begin(), in.defectos.end(),
                   [](const Defecto &a, const Defecto &b) { return a.ranura < b.ranura; });
  cifras_de_busqueda(in);
  // desborde_usadas is filled by cifras_de_busqueda, so this has to follow it.
  in.recuperables = in.desborde - in.desborde_usadas;
  return in;
}

Informe analizar_generico(bool hay_def, const std::string &definicion, bool hay_dat, std::string datos) {
  Informe in;
  in.nombre = "datos3.dat";
  in.tipo = Tipo::generico;
  in.datos = std::move(datos);
  std::string motivo;
  // Each early return from here on leaves largo at 0, by which cifras_de and the report know there
  // are no slots to tell of.
  if (!hay_def) {
    falla(in, -1, "no hay datos3.def con que leerlo");
    return in;
  }
  if (!cargar_disposicion(definicion, &in.disposicion, &motivo)) {
    falla(in, -1, motivo);  // the program's own line, which names datos3.def
    return in;
  }
  const Campo &estado = in.disposicion.campos[0];
  // This fault does not end the check: the loop below still takes the first byte of each slot as
  // its status.
  if (estado.nombre != "est" || estado.largo != 1)
    falla(in, -1, "la primera entrada de datos3.def no es el campo de estado est de 1");
  if (!hay_dat) {
    falla(in, -1, "falta datos3.dat");
    return in;
  }
  // Slot lengths are held as int from medir onwards, so a longer record could not be converted.
  if (in.disposicion.largo > INT32_MAX) {
    falla(in, -1, "registro demasiado largo");
    return in;
  }
  medir(in, static_cast<int>(in.disposicion.largo));
  contar_fijo(in, kGenRanuras);
  for (long long pos = 0; pos < in.ranuras; pos++) {
    char est = ranura_de(in, pos)[0];
    auto &e = in.estados[static_cast<std::size_t>(pos)];
    if (est == '1') {
      in.registros++;
      e = Estado::ocupada;
    } else {
      // A deleted record keeps its values; a slot never used is blanks.
      const char *r = ranura_de(in, pos);
      bool blancos = std::all_of(r + 1, r + in.largo, [](char c) { return c == ' '; });
      if (blancos) {
        in.nunca_usadas++;
      } else {
        in.borradas++;
        e = Estado::borrada;
      }
      if (est != '0') falla(in, pos, "byte de estado " + byte_hex(est) + " no valido");
    }
  }
  in.principales_ocupadas = in.registros;
  return in;
}

namespace {

// One file of the folder: read, then checked by `analizar`. False when it
// exists and could not be read (after its line on `errores`, and with its
// entry in *ilegibles when that is not null); *hay says whether it exists.
bool leer_de(const std::string &carpeta, const char *nombre, std::string *bytes, bool *hay, std::FILE *errores,
             std::vector<Ilegible> *ilegibles) {
  std::string motivo;
  Lectura r = leer_todo(en_carpeta(carpeta, nombre), bytes, &motivo);
  *hay = r == Lectura::leido;
  // A file that is absent is no failure: the result is true and *hay is false.
  if (r != Lectura::fallo) return true;
  std::fprintf(errores, "%s: %s\n", en_carpeta(carpeta, nombre).c_str(), motivo.c_str());
  if (ilegibles != nullptr) ilegibles->push_back({nombre, motivo});
  return false;
}

}  // namespace

bool analizar_carpeta(const std::string &carpeta, std::vector<Informe> *informes, std::FILE *errores,
                      std::vector<Ilegible> *ilegibles) {
  bool bien = true;
  std::string bytes;
  bool hay;
  // The call stands before the && so that it is made even after an earlier file failed.
  bien = leer_de(carpeta, "datos.dat", &bytes, &hay, errores, ilegibles) && bien;
  if (hay) informes->push_back(analizar_relativo("datos.dat", std::move(bytes)));
  for (const char *nombre : {"datos2.dat", "datos.tmp"}) {
    bien = leer_de(carpeta, nombre, &bytes, &hay, errores, ilegibles) && bien;
    if (hay) informes->push_back(analizar_hash(nombre, std::move(bytes)));
  }
  std::string definicion;
  bool hay_def, hay_dat;
  // Both files are read before either result is looked at, so each unreadable one gets its own
  // line.
  bool def_bien = leer_de(carpeta, "datos3.def", &definicion, &hay_def, errores, ilegibles);
  bool dat_bien = leer_de(carpeta, "datos3.dat", &bytes, &hay_dat, errores, ilegibles);
  bien = def_bien && dat_bien && bien;
  // One of the two files missing is still worth a report, which names the missing one; with
  // neither there is nothing to report.
  if (def_bien && dat_bien && (hay_def || hay_dat))
    informes->push_back(analizar_generico(hay_def, definicion, hay_dat, std::move(bytes)));
  return bien;
}

std::vector<Cifra> cifras_de(const Informe &in) {
  std::vector<Cifra> v;
  if (in.largo == 0) return v;
  v.push_back({"registros", std::to_string(in.registros)});
  v.push_back({"ranuras libres", formato("%lld (nunca usadas %lld, borradas %lld)", in.nunca_usadas + in.borradas,
                                         in.nunca_usadas, in.borradas)});
  double carga = in.principales > 0
                     ? 100.0 * static_cast<double>(in.principales_ocupadas) / static_cast<double>(in.principales)
                     : 0.0;
  v.push_back({in.tipo == Tipo::hash ? "carga del area principal" : "carga",
               formato("%.1f%% (%lld de %lld)", carga, in.principales_ocupadas, in.principales)});
  if (in.tipo != Tipo::hash) return v;
  v.push_back({"ranuras de desborde en cadenas", formato("%lld de %lld", in.desborde_usadas, in.desborde)});
  // Without records a successful search has no mean, so the line is left out.
  if (in.registros > 0)
    v.push_back(
        {"busqueda con exito", formato("media %.2f ranuras leidas, maximo %d", in.exito_media, in.exito_maximo)});
  v.push_back(
      {"busqueda sin exito", formato("media %.2f ranuras leidas, maximo %d", in.fracaso_media, in.fracaso_maximo)});
  v.push_back({"una reorganizacion dejaria fuera", cantidad(in.recuperables, "ranura", "ranuras") +
                                                       formato(" (%lld bytes)", in.recuperables * kHashLargo)});
  return v;
}

bool escribir_informe(std::FILE *salida, const Informe &in) {
  std::string t = formato("%s: %lld bytes", in.nombre.c_str(), static_cast<long long>(in.datos.size()));
  if (in.largo > 0) t += formato(", %lld ranuras de %d bytes", in.ranuras, in.largo);
  t += "\n";
  if (in.tipo == Tipo::generico && !in.disposicion.campos.empty()) {
    t += "  campos:";
    for (const Campo &c : in.disposicion.campos) t += " " + c.nombre + " (" + std::to_string(c.largo) + ")";
    t += "\n";
  }
  for (const Defecto &d : in.defectos)
    t += d.ranura >= 0 ? formato("  falla en ranura %lld: ", d.ranura) + d.texto + "\n" : "  falla: " + d.texto + "\n";
  for (const Cifra &c : cifras_de(in)) t += "  " + c.nombre + ": " + c.valor + "\n";
  if (in.tipo == Tipo::hash && in.largo > 0) {
    t += "  cadenas por largo:\n";
    // Lengths that no home slot has are skipped; place 0 counts the free home slots.
    for (std::size_t n = 0; n < in.histograma.size(); n++)
      if (in.histograma[n] > 0) t += formato("    %zu: %lld\n", n, in.histograma[n]);
  }
  if (in.defectos.empty())
    t += in.nombre + ": sano\n";
  else
    t += in.nombre + ": " + cantidad(static_cast<long long>(in.defectos.size()), "falla", "fallas") + "\n";
  // The whole report goes out in one write, and a short count means the stream refused part of it.
  return std::fwrite(t.data(), 1, t.size(), salida) == t.size();
}

}  // namespace registros
