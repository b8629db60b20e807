/* Loads libmorqa at run time and calls funcion11: the example of the README,
 * which the tests build with every warning as an error. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

int main(void) {
  void *h = dlopen("libmorqa.so.1", RTLD_NOW);
  if (h == NULL) {
    fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  void *p = dlsym(h, "funcion11");
  if (p == NULL) {
    fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  void (*f)(void);
  memcpy(&f, &p, sizeof f); /* ISO C has no cast from object to function pointer */
  f();
  return 0;
}
