// Expression trees: node allocation and release, copies, the node
// constructors and a few structural routines.
#pragma once
#include <cstdint>

#include "include/el.h"

struct Symbol;
struct TypeNode;

// Set once by the program driver: every node carries a counted TypeNode and
// the optimizer is never entered. Clear means back-end mode.
extern bool &el_frontend_mode;

// The optimising flag of the expression layer: no switch sets it. While it
// is set the expression optimizer makes the rewrites it keeps for
// optimisation.
extern uint8_t &el_optimising;

// Nodes handed out and not yet released.
extern long &expr_nodes_in_use;

[[noreturn]] void el_assert(int line);

void expr_module_init();

ExprNode *expr_new_node();
void expr_free_tree(ExprNode *e);
void expr_copy_node(ExprNode *dst, const ExprNode *src);
ExprNode *expr_copy_tree(ExprNode *e);

// Front-end constructors; the type gains one reference.
ExprNode *expr_make_binary(unsigned op, TypeNode *type, ExprNode *left, ExprNode *right);
ExprNode *expr_make_unary(unsigned op, TypeNode *type, ExprNode *operand);
ExprNode *expr_make_int_const(TypeNode *type, int64_t value);
ExprNode *expr_make_typed_const(TypeNode *type);

ExprNode *expr_make_var(Symbol *s);
ExprNode *expr_make_address(Symbol *s);
ExprNode *expr_make_address_offset(Symbol *s, uint32_t offset);

ExprNode *expr_join_comma(ExprNode *first, ExprNode *second);
ExprNode *expr_join_param(ExprNode *first, ExprNode *second);
// The arguments end with a null pointer.
ExprNode *expr_build_arg_list(ExprNode *first, ...);

int expr_count_leaves(ExprNode *e, unsigned op);
int expr_count_args(ExprNode *e);
void expr_leaves_to_array(ExprNode ***cursor, ExprNode *e, unsigned op);
void expr_free_list_nodes(ExprNode *e, unsigned op);
ExprNode *expr_array_to_tree(ExprNode **array, int count, unsigned op, uint32_t type_word);
void expr_flatten_args_be(ExprNode ***cursor, ExprNode *e);

ExprNode *expr_take_left(ExprNode *e);
ExprNode *expr_take_right(ExprNode *e);
void expr_replace_type(ExprNode *e, TypeNode *type);

void expr_replace_symbol(ExprNode *e, Symbol *old_sym, Symbol *new_sym);
void expr_replace_symbol_fe(ExprNode *e, Symbol *old_sym, Symbol *new_sym);

int expr_has_side_effect(ExprNode *e);
ExprNode *expr_copy_tree_via_temp(ExprNode **slot);
ExprNode *expr_inline_const_var(ExprNode *e);

ExprNode *expr_sizeof_type(TypeNode *type);
ExprNode *expr_array_count(TypeNode *type);

ExprNode *expr_track_dtor(ExprNode *address, ExprNode *list, Symbol *dtor);
ExprNode *expr_append_info_node(ExprNode *info, ExprNode *e);

// Back-end constructors (the code generator's; never entered by this tool).
ExprNode *expr_make_const_be(uint32_t type_word, int64_t value);
ExprNode *expr_make_binary_be(unsigned op, uint32_t type_word, ExprNode *left, ExprNode *right);
ExprNode *expr_make_unary_be(unsigned op, uint32_t type_word, ExprNode *operand);
ExprNode *expr_make_temp_var_be(uint32_t type_word);

// Code-generator queries.
int expr_op_attr_test(ExprNode *e);
int expr_calls_flagged(ExprNode *e);

// Two lvalues (looked at through bit-field references) that name the same
// variable at the same offset.
int expr_same_lvalue(ExprNode *a, ExprNode *b);

// Helpers for constant values: the value field read and written as the
// little-endian bytes the node's type lays out.
int64_t expr_value_int(const ExprNode *e);
void expr_set_value_int(ExprNode *e, int64_t v);

// Relocates the pointers of the tree held in the slot after a
// precompiled-header image was loaded at another address.
void expr_fix_pch_pointers(ExprNode **slot);

// Puts the module's state back to its start.
void el_reset();
