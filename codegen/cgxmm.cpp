// SIMD operators. The generators are not built yet: each ends the run as an
// internal error of this module, by fixed number.
#include "codegen/cgxmm.h"

#include "foundation/util.h"

enum : int {
    CGXMM_xmm_gen_simd_op = 1,
};

void cgxmm_assert(int number)
{
    fatal_internal_error("cgxmm", number);
}

CodeItem *xmm_gen_simd_op(ExprNode *, uint32_t *) { cgxmm_assert(CGXMM_xmm_gen_simd_op); }
