// The record pool: records come from the never-freed pool and return to one
// free list as whole lists.
#include <cstring>

#include "foundation/tk.h"
#include "foundation/util.h"
#include "iasm/cgen.h"

CgenState cgen_state = {nullptr, nullptr, 0};

void cgen_reset()
{
    cgen_state = CgenState{nullptr, nullptr, 0};
}

void cgen_assert(int number)
{
    fatal_internal_error("cgen", number);
}

CodeItem *code_item_alloc()
{
    CodeItem *c = cgen_state.free_list;
    if (c)
        cgen_state.free_list = c->next;
    else
        c = (CodeItem *)pool_alloc(sizeof(CodeItem));
    memset(c, 0, sizeof *c);
    return c;
}

// A data record owns its bytes; a jump-table entry (flags exactly 0x100)
// holds a block, which is not the record's to free.
void code_list_free(CodeItem *list)
{
    if (!list)
        return;
    CodeItem *last = list;
    for (CodeItem *c = list;; c = c->next) {
        if (c->opcode == op_data && c->flags != op_jump_table_flags) {
            mem_release(c->opnd1.b.bytes);
            c->opnd1.b.bytes = nullptr;
        }
        last = c;
        if (!c->next)
            break;
    }
    last->next = cgen_state.free_list;
    cgen_state.free_list = list;
}
