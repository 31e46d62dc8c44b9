// The exception list and its markers, halt, the operators kept for their
// side effects, the pointer touch, and the entry of operators that never
// reach a generator.
#include "codegen/cod2_util.h"

using namespace cod2;

namespace {

// The record is built on the stack and passed by address, so the list must hold the copy made by
// cgen_append_copy and not t itself.
CodeItem *marker(uint32_t opcode, unsigned kind, ExprNode *e)
{
    CodeItem t{};
    t.opcode = opcode;
    t.kind1 = (uint8_t)kind;
    t.opnd1.expr = e;
    return cgen_append_copy(nullptr, &t);
}

// The bits are ORed in, so further constructor or destructor markers leave the result unchanged.
void note_eh_usage()
{
    cgcod.eh_usage |= 0x20;
    if (settings.target_env == ENV_mn)
        cgcod.eh_usage |= 0x08;
}

}  // namespace

CodeItem *cod_gen_eh_list(ExprNode *e, uint32_t *wanted)
{
    ExprNode *l = e->left, *r = e->right;
    switch (l->op) {
    case op_dtor_mark: {
        CodeItem *rcode = cg_gen_expr(r, wanted, 0);
        // The mark runs after the value and yields none. It gets a mask of its own so that this
        // call cannot alter *wanted, which describes where the value went.
        uint32_t none = 0;
        return codelist_join(rcode, cg_gen_expr(l, &none, 0));
    }
    case op_info:
        return cod_gen_comma(e, wanted);
    case op_leaf156: {
        CodeItem *begin = marker(ps_begin4, kind_none, nullptr);
        CodeItem *rcode = cg_gen_expr(r, wanted, 0);
        // The leaf gets no code of its own, only the two markers around the right operand, so its
        // use is counted here.
        cg_elem_used(l);
        return codelist_join3(begin, rcode, marker(ps_end5, kind_none, nullptr));
    }
    default:
        cod2_assert(COD2_IE_eh_list);
    }
}

CodeItem *cod_gen_eh_ctor(ExprNode *e, uint32_t *wanted)
{
    if (*wanted)
        cod2_assert(COD2_IE_ctor_value);
    note_eh_usage();
    return marker(ps_ctor, kind_ctor, e);
}

CodeItem *cod_gen_eh_dtor(ExprNode *e, uint32_t *wanted)
{
    if (*wanted)
        cod2_assert(COD2_IE_dtor_value);
    note_eh_usage();
    return marker(ps_dtor, kind_dtor, e);
}

CodeItem *cod_gen_halt(ExprNode *, uint32_t *wanted)
{
    if (*wanted)
        cod2_assert(COD2_IE_halt_value);
    return cgen_append_op(nullptr, 0xF4);
}

CodeItem *cod_gen_effects_only(ExprNode *e, uint32_t *wanted)
{
    if (*wanted)
        cod2_assert(COD2_IE_effects_value);
    uint32_t none = 0;
    return cg_gen_expr(e->left, &none, 0);
}

CodeItem *cod_gen_ptr_touch(ExprNode *e, uint32_t *wanted)
{
    if (cod_model16())
        cod2_assert(COD2_IE_touch_model16);
    uint32_t m = *wanted;
    if (!(m & cod_alloc_regs))
        m |= cod_alloc_regs;
    CodeItem *list = cg_gen_expr(e->left, &m, 0);
    m &= ~mask_flags;
    // The scratch register comes from those the pointer does not occupy; loading into the
    // pointer's register would destroy the result that cod_move_result delivers at the end.
    uint32_t sm = cod_alloc_regs & ~m;
    unsigned s;
    list = codelist_join(list, cg_alloc_regs(&sm, &s, ty_int));
    unsigned b = cg_lowest_reg(m & (cod_alloc_regs | mask_bp));
    // MOV s, [b+0]. The loaded value is not used again; what counts is the memory access.
    uint32_t ea = cod_modrm_byte(2, s, b);
    CodeItem *mov = cgen_append_op_ea_fl(nullptr, 0x8B, ea, kind_const, 0);
    if (cod_model64())
        mov->rex |= REX_W;
    list = codelist_join(list, mov);
    return codelist_join(list, cod_move_result(e, m, wanted));
}

CodeItem *cod_gen_unexpected_op(ExprNode *, uint32_t *)
{
    cod2_assert(COD2_IE_unexpected_op);
}

int cod_stub_zero(ExprNode *)
{
    return 0;
}
