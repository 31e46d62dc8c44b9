// Struct, union and class specifiers, members and class completion.
//
// The class machinery is not built yet: asking for a member body to be
// compiled is an internal error of this module for now.
#include "parser/struct.h"

#include "foundation/util.h"

[[noreturn]] static void struct_assert(int line)
{
    fatal_internal_error("struct", line);
}

void struct_instantiate_member_body(Symbol *)
{
    struct_assert(__LINE__);
}
