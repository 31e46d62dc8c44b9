// Inside the expression optimizer: the driver's routines that the handlers
// call, the handler table and the handlers of every operator family.
#pragma once
#include <cstdint>

#include "codegen/cgelem.h"
#include "include/el.h"

// Numbers of this module's internal errors: fixed, so that a report names
// its check whatever edits the file sees.
enum : int {
    CGELEM_IE_front_end_mode = 12,
    CGELEM_IE_null_node = 20,
    CGELEM_IE_shared_node = 21,
    CGELEM_IE_unary_right = 22,
    CGELEM_IE_memcmp_args = 23,
    CGELEM_IE_swap_rel_op = 24,
    CGELEM_IE_no_handler = 25,
    CGELEM_IE_lost_operand = 26,
    CGELEM_IE_div_pow2_op = 30,
    CGELEM_IE_divmod_size = 31,
    CGELEM_IE_all_ones_op = 40,
    CGELEM_IE_mask_merge_size = 41,
    // Handlers whose bodies are still to come.
    CGELEM_IE_pending_logic = 60,
    CGELEM_IE_pending_assign = 61,
    CGELEM_IE_pending_conv = 62,
    CGELEM_IE_pending_mem = 63,
    // Room from 70 for the handlers of the other families.
};

struct Symbol;

// The module's state.
struct CgelemState {
    uint8_t changed = 0;                 // cgelem_changed
    Symbol *huge_diff_helper = nullptr;  // the run-time helper for huge-pointer differences
};
extern CgelemState cgelem_state;

// Bit of ExprNode.nflags: the value of the node is not used.
enum : uint8_t { EN_value_unused = 0x2 };

[[noreturn]] void cgelem_assert(int number);

#define CGELEM_CHECK(cond, number) do { if (!(cond)) cgelem_assert(number); } while (0)

// The optimising flag of the expression layer: every rewrite marked as
// applying when optimising is made only while it is set.
bool cgelem_optimising();

// The fast floating-point setting, which lets x op 0 be x on floating
// operands.
bool cgelem_fast_float();

// Type-word helpers.
inline unsigned cgelem_tybasic(uint32_t ty) { return ty & 0xFF; }
uint32_t cgelem_tyattr(uint32_t ty);
int cgelem_tysize(uint32_t ty);
// Real, complex or imaginary.
bool cgelem_is_floating(uint32_t ty);
bool cgelem_is_integral(uint32_t ty);
bool cgelem_is_unsigned_or_ptr(uint32_t ty);
// The type word with the basic code replaced by its unsigned counterpart.
uint32_t cgelem_to_unsigned(uint32_t ty);
int cgelem_word_size();
int cgelem_int_size();
bool cgelem_is_const(const ExprNode *e);
// dst takes src's type word (and structure type).
void cgelem_take_type(ExprNode *dst, const ExprNode *src);
// The left (right) operand replaces e, with e's type word; e and the other
// operand are freed.
ExprNode *cgelem_replace_by_left(ExprNode *e);
ExprNode *cgelem_replace_by_right(ExprNode *e);
// The operand of e replaces e, keeping its own type word; e is freed (a
// binary e with its right operand).
ExprNode *cgelem_take_operand(ExprNode *e);

// The recursive driver: returns the tree that replaces `e`, or null.
ExprNode *cgelem_optimize_node(ExprNode *e, int goal);

// Shared helpers of the handlers.
ExprNode *cgelem_hoist_comma(ExprNode *e);
ExprNode *cgelem_comma_tail(ExprNode *e);
void cgelem_assign_to_temp(ExprNode **b, ExprNode **a);
void cgelem_strip_operand(ExprNode **slot);

// A handler: (node, goal) -> the node that replaces it, or null.
using CgelemHandler = ExprNode *(*)(ExprNode *e, int goal);
extern const CgelemHandler OptimizerHandlerTable[OP_COUNT];

// Leaves that never reach the table.
ExprNode *cgelem_no_handler(ExprNode *e, int goal);
ExprNode *cgelem_no_change(ExprNode *e, int goal);

// Additive and multiplicative operators.
ExprNode *cgelem_add(ExprNode *e, int goal);
ExprNode *cgelem_sub(ExprNode *e, int goal);
ExprNode *cgelem_mul(ExprNode *e, int goal);
ExprNode *cgelem_div(ExprNode *e, int goal);
ExprNode *cgelem_mod(ExprNode *e, int goal);
ExprNode *cgelem_neg(ExprNode *e, int goal);
ExprNode *cgelem_complement(ExprNode *e, int goal);

// Bitwise operators and shifts.
ExprNode *cgelem_shift_right(ExprNode *e, int goal);
ExprNode *cgelem_shift_left(ExprNode *e, int goal);
ExprNode *cgelem_bitwise(ExprNode *e, int goal);
ExprNode *cgelem_xor(ExprNode *e, int goal);
ExprNode *cgelem_or(ExprNode *e, int goal);
bool cgelem_collect_leaves(ExprNode **array, int *count, int max, unsigned op, ExprNode *e);

// Logical, conditional and relational operators.
ExprNode *cgelem_not(ExprNode *e, int goal);
ExprNode *cgelem_to_bool(ExprNode *e, int goal);
ExprNode *cgelem_cond(ExprNode *e, int goal);
ExprNode *cgelem_comma(ExprNode *e, int goal);
ExprNode *cgelem_oror(ExprNode *e, int goal);
ExprNode *cgelem_andand(ExprNode *e, int goal);
ExprNode *cgelem_relational(ExprNode *e, int goal);
ExprNode *cgelem_rotate_logical(ExprNode *e);
// Rewrites the chain of compares of the && or || node in the slot; true
// when it changed the tree.
bool cgelem_compare_chain(ExprNode **slot);

// Assignments and structure values. cgelem_struct_value is also the
// structure-value step of cgelem_optimize, called with the entry flags as
// its goal.
ExprNode *cgelem_struct_value(ExprNode *e, int goal);
ExprNode *cgelem_negate_assign(ExprNode *e, int goal);
ExprNode *cgelem_post_incdec(ExprNode *e, int goal);
ExprNode *cgelem_assign(ExprNode *e, int goal);
ExprNode *cgelem_opassign(ExprNode *e, int goal);
ExprNode *cgelem_opassign_through_conversion(ExprNode *e);
void cgelem_retype_struct_value(ExprNode *e, unsigned type_code);

// Conversions.
ExprNode *cgelem_ull_to_double(ExprNode *e, int goal);
ExprNode *cgelem_narrow_half(ExprNode *e, int goal);
ExprNode *cgelem_widen_byte(ExprNode *e, int goal);
ExprNode *cgelem_widen_long(ExprNode *e, int goal);
ExprNode *cgelem_narrow_wide(ExprNode *e, int goal);
ExprNode *cgelem_handle_to_far(ExprNode *e, int goal);
ExprNode *cgelem_near_to_far(ExprNode *e, int goal);
ExprNode *cgelem_real_part(ExprNode *e, int goal);
ExprNode *cgelem_imag_part(ExprNode *e, int goal);
ExprNode *cgelem_high_half(ExprNode *e, int goal);

// Memory, address, call, intrinsic and marker operators.
ExprNode *cgelem_bitfield(ExprNode *e, int goal);
ExprNode *cgelem_indirect(ExprNode *e, int goal);
ExprNode *cgelem_address(ExprNode *e, int goal);
ExprNode *cgelem_strcpy(ExprNode *e, int goal);
ExprNode *cgelem_strcmp(ExprNode *e, int goal);
ExprNode *cgelem_block_memory(ExprNode *e, int goal);
ExprNode *cgelem_param_list(ExprNode *e, int goal);
ExprNode *cgelem_call(ExprNode *e, int goal);
ExprNode *cgelem_eh_marker(ExprNode *e, int goal);
ExprNode *cgelem_pair(ExprNode *e, int goal);
void cgelem_split_pair_arg(ExprNode *e);
