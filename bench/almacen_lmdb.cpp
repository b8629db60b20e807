// The comparison's LMDB engine: one environment per program in a single file
// (its data file's name with ".lmdb", its lock file beside it), each record
// under its key as four little-endian bytes. A read to show a record runs in
// a read-only transaction kept for reuse; each confirmation is one write
// transaction that reads the record again before it writes it. Commits are
// not synced (MDB_NOSYNC) unless a durable run is asked for (almacen.h).
#include <lmdb.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "almacen.h"
#include "codificacion.h"

namespace {

// Room for the largest run's live pages and the copies its writers leave.
constexpr std::size_t kMapa = 256u << 20;

class Lmdb : public Almacen {
 public:
  explicit Lmdb(Programa p) : nombre_(std::string(forma_de(p).archivo) + ".lmdb") {}
  ~Lmdb() override { cerrar(); }

  bool crear() override {
    for (const char *sufijo : {"", "-lock"}) {
      if (unlink((nombre_ + sufijo).c_str()) != 0 && errno != ENOENT) return falla("no pudo ser creado");
    }
    bool bien = abrir_entorno(MDB_CREATE);
    cerrar();
    return bien || falla("no pudo ser creado");
  }

  bool abrir() override { return abrir_entorno(0) || falla("no pudo ser abierto"); }

  bool buscar(int clave, std::string &imagen) override {
    bool bien = lector_ == nullptr ? mdb_txn_begin(env_, nullptr, MDB_RDONLY, &lector_) == MDB_SUCCESS
                                   : mdb_txn_renew(lector_) == MDB_SUCCESS;
    bien = bien && traer(lector_, clave, imagen);
    // Reset at once, so that the writers may reuse the pages it pinned.
    if (lector_ != nullptr) mdb_txn_reset(lector_);
    if (!bien) return falla("no pudo ser leido");
    visto_ = imagen;
    return true;
  }

  bool confirmar(int clave, const std::string &nueva) override {
    MDB_txn *t = nullptr;
    if (mdb_txn_begin(env_, nullptr, 0, &t) != MDB_SUCCESS) return falla("esta en uso por otro programa");
    if (!traer(t, clave, ahora_)) {
      mdb_txn_abort(t);
      return falla("no pudo ser leido");
    }
    if (ahora_ != visto_) {
      mdb_txn_abort(t);
      almacen_cambiado();
      return false;
    }
    char k[4];
    poner_entero32(k, clave);
    MDB_val llave = {4, k};
    MDB_val valor = {nueva.size(), const_cast<char *>(nueva.data())};
    if (mdb_put(t, dbi_, &llave, &valor, 0) != MDB_SUCCESS) {
      mdb_txn_abort(t);
      return falla("no pudo ser grabado");
    }
    return mdb_txn_commit(t) == MDB_SUCCESS || falla("no pudo ser grabado");
  }

  void cerrar() override {
    if (lector_ != nullptr) mdb_txn_abort(lector_);
    lector_ = nullptr;
    if (env_ != nullptr) mdb_env_close(env_);
    env_ = nullptr;
  }

 private:
  // Opens the environment and its unnamed database; `crear` is MDB_CREATE
  // for a new one. False, with nothing left open, on any failure.
  bool abrir_entorno(unsigned crear) {
    unsigned banderas = MDB_NOSUBDIR | (durabilidad_pedida() == Durabilidad::ninguna ? MDB_NOSYNC : 0u);
    MDB_txn *t = nullptr;
    bool bien = mdb_env_create(&env_) == MDB_SUCCESS && mdb_env_set_mapsize(env_, kMapa) == MDB_SUCCESS &&
                mdb_env_open(env_, nombre_.c_str(), banderas, 0644) == MDB_SUCCESS &&
                mdb_txn_begin(env_, nullptr, 0, &t) == MDB_SUCCESS && mdb_dbi_open(t, nullptr, crear, &dbi_) == MDB_SUCCESS;
    if (t != nullptr && bien)
      bien = mdb_txn_commit(t) == MDB_SUCCESS;
    else if (t != nullptr)
      mdb_txn_abort(t);
    if (!bien) cerrar();
    return bien;
  }

  // The record of clave in t, or an empty one when none is stored. False on
  // a failure of the database.
  bool traer(MDB_txn *t, int clave, std::string &imagen) {
    char k[4];
    poner_entero32(k, clave);
    MDB_val llave = {4, k};
    MDB_val valor;
    int r = mdb_get(t, dbi_, &llave, &valor);
    if (r == MDB_SUCCESS)
      imagen.assign(static_cast<const char *>(valor.mv_data), valor.mv_size);
    else
      imagen.clear();
    return r == MDB_SUCCESS || r == MDB_NOTFOUND;
  }

  bool falla(const char *que) {
    std::printf("%s %s\n", nombre_.c_str(), que);
    return false;
  }

  std::string nombre_;
  MDB_env *env_ = nullptr;
  MDB_dbi dbi_ = 0;
  MDB_txn *lector_ = nullptr;  // the read transaction buscar renews
  std::string visto_;          // what the last buscar found
  std::string ahora_;          // what the confirmation finds
};

}  // namespace

std::unique_ptr<Almacen> almacen_nuevo(Programa p) { return std::make_unique<Lmdb>(p); }
