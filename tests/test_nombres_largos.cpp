// Long names: the slot-file layer takes a name up to the system's own path
// limit, and every subcommand of the registros tool works in a folder whose
// path is over a thousand bytes long (blanks and commas in it) exactly as in
// a short one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ayuda.h"
#include "imagenes.h"
#include "ranuras.h"

using namespace ayuda;

namespace {

const std::string kRegistros = REGISTROS;

// Windows' file calls by narrow names take paths of MAX_PATH (260) bytes.
#ifdef _WIN32
#define SIN_WINDOWS() GTEST_SKIP() << "Windows takes paths of at most 260 bytes through the narrow file calls"
#else
#define SIN_WINDOWS() (void)0
#endif

// A folder below base whose path is at least `largo` bytes long, made of
// names of 200 bytes with blanks and commas.
std::string carpeta_larga(const std::string &base, std::size_t largo) {
  std::string ruta = base;
  for (int i = 0; ruta.size() < largo; i++) {
    std::string nombre = "carpeta " + std::to_string(i) + ", con blancos, y comas";
    ruta += "/" + nombre + std::string(200 - nombre.size(), 'x');
  }
  std::filesystem::create_directories(ruta);
  return ruta;
}

std::string reemplazar(std::string texto, const std::string &que, const std::string &por) {
  for (std::size_t i = 0; (i = texto.find(que, i)) != std::string::npos; i += por.size()) texto.replace(i, que.size(), por);
  return texto;
}

// A whole file written, opened for change, confirmed and read back under a
// name of about 3,000 bytes.
TEST(NombresLargos, TheLayerTakesANameUpToTheSystemsLimit) {
  SIN_WINDOWS();
  DirTemp d;
  const std::string f = carpeta_larga(d.ruta(), 3000) + "/f.dat";
  ASSERT_GT(f.size(), 3000u);
  Falla falla;
  std::FILE *nuevo = ranuras_nuevo(f.c_str(), Contenido::ranuras, true, &falla);
  ASSERT_NE(nuevo, nullptr);
  ASSERT_EQ(ranuras_grabar(nuevo, 0, 4, "abcd"), 1);
  ASSERT_EQ(ranuras_terminar(nuevo, true), 1);
  std::FILE *fp = ranuras_abrir(f.c_str(), Acceso::cambiar, &falla);
  ASSERT_NE(fp, nullptr);
  const Visto visto{0, "abcd"};
  const Escritura w{0, "wxyz", false};
  EXPECT_EQ(ranuras_confirmar(fp, 4, &visto, 1, &w, 1).resultado, Confirmado::escrito);
  ranuras_cerrar(fp);
  EXPECT_EQ(leer_archivo(f), "wxyz");
}

// Each subcommand in a folder of over 1,100 bytes gives what it gives in a
// short folder, the folder's name aside: status, both outputs, the files.
TEST(NombresLargos, EverySubcommandWorksInAFolderWithALongPath) {
  SIN_WINDOWS();
  const std::string datos2 = en(nuevo_hash(), 5, slot_hash('1', "A", "a", 5, -1));
  struct Orden {
    std::vector<std::string> argumentos;  // CARPETA stands for the folder
    std::string entrada;
  };
  const Orden ordenes[] = {
      {{"analizar", "CARPETA"}, ""},
      {{"mapa", "CARPETA", "-o", "CARPETA/mapa.html"}, ""},
      {{"exportar", "CARPETA/datos2.dat"}, ""},
      {{"exportar", "CARPETA/datos2.dat", "-o", "CARPETA/datos2.csv"}, ""},
      {{"importar", "CARPETA/datos2.dat", "-"}, "codigo,apellido,nombre\r\n1014,B,b\r\n"},
      {{"importar", "CARPETA/datos.dat", "-", "--crear"}, "ranura,codigo,apellido,nombre\r\n3,7,C,c\r\n"},
      {{"exportar", "CARPETA/datos.dat"}, ""},
  };
  DirTemp corta, base;
  const std::string larga = carpeta_larga(base.ruta(), 1100);
  ASSERT_GT(larga.size(), 1100u);
  for (const std::string &carpeta : {corta.ruta(), larga}) escribir_archivo(carpeta + "/datos2.dat", datos2);
  for (const Orden &o : ordenes) {
    Resultado r[2];
    for (int k : {0, 1}) {
      const std::string carpeta = k == 0 ? corta.ruta() : larga;
      Opciones op;
      for (const std::string &a : o.argumentos) op.argumentos.push_back(reemplazar(a, "CARPETA", carpeta));
      r[k] = ejecutar(kRegistros, carpeta, o.entrada, op);
      r[k].salida = reemplazar(r[k].salida, carpeta, "CARPETA");
      r[k].errores = reemplazar(r[k].errores, carpeta, "CARPETA");
    }
    const std::string que = o.argumentos[0] + " " + o.argumentos.back();
    EXPECT_EQ(r[1].salida, r[0].salida) << que;
    EXPECT_EQ(r[1].errores, r[0].errores) << que;
    EXPECT_EQ(r[1].estado, r[0].estado) << que;
    EXPECT_NE(r[0].estado, 2) << que << "\n" << r[0].errores;
  }
  for (const char *nombre : {"datos2.dat", "datos.dat", "datos2.csv", "mapa.html"}) {
    const std::string a = leer_archivo(corta / nombre), b = leer_archivo(larga + "/" + nombre);
    EXPECT_FALSE(a.empty()) << nombre;
    // The map names its folder by its path and by its own name: both stand as CARPETA.
    auto sin_carpeta = [](const std::string &bytes, const std::string &carpeta) {
      const std::string propio = carpeta.substr(carpeta.rfind('/') + 1);
      return reemplazar(reemplazar(bytes, carpeta, "CARPETA"), propio, "CARPETA");
    };
    EXPECT_EQ(sin_carpeta(b, larga), sin_carpeta(a, corta.ruta())) << nombre;
  }
}

}  // namespace
