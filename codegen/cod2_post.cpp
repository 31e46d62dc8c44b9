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

// A floating post-increment or post-decrement without x87 code: the old
// value is loaded into general registers and pushed, the run-time add or
// subtract helper makes the new value, which is stored back, and the old
// value comes back from the stack.
CodeItem *float_postincdec(ExprNode *e, uint32_t *wanted)
{
    ExprNode *e1 = e->left, *e2 = e->right;
    unsigned sz = ty_sz(e1->eflags);
    if (sz > 8)
        cod2_assert(COD2_IE_post_float_wide);
    bool dbl = sz == 8;
    bool m16 = cod_model16();
    bool inc = e->op == op_postinc;
    // The word loads and stores take the float or the double form by size.
    uint32_t word_type = dbl ? ty_double : ty_float;

    CodeItem cs{};
    CodeItem *addr = cod_build_operand_ea(&cs, e1, cod_quad_regs);
    cg_elem_used(e1);
    uint32_t used = cod_ea_regs_used(&cs);
    if ((cs.flags & ci_seg_mask) == ci_seg_es)
        used |= mask_es;
    cs.opcode = 0x8B;
    CodeItem *load = cod_gen_word_ops(&cs, word_type);
    cgcod.frame_needs_bp = 1;

    // The first copy keeps the old value; in the 16-bit model a double is
    // pushed twice, the second copy being the helper's stack operand.
    static const unsigned push_d32[] = {reg_dx, reg_ax};
    static const unsigned push_f32[] = {reg_ax};
    static const unsigned push_d16[] = {reg_ax, reg_bx, reg_cx, reg_dx, reg_ax, reg_bx, reg_cx, reg_dx};
    static const unsigned push_f16[] = {reg_dx, reg_ax};
    const unsigned *pushes = dbl ? (m16 ? push_d16 : push_d32) : (m16 ? push_f16 : push_f32);
    unsigned npush = dbl ? (m16 ? 8 : 2) : (m16 ? 2 : 1);
    for (unsigned i = 0; i < npush; i++)
        load = cod_gen_push_reg(load, pushes[i]);
    int32_t pushed = dbl ? (m16 ? 16 : 8) : 4;
    cgcod.pushed_bytes += pushed;
    load = cgen_append_special_value(load, pushed);

    // The increment goes into the helper's second operand; the registers
    // that still hold its first operand are kept as well.
    const uint32_t ax = bit(reg_ax), bx = bit(reg_bx), cx = bit(reg_cx), dx = bit(reg_dx);
    uint32_t value_regs, keep = used;
    if (dbl && !m16) {
        value_regs = cx | bx;
        keep |= ax | dx;
    } else if (dbl) {
        value_regs = ax | bx | cx | dx;
    } else {
        value_regs = cod_long2_regs;
        keep |= cod_long_regs;
    }
    cgcod.stack_clean++;
    CodeItem *value = cg_gen_expr_keep(e2, &value_regs, keep, 0);
    cgcod.stack_clean--;

    // The helpers: "_DADD@" 13, "_DSUB@" 14, the float forms 9 further on.
    unsigned helper = (inc ? 13 : 14) + (dbl ? 0 : 9);
    uint32_t m = dbl ? cod_quad_regs : cod_long_regs;
    CodeItem *call = cod_gen_helper_call(e, helper, &m, used);
    cs.opcode = 0x89;
    CodeItem *store = cod_gen_word_ops(&cs, word_type);

    uint32_t result;
    CodeItem *pops = nullptr;
    if (dbl && *wanted == mask_stack) {
        // The pushed old value stays and is the result.
        result = mask_stack;
    } else {
        static const unsigned pop_d32[] = {reg_ax, reg_dx};
        static const unsigned pop_f32[] = {reg_ax};
        static const unsigned pop_d16[] = {reg_dx, reg_cx, reg_bx, reg_ax};
        static const unsigned pop_f16[] = {reg_ax, reg_dx};
        const unsigned *regs = dbl ? (m16 ? pop_d16 : pop_d32) : (m16 ? pop_f16 : pop_f32);
        unsigned npop = dbl ? (m16 ? 4 : 2) : (m16 ? 2 : 1);
        for (unsigned i = 0; i < npop; i++)
            pops = cod_gen_pop_reg(pops, regs[i]);
        int32_t popped = dbl ? 8 : 4;
        cgcod.pushed_bytes -= popped;
        pops = cgen_append_special_value(pops, -popped);
        result = dbl ? cod_quad_regs : cod_long_regs;
        rs.const_valid &= ~result;
    }
    CodeItem *list = codelist_join6(addr, load, value, call, store, pops);
    return codelist_join(list, cod_move_result(e, result, wanted));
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
        return float_postincdec(e, wanted);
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
