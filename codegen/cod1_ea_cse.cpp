// A memory operand whose address is a common subexpression: the address
// is put together from its parts for this use, then materialised by LEA
// into a register that the later uses find it in, and the operand goes
// through that register.
#include "codegen/cgcod.h"
#include "codegen/cod1.h"
#include "codegen/cod1_ea_far.h"
#include "codegen/cod3.h"
#include "iasm/cgen.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/tycodes.h"
#include "include/type.h"

namespace {

unsigned expr_size(const ExprNode *e) { return (unsigned)ty_size_table[tybasic(e->eflags)]; }

// Operand kinds addressed from BP (or SP): the symbol lives in the frame.
bool frame_kind(unsigned kind)
{
    switch (kind) {
    case kind_auto: case kind_regvar_frame: case kind_param: case kind_cse: case kind_float_save:
    case kind_reg_save: case kind_x87_temp: case kind_bp_rel: case kind_alloca: case kind_stack_rel:
        return true;
    default:
        return false;
    }
}

// The registers that hold e as a common subexpression.
uint32_t regs_holding(const ExprNode *e)
{
    const RegState &rs = cg_reg_state;
    uint32_t held = 0;
    for (unsigned r = 0; r <= reg_es; r++)
        if ((rs.cse_valid & (1u << r)) && rs.cse_value[r] == e)
            held |= 1u << r;
    return held;
}

}  // namespace

bool cod_cse_address_wanted(ExprNode *addr, uint32_t keep)
{
    // A far or huge address also needs a register for its segment word;
    // without a free one it is computed whole at each use.
    if (!addr->count || addr->pending != addr->count || !cg_cse_keep_in_reg(addr))
        return false;
    if (cod_ea_far_type(addr->eflags))
        return cod_ea_far_cse_high_regs(keep) != 0;
    return (int)expr_size(addr) == cod_word_size();
}

CodeItem *cod_materialise_cse_address(CodeItem *c, ExprNode *addr, uint32_t keep, uint8_t pending)
{
    // Computed whole into a register, the address was noted there by the
    // expression dispatch: the operand already goes through it.
    if (regs_holding(addr))
        return nullptr;
    bool m16 = cod_model16();
    bool far = cod_ea_far_type(addr->eflags);
    if (!far && (int)expr_size(addr) != cod_word_size())
        cod1_assert(COD1_address_form);
    // The offset: BX, SI or DI in the 16-bit model; a far address's offset
    // is the low word of a register pair.
    uint32_t m = (m16 ? 0xC8u : far ? 0xC9u & cod_alloc_regs : cod_alloc_regs) & ~keep;
    if (!m)
        cod1_assert(COD1_no_index_reg);
    unsigned r;
    CodeItem *list = cg_alloc_regs(&m, &r, far ? (uint32_t)ty_int : addr->eflags);

    CodeItem lea = *c;
    lea.next = nullptr;
    lea.opcode = 0x8D;
    lea.flags &= ~(ci_seg_mask | ci_opsize | ci_volatile);
    lea.modrm = (uint8_t)((lea.modrm & 0xC7) | (r & 7) << 3);
    lea.rex = (uint8_t)((lea.rex & ~(REX_R | REX_W)) | (r & 8 ? REX_R : 0) | (cod_model64() ? REX_W : 0));
    lea.kind2 = kind_none;
    list = cgen_append_copy(list, &lea);
    // The segment word beside it, from the segment register the operand
    // reads through: the pair then holds the whole far address.
    uint32_t held = 1u << r, seg = 0;
    if (far)
        held |= cod_ea_far_cse_segment(c, keep | held, &list, &seg);

    // The parts counted this use of the address down; it is counted again
    // once the register is noted, so that the note sees the uses to come.
    addr->pending = pending;
    cg_note_value_in_regs(addr, held, true);
    cg_elem_used(addr);

    bool frame = frame_kind(c->kind1);
    c->sib = 0;
    c->rex &= (uint8_t)~(REX_B | REX_X);
    c->modrm &= 0x38;
    cod_set_reg_indirect(c, 1u << r);
    if ((r & 7) != reg_bp)
        c->modrm &= 0x3F;   // [r] needs no displacement
    c->kind1 = kind_disp;
    c->opnd1.value = 0;
    if (far)
        c->flags = (c->flags & ~ci_seg_mask) | seg;   // [r] still reads the segment the address names
    else if (frame && (settings.winflags & WFL_w))
        c->flags = (c->flags & ~ci_seg_mask) | ci_seg_ss;
    return list;
}
