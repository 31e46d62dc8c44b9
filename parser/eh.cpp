// C++ exception handling.
#include "parser/eh.h"

void eh_startup()
{
}

#include "foundation/util.h"

// Numbers of this module's internal errors: fixed, so that a report names
// its check whatever edits the file sees.
enum : int {
    EH_IE_eh_exception_spec = 18,
    EH_IE_eh_throw = 24,
};

[[noreturn]] static void eh_assert(int line)
{
    fatal_internal_error("eh", line);
}

// Exception specifications are not parsed yet.
void eh_exception_spec(TypeNode *)
{
    eh_assert(EH_IE_eh_exception_spec);
}

// Throw-expressions are not built yet.
ExprNode *eh_throw()
{
    eh_assert(EH_IE_eh_throw);
}
