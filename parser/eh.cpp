// C++ exception handling.
#include "parser/eh.h"

void eh_startup()
{
}

#include "foundation/util.h"

[[noreturn]] static void eh_assert(int line)
{
    fatal_internal_error("eh", line);
}

// Exception specifications are not parsed yet.
void eh_exception_spec(TypeNode *)
{
    eh_assert(__LINE__);
}

// Throw-expressions are not built yet.
ExprNode *eh_throw()
{
    eh_assert(__LINE__);
}
