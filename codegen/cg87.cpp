// The x87 module's assertion routine: ends the run as an internal error of
// this module, by fixed number.
#include "codegen/cg87.h"

#include "foundation/util.h"

void cg87_assert(int number)
{
    fatal_internal_error("cg87", number);
}
