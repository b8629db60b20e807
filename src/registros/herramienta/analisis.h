// The structural check of the register files: every fault found, slot by
// slot, and the figures of each file (records, free slots, load, chains and
// the cost of a search), as `registros analizar` prints them and the map
// draws them.
#ifndef REGISTROS_ANALISIS_H
#define REGISTROS_ANALISIS_H

#include <cstdio>
#include <string>
#include <vector>

#include "archivos.h"

namespace registros {

// One fault: the slot it lies in (-1 for the file as a whole) and what is wrong.
struct Defecto {
  long long ranura;
  std::string texto;
};

// What a slot is, as the map colours it.
enum class Estado : unsigned char {
  nunca_usada,  // free since the creation
  borrada,      // free, with the data of a deleted record left in it
  ocupada,
  danada,  // a fault lies in it
};

// How the walk of a synonym chain ended: at the end mark (enlace is
// kFinCadena, motivo empty), or at a link it could not follow from the
// chain's last slot (into the home area, out of the file, back into a chain,
// to a free slot), with the fault's text.
struct Rotura {
  long long enlace = kFinCadena;
  std::string motivo;
};

struct Informe {
  std::string nombre;  // the file's name as found: "datos2.dat"
  Tipo tipo = Tipo::ninguno;
  std::string datos;      // the file's bytes
  int largo = 0;          // slot length (0 when the layout did not load)
  long long ranuras = 0;  // whole slots in the file
  std::vector<Defecto> defectos;
  std::vector<Estado> estados;  // one per whole slot
  Disposicion disposicion;      // datos3.dat only

  // Figures.
  long long registros = 0, nunca_usadas = 0, borradas = 0;
  long long principales = 0;  // slots of the home area (datos2.dat) or of the file
  long long principales_ocupadas = 0;
  // datos2.dat only.
  long long desborde = 0, desborde_usadas = 0;  // overflow slots, and those in chains
  std::vector<std::vector<int>> cadenas;        // each occupied home slot's chain, home slot first
  std::vector<Rotura> roturas;                  // one per chain of cadenas: where its walk stopped
  std::vector<long long> histograma;            // home slots by chain length (0: free home slot)
  double exito_media = 0, fracaso_media = 0;    // slots read by a search
  int exito_maximo = 0, fracaso_maximo = 0;
  long long recuperables = 0;  // slots a reorganisation would leave out
};

// n and the noun that agrees with it: "1 falla", "0 fallas", "2 fallas".
std::string cantidad(long long n, const char *singular, const char *plural);

// Checks the bytes of datos.dat (nombre is how the report names it).
Informe analizar_relativo(const std::string &nombre, std::string datos);

// Checks the bytes of datos2.dat or datos.tmp: sizes, status bytes, codes,
// every chain walked from its home slot, codes stored twice, occupied
// overflow slots no chain reaches.
Informe analizar_hash(const std::string &nombre, std::string datos);

// Checks datos3.dat against the layout in the bytes of datos3.def. With
// hay_def false (no datos3.def) or hay_dat false (no datos3.dat) that file is
// reported missing.
Informe analizar_generico(bool hay_def, const std::string &definicion, bool hay_dat, std::string datos);

// A file of the folder that exists and could not be read: its name as found
// ("datos2.dat") and why (the slot-file layer's reason).
struct Ilegible {
  std::string nombre, motivo;
};

// Reads and checks every register file in the folder (datos.dat, datos2.dat,
// datos.tmp, datos3.def with datos3.dat) into *informes, in that order. A file
// that exists but cannot be read is reported on `errores` as "RUTA: MOTIVO",
// added to *ilegibles when that is not null, and makes the result false; the
// others are still checked (datos3.dat is not, when datos3.def is unreadable).
bool analizar_carpeta(const std::string &carpeta, std::vector<Informe> *informes, std::FILE *errores,
                      std::vector<Ilegible> *ilegibles = nullptr);

// One figure of a file, as the report and the map show it.
struct Cifra {
  std::string nombre, valor;
};

// The figures of a file in the order the report gives them (the histogram
// of chain lengths apart, in Informe::histograma).
std::vector<Cifra> cifras_de(const Informe &informe);

// Writes the report of one file: a first line with its name and size, each
// fault on its own line ("  falla en ranura N: ..."), the figures, and a last
// line "NOMBRE: sano" or "NOMBRE: N fallas". False when the stream refused.
bool escribir_informe(std::FILE *salida, const Informe &informe);

}  // namespace registros

#endif
