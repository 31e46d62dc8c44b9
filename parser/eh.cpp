// C++ exception handling.
#include "parser/eh.h"

void eh_startup()
{
}
