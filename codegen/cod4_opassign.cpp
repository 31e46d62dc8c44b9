// The additive and logical operator-assignments (+=, -=, &=, ^=, |=), the
// negation in place, and the floating operator-assignments done through
// run-time helpers.
#include "codegen/cg87.h"
#include "codegen/cgxmm.h"
#include "codegen/cod3_exit.h"
#include "codegen/cod4_shared.h"
#include "repr/el.h"
#include "repr/evalu8.h"

using namespace cod4;

namespace {

// Other encodings are derived from first: one less is the byte form, and flipping bit 1 gives OP
// reg, r/m, so 0x29 (SUB) yields 0x28 and 0x2B. A new row has to fit this pattern.
struct OpassignForm {
    uint8_t op;
    uint8_t first;        // OP r/m, reg of the first word
    uint8_t further;      // of the further words
    uint8_t imm_reg;      // reg field of OP r/m, imm
    bool carries;         // the first word's carry goes into the next
};

// ADD and SUB continue as ADC and SBB in the further words. The logical operations pass nothing
// between words and repeat the same opcode.
const OpassignForm opassign_forms[] = {
    {op_addass, 0x01, 0x11, 0, true},
    {op_minass, 0x29, 0x19, 5, true},
    {op_andass, 0x21, 0x21, 4, false},
    {op_xorass, 0x31, 0x31, 6, false},
    {op_orass, 0x09, 0x09, 1, false},
};

// Takes the assignment operators alone; op_postinc and op_postdec must be mapped to op_addass and
// op_minass beforehand, or the search ends in the internal error.
const OpassignForm &form_of(unsigned op)
{
    for (const OpassignForm &f : opassign_forms)
        if (f.op == op)
            return f;
    cod4_assert(COD4_IE_opa_op);
}

bool reg_dest(const CodeItem *cs) { return (cs->modrm & 0xC0) == 0xC0; }
unsigned rm_reg(const CodeItem *cs) { return (cs->modrm & 7) | (cs->rex & REX_B ? 8 : 0); }

void advance(CodeItem *cs, int32_t n) { advance_ea(cs, n); }

// The floating helpers: double forms; the float forms lie 9 further on.
unsigned float_helper(unsigned op)
{
    // Unlike form_of, this takes the post-increment operators as they come. Addition is 13 for
    // double and 13 + 9 = 22 for float, the 9 being added by the caller.
    switch (op) {
    case op_postinc: case op_addass: return 13;
    case op_postdec: case op_minass: return 14;
    case op_mulass: return 6;
    case op_divass: return 7;
    default: cod4_assert(COD4_IE_float_op);
    }
}

CodeItem *mark_flags_last(CodeItem *list)
{
    cgen_code_orflags(cgen_code_last(list), ci_flags_used);
    return list;
}

}  // namespace

// Without inline x87 the old value is loaded or pushed, e2 is evaluated beside it, a helper
// computes, and the result is stored through the same address. That address therefore has to
// survive both the evaluation of e2 and the call.
CodeItem *cod_float_opassign(unsigned op, uint32_t *wanted, ExprNode *e)
{
    if (settings.inline8087)
        return x87_gen_opassign_typed(e, wanted);
    ExprNode *e1 = e->left, *e2 = e->right;
    bool flt = tybasic(e1->eflags) == ty_float;
    unsigned helper = float_helper(op) + (flt ? 9 : 0);
    bool m16 = cod_model16();
    CodeItem cs{};
    CodeItem *addr = cod_build_operand_ea(&cs, e1, cod_quad_regs | mask_cx | mask_bx);
    uint32_t used = cod_ea_regs_used(&cs);
    // An address through ES depends on that register as well, so it joins the ones to be
    // preserved.
    if ((cs.flags & ci_seg_mask) == ci_seg_es)
        used |= mask_es;
    CodeItem *load = nullptr;
    uint32_t value_regs, keep;
    if (flt) {
        load = cg_regs_clobbered(cod_long_regs);
        cs.opcode = 0x8B;
        set_reg_field(&cs, reg_ax);
        load = emit(load, &cs);
        if (m16) {
            cod_ea_next_word(&cs);
            set_reg_field(&cs, reg_dx);
            load = emit(load, &cs);
            cod_ea_prev_word(&cs);
        }
        value_regs = cod_long2_regs;
        keep = used | cod_long_regs;
    } else if (!m16) {
        // The double is handled as two 32-bit halves, low in AX and high, at offset 4, in DX; cs
        // then returns to offset 0 for the store.
        load = cg_regs_clobbered(mask_ax | mask_dx);
        cs.opcode = 0x8B;
        set_reg_field(&cs, reg_ax);
        load = emit(load, &cs);
        advance(&cs, 4);
        set_reg_field(&cs, reg_dx);
        load = emit(load, &cs);
        advance(&cs, -4);
        value_regs = mask_cx | mask_bx;
        keep = used | mask_ax | mask_dx;
    } else {
        cs.opcode = 0xFF;
        set_reg_field(&cs, 6);
        // Pushing from the highest word down leaves the double on the stack in its memory order.
        // Each advance is undone, so the offsets count from the first word.
        for (int at : {6, 4, 2, 0}) {
            advance(&cs, at);
            load = emit(load, &cs);
            advance(&cs, -at);
        }
        // The four word pushes add 8 bytes, which the stack bookkeeping must know while e2 is
        // evaluated.
        cgcod.pushed_bytes += 8;
        value_regs = mask_ax | mask_bx | mask_cx | mask_dx;
        keep = used;
    }
    cgcod.stack_clean++;
    CodeItem *value = cg_gen_expr_keep(e2, &value_regs, keep, 0);
    cgcod.stack_clean--;
    uint32_t result = flt ? cod_long_regs : cod_quad_regs;
    uint32_t m = result;
    CodeItem *call = cod_gen_helper_call(e, helper, &m, used);
    if (is_cse(e1))
        cg_note_value_in_regs(e1, result, !op_is_leaf(e1->op));
    cg_elem_used(e1);
    cs.opcode = 0x89;
    CodeItem *store = cod_gen_word_ops(&cs, e1->eflags);
    return codelist_join6(addr, load, value, call, store, cod_move_result(e, result, wanted));
}

// With no inline x87 the sign is flipped in place by an XOR of 0x80 on the top byte, which needs
// no floating arithmetic. The value is read back just when it is wanted or shared.
CodeItem *cod_float_negassign(ExprNode *e, uint32_t *wanted)
{
    if (settings.inline8087)
        return x87_gen_negate_mem(e, wanted);
    ExprNode *e1 = e->left;
    int sz = expr_bytes(e1);
    bool m16 = cod_model16();
    CodeItem cs{};
    CodeItem *addr = cod_build_operand_ea(&cs, e1, *wanted ? cod_quad_regs | mask_cx | mask_bx : 0u);
    CodeItem *code = cod_clobber_rm_reg(&cs);
    CodeItem x = cs;
    x.opcode = 0x80;
    // The address was built for the full operand, and a byte instruction must not carry its
    // operand-size prefix or REX_W.
    x.flags &= ~ci_opsize;
    x.rex &= ~REX_W;
    set_reg_field(&x, 6);
    x.kind2 = kind_const;
    x.opnd2.value = 0x80;
    advance(&x, sz - 1);
    code = emit(code, &x);
    // A complex number has a second sign one half lower: with 8 bytes in all, byte 7 is flipped
    // first and then byte 3.
    if (ty_attr(e1->eflags) & TYA_complex) {
        advance(&x, -(sz / 2));
        code = emit(code, &x);
    }
    uint32_t result = 0;
    if (*wanted || is_cse(e1)) {
        bool flt = tybasic(e1->eflags) == ty_float;
        cs.opcode = 0x8B;
        if (flt) {
            code = codelist_join(code, cg_regs_clobbered(cod_long_regs));
            set_reg_field(&cs, reg_ax);
            code = emit(code, &cs);
            if (m16) {
                cod_ea_next_word(&cs);
                set_reg_field(&cs, reg_dx);
                code = emit(code, &cs);
            }
            result = cod_long_regs;
        } else if (!m16) {
            code = codelist_join(code, cg_regs_clobbered(mask_ax | mask_dx));
            set_reg_field(&cs, reg_ax);
            code = emit(code, &cs);
            advance(&cs, 4);
            set_reg_field(&cs, reg_dx);
            code = emit(code, &cs);
            result = cod_quad_regs;
        } else {
            code = codelist_join(code, cod_gen_word_ops(&cs, e1->eflags));
            result = cod_quad_regs;
        }
        if (is_cse(e1))
            cg_note_value_in_regs(e1, result, !op_is_leaf(e1->op));
    }
    cg_elem_used(e1);
    return codelist_join3(addr, code, result ? cod_move_result(e, result, wanted) : nullptr);
}

// The work has two stages. First the destination is updated by one of several instruction forms,
// chosen mainly by the kind of e2; then a common tail brings the new value into registers if it is
// wanted. The tail reads through cs, so what a form leaves in it matters.
CodeItem *cod_gen_opassign(ExprNode *e, uint32_t *wanted)
{
    ExprNode *e1 = e->left, *e2 = e->right;
    unsigned op = e->op;
    if (op == op_postinc)
        op = op_addass;
    else if (op == op_postdec)
        op = op_minass;
    uint32_t ty1 = e1->eflags;
    unsigned ty = tybasic(ty1);
    int sz = ty_bytes(ty1);
    int ws = word_size();
    bool byte = sz == 1;
    bool m16 = cod_model16(), m64 = cod_model64();
    uint32_t forccs = *wanted & mask_flags;
    uint32_t forregs = *wanted & ~mask_flags;
    bool wantres = forregs != 0 || (is_cse(e1) && !op_is_leaf(e1->op));
    // In 16-bit code a long normally takes two instructions; with cpu 3 or above the operand-size
    // prefix does it in one.
    uint32_t opsize = (m16 && (ty == ty_long || ty == ty_ulong) && cpu() >= 3) ? (uint32_t)ci_opsize : 0u;
    bool far_ptr = ty == ty_far_ptr;
    // A far pointer counts as single because the arithmetic touches its offset alone and leaves
    // the segment word as it was.
    bool single = sz <= ws || far_ptr || opsize;
    uint32_t pool = byte ? cod_byte_regs : cod_alloc_regs;

    if ((ty_attr(ty1) & TYA_vector) && settings.sse && op != op_negass && !(*wanted & bit(reg_x87_top)))
        return xmm_gen_lvalue_op(e, wanted);
    if (ty_is_float(ty1)) {
        if (op == op_negass)
            return cod_float_negassign(e, wanted);
        return cod_float_opassign(e->op, wanted, e);
    }

    CodeItem cs{};
    CodeItem *value = nullptr, *addr = nullptr, *code = nullptr;
    uint32_t result = 0;
    bool reloaded = false;

    if (op == op_negass) {
        addr = cod_build_operand_ea(&cs, e1, 0);
        code = cod_clobber_rm_reg(&cs);
        cs.opcode = byte ? 0xF6 : 0xF7;
        set_reg_field(&cs, 3);
        cs.kind2 = kind_none;
        bool two_word = false;
        switch (sz) {
        case 1:
            break;
        case 2:
            // A register may be negated whole; memory keeps the prefix.
            if (!m16 && !forccs && reg_dest(&cs))
                cs.flags &= ~ci_opsize;
            if (!m16 && forccs)
                cs.flags |= ci_flags_used;
            break;
        case 4:
            two_word = m16 && !opsize;
            cs.flags |= opsize;
            break;
        case 8:
            if (m16)
                cod4_assert(COD4_IE_opa_neg_size);
            two_word = !m64;
            break;
        default:
            cod4_assert(COD4_IE_opa_neg_size);
        }
        if (two_word) {
            // The high word is negated, then the low one, and the borrow is taken out of the high
            // word: 0000:0001 becomes 0000:FFFF with carry set, and subtracting the carry gives
            // FFFF:FFFF, which is -1.
            cod_ea_next_word(&cs);
            code = emit(code, &cs);
            cod_ea_prev_word(&cs);
            cs.flags |= ci_flags_used;
            code = emit(code, &cs);
            cs.flags &= ~ci_flags_used;
            cod_ea_next_word(&cs);
            // The reg field still holds 3, which is NEG under F7 and SBB under 81.
            cs.opcode = 0x81;
            cs.kind2 = kind_const;
            cs.opnd2.value = 0;
            code = emit(code, &cs);
            cod_ea_prev_word(&cs);
        } else {
            code = emit(code, &cs);
        }
        cs.flags &= ~(ci_flags_used);
        if (sz == 2 && !m16)
            cs.flags |= ci_opsize;
        forccs = 0;
        *wanted &= ~mask_flags;
    } else {
        const OpassignForm &f = form_of(op);
        bool add_sub = op == op_addass || op == op_minass;
        uint32_t vm;
        unsigned vr;
        // Adding or subtracting 1 qualifies even if the constant would rather be kept in a
        // register, as INC and DEC need no operand. Huge pointers stay out because their carry has
        // to reach the segment word.
        if (e2->op == op_const && expr_const_fits_32(e2) &&
            (((sz <= ws || far_ptr) && add_sub && (expr_const_is_small(e2, 1) || expr_const_is_small(e2, -1))) ||
             (!cg_cse_keep_in_reg(e2) && ty != ty_huge_ptr))) {
            addr = cod_build_operand_ea(&cs, e1, 0);
            code = cod_clobber_rm_reg(&cs);
            // The immediate is sign-extended from the operand size, so a byte constant of 0xFF
            // counts as -1 and can become an increment or decrement.
            int64_t imm = (int64_t)(int32_t)const_bits(e2, 0, (unsigned)(sz < 4 ? sz : 4));
            if (sz == 1)
                imm = (int8_t)imm;
            else if (sz == 2)
                imm = (int16_t)imm;
            if (single) {
                unsigned held;
                uint32_t vmask = (uint32_t)imm;
                if (sz == 1)
                    vmask &= 0xFF;
                else if (sz == 2)
                    vmask &= 0xFFFF;
                // A register that already holds the constant saves the immediate. 1 and -1 are
                // excluded because INC and DEC need neither, and the destination's own register
                // does not qualify.
                if (imm != 1 && imm != -1 && !opsize && cgen_reg_with_value(pool, vmask, &held) &&
                    !(reg_dest(&cs) && rm_reg(&cs) == held)) {
                    cs.opcode = f.first - (byte ? 1u : 0u);
                    set_reg_field(&cs, held);
                    cs.kind2 = kind_none;
                    if (m64 && byte && held >= 4)
                        cs.rex |= REX_plain;
                } else {
                    unsigned reg = f.imm_reg;
                    // Subtracting becomes adding the negative, so both share one path: x -= 1
                    // turns into imm -1 and then DEC, and x -= 5 into ADD x, -5.
                    if (op == op_minass) {
                        imm = -imm;
                        reg = 0;
                    }
                    cs.kind2 = kind_const;
                    cs.opnd2.value = imm;
                    cs.opcode = byte ? 0x80 : 0x81;
                    if (reg == 0 && (imm == 1 || imm == -1)) {
                        cs.opcode = byte ? 0xFE : 0xFF;
                        reg = imm == 1 ? 0 : 1;
                        cs.kind2 = kind_none;
                    }
                    set_reg_field(&cs, reg);
                }
                cs.flags |= opsize;
                if (forccs)
                    cs.flags |= ci_flags_used;
                // Without a need for flags, a 16-bit register operation can run at 32 bits and
                // drop the prefix, as the low half comes out the same. For OR, XOR and AND the
                // immediate is shaped to leave the upper half unchanged: zeros for the first two,
                // ones for AND, so 0x00F0 becomes 0xFFFF00F0.
                if (!forccs && !m16 && (cs.flags & ci_opsize) && reg_dest(&cs)) {
                    cs.flags &= ~ci_opsize;
                    if (cs.kind2 == kind_const) {
                        unsigned r = (cs.modrm >> 3) & 7;
                        if (cs.opcode == 0x81 && (r == 1 || r == 6))
                            cs.opnd2.value &= 0xFFFF;
                        else if (cs.opcode == 0x81 && r == 4)
                            cs.opnd2.value = (int64_t)(int32_t)((uint32_t)cs.opnd2.value | 0xFFFF0000u);
                        else if (!(cs.opcode == 0x81 && (r == 0 || r == 5)))
                            cod4_assert(COD4_IE_opa_prefix_op);
                    }
                }
                // On these two cpu levels with speed asked for, the update is split into load,
                // register operation and store. That leaves the result in a register and makes the
                // tail's reload unnecessary.
                if (forregs && sz <= ws && !reg_dest(&cs) && (cpu() == 5 || cpu() == 6) && speed()) {
                    uint32_t m = cod_alloc_regs & ~cod_ea_regs_used(&cs);
                    if (byte)
                        m &= cod_byte_regs;
                    if (m & forregs)
                        m &= forregs;
                    unsigned r;
                    code = codelist_join(code, cg_alloc_regs(&m, &r, ty1));
                    CodeItem mem = cs;
                    mem.opcode = byte ? 0x8A : 0x8B;
                    mem.kind2 = kind_none;
                    mem.flags &= ~ci_flags_used;
                    set_reg_field(&mem, r);
                    code = emit(code, &mem);
                    CodeItem opr = cs;
                    // The middle three bits, an opcode extension or a source register, are kept
                    // while the operand is redirected to r.
                    opr.modrm = (uint8_t)((cs.modrm & 0x38) | 0xC0 | (r & 7));
                    opr.kind1 = kind_none;
                    opr.rex = (uint8_t)((cs.rex & (REX_W | REX_plain)) | (r & 8 ? REX_B : 0));
                    code = emit(code, &opr);
                    mem.opcode = byte ? 0x88 : 0x89;
                    // MOV leaves flags alone, so those of the operation survive the store.
                    code = emit(code, &mem);
                    result = bit(r);
                    reloaded = true;
                    if (is_cse(e1))
                        cg_note_value_in_regs(e1, result, !op_is_leaf(e1->op));
                } else {
                    code = emit(code, &cs);
                    cs.flags &= ~(ci_opsize | ci_flags_used);
                    if (!m16 && sz == 2)
                        cs.flags |= ci_opsize;
                    if (m16 && opsize)
                        advance(&cs, 2);
                }
            } else if (sz == 2 * ws) {
                cs.opcode = 0x81;
                set_reg_field(&cs, f.imm_reg);
                cs.kind2 = kind_const;
                cs.opnd2.value = imm = (int64_t)(int32_t)const_bits(e2, 0, 4);
                if (ws == 2)
                    cs.opnd2.value = (int16_t)const_bits(e2, 0, 2);
                if (add_sub || forccs)
                    cs.flags |= ci_flags_used;
                code = emit(code, &cs);
                cs.flags &= ~ci_flags_used;
                cod_ea_next_word(&cs);
                uint64_t high = ws == 2 ? const_bits(e2, 2, 4) : const_bits(e2, 4, 8);
                cs.opnd2.value = ws == 2 ? (int64_t)(int16_t)high : (int64_t)(int32_t)high;
                // The second word takes the carry form: ADD (0) becomes ADC (2) and SUB (5)
                // becomes SBB (3), while the logical codes stay. In 16-bit code, adding 0x00012345
                // is ADD low, 0x2345 and ADC high, 1.
                unsigned r = f.imm_reg == 0 ? 2 : f.imm_reg == 5 ? 3 : f.imm_reg;
                set_reg_field(&cs, r);
                if (forccs)
                    cs.flags |= ci_flags_used;
                code = emit(code, &cs);
                cs.flags &= ~ci_flags_used;
                cod_ea_prev_word(&cs);
            } else {
                cod4_assert(COD4_IE_opa_size);
            }
            cg_elem_used(e2);
        } else if (cg_is_reg_variable(e1, &vm, &vr) && (e2->op == op_var || e2->op == op_ind) &&
                   !cg_cse_keep_in_reg(e2) && sz <= ws) {
            // Here cs describes e2, and the variable's register goes into the reg field, so the
            // operand is used from memory without a load of its own.
            addr = cod_build_operand_ea(&cs, e2, 0);
            cg_elem_used(e2);
            code = cg_regs_clobbered(vm);
            unsigned r = vr;
            // Offset 1 is the high byte of the register, numbered four above it: BX is 3 and BH is
            // 7.
            if (byte && e1->offset == 1)
                r += 4;
            set_reg_field(&cs, r);
            if (m64 && byte && r >= 4)
                cs.rex |= REX_plain;
            cs.opcode = (f.first ^ 2u) - (byte ? 1u : 0u);
            if (forccs)
                cs.flags |= ci_flags_used;
            code = emit(code, &cs);
            cs.flags &= ~ci_flags_used;
            // The destination for the result: the variable's register.
            cs.modrm = (uint8_t)(0xC0 | (r & 7));
            cs.rex = (uint8_t)((r & 8) ? REX_B : 0);
            cs.kind1 = kind_none;
        } else {
            ExprNode *cond = nullptr;
            // A comparison decided by carry can be added without first turning it into 0 or 1 in a
            // register. A shared e2 is ruled out because this path produces no value to share.
            if (add_sub && sz <= ws && !is_cse(e2)) {
                uint32_t j = cod_cond_jump_opcode(e2);
                if (j == 0x72 || j == 0x73) {
                    cond = e2;
                } else if (e2->op >= op_cvt95 && e2->op <= op_cvt130 && !is_cse(e2->left)) {
                    uint32_t j2 = cod_cond_jump_opcode(e2->left);
                    if (j2 == 0x72 || j2 == 0x73)
                        cond = e2->left;
                }
            }
            if (cond) {
                uint32_t j = cod_cond_jump_opcode(cond);
                addr = cod_build_operand_ea(&cs, e1, 0);
                code = cod_clobber_rm_reg(&cs);
                if (cond != e2)
                    cg_elem_used(e2);
                uint32_t m = mask_flags;
                // The address registers are preserved here so that no address code is needed
                // between the comparison and the instruction that takes its carry.
                value = cg_gen_expr_keep(cond, &m, cod_ea_regs_used(&cs), 0);
                bool carry = j == 0x72;
                cs.opcode = byte ? 0x80 : 0x81;
                // With carry meaning true, += is ADC x, 0 and -= is SBB x, 0. With carry meaning
                // false, += is SBB x, -1, so carry clear gives x + 1 and carry set gives x + 1 -
                // 1; -= is ADC x, -1 in the same way.
                unsigned r = op == op_addass ? (carry ? 2 : 3) : (carry ? 3 : 2);
                set_reg_field(&cs, r);
                cs.kind2 = kind_const;
                cs.opnd2.value = carry ? 0 : -1;
                cs.flags |= opsize;
                if (forccs)
                    cs.flags |= ci_flags_used;
                code = emit(code, &cs);
                cs.flags &= ~(ci_flags_used | opsize);
                // The address first, then the condition, then the ADC or SBB.
                CodeItem *t = addr;
                // The closing join puts value ahead of addr, so the address is moved to the front
                // of value, and addr is emptied to keep it from being emitted twice.
                addr = nullptr;
                value = codelist_join(t, value);
            } else {
                uint32_t m = pool;
                if (ty == ty_huge_ptr)
                    m &= ~mask_cx;
                value = cg_gen_expr_keep(e2, &m, 0, 1);
                m &= ~mask_flags;
                addr = cod_build_operand_ea(&cs, e1, m);
                code = cod_clobber_rm_reg(&cs);
                if (sz <= ws || far_ptr) {
                    unsigned r = lowest(m);
                    cs.opcode = f.first - (byte ? 1u : 0u);
                    set_reg_field(&cs, r);
                    if (m64 && byte && r >= 4)
                        cs.rex |= REX_plain;
                    if (forccs)
                        cs.flags |= ci_flags_used;
                    code = emit(code, &cs);
                    cs.flags &= ~ci_flags_used;
                } else if (ty == ty_huge_ptr) {
                    unsigned mreg = lowest(m & high_word_regs), lreg = lowest(m & low_word_regs);
                    code = codelist_join(code, cg_regs_clobbered(m | mask_cx));
                    if (op == op_minass) {
                        // Negates the long displacement so that the addition below serves
                        // subtraction too: both halves are negated, then the low half's borrow is
                        // taken from the high one.
                        code = cgen_append_op_ea(code, 0xF7, 0xD8 | mreg);
                        code = mark_flags_last(cgen_append_op_ea(code, 0xF7, 0xD8 | lreg));
                        code = cgen_append_op_ea_val(code, 0x81, 0xD8 | mreg, 0);
                    }
                    // The offset is added first and its carry goes into the upper half of the
                    // displacement. That half, shifted left by the count in CL, becomes the change
                    // to the segment word.
                    cs.opcode = 0x01;
                    set_reg_field(&cs, lreg);
                    cs.flags |= ci_flags_used;
                    code = emit(code, &cs);
                    cs.flags &= ~ci_flags_used;
                    // ADC has to come right after the ADD, before the code that loads CX and may
                    // alter carry.
                    code = cgen_append_op_ea_val(code, 0x81, 0xD0 | mreg, 0);
                    code = cod_gen_load_helper_cx(code);
                    code = cgen_append_op_ea(code, 0xD3, 0xE0 | mreg);
                    cod_ea_next_word(&cs);
                    cs.opcode = 0x01;
                    set_reg_field(&cs, mreg);
                    code = emit(code, &cs);
                    cod_ea_prev_word(&cs);
                } else if (sz == 2 * ws) {
                    unsigned lr = lowest(m & low_word_regs), hr = lowest(m & high_word_regs);
                    cs.opcode = f.first;
                    set_reg_field(&cs, lr);
                    // Logical operations do not depend on the first word's flags, so just ADD and
                    // SUB keep them for the second.
                    if (add_sub)
                        cs.flags |= ci_flags_used;
                    code = emit(code, &cs);
                    cs.flags &= ~ci_flags_used;
                    cod_ea_next_word(&cs);
                    cs.opcode = f.further;
                    set_reg_field(&cs, hr);
                    if (forccs)
                        cs.flags |= ci_flags_used;
                    code = emit(code, &cs);
                    cs.flags &= ~ci_flags_used;
                    cod_ea_prev_word(&cs);
                } else {
                    cod4_assert(COD4_IE_opa_size);
                }
            }
        }
    }

    CodeItem *load = nullptr;
    // After a two-word operation the zero flag describes the last word alone, so a flags request
    // also needs the value loaded, and *wanted keeps that request for cod_move_result.
    if (!reloaded && (wantres || (sz > ws && forccs))) {
        uint32_t addr_regs = cod_ea_regs_used(&cs);
        if (sz <= ws) {
            uint32_t m = forregs & pool;
            if (!m)
                m = pool;
            // An opcode below 0x40 with bit 1 set is taken as an arithmetic OP reg, r/m, whose reg
            // field names the register that already holds the result; 0x03 is ADD in this form. A
            // destination in a register needs no load either.
            CodeItem *last = cgen_code_last(code);
            unsigned r = no_reg;
            if (last && (last->opcode & 2) && last->opcode < 0x40 && (last->opcode & 7) <= 5)
                r = ((last->modrm >> 3) & 7) | (last->rex & REX_R ? 8 : 0);
            else if (reg_dest(&cs))
                r = rm_reg(&cs);
            if (r != no_reg) {
                uint32_t one = bit(r);
                load = cg_alloc_regs(&one, &r, ty1);
                result = bit(r);
            } else {
                load = cg_alloc_regs(&m, &r, ty1);
                CodeItem mem = cs;
                mem.opcode = byte ? 0x8A : 0x8B;
                mem.kind2 = kind_none;
                mem.flags &= ~ci_flags_used;
                set_reg_field(&mem, r);
                if (m64 && byte && r >= 4)
                    mem.rex |= REX_plain | REX_W;
                load = emit(load, &mem);
                result = bit(r);
            }
        } else if (far_ptr || ty == ty_huge_ptr) {
            if (ty == ty_huge_ptr)
                (void)0;   // the template already addresses the low word
            uint32_t m = forregs & ~addr_regs & cod_alloc_regs;
            if (!(m & index_regs))
                m |= index_regs & ~addr_regs;
            if (!(m & high_word_regs))
                m |= high_word_regs & cod_alloc_regs;
            unsigned r;
            load = cg_alloc_regs(&m, &r, ty1);
            unsigned lr = lowest(m & low_word_regs), hr = lowest(m & high_word_regs);
            CodeItem mem = cs;
            mem.kind2 = kind_none;
            mem.flags &= ~ci_flags_used;
            // LES loads the offset and ES in one instruction. Otherwise two MOVs are needed, and
            // in 32-bit code the second gets the prefix because a segment is 16 bits wide.
            if (m & mask_es) {
                mem.opcode = 0xC4;
                set_reg_field(&mem, lr);
                load = emit(load, &mem);
            } else {
                mem.opcode = 0x8B;
                set_reg_field(&mem, lr);
                load = emit(load, &mem);
                cod_ea_next_word(&mem);
                set_reg_field(&mem, hr);
                if (ws == 4)
                    mem.flags |= ci_opsize;
                load = emit(load, &mem);
            }
            result = m;
        } else if (sz == 2 * ws) {
            uint32_t m = forregs & cod_alloc_regs;
            if (!m)
                m = cod_alloc_regs;
            unsigned r;
            load = cg_alloc_regs(&m, &r, ty1);
            unsigned hr = lowest(m & high_word_regs), lr = lowest(m & ~high_word_regs);
            CodeItem hi = cs, lo = cs;
            hi.opcode = lo.opcode = 0x8B;
            hi.kind2 = lo.kind2 = kind_none;
            hi.flags &= ~ci_flags_used;
            lo.flags &= ~ci_flags_used;
            cod_ea_next_word(&hi);
            set_reg_field(&hi, hr);
            set_reg_field(&lo, lr);
            // If the high half's register is part of the address it is loaded last, because the
            // other load still needs that address.
            if (bit(hr) & addr_regs) {
                load = emit(load, &lo);
                load = emit(load, &hi);
            } else {
                load = emit(load, &hi);
                load = emit(load, &lo);
            }
            result = m;
        } else {
            cod4_assert(COD4_IE_opa_size);
        }
        if (is_cse(e1))
            cg_note_value_in_regs(e1, result, !op_is_leaf(e1->op));
    }
    cg_elem_used(e1);
    // In the one-word case the operation itself has set the flags, so the move need not produce
    // them again.
    if (sz <= ws)
        *wanted &= ~mask_flags;
    CodeItem *moved = nullptr;
    // With no result registers nothing was loaded, and the caller is told so through a zero mask.
    if (result)
        moved = cod_move_result(e, result, wanted);
    else
        *wanted = 0;
    return codelist_join4(value, addr, code, codelist_join(load, moved));
}
