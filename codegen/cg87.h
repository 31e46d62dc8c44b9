// The x87 code generator: the register-stack model and its temporaries,
// the instruction primitives, result moves, operand loading and the
// operator generators.
#pragma once
#include <cstdint>

struct CodeItem;
struct ExprNode;

// One entry of the stack model or of the temporaries table: the
// expression whose value (or part of it) the register or temporary holds,
// and the byte offset of that part (0 for a whole value and for the real
// part of a complex value, half the complex size for its imaginary part).
struct X87Slot {
    ExprNode *expr;      // null: empty, or a value not yet described
    int32_t offset;
};

// The process-wide state of the module: the model of the eight x87
// registers (index 0 is ST(0)) and the temporaries of the current function.
struct Cg87State {
    X87Slot stack[8];
    int32_t depth;         // registers in use, 0..8
    X87Slot *temps;        // an entry with a null expression is free
    unsigned capacity;     // entries allocated
    unsigned high_water;   // one more than the highest index handed out
};
extern Cg87State cg87;
void cg87_reset();
// The cached control-word literals of the conversions.
void cg87_convert_reset();
// The end of a function: the model must be empty; the temporaries go.
void cg87_function_end();

// Internal errors of this module, by fixed number.
enum : int {
    CG87_x87_gen_round_to_int = 1,
    CG87_x87_gen_scale_log = 2,
    CG87_x87_gen_complex_part = 3,
    CG87_x87_gen_to_int_stack = 7,
    CG87_x87_gen_to_int = 9,
    CG87_x87_gen_to_uint64 = 10,
    CG87_x87_gen_negate_mem = 12,
    CG87_x87_gen_store_int = 13,
    CG87_IE_pop_empty = 20,         // a pop of an empty model
    CG87_IE_push_anonymous,         // a push onto a full stack whose deepest value is anonymous
    CG87_IE_spill_depth,            // a spill of a full stack that leaves another depth
    CG87_IE_set_position,           // a description at or beyond the depth
    CG87_IE_ensure_null,            // a value to make available without an expression
    CG87_IE_ensure_position,        // a position above 3
    CG87_IE_ensure_foreign,         // the position holds another value
    CG87_IE_ensure_lost,            // a value neither on the stack nor in a temporary
    CG87_IE_make_room,              // more than seven registers wanted free
    CG87_IE_save_mask,              // a save across a call of another mask
    CG87_IE_store_type,             // a temporary stored by a non-floating type
    CG87_IE_load_type,              // a temporary loaded by a non-floating type
    CG87_IE_status_model,           // status to flags in the 64-bit model or under SSE
    CG87_IE_const_type,             // a constant load of a non-floating constant
    CG87_IE_wide_regs,              // a general-register transfer wider than 8 bytes
    CG87_IE_result_dropped,         // a value in ST(0) the caller does not accept
    CG87_IE_flags_source,           // flags wanted from a value not on the stack
    CG87_IE_fcomp_model,            // FCOMP in the 64-bit model or under SSE
    CG87_IE_no_builtin,             // a constant without a built-in load
    CG87_IE_us2d_model,             // the 16-bit unsigned conversion in the 32-bit model
    CG87_IE_lvalue_type,            // an unexpected type in a load
    CG87_IE_xmm_transfer,           // a transfer between ST(0) and XMM registers of a value wider than 8 bytes
    CG87_IE_binary_wanted,          // a binary operator with nothing wanted
    CG87_IE_binary_types,           // an operator and operand types not listed
    CG87_IE_relational_op,          // a relational operator outside 69..94
    CG87_IE_relational_st0,         // a comparison wanted in ST(0)
    CG87_IE_spill_anonymous,        // room made by spilling a value that is not described
    CG87_IE_assign_node,            // a store of a node that is not an assignment
    CG87_IE_assign_type,            // a store into a type outside the store table
    CG87_IE_unary_wanted,           // a one-operand operator with nothing wanted
    CG87_IE_unary_op,               // an operator outside the one-operand table
    CG87_IE_complex_type,           // a complex operation on a type that is not complex
    CG87_IE_complex_operand,        // an operand kind the complex loader does not take
    CG87_IE_complex_negate,         // a complex negation node of another operator
    CG87_IE_complex_nothing,        // a complex result requested from nothing
    CG87_IE_complex_missing,        // a pair requested that is not on the stack
    CG87_IE_pair_alias,             // the double alias loaded as a pair
    CG87_IE_post_wanted,            // a post-increment whose value nobody wants
};
[[noreturn]] void cg87_assert(int number);

// The stack model and the temporaries.
unsigned x87_temp_alloc();
CodeItem *x87_store_temp(CodeItem *list, unsigned index, uint32_t type);
CodeItem *x87_load_temp(CodeItem *list, unsigned index, uint32_t type);
CodeItem *x87_model_push();
void x87_model_pop();
void x87_model_set(ExprNode *e, int32_t offset, int position);
void x87_model_exchange(int a, int b);
int x87_model_find(ExprNode *e, int32_t offset);
CodeItem *x87_ensure_at(ExprNode *e, int32_t offset, int position, bool no_rotate);
CodeItem *x87_spill_all();
CodeItem *x87_make_room(unsigned n);
void x87_save_regvars(uint32_t mask, CodeItem **restore, CodeItem **save);
CodeItem *x87_reload_cse(ExprNode *e, uint32_t *wanted);

// The instruction primitives.
CodeItem *x87_fwait(CodeItem *list);
CodeItem *x87_gen_op2(CodeItem *list, unsigned opcode, unsigned second);
CodeItem *x87_gen_temp_operand(CodeItem *list, uint32_t opcode, unsigned reg, int32_t offset);
// Moves the memory operand of `c` on by `offset` bytes.
void x87_ea_advance(CodeItem *c, int32_t offset);
// Appends `opcode` /`reg` on the memory operand of `base` moved on by
// `offset` bytes, as the x87 records take it: FWAIT before an x87 escape on
// old processors, no second operand, and outside the 16-bit model no
// operand-size prefix (in the 64-bit model no REX.W).
CodeItem *x87_gen_at_offset(CodeItem *list, const CodeItem &base, uint32_t opcode, unsigned reg, int32_t offset);
CodeItem *x87_status_to_flags(CodeItem *list);
CodeItem *x87_gen_jump_c2(CodeItem *list, CodeItem *target);
CodeItem *x87_test_zero(CodeItem *list, ExprNode *e, bool pop);
unsigned x87_const_load_byte(const ExprNode *e, bool imaginary_part);

// Result moves and operand loading.
CodeItem *x87_fix_result(ExprNode *e, uint32_t regs, uint32_t *wanted);
CodeItem *x87_gen_load_op(ExprNode *e, uint32_t *wanted, int offset, ExprNode *first, int operation);
bool x87_needs_stack_form(ExprNode *e);
CodeItem *x87_gen_typed_lvalue(ExprNode *e, uint32_t *wanted);

// The operator generators.
CodeItem *x87_gen_round_to_int(ExprNode *e, uint32_t *wanted);
CodeItem *x87_gen_scale_log(ExprNode *e, uint32_t *wanted);
CodeItem *x87_gen_complex_part(ExprNode *e, uint32_t *wanted);
CodeItem *x87_gen_complex_assign(ExprNode *e, uint32_t *wanted);
CodeItem *x87_gen_assign_typed(ExprNode *e, uint32_t *wanted);
CodeItem *x87_gen_binary(ExprNode *e, uint32_t *wanted);
CodeItem *x87_gen_to_int_stack(ExprNode *e, uint32_t *wanted);
// Complex values: the pair (ST(0) imaginary, ST(1) real part).
CodeItem *x87_fix_complex_result(ExprNode *e, uint32_t regs, uint32_t *wanted);
CodeItem *x87_load_complex(ExprNode *e, uint32_t *wanted);
CodeItem *x87_load_pair(ExprNode *e);
CodeItem *x87_complex_test_zero(ExprNode *e, bool pop);
CodeItem *x87_gen_complex_negate(ExprNode *e, uint32_t *wanted);
// The complex and mixed forms of the binary operators and comparisons.
CodeItem *x87_gen_complex_binary(ExprNode *e, uint32_t *wanted);
// Operator-assignments on complex lvalues: the remainder (operator 62)
// and the others.
CodeItem *x87_gen_complex_opassign(ExprNode *e, uint32_t *wanted);
CodeItem *x87_gen_complex_rem_assign(ExprNode *e, uint32_t *wanted);
CodeItem *x87_gen_to_int(ExprNode *e, uint32_t *wanted);
CodeItem *x87_gen_to_uint64(ExprNode *e, uint32_t *wanted);
CodeItem *x87_gen_opassign_typed(ExprNode *e, uint32_t *wanted);
CodeItem *x87_gen_negate_mem(ExprNode *e, uint32_t *wanted);
CodeItem *x87_gen_post_incdec(ExprNode *e, uint32_t *wanted);
// The store of a truncated floating value into an integer lvalue; nothing
// may be wanted.
CodeItem *x87_gen_store_int(ExprNode *e, uint32_t *wanted);
CodeItem *x87_gen_unary(ExprNode *e, uint32_t *wanted);
// Appends to `list` the loading of the control word `cw` (0x0FBF, or
// round to nearest for any other value).
CodeItem *x87_load_control_word(uint32_t cw, CodeItem *list);
