// SIMD operators. The generators are not built yet: each ends the run as an
// internal error of this module, by fixed number.
#include "codegen/cgxmm.h"

#include "foundation/util.h"

enum : int {
    CGXMM_xmm_gen_simd_op = 1,
    CGXMM_xmm_gen_assign_op = 2,
    CGXMM_xmm_gen_convert = 3,
    CGXMM_xmm_gen_lvalue_op = 4,
};

void cgxmm_assert(int number)
{
    fatal_internal_error("cgxmm", number);
}

CodeItem *xmm_gen_simd_op(ExprNode *, uint32_t *) { cgxmm_assert(CGXMM_xmm_gen_simd_op); }
CodeItem *xmm_gen_assign_op(ExprNode *, unsigned, ExprNode *, ExprNode *, uint32_t *) { cgxmm_assert(CGXMM_xmm_gen_assign_op); }
CodeItem *xmm_gen_convert(ExprNode *, uint32_t *) { cgxmm_assert(CGXMM_xmm_gen_convert); }
CodeItem *xmm_gen_lvalue_op(ExprNode *, uint32_t *) { cgxmm_assert(CGXMM_xmm_gen_lvalue_op); }
