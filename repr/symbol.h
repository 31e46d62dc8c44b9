// Symbols and symbol tables: creation, the name trees of the scope levels,
// the symbol table of the function being compiled, releasing a name tree
// with what its symbols own, copies, list searches and display names.
#pragma once
#include <cstdint>
#include "include/symbol.h"

struct TypeNode;

extern uint32_t &sym_next_seq;    // sequence number of the next symbol created
extern uint32_t &sym_seq_limit;   // while a template is replayed: symbols numbered above it are hidden

// The table of the function being compiled, and the table that receives
// additions (that one, or a FuncInfo.locals while a generated member
// function is built).
extern SymbolTable &sym_func_table;
extern SymbolTable *&sym_cur_table;

// Process-wide state of the parsers that this module reads.
extern Symbol *&sym_current_function;  // the function whose body is being compiled, or null
extern Symbol *&sym_current_class;     // the class whose members are being read, or null
extern bool &sym_table_suspended;      // no symbol enters a table
extern bool &sym_temps_suppressed;     // parameter and member lists: no temporaries
extern bool &sym_static_init;          // a static initializer is being parsed
extern bool &sym_cg_align16;           // code generator's option: 16-byte autos aligned to 16

void sym_use_local_table();      // make the function-local table the current one

Symbol *sym_alloc(const char *name);
Symbol *sym_create(const char *name, int sclass, TypeNode *type);
void sym_attach_funcinfo(Symbol *s);
Symbol *sym_new_temp(int sclass, TypeNode *type);
Symbol *sym_new_auto_temp(TypeNode *type);
Symbol *sym_new_overload_alias(Symbol *s);

// Name trees. The tree argument of sym_tree_find is the root symbol (a
// scope level's root, hence untyped).
Symbol *sym_create_in_tree(const char *name, Symbol **tree);
void sym_tree_insert(Symbol **tree, Symbol *s);
Symbol *sym_tree_find(const char *name, void *tree);

void sym_free_tree(Symbol *tree);
void sym_release_body(Symbol *f);
void sym_free_expr_list(void *list);

int sym_table_add(Symbol *s);
void sym_table_drop_temps(Symbol **items, uint32_t start, uint32_t end);

Symbol *sym_copy(Symbol *s);

Symbol *sym_list_find_name(ListCell *list, const char *name);
ListCell *sym_list_find_cell(ListCell *list, void *data);
int sym_list_length(ListCell *list);
BaseClass *sym_find_base_class(BaseClass *bases, Symbol *cls);

Symbol *sym_lookup_ident(const char *name);
const char *sym_display_name(Symbol *s);
Symbol *sym_find_any_member(const char *name);

// Arrays of symbol pointers from the front-end heap.
Symbol **sym_array_alloc(uint32_t n);
Symbol **sym_array_calloc(uint32_t n);
Symbol **sym_array_resize(Symbol **items, uint32_t n);
void sym_array_free(Symbol **items);

// Queries of the code generator.
uint32_t sym_alignment(Symbol *s);
bool sym_cg_flag_test(Symbol *s, int selector);

// True when the symbol's type is a function type.
bool sym_is_function(Symbol *s);

// Relocates the pointers of the symbol held in the slot after a
// precompiled-header image was loaded at another address: the slot itself,
// the symbol, what it owns and the name tree below it; pointers outside
// the image stay.
void sym_fix_pch_pointers(Symbol **slot);

// Puts the module's state back to its start.
void sym_reset();
