// Directives and pragmas. The directives come with the preprocessor.
#include "input/pragma.h"

#include "foundation/util.h"

int pragma_init_seg_level = 1;

[[noreturn]] static void pragma_assert(int line)
{
    fatal_internal_error("pragma", line);
}

void pragma_include_open(int, const char *)
{
    pragma_assert(__LINE__);
}

// Nothing can be left open while no directive is read.
void pragma_if_balance_check()
{
}
