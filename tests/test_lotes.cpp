// An import confirms its rows in short batches under one hold of the slots'
// lock: another session's confirmations made while a long import runs are
// stored, each within a few milliseconds, and every row and every write of
// the partner ends in the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ayuda.h"
#include "imagenes.h"
#include "ranuras.h"
#include "sesion.h"

#ifndef _WIN32
#include <unistd.h>

using namespace ayuda;

namespace {

// The import's rows go to slots 1 .. kRanuras of the file (codes 1 .. kRanuras
// in datos2.dat, whose home slots they are), the partner's to slots kSocio and
// on, which no row touches.
constexpr int kFilas = 800000, kRanuras = 50, kSocio = 500, kSocios = 400;

// Far beyond a batch (a few milliseconds) and the partner's own steps of
// waiting, far below the import's whole run and the 2 seconds after which a
// confirmation is refused.
constexpr auto kMayorEspera = std::chrono::milliseconds(200);

struct Caso {
  std::string archivo, cabecera, antes;
  std::string def;                      // datos3.def beside the file, when not empty
  int largo;                            // of a slot
  std::string (*fila)(int i);           // CSV row i (from 0), stored at slot i % kRanuras + 1
  std::string (*ranura)(int i);         // the slot image row i leaves
  std::string (*socio)(int pos, int n); // the partner's n-th write, at slot pos
};

TEST(ImportacionPorLotes, APartnersConfirmationsDuringALongImportAreStoredAtOnce) {
  if (std::getenv("REGISTROS_ENVOLTORIO") != nullptr) GTEST_SKIP() << "a wrapper makes every row ten times slower";
  const Caso casos[] = {
      {"datos.dat", "ranura,codigo,apellido,nombre", vacio_rel(), "", 65,
       [](int i) { return std::to_string(i % kRanuras + 1) + ",7,Ape" + std::to_string(i) + ",Nom"; },
       [](int i) { return slot_rel('1', "Ape" + std::to_string(i), "Nom", 7); },
       [](int pos, int n) { return slot_rel('1', "Socio" + std::to_string(n), "S", pos); }},
      {"datos2.dat", "codigo,apellido,nombre", nuevo_hash(), "", 69,
       [](int i) { return std::to_string(i % kRanuras + 1) + ",Ape" + std::to_string(i) + ",Nom"; },
       [](int i) { return slot_hash('1', "Ape" + std::to_string(i), "Nom", i % kRanuras + 1, -1); },
       [](int pos, int n) { return slot_hash('1', "Socio" + std::to_string(n), "S", pos, -1); }},
      {"datos3.dat", "ranura,Nombre,Edad", vacio_gen(), kDef, 14,
       [](int i) { return std::to_string(i % kRanuras + 1) + ",N" + std::to_string(i) + ",30"; },
       [](int i) { return slot_gen('1', "N" + std::to_string(i), "30"); },
       [](int, int n) { return slot_gen('1', "S" + std::to_string(n), "41"); }},
  };
  for (const Caso &c : casos) {
    SCOPED_TRACE(c.archivo);
    DirTemp d;
    std::string csv = c.cabecera + "\n";
    for (int i = 0; i < kFilas; i++) csv += c.fila(i) + "\n";
    escribir_archivo(d / "e.csv", csv);
    escribir_archivo(d / c.archivo, c.antes);
    if (!c.def.empty()) escribir_archivo(d / "datos3.def", c.def);

    std::atomic<bool> terminado{false};
    Resultado r;
    std::thread importacion([&] {
      Opciones op;
      op.argumentos = {"importar", c.archivo, "e.csv"};
      op.segundos = 120;
      r = ejecutar(REGISTROS, d.ruta(), "", op);
      terminado = true;
    });
    bool empezado = false;
    for (int i = 0; i < 20000 && !empezado && !terminado; i++) {
      empezado = leer_archivo(d / c.archivo) != c.antes;
      if (!empezado) usleep(500);
    }
    Falla falla = Falla::otra;
    std::FILE *fp = ranuras_abrir((d / c.archivo).c_str(), Acceso::cambiar, &falla);
    // The partner's confirmations, each of one slot as it reads it now.
    std::string esperado = c.antes;
    int hechas = 0, durante = 0;
    auto mayor = std::chrono::steady_clock::duration::zero();
    std::vector<std::string> fallas;
    while (fp != nullptr && empezado && !terminado && fallas.empty()) {
      const int pos = kSocio + hechas % kSocios;
      const std::string nuevo = c.socio(pos, hechas);
      std::string visto(static_cast<std::size_t>(c.largo), '\0');
      ranuras_olvidar(fp);
      if (!ranuras_leer(fp, pos, c.largo, visto.data())) {
        fallas.push_back("slot " + std::to_string(pos) + " unread");
        break;
      }
      Visto v{pos, visto.data()};
      Escritura w{pos, nuevo.data(), false};
      const auto antes = std::chrono::steady_clock::now();
      Confirmacion hecho = ranuras_confirmar(fp, c.largo, &v, 1, &w, 1);
      const auto tardo = std::chrono::steady_clock::now() - antes;
      const bool aun = !terminado;  // the import still ran when it was stored
      if (hecho.resultado != Confirmado::escrito) {
        fallas.push_back("confirmation " + std::to_string(hechas) + " ended " +
                         std::to_string(static_cast<int>(hecho.resultado)));
        break;
      }
      esperado = en(esperado, static_cast<std::size_t>(pos), nuevo);
      hechas++;
      durante += aun ? 1 : 0;
      mayor = std::max(mayor, tardo);
      usleep(10000);
    }
    if (fp != nullptr) ranuras_cerrar(fp);
    importacion.join();
    ASSERT_TRUE(empezado) << "the import wrote nothing";
    ASSERT_NE(fp, nullptr) << "the partner could not open the file";
    EXPECT_EQ(fallas, std::vector<std::string>{});
    // Enough of them while the rows went in to have met the import's batches.
    EXPECT_GE(durante, 20);
    EXPECT_LT(mayor, kMayorEspera) << "the slowest of " << hechas << " took "
                                   << std::chrono::duration_cast<std::chrono::milliseconds>(mayor).count() << " ms";
    EXPECT_EQ(r.estado, 0);
    EXPECT_EQ(r.errores, "");
    EXPECT_EQ(r.salida, c.archivo + ": " + std::to_string(kFilas) + " filas guardadas (" + std::to_string(kRanuras) +
                            " nuevas, " + std::to_string(kFilas - kRanuras) + " reemplazadas), 0 rechazadas\n");
    for (int i = kFilas - kRanuras; i < kFilas; i++)
      esperado = en(esperado, static_cast<std::size_t>(i % kRanuras + 1), c.ranura(i));
    EXPECT_TRUE(mismo_archivo(d / c.archivo, esperado));
  }
}

}  // namespace
#endif
