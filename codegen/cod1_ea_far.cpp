// Memory operands of the segmented models: a far or huge pointer addresses
// through ES and one of BX, SI, DI (EBX, ESI, EDI in the 32-bit models,
// whose far pointers are a 32-bit offset and a segment word); a symbol in a segment of its own has its
// segment put into ES first; stack- and code-segment pointers take their
// segment override; a sum of two words in the 16-bit model is one of the
// four base/index pairs.
#include "codegen/cod1_ea_far.h"

#include "codegen/cgcod.h"
#include "codegen/cod1.h"
#include "codegen/cod3.h"
#include "iasm/cgen.h"
#include "include/code.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/type.h"
#include "include/tycodes.h"
#include "repr/el.h"

namespace {

constexpr uint32_t index16 = (1u << reg_bx) | (1u << reg_si) | (1u << reg_di);
constexpr uint32_t pair_index16 = (1u << reg_si) | (1u << reg_di);

// MOV ES, r.
CodeItem *move_to_es(CodeItem *list, unsigned r)
{
    CodeItem t{};
    t.opcode = 0x8E;
    t.modrm = (uint8_t)(0xC0 | (r & 7));
    return cgen_append_copy(list, &t);
}

// The memory operand [r + disp] with the record's reg field kept; a zero
// displacement takes the form without one.
void set_indirect(CodeItem *c, unsigned r, int32_t disp)
{
    c->modrm = (uint8_t)((c->modrm & 0x38) | cod_reg_indirect_rm(1u << r));
    c->sib = 0;
    c->kind1 = kind_disp;
    c->opnd1.value = disp;
    if (disp == 0)
        c->modrm &= 0x3F;
}

}  // namespace

bool cod_ea_far_type(uint32_t ty)
{
    unsigned code = tybasic(ty);
    return code == ty_far_ptr || code == ty_huge_ptr;
}

uint32_t cod_ea_pointer_segment(uint32_t ty)
{
    switch (tybasic(ty)) {
    case ty_ss_ptr:
        return (settings.winflags & WFL_w) ? (uint32_t)ci_seg_ss : 0u;
    case ty_cs_ptr:
        return ci_seg_cs;
    default:
        return 0;
    }
}

CodeItem *cod_ea_symbol_segment(CodeItem *c, ExprNode *e, uint32_t keep)
{
    uint32_t m = cod_alloc_regs & ~keep;
    if (!m)
        cod1_assert(COD1_no_index_reg);
    unsigned r;
    CodeItem *list = cg_alloc_regs(&m, &r, ty_int);
    CodeItem t{};
    t.opcode = 0xB8 + (r & 7);
    t.kind2 = kind_extern;
    t.opnd2.s.sym = e->sym;
    t.flags = ci_fix_seg;
    list = cgen_append_copy(list, &t);
    // What ES held goes first: a value kept there is saved before the load.
    list = codelist_join(list, cg_regs_clobbered(mask_es));
    list = move_to_es(list, r);
    c->flags = (c->flags & ~ci_seg_mask) | ci_seg_es | ci_fix_off;
    return list;
}

CodeItem *cod_ea_far_pointer(CodeItem *c, ExprNode *base, uint32_t keep, int32_t disp)
{
    if (keep & mask_es)
        cod1_assert(COD1_far_es_kept);
    uint32_t index = index16 & ~keep;
    if (!index)
        cod1_assert(COD1_no_index_reg);
    RegState &rs = cg_reg_state;
    CodeItem *list;
    unsigned r;
    uint32_t vm;
    unsigned vr;
    bool computed = base->count && base->count != base->pending;
    if (base->op == op_var && !computed && !cg_is_reg_variable(base, &vm, &vr)) {
        // A pointer in memory: LES r, [p] loads offset and segment at once.
        uint32_t m = index;
        list = cg_alloc_regs(&m, &r, ty_near_ptr);
        list = codelist_join(list, cg_regs_clobbered(mask_es));
        CodeItem ld{};
        list = codelist_join(list, cod_gen_ea_instr(base, &ld, 0xC4, r, 0, keep | (1u << r), 0));
        cg_note_value_in_regs(base, (1u << r) | mask_es, false);
        cg_elem_used(base);
    } else {
        uint32_t m = index | mask_es;
        list = cg_gen_expr_keep(base, &m, keep, 0);
        if (!(m & mask_es)) {
            // The value came back in a register pair: its segment word goes
            // to ES.
            uint32_t hi = cod_pair_high(m);
            if (!hi || !(m & ~hi))
                cod1_assert(COD1_address_form);
            list = codelist_join(list, cg_regs_clobbered(mask_es));
            list = move_to_es(list, cg_lowest_reg(hi));
            m &= ~hi;
        }
        uint32_t off = m & ~mask_es & (cod_alloc_regs | mask_bp);
        if (!off)
            cod1_assert(COD1_address_form);
        if (off & index16) {
            r = cg_lowest_reg(off & index16);
        } else {
            uint32_t mi = index;
            list = codelist_join(list, cg_alloc_regs(&mi, &r, ty_near_ptr));
            list = cod_gen_reg_move(list, r, cg_lowest_reg(off));
        }
    }
    rs.used_regs |= mask_es;
    set_indirect(c, r, disp);
    c->flags = (c->flags & ~ci_seg_mask) | ci_seg_es;
    return list;
}

bool cod_ea_pair16_free(uint32_t keep)
{
    return !(keep & (1u << reg_bx)) && (pair_index16 & ~keep);
}

CodeItem *cod_ea_pair16(CodeItem *c, ExprNode *sum, uint32_t keep, int32_t disp)
{
    ExprNode *b = sum->left, *x = sum->right;
    uint32_t m = index16 & ~keep;
    CodeItem *list = cg_gen_expr_keep(b, &m, keep, 0);
    if (!(m & index16))
        cod1_assert(COD1_no_index_reg);
    unsigned rb = cg_lowest_reg(m & index16);
    // BX pairs with SI or DI, SI and DI with BX.
    uint32_t mx = (rb == reg_bx ? pair_index16 : 1u << reg_bx) & ~keep;
    if (!mx)
        cod1_assert(COD1_no_index_reg);
    list = codelist_join(list, cg_gen_expr_keep(x, &mx, keep | (1u << rb), 0));
    unsigned rx = cg_lowest_reg(mx & (cod_alloc_regs | mask_bp));
    cg_elem_used(sum);
    CodeItem t{};
    t.modrm = c->modrm & 0x38;
    cod_set_ea_base_index(&t, (int)rb, (int)rx, 1, disp);
    c->modrm = t.modrm;
    c->sib = 0;
    c->kind1 = kind_disp;
    c->opnd1.value = disp;
    if (disp == 0)
        c->modrm &= 0x3F;   // [BX+SI] and the like need no displacement
    return list;
}

uint32_t cod_ea_far_cse_high_regs(uint32_t keep)
{
    // CX and DX: the registers that cannot address memory in the 16-bit
    // model, so the offset keeps its index register; in the 32-bit models
    // the high-word registers of a register pair.
    uint32_t high = (1u << reg_cx) | (1u << reg_dx);
    return high & cod_alloc_regs & ~keep & ~cg_reg_state.regvar_regs;
}

uint32_t cod_ea_far_cse_segment(const CodeItem *c, uint32_t keep, CodeItem **list, uint32_t *override)
{
    uint32_t m = cod_ea_far_cse_high_regs(keep);
    if (!m)
        cod1_assert(COD1_no_index_reg);
    // The segment register of the operand: its override, else SS for the
    // forms through BP and DS for the others. ES is what the far pointer
    // forms load; a symbol plus an index keeps the symbol's own segment.
    unsigned sreg;
    switch (c->flags & ci_seg_mask) {
    case ci_seg_es: sreg = 0; break;
    case ci_seg_cs: sreg = 1; break;
    case ci_seg_ss: sreg = 2; break;
    case ci_seg_ds: sreg = 3; break;
    case 0: {
        unsigned mod = c->modrm >> 6, rm = c->modrm & 7;
        bool bp;
        if (cod_model16()) {
            bp = rm == 2 || rm == 3 || (rm == 6 && mod != 0);
        } else {
            // The base register decides: EBP (with a displacement) and ESP
            // read through SS.
            unsigned base = rm == 4 ? c->sib & 7 : rm;
            bool rex_b = c->rex & REX_B;
            bp = mod != 3 && !rex_b && (base == reg_sp || (base == reg_bp && mod != 0));
        }
        sreg = bp ? 2 : 3;
        break;
    }
    default:
        cod1_assert(COD1_address_form);
    }
    if (override) {
        static const uint32_t flags[4] = {ci_seg_es, ci_seg_cs, ci_seg_ss, 0};
        *override = flags[sreg];
    }
    unsigned r;
    *list = codelist_join(*list, cg_alloc_regs(&m, &r, ty_int));
    CodeItem t{};
    t.opcode = 0x8C;
    t.modrm = (uint8_t)(0xC0 | sreg << 3 | (r & 7));
    *list = cgen_append_copy(*list, &t);
    return 1u << r;
}
