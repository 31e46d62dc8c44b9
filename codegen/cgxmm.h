// SIMD operators: the operator generators of this module.
#pragma once
#include <cstdint>

struct CodeItem;
struct ExprNode;

[[noreturn]] void cgxmm_assert(int number);

CodeItem *xmm_gen_simd_op(ExprNode *e, uint32_t *wanted);
CodeItem *xmm_gen_assign_op(ExprNode *e, unsigned op, ExprNode *e1, ExprNode *e2, uint32_t *wanted);
CodeItem *xmm_gen_convert(ExprNode *e, uint32_t *wanted);
CodeItem *xmm_gen_lvalue_op(ExprNode *e, uint32_t *wanted);
