// Overload resolution: every argument is rated against its parameter with
// a one-byte match level, candidates are compared argument by argument,
// ties are broken by template-ness and partial ordering, and a remaining
// tie is an ambiguity. Also the search of an overload by its function
// type, the signature test, the copy assignment operator and the
// temporaries of default arguments.
#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/err.h"
#include "foundation/tk.h"
#include "foundation/util.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/type.h"
#include "parser/cpp.h"
#include "parser/cpp_overload.h"

#include <string>
#include "parser/exp2.h"
#include "parser/nspace.h"
#include "parser/template.h"
#include "repr/el.h"
#include "repr/evalu8.h"
#include "repr/symbol.h"
#include "repr/type.h"

// Shared with the operator code: it holds the operator chains and namespace bits filled by
// cpp_operator_register, the promotion table, and the two counters that change how arguments are
// rated.
CppOverloadState cpp_overload;

void cpp_overload_reset()
{
    cpp_overload = CppOverloadState{};
}

static inline uint32_t attr(TypeNode *t)
{
    // A null type has no attributes, so the is_ tests below are false for it. In contrast, code
    // and cv_of read the type directly and need a non-null one.
    return t ? ty_attr_table[tybasic(t->ty)] : 0;
}
static inline bool is_ref(TypeNode *t) { return attr(t) & TYA_reference; }
static inline bool is_ptr(TypeNode *t) { return attr(t) & TYA_pointer; }
static inline bool is_mptr(TypeNode *t) { return attr(t) & TYA_member_ptr; }
static inline bool is_func(TypeNode *t) { return attr(t) & TYA_function; }
static inline bool is_integ(TypeNode *t) { return attr(t) & TYA_integral; }
static inline bool is_arith_type(TypeNode *t)
{
    return attr(t) & (TYA_real | TYA_integral | TYA_complex | TYA_imaginary);
}
static inline uint32_t code(TypeNode *t) { return tybasic(t->ty); }
static inline uint32_t cv_of(TypeNode *t) { return t->ty & (mTYconst | mTYvolatile); }

// The basic-code comparison of two types that the ratings use.
static bool cpp_type_compatible(TypeNode *a, TypeNode *p)
{
    return exp_type_match(a, p, TM_code_only) != 0;
}

// ---------------------------------------------------------------------------
// The promotion matrix

// Promotions of bool, the character types and short to int, of float to
// double; the 16-bit character types and unsigned short promote to int,
// or to unsigned where int is 2 bytes (the rule of the argument promotions).
static void build_promotions()
{
    // The row is the source type and the bit is the target type, so several sources can share a
    // target and one source could have several.
    uint32_t *p = cpp_overload.promo;
    for (uint32_t c : {ty_bool, ty_char, ty_schar, ty_uchar, ty_short})
        p[c] |= 1u << ty_int;
    p[ty_float] |= 1u << ty_double;
    // With a 2-byte int, unsigned short does not fit into int, so the target becomes unsigned int;
    // with a 4-byte int it stays int.
    uint32_t wide = ty_size_table[ty_int] == 2 ? ty_uint : ty_int;
    for (uint32_t c : {ty_char16, ty_wchar, ty_ushort})
        p[c] |= 1u << wide;
    cpp_overload.promo_built = true;
}

static bool promotes(TypeNode *a, TypeNode *p)
{
    // The table depends on the target's type sizes, so it is built at the first query and not at
    // start-up.
    if (!cpp_overload.promo_built)
        build_promotions();
    uint32_t ca = code(a), cp = code(p);
    // Both codes are checked against the row count before one is used as an index and the other as
    // a shift count.
    if (ca < CPP_PROMO_ROWS && cp < CPP_PROMO_ROWS && (cpp_overload.promo[ca] & (1u << cp)))
        return true;
    if (ca == ty_enum) {
        // An enum promotes to its underlying type alone, taken as int when none is recorded. An
        // enum over unsigned int therefore does not promote to int here.
        uint32_t under = a->next ? code(a->next) : (uint32_t)ty_int;
        return under == cp;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Rating one argument

static bool is_string_literal(ExprNode *e)
{
    return e && (e->op == op_string || (e->op == op_addr && e->left && e->left->op == op_string));
}

static bool is_zero_constant(ExprNode *e)
{
    // The constant must have an integral type, so a zero of floating type is not taken for a null
    // pointer.
    return e && e->op == op_const && e->type && is_integ(e->type) && expr_value_int(e) == 0;
}

// The function an argument names by its address (or by itself), or null.
static Symbol *named_function(ExprNode *e)
{
    // One address node is looked through, so f and &f give the same symbol; a variable that merely
    // points to a function is refused by the type test.
    if (e && e->op == op_addr)
        e = e->left;
    if (e && (e->op == op_var || e->op == op_relconst) && e->sym && e->sym->type && is_func(e->sym->type))
        return e->sym;
    return nullptr;
}

// The level minus the penalty, computed wide and kept at 1 or above, so a
// long derivation or qualification penalty never wraps into a high level.
static uint8_t lowered(int level, long long k)
{
    // Level 0 means no match and stays 0, while a real match never falls to 0: level 3 with
    // penalty 5 gives 1, not -2.
    if (level <= 0)
        return 0;
    long long v = (long long)level - k;
    return (uint8_t)(v < 1 ? 1 : v);
}

static uint8_t user_step(ExprNode *arg, TypeNode *param, long long k, Match *m)
{
    // While the depth is nonzero no user conversion is tried, so ratings made during that time
    // rest on standard conversions alone and do not nest.
    if (cpp_overload.user_conv_depth)
        return 0;
    Match um{};
    cpp_user_conv_match(&um, arg, param);
    if (!um.level)
        return 0;
    if (k > 1)
        cpp_assert(CPP_IE_user_conversion_penalty);
    // The level is the same for any user conversion. Its quality goes into sublevel, which
    // cpp_match_compare consults only when both ratings are MATCH_user.
    m->level = MATCH_user;
    m->sublevel = lowered(um.level, k);
    m->conv_fn = um.conv_fn;
    return MATCH_user;
}

// Names the overload g in the argument that took an overloaded function's
// address: the address node and its variable, or the address constant.
static void name_overload(ExprNode *arg, Symbol *g, TypeNode *pointer_type)
{
    if (arg->op == op_addr && arg->left) {
        arg->left->sym = g;
        expr_replace_type(arg->left, g->type);
    } else {
        arg->sym = g;
    }
    expr_replace_type(arg, pointer_type);
}

// The rating of the overload of an overloaded function that has the
// pointer's target type; 0 when none has it. The argument is made to name
// that overload unless the resolver defers it to the chosen candidate.
static uint8_t overloaded_address(ExprNode *arg, Symbol *f, TypeNode *param, Match *m)
{
    // Mode 2: a function template of the set gives its instance of the type.
    Symbol *g = cpp_find_overload_by_type(param->next, nullptr, f, 2);
    if (!g)
        return 0;
    TypeNode *t;
    // The address of a non-static member has pointer-to-member type, while a static member or an
    // ordinary function gives a plain pointer.
    bool member = g->finfo && g->finfo->member_of && !(g->finfo->fflags & FF_static_member);
    if (member)
        t = typenode_new_member_ptr(g->finfo->member_of, g->type);
    else
        t = typenode_new_with_next(tybasic(param->ty) == ty_memptr ? settings.ptr_type : tybasic(param->ty),
                                   g->type);
    // This count keeps the type alive after the probe is freed, because name_overload may still
    // need it; the release below gives the count back.
    t->refcount++;
    // The probe stands for an argument of type t. Its value is 1 so that it cannot pass as a zero
    // constant, and since it names no function, the nested rating does not come back here.
    ExprNode *probe = expr_make_int_const(t, 1);
    uint8_t level = cpp_match_arg(probe, param, m);
    expr_free_tree(probe);
    // While several candidates are being compared, the argument must stay unchanged, since another
    // candidate may need a different overload. resolve does the naming later through
    // name_chosen_overloads.
    if (level && !cpp_overload.defer_retype)
        name_overload(arg, g, t);
    typenode_release(t);
    return level;
}

// Rates in three stages: reference and qualifier checks collect a penalty k, a chain of tests
// picks a standard level, and a user conversion is tried when those leave no match. The returned
// level equals out->level; out may be null, but the argument, its type and the parameter may not.
uint8_t cpp_match_arg(ExprNode *arg, TypeNode *param, Match *out)
{
    Match m{};
    if (!arg || !arg->type)
        cpp_assert(CPP_IE_match_arg_type);
    if (!param)
        cpp_assert(CPP_IE_match_param_type);
    TypeNode *a = arg->type;
    if (is_ref(a) && a->next)
        a = a->next;
    TypeNode *p = param;
    long long k = 0;
    int level = 0;
    bool user = false;

    if (is_ref(p) && p->next) {
        p = p->next;
        m.is_ref = 1;
        // The argument has a qualifier the reference would drop, such as const T passed to T&, so
        // only a user conversion can still help.
        if (cv_of(a) & ~cv_of(p)) {
            user = true;
        } else if (!(p->ty & mTYconst)) {
            // A reference to non-const binds only to a matching type or to a base of the
            // argument's class. Otherwise the rating ends at 0 at once, without trying a user
            // conversion, because a converted value would be a temporary.
            bool same = cpp_type_compatible(a, p) ||
                        (code(a) == ty_struct && code(p) == ty_struct && exp_class_derived(p, a));
            if (!same) {
                if (out)
                    *out = m;
                return 0;
            }
        }
    }
    if (!user) {
        // The qualifiers are kept in the rating so that cpp_match_compare can tell a comparable
        // one-step difference from an unrelated one.
        m.ref_cv = (int32_t)cv_of(p);
        // A difference in outer qualifiers costs one step: passing int to const int& rates one
        // below MATCH_exact.
        if (cv_of(a) != cv_of(p))
            k = 1;
        bool a_ptr = is_ptr(a) || code(a) == ty_array, p_ptr = is_ptr(p) || code(p) == ty_array;
        if (a_ptr && p_ptr && a->next && p->next) {
            // A string literal may go to a pointer to unqualified characters although its own type
            // could forbid it. It costs one step, so an overload taking a pointer to const can
            // still be preferred.
            if (is_string_literal(arg) && !cv_of(p->next)) {
                k++;
            } else if (cv_of(a->next) & ~cv_of(p->next)) {
                // Adding a pointee qualifier costs one step, but losing one, as in const char* to
                // char*, rules out the standard conversions.
                user = true;
            } else if (cv_of(a->next) != cv_of(p->next)) {
                k++;
            }
        }
    }
    if (!user) {
        // The first test that fits decides, so the order matters: an exact match or a promotion
        // must be recognised before the wider arithmetic test, which would accept the same types
        // at MATCH_standard.
        if (cpp_type_compatible(a, p)) {
            level = MATCH_exact;
        } else if (promotes(a, p)) {
            level = MATCH_promotion;
        } else if (is_zero_constant(arg) && code(p) != ty_enum &&
                   (is_arith_type(p) || is_ptr(p) || is_mptr(p) || code(p) == ty_nullptr)) {
            level = MATCH_standard;
        } else if (is_arith_type(a) && is_arith_type(p) && code(p) != ty_enum) {
            // An arithmetic value does not convert implicitly to an enum, so an enum parameter is
            // excluded here as it is for the zero constant.
            level = MATCH_standard;
        } else if (code(p) == ty_bool && (is_ptr(a) || is_mptr(a))) {
            level = MATCH_pointer_bool;
        } else if ((is_ptr(a) || is_mptr(a)) && (is_ptr(p) || is_mptr(p))) {
            Symbol *f = named_function(arg);
            if (f && a->next && p->next && is_func(a->next) && is_func(p->next) && f->finfo &&
                (f->finfo->next_overload || f->sclass == sc_functempl)) {
                // The nested rating has already applied its own penalties, so its result is
                // returned as it is. It was given the type without the reference, which is why
                // is_ref is restored from the original parameter.
                uint8_t r = overloaded_address(arg, f, p, &m);
                m.is_ref = m.is_ref || is_ref(param);
                if (out)
                    *out = m;
                return r;
            }
            int r = exp_pointer_conv_level(a, p);
            if (r) {
                // A result of 1 is a conversion without penalty and a result of 3 costs two steps;
                // 0 means the pointers do not convert and leaves only a user conversion.
                k += r - 1;
                level = MATCH_standard;
            } else {
                user = true;
            }
        } else if (code(a) == ty_struct && code(p) == ty_struct && exp_class_derived(p, a)) {
            // The part above the low 8 bits is the penalty: a result of 0x200 lowers
            // MATCH_standard by 2. A base with a smaller value there is thus preferred to one with
            // a larger value.
            k += exp_class_derived(p, a) >> 8;
            level = MATCH_standard;
        } else if (code(a) == ty_nullptr && is_ptr(p)) {
            level = MATCH_standard;
        } else {
            user = true;
        }
    }
    if (user) {
        // user_step receives the full parameter type, including any reference. It applies k to the
        // sublevel, so k is cleared to keep the penalty from counting again in the level.
        level = user_step(arg, param, k, &m);
        k = 0;
    }
    m.level = lowered(level, k);
    if (out)
        *out = m;
    return m.level;
}

// ---------------------------------------------------------------------------
// Comparing ratings

int cpp_match_compare(const Match *x, const Match *y)
{
    // Conversions through two different functions cannot be ranked against each other, whatever
    // their sublevels say.
    if (x->conv_fn && y->conv_fn && x->conv_fn != y->conv_fn)
        return 0;
    int d = (int)x->level - (int)y->level;
    if (d == 0 && x->level == MATCH_user)
        return (int)x->sublevel - (int)y->sublevel;
    // A positive result means x is better. Equal levels and differences of two or more are settled
    // here; a difference of exactly one needs the closer look below.
    if (d == 0 || d > 1 || d < -1)
        return d;
    // A difference of one comes from a qualification adjustment.
    if (x->ref_cv == y->ref_cv)
        return d;
    // The one-step difference stands when one set of qualifiers contains the other: none against
    // const gives both = 0, equal to the first, so d is returned. For const against volatile both
    // is 0 as well but equals neither, and the result is a tie.
    int32_t both = x->ref_cv & y->ref_cv;
    if (x->is_ref && y->is_ref && (both == x->ref_cv || both == y->ref_cv))
        return d;
    return 0;
}

// The count is inclusive: slot 0 is the overall rating, slot 1 the object and slots 2 onward the
// arguments, so n arguments are compared with count n + 1.
int cpp_match_compare_lists(const Match *x, const Match *y, int count)
{
    int dir = 0;
    for (int i = 0; i <= count; i++) {
        int c = cpp_match_compare(&x[i], &y[i]);
        if (!c)
            continue;
        // A list wins only if it is better somewhere and worse nowhere. Results of +1, 0, +1 give
        // 1, but +1, 0, -1 give 0, which the caller must resolve by other means.
        if (!dir)
            dir = c > 0 ? 1 : -1;
        else if ((c > 0) != (dir > 0))
            return 0;
    }
    return dir;
}

// ---------------------------------------------------------------------------
// Rating a candidate

static bool has_default(Param *p)
{
    // A default may be held as an expression or still as tokens; either form lets a call omit the
    // argument.
    return p->default_expr || p->default_tokens;
}

static void keep_worst(Match *overall, const Match *m)
{
    if (cpp_match_compare(m, overall) < 0)
        *overall = *m;
}

// The class whose non-static member the candidate is, when an implicit
// object argument applies to it.
static Symbol *object_class(Symbol *cand)
{
    FuncInfo *fi = cand->finfo;
    // Static members, constructors, destructors and invariants are rated without an object, so its
    // qualifiers cannot rule them out.
    if (!fi || !fi->member_of || (fi->fflags & (FF_static_member | FF_ctor | FF_dtor | FF_invariant)))
        return nullptr;
    return fi->member_of;
}

// Fills slot 0 with the overall rating, slot 1 with the object's and slot 2 + i with that of
// argument i, so the array needs n + 2 records. After a failure only the zero level in slot 0 has
// a meaning, as later slots may hold partial or older ratings.
Match cpp_match_candidate(Match *overall, TypeNode *object, ExprNode **args, int n, Symbol *cand,
                          Match *array, int *defaults)
{
    TypeNode *ft = cand->type;
    if (!ft || !is_func(ft))
        cpp_assert(CPP_IE_candidate_not_function);
    Match all{};
    all.level = MATCH_exact;
    *defaults = 0;
    // A candidate without an object rating counts as exact in this slot, so a static member or a
    // non-member loses nothing there.
    array[1] = Match{};
    array[1].level = MATCH_exact;
    Symbol *cls = object ? object_class(cand) : nullptr;
    if (cls) {
        TypeNode *ot = object;
        if (is_ref(ot) && ot->next)
            ot = ot->next;
        // The object may be given as a class or as a pointer to it; both become a pointer so that
        // it can be rated like an ordinary argument against the type of this.
        TypeNode *pt = is_ptr(ot) ? ot : typenode_new_with_next(settings.ptr_type, ot);
        ExprNode *probe = expr_make_int_const(pt, 1);
        // The type of this carries the member function's qualifiers. A const object with a
        // non-const function would lose const on the pointee, and the ordinary qualifier check in
        // cpp_match_arg then refuses the standard conversion.
        TypeNode *this_type = cpp_this_type(ft, cls);
        this_type->refcount++;
        uint8_t level = cpp_match_arg(probe, this_type, &array[1]);
        typenode_release(this_type);
        expr_free_tree(probe);
        if (!level)
            goto fail;
        keep_worst(&all, &array[1]);
    }
    {
        Param *p = ft->params;
        int i = 0;
        for (; i < n && p; i++, p = p->next) {
            if (!p->type)
                cpp_assert(CPP_IE_match_param_type);
            Match *m = &array[2 + i];
            if (!cpp_match_arg(args[i], p->type, m)) {
                // An argument naming a function template can fail the ordinary rating. It still
                // counts as exact if the template, reached through at most one alias, can give a
                // function of the parameter's target type.
                Symbol *f = named_function(args[i]);
                Symbol *t = f && f->sclass == sc_funcalias && f->finfo ? f->finfo->alias_of : f;
                TypeNode *target = p->type;
                if (is_ref(target))
                    target = target->next;
                if (t && t->sclass == sc_functempl && target && (is_ptr(target) || is_mptr(target)) &&
                    template_find_same_signature(t, nullptr, target->next, nullptr, 0)) {
                    *m = Match{};
                    m->level = MATCH_exact;
                } else {
                    goto fail;
                }
            }
            keep_worst(&all, m);
        }
        // The remaining parameters must all have defaults: for f(int, int = 0, int) with one
        // argument, the third parameter makes the candidate fail.
        for (; p; p = p->next) {
            if (!has_default(p))
                goto fail;
            *defaults = 1;
        }
        if (i < n) {
            // Surplus arguments are accepted only by a prototype with a variable argument list;
            // one with a fixed list fails.
            bool ellipsis = (ft->tflags & TF_prototype) && !(ft->tflags & TF_fixed);
            if (!ellipsis)
                goto fail;
            // The whole candidate drops to MATCH_ellipsis, replacing the worst rating found so
            // far, while the ratings of the named parameters stay in their own slots.
            all = Match{};
            all.level = MATCH_ellipsis;
            for (; i < n; i++) {
                array[2 + i] = Match{};
                array[2 + i].level = MATCH_ellipsis;
            }
        }
    }
    *overall = all;
    array[0] = all;
    return all;
fail:
    *overall = Match{};
    array[0] = Match{};
    return *overall;
}

// ---------------------------------------------------------------------------
// Resolution

// The arrays of the best and the current candidate: 40 records on the stack
// cover 18 arguments; longer lists take one block for the resolution.
struct MatchArrays {
    Match local[40];
    Match *heap = nullptr;
    Match *best;
    Match *cur;
    explicit MatchArrays(int n)
    {
        // Two arrays of n + 2 records are needed: 18 arguments take 2 * 18 + 4 = 40 and fit the
        // local array, while 19 take 42 and go to the heap.
        size_t need = 2 * (size_t)n + 4;
        Match *base = local;
        if (need > 40)
            base = heap = (Match *)mem_alloc_zeroed(need * sizeof(Match));
        best = base;
        cur = base + n + 2;
    }
    ~MatchArrays() { mem_release(heap); }
    // best and cur may point into the object's own local array, so a copy would refer to the
    // original's records and would also release the heap block twice.
    MatchArrays(const MatchArrays &) = delete;
    MatchArrays &operator=(const MatchArrays &) = delete;
};

static bool is_template(Symbol *s)
{
    return s && s->sclass == sc_functempl;
}

static bool has_enum_param(Symbol *f)
{
    for (Param *p = f->type ? f->type->params : nullptr; p; p = p->next) {
        TypeNode *t = p->type;
        if (t && is_ref(t))
            t = t->next;
        if (t && code(t) == ty_enum)
            return true;
    }
    return false;
}

static bool args_depend(ExprNode **args, int n)
{
    for (int i = 0; i < n; i++)
        if ((args[i]->eflags & EF_dependent) || typenode_is_dependent(args[i]->type))
            return true;
    return false;
}

// What a resolution keeps while it walks the candidates.
struct Resolution {
    MatchArrays *arrays;
    Symbol *best;
    int best_pass;         // the pass that found the best
    // A candidate that tied with the best one; it is cleared as soon as another candidate beats
    // that best.
    Symbol *ambiguous;
    int best_defaults;
    Param *deduced;        // the best template's deduced arguments
    Param *arg_types;      // argument types for deduction, built on first need
    Param *targ_context;
    int flags;
};

// The list is built once per resolution and shared by the template candidates and the final
// instantiation. resolve frees it together with the copied expressions' list.
static Param *argument_types(Resolution *r, ExprNode **args, int n)
{
    // Each argument's type and a copy of its expression, which deduction
    // rates like an ordinary argument where a parameter needs no deduction.
    if (!r->arg_types)
        for (int i = 0; i < n; i++)
            paramlist_append(&r->arg_types, args[i]->type)->default_expr = expr_copy_tree(args[i]);
    return r->arg_types;
}

static void consider(Resolution *r, Symbol *cand, TypeNode *object, ExprNode **args, int n, int pass,
                     Symbol *befriending)
{
    (void)befriending;
    if (cand->finfo && (cand->finfo->fflags2 & FF2_hidden_alias))
        return;
    // Instances in the chain are skipped, because the function template is rated as a candidate in
    // its own right and the instance is made after it has won.
    if (cand->finfo && (cand->finfo->fflags & FF_template_inst) && cand->sclass != sc_functempl)
        return;
    // An alias is replaced by its template before the comparison with the best candidate, so a
    // template that is already the best does not tie with itself when reached again through an
    // alias.
    if (cand->sclass == sc_funcalias && cand->finfo && is_template(cand->finfo->alias_of))
        cand = cand->finfo->alias_of;
    if (cand == r->best)
        return;
    if (cand->sclass == sc_typedef || !cand->type)
        return;
    // Later declarations stay hidden while a template is instantiated,
    // unless an argument depends on a template parameter.
    if (sym_seq_limit != ~0u && (settings.flags4 & CFG4_opt_Ad) && cand->seq > sym_seq_limit &&
        (!cand->scope || cand->scope->sclass == sc_namespace) && !args_depend(args, n))
        return;
    Match *cur = r->arrays->cur;
    Match overall{};
    int defaults = 0;
    Param *deduced = nullptr;
    bool templ = is_template(cand);
    if (templ) {
        template_match_function(&overall, object, cand, r->targ_context, cur, r->flags,
                                argument_types(r, args, n), &deduced);
        cur[0] = overall;
        // With flag 0x10 a template whose overall match is exact is dropped, as the zero level
        // makes the test below reject it.
        if (overall.level == MATCH_exact && (r->flags & 0x10))
            overall.level = 0;
    } else {
        // Flag 1 admits templates only. Flag 2 requires an enum parameter, but only in pass 0, so
        // member operators from the second set are not affected.
        if (r->flags & 1)
            return;
        if ((r->flags & 2) && pass == 0 && !has_enum_param(cand))
            return;
        if (!is_func(cand->type))
            return;
        cpp_match_candidate(&overall, object, args, n, cand, cur, &defaults);
    }
    if (!overall.level) {
        paramlist_free(&deduced);
        return;
    }
    Match *best = r->arrays->best;
    int c;
    if (!r->best)
        c = 1;
    else if (best[0].level)
        c = cpp_match_compare_lists(cur, best, n + 1);
    else
        c = (int)overall.level - (int)best[0].level;
    if (c == 0) {
        // Equal ratings are decided by kind: a non-template beats a template. Between two
        // templates the more specialized one wins, but only if the relation holds in one
        // direction; if it holds both ways or neither, the tie remains.
        bool best_templ = is_template(r->best);
        if (!best_templ && templ) {
            c = -1;
        } else if (best_templ && !templ) {
            c = 1;
        } else if (best_templ && templ) {
            bool a = template_more_specialized(cand, r->best, 0), b = template_more_specialized(r->best, cand, 0);
            c = a && !b ? 1 : b && !a ? -1 : 0;
        }
    }
    if (c > 0) {
        // Swapping the two pointers keeps the winner's ratings in best and hands the old array to
        // the next candidate, without copying any records.
        std::swap(r->arrays->best, r->arrays->cur);
        r->best = cand;
        r->best_pass = pass;
        r->ambiguous = nullptr;
        r->best_defaults = defaults;
        paramlist_free(&r->deduced);
        // The winner's deduced arguments now belong to the resolution, which is why this path
        // returns before the release that a losing candidate's list gets.
        r->deduced = deduced;
        return;
    }
    paramlist_free(&deduced);
    // A tie is no ambiguity when both symbols denote the same entity, unless the new candidate
    // relied on default arguments.
    if (c == 0 && !(nspace_same_entity(r->best, cand) && !defaults))
        r->ambiguous = cand;
}

static void walk_set(Resolution *r, Symbol *set, TypeNode *object, ExprNode **args, int n, int pass,
                     Symbol *befriending)
{
    auto chain = [&](Symbol *first) {
        for (Symbol *f = first; f; f = f->finfo ? f->finfo->next_overload : nullptr)
            consider(r, f, object, args, n, pass, befriending);
    };
    // A set from argument-dependent lookup is a list whose entries may each start an overload
    // chain; any other set is a single chain.
    if (set->sclass == sc_adl) {
        for (ListCell *c = set->symlist; c; c = c->next)
            chain((Symbol *)c->data);
    } else {
        chain(set);
    }
}

// The arguments of the chosen function that name an overloaded function
// for a parameter of pointer-to-function type are made to name the
// overload of that type.
static void name_chosen_overloads(Symbol *chosen, ExprNode **args, int n)
{
    // Parameters and arguments are walked in step, so arguments beyond the last parameter, as for
    // an ellipsis, are left alone.
    Param *p = chosen->type->params;
    for (int i = 0; i < n && p; i++, p = p->next) {
        TypeNode *pt = p->type;
        if (pt && is_ref(pt))
            pt = pt->next;
        Symbol *f = named_function(args[i]);
        if (!pt || !f || !f->finfo || (!f->finfo->next_overload && f->sclass != sc_functempl) ||
            !(is_ptr(pt) || is_mptr(pt)) || !pt->next || !is_func(pt->next))
            continue;
        Match m{};
        // Called again for its side effect only: with no deferral in force it rewrites the
        // argument to name the right overload, and the rating in m is discarded.
        overloaded_address(args[i], f, pt, &m);
    }
}

// The core of the resolver over argument arrays.
static Symbol *resolve(Symbol *set1, TypeNode *object1, ExprNode **args, int n, Match *match,
                       Symbol **ambiguous, Param *targ_context, int flags, Symbol *set2, TypeNode *object2,
                       Symbol *befriending)
{
    if (match)
        *match = Match{};
    if (ambiguous)
        *ambiguous = nullptr;
    // A variable of class or pointer type stands for itself.
    for (Symbol *s : {set1, set2})
        if (s && s->sclass != sc_adl && s->sclass != sc_functempl && s->sclass != sc_funcalias &&
            !(s->type && is_func(s->type)) && s->sclass != sc_typedef && s->type) {
            // Such a symbol is no overload set, so it is returned as an exact match without rating
            // any argument. set1 is looked at before set2.
            if (match)
                match->level = MATCH_exact;
            return s;
        }
    MatchArrays arrays(n);
    Resolution r{};
    r.arrays = &arrays;
    r.targ_context = targ_context;
    r.flags = flags;
    // Overloaded function arguments are rated for every candidate, and
    // named after the one chosen.
    cpp_overload.defer_retype++;
    if (set1)
        walk_set(&r, set1, object1, args, n, 0, befriending);
    if (set2 && n > 0) {
        // The first argument becomes the object: shift the best array down
        // so that both passes compare the same operand positions.
        Match *b = arrays.best;
        // With two operands the first pass used slots 2 and 3; after the shift they are in 1 and
        // 2, where a member's object and its one argument are rated. The second pass compares only
        // up to slot n, so the leftover copy in slot n + 1 is not read.
        for (int i = 1; i <= n; i++)
            b[i] = b[i + 1];
        walk_set(&r, set2, object2, args + 1, n - 1, 1, befriending);
    }
    // This must happen before name_chosen_overloads, which would otherwise change nothing. A
    // counter is used so that a resolution nested in a rating does not end the deferral of the
    // outer one.
    cpp_overload.defer_retype--;
    if (match && r.best)
        *match = arrays.best[0];
    Symbol *chosen = r.best;
    // A winner from the second pass took the first operand as its object, so its parameters line
    // up with the arguments from the second one on.
    if (chosen && !is_template(chosen) && chosen->type && is_func(chosen->type))
        name_chosen_overloads(chosen, r.best_pass ? args + 1 : args, r.best_pass ? n - 1 : n);
    // With a place to store it, the ambiguity is left to the caller; without one it is reported
    // here. Either way the first of the tied candidates is returned, so a non-null result alone
    // does not prove a unique match.
    if (r.ambiguous) {
        if (ambiguous)
            *ambiguous = r.ambiguous;
        else
            err_ambiguous_symbol(chosen, r.ambiguous);
    } else if (is_template(chosen) && !(flags & 4)) {
        // Flag 4 returns the template itself instead of an instance. Flag 8 instantiates with the
        // template arguments supplied by the caller instead of the deduced ones.
        Symbol *inst = template_function_instance(chosen, argument_types(&r, args, n), 1, 0,
                                                  (flags & 8) ? targ_context : r.deduced, befriending);
        // A missing instance is acceptable only after some error has been counted; the template
        // itself is then returned.
        if (!inst && !err_count)
            cpp_assert(CPP_IE_template_no_instance);
        if (inst)
            chosen = inst;
    }
    paramlist_free(&r.deduced);
    paramlist_free(&r.arg_types);
    return chosen;
}

// The leaves of an argument tree in order, in an array from the allocator.
static ExprNode **tree_args(ExprNode *args, int *n)
{
    *n = args ? expr_count_leaves(args, op_param) : 0;
    // The extra element keeps the block non-empty for a call without arguments. The caller
    // releases the array, but not the expressions, which still belong to the tree.
    ExprNode **v = (ExprNode **)mem_alloc_zeroed(((size_t)*n + 1) * sizeof(ExprNode *));
    ExprNode **cursor = v;
    if (args)
        expr_leaves_to_array(&cursor, args, op_param);
    return v;
}

static ExprNode **list_args(ListCell *args, int *n)
{
    *n = 0;
    for (ListCell *c = args; c; c = c->next)
        ++*n;
    ExprNode **v = (ExprNode **)mem_alloc_zeroed(((size_t)*n + 1) * sizeof(ExprNode *));
    int i = 0;
    for (ListCell *c = args; c; c = c->next)
        v[i++] = (ExprNode *)c->data;
    return v;
}

// The leaves are passed on by pointer, so when an argument is made to name a chosen overload, the
// change shows in the caller's own tree.
Symbol *cpp_overload_resolve(Symbol *set1, TypeNode *object1, ExprNode *args, Match *match, Symbol **ambiguous,
                             int, Param *targ_context, int flags, Symbol *set2, TypeNode *object2,
                             Symbol *befriending)
{
    int n;
    ExprNode **v = tree_args(args, &n);
    Symbol *f = resolve(set1, object1, v, n, match, ambiguous, targ_context, flags, set2, object2, befriending);
    mem_release(v);
    return f;
}

static bool plain_single_function(Symbol *s)
{
    return s && s->sclass != sc_adl && s->sclass != sc_functempl && s->sclass != sc_funcalias && s->type &&
           is_func(s->type) && !(s->finfo && s->finfo->next_overload);
}

Symbol *cpp_overload_select(Symbol *cand, TypeNode *object, ExprNode *args, uint8_t *level, Symbol **ambiguous,
                            Param *targ_context, int flags)
{
    Match m{};
    Symbol *f = cpp_overload_resolve(cand, object, args, &m, ambiguous, 0, targ_context, flags, nullptr, nullptr,
                                     nullptr);
    if (level)
        *level = m.level;
    // An instance is rated once more against its actual parameter types, since the level from the
    // resolution was that of the template. If the arguments do not fit the instance, the result is
    // dropped.
    if (f && f->finfo && (f->finfo->fflags & FF_template_inst) && f->type) {
        int n;
        ExprNode **v = tree_args(args, &n);
        MatchArrays arrays(n);
        Match again{};
        int defaults = 0;
        cpp_match_candidate(&again, object, v, n, f, arrays.cur, &defaults);
        mem_release(v);
        if (level)
            *level = again.level;
        if (!again.level)
            f = nullptr;
    }
    // A lone ordinary function is returned even if the arguments do not match it, with *level at
    // 0. Callers must therefore look at the level and not only at the returned symbol.
    if (!f && plain_single_function(cand))
        return cand;
    return f;
}

// The first function of a candidate set, for the report of no match.
static Symbol *first_function(Symbol *set)
{
    // An empty lookup set gives null here, and cpp_overload_call then reports the failed match
    // with an empty name.
    if (set && set->sclass == sc_adl)
        return set->symlist ? (Symbol *)set->symlist->data : nullptr;
    return set;
}

// Unlike cpp_overload_resolve, this reports its failures itself: null means that the missing match
// has already been reported. After an ambiguity the first tied function is still returned, but its
// access is not checked.
Symbol *cpp_overload_call(Symbol *candidate, TypeNode *object, ListCell *args, Symbol *access_class,
                          Param *targ_context, int flags)
{
    int n;
    ExprNode **v = list_args(args, &n);
    Symbol *ambiguous = nullptr;
    Match m{};
    Symbol *f = resolve(candidate, object, v, n, &m, &ambiguous, targ_context, flags, nullptr, nullptr, nullptr);
    mem_release(v);
    if (!f) {
        Symbol *first = first_function(candidate);
        // The name is copied: formatting the argument types reuses the
        // buffer that holds it.
        std::string name = first ? cpp_pretty_name(first) : "";
        err_no_function_match(args, name.c_str());
        return nullptr;
    }
    if (ambiguous)
        err_ambiguous_symbol(f, ambiguous);
    else if (access_class && f->scope && f->scope->sclass == sc_struct)
        cpp_check_access(f, sym_current_function, access_class);
    return f;
}

// ---------------------------------------------------------------------------
// Overloads by function type and signatures

Symbol *cpp_find_overload_by_type(TypeNode *type, Param *targs, Symbol *func, int mode)
{
    if (!func || !func->type || !is_func(func->type))
        return nullptr;
    for (Symbol *f = func; f; f = f->finfo ? f->finfo->next_overload : nullptr) {
        bool is_typedef = f->sclass == sc_typedef;
        // Mode 0 looks at typedef entries only. The other modes skip typedefs, and mode 1 skips
        // function templates too.
        if (mode == 0 ? !is_typedef : (is_typedef || (mode == 1 && f->sclass == sc_functempl)))
            continue;
        if (f->finfo && (f->finfo->fflags2 & FF2_hidden_alias))
            continue;
        Param *tp = f->sclass == sc_functempl ? targs : nullptr;
        if (cpp_same_signature(type, tp, f))
            return f;
    }
    // Templates are tried only after the whole chain has been searched, so an existing function of
    // the type is preferred to a new instance, wherever it stands in the chain.
    if (mode != 2)
        return nullptr;
    for (Symbol *f = func; f; f = f->finfo ? f->finfo->next_overload : nullptr) {
        Symbol *t = f->sclass == sc_funcalias && f->finfo ? f->finfo->alias_of : f;
        if (!is_template(t))
            continue;
        if (Symbol *inst = template_find_same_signature(t, targs, type, nullptr, 0))
            return inst;
    }
    return nullptr;
}

static bool same_param_lists(Param *a, Param *b)
{
    for (; a && b; a = a->next, b = b->next) {
        TypeNode *x = a->type, *y = b->type;
        // Two missing types are taken as the end of equal lists; one missing type makes the lists
        // differ.
        if (!x || !y)
            return x == y;
        if (is_ref(x) != is_ref(y))
            return false;
        // Qualifiers behind a reference distinguish overloads, so f(T&) and f(const T&) differ.
        // The same holds below for pointers and arrays, where an array parameter is treated like a
        // pointer.
        if (is_ref(x) && x->next && y->next && cv_of(x->next) != cv_of(y->next))
            return false;
        if (!cpp_type_compatible(x, y))
            return false;
        bool xp = is_ptr(x) || code(x) == ty_array, yp = is_ptr(y) || code(y) == ty_array;
        if (xp && yp && x->next && y->next && cv_of(x->next) != cv_of(y->next))
            return false;
    }
    return !a && !b;
}

static bool same_targ_lists(Param *a, Param *b)
{
    for (; a && b; a = a->next, b = b->next) {
        if ((a->type || b->type) && !exp_type_match(a->type, b->type, TM_inner))
            return false;
        // Default expressions are compared only if both sides have one, so a parameter with a
        // value still agrees with one without.
        if (a->default_expr && b->default_expr && !expr_trees_equal(a->default_expr, b->default_expr))
            return false;
    }
    return !a && !b;
}

int cpp_same_signature(TypeNode *type, Param *template_params, Symbol *func)
{
    if (!type || !func || !func->type || !is_func(type) || !is_func(func->type))
        return 0;
    TypeNode *other = func->type;
    FuncInfo *fi = func->finfo;
    if (func->sclass == sc_functempl || template_params) {
        if (!same_targ_lists(template_params, fi ? fi->template_params : nullptr))
            return 0;
    } else if (fi && fi->template_args) {
        // Without template parameters to compare, a function that carries template arguments is
        // not taken for an ordinary function, even if its parameters agree.
        return 0;
    }
    // These are the qualifiers of the function type itself, which keep a const member function
    // apart from a non-const one with the same parameters.
    if (cv_of(type) != cv_of(other))
        return 0;
    // Without a prototype in the type looked for, parameters are not compared at all, and the
    // checks above suffice for a match.
    if (type->tflags & TF_prototype) {
        // The return type belongs to the signature of a function template
        // only: a function redeclared or overridden with another return
        // type is the same function, which the callers then report.
        bool templ = func->sclass == sc_functempl || template_params;
        if (templ && type->next && other->next && !exp_type_match(type->next, other->next, TM_exact))
            return 0;
        // Distinguishes f(int) from f(int, ...), whose listed parameters are the same.
        if ((type->tflags & TF_fixed) != (other->tflags & TF_fixed))
            return 0;
        if (!same_param_lists(type->params, other->params))
            return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Copy assignment and default-argument temporaries

Symbol *cpp_find_copy_assign(Symbol *cls)
{
    if (!cls || !cls->sinfo || !cls->type)
        return nullptr;
    Symbol *f = sym_tree_find("?4", cls->sinfo->member_table);
    if (!f)
        return nullptr;
    // The probe stands for an unqualified object of the class, so parameters of type T and T& both
    // accept it.
    ExprNode *probe = expr_make_int_const(cls->type, 1);
    Symbol *found = nullptr;
    for (; f && !found; f = f->finfo ? f->finfo->next_overload : nullptr) {
        Param *p = f->type && is_func(f->type) ? f->type->params : nullptr;
        // Only a rating above MATCH_promotion counts, so an assignment operator that would need a
        // weaker conversion of the object is passed over. The first one that qualifies ends the
        // search.
        if (p && p->type && cpp_match_arg(probe, p->type, nullptr) > MATCH_promotion)
            found = f;
    }
    expr_free_tree(probe);
    return found;
}

// Collects, once each, the automatic variables of the tree that no symbol
// table holds yet.
static void unplaced_autos(ExprNode *e, std::vector<Symbol *> *found)
{
    // Left operands are followed by the loop and only right operands by recursion, so a long
    // left-leaning tree does not use up the stack.
    while (e) {
        if (op_is_leaf(e->op)) {
            Symbol *s = (e->op == op_var || e->op == op_relconst) ? e->sym : nullptr;
            // A negative table index marks a variable not yet placed. The search in the list keeps
            // a variable used twice from getting two replacements.
            if (s && s->sclass == sc_auto && s->table_index < 0 &&
                std::find(found->begin(), found->end(), s) == found->end())
                found->push_back(s);
            return;
        }
        if (op_is_binary(e->op))
            unplaced_autos(e->right, found);
        e = e->left;
    }
}

void cpp_subst_unplaced_autos(ExprNode *tree)
{
    // The variables are collected before any is replaced, so the new temporaries are not picked up
    // by the walk. Each variable gets one temporary for the whole tree, so its uses continue to
    // share a value.
    std::vector<Symbol *> found;
    unplaced_autos(tree, &found);
    for (Symbol *s : found)
        expr_replace_symbol(tree, s, sym_new_auto_temp(s->type));
}
