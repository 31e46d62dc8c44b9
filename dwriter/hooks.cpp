// The writer-hook table and its defaults.
#include "dwriter/hooks.h"

namespace {

// Keeps a constant set of default routines beside the writable table that callers go through, so
// that replaced hooks can be restored. The initialisers are positional and must follow the member
// order of the two structs; several neighbours share a signature, so swapping them would still
// compile.
constexpr WriterHooks writer_hooks_default = {
    {
        quillan_begin_module,
        quillan_end_module,
        quillan_echo_line,
        quillan_define_macro,
        quillan_include_open,
        quillan_include_close,
        quillan_write_declaration,
        quillan_write_struct,
        quillan_write_enum,
    },
    {
        quillan_stub_term,
        quillan_stub_symbol,
        quillan_stub_func,
        quillan_stub_expr,
        quillan_stub_eh,
        quillan_stub_pragma_a,
        quillan_stub_pragma_b,
        quillan_stub_pragma_c,
        quillan_stub_pragma_query,
        quillan_stub_pragma_symbol,
        quillan_stub_pragma_text,
        quillan_stub_query_a,
        quillan_stub_codegen_a,
        quillan_stub_codegen_b,
        quillan_stub_codegen_c,
        quillan_stub_codegen_d,
        quillan_stub_codegen_e,
        quillan_stub_data_query,
        quillan_stub_data_a,
        quillan_stub_query_b,
        quillan_stub_pad,
        quillan_stub_query_c,
        quillan_stub_query_d,
        quillan_stub_data_query_b,
        quillan_stub_data_b,
    },
};

}  // namespace

// Copied from a constant expression, so the table is filled before any dynamic initialiser runs.
WriterHooks writer_hooks = writer_hooks_default;

void writer_hooks_reset()
{
    // Assigns both halves in place, so pointers to the table stay valid.
    writer_hooks = writer_hooks_default;
}
