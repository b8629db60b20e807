// Library-level benchmarks: each slot operation through the slot-file layer
// (a slot read, a confirmed change, an entry at the end of a chain of nine, a
// sequential pass) beside a raw pread/pwrite loop doing the same work in the
// same run, then the hashed file's delete and insert over full chains and the
// reorganisation of a file holding every code 0 to 9999.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <random>
#include <streambuf>
#include <string>
#include <vector>

#include "hash.h"
#include "librelativo.h"

namespace {

using namespace dispersion;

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

// The raw side of each pair: the same file through a plain descriptor.
struct Crudo {
  explicit Crudo(const char *nombre) : fd(open(nombre, O_RDWR)) {
    if (fd < 0) std::abort();
  }
  ~Crudo() { close(fd); }
  int fd;
};

void BM_LeerRanura_Capa(benchmark::State &estado) {
  Carpeta c;
  rel_fd *f = relativo_abierto();
  std::mt19937 g(1);
  for (auto _ : estado) benchmark::DoNotOptimize(rel_leer(f, static_cast<int>(g() % 1000)));
  estado.SetItemsProcessed(estado.iterations());
  rel_finit(f);
}
BENCHMARK(BM_LeerRanura_Capa);

void BM_LeerRanura_Crudo(benchmark::State &estado) {
  Carpeta c;
  rel_finit(relativo_abierto());
  Crudo f("datos.dat");
  char buf[66];
  std::mt19937 g(1);
  for (auto _ : estado)
    benchmark::DoNotOptimize(pread(f.fd, buf, 65, static_cast<off_t>(g() % 1000) * 65) == 65);
  estado.SetItemsProcessed(estado.iterations());
}
BENCHMARK(BM_LeerRanura_Crudo);

void BM_CambioConfirmado_Capa(benchmark::State &estado) {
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
BENCHMARK(BM_CambioConfirmado_Capa);

void BM_CambioConfirmado_Crudo(benchmark::State &estado) {
  Carpeta c;
  rel_finit(relativo_abierto());
  Crudo f("datos.dat");
  char buf[66] = {};
  std::mt19937 g(2);
  for (auto _ : estado)
    benchmark::DoNotOptimize(pwrite(f.fd, buf, 65, static_cast<off_t>(g() % 1000) * 65) == 65);
  estado.SetItemsProcessed(estado.iterations());
}
BENCHMARK(BM_CambioConfirmado_Crudo);

// The pass of a listing over the 1009 slots of a new datos2.dat, each slot
// read in order and decoded: clientes_hash's leer on the layer, or 4096-byte
// preads and the same decoding.
void nuevo_hash() {
  Falla falla;
  std::FILE *fp = ranuras_nuevo(kArchivo, Contenido::ranuras, true, &falla);
  rg reg;
  limpiar(&reg);
  for (int n = 0; n < kCubetas; n++) grabar(fp, n, &reg);
  if (!ranuras_terminar(fp, true)) std::abort();
}

void BM_PasadaSecuencial_Capa(benchmark::State &estado) {
  Carpeta c;
  nuevo_hash();
  Falla falla;
  std::FILE *fp = ranuras_abrir(kArchivo, Acceso::leer, &falla);
  rg reg;
  for (auto _ : estado) {
    int n = 0;
    while (n < kCubetas && leer(fp, n, &reg).como == Entrada::Como::hecho) n++;
    benchmark::DoNotOptimize(reg);
  }
  estado.SetItemsProcessed(estado.iterations() * kCubetas);
  ranuras_cerrar(fp);
}
BENCHMARK(BM_PasadaSecuencial_Capa);

void BM_PasadaSecuencial_Crudo(benchmark::State &estado) {
  Carpeta c;
  nuevo_hash();
  Crudo f(kArchivo);
  char bloque[4096 + kLargoSlot];
  char slot[kLargoSlot];
  rg reg;
  for (auto _ : estado) {
    // Blocks of 4096 bytes; a slot across a block boundary is put together.
    off_t desde = 0;
    std::size_t lleno = 0;
    for (int n = 0; n < kCubetas; n++) {
      off_t inicio = static_cast<off_t>(n) * kLargoSlot;
      if (inicio + kLargoSlot > desde + static_cast<off_t>(lleno)) {
        std::size_t guardados = static_cast<std::size_t>(desde + static_cast<off_t>(lleno) - inicio);
        std::memmove(bloque, bloque + (inicio - desde), guardados);
        ssize_t r = pread(f.fd, bloque + guardados, 4096, desde + static_cast<off_t>(lleno));
        if (r <= 0) std::abort();
        desde = inicio;
        lleno = guardados + static_cast<std::size_t>(r);
      }
      std::memcpy(slot, bloque + (inicio - desde), kLargoSlot);
      parseReg(&reg, slot);
    }
    benchmark::DoNotOptimize(reg);
  }
  estado.SetItemsProcessed(estado.iterations() * kCubetas);
}
BENCHMARK(BM_PasadaSecuencial_Crudo);

// Enters code pk with the names a session of the benchmarks types.
void alta_de(std::FILE *fp, int pk) {
  rg reg{};
  reg.cod = pk;
  std::strcpy(reg.ape, "A");
  std::strcpy(reg.nom, "B");
  alta(fp, &reg);
}

// A new hashed file in the current folder holding the codes 0 to ultimo,
// entered through the entry routine a session uses.
void llenar_hasta(int ultimo) {
  Falla falla;
  std::FILE *fp = ranuras_nuevo(kArchivo, Contenido::ranuras, true, &falla);
  rg reg;
  limpiar(&reg);
  for (int n = 0; n < kCubetas; n++) grabar(fp, n, &reg);
  ranuras_terminar(fp, true);
  fp = ranuras_abrir(kArchivo, Acceso::cambiar, &falla);
  for (int c = 0; c <= ultimo; c++) alta_de(fp, c);
  ranuras_cerrar(fp);
}

// A hashed file holding every code 0 to 9999: chains of nine or ten records.
void llenar_hash() { llenar_hasta(9999); }

// A hashed file with codes 0 to 9080: every home slot heads a chain of nine.
// Built once in the current folder and kept as bytes, so each run of an entry
// benchmark starts from the same file.
const std::string &cadenas_de_nueve() {
  static std::string bytes;
  if (!bytes.empty()) return bytes;
  llenar_hasta(9 * kCubetas - 1);
  std::ifstream archivo(kArchivo, std::ios::binary);
  bytes.assign(std::istreambuf_iterator<char>(archivo), {});
  return bytes;
}

// Writes the nine-record chains.
void preparar_altas() {
  const std::string &bytes = cadenas_de_nueve();
  std::ofstream(kArchivo, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The entry routine with pread and pwrite in place of the layer: the same
// walk and the same two writes.
void alta_cruda(int fd, long long *tamanio, int pk) {
  char buf[kLargoSlot];
  rg regf, ultimo;
  int dir = hashing(pk), dirult = -1;
  for (;;) {
    if (pread(fd, buf, kLargoSlot, static_cast<off_t>(dir) * kLargoSlot) != kLargoSlot) std::abort();
    parseReg(&regf, buf);
    if (regf.est != '1' || regf.cod == pk) break;
    if (regf.ovr != kFin) {
      dir = regf.ovr;
      continue;
    }
    ultimo = regf;
    dirult = dir;
    dir = static_cast<int>(*tamanio / kLargoSlot);
    break;
  }
  limpiar(&regf);
  regf.cod = pk;
  regf.est = '1';
  std::strcpy(regf.ape, "A");
  std::strcpy(regf.nom, "B");
  rellenar(&regf);
  parseBuf(buf, &regf);
  if (pwrite(fd, buf, kLargoSlot, static_cast<off_t>(dir) * kLargoSlot) != kLargoSlot) std::abort();
  if (static_cast<long long>(dir + 1) * kLargoSlot > *tamanio) *tamanio = static_cast<long long>(dir + 1) * kLargoSlot;
  if (dirult == -1) return;
  ultimo.ovr = dir;
  rellenar(&ultimo);
  parseBuf(buf, &ultimo);
  if (pwrite(fd, buf, kLargoSlot, static_cast<off_t>(dirult) * kLargoSlot) != kLargoSlot) std::abort();
}

// Entries of codes 9081 to 9980, each at the end of a chain of nine: nine
// reads, the new record and the link. A fixed count, as the file grows.
constexpr int kAltas = 900;

// Runs kAltas entries per iteration on a fresh copy of the chains of nine:
// abrir gives what the entries work on, alta(it, pk) enters a code, and
// cerrar(it) lets it go; only the entries are timed.
template <typename Abrir, typename Alta, typename Cerrar>
void altas(benchmark::State &estado, Abrir abrir, Alta alta, Cerrar cerrar) {
  Carpeta c;
  for (auto _ : estado) {
    estado.PauseTiming();
    preparar_altas();
    auto abierto = abrir();
    estado.ResumeTiming();
    for (int i = 0; i < kAltas; i++) alta(abierto, 9 * kCubetas + i);
    estado.PauseTiming();
    cerrar(abierto);
    estado.ResumeTiming();
  }
  estado.SetItemsProcessed(estado.iterations() * kAltas);
}

void BM_AltaAlFinalDeCadena_Capa(benchmark::State &estado) {
  altas(
      estado,
      [] {
        Falla falla;
        return ranuras_abrir(kArchivo, Acceso::cambiar, &falla);
      },
      [](std::FILE *fp, int pk) { alta_de(fp, pk); }, [](std::FILE *fp) { ranuras_cerrar(fp); });
}
BENCHMARK(BM_AltaAlFinalDeCadena_Capa)->Unit(benchmark::kMillisecond);

// The raw side keeps the file size itself, as the layer does.
struct Abierto {
  int fd;
  long long tamanio;
};

void BM_AltaAlFinalDeCadena_Crudo(benchmark::State &estado) {
  altas(
      estado,
      [] {
        int fd = open(kArchivo, O_RDWR);
        struct stat datos;
        if (fd < 0 || fstat(fd, &datos) != 0) std::abort();
        return new Abierto{fd, static_cast<long long>(datos.st_size)};
      },
      [](Abierto *a, int pk) { alta_cruda(a->fd, &a->tamanio, pk); },
      [](Abierto *a) {
        close(a->fd);
        delete a;
      });
}
BENCHMARK(BM_AltaAlFinalDeCadena_Crudo)->Unit(benchmark::kMillisecond);

// Deletes the last code of a full chain and enters it again: each pair walks
// the whole chain twice, relinks it and appends one slot.
void BM_HashBajaYAltaEnCadenaLlena(benchmark::State &estado) {
  Carpeta c;
  llenar_hash();
  Falla falla;
  std::FILE *fp = ranuras_abrir(kArchivo, Acceso::cambiar, &falla);
  const int codigo = 9081;  // the last of home slot 0's ten codes
  for (auto _ : estado) {
    baja(fp, codigo);
    alta_de(fp, codigo);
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

// The report's stream: writes straight to a descriptor. A copy of the
// original standard output shares its open file with the shell's, position
// and append mode included, so the report lands where the next writer of
// that output goes on, as any program's output does.
class SalidaDescriptor : public std::streambuf {
 public:
  explicit SalidaDescriptor(int fd) : fd_(fd) {}

 protected:
  std::streamsize xsputn(const char *s, std::streamsize n) override {
    std::streamsize hecho = 0;
    while (hecho < n) {
      ssize_t w = write(fd_, s + hecho, static_cast<std::size_t>(n - hecho));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) break;
      hecho += w;
    }
    return hecho;
  }
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    char b = traits_type::to_char_type(c);
    return xsputn(&b, 1) == 1 ? c : traits_type::eof();
  }

 private:
  int fd_;
};

// The library's own flags are read first (--help prints and ends there), and
// an unknown one is refused. Counters stand in columns unless the command
// line says --benchmark_counters_tabular=false. Then the programs' prompts
// and listings, written to standard output, are dropped, and the report
// (in the --benchmark_format asked for) goes to the original standard output;
// --benchmark_out files are the library's own.
int main(int argc, char **argv) {
  static char tabular[] = "--benchmark_counters_tabular=true";
  std::vector<char *> argumentos(argv, argv + argc);
  argumentos.insert(argumentos.begin() + 1, tabular);  // a later flag wins
  int n = static_cast<int>(argumentos.size());
  argumentos.push_back(nullptr);
  benchmark::Initialize(&n, argumentos.data());
  if (benchmark::ReportUnrecognizedArguments(n, argumentos.data())) return 1;
  int informe = dup(1);
  if (informe < 0 || std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
  SalidaDescriptor flujo(informe);
  std::ostream salida(&flujo);
  std::unique_ptr<benchmark::BenchmarkReporter> reporte(benchmark::CreateDefaultDisplayReporter());
  reporte->SetOutputStream(&salida);
  benchmark::RunSpecifiedBenchmarks(reporte.get());
  benchmark::Shutdown();
  return salida ? 0 : 1;
}
