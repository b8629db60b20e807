// libmorqa, second source: funcion21 and funcion22, exported by name with C
// linkage; each writes its one line (see linea.h).
#include "linea.h"

extern "C" void funcion21(void) { escribir_linea("ejecute funcion21 !!!\n"); }

extern "C" void funcion22(void) { escribir_linea("ejecute funcion22 !!!\n"); }
