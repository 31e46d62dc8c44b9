// Integer arithmetic, bitwise, shift, unary, conditional, indirection, intrinsic and small operators: the operator generators of this module.
#pragma once
#include <cstdint>

struct CodeItem;
struct ExprNode;

// Internal errors of this module, by fixed number.
enum : int {
    COD2_IE_add_op = 218,             // an operator other than + - & ^ | in the add generator
    COD2_IE_two_far = 228,            // two far pointers added outside the 16-bit model
    COD2_IE_lea_index = 425,          // three-operand LEA: the index is not one register
    COD2_IE_lea_base = 426,           // three-operand LEA: the base is not one register
    COD2_IE_lea_premul = 433,         // three-operand LEA: the pre-multiplied index is the base
    COD2_IE_lea_bp = 458,             // three-operand LEA: a BP base
    COD2_IE_far_offset = 497,         // a far pointer's offset with a right operand of another size
    COD2_IE_word_count = 762,         // an operation of neither one nor two words
    COD2_IE_muldiv_op = 921,          // an operator other than * / % and divmod
    COD2_IE_muldiv_size = 932,        // a product or quotient wider than two words
    COD2_IE_magic_size = 1040,        // signed division by a multiplier of a size other than 4 or 8
    COD2_IE_sdiv_rem_reg = 1089,      // signed remainder in AX
    COD2_IE_sdiv_divmod_reg = 1104,   // signed divmod with the dividend in AX
    COD2_IE_sdiv_op = 1123,
    COD2_IE_umagic_size = 1135,       // unsigned division by a multiplier of a size other than 4 or 8
    COD2_IE_udiv_preshift = 1158,     // a pre-shift with an N+1-bit multiplier
    COD2_IE_udiv_rem_reg = 1225,
    COD2_IE_udiv_quot_reg = 1232,
    COD2_IE_udiv_divmod_reg = 1246,
    COD2_IE_udiv_divmod_quot = 1247,
    COD2_IE_udiv_op = 1266,
    COD2_IE_lea_mul_base = 1328,      // a multiplying LEA on BP or R13
    COD2_IE_lea_mul_t = 1388,
    COD2_IE_lea_mul_t2 = 1389,
    COD2_IE_general_size = 1541,
    COD2_IE_mem_size = 1590,
    COD2_IE_bool_wide = 1745,         // a boolean result wider than a word
    COD2_IE_bswap_size = 1821,        // a byte swap of a size other than 4
    COD2_IE_cond_repeat_push = 1897,  // a branch changed the pushed-byte count
    COD2_IE_cond_const_push = 2002,
    COD2_IE_cond_x87 = 2070,
    COD2_IE_cond_push = 2071,
    COD2_IE_andor_effects_push = 2157,
    COD2_IE_andor_call_push = 2172,
    COD2_IE_andor_call_wide = 2174,
    COD2_IE_andor_push = 2192,
    COD2_IE_andor_wide = 2194,
    COD2_IE_shift_float = 2240,
    COD2_IE_shift_op = 2271,
    COD2_IE_shift_byte_reg = 2379,
    COD2_IE_shift8_size = 2405,
    COD2_IE_shift8_reg = 2410,
    COD2_IE_shift8_op = 2432,
    COD2_IE_shift_loop_size = 2702,
    COD2_IE_ind_no_ptr = 2740,
    COD2_IE_ind_flags_wide = 2823,
    COD2_IE_ind_push_shared = 2835,
    COD2_IE_ind_byte_regs = 2862,
    COD2_IE_ind_xmm_size = 2867,
    COD2_IE_ind_pair = 2919,
    COD2_IE_ind_quad_ax = 2958,
    COD2_IE_ind_wide = 2973,
    COD2_IE_strcmp_far16 = 3148,
    COD2_IE_memcmp_list = 3204,
    COD2_IE_memcmp_far16 = 3259,
    COD2_IE_strcpy_far16 = 3369,
    COD2_IE_memcpy_list = 3431,
    COD2_IE_memcpy_far16 = 3488,
    COD2_IE_memset_list = 3567,
    COD2_IE_struct_ds = 3935,         // DS changed outside the segmented models
    COD2_IE_struct_flags = 3987,      // the flags of a structure assignment
    COD2_IE_neg_wide = 4448,
    COD2_IE_abs_byte = 4489,
    COD2_IE_abs_wide = 4563,
    COD2_IE_post_float_wide = 4599,
    COD2_IE_post_not_const = 4693,
    COD2_IE_post_pair = 4915,
    COD2_IE_post_size = 4945,
    COD2_IE_unexpected_op = 4960,
    COD2_IE_eh_list = 5016,
    COD2_IE_ctor_value = 5132,
    COD2_IE_dtor_value = 5154,
    COD2_IE_effects_value = 5185,
    COD2_IE_halt_value = 5194,
    COD2_IE_touch_model16 = 5209,
    COD2_IE_not_built = 6000,         // a form that needs a generator of another module
};

[[noreturn]] void cod2_assert(int number);

CodeItem *cod_gen_add_bitwise(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_binop_helper(ExprNode *e, uint32_t *wanted, unsigned helper);
uint32_t cod_ea_regs_used(const CodeItem *c);
CodeItem *cod_gen_mul_div(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_not_bool(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_complement(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_byte_swap(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_conditional(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_comma(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_logical_and_or(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_shift(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_indirection(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_strlen(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_strcmp(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_memcmp(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_strcpy(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_memcpy(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_memset(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_es_for_ptr(uint32_t ptr_type);
CodeItem *cod_gen_struct_assign(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_negate(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_abs(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_postincdec(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_eh_list(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_eh_ctor(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_eh_dtor(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_empty(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_halt(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_effects_only(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_ptr_touch(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_unexpected_op(ExprNode *e, uint32_t *wanted);
int cod_stub_zero(ExprNode *e);

// The multipliers of division by invariant integers.
void divcoeff_div128(uint64_t xh, uint64_t xl, uint64_t yh, uint64_t yl, uint64_t *qh, uint64_t *ql);
bool divcoeff_multiplier(int n, uint64_t d, int prec, uint64_t *multiplier, int *post_shift);
bool divcoeff_unsigned_multiplier(int n, uint64_t d, int *pre_shift, uint64_t *multiplier, int *post_shift);
