// libmorqa, second source: funcion21 and funcion22, exported by name with C
// linkage; each writes its one line.
#include <cstdio>

extern "C" void funcion21(void) { std::printf("ejecute funcion21 !!!\n"); }

extern "C" void funcion22(void) { std::printf("ejecute funcion22 !!!\n"); }
