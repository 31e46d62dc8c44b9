// Argument-dependent lookup.
#pragma once

struct Symbol;
struct ListCell;
struct TypeNode;

// The module's state, one record with a reset.
struct AdlState {
    ListCell *bases_seen;   // classes whose bases were walked for the current list
};
extern AdlState adl_state;
void adl_reset();

// The functions named `name` that the ordinary lookup result `found` (or
// null) and the namespaces and classes associated with the arguments make
// visible: the ordinary result unchanged, a single function, an overload
// set of storage class sc_adl, or null.
Symbol *adl_lookup(const char *name, Symbol *found, ListCell *args);

// The entities associated with the argument expressions: namespace and
// class symbols, and null for the global scope, each once, the newest at
// the head.
ListCell *adl_associated(ListCell *args);

// The builders of that list.
void adl_add_unique(ListCell **list, Symbol *entity);
void adl_add_class_scopes(ListCell **list, Symbol *cls);
void adl_add_class(ListCell **list, Symbol *cls);
void adl_add_type(ListCell **list, TypeNode *type);
