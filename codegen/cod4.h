// Assignment, comparison, conversion, operator-assignment and bit-operation operators: the operator generators of this module.
#pragma once
#include <cstdint>

struct CodeItem;
struct ExprNode;

[[noreturn]] void cod4_assert(int number);

CodeItem *cod_gen_assign(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_compare(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_convert(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_opassign(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_mul_opassign(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_shift_opassign(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_bit_scan(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_bit_string(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_bit_test(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_port(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_inline_bytes(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_pair(ExprNode *e, uint32_t *wanted);
