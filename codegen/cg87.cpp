// x87 functions and conversions. The generators are not built yet: each ends the run as an
// internal error of this module, by fixed number.
#include "codegen/cg87.h"

#include "foundation/util.h"

enum : int {
    CG87_x87_gen_round_to_int = 1,
    CG87_x87_gen_scale_log = 2,
    CG87_x87_gen_complex_part = 3,
};

void cg87_assert(int number)
{
    fatal_internal_error("cg87", number);
}

CodeItem *x87_gen_round_to_int(ExprNode *, uint32_t *) { cg87_assert(CG87_x87_gen_round_to_int); }
CodeItem *x87_gen_scale_log(ExprNode *, uint32_t *) { cg87_assert(CG87_x87_gen_scale_log); }
CodeItem *x87_gen_complex_part(ExprNode *, uint32_t *) { cg87_assert(CG87_x87_gen_complex_part); }
