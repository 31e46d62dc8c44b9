// Argument-dependent lookup.
//
// The associated namespaces and classes of the arguments are not collected
// yet.
#include "parser/adl.h"

#include "foundation/util.h"

// Numbers of this module's internal errors: fixed, so that a report names
// its check whatever edits the file sees.
enum : int {
    ADL_IE_adl_lookup = 16,
};

[[noreturn]] static void adl_assert(int line)
{
    fatal_internal_error("adl", line);
}

Symbol *adl_lookup(const char *, Symbol *, ListCell *)
{
    adl_assert(ADL_IE_adl_lookup);
}
