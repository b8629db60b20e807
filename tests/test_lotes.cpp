// An import confirms its rows in short batches under one hold of the slots'
// lock: another session's confirmations made while a long import runs are
// stored, each within a few milliseconds, and every row and every write of
// the partner ends in the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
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

// The layer's hold: taken once (busy, replaced and a second hold refused),
// kept across confirmations, each of which still reads its slots again and
// compares them, and let go by the release; a session that says it waits is
// let in first, for a bounded time.
TEST(ImportacionPorLotes, AHoldKeepsTheSlotsAcrossConfirmationsThatStillCompareTheirSlots) {
  constexpr long long kByteRanuras = 0x7fffff0000000000LL, kByteEspera = kByteRanuras + 2;
  DirTemp d;
  const std::string f = d / "f.dat";
  std::string antes;
  for (int i = 0; i < 6; i++) antes += std::string(10, static_cast<char>('A' + i));
  escribir_archivo(f, antes);
  Falla falla;
  std::FILE *fp = ranuras_abrir(f.c_str(), Acceso::cambiar, &falla);
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(ranuras_liberar(fp), 0);  // nothing held
  {
    Cerrojo otro(f, true, kByteRanuras, 1);
    const auto t = std::chrono::steady_clock::now();
    EXPECT_EQ(ranuras_retener(fp), Falla::en_uso);
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count(), 1.9);
  }
  ASSERT_EQ(ranuras_retener(fp), Falla::ninguna);
  EXPECT_EQ(ranuras_retener(fp), Falla::otra);
  EXPECT_THROW(Cerrojo(f, false, kByteRanuras, 1), std::runtime_error);  // held between the calls
  const std::string uno = antes.substr(10, 10);
  const Visto visto{1, uno.data()};
  const Escritura w{1, "1111111111", false};
  const std::string cambiado = en(antes, 1, std::string(10, 'z'));
  escribir_archivo(f, cambiado);  // behind the layer's back, as a program that takes no lock
  Confirmacion c = ranuras_confirmar(fp, 10, &visto, 1, &w, 1);
  EXPECT_EQ(c.resultado, Confirmado::cambiado);
  EXPECT_EQ(c.ranura, 1);
  EXPECT_TRUE(mismo_archivo(f, cambiado));
  escribir_archivo(f, antes);
  EXPECT_EQ(ranuras_confirmar(fp, 10, &visto, 1, &w, 1).resultado, Confirmado::escrito);
  const Visto final{6, nullptr};
  const Escritura nueva{6, "6666666666", false};
  EXPECT_EQ(ranuras_confirmar(fp, 10, &final, 1, &nueva, 1).resultado, Confirmado::escrito);
  EXPECT_TRUE(mismo_archivo(f, en(en(antes, 1, "1111111111"), 6, "6666666666")));  // seen at once
  EXPECT_THROW(Cerrojo(f, false, kByteRanuras, 1), std::runtime_error);
  EXPECT_EQ(ranuras_liberar(fp), 1);
  EXPECT_NO_THROW(Cerrojo(f, false, kByteRanuras, 1));
  {
    // Someone says it waits and never comes: the hold is taken after a while.
    Cerrojo espera(f, false, kByteEspera, 1);
    const auto t = std::chrono::steady_clock::now();
    EXPECT_EQ(ranuras_retener(fp), Falla::ninguna);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
    EXPECT_GE(s, 0.14);
    EXPECT_LT(s, 1.0);
    EXPECT_EQ(ranuras_liberar(fp), 1);
  }
  escribir_archivo(d / "otro", antes);
  std::filesystem::rename(d / "otro", f);
  EXPECT_EQ(ranuras_retener(fp), Falla::cambiado);
  EXPECT_EQ(ranuras_liberar(fp), 0);
  ranuras_cerrar(fp);
}

}  // namespace
#endif
