// CSV out of and into the register files: `registros exportar` and
// `registros importar`.
#ifndef REGISTROS_INTERCAMBIO_H
#define REGISTROS_INTERCAMBIO_H

#include <string>

namespace registros {

// How a CSV is written or read. latin1: the bytes are Latin-1, not UTF-8.
// bom: the text begins with the UTF-8 byte order mark (export only; an
// import skips one in UTF-8 either way). separador: ',' or ';' (export only;
// an import takes the one its header line uses). planilla: for a
// spreadsheet, each text through a_planilla on export and desde_planilla on
// import (numbers, the slot and the code, as they stand).
struct FormaCsv {
  bool latin1 = false;
  bool bom = false;
  bool planilla = false;
  char separador = ',';
};

// Writes the occupied slots of the register file `ruta` (datos.dat,
// datos2.dat, datos.tmp, or datos3.dat read with the datos3.def beside it) as
// CSV: a header line, then one line per record in slot order. Columns:
// ranura,codigo,apellido,nombre for datos.dat; codigo,apellido,nombre for
// datos2.dat; ranura and the layout's fields for datos3.dat. Texts are given
// without the blanks that pad their field (a value of blanks alone keeps one),
// in UTF-8, or as the stored Latin-1 bytes with forma.latin1, in the rest of
// the form `forma` gives. The CSV goes to `salida`, written whole, or to
// standard output when it is empty; a terminal there is shown each control
// byte of a value as '?', anything else is given every byte.
// Gives the exit status: 0 written (to standard output: handed to the stream,
// whose failure terminar() reports); 2 after a line on standard error when a
// file cannot be read or `salida` cannot be written.
int exportar(const std::string &ruta, const std::string &salida, const FormaCsv &forma);

// Stores each row of the CSV in `entrada` ("-": standard input) into the
// register file `ruta` as the program's confirmed entry stores it: the same
// checks, a hashed customer through its synonym chain, an existing slot or
// code replaced. With `crear` a new file with every slot free is written
// first (replacing the old one), asking nothing. A row refused (malformed
// CSV, wrong field count, an empty slot or code, a character outside Latin-1
// in UTF-8 mode, a value the program would refuse) is reported on standard
// error as "ENTRADA: linea N: REASON" and nothing of it is written. The
// fields are separated by ',' or ';', as the header line has them; a header
// that names other columns, or an input that does not decode, is reported
// with what was found and what to try. Standard input that is a terminal is
// first told on standard error how to end it. One line of totals on
// standard output ends the run: "ARCHIVO: N filas guardadas (N nuevas, N
// reemplazadas), N rechazadas". Gives the exit status: 0 every row stored, 1
// some row refused, 2 (after a line on standard error) when the input or the
// file cannot be read or opened, or the header is not the file's (nothing
// is stored then), or a row cannot be written (the rows before it stay).
int importar(const std::string &ruta, const std::string &entrada, const FormaCsv &forma, bool crear);

// The rows of an import: stored into a free slot or under a new code,
// stored over a record that was there, refused.
struct Totales {
  long nuevas = 0, reemplazadas = 0, rechazadas = 0;
};

// importar without its line of totals, which it gives in *totales instead;
// the same status.
int importar_csv(const std::string &ruta, const std::string &entrada, const FormaCsv &forma, bool crear,
                 Totales *totales);

}  // namespace registros

#endif
