// x87 binary arithmetic and comparisons of real and imaginary operands.
#include <cstring>

#include "codegen/cg87.h"
#include "codegen/cgcod.h"
#include "codegen/cod1.h"
#include "codegen/cod3.h"
#include "iasm/cgen.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/tycodes.h"
#include "include/type.h"

namespace {

constexpr uint32_t st0 = 1u << reg_x87_top;

// Numbers that select the runtime routine for cod_gen_helper_call.
enum : unsigned { helper_fcompp = 47, helper_ftest0 = 49, helper_fdivp = 50 };

uint32_t type_of(const ExprNode *e) { return tybasic(e->eflags); }
bool is_real(uint32_t t) { return t >= ty_float && t <= ty_ldouble; }
bool is_imaginary(uint32_t t) { return t >= ty_ifloat && t <= ty_ildouble; }
bool is_complex(uint32_t t) { return t >= ty_cfloat && t <= ty_cldouble; }

// The precision of a floating type; the double alias pairs only with itself.
int precision(uint32_t t)
{
    switch (t) {
    case ty_float: case ty_ifloat: case ty_cfloat: return 0;
    case ty_double: case ty_idouble: case ty_cdouble: return 1;
    case ty_ldouble: case ty_ildouble: case ty_cldouble: return 2;
    default: return 3;
    }
}

// The one pairing of unequal precisions that is accepted, and only for real types. The stack holds
// both operands in extended precision anyway.
bool double_ldouble_mix(uint32_t l, uint32_t r)
{
    return (l == ty_double && r == ty_ldouble) || (l == ty_ldouble && r == ty_double);
}

// The value of a real or imaginary floating constant in extended precision.
long double const_value(const ExprNode *e)
{
    switch (type_of(e)) {
    case ty_float: case ty_ifloat: {
        float f;
        memcpy(&f, e->value, 4);
        return f;
    }
    case ty_double: case ty_double_alias: case ty_idouble: {
        double d;
        memcpy(&d, e->value, 8);
        return d;
    }
    default: {
        // Only 10 bytes are copied, so the rest of x is zeroed first.
        long double x = 0;
        memcpy(&x, e->value, 10);
        return x;
    }
    }
}

bool is_float_const(const ExprNode *e, long double v)
{
    uint32_t t = type_of(e);
    return e->op == op_const && (is_real(t) || is_imaginary(t)) && const_value(e) == v;
}

bool is_int_to_double(const ExprNode *e)
{
    return e->op == op_l2d || e->op == op_s2d || e->op == op_ll2d;
}

// Whether the real arithmetic takes the right operand first.
bool exchange_operands(const ExprNode *l, const ExprNode *r)
{
    if (type_of(l) == ty_double && (l->op == op_var || l->op == op_const) && type_of(r) != ty_double)
        return true;
    // A constant evaluated second holds no stack register while the other operand is being
    // computed.
    if (l->op == op_const)
        return true;
    if (l->op == op_var && (l->eflags & 0x80100) && !op_is_leaf(r->op))
        return true;
    // An integer variable converted to floating point is evaluated first, and the left operand
    // second; the line below looks for the same conversion under a narrowing to float.
    if (is_int_to_double(r) && r->left->op == op_var)
        return true;
    return r->op == op_d2f && is_int_to_double(r->left) && r->left->left->op == op_var;
}

CodeItem *eval_onto_stack(ExprNode *e)
{
    uint32_t m = st0;
    CodeItem *list = cg_gen_expr(e, &m, 0);
    x87_model_set(e, 0, 0);
    return list;
}

CodeItem *load_only(ExprNode *e)
{
    // Operation -1 with no first operand asks for a plain load. The value is pushed above what is
    // already on the stack.
    uint32_t m = st0;
    return x87_gen_load_op(e, &m, 0, nullptr, -1);
}

// Indexed by the x87 reg field: 4 and 5 are FSUB and FSUBR, 6 and 7 FDIV and FDIVR. Exchanging the
// operands swaps each pair and leaves the others alone. For 10 - 3 with 3 in ST(0), operation 5
// computes 10 - 3 = 7.
const unsigned reversed_op[8] = {0, 1, 2, 3, 5, 4, 7, 6};

// Evaluates one operand onto the stack and combines it with the other. Addition, subtraction,
// multiplication and ordinary division leave the second operand to x87_gen_load_op together with
// the operation; the remainder and the division through the helper need both operands on the
// stack.
CodeItem *real_arithmetic(ExprNode *e, uint32_t *wanted)
{
    ExprNode *l = e->left, *r = e->right;
    uint32_t caller = *wanted;
    unsigned op;
    switch (e->op) {
    case op_add: op = 0; break;
    case op_sub: op = 4; break;
    case op_mul: op = 1; break;
    case op_div: op = 6; break;
    default: op = 7; break;   // the remainder, below
    }
    bool exchanged = exchange_operands(l, r);
    if (exchanged) {
        ExprNode *t = l;
        l = r;
        r = t;
        op = e->op == op_mod ? op : reversed_op[op];
    }
    CodeItem *list = eval_onto_stack(l);
    if (e->op == op_div && (settings.flags4 & CMD4_opt_fd)) {
        list = codelist_join(list, load_only(r));
        // Loading the second operand may have displaced the first, so its place in ST(1) is
        // established again.
        list = codelist_join(list, x87_ensure_at(l, 0, 1, false));
        if (exchanged)
            list = x87_gen_op2(list, 0xD9, 0xC9);
        uint32_t m = st0;
        list = codelist_join(list, cod_gen_helper_call(e, helper_fdivp, &m, 0));
        x87_model_pop();
        list = codelist_join(list, x87_fix_result(e, st0, wanted));
    } else if (e->op == op_mod) {
        list = codelist_join(list, load_only(r));
        list = codelist_join(list, x87_ensure_at(l, 0, 1, false));
        // FPREM wants the dividend in ST(0). In the given order the divisor was loaded last: for 7
        // mod 3 the stack is 3 over 7 and must be exchanged. With exchanged operands the dividend
        // is already on top.
        if (!exchanged) {
            list = x87_gen_op2(list, 0xD9, 0xC9);
            x87_model_exchange(0, 1);
        }
        // FPREM repeats until the partial-remainder bit C2 is clear.
        CodeItem *fprem = x87_gen_op2(nullptr, 0xD9, 0xF8);
        CodeItem *target = cgen_code_last(fprem);
        list = codelist_join(list, fprem);
        list = x87_gen_jump_c2(list, target);
        // FSTP ST(1) overwrites the divisor with the remainder and pops.
        list = x87_gen_op2(list, 0xDD, 0xD9);
        x87_model_pop();
        x87_model_set(e, 0, 0);
        list = codelist_join(list, x87_fix_result(e, st0, wanted));
    } else {
        list = codelist_join(list, x87_gen_load_op(r, wanted, 0, l, (int)op));
    }
    // The result is described as this node only if the caller asked for ST(0) and it really ended
    // there.
    if ((caller & st0) && (*wanted & st0))
        x87_model_set(e, 0, 0);
    return list;
}

// A positive zero constant: its bytes at its width are all zero.
bool is_zero_const(const ExprNode *e)
{
    if (e->op != op_const)
        return false;
    // Comparing bytes instead of values keeps negative zero out, since its sign bit is set. The
    // widths are 4, 10 or 8 bytes, the last also for the double alias.
    static const unsigned char zeros[10] = {};
    unsigned width = precision(type_of(e)) == 0 ? 4 : precision(type_of(e)) == 2 ? 10 : 8;
    return memcmp(e->value, zeros, width) == 0;
}

// Compares two operands of one type and leaves the answer in the flags, with both values gone from
// the stack. The relation decides between the FCOM family, which signals invalid for every NaN,
// and the FUCOM family, which accepts quiet NaNs. The processor settings decide whether the flags
// are set directly or through the status word.
CodeItem *real_compare(ExprNode *e, uint32_t *wanted)
{
    if (e->op < op_le || e->op > op_not_ue)
        cg87_assert(CG87_IE_relational_op);
    if (*wanted & st0)
        cg87_assert(CG87_IE_relational_st0);
    ExprNode *l = e->left, *r = e->right;
    bool fcomi = cod_model64() || settings.sse;
    CodeItem *list = eval_onto_stack(l);
    bool counted = false;
    if (rel_unord_invalid_table[e->op - OP_REL_FIRST] || (settings.flags4 & CFG4_fast_float)) {
        if (is_zero_const(r)) {
            if (fcomi) {
                list = codelist_join(list, x87_model_push());
                list = x87_gen_op2(list, 0xD9, 0xEE);
                list = x87_gen_op2(list, 0xDF, 0xF1);
                x87_model_pop();
            } else {
                list = x87_gen_op2(list, 0xD9, 0xE4);
                list = x87_status_to_flags(list);
            }
            // FTST pops nothing and FCOMIP pops only the zero, so both ways still have the left
            // value to drop. This FSTP does not touch the flags.
            list = x87_gen_op2(list, 0xDD, 0xD8);
            x87_model_pop();
        } else if (fcomi) {
            list = codelist_join(list, load_only(r));
            counted = true;
            list = codelist_join(list, x87_ensure_at(l, 0, 1, false));
            list = x87_gen_op2(list, 0xDF, 0xF1);
            x87_model_pop();
            // FCOMIP pops one value only; the left one needs a pop of its own.
            list = x87_gen_op2(list, 0xDD, 0xD8);
            x87_model_pop();
        } else {
            // Operation 3 is FCOMP, which this module rejects in the 64-bit model and under SSE;
            // those cases took the branch above.
            uint32_t m = mask_flags;
            list = codelist_join(list, x87_gen_load_op(r, &m, 0, l, 3));
            counted = true;
        }
    } else if (is_zero_const(r) && settings.target_cpu < 3) {
        // FUCOM came with the 387, so older targets call a helper.
        uint32_t m = mask_flags;
        list = codelist_join(list, cod_gen_helper_call(e, helper_ftest0, &m, 0));
        x87_model_pop();
    } else {
        list = codelist_join(list, load_only(r));
        counted = true;
        list = codelist_join(list, x87_ensure_at(l, 0, 1, false));
        if (fcomi) {
            list = x87_gen_op2(list, 0xDF, 0xE9);
            x87_model_pop();
            list = x87_gen_op2(list, 0xDD, 0xD8);
            x87_model_pop();
        } else if (settings.target_cpu >= 3) {
            // FUCOMPP removes both values, hence two model pops.
            list = x87_gen_op2(list, 0xDA, 0xE9);
            list = x87_status_to_flags(list);
            x87_model_pop();
            x87_model_pop();
        } else {
            uint32_t m = mask_flags;
            list = codelist_join(list, cod_gen_helper_call(e, helper_fcompp, &m, 0));
        }
    }
    // On the paths that never load the right operand its use still has to be recorded.
    if (!counted)
        cg_elem_used(r);
    *wanted = mask_flags;
    return list;
}

}  // namespace

// Sorts the operator and the operand types into real arithmetic, comparisons and the complex
// forms. Combinations outside these end in an internal error.
CodeItem *x87_gen_binary(ExprNode *e, uint32_t *wanted)
{
    if (!*wanted)
        cg87_assert(CG87_IE_binary_wanted);
    ExprNode *l = e->left, *r = e->right;
    uint32_t lt = type_of(l), rt = type_of(r);
    bool l_real = is_real(lt), r_real = is_real(rt), l_im = is_imaginary(lt), r_im = is_imaginary(rt);
    bool same = precision(lt) == precision(rt);
    bool mix = double_ldouble_mix(lt, rt);

    // Doubling is done by adding ST(0) to itself, which is exact and loads no constant. The
    // constant's use is recorded because it was skipped.
    if (e->op == op_mul && (l_real || l_im) && is_float_const(r, 2.0L)) {
        CodeItem *list = eval_onto_stack(l);
        list = x87_gen_op2(list, 0xDC, 0xC0);
        x87_model_set(e, 0, 0);
        list = codelist_join(list, x87_fix_result(e, st0, wanted));
        cg_elem_used(r);
        return list;
    }
    bool listed_real;
    switch (e->op) {
    case op_add:
    // A real plus an imaginary value is complex, so sums and differences count as real arithmetic
    // only within one class. Products have no such limit.
    case op_sub:
        listed_real = ((l_real && r_real) || (l_im && r_im)) && (same || mix);
        break;
    case op_mul:
        listed_real = (l_real || l_im) && (r_real || r_im) && (same || mix);
        break;
    case op_div:
        listed_real = ((l_real && r_real) || (l_im && (r_real || r_im))) && (same || mix);
        break;
    case op_mod:
        listed_real = (l_real || l_im) && (r_real || r_im) && same;
        break;
    default:
        if (e->op < op_le || e->op > op_not_ue)
            cg87_assert(CG87_IE_relational_op);
        // Comparisons need identical types here: a double against a long double is not taken,
        // although the arithmetic above accepts that mix.
        if (lt == rt && (l_real || l_im))
            return real_compare(e, wanted);
        if (same && (is_complex(lt) || is_complex(rt) || l_im || r_im))
            return x87_gen_complex_binary(e, wanted);
        cg87_assert(CG87_IE_binary_types);
    }
    if (listed_real)
        return real_arithmetic(e, wanted);
    if (same && (is_complex(lt) || is_complex(rt) || l_im != r_im))
        return x87_gen_complex_binary(e, wanted);
    cg87_assert(CG87_IE_binary_types);
}
