/* Loads libmorqa at run time and calls funcion22, then funcion11: the example
 * of the README, built with every warning as an error. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

int main(void) {
  void *h = dlopen("libmorqa.so.1", RTLD_NOW);
  if (h == NULL) {
    fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  const char *nombres[] = {"funcion22", "funcion11"};
  for (int i = 0; i < 2; i++) {
    void *p = dlsym(h, nombres[i]);
    if (p == NULL) {
      fprintf(stderr, "%s\n", dlerror());
      return 1;
    }
    void (*f)(void);
    memcpy(&f, &p, sizeof f); /* ISO C has no cast from object to function pointer */
    f();
  }
  dlclose(h);
  return 0;
}
