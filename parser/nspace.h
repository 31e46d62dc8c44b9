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

// After a namespace name: expects "::" and an identifier or operator name
// and returns the member found in the namespace.
Symbol *nspace_qualified_member(Symbol *ns);

// After `namespace`: a namespace definition, an unnamed namespace or an
// alias. After `using`: a using-directive or using-declaration.
void nspace_definition();
void nspace_using();

// A possibly qualified name at the current token; the symbol it names, or
// null.
Symbol *nspace_qualified_name(int flags);

// A using-declaration inside the class's member list; the symbol (or the
// overload chain) it names, or null.
Symbol *nspace_using_member(Symbol *cls);

// Whether the two symbols (aliases followed) denote the same entity: the
// same symbol, or the same C, Pascal or FORTRAN function declared in two
// scopes.
int nspace_same_entity(Symbol *a, Symbol *b);
