// The checks a customer record passes before either customer program
// (clientes_relativo, clientes_hash) stores it: a code within the file's
// range and both names given. A value; each dialogue says it in its words.
#ifndef REGISTROS_FALTA_CLIENTE_H
#define REGISTROS_FALTA_CLIENTE_H

// What keeps a record from being stored: the first of its checks it fails.
enum class Falta {
  nada,      // it may be stored
  codigo,    // the code is outside the file's range
  apellido,  // the surname is empty
  nombre,    // the first name is empty
};

// The checks in the programs' order, on a record with cod, ape and nom (the
// names NUL-terminated), for codes desde..hasta.
template <typename Registro>
Falta revisar_cliente(const Registro &r, int desde, int hasta) {
  if (r.cod < desde || r.cod > hasta) return Falta::codigo;
  if (r.ape[0] == '\0') return Falta::apellido;
  if (r.nom[0] == '\0') return Falta::nombre;
  return Falta::nada;
}

#endif
