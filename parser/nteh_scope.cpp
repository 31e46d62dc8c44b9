// The scope table of a function with __try blocks: per block, in block
// order, the index of the enclosing __try, the filter's code address (0
// for __finally) and the handler's or the finally block's code address;
// and the per-function symbols of the registration frame.
#include "parser/nteh.h"

#include "dwriter/out.h"
#include "include/block.h"
#include "foundation/tk.h"
#include "include/symbol.h"
#include "include/tycodes.h"
#include "repr/dt.h"
#include "repr/symbol.h"
#include "repr/type.h"

namespace {

// The symbols made for one function are dropped when another is compiled.
void for_current_function()
{
    if (nteh_state.function != sym_current_function) {
        nteh_state.function = sym_current_function;
        nteh_state.scope_table = nullptr;
        nteh_state.handler_stub = nullptr;
    }
}

BasicBlock *successor(BasicBlock *b, int n, int kind)
{
    ListCell *c = b->succ;
    for (; c && n; n--)
        c = c->next;
    BasicBlock *s = c ? (BasicBlock *)c->data : nullptr;
    if (!s || s->kind != kind)
        nteh_assert(NTEH_IE_scope_kind);
    return s;
}

void append_word(DataDef **list, int32_t value)
{
    datadef_append_dword(list, (uint32_t)value);
}

}  // namespace

Symbol *seh_scope_table_sym()
{
    for_current_function();
    if (!nteh_state.scope_table)
        nteh_state.scope_table = sym_new_temp(sc_static, typenode_basic_types[ty_int]);
    return nteh_state.scope_table;
}

Symbol *seh_framehandler_sym()
{
    for_current_function();
    if (!nteh_state.handler_stub)
        nteh_state.handler_stub = sym_new_temp(sc_static, typenode_basic_types[ty_int]);
    return nteh_state.handler_stub;
}

void seh_scope_table()
{
    Symbol *table = seh_scope_table_sym();
    DataDef *data = nullptr;
    int blocks = 0;
    for (BasicBlock *b = sym_current_function->finfo->first_block; b; b = b->next) {
        if (b->kind != BK_seh_try)
            continue;
        blocks++;
        append_word(&data, (int32_t)b->outer_index);
        if (list_length(b->succ) == 2) {
            append_word(&data, 0);
            datadef_append_code_offset(&data, successor(b, 1, BK_finally)->code_offset);
        } else {
            datadef_append_code_offset(&data, successor(b, 1, BK_seh_filter)->code_offset);
            datadef_append_code_offset(&data, successor(b, 2, BK_seh_handler)->code_offset);
        }
    }
    if (!blocks)
        nteh_assert(NTEH_IE_scope_empty);
    table->dt = data;
    out_symbol_hook(table);
    nteh_state.scope_table = nullptr;
}
