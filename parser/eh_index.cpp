// The exception-state index table of the function being compiled. Entries
// are made only by the code generator's exception-state pass, which comes
// with the code generator proper; until then the table stays empty and a
// position has no entry to set.
#include "parser/eh.h"

void eh_patch_index(void *, unsigned)
{
}
