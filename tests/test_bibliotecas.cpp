// The programs' file libraries called without a console, as other tools call
// them: the walk of a synonym chain and where it stops, entry and deletion in
// datos2.dat, the customer slot of datos.dat, and records of a user layout
// that each own their slot image.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "ayuda.h"
#include "generico.h"
#include "hash.h"
#include "ranuras.h"
#include "relativo_clientes.h"

using ayuda::DirTemp;
using ayuda::entero32;
using ayuda::escribir_archivo;
using ayuda::leer_archivo;

namespace {

namespace dp = dispersion;

std::string slot_hash(char est, int cod, int ovr) {
  return std::string(1, est) + std::string(2 * dp::kLargoTexto, ' ') + entero32(cod) + entero32(ovr);
}

// A datos2.dat of 1020 slots: home slot 5 holds 5 and heads the chain
// 5 -> 1009 (1014) -> 1010 (2023); the link of slot 1010 is `ultimo`. The
// overflow slots past 1010 are free, so a damaged chain has room to go wrong.
std::string cadena_de_tres(int ultimo = dp::kFin) {
  std::string bytes;
  for (int s = 0; s < 1020; s++) {
    if (s == 5)
      bytes += slot_hash('1', 5, 1009);
    else if (s == 1009)
      bytes += slot_hash('1', 1014, 1010);
    else if (s == 1010)
      bytes += slot_hash('1', 2023, ultimo);
    else
      bytes += slot_hash('0', -1, dp::kFin);
  }
  return bytes;
}

struct Abierto {
  explicit Abierto(const std::string &ruta) : fp(ranuras_abrir(ruta.c_str(), Acceso::cambiar, &falla)) {}
  ~Abierto() {
    if (fp != nullptr) ranuras_cerrar(fp);
  }
  Falla falla;
  std::FILE *fp;
};

dp::rg slot_de(const std::string &bytes, int s) {
  std::string buf = bytes.substr(static_cast<std::size_t>(s) * dp::kLargoSlot, dp::kLargoSlot);
  dp::rg reg;
  dp::parseReg(&reg, buf.data());
  return reg;
}

TEST(Cadena, EveryWalkSaysWhereAndWhyItStopped) {
  struct Caso {
    int ultimo;  // link of slot 1010
    int pk;
    dp::Parada por;
    int dir, ant;
  } casos[] = {
      {dp::kFin, 5, dp::Parada::encontrado, 5, -1},
      {dp::kFin, 2023, dp::Parada::encontrado, 1010, 1009},
      {dp::kFin, 3032, dp::Parada::fin, 1010, 1009},
      {dp::kFin, 7, dp::Parada::libre, 7, -1},
      {3, 3032, dp::Parada::danada, 3, 1010},       // a link back into the home area
      {1009, 3032, dp::Parada::danada, 1010, 1009},  // a loop: more links than overflow slots
      {5000, 3032, dp::Parada::error, 5000, 1010},   // a link past the end
  };
  for (const Caso &c : casos) {
    SCOPED_TRACE("link " + std::to_string(c.ultimo) + ", code " + std::to_string(c.pk));
    DirTemp d;
    escribir_archivo(d / "datos2.dat", cadena_de_tres(c.ultimo));
    Abierto a(d / "datos2.dat");
    ASSERT_NE(a.fp, nullptr);
    dp::Recorrido r = dp::recorrer(a.fp, c.pk, dp::nuevoreg(a.fp));
    EXPECT_EQ(r.por, c.por);
    EXPECT_EQ(r.dir, c.dir);
    EXPECT_EQ(r.ant, c.ant);
    if (c.por == dp::Parada::encontrado) {
      EXPECT_EQ(r.reg.cod, c.pk);
    }
  }
}

TEST(Cadena, EntryAndDeletionWithoutAConsole) {
  DirTemp d;
  escribir_archivo(d / "datos2.dat", cadena_de_tres());
  {
    Abierto a(d / "datos2.dat");
    ASSERT_NE(a.fp, nullptr);
    dp::rg nuevo{};
    nuevo.cod = 3032;
    std::strcpy(nuevo.ape, "Gomez");
    std::strcpy(nuevo.nom, "Ana");
    EXPECT_EQ(dp::alta(a.fp, &nuevo).como, dp::Entrada::Como::hecho);  // appended at 1020, linked from 1010
    dp::rg otra{};
    otra.cod = 1014;
    std::strcpy(otra.ape, "Ruiz");
    std::strcpy(otra.nom, "Eva");
    EXPECT_EQ(dp::alta(a.fp, &otra).como, dp::Entrada::Como::hecho);  // new names, the link kept
    EXPECT_EQ(dp::baja(a.fp, 5).como, dp::Entrada::Como::hecho);       // 1014 moves into its home slot
    EXPECT_EQ(dp::baja(a.fp, 4).como, dp::Entrada::Como::no_existe);  // a free home slot: nothing to delete
  }
  std::string bytes = leer_archivo(d / "datos2.dat");
  ASSERT_EQ(bytes.size(), 1021u * dp::kLargoSlot);
  dp::rg casa = slot_de(bytes, 5);
  EXPECT_EQ(casa.est, '1');
  EXPECT_EQ(casa.cod, 1014);
  EXPECT_EQ(casa.ovr, 1010);
  EXPECT_EQ(std::string(casa.ape, 5), "Ruiz ");
  EXPECT_EQ(slot_de(bytes, 1009).est, '0');
  EXPECT_EQ(slot_de(bytes, 1010).ovr, 1020);
  dp::rg ultimo = slot_de(bytes, 1020);
  EXPECT_EQ(ultimo.est, '1');
  EXPECT_EQ(ultimo.cod, 3032);
  EXPECT_EQ(ultimo.ovr, dp::kFin);
  EXPECT_EQ(std::string(ultimo.nom, 4), "Ana ");
}

TEST(RelativoClientes, SlotBytesAtTheirOffsets) {
  relativo::rg reg{};
  reg.est = '1';
  std::strcpy(reg.ape, "Perez");
  std::strcpy(reg.nom, "Juan");
  reg.cod = 258;
  char buf[relativo::kLargoReg];
  std::memset(buf, 'x', sizeof buf);
  relativo::parseBuf(buf, &reg);
  std::string esperado = "1Perez" + std::string(25, '\0') + "Juan" + std::string(26, '\0') + entero32(258);
  EXPECT_EQ(std::string(buf, sizeof buf), esperado);
  relativo::rg vuelta;
  relativo::parseReg(&vuelta, buf);
  EXPECT_EQ(vuelta.est, '1');
  EXPECT_STREQ(vuelta.ape, "Perez");
  EXPECT_STREQ(vuelta.nom, "Juan");
  EXPECT_EQ(vuelta.cod, 258);
}

// A layout of "Nombre" (5) and "Edad" (3) after the status byte.
void cargar_ejemplo(generico::Disposicion &d) {
  const char texto[] = "est\t1\nNombre\t5\nEdad\t3\n";
  char *copia = static_cast<char *>(std::malloc(sizeof texto));
  std::memcpy(copia, texto, sizeof texto);
  ASSERT_EQ(generico::cargar_valor(d, copia, sizeof texto - 1), generico::Carga::cargada);
}

TEST(Generico, EachRecordOwnsItsSlotImage) {
  generico::Disposicion d;
  cargar_ejemplo(d);
  ASSERT_EQ(d.nitems, 3);
  ASSERT_EQ(d.reglen, 9);
  DirTemp dir;
  escribir_archivo(dir / "datos3.dat", std::string(generico::kMaxReg * 9, ' '));
  Abierto abierto(dir / "datos3.dat");
  std::FILE *fp = abierto.fp;
  ASSERT_NE(fp, nullptr);
  generico::Registro a(d);
  {
    generico::Registro b(d);  // another operation's record, gone before a is used
    ASSERT_TRUE(b.completo());
  }
  ASSERT_TRUE(a.completo());
  std::strcpy(a.reg()[0], "1");
  std::strcpy(a.reg()[1], "Ana");
  std::strcpy(a.reg()[2], "42");
  EXPECT_EQ(generico::confirmar(fp, 7, a, std::string(9, ' ').c_str()).resultado, Confirmado::escrito);
  generico::limpiar(a);
  EXPECT_EQ(generico::leer(fp, 7, a), generico::EnRanura::hecho);
  EXPECT_STREQ(a.reg()[1], "Ana  ");
  EXPECT_EQ(leer_archivo(dir / "datos3.dat").substr(7 * 9, 9), "1Ana  42 ");
}

}  // namespace
