// libmorqa, first source: funcion11 and funcion12, exported by name with C
// linkage; each writes its one line.
#include <cstdio>

extern "C" void funcion11(void) { std::printf("ejecute funcion11 !!!\n"); }

extern "C" void funcion12(void) { std::printf("ejecute funcion12 !!!\n"); }
