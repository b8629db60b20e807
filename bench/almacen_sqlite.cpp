// The comparison's SQLite engine: one database per program (its data file's
// name with ".sqlite"), a table of records by integer key, in WAL mode with
// synchronous=NORMAL, or at a durable run (almacen.h) synchronous=FULL in WAL
// mode or with the rollback journal. A read to show a record runs in its own read transaction; each
// confirmation is one BEGIN IMMEDIATE ... COMMIT that reads the record again
// before it writes it. Locks are waited for at most 2 s.
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "almacen.h"

namespace {

class Sqlite : public Almacen {
 public:
  explicit Sqlite(Programa p) : nombre_(std::string(forma_de(p).archivo) + ".sqlite") {}
  ~Sqlite() override { cerrar(); }

  bool crear() override {
    for (const char *sufijo : {"", "-wal", "-shm"}) {
      if (unlink((nombre_ + sufijo).c_str()) != 0 && errno != ENOENT) return falla("no pudo ser creado");
    }
    if (sqlite3_open_v2(nombre_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
      return falla("no pudo ser creado");
    // The journal's mode is kept in the database; a rollback journal is
    // SQLite's own default.
    bool wal = durabilidad_pedida() != Durabilidad::diario_sincrono;
    bool bien = (!wal || ejecutar("PRAGMA journal_mode=WAL")) &&
                ejecutar("CREATE TABLE ranuras (clave INTEGER PRIMARY KEY, imagen BLOB NOT NULL)");
    cerrar();
    return bien || falla("no pudo ser creado");
  }

  bool abrir() override {
    if (sqlite3_open_v2(nombre_.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      cerrar();
      return falla("no pudo ser abierto");
    }
    sqlite3_busy_timeout(db_, 2000);
    bool sincrono = durabilidad_pedida() != Durabilidad::ninguna;
    bool bien = ejecutar(sincrono ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL") &&
                preparar("SELECT imagen FROM ranuras WHERE clave = ?1", &leer_) &&
                preparar("INSERT OR REPLACE INTO ranuras (clave, imagen) VALUES (?1, ?2)", &grabar_) &&
                preparar("BEGIN IMMEDIATE", &empezar_) && preparar("COMMIT", &terminar_) &&
                preparar("ROLLBACK", &deshacer_);
    if (!bien) cerrar();
    return bien || falla("no pudo ser abierto");
  }

  bool buscar(int clave, std::string &imagen) override {
    if (!traer(clave, imagen)) return falla("no pudo ser leido");
    visto_ = imagen;
    return true;
  }

  bool confirmar(int clave, const std::string &nueva) override {
    if (!paso(empezar_)) return falla("esta en uso por otro programa");
    if (!traer(clave, ahora_)) return deshacer("no pudo ser leido");
    if (ahora_ != visto_) {
      almacen_cambiado();
      return deshacer(nullptr);
    }
    sqlite3_bind_int(grabar_, 1, clave);
    sqlite3_bind_blob(grabar_, 2, nueva.data(), static_cast<int>(nueva.size()), SQLITE_STATIC);
    if (!paso(grabar_)) return deshacer("no pudo ser grabado");
    return paso(terminar_) || deshacer("no pudo ser grabado");
  }

  void cerrar() override {
    for (sqlite3_stmt **s : {&leer_, &grabar_, &empezar_, &terminar_, &deshacer_}) {
      sqlite3_finalize(*s);
      *s = nullptr;
    }
    if (db_ != nullptr) sqlite3_close(db_);
    db_ = nullptr;
  }

 private:
  bool ejecutar(const char *sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

  bool preparar(const char *sql, sqlite3_stmt **s) {
    return sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, s, nullptr) == SQLITE_OK;
  }

  // Runs a statement that gives no row, and makes it ready to run again.
  bool paso(sqlite3_stmt *s) {
    bool bien = sqlite3_step(s) == SQLITE_DONE;
    sqlite3_reset(s);
    return bien;
  }

  bool traer(int clave, std::string &imagen) {
    sqlite3_bind_int(leer_, 1, clave);
    int r = sqlite3_step(leer_);
    if (r == SQLITE_ROW)
      imagen.assign(static_cast<const char *>(sqlite3_column_blob(leer_, 0)),
                    static_cast<std::size_t>(sqlite3_column_bytes(leer_, 0)));
    else
      imagen.clear();
    sqlite3_reset(leer_);
    return r == SQLITE_ROW || r == SQLITE_DONE;
  }

  bool deshacer(const char *que) {
    paso(deshacer_);
    return que == nullptr ? false : falla(que);
  }

  bool falla(const char *que) {
    std::printf("%s %s\n", nombre_.c_str(), que);
    return false;
  }

  std::string nombre_;
  sqlite3 *db_ = nullptr;
  sqlite3_stmt *leer_ = nullptr, *grabar_ = nullptr, *empezar_ = nullptr, *terminar_ = nullptr,
               *deshacer_ = nullptr;
  std::string visto_;  // what the last buscar found
  std::string ahora_;  // what the confirmation finds
};

}  // namespace

std::unique_ptr<Almacen> almacen_nuevo(Programa p) { return std::make_unique<Sqlite>(p); }
