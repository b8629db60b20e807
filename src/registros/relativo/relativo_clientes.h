// The customer slot of clientes_relativo in datos.dat (1000 slots of 65
// bytes, kept through librelativo): its record, its codec and its checks, for
// the program and for any other code that reads or writes those slots.
//
// Contract: the functions work on memory only (no file is touched) and print
// nothing; the checks give their result as a value (the dialogue says it);
// buffers are the caller's, of kLargoReg bytes.
#ifndef REGISTROS_RELATIVO_CLIENTES_H
#define REGISTROS_RELATIVO_CLIENTES_H

#include "falta_cliente.h"

namespace relativo {

inline constexpr const char *kArchivo = "datos.dat";
inline constexpr int kMaxReg = 1000;
inline constexpr int kLargoTexto = 30;  // a stored text keeps at most 29 characters
inline constexpr int kCodMin = 1;
inline constexpr int kCodMax = 9999;

// The slot: state byte, surname and first name each followed by 0x00 up to
// the field's end, then the code as a little-endian 32-bit integer.
inline constexpr int kPosEst = 0;
inline constexpr int kPosApe = 1;
inline constexpr int kPosNom = kPosApe + kLargoTexto;  // 31
inline constexpr int kPosCod = kPosNom + kLargoTexto;  // 61
inline constexpr int kLargoReg = 65;
static_assert(kPosCod + 4 == kLargoReg, "the fields of a slot fill it exactly");

struct rg {
  char est;
  char ape[kLargoTexto];
  char nom[kLargoTexto];
  int cod;
};

// Encodes reg into the kLargoReg bytes of buf; each name keeps at most 29
// characters, the rest of its field 0x00.
void parseBuf(char *buf, rg *reg);

// Decodes the kLargoReg bytes of buf into reg; each name keeps 29 bytes and a
// NUL.
void parseReg(rg *reg, char *buf);

// The record's checks (falta_cliente.h), for this file's codes.
inline Falta revisar(const rg *reg) { return revisar_cliente(*reg, kCodMin, kCodMax); }

}  // namespace relativo

#endif
