// Types.
#include "repr/type.h"

void typenode_module_init()
{
}
