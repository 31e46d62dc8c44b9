// The output layer: the hand-off of thunks to the thunk builder, the empty
// output step of every other function, static data definitions, the
// conversion of expression trees to the back end's form, segment
// alignment and the pool of short string literals.
#include "dwriter/out.h"

#include <cstring>

#include "codegen/cod3.h"
#include "dwriter/hooks.h"
#include "dwriter/quillan.h"
#include "foundation/err.h"
#include "foundation/ph.h"
#include "foundation/util.h"
#include "include/el.h"
#include "include/msgnum.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/type.h"
#include "input/token.h"
#include "parser/cpp.h"
#include "parser/func.h"
#include "parser/msc.h"
#include "parser/nwc.h"
#include "repr/dt.h"
#include "repr/el.h"
#include "repr/symbol.h"
#include "repr/type.h"

namespace {

// Bits of the lexer's mode word that record what was output.
enum : uint32_t {
    STATE_output = 0x40,        // data or code was output
    STATE_pch_written = 0x80,   // the precompiled-header image was written
    STATE_pch_used = 0x100,     // or is being used
    STATE_common = 0x1000,      // a common definition was made
};

// The precompiled-header modes of the third settings word.
constexpr uint32_t PCH_MODES = 0x840;

// Location kinds of static data.
enum : uint8_t { LOC_data = 10, LOC_far_data = 24 };

struct PoolEntry {
    Symbol *sym;
    int length;
    unsigned char bytes[OUT_POOL_BYTES];
};
// The module's state: the segment records and the pool of recent
// constants.
struct OutState {
    SegmentRecord segments[SEG_COUNT] = {{0, 0}, {SEG_code, 0}, {SEG_data, 0}, {3, 0}, {SEG_udata, 0}};
    PoolEntry pool[OUT_POOL_ENTRIES] = {};
    int pool_used = 0;      // entries in use
    int pool_replace = 0;   // the entry overwritten next once all are in use
};
OutState out_state;

PoolEntry (&pool)[OUT_POOL_ENTRIES] = out_state.pool;
int &pool_used = out_state.pool_used;
int &pool_replace = out_state.pool_replace;

bool is_cplusplus() { return (settings.flags3 & CFG3_cplusplus) != 0; }

}  // namespace

SegmentRecord (&out_segments)[SEG_COUNT] = out_state.segments;

void out_reset()
{
    out_state = OutState{};
}

// Numbers of this module's internal errors: fixed, so that a report names
// its check whatever edits the file sees.
enum : int {
    OUT_IE_alias_no_function = 197,
    OUT_IE_segment_number = 293,
    OUT_IE_data_not_global = 444,
    OUT_IE_null_node = 546,
    OUT_IE_node_no_type = 558,
    OUT_IE_node_no_symbol = 636,
    OUT_IE_symbol_class = 697,
};

[[noreturn]] static void out_assert(int line)
{
    fatal_internal_error("out", line);
}

void out_symbol_hook(Symbol *)
{
}

// The output step of a function: this tool writes no code for it, and its
// body is released.
void out_nop(Symbol *f)
{
    // A generated special member whose body is still to be finished (a
    // constructor finished when it is first called) keeps its locals, its
    // "this" among them, until then.
    if (f && f->finfo && (f->finfo->fflags & FF_generated) && !(f->finfo->fflags & FF_body_finished))
        return;
    func_release_body(f);
}

void out_check_static(Symbol *s)
{
    lexer_mode |= STATE_output;
    if ((settings.flags2 & PCH_MODES) && !(lexer_mode & (STATE_pch_used | STATE_pch_written)))
        err_error(MSG_defined_in_pch, is_cplusplus() ? cpp_pretty_name(s) : s->name);
}

void out_code_label(Symbol *thunk, Symbol *target, int this_base, int this_type, int adjust,
                    int table_entry, int table_offset)
{
    cod_gen_thunk(thunk, target, this_base, this_type, adjust, table_entry, table_offset);
    if (thunk && thunk->finfo)
        thunk->finfo->fflags = (thunk->finfo->fflags & ~FF_queued) | FF_emitted;
}

void out_data_stub_call(const char *segment)
{
    writer_hooks.obj.data_query(segment, 0);
}

void out_data_definition(Symbol *s, int size)
{
    if (size == 0)
        return;
    if (s->sclass != sc_global)
        out_assert(OUT_IE_data_not_global);
    uint32_t ty = s->type ? s->type->ty : 0;
    if (ty & (mTYcs | mTYthread)) {
        if (!(ty & mTYcs))
            s->sclass = sc_comdat;
        datadef_append_zeros(&s->dt, size);
        out_symbol_hook(s);
        out_check_static(s);
    } else {
        s->sclass = sc_comdef;
        if (ty_size_table[ty_ptr] == 8) {
            writer_hooks.obj.data_query_b(s, 0, (unsigned)size, 1);
        } else {
            bool far_data = (ty & mTYfar) != 0;
            s->offset = (uint32_t)writer_hooks.obj.data_query_b(s, far_data ? 0 : 1, (unsigned)size, 1);
            s->location = far_data ? LOC_far_data : LOC_data;
            s->segment = -1;
            lexer_mode |= STATE_common;
            pch_note_symbol(s);
        }
    }
    if (settings.objfmt != 0)
        writer_hooks.obj.symbol(s);
}

// ---------------------------------------------------------------------------
// Tree conversion

namespace {

// The node's type in the back end's form: a type number, or for structs
// and arrays the TypeNode itself with one more reference.
void convert_node_type(ExprNode *e)
{
    TypeNode *t = e->type;
    if (!t)
        out_assert(OUT_IE_node_no_type);
    uint32_t code = tybasic(t->ty);
    if (code == ty_struct || code == ty_array) {
        t->refcount++;
        e->eflags = t->ty;
    } else {
        e->eflags = msc_backend_type(t);
    }
    e->nflags = 0;
}

// Storage classes whose symbols are known by name outside the function.
bool is_static_class(int sc)
{
    switch (sc) {
    case sc_static: case sc_extern: case sc_pseudo: case sc_global: case sc_comdat:
    case sc_inline: case sc_sinline: case sc_einline: case sc_locstat: case sc_comdef:
        return true;
    default:
        return false;
    }
}

// A variable or symbol-address node; false when the node became a
// constant and the conversion of this tree ends.
bool convert_symbol_node(ExprNode *e)
{
    for (;;) {
        Symbol *s = e->sym;
        if (!s)
            out_assert(OUT_IE_node_no_symbol);
        int sc = s->sclass;
        if (is_static_class(sc)) {
            s->flags |= 0x1000;
            sc = sc_auto;
        }
        switch (sc) {
        case sc_auto: case sc_register: case sc_fastpar: case sc_bprel:
            if (e->op == op_relconst)
                s->flags &= ~(uint32_t)(0x100 | 0x400);
            else if (s->type && (s->type->ty & mTYfar))
                e->eflags |= mTYfar;
            break;
        case sc_parameter: case sc_regpar: case sc_stack:
            break;
        case sc_struct:
        case sc_member:
            if (sc == sc_struct)
                err_error(MSG_no_instance, is_cplusplus() ? cpp_pretty_name(s) : s->name);
            else
                err_no_class_instance(s, s->scope ? s->scope : s);
            e->op = op_const;
            e->eflags = ty_int;
            return false;
        case sc_functempl:
            err_error(MSG_not_instantiated, s->name);
            break;
        case sc_funcalias:
            if (!s->finfo || !s->finfo->alias_of)
                out_assert(OUT_IE_alias_no_function);
            e->sym = s->finfo->alias_of;
            continue;
        default:
            out_assert(OUT_IE_symbol_class);
        }
        if (s->type && (ty_attr_table[tybasic(s->type->ty)] & TYA_function))
            nwc_pending_mark(s);
        else if (s->dt)
            out_symbol_hook(s);
        return true;
    }
}

}  // namespace

void out_convert_tree(ExprNode *e)
{
    while (true) {
        if (!e)
            out_assert(OUT_IE_null_node);
        if (e->op == op_addr && e->left && e->left->op == op_var) {
            // The address of a variable becomes a symbol-address node that
            // keeps the address type; the variable node goes.
            ExprNode *var = e->left;
            TypeNode *addr_type = e->type;
            expr_copy_node(e, var);
            e->op = op_relconst;
            var->type = e->type;
            e->type = addr_type;
            expr_free_tree(var);
            continue;
        }
        TypeNode *held = e->type;
        convert_node_type(e);
        bool leaf_done = false;
        switch (e->op) {
        case op_sizeof: {
            uint32_t size = e->sym && e->sym->type ? typenode_size(e->sym->type) : 0;
            e->op = op_const;
            memset(e->value, 0, sizeof e->value);
            expr_set_value_int(e, size);
            leaf_done = true;
            break;
        }
        case op_streq: case op_unary140: case op_unary142:
            if (e->left && e->left->type)
                typenode_size(e->left->type);
            break;
        case op_dtor_mark:
            if (e->dtor)
                nwc_pending_mark(e->dtor);
            [[fallthrough]];
        case op_info: {
            ExprNode *l = e->left;
            if (l && l->op == op_add)
                l = l->left;
            if (l && l->op == op_var && l->sym)
                l->sym->flags &= ~(uint32_t)0x100;
            break;
        }
        case op_var: case op_relconst:
            convert_symbol_node(e);
            leaf_done = true;
            break;
        case op_const: case op_string: case op_bytes: case op_leaf141: case op_leaf156:
            leaf_done = true;
            break;
        default:
            break;
        }
        // The reference of the front-end type is given up as the walk
        // leaves the node; the back end reads the type word.
        if (held) {
            uint32_t code = tybasic(held->ty);
            if (code != ty_struct && code != ty_array)
                e->type = nullptr;
            typenode_release(held);
        }
        if (leaf_done || op_is_leaf(e->op))
            return;
        if (op_is_binary(e->op)) {
            out_convert_tree(e->left);
            e = e->right;
        } else {
            e = e->left;
        }
    }
}

// ---------------------------------------------------------------------------
// Segments and string literals

int out_align_segment(int segment, int type_size)
{
    if (segment < 0 || segment >= SEG_COUNT)
        out_assert(OUT_IE_segment_number);
    uint32_t offset = out_segments[segment].offset;
    uint32_t aligned = msc_align_for_type(offset, type_size);
    int padding = (int)(aligned - offset);
    if (padding)
        writer_hooks.obj.pad(segment, offset, (unsigned)padding);
    return padding;
}

Symbol *out_string_literal(uint32_t type_word, const char *bytes, int length)
{
    for (int i = 0; i < pool_used; i++)
        if (pool[i].length == length && memcmp(pool[i].bytes, bytes, (size_t)length) == 0)
            return pool[i].sym;
    uint32_t code = tybasic(type_word);
    out_align_segment(SEG_data, msc_type_size(code));
    Symbol *s = sym_new_temp(sc_locstat, typenode_new(type_word | mTYconst));
    s->location = LOC_data;
    s->offset = out_segments[SEG_data].offset;
    s->segment = SEG_data;
    if (ty_size_table[ty_ptr] == 8)
        writer_hooks.obj.data_a(SEG_data, s, s->offset);
    writer_hooks.obj.data_b(&out_segments[SEG_data], (unsigned)length, bytes);
    if (length >= 0 && length <= OUT_POOL_BYTES) {
        PoolEntry *entry;
        if (pool_used < OUT_POOL_ENTRIES) {
            entry = &pool[pool_used++];
        } else {
            entry = &pool[pool_replace];
            pool_replace = (pool_replace + 1) % OUT_POOL_ENTRIES;
        }
        entry->sym = s;
        entry->length = length;
        memcpy(entry->bytes, bytes, (size_t)length);
    }
    return s;
}
