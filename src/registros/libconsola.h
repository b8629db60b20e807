// Console library: whole-line readers, the yes/no question, the separator line
// and the numbered menus. The six readers are shared by both editions; the menu
// operations come from libconsola_smenu.cpp or from libconsola_menu.cpp.
//
// End of input. A reader never waits once standard input is exhausted or has
// failed. A final line without its line feed still counts as a line. When the
// input ends before a line begins, getInt gives -1 (so every editing loop ends
// as if the user had typed -1) and getString gives an empty string (so every
// question is answered no). Both menus give 99 when the choice read is not a
// valid one and the input is exhausted, and every prompt that repeats until it
// gets valid input asks entrada_agotada() first, so nothing spins.
//
// Memory. getString gives null when its buffer cannot be taken; the line is
// consumed all the same. getInt and preguntarSN take no heap memory.
#ifndef REGISTROS_LIBCONSOLA_H
#define REGISTROS_LIBCONSOLA_H

// One entry of an operation table: option n of a menu runs entry n-1.
typedef void (*operacion)(void);

int getIntP(const char *prompt);
int getInt(void);
char *getStringP(const char *prompt);  // caller frees with free()
char *getString(void);                 // caller frees with free()
int preguntarSN(const char *msg);
void linea(void);

// 1 once standard input has reached its end or failed.
int entrada_agotada(void);

// Prints the title, the captions numbered from 1 and "99. Salir"; gives the
// number of captions. Shared by both menu editions.
int mostrar_menu(const char *titulo, const char *const *opciones);

// smenu edition only.
int smenu(const char *titulo, const char *const *opciones);

// Both editions, with the behaviour of the edition linked in.
int menu(const char *titulo, const char *const *opciones,
         const operacion *pfuncion);

#endif
