// The relational operators: the comparison that sets the flags, the
// conversion of the flags into 0 or 1, and the compare-and-jump of signed
// two-word operands.
#include "codegen/cg87.h"
#include "codegen/cod3_exit.h"
#include "codegen/cod4_shared.h"
#include "repr/evalu8.h"

using namespace cod4;

namespace {

// These values are emitted as jumps and also compared with the result of cod_cond_jump_opcode. JC
// or JNC there means that the answer lies in the carry alone, which permits the SBB form in
// flags_to_value and may require reversed operands in cod_gen_compare.
constexpr uint32_t JC = 0x72, JNC = 0x73, JE = 0x74, JNE = 0x75, JA = 0x77, JMP = 0xE9;

// Run-time helpers of the floating comparisons.
constexpr unsigned helper_lcmp = 0, helper_dtst0 = 8, helper_dcmp = 10, helper_ftst0 = 17;

bool is_zero(ExprNode *e) { return e->op == op_const && !evalu8_const_is_true(e); }

bool is_regvar(ExprNode *e)
{
    uint32_t m;
    unsigned r;
    return cg_is_reg_variable(e, &m, &r);
}

// A variable addressed as data in memory (not held in registers).
bool data_var(const ExprNode *e)
{
    if (e->op != op_var)
        return false;
    unsigned k = cod_symbol_kind(e->sym);
    return k != kind_reg && k != kind_pseudo_reg;
}

// Marks the last instruction of the list, so the list must not be empty and the comparison must be
// at its end at the time of the call. Returning the list lets the call wrap the one that builds
// it.
CodeItem *mark_flags(CodeItem *list)
{
    cgen_code_orflags(cgen_code_last(list), ci_flags_used);
    return list;
}

// The immediate operand of a constant or a symbol's address, by word.
void set_immediate(CodeItem *cs, ExprNode *e2, int sz, bool high)
{
    int ws = word_size();
    if (e2->op == op_relconst) {
        cs->kind2 = (uint8_t)cod_symbol_kind(e2->sym);
        cs->opnd2.s.sym = e2->sym;
        // The same cs is used for both words of an operand, so the fix-up flag left by the
        // previous word has to go before a new one is set.
        cs->flags &= ~(ci_fix_seg | ci_fix_off);
        // For a two-word address the high word is the segment, which takes no offset; the low word
        // carries the symbol's offset.
        if (sz > ws && high) {
            cs->flags |= ci_fix_seg;
            cs->opnd2.s.offset = 0;
        } else {
            cs->flags |= ci_fix_off;
            cs->opnd2.s.offset = e2->offset;
        }
        return;
    }
    if (e2->op != op_const)
        cod4_assert(COD4_IE_cmp_const_kind);
    cs->kind2 = kind_const;
    // With 4-byte words, the 8-byte constant 0x1FFFFFFFF yields 1 from bytes 4 to 7 for the high
    // word and 0xFFFFFFFF from bytes 0 to 3 for the low word, stored sign-extended as -1.
    unsigned at = high ? (unsigned)ws : 0;
    int piece = sz > ws ? ws : sz;
    uint64_t v = const_bits(e2, at, at + (unsigned)piece);
    cs->opnd2.value = piece == 1 ? (int64_t)(int8_t)v : piece == 2 ? (int64_t)(int16_t)v
                      : piece == 4 ? (int64_t)(int32_t)v : (int64_t)v;
}

// The register of an 8-byte operand's high and low word.
unsigned high_reg(uint32_t regs) { return lowest(regs & high_word_regs ? regs & high_word_regs : regs); }
// Excluding the high-word registers makes this the other half of what high_reg returns for a pair.
// BP is admitted as a low word.
unsigned low_reg(uint32_t regs) { return lowest(regs & ~high_word_regs & (cod_alloc_regs | mask_bp)); }

// Turns the flags of the comparison into 0 or 1 in a register.
CodeItem *flags_to_value(ExprNode *e, uint32_t jop, bool in_cond, uint32_t *wanted)
{
    if (!(*wanted & (cod_alloc_regs | mask_bp)))
        return nullptr;
    bool flags = (*wanted & mask_flags) != 0;
    bool rexw = cod_model64() && expr_bytes(e->left) == 8;
    RegState &rs = cg_reg_state;
    unsigned reg;
    CodeItem *code = nullptr;
    // SETcc needs an 80386 and encodes a single condition, so a jump opcode above 0xFF takes the
    // jump form further down. So does a comparison made under in_cond, unless the SBB form fits
    // it.
    if (cpu() >= 3 && !in_cond && jop <= 0xFF) {
        uint32_t m = *wanted & (cod_alloc_regs | mask_bp);
        // Outside 64-bit mode only cod_byte_regs can receive the byte that SETcc writes. If none
        // of them is wanted, one is used anyway and cod_move_result transfers the value.
        if (!cod_model64())
            m &= cod_byte_regs;
        if (!m)
            m = cod_byte_regs;
        code = cg_alloc_regs(&m, &reg, ty_int);
        // The low four bits of a conditional jump are its condition code, so JNE, 0x75, becomes
        // SETNE, 0x0F95.
        CodeItem *set = cod_gen_reg_reg(nullptr, 0x0F90 | (jop & 0xF), 0, reg);
        // Without a REX prefix, byte registers 4 to 7 would mean AH, CH, DH and BH; a plain REX
        // selects the low bytes of SP, BP, SI and DI.
        if (cod_model64() && reg >= 4)
            cgen_code_orrex(set, REX_plain);
        code = codelist_join(code, set);
        // SETcc writes one byte and leaves the rest of the register as it was, so the byte is
        // zero-extended.
        CodeItem *ext = cod_gen_reg_reg(nullptr, 0x0FB6, reg, reg);
        if (rexw)
            cgen_code_orrex(ext, REX_W);
        if (cod_model64() && reg >= 4)
            cgen_code_orrex(ext, REX_plain);
        code = codelist_join(code, ext);
        *wanted &= ~mask_flags;
        // Neither SETcc nor MOVZX changes the flags, so those of the comparison still stand and
        // the move is not asked to produce them.
        return codelist_join(code, cod_move_result(e, bit(reg), wanted));
    }
    uint32_t m = *wanted & (cod_alloc_regs | mask_bp);
    uint32_t known = rs.const_valid;
    code = cg_alloc_regs(&m, &reg, ty_int);
    rs.const_valid = known;
    if (!flags && (jop == JC || jop == JNC)) {
        code = codelist_join(code, cg_regs_clobbered(bit(reg)));
        // Subtracting the register and the carry from the register leaves -1 when the carry was
        // set and 0 when it was clear.
        CodeItem *sbb = cod_gen_reg_reg(nullptr, 0x1B, reg, reg);
        if (rexw)
            cgen_code_orrex(sbb, REX_W);
        code = codelist_join(code, sbb);
        // Under in_cond the mask of -1 or 0 is the result. Otherwise NEG turns -1 into 1 for JC,
        // and INC turns -1 into 0 and 0 into 1 for JNC. The one-byte INC opcodes are REX prefixes
        // in 64-bit mode, hence the 0xFF form there.
        if (!in_cond) {
            CodeItem *fix = jop == JNC ? (cod_model64() ? cod_gen_reg_reg(nullptr, 0xFF, 0, reg)
                                                        : cgen_append_op(nullptr, 0x40 + reg))
                                       : cod_gen_reg_reg(nullptr, 0xF7, 3, reg);
            if (rexw)
                cgen_code_orrex(fix, REX_W);
            code = codelist_join(code, fix);
        }
    } else {
        // The mask can be made only from the carry and with the flags given up, so any other
        // comparison under in_cond is an internal error.
        if (in_cond)
            cod4_assert(COD4_IE_cmp_in_cond);
        CodeItem *over = jump_target();
        // The first load must keep the flags because the jump after it reads them. The second
        // needs to do so only if the caller wants the flags too.
        code = cod_load_const_reg(code, reg, 1, LC_keep_flags | (rexw ? (uint32_t)LC_quad : 0u));
        code = cod_gen_jump(code, jop, kind_code, over);
        code = cod_load_const_reg(code, reg, 0, flags ? (uint32_t)LC_keep_flags : 0u);
        code = codelist_join(code, over);
        rs.const_valid &= ~bit(reg);
    }
    *wanted = bit(reg) | (flags ? mask_flags : 0u);
    return code;
}

// Signed two-word comparison of the 32-bit model, built inline: DX becomes
// -1, 0 or +1 and the flags are those of the matching signed comparison.
CodeItem *compare_two_word_inline()
{
    CodeItem *done = jump_target();
    CodeItem *up = jump_target();
    // If the high words differ, this signed comparison settles the order: DX keeps its value and
    // these flags are the ones that reach done.
    CodeItem *code = mark_flags(cod_gen_reg_reg(nullptr, 0x3B, reg_dx, reg_cx));
    code = cod_gen_jump(code, JNE, kind_code, done);
    // XOR changes the flags, so DX is cleared before the low words are compared, not after.
    code = cod_gen_reg_reg(code, 0x33, reg_dx, reg_dx);
    code = mark_flags(cod_gen_reg_reg(code, 0x3B, reg_ax, reg_bx));
    code = cod_gen_jump(code, JE, kind_code, done);
    // Low words have no sign, hence JA. DEC takes DX from 0 to -1, whose flags read as less; INC
    // takes it to 1, which reads as greater. Neither touches the carry, so only signed or equality
    // conditions may be tested afterwards.
    code = cod_gen_jump(code, JA, kind_code, up);
    code = mark_flags(cgen_append_op(code, 0x48 + reg_dx));
    code = cod_gen_jump(code, JMP, kind_code, done);
    code = codelist_join(code, up);
    code = mark_flags(cgen_append_op(code, 0x40 + reg_dx));
    code = codelist_join(code, done);
    // Whatever code is needed to free DX has to run before the comparison changes it, so it is
    // joined in front.
    return codelist_join(cg_regs_clobbered(mask_dx), code);
}

}  // namespace

// Tries special forms first and falls through to comparing two registers. A path that produces
// just flags returns directly; the others end in flags_to_value, which adds nothing when no
// register is wanted. The operands may be exchanged on the way, but jop stays fixed, so each
// exchange must be balanced by reverse.
CodeItem *cod_gen_compare(ExprNode *e, uint32_t *wanted)
{
    bool in_cond = cod_compare_in_cond != 0;
    // The request is read once and cleared before the operands are generated, so a comparison
    // nested inside them does not inherit it.
    cod_compare_in_cond = 0;
    ExprNode *e1 = e->left, *e2 = e->right;
    if (*wanted == 0) {
        uint32_t none = 0;
        CodeItem *c1 = cg_gen_expr(e1, &none, 0);
        none = 0;
        return codelist_join(c1, cg_gen_expr(e2, &none, 0));
    }
    unsigned op = e->op;
    uint32_t jop = cod_cond_jump_opcode(e);
    if (!op_is_relational(op))
        cod4_assert(COD4_IE_cmp_op);
    bool eqorne = op == op_eqeq || op == op_ne;
    uint32_t ty1 = e1->eflags, ty2 = e2->eflags;
    int sz = ty_bytes(ty1);
    int ws = word_size();
    bool byte = sz == 1;
    bool m16 = cod_model16(), m64 = cod_model64();
    uint8_t rex = (m64 && sz == 8) ? REX_W : 0;
    CodeItem *c1 = nullptr, *c2 = nullptr, *cmp = nullptr;

    if (ty_is_float(ty1)) {
        uint32_t m = mask_flags;
        if (settings.inline8087) {
            cmp = x87_gen_binary(e, &m);
        } else if (evalu8_is_zero_const(e2) && !eqorne) {
            // The zero-test helpers serve the ordered comparisons; == and
            // != against zero compare with the zero through the general
            // helper (they were an internal error on valid input).
            bool exc = rel_unord_invalid_table[op - OP_REL_FIRST] != 0;
            bool flt = tybasic(ty1) == ty_float;
            uint32_t regs = flt ? cod_long_regs : cod_quad_regs;
            c1 = cg_gen_expr(e1, &regs, 0);
            cmp = cod_gen_helper_call(e, (flt ? helper_ftst0 : helper_dtst0) + (exc ? 1 : 0), &m, 0);
            cg_elem_used(e2);
        } else {
            bool exc = rel_unord_invalid_table[op - OP_REL_FIRST] != 0;
            cmp = cod_gen_binop_helper(e, &m, helper_dcmp + (exc ? 1 : 0));
        }
        return codelist_join4(c1, c2, cmp, flags_to_value(e, jop, in_cond, wanted));
    }

    if (!eqorne && ((m16 && tybasic(ty1) == ty_long && tybasic(ty2) == ty_long) ||
                    (ws == 4 && tybasic(ty1) == ty_llong && tybasic(ty2) == ty_llong))) {
        // The helper or inline sequence answers a signed comparison, so a condition that reads the
        // carry can't be served here.
        if (jop == JC || jop == JNC)
            cod4_assert(COD4_IE_cmp_carry);
        uint32_t m1 = mask_dx | mask_ax;
        // DX:AX and CX:BX are fixed because compare_two_word_inline works on exactly these
        // registers; the first pair is kept while the second operand is evaluated.
        c1 = cg_gen_expr(e1, &m1, 0);
        uint32_t m2 = mask_cx | mask_bx;
        c2 = cg_gen_expr_keep(e2, &m2, mask_dx | mask_ax, 0);
        if (m16) {
            uint32_t f = mask_flags;
            cmp = cod_gen_helper_call(e, helper_lcmp, &f, 0);
        } else {
            cmp = compare_two_word_inline();
        }
        return codelist_join4(c1, c2, cmp, flags_to_value(e, jop, in_cond, wanted));
    }

    unsigned reverse = 0;
    // For > and <= a carry condition works only with the operands exchanged: a > b holds exactly
    // when comparing b with a borrows. An immediate can't stand on the left of CMP, so a constant
    // on the right is an internal error here.
    if ((jop == JC || jop == JNC) && (op == op_gt || op == op_le) &&
        (ty_is_unsigned_or_ptr(ty1) || ty_is_unsigned_or_ptr(ty2))) {
        if (e2->op == op_const || e2->op == op_relconst)
            cod4_assert(COD4_IE_cmp_reverse);
        reverse = 2;
    }
    // Exchanging the operands puts the one kept in a register on the left. Toggling reverse makes
    // up for it: if a reversal was already due, the two cancel.
    if (e1->op == op_var && e2->op == op_var && cg_cse_keep_in_reg(e2)) {
        ExprNode *t = e1;
        e1 = e2;
        e2 = t;
        reverse ^= 2;
    }

    uint32_t pool = byte ? cod_byte_regs : cod_alloc_regs;
    uint32_t retregs = pool;
    CodeItem cs{};
    // Sets the size of one piece of the comparison. It is applied anew to each word because a
    // piece can be narrower than a machine word and cs carries flags over from the previous one.
    auto tmpl_flags = [&](CodeItem *c, int piece) {
        c->flags &= ~ci_opsize;
        if (piece == 2 && !m16)
            c->flags |= ci_opsize;
        c->rex = (uint8_t)((c->rex & ~REX_W) | rex);
    };
    // Two-word operands are compared high word first, and JNE to this target skips the low words.
    // The flags found here therefore come from the first word that differs, or from the low words
    // if the high ones match.
    CodeItem *nop = sz > ws ? jump_target() : nullptr;
    if (sz > 2 * ws)
        cod4_assert(COD4_IE_cmp_size);
    // Compare opcodes: the register-to-memory form 0x39, the other way 0x3B,
    // less one for bytes, the direction toggled when reversed.
    uint32_t cmp_rm_reg = (0x39u ^ reverse) - (byte ? 1u : 0u);
    uint32_t cmp_reg_rm = (0x3Bu ^ reverse) - (byte ? 1u : 0u);
    // The high piece may be narrower than a word: a 6-byte operand with 4-byte words leaves 2
    // bytes.
    int hi_piece = sz > ws ? sz - ws : sz;
    bool general = false;

    bool sym_imm = false;
    if (e2->op == op_relconst) {
        if (m64 && ((settings.flags3 & pic_flag) || settings.target_env == 0x4000)) {
            general = true;
        } else {
            unsigned k = cod_symbol_kind(e2->sym);
            if (k == 3)
                k = kind_extern;
            // Far data can supply both words of its address as immediates. The other data kinds
            // listed qualify only when the operand fits in one word; the rest are loaded into a
            // register by the general form.
            if (k == kind_far_data || ((k == kind_data || k == kind_extern || k == kind_udata) && sz <= ws))
                sym_imm = true;
            else
                general = true;
        }
    }

    if (!general && (e2->op == op_const || sym_imm)) {
        bool zero = e2->op == op_const && is_zero(e2);
        uint32_t vm;
        unsigned vr;
        // TEST of a register with itself sets the same zero, sign, carry and overflow results as a
        // comparison with 0, and needs no immediate. Only the flags are wanted, so flags_to_value
        // is not called.
        if (e2->op == op_const && sz <= ws && *wanted == mask_flags && zero && cg_is_reg_variable(e1, &vm, &vr)) {
            // TEST reg, reg
            unsigned r = vr;
            // Offset 1 is the second byte of the register variable, and AH to BH are numbered four
            // above AL to BL.
            if (byte && e1->offset == 1)
                r += 4;
            cmp = cod_gen_reg_reg(nullptr, byte ? 0x84 : 0x85, r, r);
            tmpl_flags(cmp, sz);
            if (m64 && byte && r >= 4)
                cgen_code_orrex(cmp, REX_plain);
            mark_flags(cmp);
            c1 = cg_gen_expr(e1, &vm, 1);
            cg_elem_used(e2);
            return codelist_join(c1, cmp);
        }
        // A signed comparison with zero whose value alone is wanted is computed by arithmetic on
        // the operand's own register, without a jump. The cases below reduce it to moving a sign
        // bit into bit 0.
        if (e2->op == op_const && zero && !ty_is_unsigned_or_ptr(ty1) && !ty_is_unsigned_or_ptr(ty2) &&
            !(*wanted & mask_flags) && (sz == ws || (m64 && sz == 4)) && op >= op_le && op <= op_ge &&
            (!m16 || op == op_lt || op == op_ge)) {
            uint32_t m = *wanted & (cod_alloc_regs | mask_bp);
            if (!(m & cod_alloc_regs))
                cod4_assert(COD4_IE_cmp_sign_regs);
            c1 = cg_gen_expr(e1, &m, 0);
            unsigned r = lowest(m & (cod_alloc_regs | mask_bp));
            CodeItem *code = cg_regs_clobbered(bit(r));
            uint32_t w = rex ? (uint32_t)REX_W << 16 : 0u;
            uint32_t rb = (r & 8 ? (uint32_t)REX_B << 16 : 0u) | w;
            auto to_lt = [&](CodeItem *list) {
                // Rotating by one brings the sign into bit 0 without a shift by an immediate
                // count, which the 8086 lacks. The other bits remain, so they are masked off,
                // using a register already known to hold 1 if there is one.
                if (m16) {
                    list = cgen_append_op_ea(list, 0xD1, 0xC0 | (r & 7));   // ROL reg, 1
                    unsigned one;
                    if (cgen_reg_with_value(cod_alloc_regs & ~bit(r), 1, &one))
                        return cod_gen_reg_reg(list, 0x23, r, one);
                    return cgen_append_op_ea_val(list, 0x81, 0xE0 | (r & 7), 1);
                }
                // A logical shift by the width less one leaves just the sign: 31 for a 4-byte
                // operand.
                return cgen_append_op_ea_val(list, 0xC1, (0xE8 | (r & 7)) | rb, sz * 8 - 1);
            };
            switch (op) {
            case op_le:
                // Adding -1 and then the carry turns 0 into -1 and restores other values: 0 gives
                // no carry and stays -1, while 5 becomes 4 with a carry and returns to 5. The sign
                // then means less than or equal.
                code = mark_flags(cgen_append_op_ea_val(code, 0x81, (0xC0 | (r & 7)) | rb, -1));
                code = cgen_append_op_ea_val(code, 0x81, (0xD0 | (r & 7)) | rb, 0);
                code = to_lt(code);
                break;
            case op_gt:
                // NEG sets the carry for a nonzero value and SBB subtracts it: 5 becomes -5, then
                // -6, with the sign set; 0 stays 0; -3 becomes 3, then 2. The sign is set for
                // positive values alone.
                code = mark_flags(cgen_append_op_ea(code, 0xF7, (0xD8 | (r & 7)) | rb));
                code = cgen_append_op_ea_val(code, 0x81, (0xD8 | (r & 7)) | rb, 0);
                code = to_lt(code);
                break;
            case op_lt:
                code = to_lt(code);
                break;
            default:
                // The shift moves the sign into the carry, SBB spreads it to 0 or -1, and INC adds
                // one: -3 gives -1, then 0, while 5 gives 0, then 1.
                code = mark_flags(cgen_append_op_ea(code, 0xD1, (0xE0 | (r & 7)) | rb));
                code = cod_gen_reg_reg(code, 0x1B, r, r);
                if (rex)
                    cgen_code_orrex(cgen_code_last(code), REX_W);
                code = m64 ? cgen_append_op_ea(code, 0xFF, (0xC0 | (r & 7)) | rb) : cgen_append_op(code, 0x40 + r);
                break;
            }
            // The register was changed by hand-built instructions, so any constant recorded for it
            // no longer holds.
            cg_reg_state.const_valid &= ~bit(r);
            cg_elem_used(e2);
            return codelist_join3(c1, code, cod_move_result(e, bit(r), wanted));
        }

        if ((data_var(e1) || e1->op == op_ind) && !cg_cse_keep_in_reg(e1)) {
            c1 = cod_build_operand_ea(&cs, e1, keep_load);
            cg_elem_used(e1);
            if (cg_cse_keep_in_reg(e2)) {
                // The constant must not be loaded into a register that the address of e1 still
                // needs, nor into ES when the operand is addressed through it.
                uint32_t rm = pool & ~cod_ea_regs_used(&cs);
                if ((cs.flags & ci_seg_mask) == ci_seg_es)
                    rm &= ~mask_es;
                c2 = cg_gen_expr(e2, &rm, 0);
                cs.opcode = cmp_rm_reg;
                cs.kind2 = kind_none;
                if (sz > ws) {
                    // The address is stepped to the high word for the first comparison and back
                    // for the low one, so a single address setup serves both.
                    cod_ea_next_word(&cs);
                    set_reg_field(&cs, high_reg(rm));
                    tmpl_flags(&cs, hi_piece);
                    cmp = mark_flags(emit(nullptr, &cs));
                    cmp = cod_gen_jump(cmp, JNE, kind_code, nop);
                    cod_ea_prev_word(&cs);
                    set_reg_field(&cs, low_reg(rm));
                    tmpl_flags(&cs, ws);
                } else {
                    set_reg_field(&cs, lowest(rm & ~mask_flags));
                    tmpl_flags(&cs, sz);
                    if (m64 && byte && lowest(rm) >= 4)
                        cs.rex |= REX_plain;
                }
                cmp = mark_flags(emit(cmp, &cs));
            } else {
                cs.opcode = byte ? 0x80 : 0x81;
                // In the reg field, 7 selects CMP among the operations sharing opcodes 0x80 and
                // 0x81.
                set_reg_field(&cs, 7);
                if (sz > ws) {
                    cod_ea_next_word(&cs);
                    set_immediate(&cs, e2, sz, true);
                    tmpl_flags(&cs, hi_piece);
                    cmp = mark_flags(emit(nullptr, &cs));
                    cmp = cod_gen_jump(cmp, JNE, kind_code, nop);
                    cod_ea_prev_word(&cs);
                    set_immediate(&cs, e2, sz, false);
                    tmpl_flags(&cs, ws);
                } else {
                    set_immediate(&cs, e2, sz, false);
                    tmpl_flags(&cs, sz);
                }
                cmp = mark_flags(emit(cmp, &cs));
                cg_elem_used(e2);
            }
            cmp = codelist_join(cmp, nop);
            return codelist_join4(c1, c2, cmp, flags_to_value(e, jop, in_cond, wanted));
        }
        // A constant worth keeping in a register goes to the register form below, provided the
        // pool has more than one register not taken by register variables, since both operands
        // need one.
        if (cg_cse_keep_in_reg(e2) && e1->op != op_eq && !is_regvar(e1) &&
            cg_bit_count(pool & ~cg_reg_state.regvar_regs) > 1) {
            general = true;
        } else if ((e1->op == op_strcmp || (e1->op == op_eq && sz <= ws)) && zero && !cg_cse_keep_in_reg(e1)) {
            // The left operand is asked to deliver its result as flags, so no separate comparison
            // with zero is emitted.
            uint32_t m = mask_flags;
            c1 = cg_gen_expr(e1, &m, 0);
            cg_elem_used(e2);
            return codelist_join(c1, flags_to_value(e, jop, in_cond, wanted));
        } else if (sz <= ws && zero && e1->op == op_add && *wanted == mask_flags) {
            // The addition is asked for its flags along with its value, which replaces the
            // comparison. The caller wants flags only, so the list is returned as it is.
            uint32_t m = retregs | mask_flags;
            c1 = cg_gen_expr(e1, &m, 0);
            cg_elem_used(e2);
            return c1;
        } else {
            c1 = cg_gen_expr(e1, &retregs, 1);
            retregs &= ~mask_flags;
            if (byte) {
                unsigned r = lowest(retregs);
                if (e1->op == op_var && e1->offset == 1 && is_regvar(e1)) {
                    // A second-byte operand lies in AH to BH, which exist only for registers 0 to
                    // 3.
                    if (r >= 4)
                        cod4_assert(COD4_IE_cmp_high_byte);
                    r += 4;
                }
                cs.opcode = 0x80;
                cs.modrm = (uint8_t)(0xF8 | (r & 7));
                cs.rex = (r & 8) ? REX_B : 0;
                if (m64 && r >= 4)
                    cs.rex |= REX_plain;
                set_immediate(&cs, e2, sz, false);
                cmp = mark_flags(emit(nullptr, &cs));
                cg_elem_used(e2);
            } else if (sz <= ws) {
                unsigned r = lowest(retregs);
                unsigned held;
                uint32_t v = e2->op == op_const ? (uint32_t)const_bits(e2, 0, (unsigned)sz) : 0;
                if (sz == 2)
                    v &= 0xFFFF;
                // If another register is already known to hold the constant, it is compared
                // directly and the immediate is saved. The operand's own registers are excluded
                // from the search.
                if (e2->op == op_const && sz >= 4 &&
                    cgen_reg_with_value(cod_alloc_regs & ~retregs, v, &held)) {
                    cmp = cod_gen_reg_reg(nullptr, 0x3B, r, held);
                } else {
                    cs.opcode = 0x81;
                    cs.modrm = (uint8_t)(0xF8 | (r & 7));
                    cs.rex = (r & 8) ? REX_B : 0;
                    set_immediate(&cs, e2, sz, false);
                    cmp = emit(nullptr, &cs);
                }
                tmpl_flags(cmp, sz);
                mark_flags(cmp);
                cg_elem_used(e2);
            } else {
                unsigned hr = high_reg(retregs), lr = low_reg(retregs);
                cs.opcode = 0x81;
                cs.modrm = (uint8_t)(0xF8 | (hr & 7));
                set_immediate(&cs, e2, sz, true);
                tmpl_flags(&cs, hi_piece);
                cmp = mark_flags(emit(nullptr, &cs));
                cmp = cod_gen_jump(cmp, JNE, kind_code, nop);
                // Only the register and the immediate change for the low word; the opcode and the
                // CMP digit stay in cs.
                cs.modrm = (uint8_t)(0xF8 | (lr & 7));
                set_immediate(&cs, e2, sz, false);
                tmpl_flags(&cs, ws);
                cmp = mark_flags(emit(cmp, &cs));
                cg_elem_used(e2);
            }
            cmp = codelist_join(cmp, nop);
            return codelist_join4(c1, c2, cmp, flags_to_value(e, jop, in_cond, wanted));
        }
    }

    if (!general && e2->op == op_var && is_regvar(e2) && sz <= ws &&
        (e1->op == op_var || (e1->op == op_ind && !cg_cse_keep_in_reg(e1)))) {
        uint32_t vm;
        unsigned vr;
        cg_is_reg_variable(e2, &vm, &vr);
        // The register holding e2 is added to the set passed for the address of e1, because the
        // comparison reads both at once.
        c1 = cod_build_operand_ea(&cs, e1, keep_load | vm);
        cg_elem_used(e1);
        cs.opcode = cmp_rm_reg;
        unsigned r = vr;
        if (byte && e2->offset == 1)
            r += 4;
        set_reg_field(&cs, r);
        tmpl_flags(&cs, sz);
        if (m64 && byte && r >= 4)
            cs.rex |= REX_plain;
        cmp = mark_flags(emit(nullptr, &cs));
        cg_elem_used(e2);
        return codelist_join3(c1, cmp, flags_to_value(e, jop, in_cond, wanted));
    }

    if (!general && (e2->op == op_var || (e2->op == op_ind && !is_cse(e2)))) {
        c1 = cg_gen_expr(e1, &retregs, 1);
        retregs &= ~mask_flags;
        if (sz <= ws) {
            // The left operand's registers are passed along while the address of e2 is built,
            // since they must still hold it when the instruction runs.
            c2 = cod_gen_ea_instr(e2, &cs, cmp_reg_rm, lowest(retregs), 0, retregs, 0);
            CodeItem *last = cgen_code_last(c2);
            tmpl_flags(last, sz);
            mark_flags(last);
            if (m64 && byte && lowest(retregs) >= 4)
                last->rex |= REX_plain;
        } else {
            // Passing ws as the offset addresses the high word. cs comes back with that address,
            // so the low comparison below needs only a step back and the other register.
            c2 = cod_gen_ea_instr(e2, &cs, cmp_reg_rm, high_reg(retregs), ws, retregs, 0);
            CodeItem *last = cgen_code_last(c2);
            tmpl_flags(last, hi_piece);
            mark_flags(last);
            c2 = cod_gen_jump(c2, JNE, kind_code, nop);
            cod_ea_prev_word(&cs);
            set_reg_field(&cs, low_reg(retregs));
            tmpl_flags(&cs, ws);
            c2 = mark_flags(emit(c2, &cs));
        }
        cg_elem_used(e2);
        c2 = codelist_join(c2, nop);
        return codelist_join3(c1, c2, flags_to_value(e, jop, in_cond, wanted));
    }

    // The general form: both operands in registers.
    c1 = cg_gen_expr_keep(e1, &retregs, 0, 1);
    retregs &= ~mask_flags;
    uint32_t rm = pool & ~retregs;
    c2 = cg_gen_expr_keep(e2, &rm, retregs, 0);
    rm &= ~mask_flags;
    if (sz <= ws) {
        unsigned r = lowest(retregs), rr = lowest(rm);
        cmp = cod_gen_reg_reg(nullptr, cmp_reg_rm, r, rr);
        tmpl_flags(cmp, sz);
        // One byte register numbered 4 or above is enough to need the plain REX, whichever side it
        // is on.
        if (m64 && byte && (r >= 4 || rr >= 4))
            cgen_code_orrex(cmp, REX_plain);
        mark_flags(cmp);
    } else {
        cmp = cod_gen_reg_reg(nullptr, cmp_reg_rm, high_reg(retregs), high_reg(rm));
        tmpl_flags(cmp, hi_piece);
        mark_flags(cmp);
        cmp = cod_gen_jump(cmp, JNE, kind_code, nop);
        CodeItem *low = cod_gen_reg_reg(nullptr, cmp_reg_rm, low_reg(retregs), low_reg(rm));
        tmpl_flags(low, ws);
        cmp = codelist_join(cmp, mark_flags(low));
    }
    cmp = codelist_join(cmp, nop);
    return codelist_join4(c1, c2, cmp, flags_to_value(e, jop, in_cond, wanted));
}

// Unlike cod_gen_compare, this jumps on the high words before looking at the low ones. Each branch
// below only prepares the two comparisons, hi and lo; the jumps are attached at the end. Bit 0 of
// jcond set means jump if the relation holds, clear means jump if it does not.
CodeItem *cod_gen_compare_for_jump(ExprNode *e, uint32_t jcond, unsigned fltarg, void *targ)
{
    // Indexed by op - op_le. High words carry the sign and use the signed jumps JL and JG; low
    // words use the unsigned JBE, JA, JB and JAE, and there equality counts for <= and >=.
    static const uint8_t high_jump[4] = {0x7C, 0x7F, 0x7C, 0x7F};
    static const uint8_t low_jump[4] = {0x76, 0x77, 0x72, 0x73};
    ExprNode *e1 = e->left, *e2 = e->right;
    unsigned op = e->op;
    if (op < op_le || op > op_ge)
        cod4_assert(COD4_IE_cmp_op);
    if (e1->op == op_var && e2->op == op_var && cg_cse_keep_in_reg(e2)) {
        ExprNode *t = e1;
        e1 = e2;
        e2 = t;
        // The relation is mirrored here instead of toggling the opcode direction, since the jumps
        // are chosen from op: a < b becomes b > a.
        op = rel_swap_table[op - OP_REL_FIRST];
    }
    int ws = word_size();
    CodeItem *nop = jump_target();
    uint32_t retregs = cod_alloc_regs;
    CodeItem *c1 = nullptr, *c2 = nullptr, *hi = nullptr, *lo = nullptr;
    CodeItem cs{};
    auto reg_cmp = [&](unsigned r, unsigned rr) { return mark_flags(cod_gen_reg_reg(nullptr, 0x3B, r, rr)); };

    if (e2->op == op_const && !cg_cse_keep_in_reg(e2) && (data_var(e1) || e1->op == op_ind) &&
        !cg_cse_keep_in_reg(e1)) {
        // Both comparisons are built ahead from one address, high word first, and kept as separate
        // lists so that jumps can be placed between them.
        c1 = cod_build_operand_ea(&cs, e1, 0);
        cg_elem_used(e1);
        cs.opcode = 0x81;
        set_reg_field(&cs, 7);
        cod_ea_next_word(&cs);
        set_immediate(&cs, e2, 2 * ws, true);
        hi = mark_flags(emit(nullptr, &cs));
        cod_ea_prev_word(&cs);
        set_immediate(&cs, e2, 2 * ws, false);
        lo = mark_flags(emit(nullptr, &cs));
        cg_elem_used(e2);
    } else if (e2->op == op_const && !cg_cse_keep_in_reg(e2)) {
        c1 = cg_gen_expr(e1, &retregs, 0);
        cs.opcode = 0x81;
        cs.modrm = (uint8_t)(0xF8 | high_reg(retregs));
        set_immediate(&cs, e2, 2 * ws, true);
        hi = mark_flags(emit(nullptr, &cs));
        cs.modrm = (uint8_t)(0xF8 | low_reg(retregs));
        set_immediate(&cs, e2, 2 * ws, false);
        lo = mark_flags(emit(nullptr, &cs));
        cg_elem_used(e2);
    } else if ((e2->op == op_var || (e2->op == op_ind && !is_cse(e2))) && !cg_cse_keep_in_reg(e2)) {
        c1 = cg_gen_expr(e1, &retregs, 0);
        retregs &= ~mask_flags;
        hi = cod_gen_ea_instr(e2, &cs, 0x3B, high_reg(retregs), ws, retregs, 0);
        mark_flags(hi);
        cod_ea_prev_word(&cs);
        set_reg_field(&cs, low_reg(retregs));
        lo = mark_flags(emit(nullptr, &cs));
        cg_elem_used(e2);
    } else {
        c1 = cg_gen_expr_keep(e1, &retregs, 0, 1);
        retregs &= ~mask_flags;
        uint32_t rm = cod_alloc_regs & ~retregs;
        c2 = cg_gen_expr_keep(e2, &rm, retregs, 0);
        hi = reg_cmp(high_reg(retregs), high_reg(rm));
        lo = reg_cmp(low_reg(retregs), low_reg(rm));
    }
    // To negate the relation, toggling 3 exchanges JL and JG, 0x7C and 0x7F, while toggling 1 in
    // the low jump exchanges pairs such as JBE and JA.
    unsigned j = high_jump[op - op_le];
    if (!(jcond & 1))
        j ^= 3;
    unsigned j2 = low_jump[op - op_le];
    if (!(jcond & 1))
        j2 ^= 1;
    // For a true <=, JL goes to the target, JG to nop, and equal high words fall through to the
    // low comparison with JBE. High words 1 and 2 thus jump at once, whatever the low words are.
    hi = cod_gen_jump(hi, j, fltarg, targ);
    hi = cod_gen_jump(hi, j ^ 3, kind_code, nop);
    lo = cod_gen_jump(lo, j2, fltarg, targ);
    // Control leaves the block: the live common subexpressions are saved.
    // The x87 stack is not modelled yet, so only the registers' are.
    CodeItem *save = cg_save_live_cses(0);
    cg_elem_used(e);
    // The saves stand after the operands but before the first comparison, so they come ahead of
    // both ways out and can't disturb flags that a jump is about to read.
    return codelist_join6(c1, c2, save, hi, lo, nop);
}
