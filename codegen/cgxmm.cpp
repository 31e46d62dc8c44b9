// The module's assertion routine.
#include "codegen/cgxmm.h"

#include "foundation/util.h"

void cgxmm_assert(int number)
{
    fatal_internal_error("cgxmm", number);
}
