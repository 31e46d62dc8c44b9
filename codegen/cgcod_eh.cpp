// The exception states of a function's blocks: each block's state at entry
// and exit, the states of constructed objects and try blocks pushed and
// left along the code's markers, and the stores of the try level that keep
// the frame's try-level slot in step with the state in force.
#include "codegen/cgcod.h"
#include "foundation/tk.h"
#include "iasm/cgen.h"
#include "include/block.h"
#include "include/code.h"
#include "include/list.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "parser/eh.h"
#include "parser/nteh.h"
#include "repr/symbol.h"

namespace {

// The Win32 frame keeps the state in force in its try-level slot.
bool try_level_option() { return (settings.flags2 & CFG2_win32) != 0; }

BasicBlock *list_block(ListCell *c) { return (BasicBlock *)c->data; }

// Puts `list` in front of the block's code.
void prepend(BasicBlock *b, CodeItem *list)
{
    if (list)
        b->code = codelist_join(list, b->code);
}

// Puts `list` right after the instruction `c`; returns the last
// instruction inserted (or `c`), so that the walk goes on after it.
CodeItem *insert_after(CodeItem *c, CodeItem *list)
{
    if (!list)
        return c;
    CodeItem *last = list;
    while (last->next)
        last = last->next;
    last->next = c->next;
    c->next = list;
    return last;
}

// The try-level store of the state a position stands for: position 0 is
// outside every state (-1), position n is state n - 1.
CodeItem *try_level_store(int position)
{
    return seh_gen_set_trylevel(position - 1);
}

// Whether `t` is `inner` or one of the try blocks enclosing it.
bool encloses(BasicBlock *t, BasicBlock *inner)
{
    for (BasicBlock *x = inner; x; x = x->try_context)
        if (x == t)
            return true;
    return false;
}

// Whether the try block's state is in force or encloses the one in force.
bool try_state_live(BasicBlock *t)
{
    for (int s = eh_get_state() - 1; s >= 0 && s < eh_index.state_count; s = eh_index.states[s].previous)
        if (eh_index.states[s].try_block == t)
            return true;
    return false;
}

// Leaves the states of the try blocks from `current` outwards until one
// that encloses `target`; the block `b` is where the state changes. A
// block entered outside a try block (a handler) has nothing of it to
// leave.
void unwind_tries(BasicBlock *b, BasicBlock *current, BasicBlock *target)
{
    for (BasicBlock *t = current; t && !encloses(t, target); t = t->try_context)
        if (try_state_live(t))
            eh_state_restore(b, nullptr, t);
}

// Walks the block's code for the markers of constructed and destroyed
// objects, of ranges whose state is put back at their end, and of calls.
void walk_markers(BasicBlock *b)
{
    ListCell *remembered = nullptr;
    for (CodeItem *c = b->code; c; c = c->next) {
        switch (c->opcode) {
        case ps_ctor:
            eh_state_push(c, c->opnd1.expr, nullptr, nullptr);
            if (try_level_option())
                c = insert_after(c, try_level_store(eh_get_state()));
            break;
        case ps_dtor:
            eh_state_restore(c, c->opnd1.expr, nullptr);
            if (try_level_option())
                c = insert_after(c, try_level_store(eh_get_state()));
            break;
        case ps_begin4:
            list_add_first((void *)(intptr_t)eh_get_state(), &remembered);
            eh_state_save();
            break;
        case ps_end5: {
            if (!remembered)
                cgcod_assert(CGCOD_eh_state_mark);
            ListCell *top = remembered;
            int state = (int)(intptr_t)top->data;
            remembered = top->next;
            top->next = nullptr;
            list_release(&top);
            if (state != eh_get_state()) {
                if (try_level_option()) {
                    c = insert_after(c, try_level_store(state));
                } else {
                    eh_index_record(c, state - 1);
                    c->opcode = ps_eh_index;
                }
            }
            eh_state_leave();
            break;
        }
        case ps_call_begin:
            eh_state_save();
            break;
        case ps_call_end:
            eh_state_leave();
            break;
        default:
            break;
        }
    }
    if (remembered) {
        list_release(&remembered);
        cgcod_assert(CGCOD_eh_state_mark);
    }
}

}  // namespace

void cg_assign_eh_states()
{
    if (!(cgcod.eh_usage & 0x60))
        return;
    BasicBlock *first = sym_current_function->finfo->first_block;
    for (BasicBlock *b = first; b; b = b->next) {
        b->eh_state_in = -1;
        b->bflags &= ~BF_eh_done;
    }
    if (first)
        first->eh_state_in = 0;
    int last = 0;
    BasicBlock *current = nullptr;

    for (BasicBlock *b = first; b; b = b->next) {
        if (b->kind == BK_catch && b->try_context == current) {
            // A handler starts outside the try block it belongs to.
            BasicBlock *p = b->pred ? list_block(b->pred) : nullptr;
            if (!p || p->kind != BK_try)
                cgcod_assert(CGCOD_eh_catch_pred);
            b->eh_state_in = p->eh_state_in;
        } else if (b->try_context != current && b->kind != BK_catch) {
            b->eh_state_in = last;
        } else if (!(b->bflags & BF_eh_done)) {
            b->eh_state_in = last;
        }
        b->bflags |= BF_eh_done;
        eh_set_state(b->eh_state_in);

        if (b->try_context != current) {
            unwind_tries(b, current, b->try_context);
            current = b->try_context;
        }

        int try_state = 0;
        if (b->kind == BK_try) {
            eh_state_push(b, nullptr, b, nullptr);
            try_state = eh_get_state();
            current = b;
            prepend(b, try_level_store(try_state));
        }

        walk_markers(b);

        b->eh_state_out = eh_get_state();
        if (b->kind != BK_ret && b->kind != BK_retexp)
            last = b->eh_state_out;

        int n = 0;
        for (ListCell *c = b->succ; c; c = c->next, n++) {
            BasicBlock *s = list_block(c);
            if (b->kind == BK_try)
                s->eh_state_in = n == 0 ? b->eh_state_out : n == 1 ? try_state : b->eh_state_in;
            else if (!(s->bflags & BF_eh_done))
                s->eh_state_in = b->eh_state_out;
            s->bflags |= BF_eh_done;
        }
    }

    if (!try_level_option())
        return;
    for (BasicBlock *b = first; b; b = b->next) {
        if (b->kind == BK_try)
            continue;
        for (ListCell *c = b->pred; c; c = c->next)
            if (list_block(c)->eh_state_out != b->eh_state_in) {
                prepend(b, try_level_store(b->eh_state_in));
                break;
            }
    }
}
