// x87 operator-assignments on complex lvalues: the right operand on the
// stack (a pair, or two copies of a real or imaginary value), both parts
// of the destination combined with it and stored back.
#include "codegen/cg87.h"
#include "codegen/cgcod.h"
#include "codegen/cod1.h"
#include "codegen/cod2.h"
#include "codegen/cod3.h"
#include "iasm/cgen.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/tycodes.h"
#include "include/type.h"

namespace {

constexpr uint32_t st0 = 1u << reg_x87_top;
// A pair lies with the imaginary part in ST(0) and the real part in ST(1). The loads, exchanges
// and stores below all rely on that order.
constexpr uint32_t pair = 1u << reg_x87_pair;

enum : unsigned { helper_cmul = 51, helper_cdiv = 52 };

uint32_t type_of(const ExprNode *e) { return tybasic(e->eflags); }
// Also the offset of the imaginary part, since the real part comes first in memory: 4 for an
// 8-byte float pair.
int32_t half_of(const ExprNode *e) { return (int32_t)(ty_size_table[type_of(e)] / 2); }
// The range test holds only while the complex type codes are numbered consecutively; is_imaginary
// depends on the same for its own codes.
bool is_complex(uint32_t t) { return t >= ty_cfloat && t <= ty_cldouble; }
bool is_imaginary(uint32_t t) { return t >= ty_ifloat && t <= ty_ildouble; }

// An instruction on the destination's memory operand `dest`, `offset`
// bytes further: FWAIT on old processors and, outside the 16-bit model,
// no operand-size prefix.
CodeItem *on_dest(CodeItem *list, const CodeItem &dest, uint32_t opcode, unsigned reg, int32_t offset)
{
    return x87_gen_at_offset(list, dest, opcode, reg, offset);
}

// The part loads and stores by the destination's type.
struct Ops {
    // load_op serves for loading and storing alike. The reg field tells them apart: `load` for
    // FLD, `store` for the popping FSTP, and a literal 2 where the non-popping FST is meant.
    uint32_t load_op, arith_op;
    unsigned load, store;
};
Ops ops_of(uint32_t t)
{
    switch (t) {
    case ty_cfloat: return {0xD9, 0xD8, 0, 3};
    case ty_cdouble: return {0xDD, 0xDC, 0, 3};
    // The x87 has no arithmetic on an 80-bit memory operand, so arith_op is 0 here and long double
    // destinations must be loaded and combined on the stack.
    case ty_cldouble: return {0xDB, 0, 5, 7};
    default: cg87_assert(CG87_IE_complex_type);
    }
}

CodeItem *fprem_loop(CodeItem *list)
{
    // Replaces ST(0) by its remainder against ST(1), which is left unchanged. One FPREM may reduce
    // the operand only partly and then sets C2, so the jump goes back to it until C2 is clear.
    CodeItem *fprem = x87_gen_op2(nullptr, 0xD9, 0xF8);
    CodeItem *target = cgen_code_last(fprem);
    list = codelist_join(list, fprem);
    return x87_gen_jump_c2(list, target);
}

// Pushes and loads both parts of the destination, real part first.
CodeItem *load_parts(CodeItem *list, ExprNode *x, const CodeItem &dest, const Ops &ops, bool exchange)
{
    // Expects y's two values in ST(0) and ST(1) and leaves four values on the stack, each push
    // being recorded in the model before its load.
    int32_t part = half_of(x);
    list = codelist_join(list, x87_model_push());
    list = on_dest(list, dest, ops.load_op, ops.load, 0);
    x87_model_set(x, 0, 0);
    // From y.im, y.re the first load gives x.re, y.im, y.re and the exchange turns it into y.re,
    // y.im, x.re. After the second load and exchange the stack reads y.im, y.re, x.im, x.re, so
    // both pairs keep their imaginary part on top.
    if (exchange) {
        list = x87_gen_op2(list, 0xD9, 0xCA);
        x87_model_exchange(0, 2);
    }
    list = codelist_join(list, x87_model_push());
    list = on_dest(list, dest, ops.load_op, ops.load, part);
    x87_model_set(x, part, 0);
    if (exchange) {
        list = x87_gen_op2(list, 0xD9, 0xCA);
        x87_model_exchange(0, 2);
    }
    return list;
}

// Stores the pair on top back into the destination: with the value
// wanted the pair stays on the stack (a copy is stored of a long double
// pair, which has no non-popping store).
CodeItem *store_parts(CodeItem *list, ExprNode *e, const CodeItem &dest, const Ops &ops, bool value_wanted)
{
    int32_t part = half_of(e->left);
    if (type_of(e->left) == ty_cldouble) {
        // FLD ST(1) twice copies the pair in its own order: im, re becomes re, im, re and then im,
        // re, im, re. The popping stores below consume the copies, which takes two more free stack
        // slots.
        if (value_wanted) {
            list = codelist_join(list, x87_model_push());
            list = x87_gen_op2(list, 0xD9, 0xC1);
            list = codelist_join(list, x87_model_push());
            list = x87_gen_op2(list, 0xD9, 0xC1);
        }
        list = on_dest(list, dest, ops.load_op, ops.store, part);
        list = on_dest(list, dest, ops.load_op, ops.store, 0);
        x87_model_pop();
        x87_model_pop();
    } else if (value_wanted) {
        // The second exchange puts the imaginary part back on top, as the caller expects of a
        // pair.
        list = on_dest(list, dest, ops.load_op, 2, part);
        list = x87_gen_op2(list, 0xD9, 0xC9);
        list = on_dest(list, dest, ops.load_op, 2, 0);
        list = x87_gen_op2(list, 0xD9, 0xC9);
    } else {
        list = on_dest(list, dest, ops.load_op, ops.store, part);
        x87_model_pop();
        list = on_dest(list, dest, ops.load_op, ops.store, 0);
        x87_model_pop();
    }
    return list;
}

// Common end of both generators, entered once the destination is stored. An unwanted result has
// already been popped, so `wanted` is cleared; otherwise the pair is still on the stack and is
// moved to where the caller wants it.
CodeItem *finish(CodeItem *list, ExprNode *e, bool value_wanted, uint32_t *wanted)
{
    ExprNode *x = e->left;
    if (x->op == op_var)
        x->sym->flags &= ~0x100u;
    cg_elem_used(x);
    list = x87_fwait(list);
    if (!value_wanted) {
        *wanted = 0;
        return list;
    }
    return codelist_join(list, x87_fix_complex_result(e, pair, wanted));
}

}  // namespace

CodeItem *x87_gen_complex_opassign(ExprNode *e, uint32_t *wanted)
{
    ExprNode *x = e->left, *y = e->right;
    uint32_t xt = type_of(x), yt = type_of(y);
    Ops ops = ops_of(xt);
    unsigned mem_reg, base;
    // y is on the stack while x is the left operand, so subtraction and division use the reversed
    // forms: ST(0) becomes memory minus or divided by ST(0). mem_reg selects the form with a
    // memory operand, base the popping register form.
    switch (e->op) {
    case op_postinc: case op_addass: mem_reg = 0; base = 0xC0; break;
    case op_postdec: case op_minass: mem_reg = 5; base = 0xE0; break;
    case op_mulass: mem_reg = 1; base = 0xC8; break;
    case op_divass: mem_reg = 7; base = 0xF0; break;
    default: cg87_assert(CG87_IE_assign_node);
    }
    // A request for the flags alone also needs the value kept, as they are derived from it.
    bool value_wanted = (*wanted & (pair | mask_flags)) != 0;
    // A real or imaginary factor acts on both parts of x separately, so two copies of it do and no
    // helper call is needed. Addition and subtraction take the pair path for every type of y.
    bool scale = (e->op == op_mulass || e->op == op_divass) && !is_complex(yt);
    bool imaginary = scale && is_imaginary(yt);
    CodeItem dest{};
    CodeItem *list;
    if (scale) {
        uint32_t m = st0;
        list = cg_gen_expr(y, &m, 0);
        x87_model_set(y, 0, 0);
        list = codelist_join(list, cod_build_operand_ea(&dest, x, 0));
        // Building the address may have generated code that disturbed the stack, so y is brought
        // back to the top before it is duplicated.
        list = codelist_join(list, x87_ensure_at(y, 0, 0, false));
        x87_model_set(y, 0, 0);
        list = codelist_join(list, x87_model_push());
        list = x87_gen_op2(list, 0xD9, 0xC0);
        x87_model_set(y, (int32_t)ty_size_table[yt], 0);
    } else {
        list = x87_load_pair(y);
        list = codelist_join(list, cod_build_operand_ea(&dest, x, 0));
        // The model tells the two slots of y apart by offset. A complex y uses its half size; for
        // a real or imaginary y its full size serves as the second offset.
        int32_t yp = is_complex(yt) ? half_of(y) : (int32_t)ty_size_table[yt];
        list = codelist_join(list, x87_ensure_at(y, yp, 0, false));
        x87_model_set(y, yp, 0);
        list = codelist_join(list, x87_ensure_at(y, 0, 1, false));
        x87_model_set(y, yp, 0);
        x87_model_set(y, 0, 1);
    }
    bool product = (e->op == op_mulass || e->op == op_divass) && is_complex(yt);
    if (product) {
        // The helpers take x's parts above y's; the division wants y's on
        // top, x's below.
        bool divide = e->op == op_divass;
        list = load_parts(list, x, dest, ops, divide);
        uint32_t m = pair;
        // The store after the call addresses through `dest` again, so a division passes on the
        // registers its address uses.
        uint32_t keep = divide ? cod_ea_regs_used(&dest) : 0;
        list = codelist_join(list, cod_gen_helper_call(e, divide ? helper_cdiv : helper_cmul, &m, keep));
    } else if (xt == ty_cldouble) {
        list = load_parts(list, x, dest, ops, false);
        // The stack is x.im, x.re, y.im, y.re. The first popping operation leaves its result in
        // y.im's slot, the second in y.re's, so the new pair ends up as im, re.
        list = x87_gen_op2(list, 0xDE, base + 2);
        x87_model_pop();
        list = x87_gen_op2(list, 0xDE, base + 2);
        x87_model_pop();
        // With x = 3+4i and y = 2i the stack holds 8, 6 after multiplying; negating and exchanging
        // gives 6, -8, which is -8+6i. Dividing leaves 2, 1.5; exchanging and negating gives -1.5,
        // 2, which is 2-1.5i.
        if (imaginary && e->op == op_mulass) {
            list = x87_gen_op2(list, 0xD9, 0xE0);
            list = x87_gen_op2(list, 0xD9, 0xC9);
        } else if (imaginary) {
            list = x87_gen_op2(list, 0xD9, 0xC9);
            list = x87_gen_op2(list, 0xD9, 0xE0);
        }
    } else {
        int32_t part = half_of(x);
        // The imaginary part goes first because its operand is in ST(0).
        list = on_dest(list, dest, ops.arith_op, mem_reg, part);
        if (imaginary) {
            // Times i y: the parts change places and the new real part
            // changes sign; divided by i y the other way round.
            if (e->op == op_mulass) {
                list = x87_gen_op2(list, 0xD9, 0xE0);
                list = x87_gen_op2(list, 0xD9, 0xC9);
                list = on_dest(list, dest, ops.arith_op, mem_reg, 0);
            } else {
                list = x87_gen_op2(list, 0xD9, 0xC9);
                list = on_dest(list, dest, ops.arith_op, mem_reg, 0);
                list = x87_gen_op2(list, 0xD9, 0xE0);
            }
            // Each new part comes from the opposite old one, so nothing may be stored until both
            // old parts have been read from memory.
            list = store_parts(list, e, dest, ops, value_wanted);
        } else if (value_wanted) {
            // Here each part depends only on its own old value, so the imaginary part can be
            // stored before the real one is computed.
            list = on_dest(list, dest, ops.load_op, 2, part);
            list = x87_gen_op2(list, 0xD9, 0xC9);
            list = on_dest(list, dest, ops.arith_op, mem_reg, 0);
            list = on_dest(list, dest, ops.load_op, 2, 0);
            list = x87_gen_op2(list, 0xD9, 0xC9);
        } else {
            list = on_dest(list, dest, ops.load_op, ops.store, part);
            x87_model_pop();
            list = on_dest(list, dest, ops.arith_op, mem_reg, 0);
            list = on_dest(list, dest, ops.load_op, ops.store, 0);
            x87_model_pop();
        }
        return finish(list, e, value_wanted, wanted);
    }
    list = store_parts(list, e, dest, ops, value_wanted);
    return finish(list, e, value_wanted, wanted);
}

CodeItem *x87_gen_complex_rem_assign(ExprNode *e, uint32_t *wanted)
{
    // Reduces both parts of x by the same y, kept as a single copy: x = 7+5i with y = 3 gives
    // 1+2i.
    ExprNode *x = e->left, *y = e->right;
    Ops ops = ops_of(type_of(x));
    bool value_wanted = (*wanted & (pair | mask_flags)) != 0;
    uint32_t m = st0;
    CodeItem *list = cg_gen_expr(y, &m, 0);
    x87_model_set(y, 0, 0);
    CodeItem dest{};
    // The loops read the status word through AX, so the address stays
    // out of it.
    list = codelist_join(list, cod_build_operand_ea(&dest, x, 1u << reg_ax));
    list = codelist_join(list, x87_ensure_at(y, 0, 0, false));
    x87_model_set(y, 0, 0);
    list = codelist_join(list, x87_model_push());
    list = on_dest(list, dest, ops.load_op, ops.load, 0);
    list = fprem_loop(list);
    // Brings y back to the top, so that it is in ST(1) again, as FPREM needs, once the imaginary
    // part is loaded above it.
    list = x87_gen_op2(list, 0xD9, 0xC9);
    x87_model_exchange(0, 1);
    x87_model_set(x, 0, 1);
    list = codelist_join(list, x87_model_push());
    list = on_dest(list, dest, ops.load_op, ops.load, half_of(x));
    list = fprem_loop(list);
    // FSTP ST(1) overwrites y with the imaginary remainder and pops, leaving the usual pair with
    // the real remainder below.
    list = x87_gen_op2(list, 0xDD, 0xD9);
    x87_model_pop();
    x87_model_set(x, half_of(x), 0);
    list = store_parts(list, e, dest, ops, value_wanted);
    return finish(list, e, value_wanted, wanted);
}
