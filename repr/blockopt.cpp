// Basic blocks of function bodies.
#include "repr/blockopt.h"

void block_module_init()
{
}
