// The static library of the demonstration: mensaje1 writes its line.
#include "milib01.h"

#include <cstdio>

void mensaje1(void) { std::printf("ejecute mensaje1() de libreria\n"); }
