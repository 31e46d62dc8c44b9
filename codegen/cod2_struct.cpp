// Structure assignment: the bytes copied with the string moves, unrolled
// for small structures.
#include "codegen/cod2_util.h"
#include "repr/type.h"

using namespace cod2;

namespace {

RegState &rs = cg_reg_state;
const uint32_t SI = 1u << reg_si, DI = 1u << reg_di, CX = 1u << reg_cx;

bool segmented() { return !(settings.target_env & ENV_flat32); }

// The address of a struct operand into `reg`.
CodeItem *address_into(ExprNode *e, unsigned reg, uint32_t keep, bool *segment)
{
    *segment = false;
    if (e->op == op_ind) {
        uint32_t pt = tybasic(e->left->eflags);
        CodeItem *seg = nullptr;
        if (pt == ty_ss_ptr && (settings.flags1 & 0x800) && segmented()) {
            seg = codelist_join(cg_regs_clobbered(CX), cod_gen_reg_reg(nullptr, 0x8C, 2, reg_cx));
            *segment = true;
        } else if (pt == ty_cs_ptr && segmented()) {
            seg = codelist_join(cg_regs_clobbered(CX), cod_gen_reg_reg(nullptr, 0x8C, 1, reg_cx));
            *segment = true;
        } else if (pt >= ty_far16_ptr && pt <= ty_handle_ptr) {
            cod2_assert(COD2_IE_not_built);   // far sources: the segmented models
        }
        uint32_t m = bit(reg);
        CodeItem *list = cg_gen_expr_keep(e->left, &m, keep, 0);
        cg_elem_used(e);
        return codelist_join(list, seg);
    }
    if (e->op == op_var) {
        if (e->eflags & mTYfar)
            cod2_assert(COD2_IE_not_built);
        uint32_t m = bit(reg);
        CodeItem *list = cod_gen_symbol_address(e, &m);
        cg_elem_used(e);
        return list;
    }
    uint32_t m = bit(reg);
    return cg_gen_expr_keep(e, &m, keep, 0);
}

}  // namespace

CodeItem *cod_gen_struct_assign(ExprNode *e, uint32_t *wanted)
{
    ExprNode *dst = e->left, *src = e->right;
    int ws = cod_word_size();
    unsigned n = e->type ? typenode_size(e->type) : (dst->type ? typenode_size(dst->type) : 0);
    CodeItem *prefix = cg_gen_comma_prefix(&src);
    bool seg;
    CodeItem *scode = address_into(src, reg_si, 0, &seg);
    bool dseg;
    CodeItem *dcode = address_into(dst, reg_di, SI | (seg ? CX : 0), &dseg);
    CodeItem *copy = cg_regs_clobbered(SI | DI);
    if (seg) {
        if (!segmented())
            cod2_assert(COD2_IE_struct_ds);
        copy = cgen_append_op(copy, 0x1E);
        copy = cod_gen_reg_reg(copy, 0x8E, 3, reg_cx);
    }
    unsigned limit = ws == 4 ? 7 * ws : 6 * ws;
    uint8_t rex = cod_model64() ? REX_W : 0;
    if (n > limit) {
        copy = codelist_join(copy, cg_regs_clobbered_keep_consts(CX));
        copy = cod_load_const_reg(copy, reg_cx, n / (unsigned)ws, 0);
        copy = cgen_append_op(copy, 0xF3);
        CodeItem *rep = cgen_append_op(nullptr, 0xA5);
        rep->rex |= rex;
        copy = codelist_join(copy, rep);
        rs.const_value[reg_cx] = 0;
        rs.const_valid |= CX;
        for (unsigned i = 0; i < n % (unsigned)ws; i++)
            copy = cgen_append_op(copy, 0xA4);
    } else {
        unsigned left = n;
        for (; left >= (unsigned)ws; left -= (unsigned)ws) {
            CodeItem *mv = cgen_append_op(nullptr, 0xA5);
            mv->rex |= rex;
            if (ws == 2 && !cod_model16())
                mv->flags |= ci_opsize;
            copy = codelist_join(copy, mv);
        }
        for (; left; left--)
            copy = cgen_append_op(copy, 0xA4);
    }
    if (seg)
        copy = cgen_append_op(copy, 0x1F);
    if (*wanted & mask_flags)
        cod2_assert(COD2_IE_struct_flags);
    CodeItem *list = codelist_join4(prefix, scode, dcode, copy);
    if (*wanted) {
        CodeItem *sub = op_reg_imm(nullptr, 0x81, 5, reg_di, n);
        sub->rex |= rex;
        list = codelist_join(list, sub);
        list = codelist_join(list, cod_move_result(e, DI, wanted));
    }
    return list;
}
