// The x87 module's assertion routine, and the generators not built yet:
// each ends the run as an internal error of this module, by fixed number.
#include "codegen/cg87.h"

#include "foundation/util.h"

void cg87_assert(int number)
{
    fatal_internal_error("cg87", number);
}

CodeItem *x87_gen_complex_part(ExprNode *, uint32_t *) { cg87_assert(CG87_x87_gen_complex_part); }
CodeItem *x87_gen_complex_assign(ExprNode *, uint32_t *) { cg87_assert(CG87_x87_gen_complex_assign); }
CodeItem *x87_fix_complex_result(ExprNode *, uint32_t, uint32_t *) { cg87_assert(CG87_x87_fix_complex_result); }
