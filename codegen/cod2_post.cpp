// Post-increment and post-decrement: the old value loaded into registers
// (or only tested) before the lvalue is changed in place.
#include "codegen/cg87.h"
#include "codegen/cod2_util.h"
#include "codegen/cod4.h"

using namespace cod2;

namespace {

RegState &rs = cg_reg_state;

CodeItem *copy_ea(const CodeItem &tmpl, uint32_t opcode, unsigned reg, int32_t offset)
{
    CodeItem t = tmpl;
    t.next = nullptr;
    t.opcode = opcode;
    t.modrm = (uint8_t)((t.modrm & 0xC7) | (reg & 7) << 3);
    t.rex &= ~REX_R;
    if (reg & 8)
        t.rex |= REX_R;
    ea_offset(&t, offset);
    return cgen_append_copy(nullptr, &t);
}

// The add or subtract of `c` on the operand of `tmpl`: INC or DEC for 1
// and -1, else the group-1 immediate form.
CodeItem *update(const CodeItem &tmpl, bool inc, int64_t c, bool byte, int32_t offset)
{
    if (c == 1 || c == -1) {
        bool up = inc == (c == 1);
        return copy_ea(tmpl, byte ? 0xFE : 0xFF, up ? 0 : 1, offset);
    }
    CodeItem *u = copy_ea(tmpl, byte ? 0x80 : 0x81, inc ? 0 : 5, offset);
    u->kind2 = kind_const;
    u->opnd2.value = c;
    return u;
}

}  // namespace

CodeItem *cod_gen_postincdec(ExprNode *e, uint32_t *wanted)
{
    if (*wanted == 0)
        return cod_gen_opassign(e, wanted);
    ExprNode *e1 = e->left, *e2 = e->right;
    uint32_t ty = e1->eflags;
    bool inc = e->op == op_postinc;
    if (ty_is_float(ty)) {
        if (settings.inline8087)
            return x87_gen_post_incdec(e, wanted);
        cod2_assert(COD2_IE_not_built);   // the floating helpers
    }
    if (e2->op != op_const)
        cod2_assert(COD2_IE_post_not_const);
    int ws = cod_word_size();
    unsigned sz = ty_sz(ty);
    bool byte = sz == 1;
    int64_t c = (int32_t)const_val(e2);
    CodeItem cs{};
    CodeItem *list = cod_build_operand_ea(&cs, e1, 0);
    cg_elem_used(e1);
    uint32_t used = cod_ea_regs_used(&cs);
    bool in_reg = (cs.modrm >> 6) == 3;
    uint8_t rex = cod_model64() && sz == 8 ? REX_W : 0;

    if ((int)sz <= ws && *wanted == mask_flags && in_reg) {
        unsigned r = (cs.modrm & 7) | (cs.rex & REX_B ? 8 : 0);
        if (!cod_model16() || r == reg_bx || r == reg_bp || r == reg_si || r == reg_di) {
            CodeItem *t = cod_gen_reg_reg(nullptr, byte ? 0x84 : 0x85, r, r);
            t->flags |= ci_flags_used;
            CodeItem *clob = cg_regs_clobbered(bit(r));
            CodeItem l{};
            l.opcode = 0x8D;
            l.modrm = (uint8_t)((r & 7) << 3);
            cod_set_ea_base_index(&l, (int)r, -1, 1, (int32_t)(inc ? c : -c));
            if (r & 8)
                l.rex |= REX_R;
            l.rex |= rex;
            cg_elem_used(e2);
            return codelist_join4(list, t, clob, cgen_append_copy(nullptr, &l));
        }
    }
    if ((int)sz <= ws) {
        uint32_t allowed = (byte ? cod_byte_regs : cod_alloc_regs) & ~used;
        uint32_t cand = *wanted & allowed;
        if (!cand)
            cand = allowed;
        unsigned r;
        CodeItem *alloc = cg_alloc_regs(&cand, &r, byte ? ty_char : ty_int);
        CodeItem *ld = copy_ea(cs, byte ? 0x8A : 0x8B, r, 0);
        if (byte)
            byte_rex(ld, r);
        CodeItem *clob = in_reg ? cg_regs_clobbered(bit((cs.modrm & 7) | (cs.rex & REX_B ? 8 : 0))) : nullptr;
        CodeItem *ops;
        if (!in_reg && cpu() >= 5 && fast()) {
            // The change on the register copy, stored, and undone.
            CodeItem reg{};
            reg.modrm = (uint8_t)(0xC0 | (r & 7));
            reg.rex = (uint8_t)((r & 8 ? REX_B : 0) | rex);
            reg.flags = cs.flags & ci_opsize;
            ops = update(reg, inc, c, byte, 0);
            if (byte)
                byte_rex(ops, r);
            CodeItem *st = copy_ea(cs, byte ? 0x88 : 0x89, r, 0);
            if (byte)
                byte_rex(st, r);
            CodeItem *undo = update(reg, !inc, c, byte, 0);
            if (byte)
                byte_rex(undo, r);
            if (*wanted & mask_flags) {
                *wanted &= ~mask_flags;
                undo->flags |= ci_flags_used;
            }
            ops = codelist_join3(ops, st, undo);
        } else {
            ops = update(cs, inc, c, byte, 0);
        }
        cg_elem_used(e2);
        rs.const_valid &= ~cand;
        list = codelist_join4(list, alloc, codelist_join(ld, clob), ops);
        return codelist_join(list, cod_move_result(e, cand, wanted));
    }
    if ((int)sz != 2 * ws)
        cod2_assert(ty_farptr(ty) ? COD2_IE_not_built : COD2_IE_post_size);
    uint32_t cand = *wanted & cod_alloc_regs & ~used;
    if (!(cand & 0xC9))
        cand |= 0xC9 & cod_alloc_regs & ~used;
    if (!(cand & high_regs()))
        cand |= high_regs() & cod_alloc_regs & ~used;
    if (!(cand & 0xC9) || !(cand & high_regs()))
        cod2_assert(COD2_IE_post_pair);
    unsigned hi;
    CodeItem *alloc = cg_alloc_regs(&cand, &hi, ty);
    hi = pair_high(cand);
    unsigned lo = pair_low(cand);
    int64_t c64 = const_val(e2);
    int32_t h = (int32_t)(c64 >> (8 * ws));
    if (ws == 2)
        h = (int16_t)(c64 >> 16);
    CodeItem *ops = copy_ea(cs, 0x8B, lo, 0);
    ops = codelist_join(ops, copy_ea(cs, 0x8B, hi, ws));
    CodeItem *a = copy_ea(cs, 0x81, inc ? 0 : 5, 0);
    a->kind2 = kind_const;
    a->opnd2.value = (int32_t)c64;
    a->flags |= ci_flags_used;
    CodeItem *b = copy_ea(cs, 0x81, inc ? 2 : 3, ws);
    b->kind2 = kind_const;
    b->opnd2.value = h;
    ops = codelist_join3(ops, a, b);
    cg_elem_used(e2);
    rs.const_valid &= ~cand;
    list = codelist_join3(list, alloc, ops);
    return codelist_join(list, cod_move_result(e, cand, wanted));
}
