// Types and parameter lists: allocation, sharing and release of TypeNode
// records, copy on change, sizes and alignments, template dependence, the
// permanent types made at start-up, and the Param lists of function types,
// template arguments and template parameters.
#pragma once
#include <cstdint>
#include "include/type.h"

// ---------------------------------------------------------------------------
// The permanent types, made once by typenode_module_init and never released.

// The basic type of each code in {0-3, 5-8, 10-26, 28, 37}; null elsewhere.
extern TypeNode *(&typenode_basic_types)[TY_COUNT];
// The default data pointer to each of those basic types; null elsewhere.
extern TypeNode *(&typenode_basic_ptrs)[TY_COUNT];
extern TypeNode *&typenode_default_func;   // ty_far_cfunc with 2-byte pointers, else ty_cfunc
extern TypeNode *&typenode_pascal_func;    // ty_far_pascal_func with far code, else ty_pascal_func
extern TypeNode *&typenode_d_func;
extern TypeNode *&typenode_plain_char;     // char, or unsigned char under the char_eq_uchar setting
extern uint32_t &typenode_ptrdiff_code;    // ty_int, or ty_llong with 8-byte pointers
extern uint32_t &typenode_size_code;       // ty_uint, or ty_ullong with 8-byte pointers
extern TypeNode *&typenode_ptrdiff_type;
extern TypeNode *&typenode_size_type;
extern TypeNode *&typenode_void_ptr;       // default data pointer to void
extern TypeNode *&typenode_const_void;     // void with the const bit
extern TypeNode *&typenode_truth_type;     // bool with the bool keyword, else int

void typenode_module_init();

// ---------------------------------------------------------------------------
// Nodes

TypeNode *typenode_new(uint32_t ty);
TypeNode *typenode_new_template_inst(Symbol *templ);
TypeNode *typenode_basic(uint32_t ty);
TypeNode *typenode_new_with_next(uint32_t ty, TypeNode *next);
TypeNode *typenode_new_member_ptr(Symbol *class_sym, TypeNode *type);
TypeNode *typenode_pointer_to(TypeNode *type);
void typenode_release(TypeNode *type);
TypeNode *typenode_copy(TypeNode *type);
void typenode_store(TypeNode **slot, TypeNode *type);

// Copy-on-write changes of the node in a slot.
void typenode_set_word(TypeNode **slot, uint32_t ty);
void typenode_set_mangling(TypeNode **slot, uint8_t kind);
void typenode_set_modifiers(TypeNode **slot, uint32_t modifiers);
void typenode_set_dim(TypeNode **slot, uint32_t dim);

TypeNode *typenode_mark_dependent(TypeNode *type);
int typenode_is_dependent(TypeNode *type);
int typenode_contains(TypeNode *type, TypeNode *needle);
int typenode_has_vla(TypeNode *type);
ExprNode *typenode_save_vla_dims(TypeNode **slot);

// Sizes are the target's 32-bit unsigned sizes.
uint32_t typenode_size(TypeNode *type);
int32_t typenode_alignment(TypeNode *type);

// ---------------------------------------------------------------------------
// Parameter lists. Names are copies made with mem_copy_string; the list
// owns them, the types (one reference each), the default expressions and
// default types, and the nested template parameter lists.

Param *paramlist_new_param();
Param *paramlist_append(Param **list, TypeNode *type);
void paramlist_free(Param **list);
int paramlist_length(Param *list);
Param *paramlist_find(Param *list, const char *name);
int paramlist_index_of(Param *list, const char *name);
Symbol *paramlist_get_symbol(const char *name, Param *list);
Param *paramlist_copy(Param *names, Param *source);
void paramlist_fix_pch_pointers(Param *list);

// Puts the module's state back to its start.
void typenode_reset();
