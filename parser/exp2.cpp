// Operand checks, the usual arithmetic conversions, pointer arithmetic, the
// conversion engine and type matching.
//
// Conversions are explicit nodes of the expression tree, and only the engine
// (exp_cast_engine) makes them; every other routine converts through
// exp_implicit_cast or exp_convert.
#include "parser/exp2.h"

#include <cstring>
#include <initializer_list>

#include "dwriter/out.h"
#include "dwriter/quillan.h"
#include "foundation/err.h"
#include "foundation/tk.h"
#include "foundation/util.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/type.h"
#include "include/tycodes.h"
#include "input/pragma.h"
#include "input/token.h"
#include "parser/adl.h"
#include "parser/cpp.h"
#include "parser/exp.h"
#include "parser/msc.h"
#include "parser/nspace.h"
#include "parser/nwc.h"
#include "parser/template.h"
#include "repr/dt.h"
#include "repr/el.h"
#include "repr/evalu8.h"
#include "repr/newman.h"
#include "repr/scope.h"
#include "repr/symbol.h"
#include "repr/type.h"

[[noreturn]] static void exp2_assert(int line)
{
    fatal_internal_error("exp2", line);
}

// Message numbers used here.
enum : int {
    MSG_illegal_operands = 48,
    MSG_illegal_cast = 114,
    MSG_explicit_cast = 116,
    MSG_explicit_cast_param = 122,
    MSG_type_mismatch = 144,
    MSG_void_value = 166,
    MSG_zero_size_sub = 186,
    MSG_pointer_arith = 190,
    MSG_virtual_base = 288,
    MSG_no_address = 141,
    MSG_ambiguous_base = 286,
    MSG_ref_same_type = 228,
    MSG_bad_ref_init = 320,
    MSG_rpar_expected = 17,
    MSG_undefined_ident = 38,
    MSG_expr_expected = 45,
};

static uint32_t attr_of(TypeNode *t) { return t ? ty_attr_table[tybasic(t->ty)] : 0; }
static bool is_pointer(TypeNode *t) { return attr_of(t) & TYA_pointer; }
static bool is_integral(TypeNode *t) { return attr_of(t) & TYA_integral; }
static bool is_arith(TypeNode *t)
{
    return attr_of(t) & (TYA_real | TYA_integral | TYA_complex | TYA_imaginary);
}
static bool is_floating(TypeNode *t) { return attr_of(t) & (TYA_real | TYA_complex | TYA_imaginary); }
static bool is_memptr(TypeNode *t) { return attr_of(t) & TYA_member_ptr; }
static bool is_reference(TypeNode *t) { return attr_of(t) & TYA_reference; }
static bool is_function(TypeNode *t) { return attr_of(t) & TYA_function; }
static bool is_null_ptr_type(TypeNode *t) { return attr_of(t) & TYA_null_ptr; }
static bool cplusplus() { return settings.flags3 & CFG3_cplusplus; }
static bool relaxed() { return settings.flags3 & CFG3_relaxed_types; }
static uint32_t code_of(TypeNode *t) { return tybasic(t->ty); }

// The permanent type of a basic code.
static TypeNode *basic(uint32_t code)
{
    TypeNode *t = typenode_basic_types[code];
    if (!t)
        exp2_assert(__LINE__);
    return t;
}

// A new pointer of the given code to `next`.
static TypeNode *pointer_of_code(uint32_t code, TypeNode *next)
{
    return typenode_new_with_next(code, next);
}

static void retype(ExprNode *e, TypeNode *t)
{
    if (e->type != t)
        expr_replace_type(e, t);
}

// ---------------------------------------------------------------------------
// Operand value forms and operand checks.

ExprNode *exp_check_not_void(ExprNode *e)
{
    if (!e || !e->type)
        exp2_assert(__LINE__);
    switch (code_of(e->type)) {
    case ty_bool: case ty_char: case ty_schar: case ty_uchar: case ty_short:
        return exp_implicit_cast(basic(ty_int), e);
    case ty_char16: case ty_wchar: case ty_ushort:
        return exp_implicit_cast(basic(ty_size_table[ty_int] > 2 ? ty_int : ty_uint), e);
    case ty_ss_ptr:
        if (settings.winflags & 0x800)
            return e;
        return exp_implicit_cast(pointer_of_code(ty_ptr, e->type->next), e);
    case ty_void:
        err_error(MSG_void_value);
        return e;
    default:
        if (code_of(e->type) == ty_array || is_function(e->type))
            return exp_decay(e);
        return e;
    }
}

ExprNode *exp_decay(ExprNode *e)
{
    if (!e || !e->type)
        return e;
    TypeNode *t = e->type;
    if (code_of(t) == ty_array) {
        if (!t->next)
            exp2_assert(__LINE__);
        if ((t->tflags & TF_vla) && e->op == op_var) {
            retype(e, pointer_of_code(settings.ptr_type, t->next));
            return e;
        }
        if (!cplusplus() && (e->eflags & 1))
            return e;
        TypeNode *pt = msc_address_of_type(t->next, e);
        // A pointer made for this address records the array it came from.
        if (pt->refcount == 0 && !pt->aux_type && pt->next == t->next) {
            pt->aux_type = t;
            t->refcount++;
        }
        return expr_make_unary(op_addr, pt, e);
    }
    if (is_function(t))
        return expr_make_unary(op_addr, msc_address_of_type(t, e), e);
    return e;
}

ExprNode *exp_deref_reference_type(ExprNode *e, TypeNode *t)
{
    if (!e || !t || !is_reference(t))
        return e;
    TypeNode *referred = t->next;
    if (!referred)
        exp2_assert(__LINE__);
    retype(e, pointer_of_code(settings.ptr_type, referred));
    return expr_make_unary(op_ind, referred, e);
}

ExprNode *exp_deref_reference(ExprNode *e)
{
    if (!e)
        return e;
    return exp_deref_reference_type(e, e->type);
}

void exp_fix_pointer_kind(ExprNode *ind)
{
    if (!ind || ind->op != op_ind || !ind->left || !ind->left->type)
        exp2_assert(__LINE__);
    uint32_t c = code_of(ind->left->type);
    if (c == ty_far16_ptr)
        ind->left = exp_implicit_cast(pointer_of_code(ty_ptr, ind->type), ind->left);
    else if (c == ty_handle_ptr)
        ind->left = exp_implicit_cast(pointer_of_code(ty_far_ptr, ind->type), ind->left);
}

ExprNode *exp_pointer_normalize(ExprNode *e)
{
    if (!e || !e->type)
        exp2_assert(__LINE__);
    uint32_t c = code_of(e->type);
    if (c == ty_far_ptr || c == ty_huge_ptr || c == ty_handle_ptr)
        return expr_make_unary(op_far2near, basic(ty_uint), e);
    return e;
}

static void check_operands(ExprNode *e, bool (*ok)(TypeNode *))
{
    if (!e || !e->left || !e->left->type)
        exp2_assert(__LINE__);
    bool binary = op_is_binary(e->op);
    if (binary && (!e->right || !e->right->type))
        exp2_assert(__LINE__);
    if (!ok(e->left->type) || (binary && !ok(e->right->type)))
        err_type_mismatch(MSG_illegal_operands, e->left->type, binary ? e->right->type : nullptr);
}

void exp_check_arith(ExprNode *e) { check_operands(e, is_arith); }
void exp_check_integral(ExprNode *e) { check_operands(e, is_integral); }

// ---------------------------------------------------------------------------
// The conversion engine.

static TypeNode *via_type(unsigned cell)
{
    switch (cell) {
    case CV_VIA_INT: return basic(ty_int);
    case CV_VIA_UINT: return basic(ty_uint);
    case CV_VIA_LONG: return basic(ty_long);
    case CV_VIA_ULONG: return basic(ty_ulong);
    case CV_VIA_DOUBLE: return basic(ty_double);
    case CV_VIA_IDOUBLE: return basic(ty_idouble);
    case CV_VIA_CDOUBLE: return basic(ty_cdouble);
    case CV_VIA_CFLOAT: return basic(ty_cfloat);
    default: return basic(ty_cldouble);
    }
}

// The precision class of a floating code: 0 float, 1 double, 2 long double.
static int precision(uint32_t c)
{
    switch (c) {
    case ty_float: case ty_ifloat: case ty_cfloat: return 0;
    case ty_ldouble: case ty_ildouble: case ty_cldouble: return 2;
    default: return 1;   // double, code 19 (converts like double), the imaginary and complex doubles
    }
}

static const uint32_t real_of_prec[3] = {ty_float, ty_double, ty_ldouble};
static const uint32_t imag_of_prec[3] = {ty_ifloat, ty_idouble, ty_ildouble};
static const uint32_t complex_of_prec[3] = {ty_cfloat, ty_cdouble, ty_cldouble};

static ExprNode *zero_of(uint32_t code)
{
    ExprNode *z = expr_make_typed_const(basic(code));
    return z;   // expr_make_typed_const leaves the value zero
}

static bool is_int_zero(ExprNode *e)
{
    while (e && e->op == op_comma)
        e = e->right;
    return e && e->op == op_const && e->type && is_integral(e->type) && expr_const_int_value(e) == 0;
}

static ExprNode *cast_by_matrix(TypeNode *t, ExprNode *e, unsigned flags)
{
    TypeNode *s = e->type;
    uint32_t sc = code_of(s), tc = code_of(t);
    const auto &matrix = ty_size_table[ty_int] == 2 ? exp_cvt_matrix16 : exp_cvt_matrix32;
    unsigned cell = matrix[sc][tc];
    switch (cell) {
    case CV_SAME:
    case CV_RETYPE:
        retype(e, t);
        return e;
    case CV_NONE:
    case CV_ILLEGAL:
        err_type_mismatch(MSG_illegal_cast, s, t);
        retype(e, t);
        return e;
    case CV_NEXT:
        if (!t->next)
            exp2_assert(__LINE__);
        return exp_cast_engine(t->next, e, nullptr, flags);
    case CV_ZERO_ONLY:
        if (is_int_zero(e) && e->op == op_const) {
            // the segment word above the 16-bit offset is cleared
            expr_set_value_int(e, expr_value_int(e) & 0xFFFF);
        } else {
            err_type_mismatch(MSG_illegal_cast, s, t);
        }
        retype(e, t);
        return e;
    case CV_CHAR2SHORT:
        return expr_make_unary((settings.flags1 & CFG1_char_unsigned) ? op_uc2s : op_sc2s, t, e);
    case CV_FLOAT_CALL:
        if ((settings.target_env & 0xffe140) && (e->op == op_call || e->op == op_ucall) && is_floating(s))
            return expr_make_unary(op_unary24, t, e);
        retype(e, t);
        return e;
    case CV_VIA_INT: case CV_VIA_UINT: case CV_VIA_LONG: case CV_VIA_ULONG: case CV_VIA_DOUBLE:
    case CV_VIA_IDOUBLE: case CV_VIA_CDOUBLE: case CV_VIA_CFLOAT: case CV_VIA_CLDOUBLE: {
        TypeNode *mid = via_type(cell);
        if (code_of(mid) == sc)
            exp2_assert(__LINE__);   // a matrix cell that loops
        if (code_of(mid) == tc) {
            // A cell that names its own target (only the unused code 4 has
            // one): nothing is left to convert through, so it is a retype.
            retype(e, t);
            return e;
        }
        e = exp_cast_engine(mid, e, nullptr, flags);
        return exp_cast_engine(t, e, nullptr, flags);
    }
    case CV_ADD_ZERO: {
        int p = precision(sc);
        bool imag = attr_of(s) & TYA_imaginary;
        ExprNode *z = zero_of(imag ? real_of_prec[p] : imag_of_prec[p]);
        ExprNode *c = expr_make_binary(op_add, basic(complex_of_prec[p]), e, z);
        return exp_cast_engine(t, c, nullptr, flags);
    }
    case CV_COMMA_ZERO:
        return expr_make_binary(op_comma, t, e, expr_make_typed_const(t));
    case CV_FROM_ENUM:
        if (!s->next)
            exp2_assert(__LINE__);
        retype(e, s->next);
        return exp_cast_builtin(t, e);
    default:
        break;
    }
    if (!op_is_unary(cell))
        exp2_assert(__LINE__);
    if ((cell == op_l2s || cell == op_s2c || cell == op_ll2l || cell == op_far2near) && !settings.ansi &&
        (e->op == op_var || e->op == op_ind)) {
        // The low part of an object in memory is read in place.
        retype(e, t);
        return e;
    }
    if (cell == op_handle2far && t->next && (t->next->ty & mTYconst))
        cell = op_cvt123;
    if (cell == op_near2far && e->op == op_cond && e->right && e->right->op == op_colon) {
        ExprNode *colon = e->right;
        colon->left = exp_cast_engine(t, colon->left, nullptr, flags);
        colon->right = exp_cast_engine(t, colon->right, nullptr, flags);
        retype(colon, t);
        retype(e, t);
        return e;
    }
    return expr_make_unary(cell, t, e);
}

static int derivation(Symbol *a, Symbol *b, BaseClass **first);

// Whether the shortest path from class a to its base b moves the pointer.
static bool path_adjusts(Symbol *a, Symbol *b)
{
    while (a != b) {
        BaseClass *step = nullptr;
        if (!derivation(a, b, &step) || !step)
            return false;
        if (step->offset || (step->bflags & BC_virtual))
            return true;
        a = step->base_sym;
    }
    return false;
}

// Turns the offset additions of an adjustment into subtractions.
static void negate_adjustment(ExprNode *e)
{
    for (; e && e->op == op_add; e = e->left)
        e->op = op_sub;
}

// A pointer to one class converted to a pointer to another, related class:
// null when the classes are unrelated or the pointer needs no adjustment.
static ExprNode *class_pointer_cast(TypeNode *t, ExprNode *e)
{
    TypeNode *s = e->type;
    Symbol *sc = s->next->tag, *tc = t->next->tag;
    bool up = derivation(sc, tc, nullptr) != 0;
    int down = up ? 0 : derivation(tc, sc, nullptr);
    if (!up && !down)
        return nullptr;
    if (!up && (down & 8)) {
        err_error(MSG_virtual_base, sc ? sc->name : "", tc ? tc->name : "");
        return nullptr;
    }
    if (up ? !path_adjusts(sc, tc) : !path_adjusts(tc, sc))
        return nullptr;
    ExprNode *copy = expr_copy_tree_via_temp(&e);
    if (up) {
        exp_derived_from(sc, tc, &copy);
    } else {
        exp_derived_from(tc, sc, &copy);
        negate_adjustment(copy);
    }
    TypeNode *pt = pointer_of_code(code_of(s), t->next);
    retype(copy, pt);
    ExprNode *null_ptr = expr_make_int_const(pt, 0);
    ExprNode *colon = expr_make_binary(op_colon, pt, copy, null_ptr);
    return expr_make_binary(op_cond, pt, e, colon);
}

ExprNode *exp_cast_engine(TypeNode *t, ExprNode *e, ExprNode *object, unsigned flags)
{
    (void)object;   // member-pointer adjustments (C++ classes) are not made here yet
    if (!t)
        return e;
    if (!e || !e->type)
        exp2_assert(__LINE__);
    TypeNode *s = e->type;
    if (s == t)
        return e;
    if (is_reference(t)) {
        if (!t->next)
            exp2_assert(__LINE__);
        if (e->op == op_bit || e->op == op_const)
            err_error(MSG_no_address);
        ExprNode *v = exp_deref_reference(e);
        TypeNode *pt = pointer_of_code(settings.ptr_type, t->next);
        ExprNode *a = expr_make_unary(op_addr, msc_address_of_type(v->type, v), v);
        a = exp_cast_engine(pt, a, nullptr, flags);
        return expr_make_unary(op_ind, t->next, a);
    }
    if (code_of(s) == ty_array || is_function(s)) {
        e = exp_decay(e);
        if (e->type == s)   // an array kept as it is
            return cast_by_matrix(t, e, flags);
        return exp_cast_engine(t, e, object, flags);
    }
    if (is_pointer(s) && is_pointer(t) && s->next && t->next && code_of(s->next) == ty_struct &&
        code_of(t->next) == ty_struct && s->next->tag != t->next->tag) {
        if (ExprNode *adjusted = class_pointer_cast(t, e))
            return exp_cast_engine(t, adjusted, nullptr, flags);
    }
    uint32_t sc = code_of(s), tc = code_of(t);
    if (sc == tc) {
        if ((sc == ty_struct || sc == ty_enum) && s->tag != t->tag)
            goto aggregate;
        retype(e, t);
        return e;
    }
    if (sc < ty_struct && tc < ty_struct)
        return cast_by_matrix(t, e, flags);
aggregate:
    if (tc == ty_void) {
        retype(e, t);
        return e;
    }
    if (relaxed() && typenode_size(s) == typenode_size(t)) {
        retype(e, t);
        return e;
    }
    if (tc == ty_memptr && is_integral(s)) {
        // an integer of pointer size
        ExprNode *p = exp_check_not_void(e);
        uint32_t wide = typenode_size(p->type) > (uint32_t)ty_size_table[settings.ptr_type] ? ty_ulong : ty_uint;
        p = exp_cast_engine(basic(wide), p, nullptr, flags);
        retype(p, t);
        return p;
    }
    err_type_mismatch(MSG_illegal_cast, s, t);
    retype(e, t);
    return e;
}

ExprNode *exp_implicit_cast(TypeNode *target, ExprNode *e)
{
    return exp_cast_engine(target, e, nullptr, 0);
}

ExprNode *exp_cast_builtin(TypeNode *target, ExprNode *e)
{
    return exp_cast_engine(target, e, nullptr, 1);
}

// ---------------------------------------------------------------------------
// Type matching and class derivation.

static bool relaxed_equivalent(uint32_t a, uint32_t b)
{
    uint32_t ca = tybasic(a), cb = tybasic(b);
    return ca < TY_COUNT && cb < TY_COUNT && (a & ~TY_MASK_CODE) == (b & ~TY_MASK_CODE) &&
           ty_relaxed_table[ca] == ty_relaxed_table[cb];
}

int exp_type_match(TypeNode *a, TypeNode *b, unsigned flags)
{
    for (;;) {
        if (a == b)
            return 1;
        if (!a || !b)
            return 0;
        uint32_t mask;
        if (flags & 2)
            mask = TY_MASK_CODE;
        else
            mask = ~(mTYimport | mTYnaked);
        if (flags & 4)
            mask &= ~(mTYexport | mTYnaked);
        if (flags & 0x20)
            mask &= ~mTYfar;
        uint32_t wa = a->ty & mask, wb = b->ty & mask;
        if (wa != wb) {
            bool ok = false;
            if ((flags & 0x10) && wa == (wb & ~mTYvolatile))
                ok = true;
            else if (relaxed() && relaxed_equivalent(wa, wb))
                ok = true;
            if (!ok)
                return 0;
        }
        uint32_t c = tybasic(a->ty);
        if (c == ty_array && tybasic(b->ty) == ty_array && a->dim != b->dim &&
            !((a->tflags | b->tflags) & (TF_size_open | TF_vla)))
            return 0;
        if ((c == ty_enum || c == ty_struct || c == ty_memptr) && a->tag != b->tag)
            return 0;
        if (c == ty_ident && (!a->ident || !b->ident || strcmp(a->ident, b->ident) != 0))
            return 0;
        if (c == ty_template && !exp_template_args_match(a, b))
            return 0;
        if (ty_attr_table[c] & TYA_function) {
            bool check = !(flags & 1) || (!relaxed() && !exp_proto_compatible(a, b));
            if (check) {
                if ((a->tflags & TF_fixed) != (b->tflags & TF_fixed) || !exp_param_lists_match(a->params, b->params))
                    return 0;
                if ((flags & 0x80) ? !exp_exc_spec_covers(a, b) : !exp_exc_specs_equal(a, b))
                    return 0;
            }
            if (!cplusplus() && (flags & 8))
                return 1;
        }
        unsigned next_flags = (flags & 6) | 1;
        if ((flags & 2) && !(a->ty & (mTYconst | mTYvolatile)))
            next_flags &= ~2u;
        a = a->next;
        b = b->next;
        flags = next_flags | (flags & 0x80);
    }
}

int exp_param_lists_match(Param *a, Param *b)
{
    for (; a && b; a = a->next, b = b->next)
        if (!exp_type_match(a->type, b->type, 3))
            return 0;
    return !a && !b;
}

int exp_template_args_match(TypeNode *a, TypeNode *b)
{
    if (!a || !b || a->template_sym != b->template_sym)
        return 0;
    Param *p = a->params, *q = b->params;
    for (; p && q; p = p->next, q = q->next) {
        if ((p->type || q->type) && !exp_type_match(p->type, q->type, 1))
            return 0;
        if (p->default_expr && q->default_expr && !expr_trees_equal(p->default_expr, q->default_expr))
            return 0;
    }
    return !p && !q;
}

int exp_proto_compatible(TypeNode *a, TypeNode *b)
{
    bool pa = a->tflags & TF_prototype, pb = b->tflags & TF_prototype;
    if (!pa && !pb)
        return 1;
    if (pa && pb)
        return 0;
    TypeNode *proto = pa ? a : b;
    return settings.ansi && !(proto->tflags & TF_fixed) ? 0 : 1;
}

static bool list_has_match(ListCell *list, TypeNode *t)
{
    for (; list; list = list->next)
        if (exp_type_match((TypeNode *)list->data, t, 0))
            return true;
    return false;
}

int exp_exc_specs_equal(TypeNode *a, TypeNode *b)
{
    if ((a->tflags & TF_nothrow) != (b->tflags & TF_nothrow))
        return 0;
    for (ListCell *l = a->except_list; l; l = l->next)
        if (!list_has_match(b->except_list, (TypeNode *)l->data))
            return 0;
    for (ListCell *l = b->except_list; l; l = l->next)
        if (!list_has_match(a->except_list, (TypeNode *)l->data))
            return 0;
    return 1;
}

int exp_exc_spec_covers(TypeNode *a, TypeNode *b)
{
    if (a->tflags & TF_nothrow)
        return (b->tflags & TF_nothrow) ? 1 : 0;
    if (!a->except_list)
        return 1;
    if (b->tflags & TF_nothrow)
        return 1;
    if (!b->except_list)
        return 0;   // b may throw anything, a names a set
    for (ListCell *l = b->except_list; l; l = l->next) {
        TypeNode *bt = (TypeNode *)l->data;
        bool covered = false;
        for (ListCell *m = a->except_list; m && !covered; m = m->next)
            covered = exp_type_match((TypeNode *)m->data, bt, 0) || exp_class_derived((TypeNode *)m->data, bt);
        if (!covered)
            return 0;
    }
    return 1;
}

int exp_ptr_compatible(TypeNode *t, TypeNode *s)
{
    if (t == s)
        return 1;
    if (!t || !s)
        return 0;
    uint32_t tc = code_of(t), sc = code_of(s);
    if (tc != sc) {
        uint32_t dflt = tybasic(settings.ptr_type);
        bool ok = (tc == ty_array && sc == dflt) || (sc == ty_array && tc == dflt) ||
                  (tc == ty_far_ptr && sc == ty_handle_ptr) || (tc == ty_handle_ptr && sc == ty_far_ptr) ||
                  (relaxed() && relaxed_equivalent(t->ty, s->ty));
        if (!ok)
            return 0;
    }
    if (tc == ty_array && sc == ty_array && t->dim != s->dim && !((t->tflags | s->tflags) & (TF_size_open | TF_vla)))
        return 0;
    if ((tc == ty_struct || (cplusplus() && tc == ty_enum)) && tc == sc && t->tag != s->tag) {
        if (!cplusplus())
            return 0;
        return exp_class_derived(t, s) ? 1 : 0;
    }
    TypeNode *tn = t->next, *sn = s->next;
    if (tn || sn) {
        bool same = relaxed() ? exp_ptr_compatible(tn, sn) : exp_type_match(tn, sn, 0x87);
        if (!same) {
            if (!(is_pointer(t) || tc == ty_array) || !(is_pointer(s) || sc == ty_array) || !tn || !sn)
                return 0;
            bool ok = (!cplusplus() && code_of(sn) == ty_void && (settings.flags4 & CFG4_opt_Ai)) ||
                      code_of(tn) == ty_void ||
                      (cplusplus() && code_of(tn) == ty_struct && exp_class_derived(tn, sn)) || relaxed();
            if (!ok)
                return 0;
        }
    }
    if (is_function(t) && is_function(s) && (t->tflags & TF_prototype) && (s->tflags & TF_prototype) && !relaxed()) {
        if ((t->tflags & (TF_prototype | TF_fixed)) != (s->tflags & (TF_prototype | TF_fixed)) ||
            !exp_param_types_compatible(t->params, s->params))
            return 0;
    }
    return 1;
}

int exp_param_types_compatible(Param *a, Param *b)
{
    for (; a && b; a = a->next, b = b->next)
        if (!exp_ptr_compatible(a->type, b->type))
            return 0;
    return !a && !b;
}

// The shortest derivation path from `a` to `b`, as a derivation result; 0
// when there is none.  `first` receives the first base of the path.
static int derivation(Symbol *a, Symbol *b, BaseClass **first)
{
    if (a == b)
        return 1;
    if (!a || a->sclass != sc_struct || !a->sinfo)
        return 0;
    int best = 0;
    for (BaseClass *bc = a->sinfo->bases; bc; bc = bc->next) {
        int r = derivation(bc->base_sym, b, nullptr);
        if (!r)
            continue;
        r += 256;
        if (bc->bflags & BC_virtual)
            r |= 8;
        if (bc->bflags & BC_private)
            r |= 4;
        if (!best || (r >> 8) < (best >> 8)) {
            best = r;
            if (first)
                *first = bc;
        }
    }
    return best;
}

// Whether b is reached from a only through a virtual base of b itself.
static bool b_is_virtual_in(Symbol *a, Symbol *b)
{
    if (!a || a->sclass != sc_struct || !a->sinfo)
        return false;
    for (BaseClass *bc = a->sinfo->bases; bc; bc = bc->next) {
        if (bc->base_sym == b)
            return bc->bflags & BC_virtual;
        if (derivation(bc->base_sym, b, nullptr) && b_is_virtual_in(bc->base_sym, b))
            return true;
    }
    return false;
}

int exp_derived_from(Symbol *a, Symbol *b, ExprNode **pointer)
{
    if (a == b)
        return 1;
    BaseClass *first = nullptr;
    int r = derivation(a, b, &first);
    if (!r || !pointer || !*pointer)
        return r;
    ExprNode *p = *pointer;
    if (!p->type || !is_pointer(p->type))
        exp2_assert(__LINE__);
    // Two direct bases leading to b make the adjustment ambiguous unless both
    // paths share the same virtual base.
    BaseClass *seen = nullptr;
    for (BaseClass *bc = a->sinfo ? a->sinfo->bases : nullptr; bc; bc = bc->next) {
        if (!derivation(bc->base_sym, b, nullptr))
            continue;
        if (seen) {
            bool shared_virtual = (seen->base_sym == b ? (seen->bflags & BC_virtual) : b_is_virtual_in(seen->base_sym, b)) &&
                                  (bc->base_sym == b ? (bc->bflags & BC_virtual) : b_is_virtual_in(bc->base_sym, b));
            if (!shared_virtual) {
                err_error(MSG_ambiguous_base, b->name);
                break;
            }
        }
        seen = bc;
    }
    // Adjust along the path, one base at a time.
    Symbol *cur = a;
    while (cur != b) {
        BaseClass *step = nullptr;
        derivation(cur, b, &step);
        if (!step)
            exp2_assert(__LINE__);
        if (step->bflags & BC_virtual) {
            p = exp_vbase_adjust(step->base_sym, cur, p);
        } else {
            TypeNode *bt = typenode_new(ty_struct);
            bt->tag = step->base_sym;
            TypeNode *pt = pointer_of_code(code_of(p->type), bt);
            if (step->offset)
                p = expr_make_binary(op_add, pt, p, expr_make_int_const(basic(ty_int), step->offset));
            else
                retype(p, pt);
        }
        cur = step->base_sym;
    }
    *pointer = p;
    return r;
}

int exp_class_derived(TypeNode *b, TypeNode *a)
{
    if (!a || !b || code_of(a) != ty_struct || code_of(b) != ty_struct)
        return 0;
    return derivation(a->tag, b->tag, nullptr);
}

int exp_base_unique(Symbol *base, Symbol *derived, Symbol *via)
{
    (void)via;
    if (!derived || derived->sclass != sc_struct || !derived->sinfo)
        return 0;
    int paths = 0;
    for (BaseClass *bc = derived->sinfo->bases; bc; bc = bc->next) {
        if (bc->base_sym == base)
            paths++;
        else if (derivation(bc->base_sym, base, nullptr))
            paths += exp_base_unique(base, bc->base_sym, via) ? 1 : 2;
    }
    return paths == 1;
}

ExprNode *exp_vbase_adjust(Symbol *vbase, Symbol *cls, ExprNode *pointer)
{
    // Reaching a virtual base needs the class layout's virtual-base table,
    // which is not laid out by this module yet.
    (void)vbase;
    (void)cls;
    (void)pointer;
    exp2_assert(__LINE__);
}

// ---------------------------------------------------------------------------
// Conversion to a type for initialization and argument passing.

static void explicit_cast_needed(TypeNode *s, TypeNode *t, int param)
{
    if (param > 0)
        err_type_mismatch(MSG_explicit_cast_param, s, t, param);
    else
        err_type_mismatch(MSG_explicit_cast, s, t);
}

// The value of an expression after folding, looking through commas.
static bool folds_to_zero(ExprNode **slot)
{
    *slot = evalu8_fold(*slot);
    ExprNode *e = *slot;
    if (is_int_zero(e))
        return true;
    return e->op == op_cond && e->right && e->right->op == op_colon && is_int_zero(e->right->left) &&
           is_int_zero(e->right->right);
}

static bool is_string_literal(ExprNode *e)
{
    return e && (e->op == op_string || (e->op == op_addr && e->left && e->left->op == op_string));
}

ExprNode *exp_convert(ExprNode *e, TypeNode *target)
{
    return exp_convert_param(e, target, 0);
}

static ExprNode *finish_convert(ExprNode *e, TypeNode *t)
{
    return exp_implicit_cast(t, e);
}

static bool is_lvalue(ExprNode *e)
{
    while (e && e->op == op_comma)
        e = e->right;
    return e && (e->op == op_var || e->op == op_ind || e->op == op_streq);
}

// Binds a reference of type t to e: an lvalue of the referred type directly,
// anything else through a temporary holding the converted value.  The
// result is the reference's pointer form: the address of the bound object.
static ExprNode *bind_reference(ExprNode *e, TypeNode *t, int param)
{
    TypeNode *r = t->next;
    if (!r)
        exp2_assert(__LINE__);
    e = exp_deref_reference(e);
    TypeNode *s = e->type;
    uint32_t rq = r->ty & (mTYconst | mTYvolatile), sq = s->ty & (mTYconst | mTYvolatile);
    if (((rq & mTYvolatile) && (sq & mTYconst)) || ((rq & mTYconst) && (sq & mTYvolatile)) || (!rq && sq))
        err_error(MSG_bad_ref_init);
    TypeNode *pointer_form = pointer_of_code(settings.ptr_type, r);
    if (code_of(r) == ty_array && r->next && is_pointer(s) && exp_type_match(s->next, r->next, 0))
        return exp_convert_param(e, pointer_of_code(settings.ptr_type, r->next), param);
    if (is_function(r) && is_pointer(s) && is_function(s->next)) {
        retype(e, pointer_form);
        return e;
    }
    bool same = exp_type_match(s, r, 0x10 | 0x20) || exp_class_derived(r, s);
    if (!same || !is_lvalue(e)) {
        // Only a reference to const binds to a temporary silently.
        if (!(r->ty & mTYconst))
            err_type_mismatch(MSG_ref_same_type, s, t);
        if (!same)
            e = exp_convert_param(e, r, param);
        e = evalu8_fold(e);
        Symbol *tmp = sym_new_auto_temp(r);
        ExprNode *store = expr_make_binary(code_of(r) == ty_struct ? op_streq : op_eq, r, expr_make_var(tmp), e);
        e = expr_join_comma(store, expr_make_var(tmp));
    }
    // The reference is the address of the bound object, as a pointer to R.
    ExprNode *a = expr_make_unary(op_addr, msc_address_of_type(e->type, e), e);
    return exp_implicit_cast(pointer_form, a);
}

ExprNode *exp_convert_param(ExprNode *e, TypeNode *t, int param)
{
    if (!e || !e->type || !t)
        exp2_assert(__LINE__);
    TypeNode *s = e->type;
    if (s == t && !is_memptr(s))
        return e;
    if (is_reference(t))
        return bind_reference(e, t, param);
    if (is_pointer(t) || is_memptr(t)) {
        if ((is_integral(s) && code_of(s) != ty_enum) || (relaxed() && is_pointer(s))) {
            if (folds_to_zero(&e))
                return finish_convert(e, t);
            s = e->type;
            if (relaxed() && is_integral(s) && typenode_size(s) == typenode_size(t))
                return finish_convert(e, t);
        }
        if (is_null_ptr_type(s))
            return finish_convert(e, t);
        if (is_pointer(s) || is_memptr(s)) {
            TypeNode *sn = s->next, *tn = t->next;
            if (sn && tn && (sn->ty & mTYconst) && !(tn->ty & mTYconst)) {
                bool allowed = (cplusplus() && is_function(tn)) || relaxed() ||
                               (cplusplus() && is_string_literal(e));
                if (!allowed) {
                    explicit_cast_needed(s, t, param);
                    return finish_convert(e, t);
                }
                if (cplusplus() && is_string_literal(e))
                    return finish_convert(e, t);
            }
            if (exp_ptr_compatible(t, s) || exp_pointer_conv_level(s, t))
                return finish_convert(e, t);
            if (is_string_literal(e) && code_of(s) == ty_ptr && code_of(t) == ty_cs_ptr)
                return finish_convert(e, t);
        }
        explicit_cast_needed(s, t, param);
        return finish_convert(e, t);
    }
    uint32_t tc = code_of(t), sc = code_of(s);
    if (tc == ty_struct || sc == ty_struct) {
        if (sc == tc && s->tag == t->tag)
            return e;
        if (exp_ptr_compatible(t, s))
            return e;
        explicit_cast_needed(s, t, param);
        retype(e, t);
        return e;
    }
    if (cplusplus() && tc == ty_enum) {
        if (sc != ty_enum || s->tag != t->tag)
            explicit_cast_needed(s, t, param);
        return finish_convert(e, t);
    }
    bool pointer_like = is_pointer(s) || is_memptr(s) || is_null_ptr_type(s);
    if ((is_null_ptr_type(t) && is_null_ptr_type(s)) || !pointer_like) {
        ExprNode *r = exp_implicit_cast(t, e);
        return r;
    }
    if (relaxed() && is_pointer(s) && is_integral(t) && typenode_size(t) <= typenode_size(s) && folds_to_zero(&e))
        return finish_convert(e, t);
    if (cplusplus() && tc == ty_bool)
        return finish_convert(e, t);
    explicit_cast_needed(s, t, param);
    return finish_convert(e, t);
}

// ---------------------------------------------------------------------------
// Usual arithmetic conversions and pointer arithmetic.

static bool arith_operand(TypeNode *t)
{
    return is_arith(t) || is_pointer(t) || is_memptr(t) || is_null_ptr_type(t);
}

void exp_arith_conversions(ExprNode *e)
{
    if (!e || !op_is_binary(e->op) || !e->left || !e->right)
        exp2_assert(__LINE__);
    e->left = exp_check_not_void(e->left);
    e->right = exp_check_not_void(e->right);
    TypeNode *lt = e->left->type, *rt = e->right->type;
    if (!arith_operand(lt) || !arith_operand(rt)) {
        err_type_mismatch(MSG_illegal_operands, lt, rt);
        return;
    }
    uint32_t L = code_of(lt), R = code_of(rt);
    TypeNode *ltarget = nullptr, *rtarget = nullptr;
    if (L == R) {
    } else if (is_null_ptr_type(lt) || is_null_ptr_type(rt)) {
        if (is_arith(is_null_ptr_type(lt) ? rt : lt))
            err_type_mismatch(MSG_illegal_operands, lt, rt);
    } else if (is_pointer(lt) || is_pointer(rt)) {
        auto near_kind = [](uint32_t c) { return c >= ty_ptr && c <= ty_far16_ptr; };
        auto far_kind = [](uint32_t c) { return c >= ty_far_ptr && c <= ty_handle_ptr; };
        if (near_kind(L) && far_kind(R))
            ltarget = pointer_of_code(ty_far_ptr, lt->next);
        else if (near_kind(R) && far_kind(L))
            rtarget = pointer_of_code(ty_far_ptr, rt->next);
    } else {
        // Name the operands by the higher and lower code.
        bool left_high = L > R;
        uint32_t H = left_high ? L : R, W = left_high ? R : L;
        TypeNode **high_target = left_high ? &ltarget : &rtarget;
        TypeNode **low_target = left_high ? &rtarget : &ltarget;
        TypeNode *high_type = left_high ? lt : rt;
        auto attr = [](uint32_t c) { return ty_attr_table[c]; };
        if (H == ty_memptr) {
            if (attr(W) & (TYA_real | TYA_complex | TYA_imaginary))
                err_type_mismatch(MSG_illegal_operands, lt, rt);
        } else if (H > ty_cldouble || W == ty_enum || H == ty_enum) {
            // take part without conversion
        } else if (H == ty_long && W == ty_uint && ty_size_table[ty_int] == 4) {
            ltarget = rtarget = basic(ty_ulong);
        } else if (H == ty_dchar) {
        } else if (H == ty_ifloat) {
            if (W == ty_double)
                *high_target = basic(ty_idouble);
            else if (W == ty_ldouble)
                *high_target = basic(ty_ildouble);
            else
                *low_target = basic(ty_float);
        } else if (H == ty_idouble || H == ty_ildouble) {
            *low_target = basic((attr(W) & TYA_imaginary) ? H : real_of_prec[precision(H)]);
        } else if (attr(H) & TYA_complex) {
            int ph = precision(H), pw = precision(W);
            bool w_int = attr(W) & TYA_integral;
            if (W == ty_double_alias) {
                // converts like double
                pw = 1;
            }
            if (!left_high && H == ty_cfloat && w_int) {
                *low_target = basic(ty_cfloat);
            } else if (w_int || pw < ph) {
                if (w_int || (attr(W) & TYA_real))
                    *low_target = basic(real_of_prec[ph]);
                else if (attr(W) & TYA_imaginary)
                    *low_target = basic(imag_of_prec[ph]);
                else
                    *low_target = basic(H);
            } else if (pw > ph) {
                *high_target = basic(complex_of_prec[pw]);
            }
        } else {
            *low_target = high_type;
        }
    }
    if (ltarget)
        e->left = exp_implicit_cast(ltarget, e->left);
    if (rtarget)
        e->right = exp_implicit_cast(rtarget, e->right);
    if (!e->type) {
        uint32_t rl = code_of(e->left->type), rr = code_of(e->right->type);
        bool right_wins = rr > rl && (rr == ty_idouble || rr == ty_ildouble || (ty_attr_table[rr] & TYA_complex));
        expr_replace_type(e, right_wins ? e->right->type : e->left->type);
    }
}

ExprNode *exp_scale_pointer_op(ExprNode *e)
{
    if (!e || !op_is_binary(e->op) || !e->left || !e->right || !e->left->type || !e->right->type)
        exp2_assert(__LINE__);
    if (!is_pointer(e->left->type)) {
        if (!is_pointer(e->right->type))
            return e;
        ExprNode *tmp = e->left;
        e->left = e->right;
        e->right = tmp;
    }
    TypeNode *pt = e->left->type;
    ExprNode *n = e->right;
    if (!is_integral(n->type)) {
        err_type_mismatch(MSG_pointer_arith, e->left->type, n->type);
        return e;
    }
    if (!pt->next)
        exp2_assert(__LINE__);
    ExprNode *size = expr_sizeof_type(pt->next);
    bool unsig = ty_attr_table[code_of(n->type)] & TYA_unsigned;
    TypeNode *it;
    if (code_of(pt) == ty_huge_ptr) {
        size = exp_implicit_cast(basic(ty_long), size);
        it = basic(unsig ? ty_ulong : ty_long);
    } else {
        it = basic(unsig ? ty_uint : ty_int);
    }
    n = exp_implicit_cast(it, n);
    size = exp_implicit_cast(it, size);
    e->right = expr_make_binary(op_mul, it, n, size);
    return e;
}

static int log2_exact(int64_t v)
{
    if (v <= 0 || (v & (v - 1)))
        return -1;
    int n = 0;
    while (v > 1) {
        v >>= 1;
        n++;
    }
    return n;
}

ExprNode *exp_pointer_arith(ExprNode *e)
{
    if (!e || e->op != op_sub || !e->left || !e->right || !e->left->type || !e->right->type)
        exp2_assert(__LINE__);
    TypeNode *lt = e->left->type, *rt = e->right->type;
    if (!is_pointer(lt)) {
        if (is_pointer(rt))
            err_type_mismatch(MSG_pointer_arith, lt, rt);
        return e;
    }
    if (!is_pointer(rt))
        return exp_scale_pointer_op(e);
    TypeNode *result = code_of(lt) == ty_huge_ptr ? basic(ty_long) : typenode_ptrdiff_type;
    if (!lt->next || !rt->next)
        exp2_assert(__LINE__);
    if (!exp_ptr_compatible(lt->next, rt->next)) {
        err_type_mismatch(MSG_type_mismatch, lt, rt);
        return e;
    }
    ExprNode *size = evalu8_fold(expr_sizeof_type(lt->next));
    if (code_of(lt) != code_of(rt)) {
        uint32_t isz = ty_size_table[ty_int];
        if (typenode_size(rt) == isz || code_of(lt) == ty_huge_ptr)
            e->right = exp_convert(e->right, lt);
        else
            e->left = exp_convert(e->left, rt);
    }
    if (typenode_size(e->left->type) > (uint32_t)ty_size_table[ty_int]) {
        e->left = exp_pointer_normalize(e->left);
        e->right = exp_pointer_normalize(e->right);
    }
    retype(e, result);
    if (size->op == op_const) {
        int64_t v = expr_value_int(size);
        if (v == 0) {
            err_error(MSG_zero_size_sub);
            expr_set_value_int(size, 1);
            v = 1;
        }
        int shift = log2_exact(v);
        if (shift >= 0) {
            expr_free_tree(size);
            return expr_make_binary(op_shr, result, e, expr_make_int_const(basic(ty_int), shift));
        }
    }
    size = exp_implicit_cast(result, size);
    return expr_make_binary(op_div, result, e, size);
}

// ---------------------------------------------------------------------------
// Common pointer type, pointer conversion rank, increment and decrement.

int exp_pointer_conv_level(TypeNode *s, TypeNode *t)
{
    if (!s || !t)
        return 0;
    if (is_memptr(s) && is_memptr(t)) {
        if (!exp_type_match(s->next, t->next, 0))
            return 0;
        int d = derivation(t->tag, s->tag, nullptr);
        return d ? (d >> 8) + 1 : 0;
    }
    if (!is_pointer(s) || !is_pointer(t))
        return 0;
    uint32_t sc = code_of(s), tc = code_of(t);
    auto in = [](uint32_t c, std::initializer_list<uint32_t> l) {
        for (uint32_t x : l)
            if (x == c)
                return true;
        return false;
    };
    bool never = false;
    switch (sc) {
    case ty_ptr: case ty_ss_ptr: never = tc == ty_cs_ptr; break;
    case ty_cs_ptr: never = in(tc, {ty_ptr, ty_ss_ptr}); break;
    case ty_far_ptr: never = in(tc, {ty_cs_ptr, ty_far16_ptr}) || (in(tc, {ty_ptr, ty_ss_ptr}) && !relaxed()); break;
    case ty_huge_ptr: never = in(tc, {ty_ptr, ty_ss_ptr, ty_cs_ptr, ty_far16_ptr, ty_handle_ptr}); break;
    case ty_handle_ptr: never = in(tc, {ty_ptr, ty_ss_ptr, ty_cs_ptr, ty_far16_ptr}); break;
    default: break;
    }
    if (((sc == ty_ptr && tc == ty_ss_ptr) || (sc == ty_ss_ptr && tc == ty_ptr)) && (settings.winflags & 0x800))
        never = true;
    if (never)
        return 0;
    TypeNode *sn = s->next, *tn = t->next;
    if (!sn || !tn)
        return 0;
    if (code_of(tn) == ty_void || ((settings.flags4 & CFG4_opt_Ai) && code_of(sn) == ty_void)) {
        if (!cplusplus())
            return 2;
        return code_of(sn) == code_of(tn) ? 234 : 235;
    }
    if (cplusplus()) {
        int d = exp_class_derived(tn, sn);
        if (d)
            return (d >> 8) + 1;
    }
    if (relaxed())
        return 1;
    return exp_type_match(sn, tn, 7) ? 1 : 0;
}

void exp_composite_pointer(ExprNode *e)
{
    exp_arith_conversions(e);
    TypeNode *lt = e->left->type, *rt = e->right->type;
    if (is_pointer(lt) && is_pointer(rt) && lt->next && rt->next) {
        TypeNode *common = nullptr;
        if (exp_pointer_conv_level(lt, rt) && code_of(lt->next) != ty_void)
            common = rt;
        else if (exp_pointer_conv_level(rt, lt))
            common = lt;
        else if (ty_size_table[ty_int] == 2 && typenode_size(lt) == (uint32_t)ty_size_table[settings.ptr_type] &&
                 typenode_size(rt) == typenode_size(lt))
            common = pointer_of_code(ty_far_ptr, lt->next);
        if (common) {
            uint32_t add = (lt->next->ty | rt->next->ty) & 0x7b00;
            if (!is_function(common->next) && (common->next->ty & 0x7b00) != ((common->next->ty | add) & 0x7b00)) {
                TypeNode *n = typenode_copy(common->next);
                n->ty |= add;
                common = pointer_of_code(code_of(common), n);
            }
            e->left = exp_implicit_cast(common, e->left);
            e->right = exp_implicit_cast(common, e->right);
            return;
        }
    }
    if (is_pointer(lt) || is_memptr(lt))
        e->right = exp_convert(e->right, lt);
    else if (is_pointer(rt) || is_memptr(rt) || is_null_ptr_type(rt))
        e->left = exp_convert(e->left, rt);
}

void exp_incdec(ExprNode *e)
{
    if (!e || !e->left || !e->left->type)
        exp2_assert(__LINE__);
    if (e->right)
        expr_free_tree(e->right);
    e->right = expr_make_int_const(basic(ty_int), 1);
    if (is_pointer(e->left->type)) {
        exp_scale_pointer_op(e);
        return;
    }
    e->right = exp_convert(e->right, e->left->type);
}

// ---------------------------------------------------------------------------
// Primary and postfix expressions

// Message numbers of this section.
enum : int {
    MSG_p_ident_expected = 19,
    MSG_p_int_const_expected = 23,
    MSG_p_undefined_suggest = 39,
    MSG_p_lpar_expected = 46,
    MSG_p_integral_expected = 57,
    MSG_p_no_prototype = 161,
    MSG_p_not_variable = 180,
    MSG_p_class_colcol = 251,
    MSG_p_template_id = 374,
    MSG_p_not_accessible = 382,
    MSG_p_function_expected = 149,
};
enum : int { WARN_p_preinc_for_postinc = 10 };

// Scope masks of the name lookups.
enum : uint32_t {
    PRIM_mask_c = 0x803,          // C names
    PRIM_mask_cpp = 0xcfb,        // C++ names
    PRIM_mask_qualified = 0xacfb, // a name before "::"
    PRIM_mask_global_ns = 0x401,  // global and namespace levels
};

static void advance()
{
    token_next();
}

static ExprNode *int_const(int64_t v)
{
    return expr_make_int_const(typenode_basic_types[ty_int], v);
}

static ExprNode *real_const(uint32_t code, const void *bytes, size_t n)
{
    ExprNode *e = expr_make_typed_const(typenode_basic_types[code]);
    memcpy(e->value, bytes, n);
    return e;
}

// Numeric literals; floating ones take their type from the token's form.
static ExprNode *literal_const()
{
    ExprNode *e;
    switch (token_cur.code) {
    case tok_int_const: {
        TypeNode *t = token_cur.lit_type < TY_COUNT ? typenode_basic_types[token_cur.lit_type] : nullptr;
        if (!t)
            exp2_assert(__LINE__);
        e = expr_make_int_const(t, token_cur.int_value);
        break;
    }
    case tok_float_const:
        e = real_const(ty_float, &token_cur.real_value.f, sizeof(float));
        break;
    case tok_double_const:
        e = real_const(ty_double, &token_cur.real_value.d, sizeof(double));
        break;
    case tok_ldouble_const:
        // long double held in the double's format
        e = real_const(ty_double_alias, &token_cur.real_value.d, sizeof(double));
        break;
    default:
        e = real_const(ty_ldouble, &token_cur.real_value.x, 10);
        break;
    }
    advance();
    return e;
}

static ExprNode *double_bits(uint64_t bits)
{
    return real_const(ty_double, &bits, sizeof bits);
}

// Adjacent string literals joined into one; the type is a pointer to the
// character type (const in C++, with C linkage kind on the pointer).
static ExprNode *string_literal()
{
    int code = ty_char;
    uint32_t length = 0;
    char *bytes = token_string_concat(&code, &length);
    TypeNode *ch = code == ty_char ? typenode_plain_char
                                   : (code >= 0 && code < (int)TY_COUNT ? typenode_basic_types[code] : nullptr);
    if (!ch)
        exp2_assert(__LINE__);
    TypeNode *ptr = nullptr;
    if (cplusplus()) {
        TypeNode *cc = nullptr;
        typenode_store(&cc, ch);
        typenode_set_modifiers(&cc, cc->ty | mTYconst);
        typenode_store(&ptr, msc_pointer_to(cc));
        typenode_store(&cc, nullptr);
        typenode_set_mangling(&ptr, mangle_c);
    } else {
        ptr = typenode_pointer_to(ch);   // holds one reference
    }
    ExprNode *e = expr_new_node();
    e->op = op_string;
    e->string = (unsigned char *)bytes;
    e->length = length;
    e->offset = 0;
    typenode_store(&e->type, ptr);
    typenode_store(&ptr, nullptr);
    return e;
}

// "asm(...)" / "__emit__(...)": the bytes of constant elements.
static ExprNode *emit_bytes()
{
    advance();
    token_expect(tok_lpar, MSG_p_lpar_expected);
    uint32_t count = 0, capacity = 16;
    unsigned char *bytes = (unsigned char *)mem_alloc_bytes(capacity);
    while (token_cur.code != tok_rpar && token_cur.code != tok_eof) {
        ExprNode *e = evalu8_fold(exp_assign());
        if (e->op != op_const) {
            err_error(MSG_p_int_const_expected);
        } else {
            uint32_t code = e->type ? tybasic(e->type->ty) : TY_TABLE_SIZE;
            int size = code < TY_TABLE_SIZE ? ty_size_table[code] : -1;
            if (size <= 0 || size > EXPR_VALUE_SIZE) {
                err_error(MSG_p_integral_expected);
            } else {
                int64_t v = code == ty_int ? expr_value_int(e) : -1;
                uint32_t n = v >= 0 && v <= 255 ? 1 : (uint32_t)size;
                // The buffer always has room for what this element adds.
                if (capacity - count < n || capacity - count < 10) {
                    capacity = count + n + 16;
                    bytes = (unsigned char *)mem_resize(bytes, capacity);
                }
                memcpy(bytes + count, e->value, n);
                count += n;
            }
        }
        expr_free_tree(e);
        if (token_cur.code != tok_comma)
            break;
        advance();
    }
    token_expect(tok_rpar, MSG_rpar_expected);
    TypeNode *t = nullptr;
    typenode_store(&t, typenode_basic_types[ty_long]);
    typenode_set_modifiers(&t, t->ty | mTYvolatile);
    ExprNode *e = expr_new_node();
    e->op = op_bytes;
    e->string = bytes;
    e->length = count;
    e->offset = 0;
    typenode_store(&e->type, t);
    typenode_store(&t, nullptr);
    return e;
}

// The "__func__" array of the current function, made on first use; null
// outside a function.
static Symbol *func_name_symbol()
{
    Symbol *f = sym_current_function;
    if (!f || !f->finfo)
        return nullptr;
    if (f->finfo->func_name_sym)
        return f->finfo->func_name_sym;
    const char *text = cplusplus() ? cpp_pretty_name(f) : f->name;
    uint32_t n = (uint32_t)strlen(text) + 1;
    TypeNode *elem = nullptr;
    typenode_store(&elem, typenode_plain_char);
    typenode_set_modifiers(&elem, elem->ty | mTYconst);
    TypeNode *array = typenode_new_with_next(ty_array, elem);
    array->dim = n;
    typenode_store(&elem, nullptr);
    Symbol *s = sym_create("__func__", sc_static, array);
    datadef_append_bytes(&s->dt, n, text);
    f->finfo->func_name_sym = s;
    out_symbol_hook(s);
    return s;
}

// A call of an undeclared name declares "extern int name()" at file scope,
// with the function type code and linkage kind of the linkage in force.
static ExprNode *implicit_function(const char *name)
{
    uint32_t kind = settings.cur_linkage + 1;
    bool far_code = (settings.model & 5) != 0;
    uint32_t code;
    switch (kind) {
    case mangle_pascal:
    case mangle_fortran:
        code = far_code ? ty_far_pascal_func : ty_pascal_func;
        break;
    case mangle_stdcall:
        code = far_code ? ty_far_std_func : ty_std_func;
        break;
    case mangle_d:
        code = ty_d_func;
        break;
    default:   // C, C++ and syscall
        code = far_code ? ty_far_cfunc : ty_cfunc;
        break;
    }
    TypeNode *t = typenode_new_with_next(code, typenode_basic_types[ty_int]);
    t->mangle = (uint8_t)kind;
    Symbol *s = scopestack_define(name, SCOPE_global, sc_extern);
    typenode_store(&s->type, t);
    sym_attach_funcinfo(s);
    if (cplusplus())
        s->finfo->fflags |= FF_member | FF_cpp_linkage;
    if ((settings.flags3 & CFG3_require_prototypes) || cplusplus())
        err_error(MSG_p_no_prototype, cplusplus() ? cpp_pretty_name(s) : s->name);
    advance();
    return expr_make_var(s);
}

// A name that lookup did not find (the current token is the name, "this"
// or a symbol token).
static ExprNode *name_not_found(const char *name)
{
    if (lexer_mode & LEX_directive) {
        advance();   // undefined names are 0 in conditions
        return int_const(0);
    }
    if (token_cur.code == tok_this) {
        err_error(MSG_undefined_ident, "this");
        advance();
        return int_const(0);
    }
    if (!settings.ansi) {
        if (Symbol *r = pragma_pseudo_register(name)) {
            advance();
            return expr_make_var(r);
        }
    }
    if (!strcmp(name, "__func__")) {
        if (Symbol *s = func_name_symbol()) {
            advance();
            return expr_make_var(s);
        }
    }
    if (sym_seq_limit != ~0u) {
        // Inside a template instance the caller meets the name next.
        err_error(MSG_undefined_ident, name);
        return int_const(0);
    }
    if (token_peek() == tok_lpar)
        return implicit_function(name);
    Symbol *suggestion = nullptr;
    if (token_cur.code == tok_ident)
        suggestion = scopestack_spelling_search(name, cplusplus() ? PRIM_mask_cpp : PRIM_mask_c);
    // Declared as it is reported, so that later uses are quiet.
    Symbol *s = scopestack_define(name, SCOPE_global, sc_extern);
    s->sclass = sc_none;
    typenode_store(&s->type, typenode_basic_types[ty_int]);
    if (suggestion)
        err_error(MSG_p_undefined_suggest, name, suggestion->name);
    else
        err_error(MSG_undefined_ident, name);
    advance();
    return int_const(0);
}

static bool names_value(Symbol *s)
{
    return s->sclass >= 0 && s->sclass <= sc_max && (sclass_attributes[s->sclass] & SCA_variable);
}

// C: an enumerator's value, or a variable node.
static ExprNode *found_c(Symbol *s)
{
    ExprNode *e;
    if (s->sclass == sc_const && (s->flags & SFL_has_value) && s->value) {
        e = expr_copy_tree(s->value);
    } else {
        e = expr_make_var(s);
        if (!names_value(s))
            err_error(MSG_p_not_variable, s->name, "");
    }
    advance();
    return exp_deref_reference(e);
}

static bool is_type_name(Symbol *s)
{
    return s->sclass == sc_typedef || s->sclass == sc_struct || s->sclass == sc_enum;
}

// *this typed with the class, or null when "this" is not in scope.
static ExprNode *this_object(Symbol *cls)
{
    Symbol *th = scopestack_lookup("this", SCOPE_function);
    if (!th)
        return nullptr;
    return expr_make_unary(op_ind, cls->type, expr_make_var(th));
}

// Class and member-function levels hold members; a statement level holds
// them only as the level of a with-statement.
static bool in_member_scope(Symbol *s, ScopeLevel *level)
{
    if (level->kind & (SCOPE_class | SCOPE_member_body))
        return true;
    return (level->kind & SCOPE_statement) && s->scope && s->scope->sclass == sc_struct;
}

// C++: a name found in a class, member-function or with scope is a member;
// the current token is the name again.
static ExprNode *member_in_scope(Symbol *s, ScopeLevel *level)
{
    Symbol *cls = s->scope && s->scope->sclass == sc_struct ? s->scope : nullptr;
    if (!cls && (level->kind & (SCOPE_class | SCOPE_member_body)))
        cls = (Symbol *)level->root;
    if (!cls || cls->sclass != sc_struct || !cls->type)
        exp2_assert(__LINE__);
    ExprNode *object = nullptr;
    if (level->kind & SCOPE_statement) {
        // The object of a with-scope comes with the statement parser's
        // with-levels.
        exp2_assert(__LINE__);
    } else if (level->kind & SCOPE_member_body) {
        Symbol *f = sym_current_function;
        if (!(f && f->finfo && (f->finfo->fflags & FF_static_member)))
            object = this_object(cls);
    }
    return exp_identifier(object, cls->type, 0);
}

// C++: a class name: a functional cast, or a qualified member.
static ExprNode *class_name(Symbol *cls, bool global_qualified)
{
    advance();
    if (token_cur.code == tok_lpar)
        return exp_simple_type_cast(cls->type);
    if (token_cur.code != tok_colcol) {
        err_error(MSG_p_class_colcol, cls->name);
        return int_const(0);
    }
    token_push_back();
    token_set_symbol(&token_cur, cls);
    TypeNode *type = cls->type;
    ExprNode *object = nullptr;
    if (!global_qualified) {
        Symbol *f = sym_current_function;
        Symbol *mine = f && f->finfo ? f->finfo->member_of : nullptr;
        if (mine && mine->sclass == sc_struct && exp_derived_from(mine, cls, nullptr)) {
            type = mine->type;
            if (mine != cls && !exp_address_operand)
                object = this_object(mine);
        } else if (sym_current_class && exp_derived_from(sym_current_class, cls, nullptr)) {
            type = sym_current_class->type;
        }
    }
    return exp_identifier(object, type, global_qualified);
}

// C++: a function followed by "<" names a function template of its overload
// chain with explicit arguments; null when it does not.
static Symbol *function_template_of(Symbol *s)
{
    for (Symbol *g = s; g; g = g->finfo ? g->finfo->next_overload : nullptr) {
        Symbol *t = g->sclass == sc_funcalias && g->finfo && g->finfo->alias_of ? g->finfo->alias_of : g;
        if (t->sclass == sc_functempl)
            return t;
        if (!g->finfo)
            break;
    }
    return nullptr;
}

static ExprNode *name_cpp(const char *name, Symbol *s, bool global_qualified);

// C++: the name before "::" looked up again for a qualifying name.
static ExprNode *qualified_again(const char *name, bool global_qualified)
{
    token_push_back();
    token_set_ident(name);
    Symbol *q = scopestack_lookup(name, PRIM_mask_qualified);
    return q ? name_cpp(name, q, global_qualified) : name_not_found(name);
}

// C++: a symbol found for a name (step by storage class); the current token
// is the name or its symbol token.
static ExprNode *name_cpp(const char *name, Symbol *s, bool global_qualified)
{
    // Aliases, class templates and typedefs of classes lead to what they
    // name; the bound keeps a cycle of aliases from looping.
    for (int hops = 0; s; hops++) {
        if (hops > 64)
            return name_not_found(name);
        if (s->sclass == sc_typedef && s->type && tybasic(s->type->ty) == ty_struct && s->type->tag)
            s = s->type->tag;
        else if (s->sclass == sc_template)
            s = template_class_instance(s, 0);
        else if (s->sclass == sc_alias)
            s = s->alias_target;
        else if (s->sclass == sc_namespace) {
            advance();
            s = nspace_qualified_member(s);
        } else
            break;
    }
    if (!s)
        return name_not_found(name);
    if (s->sclass == sc_struct)
        return class_name(s, global_qualified);
    exp_address_operand = 0;
    if (s->sclass == sc_typedef || s->sclass == sc_enum) {
        advance();
        if (token_cur.code == tok_colcol)
            return qualified_again(name, global_qualified);
        return exp_simple_type_cast(s->type);
    }
    advance();
    if (token_cur.code == tok_colcol) {
        // Only a qualifying name (a type or namespace) can stand before
        // "::"; a value found again is taken as it is.
        Symbol *q = scopestack_lookup(name, PRIM_mask_qualified);
        if (q && q != s) {
            token_push_back();
            token_set_ident(name);
            return name_cpp(name, q, global_qualified);
        }
    }
    if (s->sclass == sc_const && (s->flags & SFL_has_value) && s->value)
        return expr_copy_tree(s->value);
    if (s->sclass == sc_funcalias && s->finfo && s->finfo->alias_of &&
        s->finfo->alias_of->sclass == sc_functempl)
        s = s->finfo->alias_of;
    Param *targs = nullptr;
    bool explicit_targs = false;
    if (sym_is_function(s) || s->sclass == sc_functempl) {
        if (token_cur.code == tok_lg) {
            explicit_targs = true;   // "<>": an empty explicit list
            advance();
        } else if (token_cur.code == tok_lt) {
            if (Symbol *ft = function_template_of(s)) {
                unsigned char saved = exp_in_template_args;
                exp_in_template_args = 1;
                targs = template_explicit_fn_args(ft);
                exp_in_template_args = saved;
                explicit_targs = true;
                s = ft;
            }
        }
    }
    ExprNode *e;
    if (s->type && sym_is_function(s) && (s->type->ty & mTYimport)) {
        e = expr_new_node();
        e->op = op_var;
        e->sym = s;
        typenode_store(&e->type, s->type);
    } else {
        e = expr_make_var(s);
    }
    if (s->sclass >= 0 && s->sclass <= sc_max && (sclass_attributes[s->sclass] & SCA_stack) && s->scope &&
        sym_is_function(s->scope) && s->scope != sym_current_function)
        err_error(MSG_p_not_accessible, cpp_pretty_name(s));
    if (explicit_targs && e->op == op_var) {
        e->targs = targs;
        e->eflags |= EF_explicit_targs;
    } else {
        paramlist_free(&targs);
    }
    // A member of an anonymous union is the containing object at the
    // member's offset, through every enclosing anonymous union.
    for (int depth = 0; e->op == op_var && e->sym->sclass == sc_anon && e->sym->scope && depth < 64; depth++) {
        e->offset += e->sym->offset;
        e->sym = e->sym->scope;
    }
    // The value check, of what the node names after the replacement.
    int sc = e->op == op_var ? e->sym->sclass : s->sclass;
    bool passes = (sc >= sc_inline && sc <= sc_einline) || sc == sc_functempl || sc == sc_funcalias;
    const char *kind = "";
    if (!passes) {
        uint8_t attr = sc >= 0 && sc <= sc_max ? sclass_attributes[sc] : 0;
        if (sym_static_init) {
            passes = attr & SCA_static_addr;
            kind = "static ";
        } else {
            passes = attr & SCA_variable;
        }
    }
    if (!passes) {
        err_error(MSG_p_not_variable, cpp_pretty_name(s), kind);
        return e;
    }
    return exp_deref_reference(e);
}

// C++: the names that argument-dependent lookup may extend.
static bool adl_wanted(Symbol *s, ScopeLevel *level)
{
    if (!(settings.flags4 & CFG4_opt_Ak))
        return false;
    if (!s)
        return true;
    if (s->sclass == sc_funcalias) {
        Symbol *t = s->finfo ? s->finfo->alias_of : nullptr;
        return t && (!t->scope || t->scope->sclass == sc_namespace);
    }
    return s->sclass != sc_typedef && sym_is_function(s) && level &&
           (level->kind & (SCOPE_global | SCOPE_namespace));
}

// Collects "<" ... ">" (nesting outside parentheses) and the token after
// it, and replays them; returns the code of that token.
static int peek_past_angles()
{
    Token *head = nullptr;
    Token **tail = &head;
    int angles = 0, parens = 0;
    for (;;) {
        Token *t = token_duplicate();
        *tail = t;
        tail = &t->next;
        int code = token_cur.code;
        if (code == tok_eof)
            break;
        if (code == tok_lpar)
            parens++;
        else if (code == tok_rpar && parens)
            parens--;
        else if (code == tok_lt && !parens)
            angles++;
        else if (code == tok_gt && !parens && --angles == 0) {
            advance();
            Token *after = token_duplicate();
            *tail = after;
            break;
        }
        advance();
    }
    int after_code = 0;
    for (Token *t = head; t; t = t->next)
        after_code = t->code;
    token_replay_mark_free(head);
    token_replay_begin(head);
    advance();
    return after_code;
}

// C++: a call whose function argument-dependent lookup finds. Null (and
// the tokens as they were) when no call follows the name.
static ExprNode *adl_call(const char *name, Symbol *s)
{
    advance();
    Param *targs = nullptr;
    bool explicit_targs = false;
    if (s && token_cur.code == tok_lt && peek_past_angles() == tok_lpar) {
        unsigned char saved = exp_in_template_args;
        exp_in_template_args = 1;
        targs = template_explicit_fn_args(s);
        exp_in_template_args = saved;
        explicit_targs = true;
    } else if (s && token_cur.code == tok_lg) {
        advance();
        if (token_cur.code == tok_lpar) {
            explicit_targs = true;
        } else {
            token_push_back();
            token_cur.code = tok_lg;
        }
    }
    if (token_cur.code != tok_lpar) {
        token_push_back();
        token_set_ident(name);
        paramlist_free(&targs);
        return nullptr;
    }
    advance();
    unsigned char saved = exp_in_template_args;
    exp_in_template_args = 0;
    ListCell *args = nullptr;
    exp_arg_list(&args);
    token_expect(tok_rpar, MSG_rpar_expected);
    exp_in_template_args = saved;
    if (!s)
        s = scopestack_lookup(name, PRIM_mask_global_ns);
    Symbol *set = adl_lookup(name, s, args);
    if (!set) {
        err_error(MSG_undefined_ident, name);
        sym_free_expr_list(args);
        paramlist_free(&targs);
        return int_const(0);
    }
    Symbol *f = cpp_overload_call(set, nullptr, args, nullptr, explicit_targs ? targs : nullptr,
                                  explicit_targs ? 8 : 0);
    ExprNode *call = f ? exp_function_call(expr_make_var(f), nullptr, nullptr, args) : nullptr;
    if (!f)
        sym_free_expr_list(args);
    if (set->sclass == sc_adl)
        list_release(&set->symlist);
    paramlist_free(&targs);
    return call ? exp_intrinsic(call) : int_const(0);
}

// An identifier (or "this", or a symbol token) and what it names.
static ExprNode *name_expr(const char *name, Symbol *s, ScopeLevel *level, bool global_qualified,
                           bool *complete)
{
    if (!cplusplus())
        return s ? found_c(s) : name_not_found(name);
    if (token_cur.code == tok_ident && !global_qualified && adl_wanted(s, level)) {
        if (ExprNode *call = adl_call(name, s)) {
            *complete = true;
            return call;
        }
    }
    if (s && level && in_member_scope(s, level) && !is_type_name(s)) {
        advance();
        if (token_cur.code == tok_colcol)
            return qualified_again(name, global_qualified);
        token_push_back();
        token_set_ident(name);
        exp_address_operand = 0;
        return member_in_scope(s, level);
    }
    return s ? name_cpp(name, s, global_qualified) : name_not_found(name);
}

// "operator" and the operator tokens after it become one identifier token
// of the operator function's name; returns a copy of the name.
static char *operator_name()
{
    advance();
    int oper = 0;
    TypeNode *conversion = nullptr;
    char *name = mem_copy_string(mangle_operator_after_keyword(&oper, &conversion));
    token_push_back();
    token_set_ident(name);
    return name;
}

// After "::": the name at global scope.
static ExprNode *global_name()
{
    advance();
    if (token_cur.code == tok_operator) {
        char *name = operator_name();
        bool complete = false;
        ExprNode *e = name_expr(name, scopestack_lookup(name, SCOPE_global), nullptr, true, &complete);
        mem_release(name);
        return e;
    }
    bool template_keyword = token_cur.code == tok_template;
    if (template_keyword)
        advance();
    if (token_cur.code != tok_ident) {
        err_error(template_keyword ? MSG_p_template_id : MSG_p_ident_expected);
        advance();
        return int_const(0);
    }
    char *name = mem_copy_string(token_cur.ident);
    Symbol *s = scopestack_lookup(name, SCOPE_global);
    if (template_keyword && !(s && (s->sclass == sc_template || s->sclass == sc_functempl)))
        err_error(MSG_p_template_id);
    bool complete = false;
    ExprNode *e = name_expr(name, s, nullptr, true, &complete);
    mem_release(name);
    return e;
}

static ExprNode *identifier()
{
    if ((lexer_mode & LEX_directive) && !strcmp(token_cur.ident, "defined"))
        return exp_postfix(int_const(pragma_defined_operator()));
    char *name = mem_copy_string(token_cur.ident);
    ScopeLevel *level = nullptr;
    Symbol *s = scopestack_lookup_full(name, cplusplus() ? PRIM_mask_cpp : PRIM_mask_c, &level);
    bool complete = false;
    ExprNode *e = name_expr(name, s, level, false, &complete);
    mem_release(name);
    return complete ? e : exp_postfix(e);
}

ExprNode *exp_primary()
{
    ExprNode *e;
    switch (token_cur.code) {
    case tok_int_const:
    case tok_float_const:
    case tok_double_const:
    case tok_ldouble_const:
    case tok_real80_const:
        e = literal_const();
        break;
    case tok_string:
        e = string_literal();
        break;
    case tok_ident:
        return identifier();
    case tok_colcol:
        e = global_name();
        break;
    case tok_operator:
        mem_release(operator_name());
        return identifier();
    case tok_symbol: {
        Symbol *s = token_cur.symbol;
        bool complete = false;
        e = name_expr(s->name, s, nullptr, false, &complete);
        break;
    }
    case tok_this: {
        Symbol *s = scopestack_lookup("this", cplusplus() ? SCOPE_function : SCOPE_global | SCOPE_function);
        bool complete = false;
        e = name_expr("this", s, nullptr, false, &complete);
        break;
    }
    case tok_true:
    case tok_false:
        e = expr_make_int_const(typenode_basic_types[ty_bool], token_cur.code == tok_true);
        advance();
        break;
    case tok_nullptr:
        e = expr_make_int_const(typenode_basic_types[ty_nullptr], 0);
        e->op = op_nullptr;
        advance();
        break;
    case tok_inf:
        e = double_bits(0x7FF0000000000000ull);
        advance();
        break;
    case tok_nan:
        e = double_bits(0x7FF8000000000000ull);
        advance();
        break;
    case tok_nans:
        e = double_bits(0x7FF0200000000000ull);
        advance();
        break;
    case tok__imaginary: {
        float one = 1.0f;
        e = real_const(ty_ifloat, &one, sizeof one);
        advance();
        break;
    }
    case tok_asm:
    case tok_emit:
        e = emit_bytes();
        break;
    default:
        // The missing operand is reported; the tree still gets a node. The
        // end of input is never consumed.
        err_error(MSG_expr_expected);
        if (token_cur.code != tok_eof)
            advance();
        e = int_const(0);
        break;
    }
    return exp_postfix(e);
}

// Postfix "++" / "--".
static ExprNode *postfix_incdec(ExprNode *e, bool inc)
{
    unsigned op = inc ? op_postinc : op_postdec;
    if (cplusplus()) {
        ExprNode *n = expr_make_binary(op, e->type, e, int_const(0));
        if (ExprNode *call = cpp_operator_overload(n))
            return call;
        expr_free_tree(n->right);
        n->right = nullptr;
        if (!settings.ansi) {
            // A missing operator++(int) may be stood in for by operator++().
            n->op = inc ? op_preinc : op_predec;
            if (ExprNode *call = cpp_operator_overload(n)) {
                err_warning(WARN_p_preinc_for_postinc);
                return call;
            }
            n->op = op;
        }
        e = n;
    } else {
        e = expr_make_binary(op, e->type, e, nullptr);
    }
    exp_incdec(e);
    msc_check_modifiable(e);
    return e;
}

ExprNode *exp_postfix(ExprNode *e)
{
    for (;;) {
        switch (token_cur.code) {
        case tok_lpar:
        case tok_lbracket: {
            bool call = token_cur.code == tok_lpar;
            unsigned char saved = exp_in_template_args;
            if (cplusplus())
                exp_in_template_args = 0;
            e = call ? exp_function_call_expr(e) : exp_subscript(e);
            exp_in_template_args = saved;
            if (call)
                advance();
            break;
        }
        case tok_dot:
            advance();
            if (cplusplus() && token_cur.code == tok_istype) {
                advance();
                token_expect(tok_lpar, MSG_p_lpar_expected);
                TypeNode *t = nullptr;
                nwc_decl_specifiers(&t);
                t = nwc_type_id(t);
                nwc_type_check(t);
                e = cpp_istype_test(e, t);
                token_expect(tok_rpar, MSG_rpar_expected);
            } else {
                e = exp_identifier(e, e->type, 0);
            }
            break;
        case tok_arrow:
            advance();
            e = exp_arrow(e);
            break;
        case tok_plpl:
        case tok_minmin:
            e = postfix_incdec(e, token_cur.code == tok_plpl);
            advance();
            break;
        default:
            return e;
        }
    }
}

// ---------------------------------------------------------------------------
// Calls, subscripts and member access
//
// Only the reading of a call's arguments and the rejection of an expression
// that is no function stand yet; the call builder, the intrinsic functions,
// function objects, member-pointer calls and member access are not built,
// and reaching them is an internal error.

ExprNode *exp_function_call_expr(ExprNode *f)
{
    if (f->type && (ty_attr_table[tybasic(f->type->ty)] & TYA_member_ptr))
        exp2_assert(__LINE__);   // member-pointer calls come with member access
    advance();
    ListCell *args = nullptr;
    exp_arg_list(&args);
    if (token_cur.code != tok_rpar)
        err_error(MSG_rpar_expected);
    while (f->type && is_pointer(f->type) && f->type->next) {
        f = expr_make_unary(op_ind, f->type->next, f);
        if (cplusplus())
            f = evalu8_fold(f);
    }
    if (cplusplus() && f->type && tybasic(f->type->ty) == ty_struct)
        exp2_assert(__LINE__);   // function objects come with operator()
    if (!f->type || !(ty_attr_table[tybasic(f->type->ty)] & TYA_function)) {
        err_error(MSG_p_function_expected);
        sym_free_expr_list(args);
        return f;
    }
    if (cplusplus() && f->op == op_var && f->sym) {
        Param *targs = (f->eflags & EF_explicit_targs) ? f->targs : nullptr;
        Symbol *chosen = cpp_overload_call(f->sym, nullptr, args, nullptr, targs, 0);
        if (chosen && chosen != f->sym) {
            f->sym = chosen;
            typenode_store(&f->type, chosen->type);
            if (chosen->type && (chosen->type->ty & mTYimport))
                quillan_stub_expr(f);
        }
        if (f->eflags & EF_explicit_targs) {
            paramlist_free(&targs);
            f->targs = nullptr;
            f->eflags &= ~EF_explicit_targs;
        }
    }
    ExprNode *call = exp_function_call(f, nullptr, nullptr, args);
    return call ? exp_intrinsic(call) : f;
}

ExprNode *exp_function_call(ExprNode *, ExprNode *, ListCell *, ListCell *)
{
    exp2_assert(__LINE__);
}

ExprNode *exp_intrinsic(ExprNode *)
{
    exp2_assert(__LINE__);
}

ExprNode *exp_identifier(ExprNode *, TypeNode *, int)
{
    exp2_assert(__LINE__);
}

ExprNode *exp_subscript(ExprNode *)
{
    exp2_assert(__LINE__);
}

ExprNode *exp_arrow(ExprNode *)
{
    exp2_assert(__LINE__);
}
