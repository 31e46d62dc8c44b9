// Argument-dependent lookup.
#pragma once

struct Symbol;
struct ListCell;

// The functions named `name` that the ordinary lookup result `found` (or
// null) and the namespaces and classes associated with the arguments make
// visible: a single function, an overload set of storage class sc_adl, or
// null.
Symbol *adl_lookup(const char *name, Symbol *found, ListCell *args);
