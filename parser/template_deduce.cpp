// Templates: deduction of function-template arguments from call arguments,
// the rating of a whole call for overload resolution, and the partial
// ordering of two function templates.
#include "parser/template.h"
#include "parser/template_internal.h"

#include <cstring>
#include <vector>

#include "foundation/tk.h"
#include "foundation/util.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "parser/cpp_overload.h"
#include "parser/exp2.h"
#include "repr/el.h"
#include "repr/evalu8.h"
#include "repr/symbol.h"
#include "repr/type.h"

// Bit of Param.pflags in a deduced list: the value came from an explicit
// template argument.
constexpr uint32_t DEDUCED_explicit = 0x100;

// A null type reads as ty_void, so the predicates and comparisons below can be asked about a
// missing type without a test first.
static uint32_t code(TypeNode *t)
{
    return t ? tybasic(t->ty) : ty_void;
}

// A code outside the attribute table gives no attributes, which makes the predicates built on this
// answer false instead of reading past the table.
static uint32_t attr(TypeNode *t)
{
    uint32_t c = code(t);
    return c < TY_COUNT ? ty_attr_table[c] : 0;
}

static bool is_ref(TypeNode *t) { return attr(t) & TYA_reference; }
static bool is_func(TypeNode *t) { return attr(t) & TYA_function; }
static bool is_mptr(TypeNode *t) { return t && code(t) == ty_memptr; }
// Member pointers and the null pointer type are excluded whatever the attribute table says of
// them, because walk compares member pointers in a branch of their own, by class tag.
static bool is_ptr(TypeNode *t) { return (attr(t) & TYA_pointer) && !is_mptr(t) && code(t) != ty_nullptr; }
static uint32_t cv_of(TypeNode *t) { return t ? t->ty & (mTYconst | mTYvolatile) : 0; }

// A parameter's kind is read from its declaration: a type makes it a value parameter, bit 1 of
// pflags or a parameter list of its own a template template parameter, and neither of them a type
// parameter. Ask this of the declared list, not of the deduced one, where type holds the type that
// was deduced.
static bool is_value_param(Param *p) { return p->type != nullptr; }
static bool is_template_param(Param *p) { return (p->pflags & 1) || p->tparams; }

// Tests the slots for all three kinds of argument, so the caller need not know the parameter's
// kind. Null counts as no value.
int template_arg_has_value(Param *a)
{
    return a && (a->type || a->default_expr || a->sym);
}

// Builds an empty list parallel to the declared parameters, one entry for one entry in the same
// order, since later code steps through both lists together. The new list belongs to the caller
// and is released with paramlist_free.
Param *template_deduced_list(Param *tparams)
{
    Param *list = nullptr;
    Param **tail = &list;
    for (Param *p = tparams; p; p = p->next) {
        Param *n = paramlist_new_param();
        if (p->name)
            n->name = mem_copy_string(p->name);
        n->pflags = p->pflags & 1;
        *tail = n;
        tail = &n->next;
    }
    return list;
}

// Equal value arguments: trees of the same scalar type that the tree
// comparison accepts. A value of another type (after an error) is equal to
// nothing.
int template_values_equal(ExprNode *a, ExprNode *b)
{
    uint32_t ca = code(a ? a->type : nullptr), cb = code(b ? b->type : nullptr);
    // The type codes must agree before the trees are compared, so a char 3 and an int 3 are
    // different arguments. A missing tree on either side also counts as unequal, even when both
    // are missing.
    if (!a || !b || ca != cb || ca == ty_struct || ca == ty_array || ca == ty_void || (attr(a->type) & TYA_function))
        return 0;
    return expr_trees_equal(a, b) != 0;
}

// Whether a value-parameter expression names a template parameter.
static bool expr_depends(ExprNode *e, int depth = 0)
{
    if (!e || depth > 200)
        return false;
    // The flag settles the question for a whole subtree; without it the operands are searched down
    // to the leaves, and the search gives up with "no" beyond 200 levels.
    if (e->eflags & EF_dependent)
        return true;
    if (op_is_leaf(e->op)) {
        // template_param_symbol declares a value parameter as an sc_const symbol and sets no value
        // for it, so a constant without a value is taken for a template parameter.
        if (e->op == op_var && e->sym && e->sym->sclass == sc_const && !(e->sym->flags & SFL_has_value))
            return true;
        return false;
    }
    if (op_is_binary(e->op) && expr_depends(e->right, depth + 1))
        return true;
    return expr_depends(e->left, depth + 1);
}

// Follows the chain of next types, so for a pointer to a function taking T it passes the pointer,
// reaches the function and finds T among the parameters. Function parameters, array dimensions and
// the arguments of class template instances branch off that chain and are searched separately.
int template_type_depends(TypeNode *type)
{
    for (TypeNode *t = type; t; t = t->next) {
        uint32_t c = code(t);
        if (c == ty_ident || c == ty_template || (t->tflags & TF_dependent))
            return 1;
        if (c < TY_COUNT && (ty_attr_table[c] & TYA_function)) {
            for (Param *p = t->params; p; p = p->next)
                if (template_type_depends(p->type))
                    return 1;
        } else if (c == ty_array && (t->tflags & TF_vla) && expr_depends(t->vla_expr)) {
            return 1;
        } else if (c == ty_struct && t->tag && t->tag->sclass == sc_struct && t->tag->sinfo &&
                   t->tag->sinfo->template_sym) {
            // An instance can itself be written in terms of parameters, as X<T> is inside a
            // template, so its type and value arguments are searched as well.
            for (Param *p = t->tag->sinfo->template_args; p; p = p->next)
                if ((p->type && template_type_depends(p->type)) || expr_depends(p->default_expr))
                    return 1;
        }
    }
    return 0;
}

// The template parameter of that name and its entry in the deduced list.
static bool find_param(Param *tparams, Param *deduced, const char *name, Param **tp, Param **dp)
{
    // The two lists advance together and the name is compared on the declared list alone. This
    // relies on deduced having been built from the same tparams by template_deduced_list.
    for (Param *p = tparams, *d = deduced; p && d; p = p->next, d = d->next)
        if (p->name && name && !strcmp(p->name, name)) {
            *tp = p;
            *dp = d;
            return true;
        }
    return false;
}

// The value parameter that an array dimension or value pattern names.
static bool value_param_of(ExprNode *e, Param *tparams, Param *deduced, Param **tp, Param **dp)
{
    // Steps down through unary nodes to reach the symbol, but stops at address-of and indirection,
    // because what lies below those is not the value of the pattern.
    while (e && (e->op == op_ind || op_is_unary(e->op)) && e->left && e->op != op_addr && e->op != op_ind)
        e = e->left;
    if (!e || e->op != op_var || !e->sym || e->sym->sclass != sc_const)
        return false;
    return find_param(tparams, deduced, e->sym->name, tp, dp) && is_value_param(*tp);
}

// Replaces bound type parameters, working from the innermost type outwards. For T* with T bound to
// int, the inner call returns int, which differs from T, so the pointer node is copied and made to
// point to int. The result may be the type passed in, a type owned by the deduced list or a new
// node, and no reference is counted for the caller: raise refcount before use and release
// afterwards, as walk does.
TypeNode *template_fn_subst(TypeNode *type, Param *tparams, Param *deduced)
{
    if (!type || !template_type_depends(type))
        return type;
    uint32_t c = code(type);
    if (c == ty_ident) {
        Param *tp, *dp;
        if (find_param(tparams, deduced, type->ident, &tp, &dp) && dp->type) {
            uint32_t cv = cv_of(type);
            if (!cv)
                return dp->type;
            // The qualifiers written on the parameter are added to the bound type, so const T with
            // T bound to int gives const int. The bound type is shared with the deduced list,
            // hence the reference held while its type word is changed.
            TypeNode *t = dp->type;
            t->refcount++;
            typenode_set_word(&t, t->ty | cv);
            t->refcount--;
            return t;
        }
        return type;
    }
    TypeNode *next = template_fn_subst(type->next, tparams, deduced);
    bool params = c < TY_COUNT && (ty_attr_table[c] & TYA_function);
    if (next == type->next && !params)
        return type;
    // The change is made in a copy, since the original node is part of the template's declaration
    // and later calls are deduced against it.
    TypeNode *t = typenode_copy(type);
    typenode_store(&t->next, next);
    if (params)
        for (Param *p = t->params; p; p = p->next)
            typenode_store(&p->type, template_fn_subst(p->type, tparams, deduced));
    if (c == ty_array && (t->tflags & TF_vla)) {
        Param *tp, *dp;
        if (value_param_of(t->vla_expr, tparams, deduced, &tp, &dp) && dp->default_expr &&
            dp->default_expr->op == op_const) {
            ExprNode *v = t->vla_expr;
            t->vla_expr = nullptr;
            t->tflags &= (uint16_t)~TF_vla;
            t->dim = (uint32_t)*(int64_t *)dp->default_expr->value;
            (void)v;
        }
    }
    return t;
}

// An lvalue of the type, standing for an argument whose expression is not
// at hand.
static ExprNode *probe_of(TypeNode *t)
{
    // An expression of reference type stands for the object referred to, so the probe is built
    // from the type underneath. It is an indirection through a made-up constant address and serves
    // for rating only; rate frees it once the level is known.
    if (is_ref(t) && t->next)
        t = t->next;
    ExprNode *p = expr_make_int_const(typenode_pointer_to(t), 1);
    return expr_make_unary(op_ind, t, p);
}

// Rates the argument against a parameter type without template parameters,
// like an ordinary argument.
static uint8_t rate(TypeNode *param, TypeNode *arg, ExprNode *arg_expr, Match *m)
{
    // The rating works on a copy, so the caller's expression stays as it was and can be rated
    // again against another candidate.
    ExprNode *e = arg_expr ? expr_copy_tree(arg_expr) : probe_of(arg);
    param->refcount++;
    uint8_t level = cpp_match_arg(e, param, m);
    typenode_release(param);
    expr_free_tree(e);
    return level;
}

namespace {

// The state of matching one parameter type against one argument. deduced points to the list shared
// by the whole call, so a binding made for the first argument constrains the second. The remaining
// fields are per argument, and copying the struct with another deduced list gives an independent
// trial.
struct Deduction {
    Param *tparams;
    Param *deduced;
    int mode;
    int cost;          // qualification levels lost
    uint8_t level;     // the worst rating met on the way
    ExprNode *arg_expr;
    // Counts the nodes visited during the whole walk, not the current nesting, since it is not
    // lowered on return. walk fails once it exceeds 1000.
    int depth;
    bool overload_ok;  // an overload set argument: exactly one overload deduced
};

}

static bool walk(Deduction &d, TypeNode *p, TypeNode *a, bool top);

// The function that an argument expression names ("f" or "&f"), or null.
static Symbol *named_function(ExprNode *e)
{
    if (e && e->op == op_addr)
        e = e->left;
    if (e && (e->op == op_var || e->op == op_relconst) && e->sym && is_func(e->sym->type))
        return e->sym;
    return nullptr;
}

// An argument that names a set of overloads: each overload (not an
// instance) is tried against the function type with the bindings so far;
// exactly one must succeed, and its bindings are kept. False when the
// argument names no set; the answer is then in d.overload_ok.
static bool top_overloads(Deduction &d, TypeNode *p, TypeNode *)
{
    Symbol *f = named_function(d.arg_expr);
    // A function without a further overload is no set; the answer is false and walk goes on with
    // the argument's own type.
    if (!f || !f->finfo || !f->finfo->next_overload)
        return false;
    Symbol *first = f;
    // Must be cleared before the trials: each trial calls walk with a function type, which comes
    // back here, and with the expression still present it would find the same set again without
    // end.
    d.arg_expr = nullptr;
    int found = 0;
    Param *chosen = nullptr;
    for (Symbol *g = first; g; g = g->finfo ? g->finfo->next_overload : nullptr) {
        if (g->sclass == sc_functempl || !g->type || !is_func(g->type) ||
            (g->finfo && (g->finfo->fflags & FF_template_inst)))
            continue;
        // Each overload gets its own list, filled with the bindings made so far. Earlier arguments
        // thus restrict the choice, and an overload that fails halfway leaves nothing behind in
        // the real list.
        Param *trial = template_deduced_list(d.tparams);
        for (Param *x = d.deduced, *y = trial; x && y; x = x->next, y = y->next) {
            if (x->type) {
                y->type = x->type;
                y->type->refcount++;
            }
            if (x->default_expr)
                y->default_expr = expr_copy_tree(x->default_expr);
            y->sym = x->sym;
        }
        Deduction t = d;
        t.deduced = trial;
        if (walk(t, p, g->type, false)) {
            found++;
            paramlist_free(&chosen);
            chosen = trial;
        } else {
            paramlist_free(&trial);
        }
        if (!g->finfo)
            break;
    }
    // With T unbound, int f(int) and char f(char) both fit the function type T(T), so found is 2
    // and the argument is refused. With T already bound to int by an earlier argument, only the
    // first fits and it is chosen.
    d.overload_ok = found == 1;
    if (d.overload_ok) {
        // Fills only the slots that are still empty, because the others were copied into the trial
        // from this very list.
        for (Param *x = d.deduced, *y = chosen; x && y; x = x->next, y = y->next) {
            if (!x->type && y->type) {
                x->type = y->type;
                x->type->refcount++;
            }
            if (!x->default_expr && y->default_expr)
                x->default_expr = expr_copy_tree(y->default_expr);
            if (!x->sym)
                x->sym = y->sym;
        }
    }
    paramlist_free(&chosen);
    return true;
}

// A type parameter met in the parameter type.
static bool bind_type(Deduction &d, TypeNode *p, TypeNode *a, bool top)
{
    Param *tp, *dp;
    if (!find_param(d.tparams, d.deduced, p->ident, &tp, &dp) || is_value_param(tp))
        return false;
    if (is_template_param(tp))
        return false;
    // The argument without the qualifiers that the parameter carries, and
    // without the array a decayed pointer came from.
    uint32_t strip = cv_of(p);
    TypeNode *bind = a;
    bind->refcount++;
    // For const T against const int, strip holds const and T becomes int. For T* against const
    // int*, the pointee T carries no qualifier, so T becomes const int.
    if ((strip & cv_of(a)) != 0)
        typenode_set_modifiers(&bind, bind->ty & ~strip & mTYqualifiers);
    // The array is removed from a copy because the node is shared with the argument, whose array
    // type template_deduce still reads when the parameter is a reference.
    if (is_ptr(bind) && bind->aux_type) {
        TypeNode *c = typenode_copy(bind);
        typenode_release(c->aux_type);
        c->aux_type = nullptr;
        c->refcount++;
        typenode_release(bind);
        bind = c;
    }
    // The first argument to reach the parameter decides its type. The reference held by bind
    // passes to the list, which is why this path does not release it while the later ones do.
    if (!dp->type) {
        dp->type = bind;
        return true;
    }
    bool same = exp_type_match(dp->type, bind, TM_exact) && cv_of(dp->type) == cv_of(bind);
    // The parameter already has a type. Inside a larger type, such as the pointee of T*, no
    // conversion is possible and the types have to be the same; only an argument at the top or one
    // of class type goes on to be rated.
    if ((d.mode & TEMPLATE_DM_exact_shape) || (d.mode & TEMPLATE_DM_types_only) || !(top || code(a) == ty_struct)) {
        typenode_release(bind);
        return same;
    }
    typenode_release(bind);
    if (same)
        return true;
    Match m{};
    uint8_t level = rate(dp->type, a, top ? d.arg_expr : nullptr, &m);
    // A deduced type tolerates a mismatch only at a level of 253 or more, while an explicitly
    // given one accepts whatever converts. In f<int>(x) with a parameter T, a double x may
    // therefore still be converted to int.
    if (level < 253 && !(dp->pflags & DEDUCED_explicit))
        return false;
    if (!level)
        return false;
    if (m.conv_fn)
        d.cost *= 2;
    if (level < d.level)
        d.level = level;
    return true;
}

// A dimension or value pattern against a value.
static bool bind_value(Deduction &d, ExprNode *pattern, uint32_t pdim, uint32_t adim)
{
    Param *tp, *dp;
    if (!value_param_of(pattern, d.tparams, d.deduced, &tp, &dp))
        return pdim == adim;
    // A value found earlier must agree with this dimension: once N is 4 from an int[4], an int[5]
    // matched against T[N] fails.
    if (dp->default_expr) {
        ExprNode *v = dp->default_expr;
        return v->op == op_const && (uint64_t) * (int64_t *)v->value == adim;
    }
    // The constant takes the parameter's declared type because template_values_equal refuses
    // values whose type codes differ.
    dp->default_expr = expr_make_int_const(tp->type ? tp->type : typenode_basic_types[ty_int], adim);
    return true;
}

// Whether the class is an instance of the template or of one of its
// partial specializations.
static bool instance_of(Symbol *cls, Symbol *templ)
{
    Symbol *of = cls && cls->sclass == sc_struct && cls->sinfo ? cls->sinfo->template_sym : nullptr;
    if (!of || !templ)
        return false;
    // A class made from a partial specialization names that specialization as its template, so the
    // primary has to be compared too.
    Symbol *primary = of->tinfo ? of->tinfo->primary : of;
    return of == templ || primary == templ;
}

// Whether the class is an instance of some class template.
static bool any_instance(Symbol *cls)
{
    Symbol *of = cls && cls->sclass == sc_struct && cls->sinfo ? cls->sinfo->template_sym : nullptr;
    return of && of->tinfo;
}

// The nearest base (breadth first) of the class that is an instance of the
// template (of any template when none is given), and the number of
// derivation levels to it; null when none is.
static Symbol *base_instance(Symbol *cls, Symbol *templ, int *levels)
{
    // Each row holds the classes of one derivation level. If D derives from B and B from X<int>,
    // the first row yields B, which does not match X, and the second yields X<int> with levels set
    // to 2. Among several matches on one level the first met is taken. The search ends after 64
    // levels.
    std::vector<Symbol *> row{cls};
    for (int level = 1; level <= 64 && !row.empty(); level++) {
        std::vector<Symbol *> next;
        for (Symbol *c : row)
            for (BaseClass *b = c && c->sinfo ? c->sinfo->bases : nullptr; b; b = b->next) {
                if (templ ? instance_of(b->base_sym, templ) : any_instance(b->base_sym)) {
                    *levels = level;
                    return b->base_sym;
                }
                next.push_back(b->base_sym);
            }
        row.swap(next);
    }
    return nullptr;
}

// A template-instance parameter type (X<pattern>) against a class argument:
// an instance of X matches exactly, a class derived from one at the
// standard level lowered by the derivation distance.
static bool walk_instance(Deduction &d, TypeNode *p, TypeNode *a)
{
    if (code(a) != ty_struct || !a->tag || a->tag->sclass != sc_struct || !a->tag->sinfo)
        return false;
    Symbol *templ = p->template_sym;
    Symbol *cls = a->tag;
    if (templ && templ->tinfo && templ->tinfo->is_template_param) {
        // X is a template template parameter: the class, or failing that
        // its nearest base, must be some template's instance (the one X is
        // bound to already, if it is), and X binds to that template.
        Param *tp, *dp;
        if (!find_param(d.tparams, d.deduced, templ->name, &tp, &dp) || !is_template_param(tp))
            return false;
        Symbol *of = cls->sinfo->template_sym;
        Symbol *primary = of && of->tinfo ? (of->tinfo->primary ? of->tinfo->primary : of) : nullptr;
        // The bases are searched when the class is no instance at all, and also when it is an
        // instance of a template other than the one already bound.
        if (!primary || (dp->sym && dp->sym != primary)) {
            int levels = 0;
            // Exact matching and partial ordering allow no conversion from derived to base, so in
            // those modes the bases are not tried.
            cls = (d.mode & (TEMPLATE_DM_exact_shape | TEMPLATE_DM_types_only)) ? nullptr
                                                                               : base_instance(cls, dp->sym, &levels);
            if (!cls)
                return false;
            of = cls->sinfo->template_sym;
            primary = of->tinfo->primary ? of->tinfo->primary : of;
            // A direct base rates MATCH_standard and each further level one less, so a nearer base
            // wins overload resolution. The floor of 2 keeps a distant base from looking like a
            // failed match, which is 0.
            int level = MATCH_standard - levels + 1;
            if (level < d.level)
                d.level = (uint8_t)(level > 2 ? level : 2);
        }
        dp->sym = primary;
    } else if (!instance_of(cls, templ)) {
        int levels = 0;
        cls = (d.mode & (TEMPLATE_DM_exact_shape | TEMPLATE_DM_types_only)) ? nullptr
                                                                           : base_instance(cls, templ, &levels);
        if (!cls)
            return false;
        int level = MATCH_standard - levels + 1;
        if (level < d.level)
            d.level = (uint8_t)(level > 2 ? level : 2);
    }
    StructInfo *si = cls->sinfo;
    Param *pa = p->params, *aa = si->template_args;
    for (; pa && aa; pa = pa->next, aa = aa->next) {
        if (pa->type) {
            if (!aa->type)
                return false;
            // Arguments inside angle brackets must match exactly: X<Y<T>> does not accept X<D>
            // even if D derives from Y<int>. The mode is put back afterwards, since the same
            // Deduction goes on to be used.
            int saved = d.mode;
            d.mode |= TEMPLATE_DM_exact_shape;
            bool ok = walk(d, pa->type, aa->type, false);
            d.mode = saved;
            if (!ok)
                return false;
        } else if (pa->default_expr) {
            if (!aa->default_expr)
                return false;
            Param *tp, *dp;
            // A value argument that names a parameter binds it or must equal its earlier binding;
            // a fixed value such as the 3 in X<T, 3> must equal the class's own argument.
            if (value_param_of(pa->default_expr, d.tparams, d.deduced, &tp, &dp)) {
                if (dp->default_expr) {
                    if (!template_values_equal(dp->default_expr, aa->default_expr))
                        return false;
                } else {
                    dp->default_expr = expr_copy_tree(aa->default_expr);
                }
            } else if (!template_values_equal(pa->default_expr, aa->default_expr)) {
                return false;
            }
        } else if (pa->sym != aa->sym) {
            return false;
        }
    }
    // Both lists have to end together; a leftover argument on either side is a mismatch.
    return !pa && !aa;
}

// Descends both types side by side and binds parameters where the pattern names them. top is true
// only for the outermost call, where conversions of the argument may still be considered; each
// step into a pointee, element, parameter or result passes false.
static bool walk(Deduction &d, TypeNode *p, TypeNode *a, bool top)
{
    // Running out of both types at once is a match, running out of one is not.
    if (!p || !a)
        return p == a;
    if (++d.depth > 1000)
        return false;
    if (!template_type_depends(p)) {
        if (!top) {
            if (!exp_type_match(p, a, TM_exact) || cv_of(p) != cv_of(a))
                return code(p) == ty_struct && code(a) == ty_struct && p->tag == a->tag;
            return true;
        }
        return true;
    }
    uint32_t pc = code(p);
    if (pc == ty_ident)
        return bind_type(d, p, a, top);
    if (pc == ty_template)
        return walk_instance(d, p, a);
    uint32_t ac = code(a);
    if (is_ptr(p)) {
        if (!is_ptr(a))
            return false;
        // A type parameter as the pointee takes the argument's qualifiers
        // with the type; any other pointee must allow them.
        if (code(p->next) != ty_ident && (cv_of(a->next) & ~cv_of(p->next)))
            return false;
        // Differing pointer kinds are accepted for a few pairs, mostly in one direction: a
        // ty_far_ptr parameter takes a ty_near_ptr argument, but not the reverse. ty_ptr and
        // ty_near_ptr accept each other.
        if (pc != ac) {
            bool near_ok = pc == ty_near_ptr && ac == ty_ss_ptr && !(settings.winflags & 0x800);
            bool far_ok = pc == ty_far_ptr && (ac == ty_near_ptr || ac == ty_ss_ptr || ac == ty_cs_ptr || ac == ty_ptr);
            if (!near_ok && !far_ok && !(pc == ty_ptr && ac == ty_near_ptr) && !(pc == ty_near_ptr && ac == ty_ptr))
                return false;
        }
        return walk(d, p->next, a->next, false);
    }
    if (is_ref(p)) {
        if (!is_ref(a))
            return false;
        return walk(d, p->next, a->next, false);
    }
    if (pc == ty_array) {
        if (ac != ty_array)
            return false;
        if (p->tflags & TF_vla) {
            // An argument array whose own length is an expression has no constant dimension to
            // bind.
            if (a->tflags & TF_vla)
                return false;
            if (!bind_value(d, p->vla_expr, 0, a->dim))
                return false;
        } else if (p->dim != a->dim) {
            return false;
        }
        return walk(d, p->next, a->next, false);
    }
    if (pc == ty_memptr) {
        // The class of a member pointer is compared and not deduced; only the member's type goes
        // on to be matched.
        if (ac != ty_memptr || p->tag != a->tag)
            return false;
        return walk(d, p->next, a->next, false);
    }
    if (is_func(p)) {
        if (!is_func(a))
            return false;
        // Must come before the parameters are compared, because for an overloaded name the
        // argument's type describes just one of the functions in the set.
        if (top_overloads(d, p, a))
            return d.overload_ok;
        if ((p->tflags & TF_fixed) != (a->tflags & TF_fixed))
            return false;
        Param *x = p->params, *y = a->params;
        for (; x && y; x = x->next, y = y->next)
            if (!walk(d, x->type, y->type, false))
                return false;
        if (x || y)
            return false;
        return walk(d, p->next, a->next, false);
    }
    // Codes that differ where the parameter is a class or another leaf.
    TypeNode *s = template_fn_subst(p, d.tparams, d.deduced);
    s->refcount++;
    bool ok;
    // A type that is still dependent cannot be rated as the target of a conversion, and partial
    // ordering admits none, so both require the same type.
    if (template_type_depends(s) || (d.mode & TEMPLATE_DM_types_only)) {
        ok = exp_type_match(s, a, TM_exact) != 0;
    } else {
        Match m{};
        uint8_t level = rate(s, a, top ? d.arg_expr : nullptr, &m);
        ok = level != 0;
        if (ok && level < d.level)
            d.level = level;
    }
    typenode_release(s);
    return ok;
}

// Deduces from one argument and returns its level, 0 for no match. A parameter type without
// template parameters is compared or rated directly; the rest goes through walk. Bindings are
// written to deduced as they are found and are not undone on failure, so after a 0 the caller has
// to discard the list.
uint8_t template_deduce(Match *m, TypeNode *param, TypeNode *arg, ExprNode *arg_expr, Param *tparams,
                        Param *deduced, int mode)
{
    Match local{};
    if (!m)
        m = &local;
    *m = Match{};
    if (!param || !arg)
        return 0;
    if (!template_type_depends(param)) {
        if ((mode & TEMPLATE_DM_exact_shape) && is_ref(param) != is_ref(arg))
            return 0;
        if (template_type_depends(arg) || (mode & TEMPLATE_DM_types_only)) {
            // Partial ordering: the other template's own parameters stand
            // for types; only the same type matches.
            TypeNode *p = is_ref(param) ? param->next : param;
            TypeNode *a = is_ref(arg) ? arg->next : arg;
            if (!exp_type_match(p, a, TM_exact))
                return 0;
            m->level = MATCH_exact;
            return m->level;
        }
        return rate(param, arg, arg_expr, m);
    }
    Deduction d{tparams, deduced, mode, 0, MATCH_exact, arg_expr, 0, false};
    TypeNode *p = param;
    TypeNode *a = arg;
    bool looked_through = false;
    if (is_ref(p) && !(mode & TEMPLATE_DM_exact_shape)) {
        m->is_ref = 1;
        p = p->next;
        // A reference binds to the array itself and not to its decayed pointer. For T (&)[N] and
        // an int[4], the argument may arrive as int* with the array kept in aux_type; taking that
        // array lets T become int and N become 4.
        if ((code(p) == ty_array || code(p) == ty_ident) && is_ptr(a) && a->aux_type)
            a = a->aux_type;
        if (is_ref(a))
            a = a->next;
        if (!p || !a || (cv_of(a) & ~cv_of(p)))
            return 0;
        looked_through = true;
    } else if (is_ref(a) && code(p) != ty_ident) {
        a = a->next;
    }
    m->ref_cv = (int32_t)cv_of(p);
    bool keep = looked_through || (mode & (TEMPLATE_DM_quals | TEMPLATE_DM_explicit));
    if (keep && (cv_of(a) & ~cv_of(p)))
        d.cost++;
    TypeNode *held = nullptr;
    // A parameter passed by value receives a copy, so the argument's outer qualifiers are dropped:
    // f(T) called with a const int deduces int. The unqualified type is held until walk is done;
    // bind_type counts its own reference if T keeps it.
    if (!keep && cv_of(a)) {
        held = a;
        held->refcount++;
        typenode_set_modifiers(&held, held->ty & ~(mTYconst | mTYvolatile) & mTYqualifiers);
        a = held;
    }
    bool ok = walk(d, p, a, true);
    typenode_release(held);
    if (!ok)
        return 0;
    // The lost qualification levels are subtracted from the worst rating, but a successful match
    // stays at 1 or more, because 0 tells the caller that deduction failed.
    int level = (int)d.level - d.cost;
    if (level < 1)
        level = 1;
    m->level = (uint8_t)level;
    return m->level;
}

// Rates a whole call in a fixed order: object, explicit arguments, then call arguments from left
// to right, each seeing the bindings made before it. In array, entry 0 is the overall rating,
// entry 1 the object and entry 2 + i argument i, so it needs two entries more than there are
// arguments. On success deduced_out receives the list and the caller must free it; on failure it
// stays null.
void template_match_function(Match *m, TypeNode *object, Symbol *templ, Param *explicit_args, Match *array,
                             int flags, Param *arg_types, Param **deduced_out)
{
    *m = Match{};
    if (deduced_out)
        *deduced_out = nullptr;
    if (!templ || !templ->finfo || !templ->type || !is_func(templ->type))
        template_assert(TEMPLATE_IE_template_match_function);
    FuncInfo *fi = templ->finfo;
    Param *tparams = fi->template_params;
    Param *deduced = template_deduced_list(tparams);
    Match worst{};
    worst.level = MATCH_exact;
    int mode = flags & TEMPLATE_DM_types_only;
    if (array) {
        // Preset to exact so that a call without an object is not rated lower for it.
        array[1] = Match{};
        array[1].level = MATCH_exact;
    }
    // The object of a member template.
    if (object && fi->member_of && !(fi->fflags & (FF_static_member | FF_ctor))) {
        TypeNode *ot = is_ref(object) ? object->next : object;
        if (is_ptr(ot))
            ot = ot->next;
        uint32_t ocv = cv_of(ot), fcv = cv_of(templ->type);
        // A const object cannot call a member that is not const. The opposite case is allowed but
        // costs one level, so for a plain object the member that is not const is preferred.
        if (ocv & ~fcv)
            goto fail;
        if (fcv & ~ocv) {
            worst.level--;
            if (array)
                array[1].level = worst.level;
        }
    }
    {
        // The explicit arguments, each of the kind of its parameter.
        Param *e = explicit_args, *tp = tparams, *dp = deduced;
        // There may be fewer explicit arguments than parameters, the rest being left to deduction,
        // but one too many makes the template no candidate.
        for (; e; e = e->next, tp = tp ? tp->next : nullptr, dp = dp ? dp->next : nullptr) {
            if (!tp)
                goto fail;
            // A list deduced earlier may leave a parameter without a value.
            if (!template_arg_has_value(e))
                continue;
            bool ok = is_value_param(tp) ? e->default_expr != nullptr
                      : is_template_param(tp) ? e->sym != nullptr
                                              : e->type != nullptr;
            if (!ok)
                goto fail;
            if (e->type) {
                dp->type = e->type;
                dp->type->refcount++;
            }
            if (e->default_expr)
                dp->default_expr = expr_copy_tree(e->default_expr);
            dp->sym = e->sym;
            // Tells bind_type that this type was chosen by the caller, so that arguments may be
            // converted to it. The mark is removed again at done.
            dp->pflags |= DEDUCED_explicit;
        }
        // Decided before the call arguments are examined. If nothing is left to deduce and flag 8
        // is given, the parameter types are substituted and rated like those of an ordinary
        // function.
        bool complete = true;
        for (Param *d = deduced; d; d = d->next)
            complete = complete && template_arg_has_value(d);

        // Such a function has no parameters; the first entry of arg_types is the type wanted, and
        // it is matched against the result type.
        if ((fi->fflags & FF_conversion) && arg_types && !templ->type->params) {
            // A conversion function template: its result against the target.
            Match one{};
            if (!template_deduce(&one, templ->type->next, arg_types->type, nullptr, tparams, deduced,
                                 mode | TEMPLATE_DM_quals))
                goto fail;
            worst = one;
            if (array)
                array[2] = one;
            goto done;
        }
        Param *fp = templ->type->params;
        Param *a = arg_types;
        int i = 0;
        for (; fp && a; fp = fp->next, a = a->next, i++) {
            Match one{};
            uint8_t level;
            if ((flags & 8) && complete) {
                TypeNode *t = template_fn_subst(fp->type, tparams, deduced);
                t->refcount++;
                level = rate(t, a->type, a->default_expr, &one);
                typenode_release(t);
            } else {
                level = template_deduce(&one, fp->type, a->type, a->default_expr, tparams, deduced, mode);
            }
            if (!level)
                goto fail;
            // The call is rated by its weakest argument: one exact and one standard match make a
            // standard match.
            if (cpp_match_compare(&one, &worst) < 0)
                worst = one;
            if (array)
                array[2 + i] = one;
        }
        // More arguments than parameters need a trailing ellipsis, and the whole call then sinks
        // to the ellipsis level however well the named parameters matched. Partial ordering skips
        // the error, as it compares only the parameters both sides have.
        if (a) {
            bool ellipsis = (templ->type->tflags & TF_prototype) && !(templ->type->tflags & TF_fixed);
            if (ellipsis) {
                worst = Match{};
                worst.level = MATCH_ellipsis;
                for (; a; a = a->next, i++)
                    if (array) {
                        array[2 + i] = Match{};
                        array[2 + i].level = MATCH_ellipsis;
                    }
            } else if (!(flags & TEMPLATE_DM_types_only)) {
                goto fail;
            }
        }
        // Parameters that got no argument need a default, which may still be an unparsed token
        // list.
        for (; fp; fp = fp->next)
            if (!fp->default_expr && !fp->default_tokens)
                goto fail;
    }
done:
    for (Param *d = deduced; d; d = d->next)
        d->pflags &= ~DEDUCED_explicit;
    *m = worst;
    if (array)
        array[0] = worst;
    if (deduced_out)
        *deduced_out = deduced;
    else
        paramlist_free(&deduced);
    return;
fail:
    paramlist_free(&deduced);
    *m = Match{};
    // Only the overall entry is cleared; the later ones may hold ratings made before the failure
    // and mean nothing then.
    if (array)
        array[0] = Match{};
}

// Uses the parameter types of x as the arguments of a call to y. With x taking T* and y taking T,
// y's T binds to the pointer type and the answer is 1. Asked the other way round, T* meets a type
// that is no pointer and the answer is 0, so x is the more specialized.
int template_more_specialized(Symbol *x, Symbol *y, int)
{
    if (!x || !y || !x->type || !y->type || !is_func(x->type) || !is_func(y->type) || !y->finfo)
        template_assert(TEMPLATE_IE_template_more_specialized);
    if (y->sclass != sc_functempl)
        return 0;
    Param *types = nullptr;
    for (Param *p = x->type->params; p; p = p->next)
        paramlist_append(&types, p->type);
    Match m{};
    Param *deduced = nullptr;
    template_match_function(&m, nullptr, y, nullptr, nullptr, TEMPLATE_DM_types_only, types, &deduced);
    paramlist_free(&types);
    // No object is passed to the match above, so the members' own qualifiers are compared here.
    bool holds = m.level == MATCH_exact && !(cv_of(x->type) & ~cv_of(y->type));
    // A parameter of y that x's types leave without a value means that y was not fully determined,
    // and x then does not count as more specialized.
    for (Param *d = deduced; d && holds; d = d->next)
        holds = template_arg_has_value(d) != 0;
    paramlist_free(&deduced);
    return holds ? 1 : 0;
}
