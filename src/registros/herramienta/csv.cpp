// CSV records in and out, and the UTF-8 and Latin-1 conversions of the
// registros tool.
#include "csv.h"

#include <cstdio>
#include <utility>

#include "latin1.h"

namespace registros {

std::string linea_csv(const std::vector<std::string> &campos, char separador) {
  // The closing NUL only ends the set, since find_first_of takes it as a C string; a NUL byte
  // inside a field does not by itself cause quoting.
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
      // Doubling keeps a quote from ending the field: a"b is written as "a""b".
      if (ch == '"') linea += '"';
      linea += ch;
    }
    linea += '"';
  }
  return linea + "\r\n";
}

std::string a_planilla(const std::string &texto) {
  // The apostrophe is in the set so that the inverse loses nothing: 'x becomes ''x, and taking one
  // off gives 'x again.
  if (texto.empty() || std::string("=+-@\t\r'").find(texto[0]) == std::string::npos) return texto;
  return "'" + texto;
}

std::string desde_planilla(const std::string &texto) {
  return !texto.empty() && texto[0] == '\'' ? texto.substr(1) : texto;
}

// Leaves the reader just past the next line feed, or at the end of the text, where no further line
// is counted.
void LectorCsv::saltar_linea() {
  while (pos_ < texto_.size() && texto_[pos_] != '\n') pos_++;
  if (pos_ < texto_.size()) {
    pos_++;
    linea_++;
  }
}

// Position and line number carry over between calls. After mala, *campos may still hold the fields
// read before the fault.
LectorCsv::Resultado LectorCsv::siguiente(std::vector<std::string> *campos, long *linea, std::string *motivo) {
  campos->clear();
  *linea = linea_;
  const std::size_t n = texto_.size();
  if (pos_ >= n) return Resultado::fin;
  std::string campo;
  // Each turn reads one field. A separator at the very end of the text starts one more, empty
  // field: "a," gives "a" and "". An empty line gives a single empty field.
  for (;;) {
    if (pos_ < n && texto_[pos_] == '"') {
      // A quoted field: up to the quote that is not doubled.
      pos_++;
      for (;;) {
        // The unclosed quote has consumed the rest of the text, so the next call returns fin.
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
        // Line breaks inside quotes count too, or later records would report too low a line
        // number.
        if (c == '\n') linea_++;
        campo += c;
      }
      // Only a separator, a line end or the end of the text may follow the closing quote, so even
      // a blank there is a fault.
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
        // A CR anywhere else in an unquoted field is kept as data.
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
    // A moved-from string has no guaranteed content, so it is emptied before the next field.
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

// The conversions are the console's own (latin1.h), so a CSV and a terminal
// take a text alike.
std::string latin1_a_utf8(const std::string &latin1) { return latin1::a_utf8(latin1); }

bool utf8_a_latin1(const std::string &utf8, std::string *latin1, std::string *motivo) {
  latin1::DeUtf8 r = latin1::de_utf8(utf8);
  switch (r.falla) {
    case latin1::Falla::ninguna: *latin1 = std::move(r.texto); return true;
    case latin1::Falla::mal_formado: *motivo = "UTF-8 mal formado"; break;
    case latin1::Falla::fuera_de_latin1: {
      char texto[64];
      std::snprintf(texto, sizeof texto, "caracter U+%04lX fuera de Latin-1", static_cast<unsigned long>(r.codigo));
      *motivo = texto;
      break;
    }
  }
  // A failed conversion leaves no partial or earlier text behind.
  latin1->clear();
  return false;
}

}  // namespace registros
