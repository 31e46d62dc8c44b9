// Namespaces and using.
#pragma once

struct Symbol;

// The member-table lookup of a namespace (an alias replaced by its target);
// the search routine of namespace scope levels, whose root is the namespace.
Symbol *nspace_lookup_member(const char *name, void *ns);

// Enters the symbol in the namespace's member table; its enclosing scope
// becomes the namespace.
void nspace_insert(Symbol *ns, Symbol *s);

// Pushes the namespace's scope level.
void nspace_enter(Symbol *ns);

// Appends to the chain a function alias for each function of f's overload
// chain that the chain does not hold yet.
void nspace_add_overloads(Symbol **chain, Symbol *f);
