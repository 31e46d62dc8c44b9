// Initializers: the declaration entry that settles a variable by its
// storage class, scalar initializers of automatic and static objects, the
// static data of structs, unions and arrays built from brace lists with
// designators, and the constant values that const variables keep.
//
// Static data is built as DataDef lists. Each element of an aggregate is
// built into a list of its own (a member's list, an array element's slot)
// and the lists are joined in offset order afterwards, with zero runs for
// the gaps; so designators may name the elements in any order.
#include "parser/init.h"
#include "parser/nspace.h"

#include <cstring>
#include <vector>

#include "foundation/err.h"
#include "foundation/tk.h"
#include "foundation/util.h"
#include "include/dt.h"
#include "include/el.h"
#include "include/msgnum.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/token.h"
#include "include/type.h"
#include "input/token.h"
#include "parser/exp.h"
#include "parser/exp2.h"
#include "parser/func.h"
#include "parser/msc.h"
#include "repr/blockopt.h"
#include "repr/dt.h"
#include "repr/el.h"
#include "repr/evalu8.h"
#include "repr/scope.h"
#include "repr/symbol.h"
#include "repr/type.h"

// The module's state: the running offset, the lists of dynamic
// initializers, static destructors and tentative definitions (front-end
// heap), and the nesting of braces, which is bounded so that hostile input
// cannot exhaust the stack.
struct InitState {
    uint32_t running_offset = 0;
    ListCell *dynamic_list = nullptr;
    ListCell *static_dtor_list = nullptr;
    ListCell *tentative_list = nullptr;
    int nesting = 0;
};
static InitState init_state;

uint32_t &init_running_offset = init_state.running_offset;
ListCell *&init_dynamic_list = init_state.dynamic_list;
ListCell *&init_static_dtor_list = init_state.static_dtor_list;
ListCell *&init_tentative_list = init_state.tentative_list;
static int &init_nesting = init_state.nesting;

void init_reset()
{
    init_state = InitState{};
}

// Attributes of a scalar whose constant value a const variable keeps.
static constexpr uint32_t INIT_VALUE_ATTRS = TYA_pointer | TYA_real | TYA_integral | TYA_complex |
                                             TYA_imaginary | TYA_member_ptr | TYA_null_ptr;

// Numbers of this module's internal errors: fixed, so that a report names
// its check whatever edits the file sees.
enum : int {
    INIT_IE_init_slot_reserve = 219,
    INIT_IE_runtime_assign = 266,
    INIT_IE_init_scalar = 282,
    INIT_IE_init_scalar_no_cplusplus = 284,
    INIT_IE_init_scalar_no_target = 322,
    INIT_IE_init_scalar_default = 331,
    INIT_IE_init_static_from_exp = 367,
    INIT_IE_element_no_type = 420,
    INIT_IE_init_struct_elems_no_code_of = 530,
    INIT_IE_init_struct_elems = 634,
    INIT_IE_init_array_elems_no_code_of = 713,
    INIT_IE_init_array_elems_total = 752,
    INIT_IE_init_auto_no_type = 831,
    INIT_IE_init_auto_op = 849,
    INIT_IE_init_declaration_no_type = 878,
    INIT_IE_init_declaration_no_cplusplus = 894,
    INIT_IE_init_declaration_no_err_count = 899,
    INIT_IE_init_declaration_default = 929,
    INIT_IE_open_array = 1038,
    INIT_IE_init_variable_no_type = 1059,
    INIT_IE_init_variable_no_cpp = 1129,
    INIT_IE_init_variable_default = 1151,
};

[[noreturn]] static void init_assert(int line)
{
    fatal_internal_error("init", line);
}

static bool cplusplus()
{
    return (settings.flags3 & CFG3_cplusplus) != 0;
}

static uint32_t code_of(TypeNode *t)
{
    return tybasic(t->ty);
}

static bool is_aggregate(TypeNode *t)
{
    return (ty_attr_table[code_of(t)] & TYA_aggregate) != 0;
}

// A class type whose objects are built by a constructor.
static bool class_has_ctor(TypeNode *t)
{
    if (code_of(t) != ty_struct || !t->tag || !t->tag->sinfo)
        return false;
    return (t->tag->sinfo->sflags & STR_user_ctor) != 0;
}

// A class type (array levels stripped) that needs construction or
// destruction.
static bool class_needs_construction(TypeNode *t)
{
    t = msc_strip_arrays(t);
    if (!t || code_of(t) != ty_struct || !t->tag || !t->tag->sinfo)
        return false;
    return class_has_ctor(t) || t->tag->sinfo->dtor;
}

static bool is_local_static(Symbol *s)
{
    return (s->sclass == sc_static || s->sclass == sc_global || s->sclass == sc_comdat) &&
           sym_current_function != nullptr;
}

// Appends an initialization to the current block of the function body, or
// releases it outside one.
static void append_to_block(ExprNode *e)
{
    if (!e)
        return;
    if (bblock_cur)
        bblock_append_expr(bblock_cur, e);
    else
        expr_free_tree(e);
}

// Skips tokens up to the '}' that closes the current list (nested braces
// skipped whole); the '}' stays current.
static void skip_to_close_brace()
{
    int depth = 0;
    while (!(token_cur.code == tok_rbrace && depth == 0)) {
        if (token_cur.code == tok_eof)
            token_skip_to(tok_rbrace);   // reports the premature end of input
        if (token_cur.code == tok_lbrace)
            depth++;
        else if (token_cur.code == tok_rbrace)
            depth--;
        token_next();
    }
}

// Requires the '}' of a brace initializer and consumes it.
static void require_close_brace()
{
    if (token_cur.code != tok_rbrace) {
        err_error(MSG_rbrace_expected);
        skip_to_close_brace();
    }
    token_next();
}

// Records the constant value of a const variable: a copy of the constant.
static void keep_value(Symbol *s, ExprNode *c)
{
    if (!s || !(s->type->ty & mTYconst) || c->op != op_const)
        return;
    if (s->flags & SFL_has_value) {
        expr_free_tree(s->value);
        s->value = nullptr;
    } else if (s->info) {
        return;   // the record holds something else
    }
    s->value = expr_copy_tree(c);
    s->flags |= SFL_has_value;
}

// An assignment expression of an initializer: in C in the constant-
// expression context.
static ExprNode *read_value()
{
    return cplusplus() ? exp_assign() : exp_const_assign();
}

// The pointer code an address constant of the expression's type is stored
// with.
static unsigned pointer_code(ExprNode *e)
{
    return tybasic(msc_backend_type(e->type));
}

// ---------------------------------------------------------------------------
// Tokens shared by the list readers

int init_next_elem()
{
    if (token_cur.code != tok_comma)
        return 1;
    token_next();
    return token_cur.code == tok_rbrace;
}

void init_close_brace(int braced)
{
    if (!braced)
        return;
    if (token_cur.code == tok_comma)
        token_next();
    require_close_brace();
}

int32_t init_designator_index(int32_t index, int32_t bound, int open)
{
    if (token_cur.code != tok_lbracket)
        return index;
    token_next();
    int64_t v = msc_int_const_expr();
    bool bad = v < 0 || (v == 0 && settings.ansi) || (!open && v >= bound) || v > INT32_MAX / 2;
    if (bad) {
        err_error(MSG_bad_dimension, (int)v);
        // An open array has no bound: the replacement index is its first
        // element, so the slot vector is never indexed below 0.
        v = open ? 0 : bound - 1;
    }
    token_expect(tok_rbracket, MSG_rbracket_expected);
    if (token_cur.code == tok_assign) {
        token_next();
        if (token_cur.code == tok_dot || token_cur.code == tok_lbracket)
            err_error(MSG_expr_expected);
    }
    return (int32_t)v;
}

// ---------------------------------------------------------------------------
// Element slots

void init_slot_reserve(InitSlots *v, int32_t index)
{
    if (index < 0)
        init_assert(INIT_IE_init_slot_reserve);
    if ((uint32_t)index < v->count) {
        datadef_free_list(v->items[index]);
        v->items[index] = nullptr;
        return;
    }
    uint32_t n = (uint32_t)index * 2 + 2;
    DataDef **items = (DataDef **)heap_realloc_array(v->items, n, sizeof(DataDef *));
    memset(items + v->count, 0, (n - v->count) * sizeof(DataDef *));
    v->items = items;
    v->count = n;
}

void init_slots_flatten(InitSlots *v, int open, uint32_t count, uint32_t elem_size, DataDef **list)
{
    uint32_t next = 0;   // the element after the last one placed
    for (uint32_t i = 0; i < v->count; i++) {
        if (!v->items[i])
            continue;
        datadef_append_zeros(list, (long)(i - next) * (long)elem_size);
        uint32_t size = datadef_size(v->items[i]);
        datadef_concat(list, v->items[i]);
        init_running_offset += size;
        v->items[i] = nullptr;
        next = i + 1;
    }
    if (!open && count > next)
        datadef_append_zeros(list, (long)(count - next) * (long)elem_size);
}

void init_slots_free(InitSlots *v)
{
    for (uint32_t i = 0; i < v->count; i++)
        datadef_free_list(v->items[i]);
    heap_free_array(v->items);
    v->items = nullptr;
    v->count = 0;
}

// ---------------------------------------------------------------------------
// Scalars

// The assignment of `e` to the variable at `offset`, for a run-time
// initialization.
static ExprNode *runtime_assign(Symbol *s, ExprNode *e, uint32_t offset)
{
    if (code_of(e->type) == ty_ref || code_of(e->type) == ty_near_ref || code_of(e->type) == ty_far_ref)
        init_assert(INIT_IE_runtime_assign);
    ExprNode *var = expr_make_var(s);
    var->offset = offset;
    expr_replace_type(var, e->type);
    unsigned op = is_aggregate(e->type) ? op_streq : op_eq;
    return expr_make_binary(op, e->type, var, e);
}

ExprNode *init_scalar(Symbol *s, DataDef **slot, ExprNode *e, uint32_t offset)
{
    if (err_count) {
        if (e)
            expr_free_tree(e);
        return nullptr;
    }
    if (!e)
        init_assert(INIT_IE_init_scalar);
    if (!cplusplus() && is_aggregate(e->type))
        init_assert(INIT_IE_init_scalar_no_cplusplus);
    DataDef **list = datadef_last(slot);
    uint32_t size = typenode_size(e->type);
    ExprNode *result = nullptr;

    if (e->op != op_const && e->op != op_relconst && e->op != op_string)
        e = evalu8_fold_required(e);
    switch (e->op) {
    case op_const: {
        uint32_t n = size < (uint32_t)EXPR_VALUE_SIZE ? size : (uint32_t)EXPR_VALUE_SIZE;
        datadef_append_bytes(list, n, e->value);
        if (size > n)
            datadef_append_zeros(list, (long)(size - n));
        else
            init_running_offset += n;
        break;
    }
    case op_relconst: {
        Symbol *target = e->sym;
        switch (target->sclass) {
        case sc_none:
            size = 0;
            break;
        case sc_auto: case sc_register: case sc_parameter: case sc_regpar: case sc_fastpar:
        case sc_shadowreg: case sc_bprel:
            if (!cplusplus() || !s) {
                err_error(MSG_const_init_expected);
                size = 0;
            } else {
                s->flags |= SFL_runtime_init;
                result = runtime_assign(s, e, offset);
                e = nullptr;
                datadef_append_zeros(list, (long)size);
                size = 0;
            }
            break;
        case sc_anon:
            if (!target->scope)
                init_assert(INIT_IE_init_scalar_no_target);
            target = target->scope;
            [[fallthrough]];
        case sc_static: case sc_extern: case sc_global: case sc_comdat: case sc_inline:
        case sc_sinline: case sc_einline: case sc_comdef: case sc_locstat:
            datadef_append_symbol_address(list, target, e->offset, pointer_code(e));
            init_running_offset += size;
            break;
        default:
            init_assert(INIT_IE_init_scalar_default);
        }
        break;
    }
    case op_string:
        datadef_append_string_address(list, pointer_code(e), s, e->length, e->string);
        init_running_offset += size;
        break;
    default:
        if (!cplusplus() || !s) {
            err_error(MSG_const_init_expected);
            break;
        }
        s->flags |= SFL_runtime_init;
        result = runtime_assign(s, e, offset);
        e = nullptr;
        datadef_append_zeros(list, (long)size);
        break;
    }
    if (e)
        expr_free_tree(e);
    if (result && sym_static_init) {
        if (sym_table_suspended)
            expr_free_tree(result);
        else
            list_add_last(result, &init_dynamic_list);
        result = nullptr;
    }
    return result;
}

void init_static_from_exp(Symbol *s, ExprNode *e)
{
    e = evalu8_fold(e);
    ExprNode *rest = init_scalar(s, &s->dt, e, 0);
    if (rest)
        init_assert(INIT_IE_init_static_from_exp);
}

// ---------------------------------------------------------------------------
// Aggregates

static bool is_scalar_code(uint32_t c)
{
    if (c <= ty_uchar)
        return true;
    if (c >= ty_char16 && c <= ty_cldouble)
        return true;
    if (c >= ty_nullptr && c <= ty_cs_ptr)
        return true;
    if (c >= ty_far_ptr && c <= ty_ref)
        return true;
    return c == ty_memptr || c == ty_near_ref || c == ty_far_ref;
}

// Nested braces and aggregates are bounded so that hostile input cannot
// exhaust the stack: past the bound a braced group is reported and skipped.
enum : int { INIT_MAX_NESTING = 1000 };

// Past the bound: reports once per group and skips a braced group whole.
static bool nesting_exceeded()
{
    if (init_nesting < INIT_MAX_NESTING)
        return false;
    err_error(MSG_expr_expected);
    if (token_cur.code == tok_lbrace) {
        token_next();
        skip_to_close_brace();
        token_next();
    }
    return true;
}

static ExprNode *elem(TypeNode *t, DataDef **slot, Symbol *s, uint32_t offset);

ExprNode *init_elem(TypeNode *t, DataDef **slot, Symbol *s, uint32_t offset)
{
    if (nesting_exceeded())
        return nullptr;
    init_nesting++;
    ExprNode *r = elem(t, slot, s, offset);
    init_nesting--;
    return r;
}

static ExprNode *elem(TypeNode *t, DataDef **slot, Symbol *s, uint32_t offset)
{
    if (!t)
        init_assert(INIT_IE_element_no_type);
    uint32_t c = code_of(t);
    if (is_scalar_code(c)) {
        if (token_cur.code == tok_lbrace) {
            token_next();
            ExprNode *r = init_elem(t, slot, s, offset);
            require_close_brace();
            return r;
        }
        ExprNode *e = exp_decay(read_value());
        e = exp_implicit_cast(t, e);
        if (e->op != op_const)
            e = evalu8_fold_sizeof(e);
        if (s && e->op == op_const && (ty_attr_table[code_of(s->type)] & INIT_VALUE_ATTRS))
            keep_value(s, e);
        return init_scalar(s, slot, e, offset);
    }
    if (c == ty_struct)
        return init_struct_elems(t, slot, s, offset);
    if (c == ty_array && (t->tflags & TF_vla)) {
        // An array of variable length inside an aggregate has no elements
        // to fill: its initializer is reported, read and dropped.
        err_error(MSG_vla_not_allowed);
        if (token_cur.code == tok_lbrace) {
            token_next();
            skip_to_close_brace();
            token_next();
        } else {
            expr_free_tree(read_value());
        }
        return nullptr;
    }
    if (c == ty_array)
        return init_array_elems(t, slot, s, offset);
    datadef_last(slot);
    token_next();
    return nullptr;
}

namespace {

// A member being initialized: its pending bit-field value or run-time
// expression, and its data.
struct InitMember {
    Symbol *m;
    ExprNode *value;   // bit field: the pending value; data member: the run-time expression
    DataDef *data;
};

}  // namespace

static void release_member(InitMember &r)
{
    if (r.value)
        expr_free_tree(r.value);
    r.value = nullptr;
    datadef_free_list(r.data);
    r.data = nullptr;
}

// The combined value of the bit fields of one storage unit, starting at
// members[first], typed as the first field; *end receives the index after
// the unit's last field. Null when none of them has a value. In C each value
// must be a constant; in C++ the combination is an expression, folded to a
// constant when the values are.
static ExprNode *unit_value(std::vector<InitMember> &members, size_t first, size_t *end)
{
    uint32_t unit_offset = members[first].m->offset;
    TypeNode *ut = members[first].m->type;
    TypeNode *int_t = typenode_basic_types[ty_int];
    bool cpp = cplusplus();
    bool any = false;
    uint64_t unit = 0;        // C: the value built so far
    ExprNode *expr = nullptr; // C++: the combination built so far
    size_t i = first;
    for (; i < members.size(); i++) {
        InitMember &r = members[i];
        if (r.m->sclass != sc_field || r.m->offset != unit_offset)
            break;
        if (!r.value)
            continue;
        ExprNode *v = r.value;
        r.value = nullptr;
        uint32_t width = r.m->bit_width;
        uint32_t pos = r.m->bit_pos;
        if (pos >= 64) {
            expr_free_tree(v);
            continue;
        }
        // A field of the full width takes the whole value: the mask is built
        // without a shift by the width.
        uint64_t mask = width >= 64 ? ~0ULL : (1ULL << width) - 1;
        any = true;
        if (cpp) {
            // ((value & mask) << position) | (unit & ~(mask << position))
            if (!expr)
                expr = expr_make_int_const(ut, 0);
            ExprNode *bits = expr_make_binary(op_and, ut, exp_implicit_cast(ut, v),
                                              expr_make_int_const(ut, (int64_t)mask));
            bits = expr_make_binary(op_shl, ut, bits, expr_make_int_const(int_t, pos));
            ExprNode *keep = expr_make_binary(op_and, ut, expr, expr_make_int_const(ut, (int64_t)~(mask << pos)));
            expr = evalu8_fold(expr_make_binary(op_or, ut, bits, keep));
            continue;
        }
        v = evalu8_fold_required(v);
        if (v->op != op_const) {
            err_error(MSG_const_init_expected);
            expr_free_tree(v);
            continue;
        }
        uint64_t value = (uint64_t)expr_const_int_value(v) & mask;
        unit = (unit & ~(mask << pos)) | (value << pos);
        expr_free_tree(v);
    }
    *end = i;
    if (!any)
        return nullptr;
    return cpp ? expr : expr_make_int_const(ut, (int64_t)unit);
}

ExprNode *init_struct_elems(TypeNode *t, DataDef **slot, Symbol *s, uint32_t offset)
{
    if (!t || code_of(t) != ty_struct || !t->tag || !t->tag->sinfo)
        init_assert(INIT_IE_init_struct_elems_no_code_of);
    Symbol *tag = t->tag;
    StructInfo *si = tag->sinfo;
    uint32_t remembered = init_running_offset;
    bool braced = token_cur.code == tok_lbrace;
    if (braced)
        token_next();

    if (cplusplus() && !braced && class_has_ctor(t)) {
        ExprNode *arg = exp_assign();
        ExprNode *r = init_ctor_call(s, t, arg, offset, 0x24, nullptr);
        init_close_brace(braced);
        return r;
    }

    std::vector<InitMember> members;
    for (ListCell *c = si->members; c; c = c->next) {
        Symbol *m = (Symbol *)c->data;
        if (m->sclass == sc_field || m->sclass == sc_member)
            members.push_back({m, nullptr, nullptr});
    }
    size_t n = members.size();

    // Reading.
    size_t idx = 0;
    int64_t cur_unit = -1;          // the current storage offset
    bool prev_bitfield = false;     // the previous element was a bit-field value
    bool prev_designated = false;
    bool need_comma = false;        // an element was read and the ',' after it is current
    for (;;) {
        if (idx >= n) {
            if (!(need_comma && braced && prev_designated))
                break;
            token_next();
            need_comma = false;
            if (token_cur.code != tok_dot)
                break;
        } else if (need_comma) {
            token_next();
            need_comma = false;
            if (token_cur.code == tok_rbrace)
                break;
        }
        bool designated = false;
        if (token_cur.code == tok_dot) {
            token_next();
            if (token_cur.code != tok_ident) {
                err_error(MSG_ident_expected);
                idx++;
                continue;
            }
            size_t j = 0;
            while (j < n && strcmp(members[j].m->name, token_cur.ident) != 0)
                j++;
            if (j == n) {
                err_error(MSG_not_member, token_cur.ident, tag->name);
                for (InitMember &r : members)
                    release_member(r);
                if (braced) {
                    skip_to_close_brace();
                    token_next();
                }
                return nullptr;
            }
            idx = j;
            designated = true;
            token_next();
            if (token_cur.code == tok_assign)
                token_next();
        }
        if (idx >= n)
            break;
        InitMember &r = members[idx];
        Symbol *m = r.m;
        if (!designated && (m->flags & SFL_union_later)) {
            idx++;
            continue;
        }
        if (m->sclass == sc_field) {
            if (!designated && cur_unit == (int64_t)m->offset && !prev_bitfield) {
                idx++;
                continue;
            }
            cur_unit = m->offset;
            ExprNode *v = exp_implicit_cast(m->type, exp_decay(read_value()));
            v = evalu8_fold(v);
            if (r.value)
                expr_free_tree(r.value);
            r.value = v;
            prev_bitfield = true;
        } else if (m->sclass == sc_member) {
            if (!designated && cur_unit == (int64_t)m->offset) {
                idx++;
                continue;
            }
            cur_unit = m->offset;
            prev_bitfield = false;
            // Members sharing the offset (a union's) lose what they had: the
            // object holds one of them.
            for (InitMember &o : members)
                if (o.m->sclass == sc_member && o.m->offset == m->offset)
                    release_member(o);
            r.value = init_elem(m->type, &r.data, s, offset + m->offset);
        } else {
            init_assert(INIT_IE_init_struct_elems);
        }
        prev_designated = designated;
        if (token_cur.code != tok_comma)
            break;
        if (!braced && designated)
            break;
        need_comma = true;
        idx++;
    }

    // Emitting, in member order.
    init_running_offset = remembered;
    DataDef *out = nullptr;
    ExprNode *result = nullptr;
    uint32_t cur = 0;   // offset reached, from the start of the struct
    for (size_t i = 0; i < n;) {
        InitMember &r = members[i];
        Symbol *m = r.m;
        if (m->sclass == sc_field) {
            size_t end;
            ExprNode *c = unit_value(members, i, &end);
            if (c && m->offset >= cur) {
                datadef_append_zeros(&out, (long)(m->offset - cur));
                result = expr_join_comma(result, init_scalar(s, &out, c, offset + m->offset));
                cur = m->offset + typenode_size(m->type);
            } else if (c) {
                expr_free_tree(c);
            }
            i = end;
            continue;
        }
        if (r.data && m->offset >= cur) {
            datadef_append_zeros(&out, (long)(m->offset - cur));
            uint32_t size = datadef_size(r.data);
            datadef_concat(&out, r.data);
            r.data = nullptr;
            init_running_offset += size;
            cur = m->offset + size;
        }
        if (r.value) {
            result = expr_join_comma(result, r.value);
            r.value = nullptr;
        }
        release_member(r);
        i++;
    }
    for (InitMember &r : members)
        release_member(r);
    if (si->size > cur)
        datadef_append_zeros(&out, (long)(si->size - cur));
    init_close_brace(braced);
    datadef_concat(slot, out);
    return result;
}

// The character size of a string literal at the current token, 0 when the
// current token is none.
static uint32_t literal_char_size()
{
    if (token_cur.code != tok_string)
        return 0;
    uint32_t code = token_cur.lit_type;
    if (code == ty_none4 || code >= TY_COUNT || ty_size_table[code] <= 0)
        return 1;
    return (uint32_t)ty_size_table[code];
}

// Whether a string literal at the current token initializes an array of
// these elements.
static bool string_fits(TypeNode *elem)
{
    uint32_t cs = literal_char_size();
    return cs && (ty_attr_table[code_of(elem)] & TYA_integral) && typenode_size(elem) == cs;
}

ExprNode *init_array_elems(TypeNode *t, DataDef **slot, Symbol *s, uint32_t offset)
{
    if (!t || code_of(t) != ty_array || !t->next)
        init_assert(INIT_IE_init_array_elems_no_code_of);
    TypeNode *elem = t->next;
    bool braced = token_cur.code == tok_lbrace;
    if (braced)
        token_next();
    bool open = (t->tflags & TF_size_open) != 0;
    uint32_t remembered = init_running_offset;
    ExprNode *result = nullptr;
    DataDef *out = nullptr;

    if (string_fits(elem)) {
        ExprNode *e = exp_assign();
        // The literal may start a larger expression ("abc" + 1): then no
        // string initializes the array, and its bytes stay zero.
        bool is_string = e->op == op_string;
        if (!is_string)
            err_error(MSG_const_init_expected);
        uint32_t length = is_string ? e->length : 0;
        uint32_t limit = open ? length : typenode_size(t);
        uint32_t n = length;
        uint32_t cs = typenode_size(elem);
        if (n >= cs && n - cs == limit && (!cplusplus() || !settings.ansi))
            n = limit;   // the terminating zero is dropped
        if (n > limit) {
            err_error(MSG_too_many_initializers);
            n = limit;
        }
        if (n)
            datadef_append_bytes(&out, n, e->string);
        init_running_offset += n;
        if (limit > n)
            datadef_append_zeros(&out, (long)(limit - n));
        expr_free_tree(e);
    } else {
        uint32_t dim = t->dim;
        uint32_t esize = typenode_size(elem);
        if (!open && dim) {
            uint32_t total = typenode_size(t);
            if (total % dim)
                init_assert(INIT_IE_init_array_elems_total);
            esize = total / dim;
        }
        if (open || dim) {
            InitSlots v{};
            int32_t index = 0;
            for (;;) {
                index = init_designator_index(index, (int32_t)dim, open);
                init_slot_reserve(&v, index);
                ExprNode *r = init_elem(elem, &v.items[index], s, offset + (uint32_t)index * esize);
                result = expr_join_comma(result, r);
                index++;
                if (!open && (uint32_t)index >= dim)
                    break;
                if (init_next_elem())
                    break;
            }
            init_running_offset = remembered;
            init_slots_flatten(&v, open, dim, esize, &out);
            init_slots_free(&v);
        }
    }
    init_close_brace(braced);
    datadef_concat(slot, out);
    return result;
}

ExprNode *init_copy_from_temp(Symbol *var, Symbol *temp)
{
    datadef_merge_zero_runs(temp->dt);
    ExprNode *r;
    if (datadef_is_all_zeros(temp->dt)) {
        ExprNode *addr = expr_make_address(var);
        ExprNode *args = expr_join_param(expr_make_int_const(typenode_basic_types[ty_uint], temp->dt->data.count),
                                         expr_make_int_const(typenode_basic_types[ty_char], 0));
        r = expr_make_binary(op_memset, addr->type, addr, args);
    } else {
        ExprNode *dst = expr_make_var(var);
        ExprNode *src = expr_make_var(temp);
        r = expr_make_binary(op_streq, var->type, dst, src);
    }
    return r;
}

Symbol *init_alloca_symbol()
{
    if (ScopeLevel *g = scopestack_find_level(SCOPE_global)) {
        if (g->root)
            if (Symbol *s = g->lookup("alloca", g->root))
                return s;
    }
    // Declared implicitly: void *alloca(unsigned), not entered in any level.
    bool stdcall = (settings.target_env & ENV_mf) && ty_size_table[ty_int] == 4;
    unsigned model = settings.model % TY_MODELS;
    bool far = model == 1 || model == 3 || model == 4;
    uint32_t code = stdcall ? (far ? ty_far_std_func : ty_std_func) : (far ? ty_far_cfunc : ty_cfunc);
    TypeNode *ret = (settings.target_env & ENV_dos)
                        ? typenode_new_with_next(ty_ss_ptr, typenode_basic_types[ty_void])
                        : typenode_void_ptr;
    TypeNode *f = typenode_new_with_next(code, ret);
    f->mangle = stdcall ? mangle_stdcall : mangle_c;
    f->tflags = TF_prototype;
    paramlist_append(&f->params, typenode_basic_types[ty_uint]);
    return sym_create("alloca", sc_extern, f);
}

// ---------------------------------------------------------------------------
// Automatic scalars

ExprNode *init_auto(Symbol *s)
{
    if (!s || !s->type)
        init_assert(INIT_IE_init_auto_no_type);
    if (token_cur.code == tok_lbrace) {
        if (nesting_exceeded())
            return nullptr;
        token_next();
        init_nesting++;
        ExprNode *r = init_auto(s);
        init_nesting--;
        require_close_brace();
        return r;
    }
    ExprNode *e = evalu8_fold(exp_decay(exp_assign()));
    TypeNode *t = s->type;
    uint32_t c = code_of(t);
    bool ref = c == ty_ref || c == ty_near_ref || c == ty_far_ref;
    if ((t->ty & mTYconst) && e->op == op_const) {
        ExprNode *v = evalu8_fold_required(exp_implicit_cast(ref ? t->next : t, expr_copy_tree(e)));
        if (v->op != op_const)
            init_assert(INIT_IE_init_auto_op);
        if (s->flags & SFL_has_value)
            expr_free_tree(s->value);
        s->value = v;
        s->flags |= SFL_has_value;
    }
    ExprNode *var = expr_make_var(s);
    if (ref) {
        TypeNode *p = msc_pointer_to(t->next);
        expr_replace_type(var, p);
        bool array_ptr = code_of(t->next) == ty_array && (ty_attr_table[code_of(e->type)] & TYA_pointer) &&
                         e->type->next && t->next->next &&
                         exp_type_match(e->type->next, t->next->next, TM_exact);
        if (!array_ptr)
            e = exp_implicit_cast(t, e);
        expr_replace_type(e, p);
    } else {
        e = exp_implicit_cast(t, e);
    }
    unsigned op = is_aggregate(t) ? op_streq : op_eq;
    return expr_make_binary(op, var->type, var, e);
}

// ---------------------------------------------------------------------------
// The declaration entry and the per-variable driver

void init_declaration(Symbol *s)
{
    if (!s || !s->type)
        init_assert(INIT_IE_init_declaration_no_type);
    if (cplusplus())
        nspace_check_enclosing(s);
    switch (s->sclass) {
    case sc_auto:
    case sc_register:
        if (s->type->ty & mTYcs) {
            s->sclass = sc_static;
            goto static_class;
        }
        if (s->table_index == -1)
            sym_table_add(s);
        if (cplusplus() && bblock_cur) {
            // The temporaries the initializer made are destroyed after it,
            // but for the one a reference to const binds.
            int first = func_local_objects.count;
            init_variable(s);
            int last = func_local_objects.count;
            TypeNode *t = s->type;
            bool const_ref = (ty_attr_table[code_of(t)] & TYA_reference) && t->next && (t->next->ty & mTYconst);
            if (const_ref && last > first)
                last--;
            int end = last;
            // The object itself stays alive.
            for (int i = first; i < last; i++)
                if (func_local_objects.items[i] == s)
                    end = i;
            ExprNode *calls = nullptr;
            if (end > first)
                func_add_dtor_calls(&calls, first, end, 0, 1);
            append_to_block(calls);
            return;
        }
        init_variable(s);
        return;
    case sc_public:
        // A C++ const object declared extern and now defined: a definition
        // with external linkage.
        if (!cplusplus())
            init_assert(INIT_IE_init_declaration_no_cplusplus);
        s->sclass = sc_global;
        goto global_class;
    case sc_none:
        if (!err_count)
            init_assert(INIT_IE_init_declaration_no_err_count);
        [[fallthrough]];
    case sc_global:
    global_class:
        if (s->scope && s->scope->sclass != sc_struct && s->scope->sclass != sc_namespace)
            s->sclass = sc_comdat;
        [[fallthrough]];
    case sc_static:
    case sc_comdat:
    static_class:
        if (typenode_has_vla(s->type)) {
            err_error(MSG_vla_not_allowed);
            return;
        }
        init_variable(s);
        if (s->sclass == sc_static && sym_current_function && s->table_index == -1)
            sym_table_add(s);
        return;
    case sc_extern:
        if (typenode_has_vla(s->type))
            err_error(MSG_vla_not_allowed);
        s->location = (s->type->ty & mTYfar) ? 24 : 10;
        return;
    case sc_parameter:
    case sc_regpar:
    case sc_fastpar:
        if (s->table_index == -1)
            sym_table_add(s);
        return;
    default:
        init_assert(INIT_IE_init_declaration_default);
    }
}

// Without an initializer: tentative definitions, zeros, the checks of C++.
static void no_initializer(Symbol *s)
{
    bool cpp = cplusplus();
    bool local_static = is_local_static(s);
    switch (s->sclass) {
    case sc_static:
        if (!sym_current_function && (!cpp || !class_needs_construction(s->type))) {
            s->sclass = sc_extern;
            s->location = 10;
            s->flags |= SFL_tentative;
            list_add_first(s, &init_tentative_list);
            return;
        }
        datadef_append_zeros(&s->dt, (long)typenode_size(s->type));
        if (cpp && !local_static)
            sym_static_init = true;
        break;
    case sc_global:
    case sc_comdat:
        s->sclass = sc_global;
        if (s->dt)
            return;
        datadef_common_zeros(s);
        if (cpp && !local_static)
            sym_static_init = true;
        break;
    default:
        break;
    }
    // An open size is reported by the size query, which clears the flag.
    if (code_of(s->type) == ty_array || code_of(s->type) == ty_struct)
        typenode_size(s->type);
    if (s->type->tflags & TF_vla) {
        // The dimensions are kept in temporaries, then the array's storage
        // comes from alloca: v = alloca(size), v as a pointer to its first
        // element.
        append_to_block(typenode_save_vla_dims(&s->type));
        ExprNode *ptr = exp_decay(expr_make_var(s));
        Symbol *al = init_alloca_symbol();
        ExprNode *call = expr_make_binary(op_call, al->type->next, expr_make_var(al), expr_sizeof_type(s->type));
        call = exp_implicit_cast(ptr->type, call);
        append_to_block(expr_make_binary(op_eq, ptr->type, ptr, call));
    }
    if (!cpp)
        return;
    uint32_t c = code_of(s->type);
    bool ref = c == ty_ref || c == ty_near_ref || c == ty_far_ref;
    if (ref || ((s->type->ty & mTYconst) && c != ty_struct && !(s->sclass == sc_static && !settings.ansi)))
        err_error(MSG_needs_init, s->name);
    else if (class_needs_construction(s->type) && (c == ty_struct || c == ty_array)) {
        ExprNode *args = nullptr;
        if (token_cur.code == tok_lpar) {
            token_next();
            if (token_cur.code != tok_rpar)
                args = exp_comma();
            token_expect(tok_rpar, MSG_rpar_expected);
        }
        append_to_block(init_ctor_call(s, s->type, args, 0, 1, nullptr));
    }
}

// The array of open size: its dimension comes from the initializer.
static ExprNode *open_array(Symbol *target)
{
    TypeNode *t = target->type;
    TypeNode *elem = t->next;
    ExprNode *result = nullptr;
    bool braced_string = false;
    if (token_cur.code == tok_lbrace) {
        token_next();
        braced_string = string_fits(elem);
        if (!braced_string) {
            // The elements, each into its slot.
            uint32_t esize = typenode_size(elem);
            InitSlots v{};
            int32_t index = 0, highest = -1;
            uint32_t remembered = init_running_offset;
            if (token_cur.code != tok_rbrace) {
                for (;;) {
                    index = init_designator_index(index, 0, 1);
                    init_slot_reserve(&v, index);
                    ExprNode *r = init_elem(elem, &v.items[index], target, (uint32_t)index * esize);
                    result = expr_join_comma(result, r);
                    if (index > highest)
                        highest = index;
                    index++;
                    if (init_next_elem())
                        break;
                }
            }
            init_running_offset = remembered;
            init_slots_flatten(&v, 1, 0, esize, datadef_last(&target->dt));
            init_slots_free(&v);
            typenode_set_dim(&target->type, (uint32_t)(highest + 1));
            require_close_brace();
            return result;
        }
    }
    if (token_cur.code == tok_string || token_cur.code == tok_lpar) {
        bool fits = string_fits(elem);
        ExprNode *e = evalu8_fold(read_value());
        if (fits && e->op == op_string) {
            uint32_t cs = typenode_size(elem);
            if (target->dt)
                init_assert(INIT_IE_open_array);
            typenode_set_dim(&target->type, e->length / cs);
            datadef_append_bytes(&target->dt, e->length, e->string);
            init_running_offset += e->length;
            expr_free_tree(e);
        } else {
            typenode_set_dim(&target->type, 1);
            e = exp_implicit_cast(elem, exp_decay(e));
            result = init_scalar(target, &target->dt, evalu8_fold_sizeof(e), 0);
        }
        if (braced_string)
            require_close_brace();
        return result;
    }
    typenode_set_dim(&target->type, 1);
    return init_elem(elem, &target->dt, target, 0);
}

// The initializer of a second definition of `s` (reported as already
// defined by the declaration) is read for a scratch symbol of the same
// name, class and type, and dropped with it: the first definition's data
// stays whole.
static bool drop_redefinition(Symbol *s, bool cpp)
{
    if (!(s->flags & SFL_defined))
        return false;
    if (token_cur.code != tok_assign && !(cpp && token_cur.code == tok_lpar && !is_aggregate(s->type)))
        return false;
    Symbol *scratch = sym_alloc(s->name);
    scratch->sclass = s->sclass;
    scratch->scope = s->scope;
    scratch->flags = s->flags & ~(SFL_defined | SFL_has_value | SFL_has_tree);
    typenode_store(&scratch->type, s->type);
    init_variable(scratch);
    sym_free_tree(scratch);
    return true;
}

void init_variable(Symbol *s)
{
    if (!s || !s->type)
        init_assert(INIT_IE_init_variable_no_type);
    bool cpp = cplusplus();
    if (drop_redefinition(s, cpp))
        return;
    Symbol *saved_class = sym_current_class;
    bool pushed_class = false;
    // The initializer is read in the scope of the class or namespace that
    // encloses the variable.
    if (cpp && s->scope && (s->scope->sclass == sc_struct || s->scope->sclass == sc_namespace)) {
        scopestack_push_symbol(s->scope);
        pushed_class = true;
        if (s->scope->sclass == sc_struct)
            sym_current_class = s->scope;
    }
    bool saved_static_init = sym_static_init;
    bool local_static = is_local_static(s);

    bool paren = false;
    if (token_cur.code == tok_assign) {
        token_next();
    } else if (cpp && token_cur.code == tok_lpar && !is_aggregate(s->type)) {
        token_next();
        paren = true;
    } else {
        no_initializer(s);
        goto done;
    }

    s->flags |= SFL_defined;
    {
        ExprNode *result = nullptr;
        Symbol *target = s;
        Symbol *temp = nullptr;
        TypeNode *t = s->type;
        uint32_t c = code_of(t);
        bool is_auto = s->sclass == sc_auto || s->sclass == sc_register;

        if (cpp && c == ty_struct && class_has_ctor(t) && token_cur.code != tok_lbrace) {
            if (s->sclass == sc_static || s->sclass == sc_global) {
                datadef_append_zeros(&s->dt, (long)typenode_size(t));
                if (!local_static)
                    sym_static_init = true;
            }
            result = init_ctor_call(s, t, exp_assign(), 0, 0x21, nullptr);
        } else if (cpp && c == ty_array && init_class_array(s)) {
            // The elements are constructed; the expression went to the
            // block or to the dynamic initializers.
        } else {
            if (is_auto && is_aggregate(t) && (token_cur.code == tok_lbrace || c == ty_array)) {
                temp = sym_new_temp(sc_static, t);
                temp->flags |= SFL_defined | (cpp ? SFL_no_dtor : 0u);
                target = temp;
            }
            if (c == ty_array && (t->tflags & TF_size_open)) {
                if (cpp && target == s && !local_static &&
                    (s->sclass == sc_global || s->sclass == sc_static))
                    sym_static_init = true;
                result = open_array(target);
            } else {
                bool brace = token_cur.code == tok_lbrace;
                if (!brace) {
                    bool static_struct = !cpp && c == ty_struct && !is_auto;
                    bool array = c == ty_array && t->dim >= 2 && !string_fits(t->next);
                    if (static_struct || array)
                        err_error(MSG_lbrace_expected);
                }
                switch (target->sclass) {
                case sc_auto:
                case sc_register:
                    result = init_auto(target);
                    break;
                case sc_static:
                case sc_global:
                case sc_comdat:
                    if (!cpp && target->sclass == sc_comdat)
                        init_assert(INIT_IE_init_variable_no_cpp);
                    if (!cpp) {
                        result = init_elem(t, &target->dt, target, 0);
                        break;
                    }
                    // A temporary made inside a function body counts as a
                    // local static: its run-time parts stay with the block.
                    local_static = is_local_static(target);
                    if (!local_static)
                        sym_static_init = true;
                    if (c == ty_struct && !brace) {
                        ExprNode *e = evalu8_fold_sizeof(exp_implicit_cast(t, exp_assign()));
                        result = init_scalar(target, &target->dt, e, 0);
                    } else {
                        result = init_elem(t, &target->dt, target, 0);
                    }
                    if (result && sym_static_init && !local_static) {
                        list_add_last(result, &init_dynamic_list);
                        result = nullptr;
                    }
                    break;
                default:
                    init_assert(INIT_IE_init_variable_default);
                }
            }
        }
        if (paren)
            token_expect(tok_rpar, MSG_rpar_expected);
        if (temp) {
            typenode_store(&s->type, temp->type);
            result = expr_join_comma(result, init_copy_from_temp(s, temp));
        }
        append_to_block(result);
    }

done:
    sym_static_init = saved_static_init;
    if (pushed_class)
        scopestack_pop();
    sym_current_class = saved_class;
}
