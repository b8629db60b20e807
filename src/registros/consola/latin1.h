// Latin-1 (ISO 8859-1), the single bytes the system's texts and files hold,
// and UTF-8, the form of a terminal's characters and of most CSV: the one
// place where either becomes the other.
//
// Latin-1's 256 bytes are the code points U+0000 to U+00FF, so every Latin-1
// text has a UTF-8 form, and a UTF-8 text has a Latin-1 one only when each of
// its characters is at most U+00FF (U+00FF, y with diaeresis, is the byte
// 0xFF). A well-formed UTF-8 sequence is the shortest one for its code point
// (no overlong forms), at most U+10FFFF, and no surrogate (U+D800-U+DFFF).
#ifndef REGISTROS_LATIN1_H
#define REGISTROS_LATIN1_H

#include <cstddef>
#include <string>
#include <string_view>

namespace latin1 {

// The UTF-8 form of one Latin-1 byte, written to destino (room for 2 bytes):
// the byte itself below 0x80, else its two bytes. Gives its length, 1 or 2.
std::size_t byte_a_utf8(unsigned char b, char *destino);

// The UTF-8 form of a Latin-1 text. Never fails.
std::string a_utf8(std::string_view latin1);

// The code point of the UTF-8 sequence that starts at byte *i of utf8 (*i
// below utf8.size()), with *i moved past it; -1 for a malformed sequence (a
// lead byte never used, a stray continuation byte, a sequence cut short, an
// overlong form, a surrogate, beyond U+10FFFF), *i left as it was.
long siguiente_utf8(std::string_view utf8, std::size_t *i);

// Why a UTF-8 text has no Latin-1 form.
enum class Falla {
  ninguna,          // converted whole
  mal_formado,      // a malformed sequence
  fuera_de_latin1,  // a well-formed character beyond U+00FF
};

struct DeUtf8 {
  std::string texto;           // the Latin-1 bytes: all of them, or those before the failure
  Falla falla = Falla::ninguna;
  std::size_t posicion = 0;    // with a failure: the byte of utf8 where its sequence starts
  long codigo = -1;            // with Falla::fuera_de_latin1: the character's code point
};

// The Latin-1 form of a UTF-8 text, or the first reason it has none (the
// conversion stops there; texto holds what came before).
DeUtf8 de_utf8(std::string_view utf8);

// Typed UTF-8 taken as Latin-1, fed a piece at a time, where a sequence may
// be cut between two pieces: a character beyond U+00FF, or a malformed
// sequence, gives one '?' instead of failing (a sequence that breaks off
// counts as one character, and the byte that broke it begins the next).
// Each piece gives at most as many bytes as it holds.
class EntradaUtf8 {
 public:
  // Decodes n bytes into destino (room for n bytes); gives the count written.
  // With fin set the input ends after these bytes, and a sequence left
  // unfinished gives its '?' (so destino needs room for n + 1 bytes then).
  std::size_t tomar(const char *bytes, std::size_t n, char *destino, bool fin);

 private:
  unsigned char secuencia_[4] = {};  // the sequence begun
  int largo_ = 0;                    // its length, from its lead byte
  int tenidos_ = 0;                  // its bytes come so far
};

}  // namespace latin1

#endif
