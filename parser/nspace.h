// Namespaces and using.
#pragma once

struct Symbol;
struct ScopeLevel;
struct ListCell;

// The module's state, one record with a reset.
struct NspaceState {
    Symbol *defining;        // innermost namespace whose body is being read, or null
    Symbol *last_qualifier;  // namespace or class that qualified the last name parsed
    int depth;               // nesting of namespace bodies being read
    int walk_depth;          // nesting of the walks through directive lists
    bool walk_reported;      // the bound of that nesting was reported in this walk
    bool collect_path;       // the qualified-name walk collects its classes
    ListCell *path;          // the classes on the path of the last qualified name
};
extern NspaceState nspace_state;
void nspace_reset();

// Bound of nested namespace bodies; a deeper one is reported and skipped.
constexpr int NSPACE_DEPTH_MAX = 256;
// Bound of the chain of directives that one search or one directive
// follows; the namespaces past it are reported once and not searched.
constexpr int NSPACE_WALK_DEPTH_MAX = 256;

// The member-table lookup of a namespace (an alias replaced by its target);
// the search routine of namespace scope levels, whose root is the namespace.
Symbol *nspace_lookup_member(const char *name, void *ns);

// The member-table lookup and, when the namespace has no member of that
// name, recursively the namespaces that its using-directives nominate; two
// different entities found so (not both functions) are reported as
// ambiguous and the first is kept.
Symbol *nspace_search(const char *name, Symbol *ns);

// Enters the symbol in the namespace's member table; its enclosing scope
// becomes the namespace.
void nspace_insert(Symbol *ns, Symbol *s);

// Pushes the namespace's scope level.
void nspace_enter(Symbol *ns);

// Appends to the chain a function alias for each function of f's overload
// chain that the chain does not hold yet.
void nspace_add_overloads(Symbol **chain, Symbol *f);

// Whether two symbols reached through different namespaces denote one
// entity: the same symbol, or the same C, Pascal or FORTRAN function or
// object declared in two scopes with matching types.
bool nspace_same_entity(Symbol *a, Symbol *b);

// For a qualified definition: reports a member whose namespace the
// namespace being defined does not enclose.
void nspace_check_enclosing(Symbol *s);

// Links the namespace (and, transitively, the namespaces its own directives
// nominate) into the using chain of the level.
void nspace_apply_using(Symbol *ns, ScopeLevel *level);

// A using-directive for the namespace in the current scope.
void nspace_add_using_directive(Symbol *ns);

// After a namespace name: expects "::" and an identifier or operator name
// and returns the member found with nspace_search, or null. The current
// token is left on the member's name (an operator's decorated name as an
// identifier token).
Symbol *nspace_qualified_member(Symbol *ns);

// After `namespace`: a namespace definition, an unnamed namespace or an
// alias. After `using`: a using-directive or using-declaration; after
// `using namespace`: a using-directive.
void nspace_definition();
void nspace_using();
void nspace_using_directive();

// Flags of nspace_qualified_name.
enum : int {
    NSQ_namespace = 1,     // every step, and the result, must be a namespace
    NSQ_members = 2,       // class members, enumerators, template instances may be named
    NSQ_keep_typedef = 4,  // a typedef of a class is kept as the typedef
};

// A possibly qualified name at the current token, consumed; the symbol it
// names, or null after a diagnostic.
Symbol *nspace_qualified_name(int flags);

// A using-declaration inside the class's member list (at `using`); the
// overload chain of function aliases or the member alias it makes, or
// null.
Symbol *nspace_using_member(Symbol *cls);
