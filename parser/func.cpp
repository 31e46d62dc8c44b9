// Function bodies: local destructors, jumps and member initializers.
//
// Only the local-object array exists yet; the blocks record its count.
// Function bodies are not compiled yet: a body reports an internal error
// of this module rather than being read as declarations.
#include "parser/func.h"

#include "foundation/util.h"

LocalObjects func_local_objects = {0, 0, nullptr};

[[noreturn]] static void func_assert(int line)
{
    fatal_internal_error("func", line);
}

void func_parse_body(Symbol *)
{
    func_assert(__LINE__);
}

void func_nested_body(Symbol *)
{
    func_assert(__LINE__);
}
