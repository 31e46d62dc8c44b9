// Inline functions: the test after each inline body, and the expansion of
// calls into copies of the callee's returning expression.
#include "parser/inline.h"

#include "foundation/err.h"
#include "foundation/util.h"
#include "include/block.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "foundation/tk.h"
#include "parser/cpp.h"
#include "parser/exp2.h"
#include "parser/msc.h"
#include "parser/nwc.h"
#include "parser/struct.h"
#include "repr/el.h"
#include "repr/symbol.h"
#include "repr/type.h"

// Numbers of the module's checks.
enum : int {
    INLINE_IE_not_inline_function = 52,
    INLINE_IE_no_body = 62,
    INLINE_IE_local_sclass = 363,
    INLINE_IE_argument_shape = 462,
};

InlineState inline_state;

// The list lies in the front-end heap, which is released with the run.
void inline_reset()
{
    inline_state = InlineState{};
}

// Trees deeper than this are left as they are: the walk follows the
// input's nesting.
constexpr int INLINE_DEPTH_MAX = 10000;

void inline_assert(int line)
{
    fatal_internal_error("inline", line);
}

static bool is_inline_sclass(int sc)
{
    return sc == sc_inline || sc == sc_sinline || sc == sc_einline;
}

static bool is_function_type(TypeNode *t)
{
    return t && tybasic(t->ty) < TY_COUNT && (ty_attr_table[tybasic(t->ty)] & TYA_function);
}

bool inline_can_expand(Symbol *f)
{
    if (!f || !is_inline_sclass(f->sclass) || !f->finfo || !is_function_type(f->type))
        inline_assert(INLINE_IE_not_inline_function);
    FuncInfo *fi = f->finfo;
    BasicBlock *b = fi->first_block;
    if (!b)
        inline_assert(INLINE_IE_no_body);
    if (settings.flags1 & CFG1_no_inline)
        return false;
    TypeNode *t = f->type;
    if (!(t->tflags & TF_prototype) || !(t->tflags & TF_fixed))
        return false;
    if (t->ty & mTYimport)
        return false;
    if (b->next)
        return false;
    if (b->kind == BK_retexp)
        return true;
    if (b->kind == BK_ret)
        return (t->next && tybasic(t->next->ty) == ty_void) || (fi->fflags & (FF_ctor | FF_dtor));
    return false;
}

// ---------------------------------------------------------------------------
// The walk

static bool is_call(unsigned op)
{
    return op == op_call || op == op_ucall || op == op_call_pure || op == op_ucall_pure;
}

// A function whose body exists only as saved tokens of a class-template
// instance gets its body now.
static void generate_member_body(Symbol *s)
{
    if (s && s->finfo && s->finfo->body_tokens && s->finfo->member_of)
        struct_instantiate_member_body(s);
}

static ExprNode *scan(ExprNode *e, int depth);

// The class of a type that has a destructor, or null.
static Symbol *class_with_dtor(TypeNode *t)
{
    if (!t || tybasic(t->ty) != ty_struct || !t->tag || !t->tag->sinfo)
        return nullptr;
    return t->tag->sinfo->dtor ? t->tag : nullptr;
}

// An automatic that the expansion brought in joins the function's table;
// a class object among them is destroyed with the other pending ones.
static void scan_leaf(ExprNode *e, int depth)
{
    if (e->op != op_var && e->op != op_relconst)
        return;
    Symbol *s = e->sym;
    if (!s)
        return;
    if (s->sclass == sc_auto && s->table_index < 0 && (settings.flags3 & CFG3_cplusplus)) {
        sym_table_add(s);
        if (class_with_dtor(s->type) && !(s->flags & SFL_no_dtor)) {
            ExprNode *call = cpp_dtor_call(s->type, expr_make_address(s), nullptr, 0);
            if (call)
                list_add_last(scan(call, depth + 1), &inline_state.pending_dtors);
        }
    } else if (is_function_type(s->type)) {
        generate_member_body(s);
    }
}

// The function that a call (looked for through comma chains) calls, or
// null.
static Symbol *called_function(ExprNode *e)
{
    for (int hops = 0; e && e->op == op_comma && hops < INLINE_DEPTH_MAX; hops++)
        e = e->right;
    if (!e || !is_call(e->op))
        return nullptr;
    ExprNode *f = e->left;
    if (f && f->op == op_ind && f->left && f->left->op == op_addr)
        f = f->left->left;
    return f && f->op == op_var ? f->sym : nullptr;
}

static ExprNode *scan(ExprNode *e, int depth)
{
    if (!e || depth > INLINE_DEPTH_MAX)
        return e;
    if (op_is_binary(e->op)) {
        e->left = scan(e->left, depth + 1);
        e->right = scan(e->right, depth + 1);
        if (is_call(e->op))
            return inline_call(e);
        return e;
    }
    if (e->op == op_unary140) {
        // A class object built in place from a call: the called member's
        // body is generated before the operands are expanded.
        generate_member_body(called_function(e->left));
        e->left = scan(e->left, depth + 1);
        return e;
    }
    if (op_is_unary(e->op)) {
        e->left = scan(e->left, depth + 1);
        if (is_call(e->op))
            return inline_call(e);
        return e;
    }
    scan_leaf(e, depth);
    return e;
}

ExprNode *inline_scan(ExprNode *e)
{
    return scan(e, 0);
}

ExprNode *inline_call(ExprNode *call)
{
    // The callee "*&f" is f.
    ExprNode *f = call->left;
    if (f && f->op == op_ind && f->left && f->left->op == op_addr && f->left->left &&
        f->left->left->op == op_var) {
        ExprNode *var = f->left->left;
        f->left->left = nullptr;
        expr_free_tree(f);
        call->left = var;
        f = var;
    }
    if (!f || f->op != op_var || !f->sym || !is_function_type(f->sym->type))
        return call;
    Symbol *s = f->sym;
    generate_member_body(s);
    FuncInfo *fi = s->finfo;
    if (!fi || !(s->flags & SFL_defined)) {
        nwc_pending_mark(s);
        return call;
    }
    if (is_inline_sclass(s->sclass) && (fi->fflags & FF_inlinable) && !(fi->fflags & FF_expanding) &&
        fi->first_block)
        return inline_expand(s, call);
    nwc_pending_add(s);
    return call;
}

// Redirects each variable node of an inlined local to its copy.
static void remap(ExprNode *e, int depth)
{
    while (e && depth <= INLINE_DEPTH_MAX) {
        if (op_is_leaf(e->op)) {
            if ((e->op == op_var || e->op == op_relconst) && e->sym && (e->sym->flags & INLINE_SFL_inlined)) {
                uint32_t i = e->sym->cg_word4;
                if (i < sym_func_table.count)
                    e->sym = sym_func_table.items[i];
            }
            return;
        }
        if (op_is_binary(e->op))
            remap(e->right, depth + 1);
        e = e->left;
        depth++;
    }
}

void inline_remap_locals(ExprNode *e)
{
    remap(e, 0);
}

// Whether the tree holds the placeholder of an object built in place.
static bool has_result_slot(ExprNode *e, int depth)
{
    while (e && depth <= INLINE_DEPTH_MAX) {
        if (e->op == op_leaf141)
            return true;
        if (op_is_leaf(e->op))
            return false;
        if (op_is_binary(e->op) && has_result_slot(e->right, depth + 1))
            return true;
        e = e->left;
        depth++;
    }
    return false;
}

// The next parameter copy after table index *counter.
static Symbol *next_param_copy(int *counter)
{
    while ((uint32_t)*counter < sym_func_table.count) {
        Symbol *s = sym_func_table.items[(*counter)++];
        if ((s->flags & INLINE_SFL_copy) && (s->sclass == sc_register || s->sclass == sc_auto))
            return s;
    }
    return nullptr;
}

// Each argument becomes an assignment to the next parameter copy (a struct
// assignment for a class type); arguments beyond the parameters are kept
// for their side effects.
static ExprNode *bind_one(int *counter, ExprNode *arg)
{
    Symbol *p = next_param_copy(counter);
    if (!p)
        return arg;
    TypeNode *t = p->type;
    if (arg->op == op_unary140) {
        // An object built in place in the argument area is built in the
        // parameter's copy instead.
        ExprNode *built = arg->left;
        arg->left = nullptr;
        expr_free_tree(arg);
        if (!has_result_slot(built, 0))
            inline_assert(INLINE_IE_argument_shape);
        exp_patch_result_slot(built, msc_pointer_to(t), p, 0);
        return built;
    }
    unsigned op = t && tybasic(t->ty) == ty_struct ? op_streq : op_eq;
    return expr_make_binary(op, t, expr_make_var(p), arg);
}

ExprNode *inline_bind_args(int *counter, ExprNode *args)
{
    if (!args)
        return nullptr;
    if (args->op == op_param) {
        ExprNode *l = args->left, *r = args->right;
        args->left = args->right = nullptr;
        expr_free_tree(args);
        ExprNode *a = inline_bind_args(counter, l);
        ExprNode *b = inline_bind_args(counter, r);
        if (!a)
            return b;
        if (!b)
            return a;
        return expr_join_comma(a, b);
    }
    return bind_one(counter, args);
}

ExprNode *inline_expand(Symbol *f, ExprNode *call)
{
    FuncInfo *fi = f->finfo;
    ExprNode *body = fi->first_block->expr ? expr_copy_tree(fi->first_block->expr) : nullptr;
    int first_copy = (int)sym_func_table.count;
    for (uint32_t i = 0; i < fi->locals.count; i++) {
        Symbol *s = fi->locals.items[i];
        int sc;
        switch (s->sclass) {
        case sc_auto: case sc_register: case sc_pseudo:
            sc = s->sclass;
            break;
        case sc_parameter: case sc_fastpar:
            sc = sc_auto;
            break;
        case sc_regpar:
            sc = sc_register;
            break;
        case sc_static: case sc_global: case sc_locstat: case sc_extern: case sc_comdat:
            continue;
        default:
            inline_assert(INLINE_IE_local_sclass);
        }
        Symbol *c = sym_copy(s);
        c->sclass = (int8_t)sc;
        c->flags |= INLINE_SFL_copy;
        s->cg_word4 = (uint32_t)sym_table_add(c);
        s->flags |= INLINE_SFL_inlined;
    }
    inline_remap_locals(body);
    if ((settings.flags3 & CFG3_eh) && ((fi->fflags & FF_ctor) || (fi->fflags2 & FF2_class_tables))) {
        ExprNode *marker = expr_make_unary(op_info, typenode_basic_types[ty_void],
                                           expr_make_int_const(typenode_basic_types[ty_int], 0));
        body = body ? expr_make_binary(op_comma, body->type, marker, body) : marker;
    }
    ExprNode *args = call->op == op_call || call->op == op_call_pure ? call->right : nullptr;
    if (args) {
        call->right = nullptr;
        int counter = first_copy;
        ExprNode *bindings = inline_bind_args(&counter, args);
        if (bindings)
            body = body ? expr_join_comma(bindings, body) : bindings;
    }
    for (uint32_t i = 0; i < fi->locals.count; i++)
        fi->locals.items[i]->flags &= ~INLINE_SFL_inlined;
    if (!body)
        body = expr_make_int_const(typenode_basic_types[ty_int], 0);
    body->pos = call->pos;
    fi->fflags |= FF_expanding;
    body = inline_scan(body);
    fi->fflags &= ~FF_expanding;
    expr_free_tree(call);
    return body;
}
