/* A program of another project built against an installed librelativo: it
 * writes a slot, opens the file again and reads the slot back. Prints the
 * slot count and the slot's text; status 1 when any call fails. */
#include <librelativo.h>
#include <stdio.h>
#include <string.h>

int main(void) {
  rel_fd *f = rel_decl("consumidor.dat", 5, 8);
  if (f == NULL || !rel_init(f)) return 1;
  memcpy(f->buffer, "registro", 8);
  int grabado = rel_grabar(f, 3);
  rel_finit(f);
  if (!grabado) return 1;

  f = rel_decl("consumidor.dat", 5, 8);
  if (f == NULL || !rel_init(f) || !rel_leer(f, 3)) return 1;
  printf("%d %s\n", rel_cantidadreg(f), f->buffer);
  rel_finit(f);
  return 0;
}
