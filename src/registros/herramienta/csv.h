// CSV as spreadsheets write it (RFC 4180): records of fields separated by a
// comma (or, as Spanish spreadsheets write it, a semicolon), a field quoted
// when it holds the separator, a quote or a line break, a quote inside one
// doubled; a spreadsheet's guard of texts it would take as formulas; and the
// two character sets a CSV of the tool is in, UTF-8 and Latin-1 (the register
// files are always Latin-1).
#ifndef REGISTROS_CSV_H
#define REGISTROS_CSV_H

#include <string>
#include <vector>

namespace registros {

// One record as a CSV line ending in CR LF, its fields separated by
// `separador` (',' or ';'). A field is quoted when it holds the separator, a
// quote, a CR or a LF, or begins or ends with a blank (which some
// spreadsheets would drop); it is written as it stands otherwise.
std::string linea_csv(const std::vector<std::string> &campos, char separador = ',');

// The UTF-8 byte order mark a spreadsheet writes first, and reads as "UTF-8".
constexpr const char *kBom = "\xEF\xBB\xBF";

// A text as a spreadsheet must be given it to show it as text and never run
// it: a text that begins with = + - @ a tab or a CR (which a spreadsheet takes
// for a formula), or with ' itself, gets one ' in front; any other is as it
// stands. desde_planilla is its inverse on every text: one leading ' taken
// off, if there is one. So desde_planilla(a_planilla(t)) == t for every t.
std::string a_planilla(const std::string &texto);
std::string desde_planilla(const std::string &texto);

// Reads the records of a CSV text one at a time. Lines may end in CR LF or
// a bare LF; a quoted field may hold line breaks, commas and doubled quotes.
class LectorCsv {
 public:
  // Reads texto (which must outlive the reader), its fields separated by
  // `separador` (',' or ';').
  explicit LectorCsv(const std::string &texto, char separador = ',') : texto_(texto), separador_(separador) {}

  enum class Resultado {
    fila,  // *campos holds the record's fields
    fin,   // no record is left
    mala,  // a malformed record: *motivo says why; the reader has skipped
           // to the line after the one where the fault was seen
  };

  // The next record. *linea is the number (from 1) of the line it starts on.
  Resultado siguiente(std::vector<std::string> *campos, long *linea, std::string *motivo);

 private:
  void saltar_linea();

  const std::string &texto_;
  char separador_;
  std::size_t pos_ = 0;
  long linea_ = 1;
};

// Latin-1 bytes as UTF-8 (latin1::a_utf8): each byte 0x80-0xFF becomes its
// two-byte form.
std::string latin1_a_utf8(const std::string &latin1);

// UTF-8 text as Latin-1 (latin1::de_utf8). True with *latin1 filled; false,
// with *motivo in Spanish, for a malformed sequence or a character beyond
// U+00FF.
bool utf8_a_latin1(const std::string &utf8, std::string *latin1, std::string *motivo);

}  // namespace registros

#endif
