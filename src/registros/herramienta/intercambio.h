// CSV out of and into the register files: `registros exportar` and
// `registros importar`.
#ifndef REGISTROS_INTERCAMBIO_H
#define REGISTROS_INTERCAMBIO_H

#include <string>

namespace registros {

// Writes the occupied slots of the register file `ruta` (datos.dat,
// datos2.dat, datos.tmp, or datos3.dat read with the datos3.def beside it) as
// CSV: a header line, then one line per record in slot order. Columns:
// ranura,codigo,apellido,nombre for datos.dat; codigo,apellido,nombre for
// datos2.dat; ranura and the layout's fields for datos3.dat. Texts are given
// without the blanks that pad their field (a value of blanks alone keeps one),
// in UTF-8, or as the stored Latin-1 bytes with `latin1`. The CSV goes to
// `salida`, written whole, or to standard output when it is empty.
// Gives the exit status: 0 written (to standard output: handed to the stream,
// whose failure terminar() reports); 2 after a line on standard error when a
// file cannot be read or `salida` cannot be written.
int exportar(const std::string &ruta, const std::string &salida, bool latin1);

// Stores each row of the CSV in `entrada` ("-": standard input) into the
// register file `ruta` as the program's confirmed entry stores it: the same
// checks, a hashed customer through its synonym chain, an existing slot or
// code replaced. With `crear` a new file with every slot free is written
// first (replacing the old one), asking nothing. A row refused (malformed
// CSV, wrong field count, a character outside Latin-1 in UTF-8 mode, a value
// the program would refuse) is reported on standard error as "ENTRADA:
// linea N: REASON" and nothing of it is written. One line of totals on
// standard output ends the run. Gives the exit status: 0 every row stored, 1
// some row refused, 2 (after a line on standard error) when the input or the
// file cannot be read or opened, or the header is not the file's (nothing
// is stored then), or a row cannot be written (the rows before it stay).
int importar(const std::string &ruta, const std::string &entrada, bool latin1, bool crear);

// importar without its line of totals, which it gives in *guardadas and
// *rechazadas instead (rows stored, rows refused); the same status.
int importar_csv(const std::string &ruta, const std::string &entrada, bool latin1, bool crear, long *guardadas,
                 long *rechazadas);

}  // namespace registros

#endif
