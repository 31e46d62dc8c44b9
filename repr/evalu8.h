// The constant folder: replaces the constant parts of an expression tree by
// constants, in place; the truth value of a constant; and the structural
// comparison, constant values and queries of expression trees.
#pragma once
#include <cstdint>

struct ExprNode;
struct TypeNode;

// While above 0: folding is required (the floating exception flags no
// longer cancel a fold), and a delayed sizeof may be resolved. Raised and
// lowered only by the entry points below.
extern int &evalu8_must_fold;
extern int &evalu8_sizeof_ok;

[[noreturn]] void evalu8_assert(int line);

// Each returns the tree that replaces `e`: `e` changed in place, one of its
// operands (`e` freed), or `e` unchanged.
ExprNode *evalu8_fold(ExprNode *e);
ExprNode *evalu8_fold_required(ExprNode *e);
ExprNode *evalu8_fold_sizeof(ExprNode *e);
ExprNode *evalu8_fold_constant_expr(ExprNode *e);

// Folds one operator node whose operands are constants; `goal` is ignored.
ExprNode *evalu8_fold_node(ExprNode *e, int goal);

int evalu8_const_is_true(ExprNode *e);
int evalu8_is_true_const(ExprNode *e);
int evalu8_is_zero_const(ExprNode *e);
ExprNode *evalu8_strip_unary(ExprNode *e, TypeNode *type);

// The six exception flags (invalid 0x1, denormal 0x2, zero divide 0x4,
// overflow 0x8, underflow 0x10, precision 0x20).
unsigned evalu8_fp_exceptions();
void evalu8_fp_clear();

// Bits of the tree-comparison mode word.
enum : uint32_t {
    CMP_any_const = 0x1,       // constants compare equal whatever their values
    CMP_no_mods = 0x2,         // type words may differ in their modifier bits
    CMP_same_seq = 0x4,        // variables match when their symbols share a non-zero seq
    CMP_signedness = 0x8,      // one difference in signedness is accepted
};

// Structural equality of two expression trees: 1 or 0 under the comparison
// mode (CMP_ bits); the variants set the mode for the call.
extern uint32_t &expr_compare_mode;
int expr_trees_equal(ExprNode *a, ExprNode *b);
int expr_trees_equal_nomods(ExprNode *a, ExprNode *b);
int expr_trees_equal_mode6(ExprNode *a, ExprNode *b);
int expr_trees_equal_unsigned(ExprNode *a, ExprNode *b);

// The value of a constant node read by its type.
int64_t expr_const_int_value(ExprNode *e);
int64_t expr_const_int_value_fe(ExprNode *e);
long double expr_const_float_value(ExprNode *e);

// 1 when the tree depends on a template parameter: the root's type is
// dependent, or a node reached through operands is marked dependent.
int expr_is_template_dependent(ExprNode *e);

// Code-generator queries: the constant equals k (-1, 0 or 1) sign-extended
// from its size; the constant fits a sign-extended 32-bit field.
int expr_const_is_small(ExprNode *e, int k);
int expr_const_fits_32(ExprNode *e);

// Puts the module's state back to its start.
void evalu8_reset();
