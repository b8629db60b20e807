// The customer slot of clientes_relativo: the codec between the record and
// the 65 bytes of its slot in datos.dat, and the record's checks.
#include "relativo_clientes.h"

#include <cstring>

#include "codificacion.h"

namespace relativo {

namespace {

// A text field of the slot: the text, then 0x00 up to the field's end.
void poner_texto(char *destino, const char *texto) {
  std::size_t largo = strnlen(texto, kLargoTexto - 1);
  std::memcpy(destino, texto, largo);
  std::memset(destino + largo, 0, kLargoTexto - largo);
}

void sacar_texto(char *destino, const char *origen) {
  std::memcpy(destino, origen, kLargoTexto - 1);
  destino[kLargoTexto - 1] = '\0';
}

}  // namespace

void parseBuf(char *buf, rg *reg) {
  buf[kPosEst] = reg->est;
  poner_texto(buf + kPosApe, reg->ape);
  poner_texto(buf + kPosNom, reg->nom);
  poner_entero32(buf + kPosCod, reg->cod);
}

void parseReg(rg *reg, char *buf) {
  reg->est = buf[kPosEst];
  sacar_texto(reg->ape, buf + kPosApe);
  sacar_texto(reg->nom, buf + kPosNom);
  reg->cod = sacar_entero32(buf + kPosCod);
}

}  // namespace relativo
