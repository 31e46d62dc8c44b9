// The expression optimizer: rewrites a back-end expression tree into an
// equivalent one that the code generator turns into better code.
#pragma once
#include <cstdint>

struct ExprNode;

// Entry flags of cgelem_optimize: the goal in the low two bits, then
// whole passes repeated while one changed something, then the structure
// value step on a structure-typed result.
enum : int {
    CGELEM_goal_mask = 0x3,
    CGELEM_repeat = 0x4,
    CGELEM_struct_value = 0x8,
};

// Goals: the value is discarded, the value is needed, only its truth value
// is needed (a condition).
enum : int {
    CGELEM_goal_effect = 0,
    CGELEM_goal_value = 1,
    CGELEM_goal_cond = 2,
};

// Optimizes the back-end tree `e`, which is consumed; returns the tree that
// replaces it, or null when nothing is left to evaluate.
ExprNode *cgelem_optimize(ExprNode *e, int flags);

// The mirrored comparison of a relational operator (a < b is b > a); any
// other operator is returned unchanged.
unsigned cgelem_swap_rel_op(unsigned op);

// True when `e` is a constant of value 1 (or 1.0) of its type; false for a
// NaN and for the types without a plain value.
bool cgelem_is_const_one(ExprNode *e);
bool cgelem_is_const_minus_one(ExprNode *e);

// Set by a rewrite that may open further rewrites elsewhere in the tree.
extern uint8_t &cgelem_changed;

// Puts the module's state back to its start.
void cgelem_reset();
