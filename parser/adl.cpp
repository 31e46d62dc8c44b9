// Argument-dependent lookup.
//
// The associated namespaces and classes of the arguments are not collected
// yet.
#include "parser/adl.h"

#include "foundation/util.h"

[[noreturn]] static void adl_assert(int line)
{
    fatal_internal_error("adl", line);
}

Symbol *adl_lookup(const char *, Symbol *, ListCell *)
{
    adl_assert(__LINE__);
}
