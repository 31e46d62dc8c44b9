// User-defined conversions: converting constructors of the target class and
// conversion functions of the source class, rated for overload resolution
// and applied where an expression needs another type; class operands of
// built-in operators converted to one of the built-in types.
#include "foundation/err.h"
#include "foundation/tk.h"
#include "include/el.h"
#include "include/msgnum.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/type.h"
#include "parser/cpp.h"
#include "parser/cpp_overload.h"
#include "parser/exp.h"
#include "parser/exp2.h"
#include "parser/struct.h"
#include "parser/template.h"
#include "repr/el.h"
#include "repr/symbol.h"
#include "repr/type.h"

// Rates and applies conversions that go through a class. The candidates are a conversion function
// of the source class, found by search_class, and a constructor of the target class, resolved by
// converting_ctor; the higher match level wins. cpp_user_conv_match only reports the winner, while
// cpp_user_convert can also replace the expression with the call. Class operands of built-in
// operators are rated against a fixed table of target types and then converted by the same
// routines. Both searches raise cpp_overload.user_conv_depth while they run and must lower it
// again.
static inline bool is_ref(TypeNode *t)
{
    return t && (ty_attr_table[tybasic(t->ty)] & TYA_reference);
}

// The type without a reference.
static TypeNode *unref(TypeNode *t)
{
    return is_ref(t) && t->next ? t->next : t;
}

static Symbol *class_of(TypeNode *t)
{
    // A non-null result has class information, so callers read its sinfo without a test.
    t = unref(t);
    return t && tybasic(t->ty) == ty_struct && t->tag && t->tag->sinfo ? t->tag : nullptr;
}

// ---------------------------------------------------------------------------
// Conversion functions

struct ConvBest {
    // The best candidate so far: adjusted marks an exact match lowered for differing const or
    // volatile bits, and tie marks a different function that rated equally. A better candidate
    // clears the tie.
    Match m;
    Symbol *fn;
    bool adjusted;
    bool tie;
};

// Rates the class's own conversion functions first and turns to the bases only while no exact
// match is known.
static void search_class(Symbol *cls, uint32_t object_cv, TypeNode *target, ConvBest *best, int depth)
{
    for (ListCell *c = cls->sinfo->conversion_fns; c; c = c->next) {
        Symbol *f = (Symbol *)c->data;
        if (!f || !f->type)
            continue;
        // Specializations and instances are passed over; the template entry itself is tried below.
        if (f->sclass == sc_ftexpspec || (f->finfo && (f->finfo->fflags & FF_template_inst)))
            continue;
        Match m{};
        if (f->sclass == sc_functempl) {
            // The target type is the template's only argument, and an instance made from it counts
            // as exact.
            Param *targets = nullptr;
            paramlist_append(&targets, target);
            Symbol *inst = template_function_instance(f, targets, 1, 0, nullptr, nullptr);
            paramlist_free(&targets);
            if (!inst)
                continue;
            f = inst;
            m.level = MATCH_exact;
        } else {
            if (!f->type->next)
                continue;
            // A dummy constant of the function's return type is matched against the target as if
            // it were a call argument; only the rating is kept.
            ExprNode *probe = expr_make_int_const(f->type->next, 1);
            cpp_match_arg(probe, target, &m);
            expr_free_tree(probe);
        }
        bool adjusted = false;
        // For a plain object with both operator int() and operator int() const, target int, the
        // first stays exact while the second drops to MATCH_exact - 1, so the first wins without a
        // tie.
        if (m.level == MATCH_exact && (f->type->ty & (mTYconst | mTYvolatile)) != object_cv) {
            m.level = MATCH_exact - 1;
            adjusted = true;
        }
        if (!m.level)
            continue;
        if (m.level > best->m.level || (m.level == best->m.level && !adjusted && best->adjusted)) {
            best->m = m;
            best->m.conv_fn = f;
            best->fn = f;
            best->adjusted = adjusted;
            best->tie = false;
        } else if (m.level == best->m.level && adjusted == best->adjusted && f != best->fn) {
            best->tie = true;
        }
    }
    // The depth test bounds the recursion through the bases.
    if (best->m.level >= MATCH_exact || depth > 64)
        return;
    // Remembered so that a base's function of equal level does not tie with the class's own. Two
    // bases that offer different functions of equal level do tie, unless the class's own function
    // is still the best.
    Symbol *own = best->fn;
    for (BaseClass *b = cls->sinfo->bases; b; b = b->next) {
        if (!b->base_sym || !b->base_sym->sinfo)
            continue;
        // Each base starts from an empty record, so its result, tie included, replaces the current
        // best only when its level is higher.
        ConvBest sub{};
        search_class(b->base_sym, object_cv, target, &sub, depth + 1);
        if (!sub.m.level)
            continue;
        if (sub.m.level > best->m.level) {
            *best = sub;
        } else if (sub.m.level == best->m.level && sub.fn != best->fn && !(own && best->fn == own)) {
            best->tie = true;
        }
    }
}

Symbol *cpp_find_conversion_fn(TypeNode *class_type, TypeNode *target, Match *m)
{
    *m = Match{};
    Symbol *cls = class_of(class_type);
    if (!cls || !target)
        return nullptr;
    cpp_overload.user_conv_depth++;
    ConvBest best{};
    search_class(cls, unref(class_type)->ty & (mTYconst | mTYvolatile), target, &best, 0);
    cpp_overload.user_conv_depth--;
    // A tie is reported as no function, with *m left zero, so callers cannot tell it from a class
    // without a suitable conversion.
    if (best.tie || !best.fn)
        return nullptr;
    *m = best.m;
    return best.fn;
}

// ---------------------------------------------------------------------------
// Converting constructors

// The constructors of the class resolved against the one argument.
static Symbol *converting_ctor(Symbol *cls, ExprNode *e, int flags, Match *m, Symbol **ambiguous)
{
    *m = Match{};
    *ambiguous = nullptr;
    // A class-template instance named so far only by references or pointers
    // gets its members (and constructors) first.
    template_complete_class(cls);
    // Read only after the completion above, which can supply the constructors.
    Symbol *ctors = cls->sinfo->ctor;
    if (!ctors)
        return nullptr;
    cpp_overload.user_conv_depth++;
    Symbol *c = cpp_overload_resolve(ctors, nullptr, e, m, ambiguous, 0, nullptr, flags, nullptr, nullptr, nullptr);
    cpp_overload.user_conv_depth--;
    if (!c)
        *m = Match{};
    return c;
}

// Accepts null, so the result of a failed resolution can be passed straight in.
static bool is_explicit(Symbol *f)
{
    return f && f->finfo && (f->finfo->fflags & FF_explicit);
}

// The conversion function of the class src (completed first, when it is a
// template instance) that converts e to target, with its match in mf; none
// when e is not of class type.
static Symbol *source_conversion_fn(Symbol *src, ExprNode *e, TypeNode *target, Match *mf)
{
    if (!src)
        return nullptr;
    template_complete_class(src);
    return cpp_find_conversion_fn(e->type, target, mf);
}

// Rates without changing e or reporting a tie between the two kinds. If both candidates have the
// same level, neither branch at the end is taken and *m stays zero: no conversion.
void cpp_user_conv_match(Match *m, ExprNode *e, TypeNode *target)
{
    *m = Match{};
    if (!e || !e->type || !target)
        cpp_assert(CPP_IE_conversion_operand);
    Symbol *src = class_of(e->type);
    Match mf{};
    Symbol *f = source_conversion_fn(src, e, target, &mf);
    Match mc{};
    Symbol *c = nullptr, *ambiguous = nullptr;
    Symbol *dst = class_of(target);
    if (dst && dst != src) {
        // Flag 4 leaves a chosen constructor template uninstantiated, since only the rating is
        // needed.
        c = converting_ctor(dst, e, 4, &mc, &ambiguous);
        // An explicit constructor does not count for an implicit conversion, so its level is
        // cleared too and cannot outrank the conversion function.
        if (is_explicit(c)) {
            c = nullptr;
            mc = Match{};
        }
    }
    if (f && mf.level > mc.level) {
        *m = mf;
        m->conv_fn = f;
    } else if (c && mc.level > mf.level && !ambiguous) {
        *m = mc;
        m->conv_fn = c;
    }
}

// ---------------------------------------------------------------------------
// Applying a conversion

// The call of the conversion function on the object e: the object's address
// converted to a pointer to the function's class, the member call, its
// result dereferenced.
static ExprNode *call_conversion(ExprNode *e, Symbol *f)
{
    Symbol *cls = class_of(e->type);
    // An inherited function names the base it belongs to; the object's address must then be
    // converted to that base.
    Symbol *fc = f->finfo && f->finfo->member_of ? f->finfo->member_of : cls;
    TypeNode *object_type = unref(e->type);
    uint32_t object_cv = object_type->ty & (mTYconst | mTYvolatile);
    // Keeps the qualifiers the object has and the function lacks. A const object with a non-const
    // function leaves const and is reported; a plain object with a const function leaves nothing.
    // The call is built either way.
    if (object_cv & ~(f->type->ty & (mTYconst | mTYvolatile)))
        err_type_mismatch(MSG_const_object, object_type, f->type);
    ExprNode *ptr = exp_address_of(exp_deref_reference(e));
    if (cls && fc && cls != fc)
        exp_derived_from(cls, fc, &ptr);
    uint32_t kind = ptr->type && (ty_attr_table[tybasic(ptr->type->ty)] & TYA_pointer) ? tybasic(ptr->type->ty)
                                                                                        : settings.ptr_type;
    ptr = exp_implicit_cast(typenode_new_with_next(kind, fc->type), ptr);
    // Takes the address of ptr and may change it, so it must come before ptr is passed to the
    // call.
    ExprNode *callee = cpp_member_call(fc->type, f, &ptr);
    callee = expr_make_unary(op_ind, f->type, callee);
    ExprNode *call = exp_function_call(callee, ptr, nullptr, nullptr);
    // Callers use the result without a null test, so a failed call becomes the constant 0.
    if (!call)
        return expr_make_int_const(typenode_basic_types[ty_int], 0);
    return exp_deref_reference(call);
}

ExprNode *cpp_conversion_call(ExprNode *e, Symbol *f)
{
    if (!e || !e->type || !f || !f->type)
        cpp_assert(CPP_IE_conversion_operand);
    return call_conversion(e, f);
}

// Mode bits: 1 applies the conversion, 2 leaves a conversion function's result uncast, 4 ignores
// constructors, 8 together with 1 reports an explicit constructor. Without bit 1, *slot is
// unchanged and only the level is returned.
int cpp_user_convert(ExprNode **slot, TypeNode *target, int mode)
{
    if (!slot || !*slot || !(*slot)->type || !target)
        cpp_assert(CPP_IE_conversion_operand);
    ExprNode *e = *slot;
    Symbol *src = class_of(e->type);
    Match mf{};
    Symbol *f = source_conversion_fn(src, e, target, &mf);
    Match mc{};
    Symbol *c = nullptr, *ambiguous = nullptr;
    Symbol *dst = class_of(target);
    if (!(mode & 4) && dst) {
        if (dst == src)
            return 0;
        // Comes before the resolution, which reads the class's constructors.
        if (dst->sinfo->sflags & STR_needs_ctor)
            struct_gen_copy_ctor(0, dst);
        c = converting_ctor(dst, e, 0, &mc, &ambiguous);
        // The explicit constructor remains a candidate after the error, unlike in
        // cpp_user_conv_match.
        if ((mode & 1) && (mode & 8) && is_explicit(c))
            err_error(MSG_explicit_ctor_conversion);
    }
    int lf = f ? mf.level : 0, lc = c ? mc.level : 0;
    // Equal levels return 0 and leave *slot alone. Two zeros mean no conversion and are silent;
    // equal non-zero levels are an ambiguity, reported even when only a rating was asked for.
    if (lc == lf) {
        if (lc)
            err_error(MSG_ambiguous_conversion);
        return 0;
    }
    if (mode & 1) {
        if (lf > lc) {
            cpp_check_access(f, sym_current_function, src);
            ExprNode *r = call_conversion(e, f);
            if (!(mode & 2))
                r = exp_cast_builtin(target, r);
            *slot = r;
        } else {
            // An ambiguity among the constructors is reported only once a constructor has won and
            // is to be applied.
            if (ambiguous)
                err_ambiguous_symbol(c, ambiguous);
            ListCell *args = nullptr;
            list_add_last(e, &args);
            ExprNode *t = cpp_construct_temporary(unref(target), args);
            *slot = exp_cast_builtin(target, t);
        }
    }
    return lf > lc ? lf : lc;
}

ExprNode *cpp_construct_temporary(TypeNode *class_type, ListCell *args)
{
    if (!class_type)
        cpp_assert(CPP_IE_conversion_operand);
    Symbol *tmp = sym_new_auto_temp(class_type);
    ExprNode *ctor = cpp_ctor_call(expr_make_address(tmp), class_type, args, nullptr, nullptr, 0);
    // The constructor call runs first, and the value of the comma expression is the finished
    // temporary.
    return expr_join_comma(ctor, expr_make_var(tmp));
}

// ---------------------------------------------------------------------------
// Class operands of built-in operators

static TypeNode *const_void_ptr()
{
    if (!cpp_overload.const_void_ptr)
    {
        cpp_overload.const_void_ptr = typenode_new_with_next(settings.ptr_type, typenode_const_void);
        // The cache holds its own reference, so the shared node outlives the expressions that use
        // it.
        cpp_overload.const_void_ptr->refcount++;
    }
    return cpp_overload.const_void_ptr;
}

// The built-in target types of class operands in their order of preference.
static constexpr int BUILTIN_TARGETS = 16;
static TypeNode *builtin_target(int i)
{
    static const uint8_t codes[BUILTIN_TARGETS] = {
        0,       ty_bool,  ty_char, ty_schar, ty_uchar, ty_short,  ty_ushort, ty_wchar,
        ty_int,  ty_uint,  ty_long, ty_ulong, ty_dchar, ty_float,  ty_double, ty_double_alias,
    };
    // Index 0 is the pointer target and bypasses the code table, whose first entry is only a
    // placeholder.
    return i == 0 ? const_void_ptr() : typenode_basic_types[codes[i]];
}

// Fills one level per target, 0 where no conversion exists, and returns the highest.
static uint8_t builtin_levels(ExprNode *e, uint8_t *levels)
{
    uint8_t best = 0;
    for (int i = 0; i < BUILTIN_TARGETS; i++) {
        Match m{};
        cpp_user_conv_match(&m, e, builtin_target(i));
        levels[i] = m.level;
        if (m.level > best)
            best = m.level;
    }
    return best;
}

ExprNode *cpp_class_to_builtin(ExprNode *e, int mode)
{
    if (!(settings.flags3 & CFG3_cplusplus) || !e || !e->type || !class_of(e->type))
        return e;
    TypeNode *bool_type = typenode_basic_types[ty_bool];
    // With mode bit 1 an exact conversion to bool is taken at once, ahead of the ranking and its
    // ambiguity check.
    if (mode & 1) {
        Match m{};
        cpp_user_conv_match(&m, e, bool_type);
        if (m.level == MATCH_exact) {
            cpp_user_convert(&e, bool_type, 1);
            return e;
        }
    }
    uint8_t levels[BUILTIN_TARGETS];
    uint8_t best = builtin_levels(e, levels);
    if (!best)
        return e;
    // The first target at the best level wins; a second one causes a single error, but the first
    // is still applied. With level 3 at indexes 8 and 13 and less elsewhere, ty_int is used and
    // the error comes at ty_float.
    int winner = -1;
    for (int i = 0; i < BUILTIN_TARGETS; i++) {
        if (levels[i] != best)
            continue;
        if (winner < 0) {
            winner = i;
        } else {
            err_error(MSG_ambiguous_conversion);
            break;
        }
    }
    if (winner == 0)
        cpp_class_to_truth(&e);
    else
        cpp_user_convert(&e, builtin_target(winner), 1);
    return e;
}

void cpp_class_to_truth(ExprNode **slot)
{
    if (!slot || !*slot || !(*slot)->type)
        cpp_assert(CPP_IE_conversion_operand);
    if (!class_of((*slot)->type))
        return;
    // The extra reference keeps the type alive across the search and the conversion, and is given
    // back at the end.
    TypeNode *void_ptr = typenode_new_with_next(settings.ptr_type, typenode_basic_types[ty_void]);
    void_ptr->refcount++;
    Match m{};
    // A plain void pointer is used only on an exact match; otherwise the const void pointer is
    // tried.
    if (cpp_find_conversion_fn((*slot)->type, void_ptr, &m) && m.level == MATCH_exact)
        cpp_user_convert(slot, void_ptr, 1);
    else
        cpp_user_convert(slot, const_void_ptr(), 1);
    typenode_release(void_ptr);
}

uint8_t cpp_best_builtin_level(ExprNode *e)
{
    // An operand that is not a class needs no user conversion and so gets the top level.
    if (!e || !e->type || !class_of(e->type))
        return MATCH_exact;
    uint8_t levels[BUILTIN_TARGETS];
    return builtin_levels(e, levels);
}
