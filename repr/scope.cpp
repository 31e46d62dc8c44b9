// The scope stack.
#include "repr/scope.h"

void sym_push_global_levels()
{
}
