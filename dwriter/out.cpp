// The output layer.
#include "dwriter/out.h"

#include "foundation/util.h"

[[noreturn]] static void out_assert(int line)
{
    fatal_internal_error("out", line);
}

void out_symbol_hook(Symbol *)
{
}

void out_code_label(int, int, int, int, int, Symbol *, Symbol *)
{
    // Thunks are built by the back end's thunk builder, which comes with it.
    out_assert(__LINE__);
}

void out_nop(Symbol *)
{
}

void out_data_stub_call(const char *)
{
}

void out_data_definition(Symbol *)
{
    // Reached only from the merge of a precompiled-header image.
    out_assert(__LINE__);
}

Symbol *out_string_literal(unsigned, const char *)
{
    // No caller in this tool.
    out_assert(__LINE__);
}
