// ReOrganizar of a damaged datos2.dat: each customer is copied once, the
// copy is sound by `registros analizar`, and the program says what it left
// out and that the copy is without those faults.
#include <gtest/gtest.h>

#include <string>

#include "ayuda.h"
#include "imagenes.h"
#include "pantallas.h"

using namespace ayuda;
using namespace ayuda::pantallas;

namespace {

const std::string kRegistros = REGISTROS;

TEST(Reorganizacion, ADamagedFileIsCopiedOnceAndSoundAndSaysWhatItLeftOut) {
  // 600 customers in their home slots, and three damaged chains: the chain
  // of 30 goes round (1011 links back to 1009), the chain of 31 reaches a
  // customer of another home slot, the chain of 32 holds 1041 twice.
  std::string antes = nuevo_hash();
  for (int cod = 0; cod < 600; cod++) antes = en(antes, static_cast<std::size_t>(cod), slot_hash('1', "A", "a", cod, -1));
  antes = en(antes, 30, slot_hash('1', "A", "a", 30, 1009));
  antes = en(antes, 31, slot_hash('1', "A", "a", 31, 1012));
  antes = en(antes, 32, slot_hash('1', "A", "a", 32, 1014));
  antes += slot_hash('1', "B", "b", 1039, 1010) + slot_hash('1', "B", "b", 2048, 1011) +
           slot_hash('1', "B", "b", 3057, 1009) + slot_hash('1', "B", "b", 1040, 1013) +
           slot_hash('1', "B", "b", 77, -1) + slot_hash('1', "B", "b", 1041, 1015) + slot_hash('1', "C", "c", 1041, -1);
  DirTemp d;
  escribir_archivo(d / "datos2.dat", antes);
  Resultado r = ejecutar(kHash, d.ruta(), "5\n99\n");
  EXPECT_EQ(r.salida, op_hash("La cadena de sinonimas de 30 en datos2.dat esta da\xF1" "ada\n"
                              "El Cliente 77 de la ranura 1013 no se copio a datos.tmp: no es sinonimo de 31\n"
                              "El Cliente 1041 de la ranura 1015 no se copio a datos.tmp: ya estaba copiado\n" +
                              kReorganizadoSinFallas) +
                          kMenuHash);
  EXPECT_EQ(r.estado, 0);
  std::string copia = en(en(en(antes.substr(0, 1009 * 69), 30, slot_hash('1', "A", "a", 30, 1009)), 31,
                            slot_hash('1', "A", "a", 31, 1012)),
                         32, slot_hash('1', "A", "a", 32, 1013));
  copia += slot_hash('1', "B", "b", 1039, 1010) + slot_hash('1', "B", "b", 2048, 1011) +
           slot_hash('1', "B", "b", 3057, -1) + slot_hash('1', "B", "b", 1040, -1) + slot_hash('1', "B", "b", 1041, -1);
  EXPECT_TRUE(mismo_archivo(d / "datos.tmp", copia, 69));
  EXPECT_TRUE(mismo_archivo(d / "datos2.dat", antes, 69));
  Opciones op;
  op.argumentos = {"analizar"};
  Resultado a = ejecutar(kRegistros, d.ruta(), "", op);
  EXPECT_NE(a.salida.find("\ndatos.tmp: sano\n"), std::string::npos) << a.salida;
}

}  // namespace
