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

// Prints prompt to standard output unchanged (no line feed added), where it
// is handed to the system before the program waits for its answer (see
// terminal_pregunta_puesta in terminal.h), then reads a line as getInt does and returns its result.
int getIntP(const char *prompt);

// Reads one whole line from standard input, its line feed included, keeping
// the first four characters that are digits or signs and skipping every other
// byte; returns their decimal value as atoi gives it: -999 to 9999, and 0 for
// a line with no digits. Returns -1 when the input has ended (or failed)
// before the line began. Prints nothing and takes no heap memory.
int getInt(void);

// Prints prompt to standard output unchanged, handed on as getIntP's is, then reads a line
// as getString does and returns its result (owned by the caller).
char *getStringP(const char *prompt);

// Reads one whole line from standard input, its line feed included, and
// returns a zero-filled 256-byte buffer holding its first 255 bytes, unchanged,
// up to the first line feed or carriage return; the rest of a longer line is
// discarded. At the end of input the buffer holds an empty string. Returns
// null when the buffer cannot be allocated (the line is consumed all the
// same). The caller owns the buffer and releases it with free(). Prints
// nothing.
char *getString(void);

// Prints msg, then " (S/N): ", on standard output and reads a line as
// getString does. Returns 1 when the line is exactly "S" or "s", and 0 for
// anything else, including the end of input and a failed allocation. Keeps
// nothing: the answer line is released before it returns.
int preguntarSN(const char *msg);

// Prints the separator line, 79 '=' and a line feed, on standard output.
void linea(void);

// Returns 1 once standard input has reached its end or failed, 0 otherwise.
// Prints nothing and reads nothing.
int entrada_agotada(void);

// Prints titulo and a line feed, then each caption of opciones numbered from 1
// ("%d. %s\n") up to the first empty caption, then "99. Salir", all on
// standard output. A null opciones is a menu without captions. Returns the
// number of captions printed. Shared by both menu editions; reads nothing.
int mostrar_menu(const char *titulo, const char *const *opciones);

// smenu edition only. Shows the menu as mostrar_menu does, reads the choice
// with getIntP("Ingrese su Opcion:") and prints a separator line after every
// reading, valid or not; an invalid choice redraws the whole menu. Returns the
// choice, 1 to the number of captions or 99; 99 also when an invalid choice is
// read and the input is exhausted. Keeps no pointer to its arguments.
int smenu(const char *titulo, const char *const *opciones);

// Both editions, with the behaviour of the edition linked in; runs at most one
// operation and returns the valid choice (99 at the end of input, as above).
// smenu edition: obtains the choice with smenu, runs pfuncion[choice-1]
// unless it is 99, then prints one more separator line. Framed-menu edition:
// shows the menu and reads the choice without any separator line; a choice k
// among the captions prints a separator line, runs pfuncion[k-1] and prints
// another; 99 returns at once; any other choice redraws the menu.
// pfuncion needs an entry for every caption; everything is printed on
// standard output.
int menu(const char *titulo, const char *const *opciones,
         const operacion *pfuncion);

#endif
