// The relative file library: declaring a descriptor, opening a file with its
// size check (a missing file is created with empty slots), moving one slot at
// a time between the file and the descriptor's buffer, and releasing it all.
// Every message goes to standard error and names the function it comes from.
#include "librelativo.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "librelativo_uso.h"
#include "ranuras.h"

namespace {

// Whether the last opening was refused for a lock (rel_en_uso).
bool en_uso = false;

void decir_en_uso(const char *funcion, const char *nombre) {
  en_uso = true;
  std::fprintf(stderr, "%s():Archivo %s esta en uso por otro programa\n", funcion, nombre);
}

void decir_sin_grabar(const rel_fd *f, int reg) {
  std::fprintf(stderr, "rel_grabar():Error al intentar grabar registro %d en %s\n", reg, f->filename);
}

bool tiene_nombre(const rel_fd *f) { return f->filename != nullptr && f->filename[0] != '\0'; }

void cerrar(rel_fd *f) {
  if (f->fp != nullptr) ranuras_cerrar(f->fp);
  f->fp = nullptr;
}

// Reopens a file for reading and writing, as rel_crear leaves it.
bool reabrir(rel_fd *f) {
  Falla falla;
  f->fp = ranuras_abrir(f->filename, Acceso::cambiar, &falla);
  if (f->fp != nullptr) return true;
  if (falla == Falla::en_uso)
    decir_en_uso("rel_crear", f->filename);
  else
    std::fprintf(stderr, "rel_crear():Error al intentar abrir archivo %s para grabar\n", f->filename);
  return false;
}

// Where the file system keeps no locks, the session is told once.
void avisar_sin_cerrojos() {
  const char *nombre = ranuras_sin_cerrojos();
  if (nombre != nullptr)
    std::fprintf(stderr, "rel_init():Archivo %s no admite bloqueos en esta carpeta: se trabaja sin ellos\n", nombre);
}

}  // namespace

rel_fd *rel_decl(const char *filename, const int maxreg, const int reglen) {
  auto *f = static_cast<rel_fd *>(std::calloc(1, sizeof(rel_fd)));
  if (f == nullptr) {
    std::fputs("rec_decl():Error en asignacion de memoria(1)\n", stderr);
    return nullptr;
  }
  if (filename != nullptr && filename[0] != '\0') {
    std::size_t largo = std::strlen(filename);
    f->filename = static_cast<char *>(std::malloc(largo + 1));
    if (f->filename == nullptr)
      std::fputs("rel_decl():Error en asignacion de memoria(2)\n", stderr);
    else
      std::memcpy(f->filename, filename, largo + 1);
  } else {
    std::fputs("rel_decl():Error en nombre de archivo\n", stderr);
  }
  f->reglen = reglen;
  f->maxreg = maxreg;
  f->fp = nullptr;
  f->buffer = nullptr;
  return f;
}

namespace {

// The size check of step 7 on an open file: the slot count against maxreg.
bool tamanio_correcto(rel_fd *f) {
  int cantidad = rel_cantidadreg(f);
  if (cantidad == f->maxreg) return true;
  std::fprintf(stderr, "rel_init():Error de tama\xF1o en archivo %s %d registros vs %d registros\n", f->filename,
               cantidad, f->maxreg);
  cerrar(f);
  return false;
}

// An opening for change refused for want of rights: the file is looked at
// read-only, so that the size check still comes first and a file that can be
// read but not written is reported as such.
int abrir_sin_permiso(rel_fd *f) {
  Falla falla;
  f->fp = ranuras_abrir(f->filename, Acceso::leer, &falla);
  if (f->fp == nullptr) {
    std::fprintf(stderr, "rel_init():Error al intentar abrir archivo %s\n", f->filename);
    return 0;
  }
  if (tamanio_correcto(f)) {
    cerrar(f);
    std::fprintf(stderr, "rel_init():Error al intentar abrir archivo %s para grabar\n", f->filename);
  }
  return 0;
}

// rel_init and rel_initlectura after the checks of the descriptor: the file is
// opened with the lock of `acceso`, created when missing.
int abrir(rel_fd *f, Acceso acceso) {
  cerrar(f);
  if (!rel_nuevobuffer(f)) {
    std::fprintf(stderr,
                 "rel_init():Error en creacion de nuevo buffer, archivo %s no inicializado\n",
                 f->filename);
    return 0;
  }
  Falla falla;
  f->fp = ranuras_abrir(f->filename, acceso, &falla);
  avisar_sin_cerrojos();
  if (f->fp == nullptr) {
    switch (falla) {
      // Only a file that is not there is created: one that exists but cannot
      // be read must not be emptied.
      case Falla::ausente:
        if (!rel_crear(f)) return 0;
        if (acceso == Acceso::cambiar) return 1;
        cerrar(f);
        return abrir(f, acceso);
      case Falla::en_uso:
        decir_en_uso("rel_init", f->filename);
        return 0;
      case Falla::sin_permiso:
        if (acceso == Acceso::cambiar) return abrir_sin_permiso(f);
        [[fallthrough]];
      default:
        std::fprintf(stderr, "rel_init():Error al intentar abrir archivo %s\n", f->filename);
        return 0;
    }
  }
  return tamanio_correcto(f) ? 1 : 0;
}

// The checks of the descriptor, in their order.
bool descriptor_valido(const rel_fd *f) {
  if (!tiene_nombre(f)) {
    std::fputs("rel_init():Error Nombre de Archivo equivocado\n", stderr);
    return false;
  }
  if (f->reglen <= 0) {
    std::fputs("rel_init():Error Largo de Registro equivocado\n", stderr);
    return false;
  }
  if (f->maxreg <= 0) {
    std::fputs("rel_init():Error Maximo numero de registros equivocado\n", stderr);
    return false;
  }
  return true;
}

}  // namespace

int rel_init(rel_fd *f) {
  en_uso = false;
  return descriptor_valido(f) ? abrir(f, Acceso::cambiar) : 0;
}

int rel_initlectura(rel_fd *f) {
  en_uso = false;
  return descriptor_valido(f) ? abrir(f, Acceso::leer) : 0;
}

bool rel_en_uso() { return en_uso; }

int rel_finit(rel_fd *f) {
  if (f == nullptr) return 0;
  cerrar(f);
  std::free(f->buffer);
  std::free(f->filename);
  std::free(f);
  return 1;
}

// The size kept by the layer: asked at the opening and again at each
// confirmation's lock; it is never asked of the system here.
long rel_tamanio(const rel_fd *f) {
  long long tamanio = f->fp == nullptr ? -1 : ranuras_tamanio(f->fp);
  if (tamanio < 0) return 0;
  return tamanio > LONG_MAX ? LONG_MAX : static_cast<long>(tamanio);
}

int rel_cantidadreg(const rel_fd *f) {
  long long tamanio = f->fp == nullptr ? -1 : ranuras_tamanio(f->fp);
  if (tamanio < 0 || f->reglen <= 0) return 0;
  long long cantidad = tamanio / f->reglen;
  return cantidad > INT_MAX ? INT_MAX : static_cast<int>(cantidad);
}

int rel_limpiar(rel_fd *f) {
  if (f->buffer == nullptr) rel_nuevobuffer(f);
  if (f->buffer == nullptr) {
    std::fputs("rel_limpiar():Error buffer no inicializado\n", stderr);
    return 0;
  }
  std::memset(f->buffer, 0, static_cast<std::size_t>(f->reglen) + 1);
  return 1;
}

int rel_nuevobuffer(rel_fd *f) {
  std::free(f->buffer);
  f->buffer = nullptr;
  // A slot length that is not positive gets no buffer: there is nothing to hold.
  if (f->reglen > 0) f->buffer = static_cast<char *>(std::malloc(static_cast<std::size_t>(f->reglen) + 1));
  if (f->buffer == nullptr) {
    std::fputs("rel_nuevobuffer():Error en asignacion de memoria\n", stderr);
    return 0;
  }
  return rel_limpiar(f);
}

// A file already open is overwritten in place through its stream, under the
// slots' lock; otherwise the empty slots go to a new file that replaces the
// old one only once it is complete (and only while no other session is inside
// an operation on it), so a failure part-way leaves the old file as it was.
int rel_crear(rel_fd *f) {
  if (!tiene_nombre(f)) return 0;
  en_uso = false;
  Falla falla;
  if (f->fp != nullptr) {
    if (!rel_limpiar(f)) return 0;
    // Every slot is written empty in one confirmation, which rests on no slot.
    auto *escrituras = static_cast<Escritura *>(std::malloc(sizeof(Escritura) * static_cast<std::size_t>(f->maxreg)));
    if (escrituras == nullptr) return 0;
    for (int reg = 0; reg < f->maxreg; reg++) escrituras[reg] = {reg, f->buffer, false};
    Confirmacion c = ranuras_confirmar(f->fp, f->reglen, nullptr, 0, escrituras, f->maxreg);
    std::free(escrituras);
    if (c.resultado == Confirmado::sin_grabar || c.resultado == Confirmado::sin_asentar)
      decir_sin_grabar(f, static_cast<int>(c.ranura));
    else if (c.resultado != Confirmado::escrito) decir_en_uso("rel_crear", f->filename);
    return c.resultado == Confirmado::escrito ? 1 : 0;
  }
  f->fp = ranuras_nuevo(f->filename, Contenido::ranuras, true, &falla);
  avisar_sin_cerrojos();
  if (f->fp == nullptr) {
    if (falla == Falla::en_uso)
      decir_en_uso("rel_crear", f->filename);
    else
      std::fprintf(stderr, "rel_crear():Error al intentar abrir archivo %s para grabar\n", f->filename);
    return 0;
  }
  if (!rel_limpiar(f)) {
    ranuras_terminar(f->fp, false);
    f->fp = nullptr;
    return 0;
  }
  int reg = 0;
  while (rel_grabar(f, reg)) reg++;
  // The loop also ends on a failed write; then the creation has failed and
  // the old file stays.
  if (reg < f->maxreg) {
    ranuras_terminar(f->fp, false);
    f->fp = nullptr;
    return 0;
  }
  falla = Falla::ninguna;
  bool completo = ranuras_terminar(f->fp, true, &falla) != 0;
  f->fp = nullptr;
  // A file another session created meanwhile is the one to use.
  if (completo || falla == Falla::ya_existe) return reabrir(f) && tamanio_correcto(f) ? 1 : 0;
  std::fprintf(stderr, "rel_crear():Error al intentar grabar archivo %s\n", f->filename);
  return 0;
}

// Slots are addressed by their offset in every call, so positioning is only
// the check that the slot has one.
int rel_apuntar(const rel_fd *f, const int reg) {
  if (f->fp == nullptr) return 0;
  if (reg >= 0) return 1;
  std::fprintf(stderr, "rel_apuntar():Error al intentar posicionarse en reg %d de archivo %s\n", reg,
               f->filename);
  return 0;
}

// Each slot shown comes from the file as it is now: what was read ahead for
// an earlier slot may have been changed by another session since (in a
// listing, under its lock, nothing is forgotten).
int rel_leer(const rel_fd *f, const int reg) {
  if (reg < 0 || reg >= f->maxreg || f->fp == nullptr || f->buffer == nullptr) return 0;
  if (!rel_apuntar(f, reg)) return 0;
  ranuras_olvidar(f->fp);
  if (ranuras_leer(f->fp, reg, f->reglen, f->buffer)) return 1;
  std::fprintf(stderr, "rel_leer():Error al intentar leer registro %d en %s\n", reg, f->filename);
  return 0;
}

// On a file open for change (rel_init) the slot goes through a confirmation
// of its own that rests on nothing it read; on a new file (rel_crear) into
// the file being written whole.
int rel_grabar(const rel_fd *f, const int reg) {
  if (reg < 0 || reg >= f->maxreg || f->fp == nullptr || f->buffer == nullptr) return 0;
  if (!rel_apuntar(f, reg)) return 0;
  if (ranuras_grabar(f->fp, reg, f->reglen, f->buffer)) return 1;
  Escritura w{reg, f->buffer, false};
  if (ranuras_confirmar(f->fp, f->reglen, nullptr, 0, &w, 1).resultado == Confirmado::escrito) return 1;
  decir_sin_grabar(f, reg);
  return 0;
}

int rel_libre(const rel_fd *f) {
  en_uso = false;
  if (!tiene_nombre(f) || ranuras_libre(f->filename) != Falla::en_uso) return 1;
  decir_en_uso("rel_crear", f->filename);
  return 0;
}

Confirmacion rel_confirmar(const rel_fd *f, int reg, const char *visto, const char *nuevo) {
  if (f == nullptr || reg < 0 || reg >= f->maxreg || f->fp == nullptr) return {Confirmado::invalido, -1};
  Visto v{reg, visto};
  Escritura w{reg, nuevo, false};
  Confirmacion c = ranuras_confirmar(f->fp, f->reglen, &v, 1, &w, 1);
  if (c.resultado == Confirmado::sin_leer)
    std::fprintf(stderr, "rel_leer():Error al intentar leer registro %d en %s\n", reg, f->filename);
  // A change whose sync failed is in the system, perhaps not on the disk: it is not said done.
  if (c.resultado == Confirmado::sin_grabar || c.resultado == Confirmado::sin_asentar) decir_sin_grabar(f, reg);
  return c;
}

int rel_vigente(const rel_fd *f) {
  if (f == nullptr || f->fp == nullptr) return 1;
  return ranuras_vigente(f->fp) == Falla::cambiado ? 0 : 1;
}

// rel_grabar's positioned write is in the system when it returns: nothing is
// left to hand over.
int rel_asentar(const rel_fd *f, const int reg) {
  if (f->fp != nullptr) return 1;
  std::fprintf(stderr, "rel_asentar():Error al intentar grabar registro %d en %s\n", reg,
               f->filename);
  return 0;
}
