// Integer arithmetic, bitwise, shift, unary, conditional, indirection, intrinsic and small operators: the operator generators of this module.
#pragma once
#include <cstdint>

struct CodeItem;
struct ExprNode;

[[noreturn]] void cod2_assert(int number);

CodeItem *cod_gen_add_bitwise(ExprNode *e, uint32_t *wanted);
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
