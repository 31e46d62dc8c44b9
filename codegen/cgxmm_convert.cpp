// The SSE conversions between the floating types and the integers.
#include "codegen/cgxmm_internal.h"

#include "codegen/cg87.h"
#include "codegen/cod1.h"

using namespace cgxmm;

namespace {

constexpr uint32_t CVTTSD2SI = 0xF20F2C, CVTTSS2SI = 0xF30F2C, CVTSI2SD = 0xF20F2A, CVTSI2SS = 0xF30F2A,
                   CVTSD2SS = 0xF20F5A, CVTSS2SD = 0xF30F5A;

// The instruction of one conversion and where its operands are.
struct Form {
    uint32_t opcode;
    ExprNode *source;   // the node evaluated as the instruction's source
    bool source_xmm;    // the source is in an XMM register, else a general one
    bool result_xmm;    // the result goes to an XMM register
    bool rex_w;
    bool zero_extend;   // the source is zero-extended from 32 bits first
};

// An operand conversion that the instruction can take over: the node is
// skipped and its own operand converted. A shared node is evaluated as
// it is, since its other users need its value.
bool absorbed(const ExprNode *e, unsigned op) { return e->op == op && e->count == 0; }

Form form_of(ExprNode *e)
{
    ExprNode *s = e->left;
    bool m64 = cod_model64();
    switch (e->op) {
    case op_d2l:
    case op_d2ul:
        if (absorbed(s, op_f2d))
            return {CVTTSS2SI, s->left, true, false, e->op == op_d2ul && m64, false};
        return {CVTTSD2SI, s, true, false, e->op == op_d2ul && m64, false};
    case op_d2ll:
        if (absorbed(s, op_f2d))
            return {CVTTSS2SI, s->left, true, false, true, false};
        return {CVTTSD2SI, s, true, false, true, false};
    case op_l2d:
        return {CVTSI2SD, s, false, true, false, false};
    case op_ul2d:
        return {CVTSI2SD, s, false, true, true, true};
    case op_ll2d:
        return {CVTSI2SD, s, false, true, true, false};
    case op_d2f:
        if (absorbed(s, op_l2d))
            return {CVTSI2SS, s->left, false, true, false, false};
        if (m64 && absorbed(s, op_ll2d))
            return {CVTSI2SS, s->left, false, true, true, false};
        if (m64 && absorbed(s, op_ul2d))
            return {CVTSI2SS, s->left, false, true, true, true};
        return {CVTSD2SS, s, true, true, false, false};
    case op_f2d:
        return {CVTSS2SD, s, true, true, false, false};
    default:
        cgxmm_assert(CGXMM_IE_convert_op);
    }
}

}  // namespace

CodeItem *xmm_gen_convert(ExprNode *e, uint32_t *wanted)
{
    if (e->op == op_d2ll && absorbed(e->left, op_ld2d))
        return x87_gen_to_int_stack(e, wanted);
    Form f = form_of(e);
    // The conversion nodes passed over are used up here.
    for (ExprNode *n = e->left; n != f.source; n = n->left)
        cg_elem_used(n);

    uint32_t sw = f.source_xmm ? mask_xmm : cod_alloc_regs;
    CodeItem *list = cg_gen_expr(f.source, &sw, 0);
    unsigned S = cg_lowest_reg(sw & (f.source_xmm ? mask_xmm : cod_alloc_regs));
    if (f.zero_extend) {
        if (!cod_model64())
            cgxmm_assert(CGXMM_IE_zero_extend_model);
        list = codelist_join(list, cg_regs_clobbered(bit(S)));
        list = cod_gen_reg_reg(list, 0x89, S, S);
        cgen_code_last(list)->flags |= ci_volatile;   // kept: it clears the upper half
    }

    uint32_t dw;
    uint32_t result_ty;
    if (f.result_xmm) {
        dw = xmm_part(*wanted);
        result_ty = ty_of(e);
    } else {
        if (!f.source_xmm)
            cgxmm_assert(CGXMM_IE_convert_source);
        dw = *wanted & cod_alloc_regs;
        if (!dw)
            dw = cod_alloc_regs;
        result_ty = f.rex_w ? ty_llong : ty_int;
    }
    unsigned D;
    list = codelist_join(list, cg_alloc_regs(&dw, &D, result_ty));
    list = xmm_reg_reg(list, f.opcode, D, S);
    if (f.rex_w) {
        if (!cod_model64())
            cgxmm_assert(CGXMM_IE_rex_w_model);
        cgen_code_last(list)->rex |= REX_W;
    }
    return codelist_join(list, cod_move_result(e, bit(D), wanted));
}
