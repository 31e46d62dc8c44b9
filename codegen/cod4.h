// Assignment, comparison, conversion, operator-assignment and bit-operation
// operators: the operator generators of this module and the routines they
// share with other generators.
#pragma once
#include <cstdint>

struct CodeItem;
struct ExprNode;
struct Symbol;

// Internal errors of this module, by fixed number.
enum : int {
    COD4_IE_assign_size = 1,        // an assignment of a type of size 0 or less
    COD4_IE_assign_imm = 2,         // an immediate store of neither a constant nor an address
    COD4_IE_assign_word = 3,        // a second-word load for an unknown word size
    COD4_IE_assign_es = 4,          // ES wanted for a value stored through an ES override
    COD4_IE_rex_b = 5,              // REX.B on a register destination outside the 64-bit model
    COD4_IE_cmp_op = 6,             // a relational operator outside 69-94
    COD4_IE_cmp_carry = 8,          // a carry condition for a signed two-word comparison
    COD4_IE_cmp_reverse = 9,        // a reversed unsigned comparison against a constant
    COD4_IE_cmp_size = 10,          // a comparison wider than two words
    COD4_IE_cmp_const_kind = 11,    // a low word of neither a constant nor an address
    COD4_IE_cmp_high_byte = 12,     // the high byte of a register variable above BX
    COD4_IE_cmp_in_cond = 13,       // the MOV/Jcc/MOV form inside a conditional
    COD4_IE_cmp_sign_regs = 14,     // the sign forms without a register wanted
    COD4_IE_cvt_helper = 15,        // a conversion without a helper
    COD4_IE_cvt_low_regs = 16,      // a widening without a low-word register wanted
    COD4_IE_cvt_near_kind = 17,     // a near pointer of an unknown kind
    COD4_IE_cvt_sar = 18,           // a sign extension by SAR below level 2
    COD4_IE_cvt_no_result = 19,     // a narrowing wanted without a result register
    COD4_IE_cvt_high_word = 20,     // another operator in the high-word generator
    COD4_IE_cvt_far16 = 21,         // a 16:16 conversion outside the 32-bit model
    COD4_IE_opa_op = 22,            // an operator outside the operator-assignment table
    COD4_IE_opa_neg_size = 23,      // a negation of an unsupported size
    COD4_IE_opa_size = 24,          // an operator-assignment of neither one nor two words
    COD4_IE_opa_prefix_op = 25,     // the prefix dropped for another operator
    COD4_IE_mul_byte_div = 26,      // a byte /= or %=
    COD4_IE_mul_short_div = 27,     // a 2-byte /= or %= outside the 16-bit model
    COD4_IE_mul_pow2 = 28,          // a power of two of 32 or more
    COD4_IE_mul_sar = 29,           // an immediate SAR below level 2
    COD4_IE_mul_size = 30,          // a multiplicative assignment of neither one nor two words
    COD4_IE_shift_count = 31,       // a shift count wider than a word
    COD4_IE_shift_op = 32,          // an unknown shift operator
    COD4_IE_shift_passes = 33,      // a register count with more than one pass
    COD4_IE_shift_byte_reg = 34,    // a byte shift outside the byte registers
    COD4_IE_shift_zero = 35,        // a constant count of 0 with the flags wanted
    COD4_IE_shift_wide_reg = 36,    // a two-word destination in the register form
    COD4_IE_bit_scan_size = 37,     // a bit-scan operand of a size other than 2, 4 or 8
    COD4_IE_bit_string_op = 38,     // another operator in the bit-string generator
    COD4_IE_float_op = 39,          // a floating operator-assignment without a helper
};

[[noreturn]] void cod4_assert(int number);

// Shared routines.
int cod_count_var_uses(ExprNode *e, Symbol *s);
bool cod_var_not_in_expr(Symbol *s, ExprNode *e);
CodeItem *cod_clobber_rm_reg(const CodeItem *cs);

// Set by the conditional-operator generator before its condition is
// generated; read and cleared by the comparison generator.
extern int cod_compare_in_cond;
void cod4_reset();

// Operator generators.
CodeItem *cod_gen_assign(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_compare(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_compare_for_jump(ExprNode *e, uint32_t jcond, unsigned fltarg, void *targ);
CodeItem *cod_gen_convert(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_widen(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_byte_widen(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_narrow(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_high_word(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_far16_convert(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_opassign(ExprNode *e, uint32_t *wanted);
CodeItem *cod_float_opassign(unsigned op, uint32_t *wanted, ExprNode *e);
CodeItem *cod_float_negassign(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_mul_opassign(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_shift_opassign(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_bit_scan(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_bit_string(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_bit_test(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_port(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_inline_bytes(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_pair(ExprNode *e, uint32_t *wanted);
