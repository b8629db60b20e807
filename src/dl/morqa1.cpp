// libmorqa, first source: funcion11 and funcion12, exported by name with C
// linkage; each writes its one line (see linea.h).
#include "linea.h"

extern "C" void funcion11(void) { escribir_linea("ejecute funcion11 !!!\n"); }

extern "C" void funcion12(void) { escribir_linea("ejecute funcion12 !!!\n"); }
