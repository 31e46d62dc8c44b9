// Multiplication, division and remainder: the group-3 MUL, IMUL, DIV and
// IDIV forms, multiplication by constants with LEA, and division by
// invariant integers through a multiplier.
#include "codegen/cgxmm.h"
#include "codegen/cod2_util.h"

using namespace cod2;

namespace {

RegState &rs = cg_reg_state;
const uint32_t AX = 1u << reg_ax, DX = 1u << reg_dx;

// LEA t, [base + index*scale + 0], or [index*scale + 0] without a base.
CodeItem *lea(CodeItem *list, unsigned t, int base, unsigned index, int scale, uint8_t rex)
{
    CodeItem c{};
    c.opcode = 0x8D;
    c.modrm = (uint8_t)((t & 7) << 3);
    cod_set_ea_base_index(&c, base, (int)index, scale, 0);
    // Mode 00 saves the displacement, but with a base field of 5 it would mean no base at all, so
    // BP and R13 keep the mode that was set for them.
    if (base >= 0 && (base & 7) != reg_bp)
        c.modrm &= 0x3F;   // [b + i*s] needs no displacement
    if (t & 8)
        c.rex |= REX_R;
    c.rex |= rex;
    return cgen_append_copy(list, &c);
}

// `ext` selects the operation in the reg field: 3 is NEG, 4 MUL, 5 IMUL, 6 DIV and 7 IDIV. The
// last four work on AX and DX implicitly, so callers must have claimed those registers; for a byte
// operand the product is in AX alone.
CodeItem *group3_reg(CodeItem *list, unsigned ext, unsigned r, bool byte, uint8_t rex)
{
    CodeItem *c = cgen_append_op_ea(nullptr, byte ? 0xF6 : 0xF7, rm_reg(ext, r));
    c->rex |= rex;
    if (byte)
        byte_rex(c, r);
    return codelist_join(list, c);
}

// Writes dst = src * k and leaves src unchanged when the two differ, which the remainder code
// relies on to keep the quotient.
CodeItem *imul3(CodeItem *list, unsigned dst, unsigned src, int32_t k, uint8_t rex)
{
    CodeItem *c = cgen_append_op_ea_val(nullptr, 0x69, rm_reg(dst, src), k);
    c->rex |= rex;
    return codelist_join(list, c);
}

CodeItem *rr(CodeItem *list, uint32_t opcode, unsigned reg, unsigned rm, uint8_t rex)
{
    list = cod_gen_reg_reg(list, opcode, reg, rm);
    cgen_code_last(list)->rex |= rex;
    return list;
}

// Generates `e` into `allowed`; the register it ends in.
CodeItem *into(ExprNode *e, uint32_t allowed, uint32_t *regs)
{
    uint32_t m = allowed;
    CodeItem *list = cg_gen_expr(e, &m, 0);
    *regs = m & ~mask_flags;
    return list;
}

// Multiplication by a constant through LEA, or IMUL t, r, k.
CodeItem *mul_const(ExprNode *e, uint32_t *wanted, int32_t k, uint8_t rex)
{
    ExprNode *l = e->left;
    uint32_t lm;
    uint32_t cand = *wanted & cod_alloc_regs;
    if (!cand)
        cand = cod_alloc_regs;
    CodeItem *list = into(l, cand, &lm);
    unsigned r = cg_lowest_reg(lm);
    int group = 0;
    unsigned base_scale = 0, post = 0;
    bool add_self = false;
    // Scaled index registers need 386 addressing, so the 16-bit model goes straight to IMUL.
    if (!cod_model16()) {
        switch (k) {
        // Group 1 starts with t = r + r * base_scale, which is 3r, 5r or 9r, and then may double
        // or scale it. For k = 10 the scale is 10 / 2 - 1 = 4, giving 5r, and adding t to itself
        // gives 10r. For k = 72 the first step gives 9r and the second multiplies by 72 / 9 = 8.
        case 3: case 5: case 9: group = 1; base_scale = (unsigned)k - 1; break;
        case 6: case 10: case 18: group = 1; base_scale = (unsigned)k / 2 - 1; add_self = true; break;
        case 12: case 24: group = 1; base_scale = 2; post = (unsigned)k / 3; break;
        case 20: case 40: group = 1; base_scale = 4; post = (unsigned)k / 5; break;
        case 36: case 72: group = 1; base_scale = 8; post = (unsigned)k / 9; break;
        // Group 2 forms 5r and then adds eight times x. With x = r that is 13r; with x = 4r it is
        // 5r + 32r = 37r. 26 and 74 are these doubled.
        case 13: case 26: case 37: case 74: group = 2; break;
        default: break;
        }
    }
    uint32_t tm = (*wanted & (cod_alloc_regs | mask_bp));
    // Group 2 reads the operand again after t has been written, so t must be another register.
    // Group 1 reads it in its first instruction alone and may overwrite it.
    if (group == 2)
        tm &= ~lm;
    if (!tm)
        tm = group == 2 ? cod_alloc_regs & ~lm : cand;
    // A byte product is wanted in a byte register: IMUL and LEA work on
    // the whole register, but the result is handed on as a byte.
    if (e_sz(e) == 1) {
        uint32_t bm = tm & cod_byte_regs;
        tm = bm ? bm : cod_byte_regs & (group == 2 ? ~lm : ~0u);
    }
    unsigned t;
    CodeItem *alloc = cg_alloc_regs(&tm, &t, e->eflags);
    CodeItem *ops = nullptr;
    if (group && (r == reg_bp || r == 13))
        cod2_assert(COD2_IE_lea_mul_base);
    if (group == 1) {
        ops = lea(nullptr, t, (int)r, r, (int)base_scale, rex);
        if (add_self)
            ops = rr(ops, 0x03, t, t, rex);
        if (post)
            ops = lea(ops, t, -1, t, (int)post, rex);
    } else if (group == 2) {
        if (t == r)
            cod2_assert(COD2_IE_lea_mul_t);
        ops = lea(nullptr, t, (int)r, r, 4, rex);
        unsigned x = r;
        if (k == 37 || k == 74) {
            // 4r on a copy, so that the operand's register keeps its value.
            uint32_t cm = cod_alloc_regs & ~(lm | tm | mask_bp);
            if (cm) {
                ops = codelist_join(ops, cg_alloc_regs(&cm, &x, ty_int));
                ops = cod_gen_reg_move(ops, x, r);
            } else {
                // No register is free for the copy, so the operand's own register is shifted and
                // must be given up.
                ops = codelist_join(ops, cg_regs_clobbered(lm));
            }
            CodeItem *sh = cgen_append_op_ea_val(nullptr, 0xC1, rm_reg(4, x), 2);
            sh->rex |= rex;
            ops = codelist_join(ops, sh);
        }
        if (t == reg_bp || t == 13)
            cod2_assert(COD2_IE_lea_mul_t2);
        ops = lea(ops, t, (int)t, x, 8, rex);
        if (k == 26 || k == 74)
            ops = rr(ops, 0x03, t, t, rex);
    } else {
        ops = imul3(nullptr, t, r, k, rex);
        if (!cod_model16() && e_sz(e) == 2)
            ops->flags |= ci_opsize;
    }
    // The operand comes first, then whatever freeing the target register took, then the
    // arithmetic. The pieces are built apart and must be joined in this order.
    list = codelist_join3(list, alloc, ops);
    return codelist_join(list, cod_move_result(e, tm, wanted));
}

}  // namespace

CodeItem *cod_gen_mul_div(ExprNode *e, uint32_t *wanted)
{
    unsigned op = e->op;
    if (op != op_mul && op != op_div && op != op_mod && op != op_divmod)
        cod2_assert(COD2_IE_muldiv_op);
    ExprNode *l = e->left, *r = e->right;
    // With no result wanted the operation itself is dropped, but both operands are still
    // generated, left before right, for their effects.
    if (*wanted == 0) {
        uint32_t none = 0;
        CodeItem *c1 = cg_gen_expr(l, &none, 0);
        none = 0;
        return codelist_join(c1, cg_gen_expr(r, &none, 0));
    }
    if (ty_is_float(l->eflags)) {
        if ((*wanted & mask_xmm) && op != op_mod && ty_sse(l->eflags))
            return xmm_gen_binary(e, wanted);
        return cod_gen_binop_helper(e, wanted, op == op_mul ? 6 : 7);
    }
    if (ty_sse(l->eflags))
        return xmm_gen_binary(e, wanted);
    int ws = cod_word_size();
    unsigned size = e_sz(l);
    bool byte = size == 1;
    // One unsigned operand is enough to make the operation unsigned. This picks MUL over IMUL and
    // DIV over IDIV, and decides how DX is filled before a division.
    bool uns = ty_uns(l->eflags) || ty_uns(r->eflags);
    uint8_t rex = cod_model64() && size == 8 ? REX_W : 0;
    unsigned ext = op == op_mul ? (uns ? 4 : 5) : (uns ? 6 : 7);
    if ((int)size > 2 * ws)
        cod2_assert(COD2_IE_muldiv_size);
    bool two = (int)size > ws;
    if (byte && op != op_mul)
        cod2_assert(COD2_IE_not_built);   // byte division leaves AL and AH, not AX and DX

    // (wide)a * (wide)b of two words from one MUL or IMUL.
    if (op == op_mul && two && !l->count && !r->count && l->op == r->op &&
        (cod_model16() ? (l->op == op_s2l || l->op == op_us2l) : (l->op == op_ul2ll || l->op == op_l2ll))) {
        unsigned x = (l->op == op_us2l || l->op == op_ul2ll) ? 4 : 5;
        uint32_t am;
        CodeItem *list = into(l->left, AX, &am);
        cg_elem_used(l);
        CodeItem *rcode, *ops;
        if (simple_mem(r->left)) {
            CodeItem cs{};
            rcode = cod_build_operand_ea(&cs, r->left, AX);
            cg_elem_used(r->left);
            CodeItem *clob = cg_regs_clobbered(AX | DX);
            cs.opcode = 0xF7;
            cs.modrm = (uint8_t)((cs.modrm & 0xC7) | x << 3);
            ops = codelist_join(clob, cgen_append_copy(nullptr, &cs));
        } else {
            // The second factor stays out of AX, which holds the first, and out of DX, which
            // receives the high half of the product.
            uint32_t bm = cod_alloc_regs & ~AX & ~DX;
            rcode = cg_gen_expr_keep(r->left, &bm, AX, 0);
            ops = codelist_join(cg_regs_clobbered(AX | DX), group3_reg(nullptr, x, cg_lowest_reg(bm & ~mask_flags), false, 0));
        }
        cg_elem_used(r);
        list = codelist_join3(list, rcode, ops);
        return codelist_join(list, cod_move_result(e, AX | DX, wanted));
    }

    if (is_const(r)) {
        int64_t v64 = const_val(r);
        // A two-word value times a constant, 32-bit model.
        if (op == op_mul && cod_word_size() == 4 && size == 8) {
            uint32_t lm;
            CodeItem *list = into(l, AX | DX, &lm);
            uint32_t tm = cod_alloc_regs & ~(AX | DX);
            unsigned t;
            list = codelist_join(list, cg_alloc_regs(&tm, &t, ty_int));
            list = codelist_join(list, cg_regs_clobbered(AX | DX));
            int32_t lo = (int32_t)(uint32_t)v64, hi = (int32_t)(uint32_t)((uint64_t)v64 >> 32);
            cg_elem_used(r);
            if (hi) {
                list = imul3(list, reg_dx, reg_dx, lo, 0);
                list = imul3(list, t, reg_ax, hi, 0);
                list = rr(list, 0x03, t, reg_dx, 0);
            } else {
                list = imul3(list, t, reg_dx, lo, 0);
            }
            list = cod_load_const_reg(list, reg_dx, (uint32_t)lo, 0);
            rs.const_valid &= ~DX;
            list = group3_reg(list, 4, reg_dx, false, 0);
            list = rr(list, 0x03, reg_dx, t, 0);
            return codelist_join(list, cod_move_result(e, AX | DX, wanted));
        }
        int32_t v = (int32_t)v64;
        bool model_ok = (ws == 4 && size == 4) || (ws == 8 && size == 4);
        // The magnitude is taken in 64 bits, so the most negative 32-bit value gives 2^31 and does
        // not overflow.
        uint64_t d = (uint64_t)(v < 0 ? -(int64_t)v : (int64_t)v);
        bool pow2 = d && !(d & (d - 1));
        // Signed division through a multiplier.
        if (op != op_mul && !uns && fits32(v64) && d > 1 && !pow2 && model_ok && fast()) {
            int n = 8 * (int)size;
            uint64_t m;
            int s;
            bool wide = divcoeff_multiplier(n, d, n - 1, &m, &s);
            uint32_t lm;
            // The dividend stays out of AX and DX because IMUL overwrites both, while its value is
            // needed again for the sign and for the remainder.
            CodeItem *list = into(l, cod_alloc_regs & ~(AX | DX), &lm);
            unsigned rg = cg_lowest_reg(lm);
            list = codelist_join(list, cg_regs_clobbered(lm | AX | DX));
            cg_elem_used(r);
            list = cod_load_const_reg(list, reg_ax, (uint32_t)m, 0);
            rs.const_valid &= ~(AX | DX);
            list = group3_reg(list, 5, rg, false, rex);
            // IMUL reads a multiplier with its top bit set as m - 2^32, so the high half comes out
            // too small by the dividend, which is added back. With m = 0x92492493 and s = 2 for a
            // divisor of 7, 100 gives -43 in DX, plus 100 is 57, and 57 >> 2 is 14.
            if (wide || m >= (1ull << (n - 1)))
                list = rr(list, 0x03, reg_dx, rg, rex);
            list = cod_gen_reg_move(list, reg_ax, rg);
            // Shifting by n - 1 makes AX 0 for a dividend of zero or more and -1 for a negative
            // one. Subtracting that from DX adds 1 for negative dividends, which turns rounding
            // down into rounding toward zero.
            list = codelist_join(list, cgen_append_op_ea_val(nullptr, 0xC1, rm_reg(7, reg_ax), n - 1));
            if (s)
                list = codelist_join(list, cgen_append_op_ea_val(nullptr, 0xC1, rm_reg(7, reg_dx), s));
            uint32_t result;
            if (op == op_div) {
                // For a negative divisor the subtraction is reversed, sign minus quotient, which
                // negates the result without another instruction; the quotient then ends in AX.
                if (v < 0) {
                    list = rr(list, 0x2B, reg_ax, reg_dx, rex);
                    result = AX;
                } else {
                    list = rr(list, 0x2B, reg_dx, reg_ax, rex);
                    result = DX;
                }
            } else if (op == op_mod || op == op_divmod) {
                // The quotient is corrected for the dividend's sign before
                // the remainder is formed from it.
                list = rr(list, 0x2B, reg_dx, reg_ax, rex);
                if (rg == reg_ax)
                    cod2_assert(op == op_mod ? COD2_IE_sdiv_rem_reg : COD2_IE_sdiv_divmod_reg);
                // The remainder is the dividend less quotient times |d|. The divisor's sign does
                // not matter for it, so the magnitude serves for negative divisors too, and just
                // the quotient of a combined operation is negated below.
                list = imul3(list, reg_ax, reg_dx, (int32_t)d, rex);
                list = rr(list, 0x2B, rg, reg_ax, rex);
                if (op == op_mod) {
                    result = bit(rg);
                } else {
                    // The quotient leaves DX before the remainder is moved in; the other order
                    // would lose it.
                    list = cod_gen_reg_move(list, reg_ax, reg_dx);
                    if (v < 0)
                        list = group3_reg(list, 3, reg_ax, false, rex);
                    list = cod_gen_reg_move(list, reg_dx, rg);
                    result = AX | DX;
                }
            } else {
                cod2_assert(COD2_IE_sdiv_op);
            }
            return codelist_join(list, cod_move_result(e, result, wanted));
        }
        // Unsigned division through a multiplier; divisors of 2^(N-1) and
        // above take the general path.
        uint64_t ud = (uint64_t)(uint32_t)v;
        if (size == 8)
            ud = (uint64_t)v64;
        if (op != op_mul && uns && model_ok && fast() && ud > 2 && (ud & (ud - 1)) && ud < (1ull << 31)) {
            int n = 8 * (int)size;
            int p, s;
            uint64_t m;
            bool wide = divcoeff_unsigned_multiplier(n, ud, &p, &m, &s);
            cg_elem_used(r);
            CodeItem *list;
            uint32_t lm;
            unsigned q;
            // The multiplier has one bit more than a register, so adding the dividend n to the
            // high product h could overflow. The sum is halved on the way instead: ((n - h) >> 1)
            // + h, then a shift by s - 1. For 7 with low part 0x24924925 and s = 3, n = 100 gives
            // h = 14, 43 + 14 = 57, and 57 >> 2 = 14.
            if (wide) {
                if (p)
                    cod2_assert(COD2_IE_udiv_preshift);
                list = into(l, cod_alloc_regs & ~(AX | DX), &lm);
                unsigned rg = cg_lowest_reg(lm);
                list = codelist_join(list, cg_regs_clobbered(lm | AX | DX));
                list = cod_gen_reg_move(list, reg_ax, rg);
                list = cod_load_const_reg(list, reg_dx, (uint32_t)m, 0);
                rs.const_valid &= ~(AX | DX);
                list = group3_reg(list, 4, reg_dx, false, rex);
                list = cod_gen_reg_move(list, reg_ax, rg);
                list = rr(list, 0x2B, reg_ax, reg_dx, rex);
                list = codelist_join(list, cgen_append_op_ea(nullptr, 0xD1, rm_reg(5, reg_ax)));
                uint32_t tm = cod_alloc_regs;
                // A remainder still needs the dividend, so the quotient may not take its register.
                // For a combined operation AX is barred as well, because the product of quotient
                // and divisor is formed there while the quotient is still needed.
                if (op != op_div)
                    tm &= ~lm;
                if (op == op_divmod)
                    tm &= ~AX;
                unsigned t;
                list = codelist_join(list, cg_alloc_regs(&tm, &t, ty_int));
                CodeItem c{};
                c.opcode = 0x8D;
                c.modrm = (uint8_t)((t & 7) << 3);
                cod_set_ea_base_index(&c, reg_ax, reg_dx, 1, 0);
                c.modrm &= 0x3F;
                list = cgen_append_copy(list, &c);
                if (s != 1)
                    list = codelist_join(list, cgen_append_op_ea_val(nullptr, 0xC1, rm_reg(5, t), s - 1));
                q = t;
            } else {
                unsigned rg = reg_ax;
                // A plain quotient does not need the dividend afterwards, so it can be evaluated
                // straight into AX. The remainder forms keep it in a register outside AX and DX
                // and multiply a copy.
                if (op == op_div) {
                    list = into(l, AX, &lm);
                    list = codelist_join(list, cg_regs_clobbered(AX | DX));
                } else {
                    list = into(l, cod_alloc_regs & ~(AX | DX), &lm);
                    rg = cg_lowest_reg(lm);
                    list = codelist_join(list, cg_regs_clobbered(lm | AX | DX));
                    list = cod_gen_reg_move(list, reg_ax, rg);
                }
                if (p)
                    list = codelist_join(list, cgen_append_op_ea_val(nullptr, 0xC1, rm_reg(5, reg_ax), p));
                list = cod_load_const_reg(list, reg_dx, (uint32_t)m, 0);
                rs.const_valid &= ~(AX | DX);
                list = group3_reg(list, 4, reg_dx, false, rex);
                // The high half of the product is the quotient times 2^s. Dividing 100 by 10 with
                // m = 0xCCCCCCCD and s = 3 gives 80 in DX, and 80 >> 3 = 10.
                if (s)
                    list = codelist_join(list, cgen_append_op_ea_val(nullptr, 0xC1, rm_reg(5, reg_dx), s));
                q = reg_dx;
            }
            uint32_t result;
            if (op == op_div) {
                result = bit(q);
            } else if (op == op_mod || op == op_divmod) {
                unsigned rg = cg_lowest_reg(lm);
                if (lm & AX)
                    cod2_assert(op == op_mod ? COD2_IE_udiv_rem_reg : COD2_IE_udiv_divmod_reg);
                if (op == op_divmod && q == reg_ax)
                    cod2_assert(COD2_IE_udiv_divmod_quot);
                list = imul3(list, reg_ax, q, (int32_t)ud, rex);
                list = rr(list, 0x2B, rg, reg_ax, rex);
                if (op == op_mod) {
                    result = bit(rg);
                } else {
                    // q may be DX, so the quotient is copied to AX before the remainder is written
                    // to DX.
                    list = cod_gen_reg_move(list, reg_ax, q);
                    list = cod_gen_reg_move(list, reg_dx, rg);
                    result = AX | DX;
                }
            } else {
                cod2_assert(COD2_IE_udiv_op);
            }
            return codelist_join(list, cod_move_result(e, result, wanted));
        }
        if ((int)size <= ws && fits32(v64)) {
            // IMUL with an immediate does not exist on the 8086, so older targets go on to the
            // general path.
            if (op == op_mul && cpu() >= 2) {
                cg_elem_used(r);
                return mul_const(e, wanted, v, rex);
            }
            // Signed division by a power of two.
            if ((op == op_div || op == op_mod) && !uns && v > 1 && pow2 &&
                ((int)size == ws || (cod_model64() && size == 4))) {
                int k = __builtin_ctzll(d);
                // A shift by an immediate count needs a later processor than the 8086, but the
                // shift by one does not, and the remainder sequences use no shift at all.
                if (cpu() >= 2 || k == 1 || op == op_mod) {
                    cg_elem_used(r);
                    CodeItem *list;
                    uint32_t lm, result;
                    // SAR rounds down while division rounds toward zero, so a negative value gets
                    // 1 added first: -7 becomes -6 and then -3. TEST and JNS skip the increment
                    // for the rest. This form works in any register and leaves DX alone.
                    if (op == op_div && k == 1 && cpu() > 3) {
                        list = into(l, cod_alloc_regs, &lm);
                        unsigned rg = cg_lowest_reg(lm);
                        list = codelist_join(list, cg_regs_clobbered(lm));
                        CodeItem *skip = cgen_append_fixed_op(nullptr);
                        list = rr(list, 0x85, rg, rg, rex);
                        list = cod_gen_jump(list, 0x79, kind_code, skip);
                        // In 64-bit code the bytes 0x40 to 0x4F are REX prefixes, so INC needs its
                        // two-byte form there.
                        if (cod_model64())
                            list = codelist_join(list, cgen_append_op_ea(nullptr, 0xFF, rm_reg(0, rg)));
                        else
                            list = cgen_append_op(list, 0x40 + rg);
                        cgen_code_last(list)->rex |= rex;
                        list = codelist_join(list, skip);
                        CodeItem *sar = cgen_append_op_ea(nullptr, 0xD1, rm_reg(7, rg));
                        sar->rex |= rex;
                        list = codelist_join(list, sar);
                        return codelist_join(list, cod_move_result(e, lm, wanted));
                    }
                    list = into(l, AX, &lm);
                    list = codelist_join(list, cg_regs_clobbered(AX | DX));
                    // Spreads the sign of AX through DX, giving 0 or -1. The sequences below use
                    // it to correct negative dividends without a jump.
                    CodeItem *cdq = cgen_append_op(nullptr, 0x99);
                    cdq->rex |= rex;
                    list = codelist_join(list, cdq);
                    uint32_t mask = (uint32_t)d - 1;
                    auto imm = [&](unsigned x, unsigned reg, int64_t val) {
                        CodeItem *c = cgen_append_op_ea_val(nullptr, 0x81, rm_reg(x, reg), val);
                        c->rex |= rex;
                        list = codelist_join(list, c);
                    };
                    if (k == 1 && op == op_div) {
                        // Subtracting -1 adds the 1 that a negative dividend needs before the
                        // shift.
                        list = rr(list, 0x2B, reg_ax, reg_dx, rex);
                        list = codelist_join(list, cgen_append_op_ea(nullptr, 0xD1, rm_reg(7, reg_ax)));
                        cgen_code_last(list)->rex |= rex;
                        result = AX;
                    } else if (k == 1) {
                        // For -7 the XOR with -1 gives 6, whose low bit is 0, and DX stays at -1.
                        // For -6 it gives 5, the low bit is 1, and -1 + 1 = 0. For 7 DX is 0 and
                        // the result is 1.
                        list = rr(list, 0x33, reg_ax, reg_dx, rex);
                        imm(4, reg_ax, 1);
                        list = rr(list, 0x03, reg_dx, reg_ax, rex);
                        result = DX;
                    } else if (op == op_div) {
                        // A negative dividend gets 2^k - 1 added so that the shift rounds toward
                        // zero. For -7 / 4, DX becomes 3, the sum is -4 and the shift by 2 gives
                        // -1.
                        imm(4, reg_dx, mask);
                        list = rr(list, 0x03, reg_ax, reg_dx, rex);
                        CodeItem *c = cgen_append_op_ea_val(nullptr, 0xC1, rm_reg(7, reg_ax), k);
                        c->rex |= rex;
                        list = codelist_join(list, c);
                        result = AX;
                    } else {
                        // XOR and SUB with the sign give the magnitude, the mask takes its
                        // remainder, and the same pair gives the sign back. For -7 % 4 that is 7,
                        // then 3, then -3.
                        list = rr(list, 0x33, reg_ax, reg_dx, rex);
                        list = rr(list, 0x2B, reg_ax, reg_dx, rex);
                        imm(4, reg_ax, mask);
                        list = rr(list, 0x33, reg_ax, reg_dx, rex);
                        list = rr(list, 0x2B, reg_ax, reg_dx, rex);
                        result = AX;
                    }
                    rs.const_valid &= ~(AX | DX);
                    return codelist_join(list, cod_move_result(e, result, wanted));
                }
                // Before the 286 a quotient by 2^k (k > 1) has no
                // immediate shift: the general IDIV path serves.
            }
        }
    }

    // DIV and IDIV leave the quotient in AX and the remainder in DX, so this mask says where the
    // general forms put the wanted part.
    uint32_t result = op == op_mod ? DX : op == op_divmod ? (AX | DX) : AX;
    // A memory right operand.
    // (In the 16-bit model a near operand only, and the group-3 form alone:
    // IMUL r, m needs the 386.)
    bool far_operand = ty_farptr(r->eflags) || (r->op == op_ind && ty_farptr(r->left->eflags));
    if (!two && simple_mem(r) && !far_operand) {
        // The two-operand IMUL takes any target register and yields the low half, which is the
        // same for signed and unsigned factors. It has no byte form, so byte products use the
        // group-3 instruction.
        if (op == op_mul && size > 1 && !cod_model16()) {
            uint32_t lm = (*wanted & cod_alloc_regs) | mask_bp;
            if (!(lm & cod_alloc_regs))
                lm = cod_alloc_regs;
            CodeItem *list = into(l, lm & ~mask_bp ? lm & ~mask_bp : cod_alloc_regs, &lm);
            unsigned rg = cg_lowest_reg(lm);
            CodeItem cs{};
            CodeItem *rcode = cod_build_operand_ea(&cs, r, lm);
            cg_elem_used(r);
            CodeItem *clob = cg_regs_clobbered(lm);
            cs.opcode = 0x0FAF;
            cs.modrm = (uint8_t)((cs.modrm & 0xC7) | (rg & 7) << 3);
            if (rg & 8)
                cs.rex |= REX_R;
            cs.rex |= rex;
            list = codelist_join4(list, rcode, clob, cgen_append_copy(nullptr, &cs));
            return codelist_join(list, cod_move_result(e, lm, wanted));
        }
        uint32_t lm;
        CodeItem *list = into(l, AX, &lm);
        CodeItem cs{};
        // The operand's address registers must outlive the CDQ (or the
        // clearing of DX) that goes before a division: DX is kept out of
        // them as well as AX.
        CodeItem *ops = cod_gen_ea_instr(r, &cs, byte ? 0xF6 : 0xF7, ext, 0, AX | DX, AX | DX);
        cg_elem_used(r);
        cgen_code_last(ops)->rex |= rex;
        rs.const_valid &= ~(AX | DX);
        list = codelist_join(list, ops);
        return codelist_join(list, cod_move_result(e, result, wanted));
    }

    // The general path: the left operand in AX (DX:AX), the right one in
    // registers of its own.
    if (!two) {
        uint32_t lm;
        CodeItem *list = into(l, AX, &lm);
        // The right operand must avoid AX, which holds the left one, and for wider operands also
        // DX, which is filled before the division.
        uint32_t rm = byte ? (cod_byte_regs & ~AX) : (cod_alloc_regs & ~(AX | DX));
        CodeItem *rcode = cg_gen_expr_keep(r, &rm, AX, 0);
        rm &= ~mask_flags;
        unsigned rg = cg_lowest_reg(rm);
        CodeItem *ops = cg_regs_clobbered(AX | DX);
        if (op != op_mul || !byte) {
            // DX is the upper half of the dividend and must match its signedness. For unsigned
            // 0xFFFFFFFE / 2 a zero DX gives 0x7FFFFFFF, while a sign-extended one would make the
            // quotient too large for AX and raise a divide error.
            if (ext == 7) {
                CodeItem *c = cgen_append_op(nullptr, 0x99);
                c->rex |= rex;
                ops = codelist_join(ops, c);
            } else if (ext == 6) {
                rs.const_valid &= ~DX;
                ops = cod_load_const_reg(ops, reg_dx, 0, 0);
            }
        }
        ops = group3_reg(ops, ext, rg, byte, rex);
        rs.const_valid &= ~(AX | DX);
        list = codelist_join3(list, rcode, ops);
        return codelist_join(list, cod_move_result(e, result, wanted));
    }
    if (op == op_mul && simple_mem(r) && !l->count && l->op == (cod_model16() ? op_us2l : op_ul2ll)) {
        // (wide)u * m: two MULs by the words of m, the high product added.
        uint32_t lm;
        CodeItem *list = into(l->left, cod_alloc_regs & ~(AX | DX), &lm);
        cg_elem_used(l);
        unsigned rg = cg_lowest_reg(lm);
        CodeItem cs{};
        CodeItem *rcode = cod_build_operand_ea(&cs, r, lm);
        cg_elem_used(r);
        CodeItem *ops = cg_regs_clobbered(AX | DX | lm);
        ops = cod_gen_reg_move(ops, reg_ax, rg);
        CodeItem t = cs;
        t.opcode = 0xF7;
        t.modrm = (uint8_t)((t.modrm & 0xC7) | 4 << 3);
        CodeItem hi = t;
        ea_offset(&hi, cod_word_size());
        ops = cgen_append_copy(ops, &hi);
        // XCHG AX,rg: the low half of u times the high word goes to rg and u returns to AX for the
        // second MUL. For u = 2 and m = 3:5, rg gets 6, the second product is 0:10, and adding rg
        // to DX gives 6:10.
        ops = cgen_append_op(ops, 0x90 + rg);
        ops = cgen_append_copy(ops, &t);
        ops = cod_gen_reg_reg(ops, 0x03, reg_dx, rg);
        rs.const_valid &= ~(AX | DX | lm);
        list = codelist_join3(list, rcode, ops);
        return codelist_join(list, cod_move_result(e, AX | DX, wanted));
    }
    if (op == op_mul && cpu() >= 7 && simple_mem(r) && !cod_model16()) {
        // lo(a)*hi(b) + hi(a)*lo(b) added to the high word of lo(a)*lo(b).
        uint32_t lm;
        CodeItem *list = into(l, AX | DX, &lm);
        CodeItem cs{};
        // AX, DX and CX are all overwritten before the last read of the operand, so its address
        // may use none of them.
        CodeItem *rcode = cod_build_operand_ea(&cs, r, AX | DX | bit(reg_cx));
        cg_elem_used(r);
        CodeItem *ops = cg_regs_clobbered(AX | DX | bit(reg_cx));
        CodeItem t = cs;
        t.opcode = 0x8B;
        t.modrm = (uint8_t)((t.modrm & 0xC7) | reg_cx << 3);
        ea_offset(&t, cod_word_size());
        ops = cgen_append_copy(ops, &t);
        // Three multiplications are enough, for the product of the two high words lies beyond the
        // result. For 1:2 times 3:4, CX is 3 * 2 = 6, DX is 1 * 4 = 4, their sum is 10, and MUL
        // gives 0:8, so the result is 10:8. MUL comes last because it replaces AX and DX.
        ops = cod_gen_reg_reg(ops, 0x0FAF, reg_cx, reg_ax);
        t = cs;
        t.opcode = 0x0FAF;
        t.modrm = (uint8_t)((t.modrm & 0xC7) | reg_dx << 3);
        ops = cgen_append_copy(ops, &t);
        ops = cod_gen_reg_reg(ops, 0x03, reg_cx, reg_dx);
        t = cs;
        t.opcode = 0xF7;
        t.modrm = (uint8_t)((t.modrm & 0xC7) | 4 << 3);
        ops = cgen_append_copy(ops, &t);
        ops = cod_gen_reg_reg(ops, 0x03, reg_dx, reg_cx);
        rs.const_valid &= ~(AX | DX | bit(reg_cx));
        list = codelist_join3(list, rcode, ops);
        return codelist_join(list, cod_move_result(e, AX | DX, wanted));
    }
    // What remains is done by a library routine with the left operand in DX:AX and the right one
    // in CX and BX. Signed and unsigned division differ in the number chosen, and a combined
    // quotient and remainder uses the same routine as the quotient alone.
    unsigned helper = op == op_mul ? 1 : op == op_mod ? (uns ? 5 : 3) : (uns ? 4 : 2);
    uint32_t lm;
    CodeItem *list = into(l, AX | DX, &lm);
    uint32_t rm = bit(reg_cx) | bit(reg_bx);
    CodeItem *rcode = cg_gen_expr_keep(r, &rm, AX | DX, 0);
    return codelist_join3(list, rcode, cod_gen_helper_call(e, helper, wanted, 0));
}
