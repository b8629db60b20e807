// The comparison's floor: the programs' own files moved with nothing but
// positioned calls, each confirmation under an exclusive fcntl lock of the
// whole file taken for it alone (waited for at most 2 s), the slots it rests
// on read again under it (or, on request, one lock for the whole operation).
// The hashed program's chains are walked slot by slot. At a durable run
// (almacen.h) each write is followed by a sync of the file's data, so that a
// new synonym is on the disk before the link that leads to it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "almacen.h"
#include "codificacion.h"

namespace {

constexpr int kFin = -1;

bool leer_ranura(int fd, char *destino, int largo, long long pos) {
  return pread(fd, destino, static_cast<std::size_t>(largo), static_cast<off_t>(pos) * largo) == largo;
}

bool grabar_ranura(int fd, const char *origen, int largo, long long pos) {
  if (pwrite(fd, origen, static_cast<std::size_t>(largo), static_cast<off_t>(pos) * largo) != largo) return false;
  return durabilidad_pedida() == Durabilidad::ninguna || fdatasync(fd) == 0;
}

// F_SETLK in steps of 10 ms for at most 2 s, as a short conflicting lock is
// waited for by the programs.
bool bloquear(int fd, short tipo) {
  struct flock l = {};
  l.l_type = tipo;
  l.l_whence = SEEK_SET;
  for (int intento = 0; intento < 200; intento++) {
    if (fcntl(fd, F_SETLK, &l) == 0) return true;
    if (errno != EACCES && errno != EAGAIN) return false;
    struct timespec paso = {0, 10 * 1000 * 1000};
    nanosleep(&paso, nullptr);
  }
  return false;
}

class Piso : public Almacen {
 public:
  // COMPARACION_CERROJO=operacion holds the lock from abrir to cerrar instead,
  // as the programs did before a lock was taken per confirmation.
  explicit Piso(Programa p) : programa_(p), forma_(forma_de(p)) {
    const char *cerrojo = std::getenv("COMPARACION_CERROJO");
    por_operacion_ = cerrojo != nullptr && std::strcmp(cerrojo, "operacion") == 0;
  }
  ~Piso() override { cerrar(); }

  // The floor works on the file the program itself made, and makes none.
  bool crear() override {
    std::printf("%s se crea con el programa\n", forma_.archivo);
    return false;
  }

  bool abrir() override {
    fd_ = open(forma_.archivo, O_RDWR);
    struct stat st;
    if (fd_ < 0 || fstat(fd_, &st) != 0) {
      std::printf("%s no pudo ser abierto\n", forma_.archivo);
      cerrar();
      return false;
    }
    tamanio_ = st.st_size;
    if (por_operacion_ && !bloquear(fd_, F_WRLCK)) {
      std::printf("%s esta en uso por otro programa\n", forma_.archivo);
      cerrar();
      return false;
    }
    return true;
  }

  bool buscar(int clave, std::string &imagen) override {
    camino_.clear();
    vistas_.clear();
    agrega_ = false;
    imagen.clear();
    if (programa_ != Programa::hash) {
      if (!leer(clave)) return false;
      imagen.assign(vistas_);
      return true;
    }
    // The chain of the code's home slot, as clientes_hash walks it.
    int dir = clave % forma_.ranuras;
    for (;;) {
      if (!leer(dir)) return false;
      const char *slot = vistas_.data() + vistas_.size() - forma_.largo;
      bool ocupado = slot[0] == '1';
      if (ocupado && sacar_entero32(slot + 61) == clave) {
        imagen.assign(slot, static_cast<std::size_t>(forma_.largo));
        return true;
      }
      int ovr = sacar_entero32(slot + 65);
      if (!ocupado) return true;
      if (ovr == kFin) {
        agrega_ = true;
        return true;
      }
      dir = ovr;
    }
  }

  bool confirmar(int, const std::string &nueva) override {
    if (!por_operacion_ && !bloquear(fd_, F_WRLCK)) {
      std::printf("%s esta en uso por otro programa\n", forma_.archivo);
      return false;
    }
    // Under a lock held since the opening nothing can have changed.
    bool bien = por_operacion_ || vigente();
    int destino = agrega_ ? static_cast<int>(tamanio_ / forma_.largo) : camino_.back();
    if (!bien) {
      almacen_cambiado();
    } else if (!grabar_ranura(fd_, nueva.data(), forma_.largo, destino) || !enlazar(destino)) {
      std::printf("Error al intentar grabar registro %d en %s\n", destino, forma_.archivo);
      bien = false;
    }
    if (!por_operacion_) bloquear(fd_, F_UNLCK);
    return bien;
  }

  void cerrar() override {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  // Reads slot pos after the slots the last buscar read.
  bool leer(int pos) {
    std::size_t desde = vistas_.size();
    vistas_.resize(desde + static_cast<std::size_t>(forma_.largo));
    camino_.push_back(pos);
    if (leer_ranura(fd_, &vistas_[desde], forma_.largo, pos)) return true;
    std::printf("Error al intentar leer registro %d en %s\n", pos, forma_.archivo);
    return false;
  }

  // Every slot the decision rested on, as it was shown. The size is taken
  // again: a chain that only grew meanwhile gets the new synonym at the new end.
  bool vigente() {
    otra_.resize(static_cast<std::size_t>(forma_.largo));
    for (std::size_t i = 0; i < camino_.size(); i++) {
      if (!leer_ranura(fd_, otra_.data(), forma_.largo, camino_[i]) ||
          vistas_.compare(i * otra_.size(), otra_.size(), otra_) != 0)
        return false;
    }
    if (!agrega_) return true;
    struct stat st;
    if (fstat(fd_, &st) != 0) return false;
    tamanio_ = st.st_size;
    return true;
  }

  // A new synonym, once stored, is led to by the chain's last record.
  bool enlazar(int destino) {
    if (!agrega_) return true;
    tamanio_ += forma_.largo;
    otra_.assign(vistas_, vistas_.size() - static_cast<std::size_t>(forma_.largo));
    poner_entero32(&otra_[65], destino);
    return grabar_ranura(fd_, otra_.data(), forma_.largo, camino_.back());
  }

  Programa programa_;
  Forma forma_;
  int fd_ = -1;
  long long tamanio_ = 0;    // the file's size as this session knows it
  std::vector<int> camino_;  // the slots read by the last buscar
  std::string vistas_;       // what they held, one after another
  bool agrega_ = false;      // the record goes to a new slot at the end
  std::string otra_;         // a slot read again, or the link to write
  bool por_operacion_ = false;
};

}  // namespace

std::unique_ptr<Almacen> almacen_nuevo(Programa p) { return std::make_unique<Piso>(p); }
