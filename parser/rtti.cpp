// Run-time type information: typeid and the C++ named casts.
#include "parser/rtti.h"

#include "foundation/util.h"

// Numbers of this module's internal errors: fixed, so that a report names
// its check whatever edits the file sees.
enum : int {
    RTTI_IE_rtti_typeid_expr = 14,
    RTTI_IE_rtti_dynamic_cast = 20,
};

[[noreturn]] static void rtti_assert(int line)
{
    fatal_internal_error("rtti", line);
}

// The type-information records are not built yet.
ExprNode *rtti_typeid_expr(TypeNode *, ExprNode *)
{
    rtti_assert(RTTI_IE_rtti_typeid_expr);
}

// The named casts are not built yet.
ExprNode *rtti_dynamic_cast(int, ExprNode *, TypeNode *)
{
    rtti_assert(RTTI_IE_rtti_dynamic_cast);
}
