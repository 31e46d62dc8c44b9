// The module's assertion routine and the operators that produce no code.
#include "codegen/cod2.h"

#include "foundation/util.h"

void cod2_assert(int number)
{
    fatal_internal_error("cod2", number);
}

// Operators that generate nothing.
CodeItem *cod_gen_empty(ExprNode *, uint32_t *) { return nullptr; }
