// The exception-handling states of the function whose code is generated:
// states numbered from 0, each with its enclosing state and either a
// constructed object (its destruction marker) or a try block, and the index
// that maps code positions to the state in force there. Only the code
// generator calls these routines.
#include <cstdint>

#include "foundation/tk.h"
#include "include/el.h"
#include "include/symbol.h"
#include "include/tycodes.h"
#include "parser/eh.h"
#include "repr/symbol.h"
#include "repr/type.h"

// Numbers of this module's internal errors: fixed, so that a report names
// its check whatever edits the file sees.
enum : int {
    EH_IE_state_push_record = 40,
    EH_IE_state_restore_chain = 41,
    EH_IE_state_leave_empty = 42,
};

EhIndexState eh_index;

namespace {

// 16-bit code keeps no index: its frame handler finds states another way.
bool keeps_index()
{
    return ty_size_table[ty_int] != 2;
}

template <typename T>
void grow(T **array, int *capacity, int count)
{
    if (count < *capacity)
        return;
    int n = *capacity * 2 + 10;
    T *bigger = (T *)mem_alloc_bytes((size_t)n * sizeof(T));
    for (int i = 0; i < count; i++)
        bigger[i] = (*array)[i];
    if (*array)
        mem_release(*array);
    *array = bigger;
    *capacity = n;
}

// Appends a state whose previous state is the innermost live one.
int append_state(ExprNode *record, BasicBlock *try_block)
{
    EhIndexState &x = eh_index;
    // The enclosing state is the one in force; the new state is appended
    // after every state made so far, whatever the position.
    int previous = x.position - 1;
    grow(&x.states, &x.state_capacity, x.state_count);
    EhStateEntry &s = x.states[x.state_count];
    s.previous = previous;
    s.record = record;
    s.try_block = try_block;
    x.state_count++;
    x.position = x.state_count;
    return s.previous;
}

// The state's construction record stands for the object the marker names.
bool same_object(ExprNode *record, ExprNode *marker)
{
    if (!record || !marker)
        return false;
    if (record == marker)
        return true;
    // An end-of-life marker names the object alone; a construction marker
    // names its destructor as well.
    if ((marker->op == op_dtor_mark && record->dtor != marker->dtor) || !record->left || !marker->left)
        return false;
    ExprNode *a = record->left, *b = marker->left;
    if (a->op != b->op || (a->op != op_var && a->op != op_relconst))
        return false;
    return a->sym == b->sym && a->offset == b->offset;
}

} // namespace

void eh_set_state(int position)
{
    eh_index.position = position;
}

int eh_get_state()
{
    return eh_index.position;
}

int eh_index_record(void *instruction, int state)
{
    EhIndexState &x = eh_index;
    grow(&x.entries, &x.entry_capacity, x.entry_count);
    EhIndexEntry &e = x.entries[x.entry_count];
    e.position = -1;
    e.state = state;
    e.instruction = instruction;
    return x.entry_count++;
}

void eh_patch_index(void *instruction, unsigned offset)
{
    EhIndexState &x = eh_index;
    for (int i = 0; i < x.entry_count; i++) {
        if (x.entries[i].instruction != instruction)
            continue;
        x.entries[i].position = (int32_t)offset;
        // Two entries at one position: the earlier one takes over the
        // later one's state, so that the position maps to one state.
        if (i > 0 && x.entries[i - 1].position == (int32_t)offset) {
            x.entries[i - 1].state = x.entries[i].state;
            x.entries[i - 1].instruction = x.entries[i].instruction;
        }
    }
}

int eh_state_push(void *instruction, ExprNode *record, BasicBlock *try_block, int *index_entry)
{
    if (!try_block && (!record || record->op != op_dtor_mark))
        eh_assert(EH_IE_state_push_record);
    int previous = append_state(record, try_block);
    int entry = -1;
    if (keeps_index())
        entry = eh_index_record(instruction, eh_index.position - 1);
    if (index_entry)
        *index_entry = entry;
    return previous;
}

void eh_state_restore(void *instruction, ExprNode *marker, BasicBlock *try_block)
{
    EhIndexState &x = eh_index;
    int s = x.position - 1;
    if (s >= 0 && ((try_block && x.states[s].try_block == try_block) ||
                   (!try_block && same_object(x.states[s].record, marker)))) {
        x.position = x.states[s].previous + 1;
        if (keeps_index())
            eh_index_record(instruction, x.position - 1);
        return;
    }
    // The state to leave is further out: the states passed on the way stay
    // live and are pushed again, innermost last.
    ListCell *passed = nullptr;
    for (;;) {
        if (s < 0)
            eh_assert(EH_IE_state_restore_chain);
        EhStateEntry &e = x.states[s];
        if ((try_block && e.try_block == try_block) || (!try_block && same_object(e.record, marker)))
            break;
        list_add_first((void *)(intptr_t)s, &passed);
        s = e.previous;
    }
    x.position = x.states[s].previous + 1;
    if (keeps_index())
        eh_index_record(instruction, x.position - 1);
    for (ListCell *c = passed; c; c = c->next) {
        EhStateEntry again = x.states[(int)(intptr_t)c->data];
        append_state(again.record, again.try_block);
    }
    list_release(&passed);
}

void eh_state_save()
{
    list_add_first((void *)(intptr_t)eh_index.position, &eh_index.saved);
}

void eh_state_leave()
{
    if (!eh_index.saved)
        eh_assert(EH_IE_state_leave_empty);
    ListCell *top = eh_index.saved;
    eh_index.position = (int)(intptr_t)top->data;
    eh_index.saved = top->next;
    top->next = nullptr;
    list_release(&top);
}

Symbol *eh_table_symbol()
{
    EhIndexState &x = eh_index;
    Symbol *f = sym_current_function;
    bool marked = f && f->finfo && (f->finfo->fflags2 & FF2_cpp_eh);
    if (!x.table && (x.state_count || x.entry_count || marked)) {
        x.table = sym_new_temp(sc_static, typenode_basic_types[ty_int]);
    }
    return x.table;
}

void eh_reset()
{
    EhIndexState &x = eh_index;
    x.position = 0;
    x.state_count = 0;
    x.entry_count = 0;
    x.table = nullptr;
    list_release(&x.saved);
}

void eh_index_state_reset()
{
    // The arrays lie in the front-end heap, released with it between runs.
    eh_index = EhIndexState{};
}
