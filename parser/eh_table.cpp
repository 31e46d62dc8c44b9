// The per-function exception table that the run-time frame handler reads:
// the function's frame, its exception specification, the index of code
// positions (outside Win32), its try blocks with their handlers, and one
// entry per exception state. Called only by the code generator, once the
// function's code is placed.
#include <cstdint>

#include "codegen/cgcod.h"
#include "dwriter/hooks.h"
#include "dwriter/out.h"
#include "foundation/tk.h"
#include "include/block.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/type.h"
#include "include/tycodes.h"
#include "parser/eh.h"
#include "parser/init.h"
#include "repr/dt.h"
#include "repr/el.h"
#include "repr/symbol.h"
#include "repr/type.h"

enum : int {
    EH_IE_table_unpatched = 43,
    EH_IE_table_handler_kind = 44,
    EH_IE_table_object_shape = 45,
    EH_IE_table_handler_count = 46,
};

namespace {

// The kinds of a state's entry.
enum : uint8_t {
    STATE_try = 1,
    STATE_through_address = 2,
    STATE_frame_object = 3,
    STATE_static_object = 4,
};

struct Layout {
    DataDef *data = nullptr;
    int int_size;        // I
    int ptr_size;        // P: the default data pointer
    bool flat;
    bool segmented;

    void put(int n, int64_t value)
    {
        uint8_t bytes[8];
        for (int i = 0; i < n; i++)
            bytes[i] = (uint8_t)((uint64_t)value >> (8 * i));
        datadef_append_bytes(&data, (uint32_t)n, bytes);
    }
    void put_int(int64_t value) { put(int_size, value); }
    void put_address(Symbol *s, uint32_t offset, unsigned ptr_type)
    {
        datadef_append_symbol_address(&data, s, offset, ptr_type);
    }
    uint32_t size() { return datadef_size(data); }
};

BasicBlock *first_block()
{
    return sym_current_function->finfo->first_block;
}

// The object a state's destruction marker names, by the shape of its
// address expression: the variable, the offset into it, the additional
// offset, and whether the variable holds the object's address.
struct ObjectRef {
    Symbol *sym;
    int32_t offset;
    int32_t extra;
    bool through_address;
};

ObjectRef object_of(ExprNode *marker)
{
    ExprNode *a = marker ? marker->left : nullptr;
    if (a && (a->op == op_relconst) && a->sym)
        return {a->sym, (int32_t)a->offset, 0, false};
    if (a && a->op == op_addr && a->left && a->left->op == op_var && a->left->sym)
        return {a->left->sym, (int32_t)a->left->offset, 0, false};
    if (a && a->op == op_var && a->sym)
        return {a->sym, (int32_t)a->offset, 0, true};
    if (a && a->op == op_add && a->left && a->left->op == op_var && a->left->sym && a->right &&
        a->right->op == op_const)
        return {a->left->sym, (int32_t)a->left->offset, (int32_t)expr_value_int(a->right), true};
    eh_assert(EH_IE_table_object_shape);
}

void object_state(Layout &t, const EhStateEntry &s)
{
    ObjectRef o = object_of(s.record);
    if (sclass_attributes[o.sym->sclass] & SCA_stack) {
        t.put(1, o.through_address ? STATE_through_address : STATE_frame_object);
        t.put_int(cod_local_frame_offset(o.sym) + o.offset);
        t.put_int(o.extra);
    } else {
        // A static object is named by its address.
        if (o.through_address)
            eh_assert(EH_IE_table_object_shape);
        t.put(1, STATE_static_object);
        t.put_address(o.sym, (uint32_t)o.offset, settings.ptr_type);
        if (!t.segmented)
            t.put_int(0);
    }
    t.put_address(s.record->dtor, 0, t.segmented ? ty_far_ptr : ty_near_ptr);
}

}  // namespace

Symbol *eh_gen_table()
{
    Symbol *table = eh_table_symbol();
    if (!table)
        return nullptr;
    Symbol *f = sym_current_function;
    Layout t;
    t.int_size = ty_size_table[ty_int];
    t.ptr_size = ty_size_table[tybasic(settings.ptr_type)];
    t.flat = settings.target_env & ENV_flat32;
    t.segmented = !t.flat;
    bool win32 = settings.flags2 & CFG2_win32;
    uint32_t start = cgcod.start_offset;

    table->sclass = sc_static;
    if (t.segmented) {
        uint32_t where = (settings.flags1 & CFG1_far_vtables) ? mTYfar : settings.model != 4 ? mTYcs : 0;
        if (where)
            typenode_set_word(&table->type, table->type->ty | where);
    }

    // 1-3: the function's kind, its address in 16-bit code, its frame.
    if (!t.flat)
        t.put(2, (ty_attr_table[tybasic(f->type->ty)] & TYA_far_func) ? 2 : 1);
    if (t.int_size == 2)
        t.put_address(f, 0, ty_near_ptr);
    t.put_int(cod_frame_top());
    t.put_int(cg_eh_table_frame);

    // 4: the exception specification.
    if (f->type->tflags & TF_nothrow) {
        t.put(t.ptr_size, -1);
    } else {
        for (ListCell *c = f->type->except_list; c; c = c->next)
            t.put_address(init_typeinfo_symbol((TypeNode *)c->data), 0, settings.ptr_type);
        t.put(t.ptr_size, 0);
    }

    // 5: the index of code positions.
    if (!win32) {
        EhIndexState &x = eh_index;
        t.put_int(x.entry_count);
        for (int i = 0; i < x.entry_count; i++) {
            if (x.entries[i].position == -1)
                eh_assert(EH_IE_table_unpatched);
            t.put_int(x.entries[i].position);
            t.put(2, x.entries[i].state);
        }
    }

    // 6: the try blocks and their handlers.
    int tries = 0;
    for (BasicBlock *b = first_block(); b; b = b->next)
        tries += b->kind == BK_try;
    t.put(2, tries);
    for (BasicBlock *b = first_block(); b; b = b->next) {
        if (b->kind != BK_try)
            continue;
        b->eh_table_offset = t.size();
        t.put_int(b->code_offset - start);
        int handlers = list_length(b->succ) - 1;
        if (handlers < 0)
            eh_assert(EH_IE_table_handler_count);
        t.put(2, handlers);
        for (ListCell *c = b->succ ? b->succ->next : nullptr; c; c = c->next) {
            BasicBlock *h = (BasicBlock *)c->data;
            if (h->kind != BK_catch)
                eh_assert(EH_IE_table_handler_kind);
            t.put_int(h->code_offset - start);
            t.put_address(init_typeinfo_symbol(h->kind_data.catch_type), 0, settings.ptr_type);
        }
    }

    // 7: the states.
    for (int i = 0; i < eh_index.state_count; i++) {
        const EhStateEntry &s = eh_index.states[i];
        t.put_int(s.previous);
        if (s.try_block) {
            t.put(1, STATE_try);
            t.put_int(s.try_block->eh_table_offset);
            t.put_int(0);
            t.put(t.segmented ? t.int_size + 2 : t.int_size, 0);
        } else {
            object_state(t, s);
        }
    }

    table->dt = t.data;
    out_symbol_hook(table);
    if (!win32)
        writer_hooks.obj.eh(f, table, nullptr);
    return table;
}
