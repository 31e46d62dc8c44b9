// The expression optimizer. The tool runs in front-end mode, in which the
// expression builder never calls it.
#include "codegen/cgelem.h"

#include "foundation/util.h"

// Numbers of this module's internal errors: fixed, so that a report names
// its check whatever edits the file sees.
enum : int {
    CGELEM_IE_cgelem_optimize = 12,
    CGELEM_IE_cg_elem_used_unused = 13,
};

[[noreturn]] static void cgelem_assert(int line)
{
    fatal_internal_error("cgelem", line);
}

ExprNode *cgelem_optimize(ExprNode *, int) { cgelem_assert(CGELEM_IE_cgelem_optimize); }
