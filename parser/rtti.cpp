// Run-time type information: typeid and the C++ named casts.
#include "parser/rtti.h"

#include "foundation/util.h"

[[noreturn]] static void rtti_assert(int line)
{
    fatal_internal_error("rtti", line);
}

// The type-information records are not built yet.
ExprNode *rtti_typeid_expr(TypeNode *, ExprNode *)
{
    rtti_assert(__LINE__);
}

// The named casts are not built yet.
ExprNode *rtti_dynamic_cast(int, ExprNode *, TypeNode *)
{
    rtti_assert(__LINE__);
}
