// The expression optimizer. The tool runs in front-end mode, in which the
// expression builder never calls it.
#include "codegen/cgelem.h"

#include "foundation/util.h"

[[noreturn]] static void cgelem_assert(int line)
{
    fatal_internal_error("cgelem", line);
}

ExprNode *cgelem_optimize(ExprNode *, int) { cgelem_assert(__LINE__); }
void cg_elem_used(ExprNode *) { cgelem_assert(__LINE__); }
