// usolib: calls mensaje1 from the static library linked into it, and ends with
// exit status 1.
#include "milib01.h"

int main() {
  mensaje1();
  return 1;
}
