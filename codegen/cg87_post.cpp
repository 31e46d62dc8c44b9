// x87 post-increment and post-decrement of floating lvalues: the old value
// is loaded and is the result; the lvalue receives the old value changed
// by the increment. A complex lvalue changes only in its real part.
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
constexpr uint32_t pair = 1u << reg_x87_pair;

// The load and store of one part by the lvalue's type.
struct PartOps {
    uint32_t opcode;
    unsigned load, store;
};

PartOps part_ops(uint32_t t)
{
    switch (t) {
    case ty_float: case ty_ifloat: case ty_cfloat: return {0xD9, 0, 3};
    case ty_double: case ty_double_alias: case ty_idouble: case ty_cdouble: return {0xDD, 0, 3};
    case ty_ldouble: case ty_ildouble: case ty_cldouble: return {0xDB, 5, 7};
    default: cg87_assert(CG87_IE_assign_type);
    }
}

// An instruction on the lvalue's operand `dest`, `offset` bytes further:
// FWAIT on old processors and, outside the 16-bit model, no operand-size
// prefix.
CodeItem *on_dest(CodeItem *list, const CodeItem &dest, uint32_t opcode, unsigned reg, int32_t offset)
{
    return x87_gen_at_offset(list, dest, opcode, reg, offset);
}

}  // namespace

CodeItem *x87_gen_post_incdec(ExprNode *e, uint32_t *wanted)
{
    if (!*wanted)
        cg87_assert(CG87_IE_post_wanted);
    if (e->op != op_postinc && e->op != op_postdec)
        cg87_assert(CG87_IE_assign_node);
    bool inc = e->op == op_postinc;
    ExprNode *x = e->left, *y = e->right;
    uint32_t type = tybasic(x->eflags);
    PartOps ops = part_ops(type);
    bool complex = (ty_attr_table[type] & TYA_complex) != 0;
    CodeItem dest{};
    CodeItem *list = cod_build_operand_ea(&dest, x, 0);

    // The old value, which is the result.
    list = codelist_join(list, x87_model_push());
    list = on_dest(list, dest, ops.opcode, ops.load, 0);
    x87_model_set(e, 0, 0);

    if (complex) {
        // The old imaginary part over the real one; the increment is added
        // to a copy of the real part, which is stored back alone.
        int32_t part = (int32_t)(ty_size_table[type] / 2);
        // The front end gives the increment the lvalue's type: a complex
        // constant whose imaginary part is zero. Its real part, at the
        // start of its value, is the real increment.
        if (ty_attr_table[tybasic(y->eflags)] & TYA_complex) {
            if (y->op != op_const)
                cg87_assert(CG87_IE_complex_operand);
            uint32_t real = type == ty_cfloat ? ty_float : type == ty_cdouble ? ty_double : ty_ldouble;
            y->eflags = (y->eflags & ~0xFFu) | real;
        }
        list = codelist_join(list, x87_model_push());
        list = on_dest(list, dest, ops.opcode, ops.load, part);
        x87_model_set(e, part, 0);
        uint32_t m = st0;
        list = codelist_join(list, cg_gen_expr(y, &m, 0));
        x87_model_set(y, 0, 0);
        list = codelist_join(list, x87_ensure_at(e, part, 1, false));
        list = codelist_join(list, x87_ensure_at(e, 0, 2, false));
        list = x87_gen_op2(list, 0xD8, inc ? 0xC2 : 0xEA);   // FADD ST,ST(2) / FSUBR ST,ST(2)
        x87_model_pop();
        list = on_dest(list, dest, ops.opcode, ops.store, 0);
        list = x87_fwait(list);
        if (x->op == op_var)
            x->sym->flags &= ~0x100u;
        cg_elem_used(x);
        return codelist_join(list, x87_fix_complex_result(e, pair, wanted));
    }

    bool value_wanted = (*wanted & (cod_alloc_regs | mask_bp | mask_xmm | st0)) != 0;
    uint32_t flags = *wanted & mask_flags;
    if (value_wanted) {
        list = codelist_join(list, x87_model_push());
        list = x87_gen_op2(list, 0xD9, 0xC0);   // FLD ST(0)
        x87_model_set(x, 0, 0);
    }
    if (flags)
        list = x87_test_zero(list, value_wanted ? x : e, false);
    uint32_t m = st0;
    list = codelist_join(list, cg_gen_expr(y, &m, 0));
    x87_model_set(y, 0, 0);
    list = codelist_join(list, x87_ensure_at(value_wanted ? x : e, 0, 1, false));
    if (value_wanted)
        list = codelist_join(list, x87_ensure_at(e, 0, 2, false));
    x87_model_pop();
    list = x87_gen_op2(list, 0xDE, inc ? 0xC1 : 0xE9);   // FADDP / FSUBP ST(1),ST
    x87_model_pop();
    list = on_dest(list, dest, ops.opcode, ops.store, 0);
    list = x87_fwait(list);
    if (x->op == op_var)
        x->sym->flags &= ~0x100u;
    cg_elem_used(x);
    uint32_t have = (value_wanted ? st0 : 0) | flags;
    if (!have) {
        *wanted = 0;
        return list;
    }
    return codelist_join(list, x87_fix_result(e, have, wanted));
}
