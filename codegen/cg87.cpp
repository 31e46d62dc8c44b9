// x87 functions and conversions. The generators are not built yet: each ends the run as an
// internal error of this module, by fixed number.
#include "codegen/cg87.h"

#include "foundation/util.h"

enum : int {
    CG87_x87_gen_round_to_int = 1,
    CG87_x87_gen_scale_log = 2,
    CG87_x87_gen_complex_part = 3,
    CG87_x87_gen_complex_assign = 4,
    CG87_x87_gen_assign_typed = 5,
    CG87_x87_gen_binary = 6,
    CG87_x87_gen_to_int_stack = 7,
    CG87_x87_gen_load_op = 8,
    CG87_x87_gen_to_int = 9,
    CG87_x87_gen_to_uint64 = 10,
    CG87_x87_gen_opassign_typed = 11,
    CG87_x87_gen_negate_mem = 12,
    CG87_x87_fix_result = 13,
    CG87_x87_gen_temp_operand = 14,
    CG87_x87_model_push = 15,
    CG87_x87_fix_complex_result = 16,
};

void cg87_assert(int number)
{
    fatal_internal_error("cg87", number);
}

CodeItem *x87_gen_round_to_int(ExprNode *, uint32_t *) { cg87_assert(CG87_x87_gen_round_to_int); }
CodeItem *x87_gen_scale_log(ExprNode *, uint32_t *) { cg87_assert(CG87_x87_gen_scale_log); }
CodeItem *x87_gen_complex_part(ExprNode *, uint32_t *) { cg87_assert(CG87_x87_gen_complex_part); }
CodeItem *x87_gen_complex_assign(ExprNode *, uint32_t *) { cg87_assert(CG87_x87_gen_complex_assign); }
CodeItem *x87_gen_assign_typed(ExprNode *, uint32_t *) { cg87_assert(CG87_x87_gen_assign_typed); }
CodeItem *x87_gen_binary(ExprNode *, uint32_t *) { cg87_assert(CG87_x87_gen_binary); }
CodeItem *x87_gen_to_int_stack(ExprNode *, uint32_t *) { cg87_assert(CG87_x87_gen_to_int_stack); }
CodeItem *x87_gen_load_op(ExprNode *, uint32_t *, int, ExprNode *, int) { cg87_assert(CG87_x87_gen_load_op); }
CodeItem *x87_fix_result(ExprNode *, uint32_t, uint32_t *) { cg87_assert(CG87_x87_fix_result); }
CodeItem *x87_gen_temp_operand(CodeItem *, uint32_t, unsigned, int32_t) { cg87_assert(CG87_x87_gen_temp_operand); }
CodeItem *x87_model_push() { cg87_assert(CG87_x87_model_push); }
CodeItem *x87_fix_complex_result(ExprNode *, uint32_t, uint32_t *) { cg87_assert(CG87_x87_fix_complex_result); }
CodeItem *x87_gen_to_int(ExprNode *, uint32_t *) { cg87_assert(CG87_x87_gen_to_int); }
CodeItem *x87_gen_to_uint64(ExprNode *, uint32_t *) { cg87_assert(CG87_x87_gen_to_uint64); }
CodeItem *x87_gen_opassign_typed(ExprNode *, uint32_t *) { cg87_assert(CG87_x87_gen_opassign_typed); }
CodeItem *x87_gen_negate_mem(ExprNode *, uint32_t *) { cg87_assert(CG87_x87_gen_negate_mem); }
