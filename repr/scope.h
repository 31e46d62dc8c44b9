// The scope stack and name lookup.
#pragma once
#include <cstdint>
#include "include/list.h"

struct Symbol;

// The search routine of a level: finds a name in the level's root.
typedef Symbol *(*ScopeLookup)(const char *name, void *root);

// One level of the scope stack (also the record of a using-directive link).
struct ScopeLevel {
    ScopeLevel *outer;       // next level outward; a link record: next free record
    void *root;              // symbol tree, class or namespace Symbol, parameter list
    uint32_t kind;           // one SCOPE_ kind bit (plus SCOPE_check_outer)
    ScopeLookup lookup;
    ScopeLevel *using_next;  // C++: next link of this level's using-directive chain
    ListCell *undo_list;     // C++: (level, link) pairs this level's directives added
    uint32_t unused;
};

// Level kinds, and the search-mask bits that are no level kind.
enum : uint32_t {
    SCOPE_global = 0x1,
    SCOPE_function = 0x2,
    SCOPE_block = 0x4,
    SCOPE_class = 0x8,
    SCOPE_statement = 0x10,
    SCOPE_template_args = 0x20,
    SCOPE_template_params = 0x40,
    SCOPE_member_body = 0x80,
    SCOPE_c_func_tags = 0x100,
    SCOPE_c_file_tags = 0x200,
    SCOPE_namespace = 0x400,
    SCOPE_prototype = 0x800,
    SCOPE_cpp_file_tags = 0x1000,
    SCOPE_want_tag = 0x2000,     // a name that hides a tag yields the tag
    SCOPE_no_filter = 0x4000,    // the C++ filter is off
    SCOPE_types_only = 0x8000,   // only type names are accepted
    SCOPE_check_outer = 0x10000, // new names are tested against the next level outward

    SCOPE_mask_c = 0x3,          // standard C search
    SCOPE_mask_cpp = 0x4f3,      // standard C++ search (plus SCOPE_class in a class)
};

extern ScopeLevel *&scope_stack;   // the innermost level

void scopestack_push(void *root, ScopeLookup lookup, uint32_t kind);
void *scopestack_pop();
void scopestack_pop_n(int n);
void scopestack_set_top(ScopeLevel *level);
ScopeLevel *scopestack_find_level(uint32_t mask);
bool scopestack_in_template();
Symbol *scopestack_namespace_root();
void scopestack_push_class(Symbol *cls);
void scopestack_push_symbol(Symbol *s);
ListCell *scopestack_enclosing_list(Symbol *s);
int scopestack_push_enclosing(Symbol *s);

Symbol *scopestack_lookup_full(const char *name, uint32_t mask, ScopeLevel **level_out);
Symbol *scopestack_lookup(const char *name, uint32_t mask);
Symbol *scopestack_lookup_first(const char *name, uint32_t mask);
Symbol *scopestack_lookup_next(const char *name, uint32_t mask, ScopeLevel **level);

Symbol *scopestack_define(const char *name, uint32_t mask, int sclass);
void scopestack_add(Symbol *s, uint32_t mask);
void scopestack_add_to_level(Symbol *s, ScopeLevel *level);
void scopestack_add_using(Symbol *ns, ScopeLookup lookup, uint32_t kind, ScopeLevel *level);

Symbol *scopestack_spelling_search(const char *name, uint32_t mask);

// The standard levels of a translation unit and of a function body.
void sym_push_global_levels();
void sym_push_body_levels();
void sym_pop_body_levels();

// Frees the levels and the free records and empties the stack.
void scope_reset();
