// Register arguments of calls beyond single scalars: structures by their
// eight-byte parts, the complex float of the 8-byte-slot model, and the
// registers of earlier arguments that later code overwrote.
#include "codegen/cod1_call_regs.h"

#include "codegen/cgcod.h"
#include "codegen/cgcod_frame.h"
#include "codegen/cgreg.h"
#include "codegen/cgxmm.h"
#include "codegen/cod1.h"
#include "codegen/cod3.h"
#include "iasm/cgen.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/type.h"
#include "repr/el.h"
#include "repr/type.h"

namespace {

bool slot_model() { return cod_model64() && (settings.target_env & 0x4000); }

bool is_xmm(unsigned r) { return r >= 16 && r < 24; }

// The load of one part of `size` bytes into r from the operand in c: MOVZX
// for one and two bytes, MOV of a doubleword or (REX.W) a quadword, or the
// XMM load of a float or a double.
void set_part_load(CodeItem *c, unsigned r, unsigned size)
{
    c->flags &= ~ci_opsize;
    c->rex &= (uint8_t)~(REX_W | REX_R);
    unsigned field = r;
    if (is_xmm(r)) {
        if (size != 4 && size != 8)
            cod1_assert(COD1_struct_arg);
        c->opcode = xmm_load_opcode(size == 4 ? ty_float : ty_double);
        field = r - 16;
    } else if (size == 1) {
        c->opcode = 0x0FB6;
    } else if (size == 2) {
        c->opcode = 0x0FB7;
    } else if (size == 4 || size == 8) {
        c->opcode = 0x8B;
        if (size == 8)
            c->rex |= REX_W;
    } else {
        cod1_assert(COD1_struct_arg);
    }
    c->modrm = (uint8_t)((c->modrm & 0xC7) | (field & 7) << 3);
    if (field & 8)
        c->rex |= REX_R;
}

}  // namespace

TypeNode *cod_arg_struct_type(const ExprNode *e)
{
    TypeNode *t = e->op == op_unary142 && e->left ? e->left->type : e->type;
    if (!t && e->op == op_unary142)
        t = e->type;
    return t && tybasic(t->ty) == ty_struct ? t : nullptr;
}

unsigned cod_struct_part_code(const TypeNode *t, int k)
{
    if (!t || tybasic(t->ty) != ty_struct || !t->tag || !t->tag->sinfo)
        return 0;
    const TypeNode *p = t->tag->sinfo->part_types[k ? 1 : 0];
    return p ? tybasic(p->ty) : 0;
}

uint32_t cod_spilled_mask(const std::vector<SpilledReg> &spilled)
{
    uint32_t m = 0;
    for (const SpilledReg &s : spilled)
        m |= 1u << s.reg;
    return m;
}

CodeItem *cod_spill_arg_regs(uint32_t regs, std::vector<SpilledReg> &spilled)
{
    CodeItem *list = nullptr;
    for (unsigned r = 0; r < 32; r++) {
        if (!(regs & 1u << r))
            continue;
        if (r > 23)
            cod1_assert(COD1_call_form);
        int32_t slot = 0;
        list = cod_gen_xmm_spill(&cg_layout.regsave, &slot, r, list);
        spilled.push_back({r, slot});
    }
    return list;
}

CodeItem *cod_gen_struct_reg_arg(ExprNode *e, unsigned r1, unsigned r2, uint32_t kept)
{
    TypeNode *t = cod_arg_struct_type(e);
    if (!t)
        cod1_assert(COD1_struct_arg);
    CodeItem *list = nullptr;
    ExprNode *mem = e;
    if (e->op == op_unary142) {
        list = cg_gen_comma_prefix(&e->left);
        mem = e->left;
    }
    // The parts are read from memory: a structure held in registers as a
    // common subexpression has no form here.
    if ((mem->op != op_var && mem->op != op_ind) || (mem->count && mem->count != mem->pending))
        cod1_assert(COD1_struct_arg);
    unsigned size = typenode_size(t);
    unsigned regs[2] = {r1, r2};
    unsigned widths[2] = {size, 0};
    if (!slot_model()) {
        // Each part by the width of its recorded type.
        for (int k = 0; k < 2; k++) {
            unsigned code = cod_struct_part_code(t, k);
            widths[k] = regs[k] == no_reg ? 0 : code ? (unsigned)ty_size_table[code] : 0;
        }
        // The parts must cover the structure: none of it may be left out.
        unsigned covered = r2 == no_reg ? widths[0] : 8 + widths[1];
        if (widths[0] == 0 || widths[0] > 8 || widths[1] > 8 || (r2 != no_reg && widths[0] != 8) || covered < size)
            cod1_assert(COD1_struct_arg);
    }
    uint32_t targets = 1u << r1 | (r2 != no_reg ? 1u << r2 : 0);
    // The address is formed in none of the target registers, so that the
    // second load still finds it after the first.
    CodeItem c{};
    CodeItem *addr = cod_gen_ea_instr(mem, &c, 0x8B, 0, 0, kept | targets, 0);
    // The instruction the addressing appended is dropped; its copy in c
    // gives each load.
    CodeItem *last = cgen_code_last(addr);
    if (last)
        last->opcode = op_nop;
    list = codelist_join(list, addr);
    list = codelist_join(list, cg_regs_clobbered(targets));
    set_part_load(&c, r1, widths[0]);
    list = cgen_append_copy(list, &c);
    if (r2 != no_reg) {
        cod_ea_add_offset(&c, 8);
        set_part_load(&c, r2, widths[1]);
        list = cgen_append_copy(list, &c);
    }
    cg_elem_used(mem);
    cg_elem_used(e);
    return list;
}

CodeItem *cod_gen_cfloat_reg_arg(ExprNode *e, unsigned r, uint32_t kept, std::vector<SpilledReg> &spilled)
{
    CodeItem *list = nullptr;
    if ((e->op == op_var || e->op == op_ind) && !e->count) {
        // Both halves at once from memory.
        CodeItem c{};
        list = cod_gen_ea_instr(e, &c, 0x8B, r, 0, kept, 1u << r);
        cgen_code_orrex(cgen_code_last(list), REX_W);
        return list;
    }
    // Computed into XMM0 and XMM1 (earlier arguments there stored first),
    // interleaved so that the low quadword of XMM0 holds both halves, and
    // moved over with MOVQ.
    uint32_t pair = 1u << 16 | 1u << 17;
    list = cod_spill_arg_regs(kept & pair, spilled);
    uint32_t m = pair;
    list = codelist_join(list, cg_gen_expr_keep(e, &m, kept & ~pair, 1));
    if (m != pair)
        cod1_assert(COD1_call_form);
    list = codelist_join(list, cg_regs_clobbered(pair | 1u << r));
    list = cgen_append_op_ea(list, 0x0F14, 0xC0u | 0 << 3 | 1);   // UNPCKLPS XMM0, XMM1
    CodeItem *movq = cgen_append_op_ea(nullptr, 0x660F7E, 0xC0u | 0 << 3 | (r & 7));
    cgen_code_orrex(movq, (uint8_t)(REX_W | (r & 8 ? REX_B : 0)));
    return codelist_join(list, movq);
}
