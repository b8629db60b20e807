// The map of a folder's register files: one self-contained HTML page (UTF-8,
// its style and one short script of its own inside, nothing from outside)
// with an SVG picture of each file's slots and chains, and its figures beside
// it.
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

// The page for the files of `carpeta` checked in `informes`, titled with the
// folder's own name (the last name of its resolved path, never ".") and its
// whole path beneath. In each file's picture every whole slot is one
// <rect class="ranura ESTADO"> with its <title>, in slot order, inside the
// <g class="area principal|desborde|archivo"> of its area. In datos2.dat each
// slot of a chain carries data-cadena="HOME" (its chain's home slot),
// tabindex="0" and id="NOMBRE-SLOT"; each sound chain of two slots or more is
// one <polyline class="cadena"> in <g class="cadenas">, and each broken one
// (its walk stopped at a bad link) is drawn in <g class="rotas">: its
// <polyline class="cadena rota">, a <line class="enlace rota"> from its last
// slot to the slot the link names (or out of the grid) and a
// <circle class="rotura"> there titled with the fault, all with its
// data-cadena. The page's script marks every element of a chain "senalada"
// while the pointer is on one of them and "elegida" while one has the focus
// (or the address names it after '#'). The chain lengths are a bar chart.
// Each file of `ilegibles` (found and not read) has a line
// <p class="ilegible"> saying that the page does not show it. Every stored
// text and the folder's path are escaped text, never markup.
std::string pagina_mapa(const std::string &carpeta, const std::vector<Informe> &informes,
                        const std::vector<Ilegible> &ilegibles = {});

}  // namespace registros

#endif
