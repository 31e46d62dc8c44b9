// C++ names and helpers.
#include "parser/cpp.h"

int cpp_default_sclass = 0;

void cpp_startup()
{
}
