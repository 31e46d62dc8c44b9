// The multiplicative operator-assignments (*=, /=, %=) and the shift
// operator-assignments (<<=, >>=).
#include "codegen/cgxmm.h"
#include "codegen/cod4_shared.h"
#include "foundation/util.h"
#include "repr/el.h"

using namespace cod4;

namespace {

// A remainder is asked for by the number after its quotient, 3 after helper_ldiv and 5 after
// helper_uldiv, so those two slots have to stay the remainder helpers.
constexpr unsigned helper_lmul = 1, helper_ldiv = 2, helper_uldiv = 4;

bool reg_dest(const CodeItem *cs) { return (cs->modrm & 0xC0) == 0xC0; }

uint32_t rexw_bits(int sz) { return cod_model64() && sz == 8 ? (uint32_t)REX_W << 16 : 0u; }

// An instruction on a register: ModRM mod 3 with `ext` in the reg field.
CodeItem *on_reg(CodeItem *list, uint32_t opcode, unsigned ext, unsigned r, int sz)
{
    // The low three bits of r go into ModRM and the fourth becomes REX_B: ext 4 on register 3
    // gives 0xE3, and on register 9 gives 0xE1 with REX_B.
    return cgen_append_op_ea(list, opcode, (0xC0 | ext << 3 | (r & 7)) | (r & 8 ? (uint32_t)REX_B << 16 : 0u) |
                                               rexw_bits(sz));
}

CodeItem *reg_reg(CodeItem *list, uint32_t opcode, unsigned reg, unsigned rm, int sz)
{
    list = cod_gen_reg_reg(list, opcode, reg, rm);
    if (rexw_bits(sz))
        cgen_code_orrex(cgen_code_last(list), REX_W);
    return list;
}

}  // namespace

// Vectors and floating types are handed over first. An integer of up to one word is computed in a
// register and stored back, with shorter sequences for constant multipliers and signed division by
// powers of two; a two-word integer goes through DX:AX and CX:BX or a run-time helper. cs keeps
// the address of the destination's first word throughout, so the closing stores can reuse it.
CodeItem *cod_gen_mul_opassign(ExprNode *e, uint32_t *wanted)
{
    ExprNode *e1 = e->left, *e2 = e->right;
    unsigned op = e->op;
    uint32_t ty1 = e1->eflags;
    int sz = ty_bytes(ty1);
    int ws = word_size();
    bool byte = sz == 1;
    bool m16 = cod_model16();
    if ((ty_attr(ty1) & TYA_vector) && settings.sse && op != op_modass && !(*wanted & bit(reg_x87_top)))
        return xmm_gen_lvalue_op(e, wanted);
    if (ty_is_float(ty1))
        return cod_float_opassign(op, wanted, e);
    bool uns = ty_is_unsigned_or_ptr(ty1) || ty_is_unsigned_or_ptr(e2->eflags);
    CodeItem cs{};
    CodeItem *value = nullptr, *addr = nullptr, *code = nullptr;

    if (sz <= ws) {
        unsigned result = op == op_modass ? reg_dx : reg_ax;
        // Reg field of F6/F7: 4 is MUL, 5 IMUL, 6 DIV and 7 IDIV, so adding 2 turns a multiply
        // into the divide of the same signedness.
        unsigned group = (uns ? 4u : 5u) + (op == op_mulass ? 0u : 2u);
        uint32_t g3 = byte ? 0xF6 : 0xF7;
        if (op == op_mulass && e2->op == op_const && cpu() >= 2 && !byte) {
            int64_t k = expr_value_int(e2);
            cg_elem_used(e2);
            addr = cod_build_operand_ea(&cs, e1, 0);
            uint32_t used = cod_ea_regs_used(&cs);
            // The address registers are left out because the product is written before the store,
            // which still needs the address. If the wish leaves nothing, another allocatable
            // register is taken.
            uint32_t m = *wanted & (cod_alloc_regs | mask_bp) & ~used;
            if (!m)
                m = cod_alloc_regs & ~used;
            code = cg_alloc_regs(&m, &result, ty1);
            cs.opcode = 0x69;
            set_reg_field(&cs, result);
            cs.kind2 = kind_const;
            cs.opnd2.value = (int32_t)k;
            code = emit(code, &cs);
        } else if (op == op_mulass && !m16 && !byte) {
            uint32_t m = *wanted & (cod_alloc_regs | mask_bp);
            if (!m)
                m = cod_alloc_regs;
            value = cg_gen_expr(e2, &m, 0);
            m &= ~mask_flags;
            addr = cod_build_operand_ea(&cs, e1, m);
            code = cg_regs_clobbered(m);
            result = lowest(m & (cod_alloc_regs | mask_bp));
            // The low word of a product is the same for signed and unsigned factors, so uns does
            // not matter to this two-operand IMUL.
            cs.opcode = 0x0FAF;
            set_reg_field(&cs, result);
            code = emit(code, &cs);
        } else if (op == op_mulass) {
            // The one-operand form has AX as a fixed factor, so e2 goes there. A word product
            // fills DX:AX while a byte product stays in AX, hence the two clobber masks below.
            uint32_t m = mask_ax;
            value = cg_gen_expr(e2, &m, 0);
            addr = cod_build_operand_ea(&cs, e1, mask_ax);
            code = cg_regs_clobbered(byte ? mask_ax : mask_ax | mask_dx);
            cs.opcode = g3;
            set_reg_field(&cs, group);
            code = emit(code, &cs);
        } else {
            if (byte)
                cod4_assert(COD4_IE_mul_byte_div);
            if (sz == 2 && !m16)
                cod4_assert(COD4_IE_mul_short_div);
            int k = e2->op == op_const ? bits_log2_exact((uint64_t)expr_value_int(e2)) : -1;
            // A right shift by an immediate count needs cpu 2 or above. Division by 2 uses the
            // shift by one, and a remainder is masked, so those two escape the restriction.
            if (speed() && e2->op == op_const && !uns && (sz == ws || (cod_model64() && sz == 4)) && k >= 1 &&
                !(cpu() < 2 && k != 1 && op == op_divass)) {
                if (k >= 32)
                    cod4_assert(COD4_IE_mul_pow2);
                addr = cod_build_operand_ea(&cs, e1, mask_ax | mask_dx);
                CodeItem load = cs;
                load.opcode = 0x8B;
                set_reg_field(&load, reg_ax);
                code = emit(nullptr, &load);
                cg_elem_used(e2);
                code = codelist_join(code, cg_regs_clobbered(mask_ax | mask_dx));
                // Sign extension leaves DX as -1 for a negative dividend and 0 otherwise. The
                // sequences below use it as the correction that rounds toward zero.
                code = cgen_append_op(code, 0x99);
                if (rexw_bits(sz))
                    cgen_code_orrex(cgen_code_last(code), REX_W);
                int32_t mask = (int32_t)((1u << k) - 1);
                if (op == op_divass && k == 1) {
                    // Subtracting -1 adds one to a negative dividend before the shift: -7 becomes
                    // -6, then -3, where a bare shift would give -4.
                    code = reg_reg(code, 0x2B, reg_ax, reg_dx, sz);
                    code = on_reg(code, 0xD1, 7, reg_ax, sz);
                    result = reg_ax;
                } else if (k == 1) {
                    // The low bit is taken after a complement of negative values and added to the
                    // sign: -3 becomes 2, its low bit is 0 and DX ends as -1; -4 becomes 3, its
                    // low bit is 1 and DX ends as 0.
                    code = reg_reg(code, 0x33, reg_ax, reg_dx, sz);
                    code = cgen_append_op_ea_val(code, 0x81, 0xE0 | rexw_bits(sz), 1);
                    code = reg_reg(code, 0x03, reg_dx, reg_ax, sz);
                    result = reg_dx;
                } else if (op == op_divass) {
                    if (cpu() < 2)
                        cod4_assert(COD4_IE_mul_sar);
                    // A negative dividend gets the mask added first: for -7 / 4, k is 2 and the
                    // mask 3, so -7 + 3 = -4 and the shift gives -1.
                    code = cgen_append_op_ea_val(code, 0x81, 0xE2 | rexw_bits(sz), mask);
                    code = reg_reg(code, 0x03, reg_ax, reg_dx, sz);
                    code = cgen_append_op_ea_val(code, 0xC1, 0xF8 | rexw_bits(sz), k);
                    result = reg_ax;
                } else {
                    // XOR and SUB with the sign give the absolute value, and the same pair after
                    // the AND puts the sign back: -7 % 4 goes to 7, 3 and -3.
                    code = reg_reg(code, 0x33, reg_ax, reg_dx, sz);
                    code = reg_reg(code, 0x2B, reg_ax, reg_dx, sz);
                    code = cgen_append_op_ea_val(code, 0x81, 0xE0 | rexw_bits(sz), mask);
                    code = reg_reg(code, 0x33, reg_ax, reg_dx, sz);
                    code = reg_reg(code, 0x2B, reg_ax, reg_dx, sz);
                    result = reg_ax;
                }
            } else {
                uint32_t m = cod_alloc_regs & ~(mask_ax | mask_dx);
                value = cg_gen_expr(e2, &m, 0);
                m &= ~mask_flags;
                unsigned reg = lowest(m);
                addr = cod_build_operand_ea(&cs, e1, m | mask_ax | mask_dx);
                code = cg_regs_clobbered(mask_ax | mask_dx);
                CodeItem load = cs;
                load.opcode = 0x8B;
                set_reg_field(&load, reg_ax);
                code = emit(code, &load);
                // The high half of the dividend must match the signedness: zero for DIV, copies of
                // the sign bit for IDIV. A leftover value in DX would give a wrong quotient or a
                // divide fault.
                if (uns)
                    code = cod_load_const_reg(code, reg_dx, 0, 0);
                else {
                    code = cgen_append_op(code, 0x99);
                    if (rexw_bits(sz))
                        cgen_code_orrex(cgen_code_last(code), REX_W);
                }
                code = codelist_join(code, cg_regs_clobbered(mask_ax | mask_dx));
                code = on_reg(code, 0xF7, group, reg, sz);
            }
        }
        cs.opcode = byte ? 0x88 : 0x89;
        cs.kind2 = kind_none;
        set_reg_field(&cs, result);
        CodeItem *store = nullptr;
        if (!(reg_dest(&cs) && (unsigned)((cs.modrm & 7) | (cs.rex & REX_B ? 8 : 0)) == result))
            store = emit(nullptr, &cs);
        if (is_cse(e1))
            cg_note_value_in_regs(e1, bit(result), !op_is_leaf(e1->op));
        cg_elem_used(e1);
        return codelist_join6(value, addr, code, store, cod_move_result(e, bit(result), wanted), nullptr);
    }

    if (sz != 2 * ws)
        cod4_assert(COD4_IE_mul_size);
    // The second operand goes into CX:BX, low half in BX, and the destination into DX:AX, so the
    // address must avoid all four.
    uint32_t m = mask_cx | mask_bx;
    value = cg_gen_expr(e2, &m, 0);
    addr = cod_build_operand_ea(&cs, e1, mask_ax | mask_bx | mask_cx | mask_dx);
    uint32_t used = cod_ea_regs_used(&cs);
    code = cg_regs_clobbered(mask_ax | mask_dx);
    CodeItem load = cs;
    load.opcode = 0x8B;
    set_reg_field(&load, reg_ax);
    code = emit(code, &load);
    cod_ea_next_word(&load);
    set_reg_field(&load, reg_dx);
    code = emit(code, &load);
    uint32_t result = mask_dx | mask_ax;
    if (op == op_mulass && cpu() >= 7) {
        // The result is AX*BX plus the cross products AX*CX and DX*BX moved up one word. The cross
        // products need just their low words and are summed in CX before MUL overwrites AX and DX;
        // the product of the two high halves falls outside the result.
        code = codelist_join(code, cg_regs_clobbered(mask_cx | mask_ax | mask_dx));
        code = cod_gen_reg_reg(code, 0x0FAF, reg_cx, reg_ax);
        code = cod_gen_reg_reg(code, 0x0FAF, reg_dx, reg_bx);
        code = cod_gen_reg_reg(code, 0x03, reg_cx, reg_dx);
        code = on_reg(code, 0xF7, 4, reg_bx, 4);
        code = cod_gen_reg_reg(code, 0x03, reg_dx, reg_cx);
    } else {
        unsigned helper = op == op_mulass ? helper_lmul : uns ? helper_uldiv : helper_ldiv;
        if (op == op_modass) {
            helper++;
            result = mask_cx | mask_bx;
        }
        uint32_t w = result;
        // The registers in used hold the address, which has to survive the call for the stores
        // that follow.
        code = codelist_join(code, cod_gen_helper_call(e, helper, &w, used));
    }
    unsigned lr = lowest(result & low_word_regs), hr = lowest(result & high_word_regs);
    cs.opcode = 0x89;
    cs.kind2 = kind_none;
    set_reg_field(&cs, lr);
    CodeItem *store = emit(nullptr, &cs);
    cod_ea_next_word(&cs);
    set_reg_field(&cs, hr);
    store = emit(store, &cs);
    if (is_cse(e1))
        cg_note_value_in_regs(e1, result, !op_is_leaf(e1->op));
    cg_elem_used(e1);
    return codelist_join6(value, addr, code, store, cod_move_result(e, result, wanted), nullptr);
}

// The shift works directly on the destination when nothing is wanted, when a constant one-word
// shift can supply the flags by itself, or when two words are involved. Otherwise the value is
// loaded, shifted in a register and stored back. On return *wanted holds the registers that have
// the result.
CodeItem *cod_gen_shift_opassign(ExprNode *e, uint32_t *wanted)
{
    ExprNode *e1 = e->left, *e2 = e->right;
    uint32_t ty1 = e1->eflags;
    int sz = ty_bytes(ty1);
    int ws = word_size();
    bool byte = expr_bytes(e) == 1;
    bool m16 = cod_model16();
    if (expr_bytes(e2) > ws)
        cod4_assert(COD4_IE_shift_count);
    uint32_t vm;
    unsigned vr;
    // A common subexpression needs its new value in a register to be shared, so one is requested
    // even if the caller asked for none.
    if (is_cse(e1) && !(*wanted & (cod_alloc_regs | mask_bp)) && !cg_is_reg_variable(e1, &vm, &vr))
        *wanted |= cod_alloc_regs;
    unsigned op = e->op;
    if (op == op_shrass && !ty_is_unsigned_or_ptr(ty1))
        op = op_ashrass;
    unsigned ext, ext_high;
    switch (op) {
    // ext shifts the word that goes first, and ext_high rotates the other one through carry: 2 is
    // RCL and 3 is RCR.
    case op_shlass: ext = 4; ext_high = 2; break;
    case op_shrass: ext = 5; ext_high = 3; break;
    case op_ashrass: ext = 7; ext_high = 3; break;
    default: cod4_assert(COD4_IE_shift_op);
    }
    bool flags = (*wanted & mask_flags) != 0;
    bool const_count = e2->op == op_const;
    int64_t n = const_count ? expr_value_int(e2) : 0;
    uint32_t opcode = 0xD3;
    int loops = 1;
    // A constant count becomes an immediate where one instruction can do it, or up to three shifts
    // by one; the rest goes through CL. On two words a count of 3 is unrolled, while 5 becomes a
    // loop on CX.
    if (const_count) {
        if (cpu() >= 2 && sz <= ws && n != 1)
            opcode = 0xC1;
        else if (n <= 3 && n >= 0) {
            opcode = 0xD1;
            loops = (int)n;
        }
    }
    CodeItem *count = nullptr;
    if (opcode == 0xD3) {
        uint32_t m = mask_cx;
        count = cg_gen_expr(e2, &m, 0);
    } else {
        cg_elem_used(e2);
    }
    CodeItem cs{};
    CodeItem *addr = cod_build_operand_ea(&cs, e1, mask_cx);
    CodeItem *code = cod_clobber_rm_reg(&cs);
    if (byte)
        opcode &= ~1u;
    uint32_t result = 0;
    // With a count in CL the shift cannot be relied on for flags, since a count of zero leaves
    // them untouched.
    bool memory_form = *wanted == 0 || (*wanted == mask_flags && const_count && sz <= ws) || sz > ws;

    if (memory_form) {
        if (sz <= ws) {
            cs.opcode = opcode;
            set_reg_field(&cs, ext);
            cs.kind2 = opcode == 0xC1 || opcode == 0xC0 ? kind_const : kind_none;
            cs.opnd2.value = n;
            for (int i = 0; i < loops; i++) {
                if (i == loops - 1 && flags && const_count)
                    cs.flags |= ci_flags_used;
                code = emit(code, &cs);
            }
            cs.flags &= ~ci_flags_used;
            cs.kind2 = kind_none;
        } else {
            CodeItem *nop = nullptr;
            bool cl = opcode == 0xD3;
            if (cl) {
                code = codelist_join(code, cg_regs_clobbered(mask_cx));
                // LOOP decrements CX before testing it, so a zero count would wrap round and keep
                // shifting; JCXZ steps over the loop. A constant 0 was unrolled to nothing and
                // does not get here.
                if (!const_count) {
                    if (loops != 1)
                        cod4_assert(COD4_IE_shift_passes);
                    nop = jump_target();
                    code = cod_gen_jump(code, 0xE3, kind_code, nop);
                }
            }
            int passes = cl ? 1 : loops;
            CodeItem w = cs;
            w.opcode = 0xD1;
            w.kind2 = kind_none;
            for (int i = 0; i < passes; i++) {
                CodeItem first = w, second = w;
                // The bit that crosses between the words travels in carry, so a left shift starts
                // at the low word and a right shift at the high one.
                if (op == op_shlass) {
                    set_reg_field(&first, ext);
                    set_reg_field(&second, ext_high);
                    cod_ea_next_word(&second);
                } else {
                    set_reg_field(&first, ext);
                    cod_ea_next_word(&first);
                    set_reg_field(&second, ext_high);
                }
                first.flags |= ci_flags_used;
                code = emit(code, &first);
                CodeItem *target = cgen_code_last(code);
                code = emit(code, &second);
                if (cl) {
                    code = cod_gen_jump(code, 0xE2, kind_code, target);
                    // Both the finished LOOP and the jump on zero leave CX at 0, so that value is
                    // recorded as known.
                    cg_reg_state.const_valid |= mask_cx;
                    cg_reg_state.const_value[reg_cx] = 0;
                }
            }
            code = codelist_join(code, nop);
            if (*wanted & (cod_alloc_regs | mask_bp)) {
                uint32_t m = *wanted & cod_alloc_regs;
                if (!m)
                    m = cod_alloc_regs;
                unsigned r;
                code = codelist_join(code, cg_alloc_regs(&m, &r, ty1));
                CodeItem hi = cs, lo = cs;
                hi.opcode = lo.opcode = 0x8B;
                hi.kind2 = lo.kind2 = kind_none;
                cod_ea_next_word(&hi);
                set_reg_field(&hi, lowest(m & high_word_regs));
                set_reg_field(&lo, lowest(m & low_word_regs));
                code = emit(code, &hi);
                code = emit(code, &lo);
                if (flags)
                    code = codelist_join(code, cod_gen_test_result(m, ty1, 1));
                result = m;
            } else if (flags) {
                // For flags alone the words are ORed together, which gives zero just when both are
                // zero. The register avoids the address because the second word is read after it
                // is loaded.
                uint32_t m = cod_alloc_regs & ~cod_ea_regs_used(&cs);
                unsigned r;
                code = codelist_join(code, cg_alloc_regs(&m, &r, ty_int));
                CodeItem lo = cs, hi = cs;
                lo.opcode = 0x8B;
                lo.kind2 = hi.kind2 = kind_none;
                set_reg_field(&lo, r);
                code = emit(code, &lo);
                hi.opcode = 0x0B;
                cod_ea_next_word(&hi);
                set_reg_field(&hi, r);
                hi.flags |= ci_flags_used;
                code = emit(code, &hi);
                result = bit(r);
            }
        }
    } else {
        if (sz > ws)
            cod4_assert(COD4_IE_shift_wide_reg);
        // CX is out because of the count, and the address registers because the store comes after
        // the shift.
        uint32_t pool = (byte ? cod_byte_regs : cod_alloc_regs) & ~mask_cx & ~cod_ea_regs_used(&cs);
        uint32_t m = *wanted & pool;
        if (!m)
            m = pool;
        unsigned r;
        code = codelist_join(code, cg_alloc_regs(&m, &r, ty1));
        CodeItem load = cs;
        load.opcode = byte ? 0x8A : 0x8B;
        load.kind2 = kind_none;
        set_reg_field(&load, r);
        // Without a REX prefix, byte registers 4 to 7 mean AH, CH, DH and BH, so an empty prefix
        // is added to reach the low bytes.
        if (cod_model64() && byte && r >= 4)
            load.rex |= REX_plain;
        code = emit(code, &load);
        if (byte && !(bit(r) & cod_byte_regs))
            cod4_assert(COD4_IE_shift_byte_reg);
        CodeItem sh{};
        sh.opcode = opcode;
        sh.modrm = (uint8_t)(0xC0 | ext << 3 | (r & 7));
        sh.rex = (uint8_t)((r & 8 ? REX_B : 0) | (cod_model64() && sz == 8 ? REX_W : 0) |
                           (cod_model64() && byte && r >= 4 ? REX_plain : 0));
        sh.kind2 = opcode == 0xC1 || opcode == 0xC0 ? kind_const : kind_none;
        sh.opnd2.value = n;
        int reps = m16 ? loops : 1;
        // A left shift yields the same low 16 bits at full width, so a short goes without the
        // prefix unless flags are wanted. A right shift needs it, or stale upper bits of the
        // register would move down into the result.
        if (!m16 && ((expr_bytes(e) == 2 && op != op_shlass) || (flags && const_count)) && expr_bytes(e) == 2)
            sh.flags |= ci_opsize;
        // The last shift supplies the flags, so the request is withdrawn before the move. A count
        // of zero would not set them and is refused.
        if (flags && const_count) {
            if (n == 0)
                cod4_assert(COD4_IE_shift_zero);
            *wanted &= ~mask_flags;
        }
        for (int i = 0; i < reps; i++) {
            if (i == reps - 1 && flags && const_count)
                sh.flags |= ci_flags_used;
            code = emit(code, &sh);
        }
        CodeItem store = load;
        store.opcode = byte ? 0x88 : 0x89;
        if (!(reg_dest(&cs) && (unsigned)((cs.modrm & 7) | (cs.rex & REX_B ? 8 : 0)) == r))
            code = emit(code, &store);
        code = codelist_join(code, cod_move_result(e, bit(r), wanted));
        result = *wanted & ~mask_flags;
    }
    if (is_cse(e1) && !(result & cg_reg_state.regvar_regs))
        cg_note_value_in_regs(e1, result, !op_is_leaf(e1->op));
    cg_elem_used(e1);
    *wanted = result;
    return codelist_join3(count, addr, code);
}
