// The module's assertion routine and its one word of state.
#include "codegen/cod4.h"

#include "foundation/util.h"

int cod_compare_in_cond;

void cod4_reset()
{
    cod_compare_in_cond = 0;
}

void cod4_assert(int number)
{
    fatal_internal_error("cod4", number);
}
