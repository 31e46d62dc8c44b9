// x87 functions and conversions: the operator generators of this module.
#pragma once
#include <cstdint>

struct CodeItem;
struct ExprNode;

[[noreturn]] void cg87_assert(int number);

CodeItem *x87_gen_round_to_int(ExprNode *e, uint32_t *wanted);
CodeItem *x87_gen_scale_log(ExprNode *e, uint32_t *wanted);
CodeItem *x87_gen_complex_part(ExprNode *e, uint32_t *wanted);
CodeItem *x87_gen_complex_assign(ExprNode *e, uint32_t *wanted);
CodeItem *x87_gen_assign_typed(ExprNode *e, uint32_t *wanted);
CodeItem *x87_gen_binary(ExprNode *e, uint32_t *wanted);
CodeItem *x87_gen_to_int_stack(ExprNode *e, uint32_t *wanted);
CodeItem *x87_gen_load_op(ExprNode *e, uint32_t *wanted, int offset, ExprNode *first, int operation);
CodeItem *x87_fix_result(ExprNode *e, uint32_t regs, uint32_t *wanted);
CodeItem *x87_gen_temp_operand(CodeItem *list, uint32_t opcode, unsigned reg, int32_t offset);
CodeItem *x87_model_push();
CodeItem *x87_fix_complex_result(ExprNode *e, uint32_t regs, uint32_t *wanted);
CodeItem *x87_gen_to_int(ExprNode *e, uint32_t *wanted);
CodeItem *x87_gen_to_uint64(ExprNode *e, uint32_t *wanted);
CodeItem *x87_gen_opassign_typed(ExprNode *e, uint32_t *wanted);
CodeItem *x87_gen_negate_mem(ExprNode *e, uint32_t *wanted);

