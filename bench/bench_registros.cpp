// Library-level benchmarks: the relative file's sequential pass and random
// slot access, the hashed file's insert and delete over full chains, and the
// reorganisation of a file holding every code 0 to 9999.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#define main clientes_hash_main
#include "../src/registros/clientes_hash.cpp"
#undef main

#include "librelativo.h"

namespace {

// Each benchmark works in a folder of its own.
struct Carpeta {
  Carpeta() {
    char plantilla[] = "/tmp/registros-bench.XXXXXX";
    if (mkdtemp(plantilla) == nullptr || chdir(plantilla) != 0) std::abort();
    ruta = plantilla;
  }
  ~Carpeta() {
    std::string orden = "rm -rf " + ruta;
    if (std::system(orden.c_str()) != 0) std::abort();
  }
  std::string ruta;
};

rel_fd *relativo_abierto() {
  rel_fd *f = rel_decl("datos.dat", 1000, 65);
  if (f == nullptr || !rel_init(f)) std::abort();
  return f;
}

void BM_RelLeerSecuencial(benchmark::State &estado) {
  Carpeta c;
  rel_fd *f = relativo_abierto();
  for (auto _ : estado) {
    int n = 0;
    while (rel_leer(f, n)) n++;
    benchmark::DoNotOptimize(n);
    rel_apuntar(f, 0);
  }
  estado.SetItemsProcessed(estado.iterations() * 1000);
  rel_finit(f);
}
BENCHMARK(BM_RelLeerSecuencial);

void BM_RelLeerAlAzar(benchmark::State &estado) {
  Carpeta c;
  rel_fd *f = relativo_abierto();
  std::mt19937 g(1);
  for (auto _ : estado) benchmark::DoNotOptimize(rel_leer(f, static_cast<int>(g() % 1000)));
  estado.SetItemsProcessed(estado.iterations());
  rel_finit(f);
}
BENCHMARK(BM_RelLeerAlAzar);

void BM_RelGrabarAlAzar(benchmark::State &estado) {
  Carpeta c;
  rel_fd *f = relativo_abierto();
  std::mt19937 g(2);
  for (auto _ : estado) {
    int reg = static_cast<int>(g() % 1000);
    benchmark::DoNotOptimize(rel_grabar(f, reg) && rel_asentar(f, reg));
  }
  estado.SetItemsProcessed(estado.iterations());
  rel_finit(f);
}
BENCHMARK(BM_RelGrabarAlAzar);

// A hashed file holding every code 0 to 9999: chains of nine or ten records.
void llenar_hash() {
  Falla falla;
  std::FILE *fp = ranuras_nuevo(kArchivo, Contenido::ranuras, true, &falla);
  rg reg;
  limpiar(&reg);
  for (int n = 0; n < kCubetas; n++) grabar(fp, n, &reg);
  ranuras_terminar(fp, true);
  fp = ranuras_abrir(kArchivo, Acceso::cambiar, &falla);
  std::FILE *guion = std::fopen("guion", "wb");
  for (int c = 0; c <= 9999; c++) std::fprintf(guion, "A\nB\nS\n");
  std::fclose(guion);
  if (std::freopen("guion", "rb", stdin) == nullptr) std::abort();
  for (int c = 0; c <= 9999; c++) ingresar_codigo(fp, c);
  ranuras_cerrar(fp);
}

// Deletes the last code of a full chain and enters it again: each pair walks
// the whole chain twice, relinks it and appends one slot.
void BM_HashBajaYAltaEnCadenaLlena(benchmark::State &estado) {
  Carpeta c;
  llenar_hash();
  constexpr int kVueltas = 20000;
  std::FILE *guion = std::fopen("respuestas", "wb");
  for (int i = 0; i < kVueltas; i++) std::fputs("S\nA\nB\nS\n", guion);
  std::fclose(guion);
  Falla falla;
  std::FILE *fp = ranuras_abrir(kArchivo, Acceso::cambiar, &falla);
  const int codigo = 9081;  // the last of home slot 0's ten codes
  int vuelta = kVueltas;
  for (auto _ : estado) {
    if (vuelta == kVueltas) {
      estado.PauseTiming();
      if (std::freopen("respuestas", "rb", stdin) == nullptr) std::abort();
      vuelta = 0;
      estado.ResumeTiming();
    }
    borrar_codigo(fp, codigo);
    ingresar_codigo(fp, codigo);
    vuelta++;
  }
  estado.SetItemsProcessed(estado.iterations() * 2);
  ranuras_cerrar(fp);
}
BENCHMARK(BM_HashBajaYAltaEnCadenaLlena);

void BM_Organizar(benchmark::State &estado) {
  Carpeta c;
  llenar_hash();
  for (auto _ : estado) organizar();
  estado.SetItemsProcessed(estado.iterations() * 10000);
}
BENCHMARK(BM_Organizar)->Unit(benchmark::kMillisecond);

}  // namespace

// The programs' prompts and listings go to standard output, which is dropped;
// the report goes to the original standard output.
int main(int argc, char **argv) {
  int informe = dup(1);
  std::ofstream salida("/dev/fd/" + std::to_string(informe));
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::ConsoleReporter reporte(benchmark::ConsoleReporter::OO_Tabular);
  reporte.SetOutputStream(&salida);
  reporte.SetErrorStream(&salida);
  benchmark::RunSpecifiedBenchmarks(&reporte);
  benchmark::Shutdown();
  return 0;
}
