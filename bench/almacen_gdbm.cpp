// The comparison's GDBM engine: one database per program (its data file's
// name with ".gdbm"), each record stored under its key as four little-endian
// bytes. GDBM admits one writer per file, so the writer of an operation holds
// GDBM's own lock from abrir to cerrar; each confirmation is one gdbm_store.
// A durable run (almacen.h) opens with GDBM_SYNC and calls gdbm_sync after
// each store: GDBM 1.23 with its file mapped syncs only at the closing
// under GDBM_SYNC alone (strace counts one msync for a whole session).
#include <gdbm.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "almacen.h"
#include "codificacion.h"

namespace {

class Gdbm : public Almacen {
 public:
  explicit Gdbm(Programa p) : nombre_(std::string(forma_de(p).archivo) + ".gdbm") {}
  ~Gdbm() override { cerrar(); }

  bool crear() override {
    if (unlink(nombre_.c_str()) != 0 && errno != ENOENT) return falla("no pudo ser creado");
    GDBM_FILE f = gdbm_open(nombre_.c_str(), 0, GDBM_NEWDB, 0644, nullptr);
    if (f == nullptr) return falla("no pudo ser creado");
    return gdbm_close(f) == 0 || falla("no pudo ser creado");
  }

  bool abrir() override {
    int sincrono = durabilidad_pedida() == Durabilidad::ninguna ? 0 : GDBM_SYNC;
    db_ = gdbm_open(nombre_.c_str(), 0, GDBM_WRITER | sincrono, 0644, nullptr);
    if (db_ == nullptr && gdbm_errno == GDBM_CANT_BE_WRITER) return falla("esta en uso por otro programa");
    return db_ != nullptr || falla("no pudo ser abierto");
  }

  bool buscar(int clave, std::string &imagen) override {
    if (!traer(clave, imagen)) return falla("no pudo ser leido");
    visto_ = imagen;
    return true;
  }

  bool confirmar(int clave, const std::string &nueva) override {
    if (!traer(clave, ahora_)) return falla("no pudo ser leido");
    if (ahora_ != visto_) {
      almacen_cambiado();
      return false;
    }
    char k[4];
    poner_entero32(k, clave);
    datum llave = {k, 4};
    datum valor = {const_cast<char *>(nueva.data()), static_cast<int>(nueva.size())};
    bool bien = gdbm_store(db_, llave, valor, GDBM_REPLACE) == 0;
    if (bien && durabilidad_pedida() != Durabilidad::ninguna) bien = gdbm_sync(db_) == 0;
    return bien || falla("no pudo ser grabado");
  }

  void cerrar() override {
    if (db_ != nullptr) gdbm_close(db_);
    db_ = nullptr;
  }

 private:
  // The record of clave, or an empty one when none is stored. False on a
  // failure of the database.
  bool traer(int clave, std::string &imagen) {
    char k[4];
    poner_entero32(k, clave);
    datum d = gdbm_fetch(db_, datum{k, 4});
    if (d.dptr == nullptr) {
      imagen.clear();
      return gdbm_errno == GDBM_ITEM_NOT_FOUND;
    }
    imagen.assign(d.dptr, static_cast<std::size_t>(d.dsize));
    std::free(d.dptr);
    return true;
  }

  bool falla(const char *que) {
    std::printf("%s %s\n", nombre_.c_str(), que);
    return false;
  }

  std::string nombre_;
  GDBM_FILE db_ = nullptr;
  std::string visto_;  // what the last buscar found
  std::string ahora_;  // what the confirmation finds
};

}  // namespace

std::unique_ptr<Almacen> almacen_nuevo(Programa p) { return std::make_unique<Gdbm>(p); }
