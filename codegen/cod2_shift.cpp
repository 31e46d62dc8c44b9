// Shifts and rotates of one- and two-word values: by a constant with the
// immediate, one-bit and whole-word forms, by a count in CL with the
// double-precision shifts for two words.
#include "codegen/cod2_util.h"

using namespace cod2;

namespace {

// The numbers go into the reg field of the ModRM byte. A two-word shift applies ext to the word
// that loses the bit, then second to the word that takes it from the carry. The rotates hold 0xFF
// in second because cod_gen_shift stops two-word rotates before it could be used.
struct ShiftOp {
    uint8_t ext;      // group-2 extension
    uint8_t second;   // rotate-through-carry extension of a two-word shift
};

// The table entries are static, so the returned reference stays valid after the call. A left shift
// pairs SHL with RCL (4, 2), the right shifts pair SHR or SAR with RCR (5 or 7, then 3).
const ShiftOp &shift_op(unsigned op)
{
    static const ShiftOp shr = {5, 3}, shl = {4, 2}, sar = {7, 3}, rol = {0, 0xFF}, ror = {1, 0xFF};
    switch (op) {
    case op_shr: return shr;
    case op_shl: return shl;
    case op_ashr: return sar;
    case op_rol: return rol;
    case op_ror: return ror;
    default: cod2_assert(COD2_IE_shift_op);
    }
}

// A group-2 shift of register r: by 1 (D1), by CL (D3) or by an immediate (C1).
CodeItem *shift_reg(CodeItem *list, unsigned ext, unsigned r, int k, bool byte, uint8_t rex)
{
    // A negative k stands for a count in CL. The immediate form does not exist on the 8086, so
    // callers pass a k above 1 only where they have checked cpu() for 2 or more. The byte opcodes
    // are one below the word opcodes.
    CodeItem *c;
    if (k < 0) {
        c = cgen_append_op_ea(nullptr, byte ? 0xD2 : 0xD3, rm_reg(ext, r));
    } else if (k == 1) {
        c = cgen_append_op_ea(nullptr, byte ? 0xD0 : 0xD1, rm_reg(ext, r));
    } else {
        c = cgen_append_op_ea_val(nullptr, byte ? 0xC0 : 0xC1, rm_reg(ext, r), k);
    }
    c->rex |= rex;
    if (byte)
        byte_rex(c, r);
    return codelist_join(list, c);
}

// SHLD dst, src, k (0F A4) or SHRD dst, src, k (0F AC); by CL when k < 0.
CodeItem *double_shift(CodeItem *list, bool left, unsigned dst, unsigned src, int k, uint8_t rex)
{
    // The r/m operand dst is changed and src only supplies the incoming bits, so the caller must
    // shift src itself afterwards. The CL form is the next opcode: 0F A5 or 0F AD.
    uint32_t opcode = left ? 0x0FA4 : 0x0FAC;
    CodeItem *c;
    if (k < 0)
        c = cgen_append_op_ea(nullptr, opcode + 1, rm_reg(src, dst));
    else
        c = cgen_append_op_ea_val(nullptr, opcode, rm_reg(src, dst), k);
    c->rex |= rex;
    return codelist_join(list, c);
}

// The bit-by-bit shift of a two-word value by the count in CX: one bit
// of the first word into the carry and through it into the other word,
// CX times (skipped for a count of 0). CX ends as 0.
CodeItem *shift_loop(const ShiftOp &sop, unsigned op, unsigned hi, unsigned lo, bool konst, uint8_t rex)
{
    // A left shift carries from the low word into the high one, a right shift from the high word
    // into the low one.
    bool left = op == op_shl;
    unsigned first = left ? lo : hi, other = left ? hi : lo;
    CodeItem *end = cgen_append_fixed_op(nullptr);
    CodeItem *ops = nullptr;
    // LOOP decrements before it tests, so entering with CX at 0 would run 65536 rounds; JCXZ jumps
    // over the loop. A constant count needs no such check, because only constants of 5 or more
    // reach this function.
    if (!konst)
        ops = cod_gen_jump(nullptr, 0xE3, kind_code, end);
    CodeItem *top = shift_reg(nullptr, sop.ext, first, 1, false, rex);
    // The rotate that follows consumes the carry of this shift, so its flags must be kept; LOOP
    // itself changes no flags.
    top->flags |= ci_label | ci_flags_used;
    ops = codelist_join(ops, top);
    ops = shift_reg(ops, sop.second, other, 1, false, rex);
    ops = cod_gen_jump(ops, 0xE2, kind_code, top);
    ops = codelist_join(ops, end);
    // CX is 0 on both ways out, by the early jump as well as by the finished loop, so later code
    // may reuse it as a known constant.
    cg_reg_state.const_valid |= bit(reg_cx);
    cg_reg_state.const_value[reg_cx] = 0;
    return ops;
}

}  // namespace

// Builds up to four pieces: the value (lcode), the count (ccode), the note that registers change
// (clobber) and the shift itself (ops). Small or convenient constants take the first branch and
// need no count code; the rest take the second, which normally puts the count in CX. The registers
// left in result then go to cod_move_result, which brings them to what the caller wanted.
CodeItem *cod_gen_shift(ExprNode *e, uint32_t *wanted)
{
    ExprNode *l = e->left, *r = e->right;
    if (ty_is_float(l->eflags))
        cod2_assert(COD2_IE_shift_float);
    unsigned op = e->op;
    // Signedness comes from the left operand, so a plain right shift of a signed value becomes SAR
    // and keeps its sign.
    if (op == op_shr && !ty_uns(l->eflags))
        op = op_ashr;
    const ShiftOp &sop = shift_op(op);
    // With no result wanted, both operands are still generated, left before right, for their side
    // effects. The mask is passed by address and may be changed, hence the reset between the
    // calls.
    if (*wanted == 0) {
        uint32_t none = 0;
        CodeItem *c1 = cg_gen_expr(l, &none, 0);
        none = 0;
        return codelist_join(c1, cg_gen_expr(r, &none, 0));
    }
    int ws = cod_word_size();
    unsigned size = e_sz(e);
    bool byte = size == 1;
    bool two = (int)size > ws;
    bool flags = (*wanted & mask_flags) != 0;
    uint8_t rex = cod_model64() && size == 8 ? REX_W : 0;
    unsigned wbits = 8 * (unsigned)ws;
    if (two && (op == op_rol || op == op_ror))
        cod2_assert(COD2_IE_not_built);   // two-word rotates have no form here
    uint32_t cand = *wanted & (cod_alloc_regs | mask_bp);

    bool konst = is_const(r);
    // Masking to a byte keeps a constant count from ever being negative, so -1 is free to mean a
    // count that is not constant. A constant of -1 becomes 255.
    int k = konst ? (int)(const_val(r) & 0xFF) : -1;
    bool whole_word = two && k == (int)wbits;
    bool variable = !konst;
    // Sends longer constant counts to the second branch. With 32-bit words, a 64-bit shift by 4
    // stays here as four one-bit pairs, 5 goes to the double-precision shifts, and 32 stays
    // because it is a plain register move. A 16-bit value stays for a count of 8, or for any count
    // when cpu() is at least 2.
    if (konst && (cod_model16() || two) && k >= 5 && !(size == 2 && (k == 8 || cpu() >= 2)) && !whole_word)
        variable = true;

    CodeItem *lcode = nullptr, *ccode = nullptr, *clobber = nullptr, *ops = nullptr;
    uint32_t result;
    if (!variable) {
        uint32_t m = cand ? cand : cod_alloc_regs;
        // A two-word value needs a register from each half of the set; when the caller's choice
        // lacks one, the allocatable ones are added.
        if (two && !(m & high_regs()))
            m |= high_regs() & cod_alloc_regs;
        if (two && !(m & low_regs & ~high_regs()))
            m |= cod_alloc_regs & low_regs;
        if (byte) {
            m &= cod_byte_regs;
            if (!m)
                m = cod_byte_regs;
        }
        // The sign extension below is CBW, which works only from AL into AX.
        if (op == op_ashr && k == 8 && size == 2 && cpu() < 2)
            m = bit(reg_ax);
        // CWD or CDQ fills DX from the sign of AX, so the pair has to be DX:AX.
        if (op == op_ashr && whole_word)
            m = bit(reg_ax) | bit(reg_dx);
        uint32_t vm;
        unsigned vr;
        // The bits made by the widening would be shifted out, so signed and unsigned widenings are
        // treated alike and the narrow operand is generated straight into the high word.
        if (op == op_shl && whole_word && !l->count &&
            (l->op == op_s2l || l->op == op_us2l || l->op == op_ul2ll || l->op == op_l2ll)) {
            // (wide)x << word: x into the high word, the low word 0.
            uint32_t hm = m & high_regs();
            if (!hm)
                hm = high_regs() & cod_alloc_regs;
            lcode = cg_gen_expr(l->left, &hm, 0);
            hm &= ~mask_flags;
            // The widening node was bypassed, so it is marked as used here instead of by
            // cg_gen_expr.
            cg_elem_used(l);
            unsigned lo;
            uint32_t lowm = (m & 0xC9) ? (m & 0xC9) : 0xC9u & cod_alloc_regs;
            CodeItem *z = cgen_append_reg_value(nullptr, lowm, 0, &lo, 0);
            clobber = cg_regs_clobbered(hm);
            result = hm | bit(lo);
            ops = z;
            // The low word is 0, so the high word alone tells whether the result is zero.
            if (flags) {
                ops = cod_gen_reg_reg(ops, 0x85, cg_lowest_reg(hm), cg_lowest_reg(hm));
                *wanted &= ~mask_flags;
            }
            cg_elem_used(r);
            CodeItem *list = codelist_join4(lcode, clobber, ops, nullptr);
            return codelist_join(list, cod_move_result(e, result, wanted));
        }
        // A register variable can be shifted into another register by one LEA with a scaled index:
        // a shift by 3 becomes a scale of 8. LEA sets no flags, so this is ruled out when they are
        // wanted, and 16-bit addressing has no scale.
        if (!cod_model16() && op == op_shl && k >= 1 && k <= 3 && ((int)size == ws || (cod_model64() && size == 4)) &&
            cg_is_reg_variable(l, &vm, &vr) && l->offset == 0 && !(vm & m) && !flags && fast()) {
            unsigned rr;
            uint32_t am = m;
            CodeItem *alloc = cg_alloc_regs(&am, &rr, e->eflags);
            CodeItem t{};
            t.opcode = 0x8D;
            t.modrm = (uint8_t)((rr & 7) << 3);
            cod_set_ea_base_index(&t, -1, (int)cg_lowest_reg(vm), 1 << k, 0);
            if (rr & 8)
                t.rex |= REX_R;
            t.rex |= rex;
            cg_elem_used(l);
            cg_elem_used(r);
            CodeItem *list = codelist_join(alloc, cgen_append_copy(nullptr, &t));
            return codelist_join(list, cod_move_result(e, am, wanted));
        }
        lcode = cg_gen_expr(l, &m, 0);
        m &= ~mask_flags;
        result = m;
        // The shift works in place, so what these registers held before stops being valid once the
        // operand is loaded.
        clobber = cg_regs_clobbered(m);
        unsigned reg = two ? pair_low(m) : cg_lowest_reg(m & (cod_alloc_regs | mask_bp));
        unsigned hreg = two ? pair_high(m) : 0;
        if (!two && cpu() >= 2) {
            if (byte && !(bit(reg) & cod_byte_regs))
                cod2_assert(COD2_IE_shift_byte_reg);
            ops = shift_reg(nullptr, sop.ext, reg, k, byte, rex);
            // A left shift of a short may work on the whole register, but
            // the flags it leaves are those of 32 bits: when they are
            // wanted, the shift works on the 16 bits.
            if (!cod_model16() && size == 2 && (op != op_shl || flags))
                ops->flags |= ci_opsize;
            if (flags)
                ops->flags |= ci_flags_used;
        } else if (!two && k == 8 && size == 2 && reg > reg_bx) {
            // SI and DI have no byte halves: the count goes into CL.
            ops = codelist_join(cg_regs_clobbered(bit(reg_cx)), cod_load_const_reg(nullptr, reg_cx, 8, 0));
            ops = shift_reg(ops, sop.ext, reg, -1, false, rex);
            if (flags)
                cgen_code_last(ops)->flags |= ci_flags_used;
        } else if (!two && k == 8 && size == 2) {
            // In byte instructions register numbers 4 to 7 name AH, CH, DH and BH, so adding 4
            // gives the high half: BX is 3, BL is 3 and BH is 7.
            unsigned lowb = reg, highb = reg + 4;
            switch (op) {
            case op_shr: case op_ashr:
                // For 0x1234 the high byte 0x12 moves down, then the high half is cleared to give
                // 0x0012, or filled with the sign by CBW.
                ops = cod_gen_reg_reg(nullptr, 0x8A, lowb, highb);
                if (op == op_ashr)
                    ops = cgen_append_op(ops, 0x98);
                else
                    ops = cod_gen_reg_reg(ops, 0x32, highb, highb);
                break;
            case op_shl:
                // 0x1234 becomes 0x3400: the low byte must be copied up before it is cleared.
                ops = cod_gen_reg_reg(nullptr, 0x8A, highb, lowb);
                ops = cod_gen_reg_reg(ops, 0x32, lowb, lowb);
                break;
            case op_rol: case op_ror:
                // Rotating 16 bits by 8 gives the same result in both directions, so one exchange
                // of the halves serves both.
                ops = cod_gen_reg_reg(nullptr, 0x86, lowb, highb);
                break;
            default:
                cod2_assert(COD2_IE_shift8_op);
            }
            // The byte steps leave no flags that describe the whole 16 bits, so the register is
            // tested.
            if (flags)
                ops = cod_gen_test_reg(ops, reg);
        } else if (whole_word) {
            switch (op) {
            case op_shl:
                // The surviving word is moved before its old place is overwritten with 0 or, for a
                // signed right shift, with the sign.
                ops = cod_gen_reg_move(nullptr, hreg, reg);
                ops = cod_load_const_reg(ops, reg, 0, 0);
                break;
            case op_ashr:
                ops = cod_gen_reg_move(nullptr, reg, hreg);
                ops = cgen_append_op(ops, 0x99);
                break;
            default:
                ops = cod_gen_reg_move(nullptr, reg, hreg);
                ops = cod_load_const_reg(ops, hreg, 0, 0);
                break;
            }
            if (flags) {
                // The other word is 0 or a copy of the sign, so testing the word that received the
                // data is enough to tell zero from nonzero.
                unsigned nz = op == op_shl ? hreg : reg;
                ops = cod_gen_reg_reg(ops, 0x85, nz, nz);
                *wanted &= ~mask_flags;
            }
        } else {
            // Repeats one-bit shifts k times. A two-word left shift by 3 becomes three pairs of
            // SHL low and RCL high. A count of 0 emits nothing, so ops may stay null.
            unsigned first = two && op != op_shl ? hreg : reg, other = two && op != op_shl ? reg : hreg;
            for (int i = 0; i < k; i++) {
                ops = shift_reg(ops, sop.ext, first, 1, byte, rex);
                if (two) {
                    cgen_code_last(ops)->flags |= ci_flags_used;
                    ops = shift_reg(ops, sop.second, other, 1, false, rex);
                }
            }
            if (flags && ops)
                cgen_code_last(ops)->flags |= ci_flags_used;
        }
        // A one-word result has its flags settled by now. After a two-word shift the last
        // instruction describes one word only, so the request stays in the mask for
        // cod_move_result.
        if (!two)
            *wanted &= ~mask_flags;
        cg_elem_used(r);
    } else {
        uint32_t lm;
        // CX is left out of the value's registers throughout this branch because CL is to hold the
        // count.
        if (byte) {
            lm = cand & (bit(reg_ax) | bit(reg_dx) | bit(reg_bx));
            if (!lm)
                lm = bit(reg_ax) | bit(reg_dx) | bit(reg_bx);
        } else if (!two) {
            lm = cand & ~bit(reg_cx);
            // If the caller offers nothing beyond CX and registers in regvar_regs, the choice
            // widens to the allocatable set without CX.
            if (!(lm & ~cg_reg_state.regvar_regs))
                lm = cod_alloc_regs & ~bit(reg_cx);
        } else {
            lm = cand & ~bit(reg_cx);
            if (!(lm & high_regs()) || !(lm & low_regs & ~high_regs()))
                lm = cod_alloc_regs & ~bit(reg_cx);
        }
        lcode = cg_gen_expr(l, &lm, 0);
        lm &= ~mask_flags;
        result = lm;
        // Before the 386 a two-word shift counts its bits off in CX.
        bool loop = two && cpu() < 3;
        // Only a constant two-word shift from the 386 on does without CX, since SHLD and SHRD take
        // an immediate count.
        bool count_in_cx = !(konst && two) || loop;
        if (!count_in_cx) {
            cg_elem_used(r);
        } else {
            uint32_t cm = bit(reg_cx);
            // The value is already loaded, so its registers are passed as the set to keep while
            // the count is computed.
            ccode = cg_gen_expr_keep(r, &cm, lm, 0);
        }
        clobber = cg_regs_clobbered(lm | (count_in_cx ? bit(reg_cx) : 0));
        if (!two) {
            unsigned reg = cg_lowest_reg(lm);
            ops = shift_reg(nullptr, sop.ext, reg, -1, byte, rex);
            // Right shifts and rotates must work on exactly 16 bits, or bits from the upper half
            // of the register would enter the result. A left shift only pushes bits out into that
            // half.
            if (!cod_model16() && size == 2 && (op == op_rol || op == op_ror || op != op_shl))
                ops->flags |= ci_opsize;
            // A count of 0 in CL leaves the flags as they were, so the shift's own flags serve
            // only for a constant count, which is at least 5 here. Otherwise the request stays for
            // cod_move_result.
            if (konst && flags)
                ops->flags |= ci_flags_used;
            if (konst)
                *wanted &= ~mask_flags;
        } else {
            unsigned hi = pair_high(lm), lo = pair_low(lm);
            bool left = op == op_shl;
            if (loop) {
                ops = shift_loop(sop, op, hi, lo, konst, rex);
            } else if (konst) {
                // Below a word, the double shift must come first because it reads the other word
                // unshifted. High 1 and low 0x80000000 shifted left by 5 give high 0x30 and low 0.
                if (!(k & (int)wbits)) {
                    if (left) {
                        ops = double_shift(nullptr, true, hi, lo, k, rex);
                        ops = shift_reg(ops, sop.ext, lo, k, false, rex);
                    } else {
                        ops = double_shift(nullptr, false, lo, hi, k, rex);
                        ops = shift_reg(ops, sop.ext, hi, k, false, rex);
                    }
                } else if (op == op_shr) {
                    // A shift by 40 with 32-bit words shifts the high word by 8, moves it down and
                    // clears the high word.
                    ops = shift_reg(nullptr, 5, hi, k - (int)wbits, false, rex);
                    ops = cod_gen_reg_move(ops, lo, hi);
                    ops = cod_load_const_reg(ops, hi, 0, 0);
                } else if (op == op_ashr) {
                    // The high word is copied down before it is turned into sign bits, which the
                    // double shift then feeds in. For a shift by 40, high 0x80000000 gives low
                    // 0xFF800000 and high 0xFFFFFFFF.
                    ops = cod_gen_reg_move(nullptr, lo, hi);
                    ops = shift_reg(ops, 7, hi, (int)wbits - 1, false, rex);
                    ops = double_shift(ops, false, lo, hi, k - (int)wbits, rex);
                } else {
                    ops = shift_reg(nullptr, 4, lo, k - (int)wbits, false, rex);
                    ops = cod_gen_reg_move(ops, hi, lo);
                    ops = cod_load_const_reg(ops, lo, 0, 0);
                }
            } else {
                // TEST CL, w: counts of a word or more take the large-count code.
                CodeItem *large = cgen_append_fixed_op(nullptr), *end = cgen_append_fixed_op(nullptr);
                // Only the one bit is tested: with 32-bit words a count of 40 has bit 32 set and
                // jumps, while 31 falls through.
                ops = cgen_append_op_ea_val(nullptr, 0xF6, rm_reg(0, reg_cx), wbits);
                ops = cod_gen_jump(ops, 0x75, kind_code, large);
                if (left) {
                    ops = double_shift(ops, true, hi, lo, -1, rex);
                    ops = shift_reg(ops, 4, lo, -1, false, rex);
                } else {
                    ops = double_shift(ops, false, lo, hi, -1, rex);
                    ops = shift_reg(ops, sop.ext, hi, -1, false, rex);
                }
                ops = cod_gen_jump(ops, 0xEB, kind_code, end);
                ops = codelist_join(ops, large);
                // The 386 masks the count of a 16-bit shift to five bits
                // only: here it is 16 to 31, of which the words take the
                // part below 16.
                if (cod_model16())
                    ops = cgen_append_op_ea_val(ops, 0x80, rm_reg(4, reg_cx), (int)wbits - 1);
                if (left) {
                    // No subtraction of the word size is needed with 32-bit words, as the
                    // processor masks the count itself: 40 in CL shifts by 8.
                    ops = shift_reg(ops, 4, lo, -1, false, rex);
                    ops = cod_gen_reg_move(ops, hi, lo);
                    ops = cod_gen_reg_reg(ops, 0x31, lo, lo);
                } else if (op == op_ashr) {
                    ops = cod_gen_reg_move(ops, lo, hi);
                    ops = shift_reg(ops, 7, hi, (int)wbits - 1, false, rex);
                    ops = double_shift(ops, false, lo, hi, -1, rex);
                } else {
                    ops = shift_reg(ops, 5, hi, -1, false, rex);
                    ops = cod_gen_reg_move(ops, lo, hi);
                    ops = cod_gen_reg_reg(ops, 0x31, hi, hi);
                }
                ops = codelist_join(ops, end);
                // Two paths meet at the end label, so a constant recorded for these registers
                // along one of them need not hold after the other.
                cg_reg_state.const_valid &= ~(lm | bit(reg_cx));
            }
        }
    }
    // The order matters: the value is loaded before the count, and the registers are given up only
    // after both have been computed and before the shift changes them.
    CodeItem *list = codelist_join4(lcode, ccode, clobber, ops);
    return codelist_join(list, cod_move_result(e, result, wanted));
}
