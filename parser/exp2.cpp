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
#include "dwriter/hooks.h"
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
#include "parser/func.h"
#include "parser/init.h"
#include "parser/msc.h"
#include "parser/nspace.h"
#include "parser/nwc.h"
#include "parser/struct.h"
#include "parser/template.h"
#include "repr/blockopt.h"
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

// A pointer to `cls` adjusted to its direct or inherited base `step`:
// through the virtual-base table for a virtual base, else by the base's
// offset.
static ExprNode *adjust_to_base(ExprNode *p, Symbol *cls, BaseClass *step)
{
    if (step->bflags & BC_virtual)
        return exp_vbase_adjust(step->base_sym, cls, p);
    TypeNode *bt = typenode_new(ty_struct);
    bt->tag = step->base_sym;
    TypeNode *pt = pointer_of_code(code_of(p->type), bt);
    if (step->offset)
        return expr_make_binary(op_add, pt, p, expr_make_int_const(basic(ty_int), step->offset));
    retype(p, pt);
    return p;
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
        p = adjust_to_base(p, cur, step);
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
    if (!cls || !cls->sinfo || !pointer || !pointer->type)
        exp2_assert(__LINE__);
    // The pointer is read twice (for the table and for the sum), so one
    // with side effects is first put into a temporary.
    ExprNode *assign = nullptr;
    if (expr_has_side_effect(pointer)) {
        Symbol *tmp = sym_new_auto_temp(pointer->type);
        assign = expr_make_binary(op_eq, pointer->type, expr_make_var(tmp), pointer);
        pointer = expr_make_var(tmp);
    }
    StructInfo *ci = cls->sinfo;
    ExprNode *result;
    BaseClass *entry = sym_find_base_class(ci->vbases, vbase);
    if (entry && ci->vbptr_sym) {
        uint32_t kind = code_of(pointer->type);
        TypeNode *int_type = basic(ty_int);
        TypeNode *int_ptr = pointer_of_code(kind, int_type);
        TypeNode *table_ptr = pointer_of_code(kind, int_ptr);
        // The virtual-base table pointer of the object ...
        ExprNode *at = expr_make_binary(op_add, table_ptr, expr_copy_tree(pointer),
                                        expr_make_int_const(int_type, ci->vbptr_offset));
        ExprNode *table = expr_make_unary(op_ind, int_ptr, at);
        exp_fix_pointer_kind(table);
        // ... and the offset its slot for the virtual base holds.
        ExprNode *slot = expr_make_binary(op_add, int_ptr, table,
                                          expr_make_int_const(int_type, entry->vbtbl_index));
        ExprNode *offset = expr_make_unary(op_ind, int_type, slot);
        exp_fix_pointer_kind(offset);
        TypeNode *bt = typenode_new(ty_struct);
        bt->tag = vbase;
        result = expr_make_binary(op_add, pointer_of_code(kind, bt), pointer, offset);
    } else {
        // The class reaches the virtual base only through one of its bases
        // that lists it: adjust to that base first.
        BaseClass *via = nullptr;
        for (BaseClass *b = ci->bases; b && !via; b = b->next)
            if (b->base_sym->sinfo && sym_find_base_class(b->base_sym->sinfo->vbases, vbase))
                via = b;
        if (!via)
            exp2_assert(__LINE__);
        result = exp_vbase_adjust(vbase, via->base_sym, adjust_to_base(pointer, cls, via));
    }
    return expr_join_comma(assign, result);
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
        // Nothing is converted; the node is still typed (int) so that the
        // operators and sizeof around it go on.
        if (!e->type)
            expr_replace_type(e, basic(ty_int));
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

// A node of bytes (a string literal or emitted bytes) of the given type; the
// caller's reference to the type moves to the node.
static ExprNode *byte_node(unsigned op, unsigned char *bytes, uint32_t length, TypeNode **type)
{
    ExprNode *e = expr_new_node();
    e->op = (uint8_t)op;
    e->string = bytes;
    e->length = length;
    e->offset = 0;
    typenode_store(&e->type, *type);
    typenode_store(type, nullptr);
    return e;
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
    return byte_node(op_string, (unsigned char *)bytes, length, &ptr);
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
    return byte_node(op_bytes, bytes, count, &t);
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

// C++: `[::] [template] name { :: [template] name }` naming a class, a
// namespace, a typedef, an enum or any other symbol (destructor names and
// base-class lists). Class templates become instances, namespaces continue
// with their members, aliases with their targets and typedefs with their
// struct; after a class, "::" name is a member of it. A dependent typedef or
// class type sets *dependent. Null when nothing is named.
Symbol *exp_qualified_class_name(Symbol *start, int flags, int *dependent)
{
    bool global = false;
    if (token_cur.code == tok_colcol) {
        global = true;
        advance();
    }
    if (token_cur.code == tok_template)
        advance();
    if (token_cur.code != tok_ident)
        return nullptr;
    Symbol *s;
    if (start) {
        Symbol *scope = start;
        s = cpp_lookup_member_scoped(&scope, token_cur.ident, 0);
    } else {
        uint32_t mask = global ? 0x2021 : 0x242b;
        if (flags & 1)
            mask &= ~(uint32_t)(SCOPE_function | SCOPE_block);
        if (token_peek() == tok_colcol)
            mask |= SCOPE_types_only;
        s = scopestack_lookup(token_cur.ident, mask);
    }
    advance();
    for (int hops = 0; s; hops++) {
        if (hops > 64)
            return nullptr;   // a cycle of aliases
        if (s->sclass == sc_template) {
            s = template_class_instance(s, 0);
        } else if (s->sclass == sc_alias) {
            s = s->alias_target;
        } else if (s->sclass == sc_namespace) {
            if (token_cur.code != tok_colcol)
                return s;
            s = nspace_qualified_member(s);
        } else if (s->sclass == sc_typedef) {
            if (s->type && (s->type->tflags & TF_dependent) && dependent)
                *dependent = 1;
            if (!struct_tag_from_typedef(&s))
                return s;
        } else if (s->sclass == sc_struct) {
            if (s->type && (s->type->tflags & TF_dependent) && dependent)
                *dependent = 1;
            if (token_cur.code != tok_colcol)
                return s;
            advance();
            if (token_cur.code == tok_template)
                advance();
            if (token_cur.code != tok_ident)
                return nullptr;
            Symbol *m = cpp_find_member(s, token_cur.ident, 0);
            if (m && !global)
                cpp_check_access(m, sym_current_function, s);
            advance();
            s = m;
        } else {
            return s;
        }
    }
    return s;
}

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
    const char *encoded = mangle_operator_after_keyword(&oper, &conversion);
    // A token that names no operator has been reported; the word itself
    // stands for the name, which nothing declares.
    char *name = mem_copy_string(encoded ? encoded : "operator");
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

// C++: "__istype ( type-id )" after "." or "->" (the current token is
// "__istype"), tested on the object.
static ExprNode *istype_test(ExprNode *object)
{
    advance();
    token_expect(tok_lpar, MSG_p_lpar_expected);
    TypeNode *t = nullptr;
    nwc_decl_specifiers(&t);
    t = nwc_type_id(t);
    nwc_type_check(t);
    object = cpp_istype_test(object, t);
    token_expect(tok_rpar, MSG_rpar_expected);
    return object;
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
                e = istype_test(e);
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
// Calls

// Message numbers of the call and member sections.
enum : int {
    MSG_c_arg_count = 26,
    MSG_c_recursive_proto = 109,
    MSG_c_exc_info = 203,
    MSG_c_exc_code = 204,
    MSG_m_bracket_expected = 34,
    MSG_m_lpar_after = 47,
    MSG_m_array_required = 177,
    MSG_m_pointer_required = 179,
    MSG_m_not_struct = 187,
    MSG_m_not_public_base = 239,
    MSG_m_const_object = 231,
    MSG_m_no_instance = 250,
    MSG_m_memptr_expected = 290,
    MSG_m_tilde_class = 305,
    MSG_m_not_enumerator = 306,
    MSG_m_auto_member = 373,
    MSG_m_pseudo_dtor = 379,
};

// In C a function type called without a prototype carries this bit (the
// dependent bit of C++, which C never sets).
constexpr uint16_t TF_called = 0x4;
// The calling function's record: it calls inline functions.
constexpr uint32_t FF2_calls_inline = 0x40;
// Expression flags of the call section: a C call result; a member named
// through an object.
constexpr uint32_t EF_c_call = 0x1;
constexpr uint32_t EF_through_object = 0x40;
// Type-word bits of an object that member access keeps.
constexpr uint32_t OBJECT_BITS = 0x7b00;

// Bound of the loops that follow user-defined conversions and chained
// "operator->" results.
constexpr int CALL_CHAIN_LIMIT = 64;

static bool is_struct_type(TypeNode *t) { return t && code_of(t) == ty_struct; }
static uint32_t plain_pointer_code() { return settings.ptr_type ? settings.ptr_type : (uint32_t)ty_ptr; }

// Advances over the expected token, or reports it missing and stays.
static void expect_token(int code, int message)
{
    if (token_cur.code == code)
        advance();
    else
        err_error(message);
}

static ExprNode *param_node(ExprNode *left, ExprNode *right, uint32_t code = ty_int)
{
    return expr_make_binary(op_param, basic(code), left, right);
}

ExprNode *exp_vararg_value(ExprNode *e)
{
    if (!e || !e->type)
        exp2_assert(__LINE__);
    if (code_of(e->type) == ty_float)
        return exp_implicit_cast(basic(ty_double), e);
    return exp_check_not_void(e);
}

// A class that needs its copy constructor generated before it is copied.
static void complete_for_copy(Symbol *tag)
{
    if (!tag || tag->sclass != sc_struct)
        return;
    template_complete_class(tag);
    if (tag->sinfo && !(tag->sinfo->sflags & STR_bitwise_copy) && !tag->sinfo->copy_ctor)
        struct_gen_copy_ctor(0, tag);
}

int exp_return_method(TypeNode *ft)
{
    if (!ft || !is_function(ft))
        exp2_assert(__LINE__);
    if (err_count)
        return 1;
    TypeNode *r = ft->next;
    bool int16 = ty_size_table[ty_int] == 2;
    if (is_struct_type(r)) {
        Symbol *tag = r->tag;
        if (tag)
            template_complete_class(tag);
        if (int16 && (ft->mangle == mangle_cpp || ft->mangle == mangle_pascal))
            return 2;
        if (cplusplus() && tag && tag->sinfo) {
            complete_for_copy(tag);
            uint32_t f = tag->sinfo->sflags;
            if (!(f & STR_bitwise_copy) || (f & STR_user_ctor))
                return 2;
        }
        uint32_t size = typenode_size(r);
        if (size == 1 || size == 2 || size == 4 || (size == 8 && !int16))
            return 1;
        return int16 ? 4 : 2;
    }
    uint32_t code = code_of(ft);
    if (code == ty_d_func)
        return 1;
    if ((ty_attr_table[code] & TYA_callee_pops) && is_floating(r))
        return 2;
    return 1;
}

TypeNode *exp_return_type_copy(TypeNode *ft)
{
    if (!ft || !ft->next)
        exp2_assert(__LINE__);
    TypeNode *r = ft->next;
    uint32_t plain = plain_pointer_code();
    if (is_struct_type(r) && plain != ty_ptr && plain != ty_near_ptr)
        return pointer_of_code(plain, r);
    return pointer_of_code(ty_ss_ptr, r);
}

ExprNode *exp_struct_argument(ExprNode *a)
{
    if (!a || !a->type)
        exp2_assert(__LINE__);
    if (cplusplus()) {
        Symbol *tag = a->type->tag;
        complete_for_copy(tag);
        if (tag && tag->sinfo && tag->sinfo->ctor && !(tag->sinfo->sflags & STR_bitwise_copy)) {
            if (a->op == op_dtor_list && a->right && a->right->op == op_ind) {
                ExprNode *inner = a->right;
                a->right = nullptr;
                expr_free_tree(a);
                a = inner;
            }
            TypeNode *t = a->type;
            ExprNode *c = init_ctor_call(nullptr, t, a, 0, 0, nullptr);
            return expr_make_unary(op_unary140, t, c);
        }
    }
    if (a->op == op_unary142)
        return a;
    return expr_make_unary(op_unary142, a->type, a);
}

// C++: the default argument of the parameter, or null when it has none.
static ExprNode *default_argument(Param *p, ExprNode *f)
{
    if (p->default_tokens) {
        Symbol *fn = f->op == op_var ? f->sym : nullptr;
        Symbol *cls = fn && fn->finfo ? fn->finfo->member_of : nullptr;
        bool pushed = false;
        if (cls && cls->sinfo && cls->sinfo->template_sym) {
            Symbol *templ = cls->sinfo->template_sym;
            if (templ->sclass != sc_template || !templ->tinfo)
                exp2_assert(__LINE__);   // a template default outside a template member
            template_push_args(templ->tinfo->tparams, cls->sinfo->template_args);
            pushed = true;
        }
        // The current ")" resumes after the saved tokens.
        token_push_back();
        token_replay_begin(p->default_tokens);
        advance();
        ExprNode *d = exp_decay(exp_assign());
        if (pushed)
            template_pop_args();
        cpp_subst_unplaced_autos(d);
        return d;
    }
    if (p->default_expr) {
        ExprNode *d = expr_copy_tree(p->default_expr);
        cpp_subst_unplaced_autos(d);
        return d;
    }
    return nullptr;
}

// C without a prototype: a prototype from the promoted argument types.
static void autoprototype(TypeNode *t, ListCell *args)
{
    t->tflags |= TF_prototype | TF_fixed;
    for (ListCell *c = args; c; c = c->next) {
        ExprNode *a = exp_vararg_value((ExprNode *)c->data);
        c->data = a;
        TypeNode *pt = nullptr;
        typenode_store(&pt, a->type);
        if (code_of(pt) != ty_array)
            func_promote_type(&pt);
        if (typenode_contains(pt, t)) {
            err_error(MSG_c_recursive_proto);
            typenode_release(pt);
            return;
        }
        c->data = exp_convert(a, pt);
        paramlist_append(&t->params, pt);
        typenode_release(pt);
    }
}

// The pointer to a member function's class to which the object pointer is
// converted, or null when the function's class is not known.
static TypeNode *object_pointer_type(ExprNode *f, ExprNode *object)
{
    Symbol *fn = f->op == op_var ? f->sym : nullptr;
    Symbol *cls = fn && fn->finfo ? fn->finfo->member_of : nullptr;
    if (!cls || cls->sclass != sc_struct || !cls->type)
        return nullptr;
    uint32_t code = object->type && is_pointer(object->type) ? code_of(object->type) : plain_pointer_code();
    return pointer_of_code(code, cls->type);
}

ExprNode *exp_function_call(ExprNode *f, ExprNode *object, ListCell *extra, ListCell *args)
{
    if (!f || !f->type)
        exp2_assert(__LINE__);
    TypeNode *t = f->type;
    if (!is_function(t)) {
        sym_free_expr_list(args);
        sym_free_expr_list(extra);
        return nullptr;
    }
    Symbol *fn = f->op == op_var ? f->sym : nullptr;
    char *name = mem_copy_string(fn ? (cplusplus() ? cpp_pretty_name(fn) : fn->name) : "function");
    if (fn && fn->sclass >= sc_inline && fn->sclass <= sc_einline && sym_current_function &&
        sym_current_function->finfo)
        sym_current_function->finfo->fflags2 |= FF2_calls_inline;

    if (!cplusplus() && !(t->tflags & TF_prototype)) {
        t->tflags |= TF_called;
        if ((settings.flags3 & CFG3_autoprototype) && fn)
            autoprototype(t, args);
    }

    // Arguments against parameters.
    Param *p = (t->tflags & TF_prototype) ? t->params : nullptr;
    int nparams = paramlist_length(p);
    int index = 0;
    ListCell *cell = args;
    for (;;) {
        if (!cell) {
            if (!cplusplus() || !p)
                break;
            ExprNode *d = default_argument(p, f);
            if (!d)
                break;
            cell = list_add_last(d, &args);
        }
        index++;
        ExprNode *a = (ExprNode *)cell->data;
        if (p) {
            a = exp_convert_param(a, p->type, index);
            p = p->next;
        } else {
            a = exp_vararg_value(a);
            TypeNode *pt = nullptr;
            typenode_store(&pt, a->type);
            if (code_of(pt) != ty_array)
                func_promote_type(&pt);
            a = exp_convert(a, pt);
            typenode_release(pt);
            if (t->tflags & TF_fixed) {
                err_error(MSG_c_arg_count, nparams, name, list_length(args));
                t->tflags &= ~TF_fixed;
            }
        }
        cell->data = a;
        cell = cell->next;
    }
    if (p)
        err_error(MSG_c_arg_count, nparams, name, list_length(args));
    mem_release(name);

    // Hidden arguments: in front for a member function type, else behind.
    if (extra) {
        if (code_of(t) == ty_member_func) {
            list_join(args, &extra);
            args = extra;
        } else {
            list_join(extra, &args);
        }
    }

    bool pascal = ty_attr_table[code_of(t)] & TYA_pascal_order;
    ExprNode *chain = nullptr;
    for (ListCell *c = args; c; c = c->next) {
        ExprNode *a = (ExprNode *)c->data;
        if (is_struct_type(a->type))
            a = exp_struct_argument(a);
        chain = !chain ? a : pascal ? param_node(chain, a) : param_node(a, chain);
    }
    list_release(&args);

    TypeNode *rt = t->next;
    if (!rt)
        exp2_assert(__LINE__);
    int method = exp_return_method(t);
    Symbol *result_tmp = nullptr;
    if (method == 2) {
        result_tmp = sym_new_auto_temp(rt);
        ExprNode *v = expr_make_var(result_tmp);
        ExprNode *addr = expr_make_unary(op_addr, msc_address_of_type(rt, v), v);
        addr = exp_implicit_cast(exp_return_type_copy(t), addr);
        bool leftmost = pascal && t->mangle == mangle_cpp;
        chain = !chain ? addr : leftmost ? param_node(addr, chain) : param_node(chain, addr);
    }
    if (cplusplus() && object) {
        if (TypeNode *ot = object_pointer_type(f, object))
            object = exp_convert(object, ot);
        chain = !chain ? object : pascal ? param_node(object, chain, ty_uint) : param_node(chain, object, ty_uint);
    } else if (object) {
        expr_free_tree(object);
    }

    ExprNode *call = chain ? expr_make_binary(op_call, rt, f, chain) : expr_make_unary(op_ucall, rt, f);
    if (method == 1) {
        call = exp_deref_reference(call);
    } else {
        TypeNode *plain = pointer_of_code(plain_pointer_code(), rt);
        if (method == 2) {
            TypeNode *copy = exp_return_type_copy(t);
            retype(call, copy);
            Symbol *tag = is_struct_type(rt) ? rt->tag : nullptr;
            if (cplusplus() && tag && tag->sinfo && tag->sinfo->dtor && (settings.flags3 & CFG3_eh) &&
                !settings.dbgexpr)
                call = expr_track_dtor(expr_make_address(result_tmp), call, tag->sinfo->dtor);
            uint32_t c = code_of(copy);
            if (c == ty_ss_ptr || (c == ty_ptr && !(settings.winflags & 0x800)))
                call = exp_implicit_cast(plain, call);
            else
                call = exp_convert(call, plain);
        } else {
            retype(call, plain);
        }
        call = expr_make_unary(op_ind, rt, call);
    }
    if (!cplusplus())
        call->eflags |= EF_c_call;
    return call;
}

// C++: the object whose "operator()" is called; f becomes what the call
// applies to, or the call itself (then *done is set).
static ExprNode *function_object_call(ExprNode *f, ListCell *args, bool *done)
{
    Symbol *cls = f->type->tag;
    Symbol *op = cls ? cpp_find_member(cls, "?R", 0) : nullptr;
    *done = true;
    if (!op) {
        err_no_function_match(args, "operator()");
        sym_free_expr_list(args);
        return f;
    }
    Symbol *chosen = cpp_overload_call(op, f->type, args, nullptr, nullptr, 0);
    if (!chosen) {
        sym_free_expr_list(args);
        return f;
    }
    if (!chosen->type || !is_function(chosen->type))
        exp2_assert(__LINE__);
    if (chosen->finfo && (chosen->finfo->fflags & FF_surrogate)) {
        Symbol *conv = chosen->finfo->sym2;
        if (!conv || !conv->type || !conv->type->next)
            exp2_assert(__LINE__);
        cpp_user_convert(&f, conv->type->next, 1);
        *done = false;
        return f;
    }
    Symbol *fc = chosen->finfo && chosen->finfo->member_of ? chosen->finfo->member_of : cls;
    ExprNode *ptr = exp_address_of(f);
    if (fc != cls)
        exp_derived_from(cls, fc, &ptr);
    ExprNode *callee = cpp_member_call(fc->type, chosen, &ptr);
    callee = expr_make_unary(op_ind, chosen->type, callee);
    ExprNode *call = exp_function_call(callee, ptr, nullptr, args);
    return call ? exp_intrinsic(call) : int_const(0);
}

ExprNode *exp_function_call_expr(ExprNode *f)
{
    if (!f || !f->type)
        exp2_assert(__LINE__);
    if (is_memptr(f->type)) {
        ExprNode *object = nullptr;
        if (f->op == op_relconst && f->object) {
            object = expr_make_unary(op_ind, f->object->type->next, f->object);
            f->object = nullptr;
        } else if (cplusplus() && sym_current_function && sym_current_function->finfo &&
                   sym_current_function->finfo->member_of) {
            object = this_object(sym_current_function->finfo->member_of);
            if (!object)
                exp2_assert(__LINE__);   // a member function without "this"
        }
        if (object) {
            token_push_back();
            token_cur.code = tok_rpar;
            return exp_member_pointer_apply(object, f);
        }
    }
    advance();
    ListCell *args = nullptr;
    exp_arg_list(&args);
    if (token_cur.code != tok_rpar)
        err_error(MSG_rpar_expected);
    for (int round = 0;; round++) {
        while (f->type && is_pointer(f->type) && f->type->next) {
            f = expr_make_unary(op_ind, f->type->next, f);
            if (cplusplus())
                f = evalu8_fold(f);
        }
        if (!(cplusplus() && is_struct_type(f->type)) || round >= CALL_CHAIN_LIMIT)
            break;
        bool done = false;
        f = function_object_call(f, args, &done);
        if (done)
            return f;
    }
    if (!f->type)
        exp2_assert(__LINE__);
    if (cplusplus() && f->op == op_var && f->sym && is_function(f->type)) {
        Param *targs = (f->eflags & EF_explicit_targs) ? f->targs : nullptr;
        Symbol *chosen = cpp_overload_call(f->sym, nullptr, args, nullptr, targs, 0);
        if (chosen) {
            if (chosen != f->sym) {
                f->sym = chosen;
                typenode_store(&f->type, chosen->type);
            }
            if (chosen->type && (chosen->type->ty & mTYimport))
                writer_hooks.obj.expr(f);
        }
        if (f->eflags & EF_explicit_targs) {
            paramlist_free(&targs);
            f->targs = nullptr;
            f->eflags &= ~EF_explicit_targs;
        }
    }
    if (!is_function(f->type)) {
        err_error(MSG_p_function_expected);
        sym_free_expr_list(args);
        return f;
    }
    ExprNode *call = exp_function_call(f, nullptr, nullptr, args);
    return call ? exp_intrinsic(call) : f;
}

// ---------------------------------------------------------------------------
// Intrinsic functions

namespace {

// How an intrinsic takes its operands.
enum IntrinsicShape : uint8_t {
    IS_unary,    // one argument
    IS_binary,   // two arguments: first, second
    IS_memcpy,   // destination, op_param(source, count)
    IS_memcmp,   // op_param(first, second), count
    IS_memset,   // destination, op_param(count, value as char)
    IS_scale,    // second as the first's type, first
};

struct Intrinsic {
    const char *name;
    uint8_t op;
    uint8_t shape;
};

// Sorted by name for the binary search.
const Intrinsic intrinsic_table[] = {
    {"bsf", op_bsf, IS_unary},         {"bsr", op_bsr, IS_unary},
    {"bt", op_bt, IS_binary},          {"btc", op_btc, IS_binary},
    {"btr", op_btr, IS_binary},        {"bts", op_bts, IS_binary},
    {"cos", op_cos, IS_unary},         {"cosf", op_cos, IS_unary},
    {"cosl", op_cos, IS_unary},        {"fabs", op_abs, IS_unary},
    {"fabsf", op_abs, IS_unary},       {"fabsl", op_abs, IS_unary},
    {"fmemcmp", op_memcmp, IS_memcmp}, {"fmemcpy", op_memcpy, IS_memcpy},
    {"fmemset", op_memset, IS_memset}, {"fstrcmp", op_strcmp, IS_binary},
    {"fstrcpy", op_strcpy, IS_binary}, {"fstrlen", op_strlen, IS_unary},
    {"inp", op_inp, IS_unary},         {"inpl", op_inp, IS_unary},
    {"inpw", op_inp, IS_unary},        {"ldexp", op_scale, IS_scale},
    {"ldexpf", op_scale, IS_scale},    {"ldexpl", op_scale, IS_scale},
    {"memcmp", op_memcmp, IS_memcmp},  {"memcpy", op_memcpy, IS_memcpy},
    {"memset", op_memset, IS_memset},  {"outp", op_outp, IS_binary},
    {"outpl", op_outp, IS_binary},     {"outpw", op_outp, IS_binary},
    {"rint", op_rint, IS_unary},       {"rintf", op_rint, IS_unary},
    {"rintl", op_rint, IS_unary},      {"rndtol", op_rndtol, IS_unary},
    {"rndtoll", op_rndtol, IS_unary},  {"rndtos", op_rndtol, IS_unary},
    {"rol", op_rol, IS_binary},        {"ror", op_ror, IS_binary},
    {"setjmp", op_setjmp, IS_unary},   {"sin", op_sin, IS_unary},
    {"sinf", op_sin, IS_unary},        {"sinl", op_sin, IS_unary},
    {"sqrt", op_sqrt, IS_unary},       {"sqrtf", op_sqrt, IS_unary},
    {"sqrtl", op_sqrt, IS_unary},      {"strcmp", op_strcmp, IS_binary},
    {"strcpy", op_strcpy, IS_binary},  {"strlen", op_strlen, IS_unary},
    {"yl2x", op_yl2x, IS_scale},       {"yl2xp1", op_yl2xp1, IS_scale},
};

const Intrinsic *intrinsic_find(const char *name)
{
    int lo = 0, hi = (int)(sizeof intrinsic_table / sizeof intrinsic_table[0]) - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = strcmp(name, intrinsic_table[mid].name);
        if (c == 0)
            return &intrinsic_table[mid];
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return nullptr;
}

} // namespace

// The exception intrinsics outside any function body, where no filter or
// handler can enclose them.
static ExprNode *exception_intrinsic(ExprNode *call)
{
    ExprNode *f = call->left;
    if (!f || f->op != op_var || !f->sym || sym_current_function)
        return call;
    if (!strcmp(f->sym->name, "_exception_info"))
        err_error(MSG_c_exc_info);
    else if (!strcmp(f->sym->name, "_exception_code"))
        err_error(MSG_c_exc_code);
    return call;
}

ExprNode *exp_intrinsic(ExprNode *call)
{
    if (!call)
        exp2_assert(__LINE__);
    if (call->op == op_ucall)
        return exception_intrinsic(call);
    if (call->op != op_call)
        return call;
    ExprNode *f = call->left;
    if (!f || f->op != op_var || !f->sym || !f->type)
        return call;
    static const char prefix[] = "_inline_";
    if (strncmp(f->sym->name, prefix, sizeof prefix - 1))
        return call;
    const Intrinsic *in = intrinsic_find(f->sym->name + sizeof prefix - 1);
    if (!in)
        return call;
    TypeNode *ft = f->type;
    if (cplusplus() ? ft->mangle != mangle_c : (ft->tflags & TF_called) != 0)
        return call;
    if (in->op == op_setjmp && settings.target_env != 0x100)
        return call;
    if (ty_attr_table[code_of(ft)] & TYA_pascal_order)
        return call;   // the operands are read in C argument order

    // The arguments, first to last: the chain holds the last argument on
    // the left of each parameter node.
    ExprNode *args[3];
    int n = 0;
    ExprNode *node = call->right;
    while (node && node->op == op_param) {
        if (n == 3)
            return call;
        args[n++] = node->left;
        node = node->right;
    }
    if (!node || n == 3)
        return call;
    args[n++] = node;
    for (int i = 0; i < n / 2; i++) {
        ExprNode *tmp = args[i];
        args[i] = args[n - 1 - i];
        args[n - 1 - i] = tmp;
    }
    int wanted = in->shape == IS_unary ? 1 : (in->shape == IS_binary || in->shape == IS_scale) ? 2 : 3;
    if (n != wanted)
        return call;

    ExprNode *left = nullptr, *right = nullptr;
    switch (in->shape) {
    case IS_unary:
        left = args[0];
        break;
    case IS_binary:
        left = args[0];
        right = args[1];
        break;
    case IS_memcpy:
        left = args[0];
        right = param_node(args[1], args[2]);
        break;
    case IS_memcmp:
        left = param_node(args[0], args[1]);
        right = args[2];
        break;
    case IS_memset:
        left = args[0];
        right = param_node(args[2], exp_cast_builtin(basic(ty_char), args[1]));
        break;
    case IS_scale:
        left = exp_cast_builtin(args[0]->type, args[1]);
        right = args[0];
        break;
    }
    expr_free_list_nodes(call->right, op_param);
    call->left = nullptr;
    call->right = nullptr;
    expr_free_tree(f);
    call->op = in->op;
    call->left = left;
    call->right = right;
    return call;
}

// ---------------------------------------------------------------------------
// Result objects of constructed calls

static void patch_slot(ExprNode *e, TypeNode *type, Symbol *object, uint32_t offset, int depth)
{
    while (e && depth < 10000) {
        depth++;
        switch (e->op) {
        case op_call: case op_eq: case op_streq: case op_comma: case op_param: case op_dtor_list:
            e = e->right;
            break;
        case op_cond:
            if (!e->right || !op_is_binary(e->right->op))
                return;
            patch_slot(e->right->left, type, object, offset, depth);
            e = e->right->right;
            break;
        case op_dtor_mark:
            e = e->left;
            break;
        case op_leaf141:
            if (object) {
                e->op = op_relconst;
                e->sym = object;
                typenode_store(&e->type, type);
            }
            e->offset = offset;
            return;
        default:
            return;
        }
    }
}

void exp_patch_result_slot(ExprNode *tree, TypeNode *type, Symbol *object, uint32_t offset)
{
    patch_slot(tree, type, object, offset, 0);
}

ExprNode *exp_init_target(ExprNode *call)
{
    if (!call || call->op != op_call || !call->left || !call->left->type || !call->right)
        exp2_assert(__LINE__);
    TypeNode *ft = call->left->type;
    bool leftmost = ft->mangle == mangle_cpp && (ty_attr_table[code_of(ft)] & TYA_pascal_order);
    ExprNode *n = call->right;
    if (n->op == op_param && n->type && code_of(n->type) == ty_uint)
        n = leftmost ? n->right : n->left;
    while (n && n->op == op_param)
        n = leftmost ? n->left : n->right;
    return n;
}

// ---------------------------------------------------------------------------
// Member names, subscripts and member pointers

TypeNode *exp_simple_type_of_token()
{
    switch (token_cur.code) {
    case tok_bool: return basic(ty_bool);
    case tok_char: return typenode_plain_char ? typenode_plain_char : basic(ty_char);
    case tok_char16_t: return basic(ty_char16);
    case tok_char32_t: return basic(ty_dchar);
    case tok_wchar_t: return basic(ty_wchar);
    case tok_short: return basic(ty_short);
    case tok_int: case tok_signed: return basic(ty_int);
    case tok_long: return basic(ty_long);
    case tok_unsigned: return basic(ty_ulong);
    case tok_float: return basic(ty_float);
    case tok_double: return basic(ty_double);
    case tok_void: return basic(ty_void);
    case tok_symbol:
        return token_cur.symbol ? token_cur.symbol->type : nullptr;
    case tok_ident: {
        Symbol *s = scopestack_lookup(token_cur.ident, cplusplus() ? PRIM_mask_cpp : PRIM_mask_c);
        if (!s || !s->type)
            return nullptr;
        if (s->sclass == sc_enum || (s->sclass == sc_typedef && !is_struct_type(s->type)))
            return s->type;
        return nullptr;
    }
    default:
        return nullptr;
    }
}

// The current token names a type of the code.
static bool names_code(uint32_t code)
{
    TypeNode *t = exp_simple_type_of_token();
    return t && code_of(t) == code;
}

ExprNode *exp_pseudo_destructor(ExprNode *object, TypeNode *type)
{
    if (!type)
        exp2_assert(__LINE__);
    uint32_t code = code_of(type);
    bool ok = true;
    if (token_cur.code != tok_tilde) {
        // T::~T, the qualifier possibly a typedef of a namespace or class.
        ok = names_code(code);
        if (ok) {
            advance();
            ok = token_cur.code == tok_colcol;
            if (ok)
                advance();
        }
    }
    ok = ok && token_cur.code == tok_tilde;
    if (ok) {
        advance();
        ok = names_code(code);
    }
    if (ok) {
        advance();
        ok = token_cur.code == tok_lpar;
    }
    if (ok) {
        advance();
        ok = token_cur.code == tok_rpar;
    }
    if (!ok) {
        err_error(MSG_m_pseudo_dtor);
        return object ? object : int_const(0);
    }
    advance();
    if (!object)
        return expr_make_int_const(basic(ty_void), 0);
    return exp_cast_builtin(basic(ty_void), object);
}

// A C object that is a value (a returned struct, an assignment) rather than
// a variable or an indirection.
static bool is_c_value(ExprNode *e)
{
    while (e->op == op_comma && e->right)
        e = e->right;
    return e->op != op_var && e->op != op_ind;
}

// The member's type with the object's const and volatile bits (a mutable
// member takes no const).
static TypeNode *member_type(Symbol *m, uint32_t bits)
{
    uint32_t add = bits & (mTYconst | mTYvolatile);
    if (m->flags & SFL_mutable)
        add &= ~mTYconst;
    TypeNode *t = nullptr;
    typenode_store(&t, m->type);
    if (add && (t->ty & add) != add)
        typenode_set_word(&t, t->ty | add);
    return t;   // one reference, the caller's
}

// A data member or bit field read through the object pointer.
static ExprNode *data_through_pointer(ExprNode *ptr, Symbol *m, uint32_t bits, bool copied)
{
    if (code_of(ptr->type) == ty_huge_ptr)
        retype(ptr, pointer_of_code(ty_far_ptr, ptr->type->next));
    TypeNode *mt = member_type(m, bits);
    TypeNode *pt = pointer_of_code(code_of(ptr->type), mt);
    ExprNode *addr = ptr;
    if (m->offset)
        addr = expr_make_binary(op_add, pt, ptr, expr_make_int_const(basic(ty_int), m->offset));
    else
        retype(addr, pt);
    ExprNode *e = expr_make_unary(op_ind, mt, addr);
    exp_fix_pointer_kind(e);
    e = exp_deref_reference(e);
    if (m->sclass == sc_field) {
        ExprNode *width = expr_make_int_const(basic(ty_uint), (int64_t)m->bit_width * 256 + m->bit_pos);
        e = expr_make_binary(op_bit, mt, e, width);
        e->eflags |= EF_bitfield | (copied ? (uint32_t)EF_bit_copy : 0u);
        e->bit_sym = m;
    }
    typenode_release(mt);
    return e;
}

static ExprNode *member_c(ExprNode *object, TypeNode *type)
{
    if (!object)
        exp2_assert(__LINE__);
    Symbol *tag = type->tag;
    // A value is stored in a temporary first, by a statement of its own; at
    // file scope, where no block takes that statement, the store goes in
    // front of the member access.
    ExprNode *store = nullptr;
    bool copied = false;
    if (is_c_value(object)) {
        Symbol *tmp = sym_new_auto_temp(object->type);
        ExprNode *asg = expr_make_binary(op_streq, object->type, expr_make_var(tmp), object);
        if (bblock_cur)
            bblock_append_expr(bblock_cur, asg);
        else
            store = asg;
        object = expr_make_var(tmp);
        copied = true;
    }
    uint32_t bits = object->type->ty & OBJECT_BITS;
    ExprNode *ptr = exp_address_of(object);
    ExprNode *result;
    if (token_cur.code != tok_ident) {
        err_error(MSG_p_ident_expected);
        expr_free_tree(ptr);
        result = int_const(0);
    } else {
        Symbol *m = tag && tag->sinfo ? struct_member_lookup(tag, token_cur.ident) : nullptr;
        if (!m || (m->sclass != sc_member && m->sclass != sc_field)) {
            err_not_member(nullptr, tag, token_cur.ident);
            expr_free_tree(ptr);
            result = int_const(0);
        } else {
            result = data_through_pointer(ptr, m, bits, copied);
        }
        advance();
    }
    if (store)
        result = expr_make_binary(op_comma, result->type, store, result);
    return result;
}

// C++: the qualifier before "::" in a member name, looked up in the class's
// scope chain or the usual scopes.
static Symbol *member_qualifier(Symbol *cls, const char *name)
{
    Symbol *scope = cls;
    Symbol *q = cpp_lookup_member_scoped(&scope, name, 0);
    if (!q)
        q = scopestack_lookup(name, PRIM_mask_qualified);
    for (int hops = 0; q && hops < CALL_CHAIN_LIMIT; hops++) {
        if (q->sclass == sc_alias)
            q = q->alias_target;
        else if (q->sclass == sc_template)
            q = template_class_instance(q, 0);
        else if (q->sclass == sc_typedef && struct_tag_from_typedef(&q))
            break;
        else
            break;
    }
    return q;
}

// C++: a member function named through the object pointer.
static ExprNode *member_function(Symbol *m, Symbol *cls, ExprNode *object, ExprNode *ptr, uint32_t bits,
                                 Symbol *qual, bool dtor_name, bool global)
{
    Param *targs = nullptr;
    bool explicit_targs = false;
    if (token_cur.code == tok_lg) {
        explicit_targs = true;
        advance();
    } else if (token_cur.code == tok_lt) {
        if (Symbol *ft = function_template_of(m)) {
            unsigned char saved = exp_in_template_args;
            exp_in_template_args = 1;
            targs = template_explicit_fn_args(ft);
            exp_in_template_args = saved;
            explicit_targs = true;
        }
    }
    Symbol *caller = global ? nullptr : sym_current_function;
    if (token_cur.code != tok_lpar) {
        // A reference to the member function: its address, with the object
        // pointer's constant adjustment.
        paramlist_free(&targs);
        ptr = evalu8_fold(ptr);
        uint32_t off = 0;
        if (ptr->op == op_add && ptr->right && ptr->right->op == op_const) {
            off = (uint32_t)expr_value_int(ptr->right);
        } else if (ptr->op == op_add) {
            err_error(MSG_virtual_base, m->finfo && m->finfo->member_of ? m->finfo->member_of->name : m->name,
                      cls->name);
        } else if (ptr->op != op_var && ptr->op != op_ind && ptr->op != op_addr && ptr->op != op_const &&
                   ptr->op != op_relconst) {
            err_error(MSG_m_lpar_after, "function");
        }
        ExprNode *a = expr_make_address_offset(m, off);
        bool is_static = m->finfo && (m->finfo->fflags & FF_static_member);
        if (!is_static && m->type) {
            Symbol *fc = m->finfo && m->finfo->member_of ? m->finfo->member_of : cls;
            retype(a, typenode_new_member_ptr(fc, m->type));
            a->object = object ? ptr : nullptr;
            if (!object)
                expr_free_tree(ptr);
        } else {
            expr_free_tree(ptr);
        }
        cpp_check_access(m, caller, cls);
        return a;
    }
    advance();
    ListCell *args = nullptr;
    exp_arg_list(&args);
    Symbol *f = cpp_overload_call(m, object ? object->type : cls->type, args, nullptr,
                                  explicit_targs ? targs : nullptr, explicit_targs ? 8 : 0);
    paramlist_free(&targs);
    if (!f) {
        sym_free_expr_list(args);
        expr_free_tree(ptr);
        expect_token(tok_rpar, MSG_rpar_expected);
        return int_const(0);
    }
    // A using-declaration's alias leads to its target through the base path.
    for (int hops = 0; f->sclass == sc_funcalias && f->finfo && f->finfo->alias_of && hops < CALL_CHAIN_LIMIT;
         hops++) {
        Symbol *target = f->finfo->alias_of;
        Symbol *from = ptr->type && ptr->type->next && is_struct_type(ptr->type->next) ? ptr->type->next->tag : cls;
        Symbol *to = target->finfo ? target->finfo->member_of : nullptr;
        if (from && to && from != to)
            exp_derived_from(from, to, &ptr);
        f = target;
    }
    Symbol *fc = f->finfo && f->finfo->member_of ? f->finfo->member_of : cls;
    Symbol *from = ptr->type && ptr->type->next && is_struct_type(ptr->type->next) ? ptr->type->next->tag : cls;
    if (from && from != fc)
        exp_derived_from(from, fc, &ptr);
    ptr = exp_implicit_cast(pointer_of_code(code_of(ptr->type), fc->type), ptr);
    ExprNode *call;
    if (dtor_name && object) {
        sym_free_expr_list(args);
        call = cpp_dtor_call(fc->type, ptr, nullptr, 0x64 | (qual ? 0 : 0x10));
        if (!call)
            call = expr_make_int_const(basic(ty_void), 0);
    } else {
        bool is_static = f->finfo && (f->finfo->fflags & FF_static_member);
        ExprNode *fe;
        if (is_static) {
            expr_free_tree(ptr);
            ptr = nullptr;
            fe = expr_make_var(f);
        } else {
            if (!object)
                err_error(MSG_m_no_instance, cls->name, cpp_pretty_name(f));
            uint32_t cv = bits & (mTYconst | mTYvolatile);
            if (f->type && (cv & ~(f->type->ty & (mTYconst | mTYvolatile))))
                err_error(MSG_m_const_object);
            if (qual) {
                fe = expr_make_var(f);
            } else {
                ExprNode *callee = cpp_member_call(fc->type, f, &ptr);
                fe = expr_make_unary(op_ind, f->type, callee);
            }
        }
        call = exp_function_call(fe, ptr, nullptr, args);
        if (!call)
            call = int_const(0);
    }
    expect_token(tok_rpar, MSG_rpar_expected);
    return call;
}

// C++: a data member or bit field.
static ExprNode *data_member(Symbol *m, Symbol *cls, ExprNode *object, ExprNode *ptr, uint32_t bits)
{
    if (object)
        return data_through_pointer(ptr, m, bits, false);
    if (exp_address_operand || exp_in_sizeof) {
        Symbol *f = sym_current_function;
        Symbol *mine = f && f->finfo ? f->finfo->member_of : nullptr;
        Symbol *owner = m->scope;
        bool inside = false;
        for (int hops = 0; mine && hops < CALL_CHAIN_LIMIT; hops++, mine = mine->scope)
            if (mine == owner) {
                inside = true;
                break;
            }
        if (inside && !exp_address_operand)
            err_error(MSG_m_no_instance, cls->name, m->name);
        ptr = evalu8_fold(ptr);
        uint32_t base = 0;
        if (ptr->op == op_const)
            base = (uint32_t)expr_value_int(ptr);
        else
            err_error(MSG_virtual_base, owner ? owner->name : m->name, cls->name);
        expr_free_tree(ptr);
        ExprNode *v = expr_make_var(cls);
        v->offset = m->offset + base;
        retype(v, m->type);
        return v;
    }
    err_error(MSG_m_no_instance, cls->name, m->name);
    expr_free_tree(ptr);
    return int_const(1);
}

static ExprNode *member_cpp(ExprNode *object, TypeNode *type, int global)
{
    Symbol *cls = type->tag;
    if (!cls || cls->sclass != sc_struct)
        exp2_assert(__LINE__);
    uint32_t bits = object ? object->type->ty & OBJECT_BITS : 0;
    ExprNode *ptr = object ? exp_address_of(object) : expr_make_int_const(pointer_of_code(plain_pointer_code(), type), 0);
    Symbol *qual = nullptr;
    bool dtor_name = false;
    char *name = nullptr;
    for (int hops = 0;; hops++) {
        if (hops > CALL_CHAIN_LIMIT) {
            err_error(MSG_p_ident_expected);
            expr_free_tree(ptr);
            return int_const(0);
        }
        if (token_cur.code == tok_template)
            advance();
        if ((token_cur.code == tok_ident || token_cur.code == tok_symbol) && token_peek() == tok_colcol) {
            const char *qn = token_cur.code == tok_symbol ? token_cur.symbol->name : token_cur.ident;
            char *qname = mem_copy_string(qn);
            Symbol *q = token_cur.code == tok_symbol ? token_cur.symbol : member_qualifier(cls, qname);
            if (q && q->sclass == sc_typedef)
                struct_tag_from_typedef(&q);
            advance();   // to "::"
            advance();
            if (q && q->sclass == sc_struct) {
                if (q != cls && !exp_derived_from(cls, q, &ptr)) {
                    err_error(MSG_m_not_public_base, q->name, cls->name);
                    mem_release(qname);
                    expr_free_tree(ptr);
                    return int_const(0);
                }
                qual = q;
                mem_release(qname);
                continue;
            }
            if (q && q->sclass == sc_enum) {
                expr_free_tree(ptr);
                if (token_cur.code != tok_ident) {
                    err_error(MSG_p_ident_expected);
                    mem_release(qname);
                    return int_const(0);
                }
                Symbol *k = scopestack_lookup(token_cur.ident, PRIM_mask_cpp);
                ExprNode *v = nullptr;
                if (k && k->sclass == sc_const && k->type && k->type->tag == q && (k->flags & SFL_has_value) &&
                    k->value)
                    v = expr_copy_tree(k->value);
                else
                    err_error(MSG_m_not_enumerator, token_cur.ident, qname);
                mem_release(qname);
                advance();
                return v ? v : int_const(0);
            }
            mem_release(qname);
            continue;
        }
        break;
    }
    if (token_cur.code == tok_tilde) {
        advance();
        Symbol *named = nullptr;
        if (token_cur.code == tok_ident)
            named = scopestack_lookup(token_cur.ident, PRIM_mask_qualified);
        else if (token_cur.code == tok_symbol)
            named = token_cur.symbol;
        if (named && named->sclass == sc_typedef)
            struct_tag_from_typedef(&named);
        Symbol *templ = cls->sinfo ? cls->sinfo->template_sym : nullptr;
        bool fits = named && (named == cls || named == qual || (templ && named == templ));
        if (!fits) {
            const char *written = token_cur.code == tok_ident ? token_cur.ident : cls->name;
            err_error(MSG_m_tilde_class, written);
        }
        name = mem_copy_string("?1");
        dtor_name = true;
    } else if (token_cur.code == tok_operator) {
        advance();
        int oper = 0;
        TypeNode *conversion = nullptr;
        name = mem_copy_string(mangle_operator_after_keyword(&oper, &conversion));
        token_push_back();
        token_set_ident(name);
        if (oper == op_eq && cls->sinfo && !cls->sinfo->assign)
            struct_gen_assign(cls, 0);
    } else if (token_cur.code == tok_ident) {
        name = mem_copy_string(token_cur.ident);
    } else if (token_cur.code == tok_symbol && token_cur.symbol) {
        name = mem_copy_string(token_cur.symbol->name);
    } else {
        err_error(MSG_p_ident_expected);
        expr_free_tree(ptr);
        return int_const(0);
    }
    Symbol *scope = qual ? qual : cls;
    Symbol *m = cpp_lookup_member_scoped(&scope, name, 0);
    if (!m) {
        err_not_member(nullptr, cls, name);
        mem_release(name);
        expr_free_tree(ptr);
        advance();
        return int_const(0);
    }
    advance();
    Symbol *caller = global ? nullptr : sym_current_function;
    bool function = sym_is_function(m) || m->sclass == sc_functempl || m->sclass == sc_funcalias;
    if (!function)
        cpp_check_access(m, caller, exp_address_operand && qual ? qual : cls);
    ExprNode *result;
    switch (m->sclass) {
    case sc_static: case sc_extern: case sc_global: case sc_comdat: case sc_sinline: case sc_ftexpspec:
    case sc_comdef:
        if (function) {
            result = member_function(m, cls, object, ptr, bits, qual, dtor_name, global);
            break;
        }
        expr_free_tree(ptr);
        result = expr_make_var(m);
        if (object)
            result->eflags |= EF_through_object;
        result = exp_deref_reference(result);
        break;
    case sc_const:
        expr_free_tree(ptr);
        result = (m->flags & SFL_has_value) && m->value ? expr_copy_tree(m->value) : int_const(0);
        break;
    case sc_typedef: case sc_struct: case sc_enum:
        expr_free_tree(ptr);
        if (token_cur.code == tok_lpar) {
            result = exp_simple_type_cast(m->type);
        } else {
            err_error(MSG_p_not_variable, name, "");
            result = int_const(0);
        }
        break;
    case sc_auto:
        err_error(MSG_m_auto_member, name);
        result = data_member(m, cls, object, ptr, bits);
        break;
    case sc_member: case sc_field: case sc_inline: case sc_einline: case sc_functempl: case sc_funcalias:
        result = function ? member_function(m, cls, object, ptr, bits, qual, dtor_name, global)
                          : data_member(m, cls, object, ptr, bits);
        break;
    default:
        exp2_assert(__LINE__);
    }
    mem_release(name);
    return result;
}

ExprNode *exp_identifier(ExprNode *object, TypeNode *type, int global_qualified)
{
    if (!type) {
        if (!object)
            return int_const(0);
        typenode_store(&object->type, basic(ty_int));
        return object;
    }
    if (!is_struct_type(type)) {
        if (cplusplus())
            return exp_pseudo_destructor(object, type);
        err_error(MSG_m_not_struct);
        return object ? object : int_const(0);
    }
    return cplusplus() ? member_cpp(object, type, global_qualified) : member_c(object, type);
}

ExprNode *exp_subscript(ExprNode *e)
{
    if (!e || !e->type)
        exp2_assert(__LINE__);
    e->eflags |= EF_subscript_array;
    e = exp_decay(e);
    advance();   // past "["
    ExprNode *index = exp_comma();
    expect_token(tok_rbracket, MSG_m_bracket_expected);
    ExprNode *n;
    if (cplusplus()) {
        n = expr_make_binary(op_index, e->type, e, index);
        if (ExprNode *call = cpp_operator_overload(n))
            return call;
        n->right = exp_check_not_void(n->right);
        n->op = op_add;
    } else {
        n = expr_make_binary(op_add, e->type, e, exp_decay(index));
    }
    for (int round = 0;; round++) {
        if (is_pointer(n->left->type)) {
            retype(n, n->left->type);
            if (cplusplus() && is_struct_type(n->right->type))
                cpp_user_convert(&n->right, basic(ty_int), 1);
            break;
        }
        if (is_pointer(n->right->type)) {
            retype(n, n->right->type);
            break;
        }
        if (cplusplus() && round == 0) {
            if (is_struct_type(n->left->type) && is_integral(n->right->type)) {
                cpp_class_to_truth(&n->left);
                continue;
            }
            if (is_struct_type(n->right->type) && is_integral(n->left->type)) {
                cpp_class_to_truth(&n->right);
                continue;
            }
        }
        // Neither operand is a pointer: after the report the subscript is
        // an int 0, not a sum of operands that were never converted.
        err_type_mismatch(MSG_m_array_required, e->type, nullptr);
        expr_free_tree(n);
        return expr_make_int_const(basic(ty_int), 0);
    }
    n = exp_scale_pointer_op(n);
    TypeNode *pt = n->type->next;
    if (!pt)
        exp2_assert(__LINE__);
    ExprNode *r = expr_make_unary(op_ind, pt, n);
    exp_fix_pointer_kind(r);
    return exp_deref_reference(r);
}

ExprNode *exp_arrow(ExprNode *e)
{
    if (!e || !e->type)
        exp2_assert(__LINE__);
    e = exp_decay(e);
    if (cplusplus()) {
        for (int round = 0;; round++) {
            ExprNode *n = expr_make_unary(op_arrow, e->type, e);
            ExprNode *call = round < CALL_CHAIN_LIMIT ? cpp_operator_overload(n) : nullptr;
            if (!call) {
                e = evalu8_strip_unary(n, n->type);
                break;
            }
            e = exp_decay(call);
        }
    }
    if (!is_pointer(e->type) || !e->type->next) {
        err_error(MSG_m_pointer_required);
        return e;
    }
    ExprNode *object = expr_make_unary(op_ind, e->type->next, e);
    exp_fix_pointer_kind(object);
    if (cplusplus() && token_cur.code == tok_istype)
        return istype_test(object);
    return exp_identifier(object, object->type, 0);
}

ExprNode *exp_member_pointer_apply(ExprNode *object, ExprNode *pm)
{
    if (!object || !object->type || !pm || !pm->type)
        exp2_assert(__LINE__);
    if (!is_memptr(pm->type)) {
        err_error(MSG_m_memptr_expected);
        expr_free_tree(pm);
        return object;
    }
    Symbol *pc = pm->type->tag;
    Symbol *oc = is_struct_type(object->type) ? object->type->tag : nullptr;
    if (!pc || !oc || (oc != pc && !exp_derived_from(oc, pc, nullptr))) {
        err_type_mismatch(MSG_type_mismatch, object->type, pm->type);
        expr_free_tree(pm);
        return object;
    }
    if (oc != pc && !exp_base_unique(pc, oc, nullptr))
        err_error(MSG_m_not_public_base, pc->name, oc->name);
    TypeNode *member = pm->type->next;
    if (!member)
        exp2_assert(__LINE__);
    uint32_t bits = object->type->ty & OBJECT_BITS;
    TypeNode *mp = typenode_new_member_ptr(oc, member);
    ExprNode *ptr = exp_address_of(object);
    if (is_function(member)) {
        pm = exp_cast_engine(mp, pm, ptr, 0);
        expect_token(tok_rpar, MSG_rpar_expected);
        ListCell *args = nullptr;
        if (token_cur.code == tok_lpar) {
            advance();
            exp_arg_list(&args);
        } else {
            err_error(MSG_p_lpar_expected);
        }
        retype(pm, pointer_of_code(plain_pointer_code(), member));
        ExprNode *fe = evalu8_fold(expr_make_unary(op_ind, member, pm));
        uint32_t cv = bits & (mTYconst | mTYvolatile);
        if (cv & ~(member->ty & (mTYconst | mTYvolatile)))
            err_error(MSG_m_const_object);
        ExprNode *call = exp_function_call(fe, ptr, nullptr, args);
        return call ? call : int_const(0);
    }
    pm = exp_implicit_cast(mp, pm);
    retype(pm, basic(ty_int));
    TypeNode *pt = pointer_of_code(code_of(ptr->type), member);
    ExprNode *addr = expr_make_binary(op_add, pt, ptr, pm);
    addr = expr_make_binary(op_sub, pt, addr, expr_make_int_const(basic(ty_int), 1));
    ExprNode *r = expr_make_unary(op_ind, member, addr);
    exp_fix_pointer_kind(r);
    return exp_deref_reference(r);
}
