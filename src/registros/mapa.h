// The map of a folder's register files: one self-contained HTML page (UTF-8,
// no scripts, nothing from outside) with an SVG picture of each file's slots
// and chains, and its figures beside it.
#ifndef REGISTROS_MAPA_H
#define REGISTROS_MAPA_H

#include <string>
#include <vector>

#include "analisis.h"

namespace registros {

// Stored Latin-1 bytes as text of the page: UTF-8, with & < > " ' as
// entities, and every control byte (0x00-0x1F, 0x7F, 0x80-0x9F) as '?', so a
// stored value is always text and never markup.
std::string escapar(const std::string &latin1);

// The page for the files of `carpeta` checked in `informes`. In each file's
// picture every whole slot is one <rect class="ranura ESTADO"> with its
// <title>, in slot order, and each chain of two slots or more of datos2.dat
// one <polyline class="cadena">; the chain lengths are a bar chart. Each file
// of `ilegibles` (found and not read) has a line <p class="ilegible"> saying
// that the page does not show it.
std::string pagina_mapa(const std::string &carpeta, const std::vector<Informe> &informes,
                        const std::vector<Ilegible> &ilegibles = {});

}  // namespace registros

#endif
