// Addressing modes, result moves, conditional jumps, run-time helper calls,
// function calls, leaf loads and symbol-address loads.
#pragma once
#include <cstdint>

struct CodeItem;
struct ExprNode;
struct Symbol;

// Internal errors of this module, by fixed number.
enum : int {
    COD1_set_ea_base_index = 1,   // an index or scale the addressing forms lack
    COD1_move_result = 2,         // a move without an expression or result
    COD1_gen_pop_args_unused = 3,
    COD1_null_expr = 4,           // a null expression
    COD1_operand_kind = 5,        // a memory operand of a kind that has no address
    COD1_regvar = 6,              // a register variable outside regvar_regs
    COD1_no_index_reg = 7,        // no register is left to address through
    COD1_address_form = 8,        // an address expression of an unexpected form
    COD1_byte_regs = 9,           // a byte value without byte registers
    COD1_test_regs = 10,          // flags of registers that hold no value
    COD1_leaf_size = 11,          // a leaf of a size the loader has no form for
    COD1_x87 = 12,                // x87 values: the x87 code generator
    COD1_xmm = 13,                // XMM values: the SSE code generator
    COD1_symbol_kind = 14,        // the address of a symbol of another kind
    COD1_model16 = 15,            // the 16-bit forms
    COD1_call_form = 16,          // a call of an unexpected form
    COD1_arg_count = 17,          // more arguments than the flattening array holds
    COD1_arg_bytes = 18,          // pushed-byte accounting that does not match
    COD1_cond_jump = 19,          // a jump condition of an unexpected form
    COD1_helper = 20,             // run-time helper calls
    COD1_struct_arg = 21,         // struct arguments
    COD1_ee_code = 22,            // debugger-expression code
    COD1_word_ops = 23,           // word operations on a floating value in the 64-bit model
    COD1_scaled_index = 40,       // a scaled index that is not a left shift
    COD1_pointer_check = 41,      // a pointer check of a form it has no code for
    COD1_far_es_kept = 47,        // a far address while ES is to be kept
};
[[noreturn]] void cod1_assert(int number);

// A multiplier that one or two LEA or shift steps form. Form bits: the
// first step folds into the operand as [r + r*2^s1]; the second step is
// [ry + ry*2^s2] (needs a base register) or [ry*2^s2] (no base); the first
// step is [rx*2^s1] rather than [rx + rx*2^s1].
enum : uint8_t { LEA_base = 1, LEA_scaled = 2, LEA_index = 4, LEA_fold = 8 };
struct LeaMultRow {
    uint32_t multiplier;
    uint8_t s1, s2;   // scale codes: 2^code
    uint8_t form;
};
constexpr unsigned LEA_MULT_ROWS = 20;
extern const LeaMultRow lea_mult_table[LEA_MULT_ROWS + 1];

uint32_t cod_modrm_byte(unsigned mod, unsigned reg, unsigned rm);
void cod_set_ea_base_index(CodeItem *c, int base, int index, int scale, int32_t disp);
uint32_t cod_reg_indirect_rm(uint32_t mask);
void cod_set_reg_indirect(CodeItem *c, uint32_t mask);
// Moves a memory operand n bytes on; an operand through registers alone
// takes the form with a displacement.
void cod_ea_add_offset(CodeItem *c, int32_t n);
void cod_ea_next_word(CodeItem *c);
void cod_ea_prev_word(CodeItem *c);
// The scale code 0-3 of an index: a left shift by a constant below 4 that
// is not a shared node, beneath the right operands of commas; else 0.
int cod_index_scale(ExprNode *e);
// Generates the commas' left operands for their effects and the shifted
// operand of the scaling shift into the wanted registers.
CodeItem *cod_gen_scaled_index(ExprNode *e, uint32_t *wanted, uint32_t keep);
// The row of lea_mult_table whose multiplier is the value (for a left
// shift, 1 shl the value), or 0.
unsigned cod_lea_mult_index(unsigned op, int64_t value);
CodeItem *cod_build_operand_ea(CodeItem *c, ExprNode *e, uint32_t keep);
// Whether an address is a common subexpression at its first evaluation
// that is to be kept in a register for its later uses (a far or huge one
// with a register for its segment word outside `keep`).
bool cod_cse_address_wanted(ExprNode *addr, uint32_t keep);
// After c was made to address through the parts of such an address: LEA
// of the address into a register outside `keep`, for a far address the
// segment word into a second one, noted as holding it, and c addresses
// [register] through the same segment; nothing when the address was computed whole into
// a register. `pending` is the address's use counter before the parts
// were generated.
CodeItem *cod_materialise_cse_address(CodeItem *c, ExprNode *addr, uint32_t keep, uint8_t pending);
// Flags of a keep mask for the addressing code: a register parameter may
// be read from the register it arrived in.
constexpr uint32_t KEEP_arrival_reg = 1u << 30;
// The run-time pointer checks (a bit of the fourth settings word).
constexpr uint32_t CMD3_pointer_checks = 0x20;
// Appends to *code the run-time check of the address the instruction's
// memory operand names: the address pushed (the segment first in the
// 16-bit model) from a register outside `excluded`, then a call of the
// check routine; the instruction is changed to address that register.
void cod_gen_pointer_check(uint32_t excluded, CodeItem *c, CodeItem **code);
// The location kind of a variable: the one its symbol records, else the one
// its storage class gives.
unsigned cod_symbol_kind(const Symbol *s);
CodeItem *cod_gen_ea_instr(ExprNode *e, CodeItem *c, uint32_t opcode, unsigned reg, int32_t offset, uint32_t keep,
                           uint32_t destroyed);
CodeItem *cod_move_result(ExprNode *e, uint32_t result_regs, uint32_t *wanted);
// The high-word register of a register pair, as a mask: DX when the pair
// has it, else CX or ES.
uint32_t cod_pair_high(uint32_t regs);
CodeItem *cod_gen_test_result(uint32_t regs, uint32_t type, int keep_value);
CodeItem *cod_gen_cond_jump(ExprNode *e, uint32_t jcond, unsigned kind, void *target);
int32_t cod_gen_push_pop_regs(uint32_t mask, CodeItem **pushes, CodeItem **pops);
int32_t cod_gen_push_pop_regs_new(uint32_t mask, CodeItem **pushes, CodeItem **pops);
CodeItem *cod_gen_pop_args(CodeItem *list, int32_t bytes, uint32_t keep);
CodeItem *cod_gen_helper_call(ExprNode *e, unsigned helper, uint32_t *wanted, uint32_t keep);
CodeItem *cod_gen_word_ops(CodeItem *c, uint32_t type);
void cod_gen_ee_code();

// Calls and leaves.
CodeItem *cod_gen_call_op(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_arg_addr(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_load_leaf(ExprNode *e, uint32_t *wanted);

// Symbol addresses.
CodeItem *cod_gen_symbol_address(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_lea_symbol(ExprNode *e, unsigned reg);
// The segment register (1 CS, 2 SS, 3 DS) that addresses the node's
// symbol, or -1 when its segment comes from a segment relocation.
int cod_symbol_segment_reg(ExprNode *e);
