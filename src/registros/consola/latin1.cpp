// Latin-1 and UTF-8: one decoder of UTF-8 sequences (whole texts and pieces
// typed at a terminal) and the two-byte form of the upper Latin-1 half.
#include "latin1.h"

namespace latin1 {

namespace {

// The length of the sequence a lead byte begins, 0 for a byte that begins
// none (a continuation byte, 0xC0, 0xC1, 0xF5-0xFF).
int largo_de(unsigned char b) {
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

bool es_continuacion(unsigned char b) { return (b & 0xC0) == 0x80; }

// The code point of a whole sequence of largo bytes whose continuation
// bytes are such; -1 when overlong, a surrogate or beyond U+10FFFF.
long codigo_de(const unsigned char *s, int largo) {
  static constexpr long kMinimo[] = {0, 0, 0x80, 0x800, 0x10000};
  long codigo = largo == 1 ? s[0] : s[0] & (0x7F >> largo);
  for (int k = 1; k < largo; k++) codigo = (codigo << 6) | (s[k] & 0x3F);
  if (codigo < kMinimo[largo] || codigo > 0x10FFFF || (codigo >= 0xD800 && codigo <= 0xDFFF)) return -1;
  return codigo;
}

}  // namespace

std::size_t byte_a_utf8(unsigned char b, char *destino) {
  if (b < 0x80) {
    destino[0] = static_cast<char>(b);
    return 1;
  }
  destino[0] = static_cast<char>(0xC0 | (b >> 6));
  destino[1] = static_cast<char>(0x80 | (b & 0x3F));
  return 2;
}

std::string a_utf8(std::string_view latin1) {
  std::string s;
  s.reserve(latin1.size());
  char dos[2];
  for (char c : latin1) s.append(dos, byte_a_utf8(static_cast<unsigned char>(c), dos));
  return s;
}

long siguiente_utf8(std::string_view utf8, std::size_t *i) {
  auto s = reinterpret_cast<const unsigned char *>(utf8.data()) + *i;
  int largo = largo_de(s[0]);
  if (largo == 0 || utf8.size() - *i < static_cast<std::size_t>(largo)) return -1;
  for (int k = 1; k < largo; k++)
    if (!es_continuacion(s[k])) return -1;
  long codigo = codigo_de(s, largo);
  if (codigo >= 0) *i += static_cast<std::size_t>(largo);
  return codigo;
}

DeUtf8 de_utf8(std::string_view utf8) {
  DeUtf8 r;
  r.texto.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t antes = i;
    long codigo = siguiente_utf8(utf8, &i);
    if (codigo < 0 || codigo > 0xFF) {
      r.falla = codigo < 0 ? Falla::mal_formado : Falla::fuera_de_latin1;
      r.posicion = antes;
      r.codigo = codigo;
      return r;
    }
    r.texto += static_cast<char>(codigo);
  }
  return r;
}

std::size_t EntradaUtf8::tomar(const char *bytes, std::size_t n, char *destino, bool fin) {
  std::size_t m = 0;
  for (std::size_t i = 0; i < n; i++) {
    auto b = static_cast<unsigned char>(bytes[i]);
    if (largo_ > 0) {
      if (es_continuacion(b)) {
        secuencia_[tenidos_++] = b;
        if (tenidos_ == largo_) {
          long codigo = codigo_de(secuencia_, largo_);
          destino[m++] = codigo >= 0 && codigo <= 0xFF ? static_cast<char>(codigo) : '?';
          largo_ = 0;
        }
        continue;
      }
      // The sequence broke off: it counts as one character, and this byte
      // begins the next one.
      destino[m++] = '?';
      largo_ = 0;
    }
    int largo = largo_de(b);
    if (largo == 1) {
      destino[m++] = static_cast<char>(b);
    } else if (largo == 0) {
      destino[m++] = '?';  // a stray continuation byte, or one never used
    } else {
      secuencia_[0] = b;
      largo_ = largo;
      tenidos_ = 1;
    }
  }
  if (fin && largo_ > 0) {
    destino[m++] = '?';
    largo_ = 0;
  }
  return m;
}

}  // namespace latin1
