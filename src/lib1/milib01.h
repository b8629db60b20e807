// The static library of the demonstration: one function that writes one line.
#ifndef MILIB01_H
#define MILIB01_H

void mensaje1(void);

#endif
