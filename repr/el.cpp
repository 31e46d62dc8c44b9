// Expression trees.
#include "repr/el.h"

bool el_frontend_mode = false;

void expr_module_init()
{
}
