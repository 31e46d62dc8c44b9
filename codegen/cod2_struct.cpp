// Structure assignment: the bytes copied with the string moves, unrolled
// for small structures.
#include "codegen/cod1_call_far.h"
#include "codegen/cod2_util.h"
#include "repr/type.h"

using namespace cod2;

namespace {

RegState &rs = cg_reg_state;
const uint32_t SI = 1u << reg_si, DI = 1u << reg_di, CX = 1u << reg_cx;

bool segmented() { return !(settings.target_env & ENV_flat32); }

// The source's address into SI, with its segment into CX when it is not
// the one DS holds (*segment set then).
CodeItem *source_address(ExprNode *e, bool *segment)
{
    *segment = false;
    // Holds the code that copies CS or SS to CX. It is joined after the address code, whichever is
    // generated first.
    CodeItem *seg = nullptr;
    auto segment_reg = [&](unsigned sreg) {
        // MOV CX, CS or MOV CX, SS.
        seg = codelist_join(cg_regs_clobbered(CX), cod_gen_reg_reg(nullptr, 0x8C, sreg, reg_cx));
        *segment = true;
    };
    // For an indirection the address is the pointer operand, so e->left is generated and the
    // indirection itself loads nothing; it is just marked as used.
    if (e->op == op_ind) {
        uint32_t pt = tybasic(e->left->eflags);
        uint32_t m = SI;
        if (pt == ty_ss_ptr && (settings.flags1 & 0x800) && segmented())
            segment_reg(2);
        else if (pt == ty_cs_ptr && segmented())
            segment_reg(1);
        else if (pt >= ty_far16_ptr && pt <= ty_handle_ptr) {
            m |= CX;   // the pointer's segment comes with it
            *segment = true;
        }
        uint32_t want = m;
        CodeItem *list = cg_gen_expr(e->left, &m, 0);
        // MOVS has fixed registers, so an address that ends up anywhere but in the requested ones
        // cannot be used.
        if (m != want)
            cod2_assert(COD2_IE_not_built);
        cg_elem_used(e);
        return codelist_join(list, seg);
    }
    if (e->op == op_var) {
        uint32_t m = SI;
        if ((e->eflags & mTYfar) && segmented()) {
            m |= CX;
            *segment = true;
        }
        CodeItem *list = cod_gen_symbol_address(e, &m);
        // A near symbol can still lie in CS (1) or SS (2), and then DS has to be switched for the
        // copy as well.
        if (!*segment && segmented()) {
            int sreg = cod_symbol_segment_reg(e);
            if (sreg == 1 || (sreg == 2 && (settings.flags1 & 0x800)))
                segment_reg((unsigned)sreg);
        }
        cg_elem_used(e);
        return codelist_join(list, seg);
    }
    // Other expressions yield the address as their value. In segmented models SI and CX are both
    // asked for, and CX in the returned mask means that a segment came along.
    uint32_t m = segmented() ? SI | CX : SI;
    CodeItem *list = cg_gen_expr(e, &m, 0);
    *segment = (m & CX) != 0;
    return list;
}

// The destination's address into DI, with ES in the segmented models.
CodeItem *destination_address(ExprNode *e, uint32_t keep)
{
    if (e->op == op_var) {
        uint32_t m = segmented() ? DI | mask_es : DI;
        CodeItem *list = cod_gen_symbol_address(e, &m);
        cg_elem_used(e);
        return list;
    }
    if (e->op == op_ind) {
        ExprNode *d = e->left;
        CodeItem *list;
        // A pointer wider than a word carries its own segment, for example 4 bytes with 2-byte
        // words, so ES and DI are loaded together. A near pointer gives DI alone, and ES is then
        // set from the pointer's type.
        if (e_sz(d) > (unsigned)cod_word_size() && segmented()) {
            list = cod_gen_far_ptr_es(d, reg_di, keep);
        } else {
            uint32_t m = DI;
            list = cg_gen_expr_keep(d, &m, keep, 0);
            if (segmented())
                list = codelist_join(list, cod_gen_es_for_ptr(d->eflags));
        }
        cg_elem_used(e);
        return list;
    }
    if (segmented())
        return cod_gen_far_ptr_es(e, reg_di, keep);
    uint32_t m = DI;
    return cg_gen_expr_keep(e, &m, keep, 0);
}

}  // namespace

// Source address, destination address and moves are generated in this order, and SI (with CX if it
// holds a segment) is kept while DI is loaded. With 4-byte words, 10 bytes become two MOVSD and
// two MOVSB; 30 bytes become CX = 7, REP MOVSD and two MOVSB.
CodeItem *cod_gen_struct_assign(ExprNode *e, uint32_t *wanted)
{
    ExprNode *dst = e->left, *src = e->right;
    int ws = cod_word_size();
    // The size falls back from the assignment's type to the destination's; with neither it is 0
    // and no move is emitted.
    unsigned n = e->type ? typenode_size(e->type) : (dst->type ? typenode_size(dst->type) : 0);
    // Takes leading comma operands off src, which is updated through the pointer; their code goes
    // first in the final list.
    CodeItem *prefix = cg_gen_comma_prefix(&src);
    bool seg;
    CodeItem *scode = source_address(src, &seg);
    CodeItem *dcode = destination_address(dst, SI | (seg ? CX : 0));
    CodeItem *copy = cg_regs_clobbered(SI | DI);
    // PUSH DS, then MOV DS, CX. This must come before the count is loaded, because CX still holds
    // the source segment here.
    if (seg) {
        if (!segmented())
            cod2_assert(COD2_IE_struct_ds);
        copy = cgen_append_op(copy, 0x1E);
        copy = cod_gen_reg_reg(copy, 0x8E, 3, reg_cx);
    }
    // The longest unrolled copy is 12 bytes for 2-byte words, 28 for 4-byte words and 48 for
    // 8-byte words.
    unsigned limit = ws == 4 ? 7 * ws : 6 * ws;
    uint8_t rex = cod_model64() ? REX_W : 0;
    if (n > limit) {
        copy = codelist_join(copy, cg_regs_clobbered_keep_consts(CX));
        copy = cod_load_const_reg(copy, reg_cx, n / (unsigned)ws, 0);
        copy = cgen_append_op(copy, 0xF3);
        CodeItem *rep = cgen_append_op(nullptr, 0xA5);
        rep->rex |= rex;
        copy = codelist_join(copy, rep);
        // REP counts CX down to zero, so later code may rely on that value.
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
        // The moves have advanced DI by exactly n bytes, so subtracting n gives back the
        // destination's start, which is the value of the assignment.
        CodeItem *sub = op_reg_imm(nullptr, 0x81, 5, reg_di, n);
        sub->rex |= rex;
        list = codelist_join(list, sub);
        // ES:DI when a far result is wanted.
        uint32_t from = segmented() && (*wanted & (CX | bit(reg_dx) | mask_es)) ? DI | mask_es : DI;
        list = codelist_join(list, cod_move_result(e, from, wanted));
    }
    return list;
}
