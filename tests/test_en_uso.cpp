// Two programs on one file: while one is in the middle of a listing whose
// output nobody reads yet, a second confirms a change at once (the listing
// read its slots and let its lock go before its first line), and the first
// then ends its listing whole, as the file was when it began. On Windows
// this is LockFileEx between two processes; elsewhere the advisory locks.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "ayuda.h"
#include "imagenes.h"
#include "pantallas.h"
#include "sesion.h"

using namespace ayuda;
using namespace ayuda::pantallas;

namespace {

TEST(EnUso, AStalledListingKeepsNoConfirmationWaiting) {
  // 3000 customers, each in the slot of its code (the home area full, then
  // overflow slots the listing shows as they come): far more listing than a
  // pipe holds.
  std::string datos, filas;
  for (int cod = 0; cod < 3000; cod++) {
    datos += slot_hash('1', "Ape", "Nom", cod, -1);
    filas += fila_hash(cod, cod, "Ape", "Nom", -1);
  }
  DirTemp d;
  escribir_archivo(d / "datos2.dat", datos);
  SesionViva a(kHash, d.ruta());
  ASSERT_TRUE(a.esperar(kMenuHash));
  ASSERT_TRUE(a.escribir("4"));
  // The listing has begun, and with it the lock: the test now stops reading,
  // so the listing soon waits for its output with the file still open.
  ASSERT_TRUE(a.esperar(kCabeceraHash)) << a.tramo();

  Opciones op;
  op.segundos = 30;
  const auto antes = std::chrono::steady_clock::now();
  Resultado b = ejecutar(kHash, d.ruta(), "2\n99\nX\nx\nS\n-1\n99\n", op);
  const auto segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - antes).count();
  EXPECT_EQ(b.salida, op_hash(kCod + "El Cliente ya existe!\n" + mostrado_hash(99, "Ape", "Nom") + "Apellido: Nombre: " +
                              kCambiaCliente + kCod) +
                          kMenuHash);
  EXPECT_EQ(b.estado, 0);
  EXPECT_LT(segundos, 5.0) << "the entry took " << segundos << " s";

  ASSERT_TRUE(a.escribir("99"));
  Resultado fin = a.terminar(60);
  EXPECT_EQ(fin.estado, 0);
  EXPECT_EQ(fin.salida, kMenuHash + linea() + kCabeceraHash + filas + linea() + kMenuHash);
  EXPECT_TRUE(mismos_bytes(leer_archivo(d / "datos2.dat"), en(datos, 99, slot_hash('1', "X", "x", 99, -1)), 69));
}

}  // namespace
