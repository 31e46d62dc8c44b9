// Casts and the conversion engine.
//
// The conversion matrix is not built yet: an expression that already has the
// target type (or no target) is returned as it is, and any conversion that
// would need a conversion node is an internal error of this module.
#include "parser/exp2.h"

#include "foundation/util.h"
#include "include/el.h"

[[noreturn]] static void exp2_assert(int line)
{
    fatal_internal_error("exp2", line);
}

ExprNode *exp_implicit_cast(TypeNode *target, ExprNode *e)
{
    if (!target)
        return e;
    if (!e || !e->type)
        exp2_assert(__LINE__);
    if (e->type == target)
        return e;
    exp2_assert(__LINE__);
}
