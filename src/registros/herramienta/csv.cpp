// CSV records in and out, and the UTF-8 and Latin-1 conversions of the
// registros tool.
#include "csv.h"

#include <cstdio>

namespace registros {

std::string linea_csv(const std::vector<std::string> &campos, char separador) {
  const char especiales[] = {separador, '"', '\r', '\n', '\0'};
  std::string linea;
  for (std::size_t i = 0; i < campos.size(); i++) {
    const std::string &c = campos[i];
    if (i > 0) linea += separador;
    bool comillas =
        c.find_first_of(especiales) != std::string::npos || (!c.empty() && (c.front() == ' ' || c.back() == ' '));
    if (!comillas) {
      linea += c;
      continue;
    }
    linea += '"';
    for (char ch : c) {
      if (ch == '"') linea += '"';
      linea += ch;
    }
    linea += '"';
  }
  return linea + "\r\n";
}

std::string a_planilla(const std::string &texto) {
  if (texto.empty() || std::string("=+-@\t\r'").find(texto[0]) == std::string::npos) return texto;
  return "'" + texto;
}

std::string desde_planilla(const std::string &texto) {
  return !texto.empty() && texto[0] == '\'' ? texto.substr(1) : texto;
}

void LectorCsv::saltar_linea() {
  while (pos_ < texto_.size() && texto_[pos_] != '\n') pos_++;
  if (pos_ < texto_.size()) {
    pos_++;
    linea_++;
  }
}

LectorCsv::Resultado LectorCsv::siguiente(std::vector<std::string> *campos, long *linea, std::string *motivo) {
  campos->clear();
  *linea = linea_;
  const std::size_t n = texto_.size();
  if (pos_ >= n) return Resultado::fin;
  std::string campo;
  for (;;) {
    if (pos_ < n && texto_[pos_] == '"') {
      // A quoted field: up to the quote that is not doubled.
      pos_++;
      for (;;) {
        if (pos_ >= n) {
          *motivo = "comillas sin cerrar";
          return Resultado::mala;
        }
        char c = texto_[pos_++];
        if (c == '"') {
          if (pos_ < n && texto_[pos_] == '"') {
            campo += '"';
            pos_++;
            continue;
          }
          break;
        }
        if (c == '\n') linea_++;
        campo += c;
      }
      if (pos_ < n && texto_[pos_] != separador_ && texto_[pos_] != '\n' &&
          !(texto_[pos_] == '\r' && pos_ + 1 < n && texto_[pos_ + 1] == '\n') &&
          !(texto_[pos_] == '\r' && pos_ + 1 == n)) {
        *motivo = "texto despues de las comillas de cierre";
        saltar_linea();
        return Resultado::mala;
      }
    } else {
      while (pos_ < n && texto_[pos_] != separador_ && texto_[pos_] != '\n') {
        char c = texto_[pos_];
        if (c == '"') {
          *motivo = "comillas dentro de un campo sin comillas";
          saltar_linea();
          return Resultado::mala;
        }
        if (c == '\r' && (pos_ + 1 == n || texto_[pos_ + 1] == '\n')) {
          pos_++;  // the CR of a CR LF line end
          continue;
        }
        campo += c;
        pos_++;
      }
    }
    if (pos_ < n && texto_[pos_] == '\r') pos_++;  // after a quoted field
    campos->push_back(std::move(campo));
    campo.clear();
    if (pos_ >= n) return Resultado::fila;
    if (texto_[pos_] == '\n') {
      pos_++;
      linea_++;
      return Resultado::fila;
    }
    pos_++;  // the separator
  }
}

std::string latin1_a_utf8(const std::string &latin1) {
  std::string s;
  s.reserve(latin1.size());
  for (char c : latin1) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      s += c;
    } else {
      s += static_cast<char>(0xC0 | (b >> 6));
      s += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return s;
}

long siguiente_utf8(const std::string &s, std::size_t *i) {
  auto b = static_cast<unsigned char>(s[*i]);
  int siguen = b < 0x80 ? 0 : b >= 0xF0 && b <= 0xF4 ? 3 : b >= 0xE0 && b <= 0xEF ? 2 : b >= 0xC2 && b <= 0xDF ? 1 : -1;
  if (siguen < 0) return -1;
  unsigned long codigo = siguen == 0 ? b : b & (0x3Fu >> siguen);
  for (int k = 1; k <= siguen; k++) {
    std::size_t j = *i + static_cast<std::size_t>(k);
    if (j >= s.size() || (static_cast<unsigned char>(s[j]) & 0xC0) != 0x80) return -1;
    codigo = (codigo << 6) | (static_cast<unsigned char>(s[j]) & 0x3Fu);
  }
  unsigned long minimo = siguen == 0 ? 0 : siguen == 1 ? 0x80 : siguen == 2 ? 0x800 : 0x10000;
  if (codigo < minimo || codigo > 0x10FFFF || (codigo >= 0xD800 && codigo <= 0xDFFF)) return -1;
  *i += static_cast<std::size_t>(siguen) + 1;
  return static_cast<long>(codigo);
}

bool utf8_a_latin1(const std::string &utf8, std::string *latin1, std::string *motivo) {
  latin1->clear();
  for (std::size_t i = 0; i < utf8.size();) {
    long codigo = siguiente_utf8(utf8, &i);
    if (codigo < 0) {
      *motivo = "UTF-8 mal formado";
      return false;
    }
    if (codigo > 0xFF) {
      char texto[64];
      std::snprintf(texto, sizeof texto, "caracter U+%04lX fuera de Latin-1", static_cast<unsigned long>(codigo));
      *motivo = texto;
      return false;
    }
    *latin1 += static_cast<char>(codigo);
  }
  return true;
}

}  // namespace registros
