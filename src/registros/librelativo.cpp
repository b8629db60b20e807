// The relative file library: declaring a descriptor, opening a file with its
// size check (a missing file is created with empty slots), moving one slot at
// a time between the file and the descriptor's buffer, and releasing it all.
// Every message goes to standard error and names the function it comes from.
#include "librelativo.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "flujo.h"

namespace {

bool tiene_nombre(const rel_fd *f) { return f->filename != nullptr && f->filename[0] != '\0'; }

void cerrar(rel_fd *f) {
  if (f->fp != nullptr) std::fclose(f->fp);
  f->fp = nullptr;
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

int rel_init(rel_fd *f) {
  if (!tiene_nombre(f)) {
    std::fputs("rel_init():Error Nombre de Archivo equivocado\n", stderr);
    return 0;
  }
  if (f->reglen <= 0) {
    std::fputs("rel_init():Error Largo de Registro equivocado\n", stderr);
    return 0;
  }
  if (f->maxreg <= 0) {
    std::fputs("rel_init():Error Maximo numero de registros equivocado\n", stderr);
    return 0;
  }
  cerrar(f);
  if (!rel_nuevobuffer(f)) {
    std::fprintf(stderr,
                 "rel_init():Error en creacion de nuevo buffer, archivo %s no inicializado\n",
                 f->filename);
    return 0;
  }
  errno = 0;
  f->fp = std::fopen(f->filename, "rb");
  if (f->fp == nullptr) {
    // Only a file that is not there is created: one that exists but cannot be
    // read must not be emptied.
    if (errno == ENOENT) return rel_crear(f);
    std::fprintf(stderr, "rel_init():Error al intentar abrir archivo %s\n", f->filename);
    return 0;
  }
  int cantidad = rel_cantidadreg(f);
  if (cantidad != f->maxreg) {
    std::fprintf(stderr, "rel_init():Error de tama\xF1o en archivo %s %d registros vs %d registros\n",
                 f->filename, cantidad, f->maxreg);
    cerrar(f);
    return 0;
  }
  cerrar(f);
  f->fp = flujo_abrir(f->filename, "r+b");
  if (f->fp == nullptr) {
    std::fprintf(stderr, "rel_init():Error al intentar abrir archivo %s para grabar\n", f->filename);
    return 0;
  }
  return 1;
}

int rel_finit(rel_fd *f) {
  if (f == nullptr) return 0;
  cerrar(f);
  std::free(f->buffer);
  std::free(f->filename);
  std::free(f);
  return 1;
}

// The size is asked from the file itself, which leaves the stream where it
// stands without the two seeks of going to the end and back.
long rel_tamanio(const rel_fd *f) {
  long tamanio = flujo_tamanio(f->fp);
  return tamanio < 0 ? 0 : tamanio;
}

int rel_cantidadreg(const rel_fd *f) { return static_cast<int>(rel_tamanio(f) / f->reglen); }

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

int rel_crear(rel_fd *f) {
  if (f->fp == nullptr && tiene_nombre(f)) f->fp = flujo_abrir(f->filename, "wb");
  if (f->fp == nullptr) return 0;
  if (!rel_limpiar(f)) return 0;
  int reg = 0;
  while (rel_grabar(f, reg)) reg++;
  // The loop also ends on a failed write; then the file is short and the
  // creation has failed, although the file is reopened all the same.
  bool completo = reg >= f->maxreg;
  if (std::fclose(f->fp) != 0) {
    std::fprintf(stderr, "rel_crear():Error al intentar grabar archivo %s\n", f->filename);
    completo = false;
  }
  f->fp = flujo_abrir(f->filename, "r+b");
  if (f->fp == nullptr) {
    std::fprintf(stderr, "rel_crear():Error al intentar abrir archivo %s para grabar\n", f->filename);
    return 0;
  }
  return completo ? 1 : 0;
}

namespace {

int buscar(const rel_fd *f, const int reg) {
  if (std::fseek(f->fp, static_cast<long>(reg) * f->reglen, SEEK_SET) == 0) return 1;
  std::fprintf(stderr, "rel_apuntar():Error al intentar posicionarse en reg %d de archivo %s\n", reg,
               f->filename);
  return 0;
}

// rel_apuntar, or a seek when the access turns the stream around.
int situar(const rel_fd *f, const int reg, bool para_escribir) {
  return flujo_cambia(f->fp, para_escribir) ? buscar(f, reg) : rel_apuntar(f, reg);
}

}  // namespace

int rel_apuntar(const rel_fd *f, const int reg) {
  if (f->fp == nullptr) return 0;
  if (std::ftell(f->fp) == static_cast<long>(reg) * f->reglen) return 1;
  return buscar(f, reg);
}

int rel_leer(const rel_fd *f, const int reg) {
  if (reg < 0 || reg >= f->maxreg || f->fp == nullptr || f->buffer == nullptr) return 0;
  if (!situar(f, reg, false)) return 0;
  auto largo = static_cast<std::size_t>(f->reglen);
  if (std::fread(f->buffer, 1, largo, f->fp) == largo) return 1;
  std::fprintf(stderr, "rel_leer():Error al intentar leer registro %d en %s\n", reg, f->filename);
  return 0;
}

int rel_grabar(const rel_fd *f, const int reg) {
  if (reg < 0 || reg >= f->maxreg || f->fp == nullptr || f->buffer == nullptr) return 0;
  if (!situar(f, reg, true)) return 0;
  auto largo = static_cast<std::size_t>(f->reglen);
  if (std::fwrite(f->buffer, 1, largo, f->fp) == largo) return 1;
  std::fprintf(stderr, "rel_grabar():Error al intentar grabar registro %d en %s\n", reg, f->filename);
  return 0;
}

int rel_asentar(const rel_fd *f, const int reg) {
  if (f->fp != nullptr && std::fflush(f->fp) == 0) return 1;
  std::fprintf(stderr, "rel_asentar():Error al intentar grabar registro %d en %s\n", reg,
               f->filename);
  return 0;
}
