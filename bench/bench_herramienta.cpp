// Benchmarks of the registros tool on a hashed file of 10,000 records (every
// code 0 to 9999, chains of nine and ten): importing its 10,000 CSV rows into
// a new file, checking it as analizar does, and writing its map page.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "analisis.h"
#include "archivos.h"
#include "intercambio.h"
#include "mapa.h"

namespace {

namespace fs = std::filesystem;

// A folder of its own holding clientes.csv (the 10,000 rows) and, once
// llenar has run, the datos2.dat they make; removed at the end.
struct Carpeta {
  Carpeta() {
    std::string plantilla = (fs::temp_directory_path() / "registros-herramienta.XXXXXX").string();
    if (mkdtemp(plantilla.data()) == nullptr) std::abort();
    ruta = plantilla;
    std::string csv = "codigo,apellido,nombre\r\n";
    for (int cod = 0; cod < 10000; cod++)
      csv += std::to_string(cod) + ",Apellido " + std::to_string(cod) + ",Nombre\r\n";
    std::string motivo;
    if (!registros::escribir_todo(en("clientes.csv"), csv, &motivo)) std::abort();
  }
  ~Carpeta() {
    std::error_code ec;
    fs::remove_all(ruta, ec);
  }
  std::string en(const char *nombre) const { return ruta + "/" + nombre; }
  void llenar() const {
    registros::Totales t;
    if (registros::importar_csv(en("datos2.dat"), en("clientes.csv"), registros::FormaCsv(), true, &t) != 0 ||
        t.nuevas != 10000)
      std::abort();
  }
  std::string ruta;
};

void BM_Importar10000(benchmark::State &estado) {
  Carpeta c;
  for (auto _ : estado) c.llenar();
  estado.SetItemsProcessed(estado.iterations() * 10000);
}
BENCHMARK(BM_Importar10000)->Unit(benchmark::kMillisecond);

void BM_Analizar10000(benchmark::State &estado) {
  Carpeta c;
  c.llenar();
  for (auto _ : estado) {
    std::vector<registros::Informe> informes;
    if (!registros::analizar_carpeta(c.ruta, &informes, stderr) || informes.size() != 1 ||
        informes[0].registros != 10000 || !informes[0].defectos.empty())
      std::abort();
    benchmark::DoNotOptimize(informes);
  }
  estado.SetItemsProcessed(estado.iterations() * 10000);
}
BENCHMARK(BM_Analizar10000)->Unit(benchmark::kMillisecond);

void BM_Mapa10000(benchmark::State &estado) {
  Carpeta c;
  c.llenar();
  for (auto _ : estado) {
    std::vector<registros::Informe> informes;
    std::string motivo;
    if (!registros::analizar_carpeta(c.ruta, &informes, stderr) ||
        !registros::escribir_todo(c.en("mapa.html"), registros::pagina_mapa(c.ruta, informes), &motivo))
      std::abort();
  }
  estado.SetItemsProcessed(estado.iterations() * 10000);
}
BENCHMARK(BM_Mapa10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
