// Conversions: floating conversions through the x87, SSE or run-time
// helpers; widening and narrowing of integers; byte widening; the high word
// of a two-word value; and the conversions between near, far and 16:16
// pointers.
#include "codegen/cg87.h"
#include "codegen/cgxmm.h"
#include "codegen/cod4_shared.h"

using namespace cod4;

namespace {

// Numbers passed straight to cod_gen_helper_call by convert_x87, where the operand is placed in
// fixed registers first. The other helper calls take their number from conversion_helpers by
// operator.
constexpr unsigned helper_u64_ldbl = 54;
constexpr unsigned helper_ldbl_ull = 55;

// A request for the flags alone is not a request for a value. The widening generators then pass
// the mask on to the operand and emit no extension, since widening does not change whether a value
// is zero.
bool value_wanted(uint32_t wanted) { return (wanted & (cod_alloc_regs | mask_bp)) != 0; }

// A variable, or an indirection that is not a common subexpression: an
// operand that can be addressed directly.
bool addressable(const ExprNode *e) { return e->op == op_var || (e->op == op_ind && !is_cse(e)); }

bool xmm_wanted(uint32_t wanted) { return (wanted & mask_xmm) != 0; }

// The registers in which a C function returns a value of type `ty`.
uint32_t c_result_regs(uint32_t ty) { return cod_result_regs(tybasic(ty)); }

// Evaluates the operand into the registers the run-time helper reads, then calls the helper. The
// first entry of conversion_helpers with this operator wins, and an operator without one stops at
// the assertion.
CodeItem *helper_path(ExprNode *e, uint32_t *wanted, uint32_t operand_regs)
{
    unsigned helper = 0;
    bool found = false;
    for (const ConversionHelper &h : conversion_helpers)
        if (h.op == e->op) {
            helper = h.helper;
            found = true;
            break;
        }
    if (!found)
        cod4_assert(COD4_IE_cvt_helper);
    // Zero in `operand_regs` means the default: the registers in which a C function would return
    // the operand's type.
    uint32_t m = operand_regs ? operand_regs : c_result_regs(e->left->eflags);
    CodeItem *code = cg_gen_expr(e->left, &m, 0);
    return codelist_join(code, cod_gen_helper_call(e, helper, wanted, 0));
}

// The x87 forms of the floating conversions.
CodeItem *convert_x87(ExprNode *e, uint32_t *wanted)
{
    ExprNode *e1 = e->left;
    bool m64 = cod_model64(), m16 = cod_model16();
    switch (e->op) {
    case op_d2l: case op_d2s: case op_d2us: case op_d2ll:
        // SSE converts a double to a signed 32-bit integer in any mode, but to a 64-bit one only
        // with a REX.W prefix, hence the 64-bit test on op_d2ll. The 16-bit targets stay on the
        // x87.
        if (settings.sse && (e->op == op_d2l || (m64 && e->op == op_d2ll)))
            return xmm_gen_convert(e, wanted);
        return x87_gen_to_int_stack(e, wanted);
    case op_l2d: case op_ll2d: case op_s2d: case op_us2d:
        // SSE is used only when the caller wants the result in an XMM register. Otherwise the x87
        // load puts it on the floating stack.
        if ((e->op == op_l2d || (m64 && e->op == op_ll2d)) && settings.sse && xmm_wanted(*wanted))
            return xmm_gen_convert(e, wanted);
        return x87_gen_load_op(e, wanted, 0, nullptr, -1);
    case op_d2ul:
        // An unsigned 32-bit value need not fit a signed 32-bit conversion, but it fits a signed
        // 64-bit one. That is why the SSE form is limited to 64-bit code.
        if (m64 && settings.sse)
            return xmm_gen_convert(e, wanted);
        if (m16)
            return helper_path(e, wanted, cod_quad_regs);
        return x87_gen_to_int(e, wanted);
    case op_ul2d: {
        if (m64 && settings.sse && xmm_wanted(*wanted))
            return xmm_gen_convert(e, wanted);
        if (m16)
            return helper_path(e, wanted, 0);
        // The 32-bit value and a zero word make a 64-bit integer for FILD.
        uint32_t m = cod_alloc_regs;
        // FILD reads a signed integer, so 0xFFFFFFFF loaded as 32 bits would give -1. With a zero
        // word above it the 64-bit value is 0x00000000FFFFFFFF, which loads as 4294967295.
        CodeItem *code = cg_gen_expr(e1, &m, 0);
        unsigned reg = lowest(m & cod_alloc_regs);
        code = x87_gen_temp_operand(code, 0x89, reg, 0);
        unsigned zero;
        // The value is already in the temporary at offset 0, so the zero for offset 4 may use any
        // allocatable register, even the one that held the value.
        code = cgen_append_reg_value(code, cod_alloc_regs, 0, &zero, 0);
        code = x87_gen_temp_operand(code, 0x89, zero, 4);
        code = codelist_join(code, x87_model_push());
        // DF /5 is FILD with a 64-bit memory operand, and it reads both stored halves. The push is
        // recorded just before it because the load takes a new x87 stack slot.
        code = x87_gen_temp_operand(code, 0xDF, 5, 0);
        return codelist_join(code, x87_fix_result(e, bit(reg_x87_top), wanted));
    }
    case op_d2ull:
        if (m16)
            return helper_path(e, wanted, cod_quad_regs);
        return x87_gen_to_uint64(e, wanted);
    case op_ull2d:
        // A result wanted on top of the x87 stack has its own helper, which gets the integer in
        // AX, or in DX and AX together when a register holds only 32 bits. Other requests go
        // through the table.
        if (*wanted & bit(reg_x87_top)) {
            uint32_t m = m64 ? mask_ax : (mask_ax | mask_dx);
            CodeItem *code = cg_gen_expr(e1, &m, 0);
            return codelist_join(code, cod_gen_helper_call(e, helper_u64_ldbl, wanted, 0));
        }
        return helper_path(e, wanted, 0);
    case op_d2f: case op_f2d: case op_ld2d: case op_d2ld: {
        // x87 registers hold values of every floating width in one extended format. A complex
        // operand therefore needs no conversion instruction, only evaluation into the register
        // pair and a move to where the caller wants it.
        if (ty_attr(e1->eflags) & TYA_complex) {
            uint32_t m = bit(reg_x87_pair) | (*wanted & mask_flags);
            CodeItem *code = cg_gen_expr(e1, &m, 0);
            return codelist_join(code, x87_fix_complex_result(e, m, wanted));
        }
        if (e->op == op_ld2d || e->op == op_d2ld) {
            uint32_t m = bit(reg_x87_top) | (*wanted & mask_flags);
            CodeItem *code = cg_gen_expr(e1, &m, 0);
            return codelist_join(code, x87_fix_result(e, m, wanted));
        }
        if (settings.sse && xmm_wanted(*wanted))
            return xmm_gen_convert(e, wanted);
        // A call leaves its value where the C convention puts it. If that is a floating register,
        // the call is generated directly for the caller's mask. Otherwise the value is in general
        // registers, and the helper takes it from there.
        if ((op_attr2_table[e1->op] & OPA2_call) && !(*wanted & cod_alloc_regs)) {
            uint32_t ret = c_result_regs(e1->eflags);
            if (ret & (bit(reg_x87_top) | bit(reg_x87_pair) | mask_xmm))
                return cg_gen_expr(e1, wanted, 0);
            return helper_path(e, wanted, 0);
        }
        return x87_gen_load_op(e, wanted, 0, nullptr, -1);
    }
    case op_cvt130:
        if (!m16)
            return x87_gen_to_uint64(e, wanted);
        {
            uint32_t m = bit(reg_x87_top);
            CodeItem *code = cg_gen_expr(e1, &m, 0);
            return codelist_join(code, cod_gen_helper_call(e, helper_ldbl_ull, wanted, 0));
        }
    default:
        return helper_path(e, wanted, 0);
    }
}

}  // namespace

// Entry point for floating conversions. When no result is wanted the operand is still generated,
// for its side effects. Otherwise inline8087 decides between inline code and the run-time helpers.
CodeItem *cod_gen_convert(ExprNode *e, uint32_t *wanted)
{
    if (*wanted == 0)
        return cg_gen_expr(e->left, wanted, 0);
    if (settings.inline8087)
        return convert_x87(e, wanted);
    if (e->op == op_d2ul || e->op == op_d2ull)
        return helper_path(e, wanted, cod_model16() ? cod_quad_regs : 0);
    return helper_path(e, wanted, 0);
}

// Widens an integer or near pointer by one step. The cases run from special to general: a high
// word that is zero or a segment, extension within one register, and last, sign extension into a
// register pair. Later cases rely on the earlier ones having returned, so their order matters.
CodeItem *cod_gen_widen(ExprNode *e, uint32_t *wanted)
{
    ExprNode *e1 = e->left;
    if (!value_wanted(*wanted))
        return cg_gen_expr(e1, wanted, 0);
    unsigned op = e->op;
    bool m16 = cod_model16(), m64 = cod_model64();
    CodeItem cs{};

    // A zero or segment high word.
    if (op == op_near2far || (op == op_us2l && m16) || (op == op_ul2ll && word_size() == 4)) {
        uint32_t low = *wanted & low_word_regs_nobp;
        if (!low)
            cod4_assert(COD4_IE_cvt_low_regs);
        CodeItem *code = cg_gen_expr(e1, &low, 0);
        low &= ~mask_flags;
        // The caller may have named only low registers. Any allocatable high-word register then
        // serves, and cod_move_result brings the pair to its final place.
        uint32_t high = *wanted & high_word_regs & cod_alloc_regs;
        if (!high)
            high = high_word_regs & cod_alloc_regs;
        unsigned hr;
        // The low word is kept only while the high register is chosen; a
        // kept register the allocation clobbers must stay out of
        // `keep_regs`, so that the enclosing keep saves it.
        uint32_t added = low & ~cgcod.keep_regs;
        cgcod.keep_regs |= added;
        code = codelist_join(code, cg_alloc_regs(&high, &hr, ty_int));
        cgcod.keep_regs &= ~added;
        if (is_cse(e1))
            code = codelist_join(code, cg_regs_clobbered(low));
        if (op == op_near2far) {
            unsigned seg;
            switch (tybasic(e1->eflags)) {
            case ty_ptr: seg = 3; break;       // DS
            case ty_ss_ptr: seg = 2; break;    // SS
            case ty_cs_ptr: seg = 1; break;    // CS
            default: cod4_assert(COD4_IE_cvt_near_kind);
            }
            // Opcode 8C stores a segment register, whose number goes in the reg field of the ModRM
            // byte. The near pointer's type picked the number, so the far pointer gets the segment
            // its offset was relative to.
            code = cod_gen_reg_reg(code, 0x8C, seg, hr);
        } else {
            code = cod_load_const_reg(code, hr, 0, 0);
        }
        return codelist_join(code, cod_move_result(e, low | bit(hr), wanted));
    }

    // In 64-bit mode, writing a 32-bit register clears its upper half. A plain 32-bit MOV is thus
    // the whole zero extension, and no REX.W is added.
    if (op == op_ul2ll && m64) {
        uint32_t m = *wanted & ~mask_flags & cod_alloc_regs;
        if (!m)
            m = cod_alloc_regs;
        unsigned r;
        CodeItem *code;
        if (addressable(e1)) {
            code = cg_alloc_regs(&m, &r, ty_int);
            code = codelist_join(code, cod_gen_ea_instr(e1, &cs, 0x8B, r, 0, 0, 0));
            cg_elem_used(e1);
        } else {
            code = cg_gen_expr(e1, &m, 0);
            r = lowest(m & cod_alloc_regs);
            // A 16-bit zero extension has already cleared the upper bits, so the move can be
            // dropped. This does not hold for a common subexpression, whose value may come from
            // elsewhere.
            if (!(e1->op == op_us2l && !is_cse(e1))) {
                code = codelist_join(code, cg_regs_clobbered(bit(r)));
                // Moving the register to itself looks redundant but is what clears bits 32 to 63.
                // Removing it could leave stale upper bits in the result.
                code = cod_gen_reg_reg(code, 0x89, r, r);
            }
        }
        return codelist_join(code, cod_move_result(e, bit(r), wanted));
    }

    // A comparison yields 0 or 1, never a negative number, so its register is used as it stands,
    // with no sign extension.
    if (op == op_l2ll && m64 && op_is_relational(e1->op) && !is_cse(e1)) {
        uint32_t m = *wanted;
        CodeItem *code = cg_gen_expr(e1, &m, 0);
        return codelist_join(code, cod_move_result(e, m & ~mask_flags, wanted));
    }

    if (((op == op_s2l || op == op_us2l) && !m16) || (op == op_l2ll && m64)) {
        bool zero_ext = op == op_us2l;
        uint32_t m = *wanted & ~mask_flags & cod_alloc_regs;
        if (!m)
            m = cod_alloc_regs;
        unsigned r;
        // Folds two widenings into one load. A zero-extended byte is never negative, so signed and
        // unsigned widening agree: 0xC8 becomes 200 either way. Only a byte register can take the
        // 8A load.
        if (e1->op == op_uc2s && !is_cse(e1) && addressable(e1->left)) {
            uint32_t bm = m & cod_byte_regs;
            if (!bm)
                bm = cod_byte_regs;
            CodeItem *code = cg_alloc_regs(&bm, &r, ty_int);
            code = cod_load_const_reg(code, r, 0, 0);
            // The register was zeroed first, so loading its low byte completes the value. Passing
            // bit(r) keeps the address calculation out of that register, which would otherwise
            // spoil the zero.
            code = codelist_join(code, cod_gen_ea_instr(e1->left, &cs, 0x8A, r, 0, bit(r), 0));
            // The byte load overwrites the zero just loaded.
            cg_reg_state.const_valid &= ~bit(r);
            cg_elem_used(e1->left);
            // The inner conversion was bypassed, so its use has to be recorded here along with
            // that of its operand.
            cg_elem_used(e1);
            return codelist_join(code, cod_move_result(e, bit(r), wanted));
        }
        // A direct extending load is used unless 32-bit code tuned for speed wants a zero
        // extension. That case loads the register first and masks it with AND below.
        if (addressable(e1) && !(zero_ext && word_size() == 4 && speed())) {
            CodeItem *code = cg_alloc_regs(&m, &r, ty_int);
            if (op == op_l2ll) {
                code = codelist_join(code, cod_gen_ea_instr(e1, &cs, 0x63, r, 0, 0, 0));
                // Opcode 63 sign-extends 32 bits to 64 only with REX.W.
                cgen_code_orrex(cgen_code_last(code), REX_W);
            } else {
                code = codelist_join(code, cod_gen_ea_instr(e1, &cs, zero_ext ? 0x0FB7 : 0x0FBF, r, 0, 0, 0));
            }
            cg_elem_used(e1);
            return codelist_join(code, cod_move_result(e, bit(r), wanted));
        }
        // The sign extension with opcode 98 works only on AX, so the operand is steered there.
        if (op == op_l2ll)
            m = mask_ax;
        CodeItem *code = cg_gen_expr(e1, &m, 0);
        m &= ~mask_flags;
        r = lowest(m & (cod_alloc_regs | mask_bp));
        code = codelist_join(code, cg_regs_clobbered(m));
        CodeItem *last = cgen_code_last(code);
        // Matches a final AND of a register with a constant, ModRM E0 to E7, so that no separate
        // extension is needed.
        if (zero_ext && last && last->opcode == 0x81 && (last->modrm & 0xF8) == 0xE0) {
            // The AND clears the upper half itself once it works on the
            // whole register.
            last->flags &= ~ci_opsize;
            // The constant may carry sign bits above bit 15. Trimmed, 0xFFFFFFF0 becomes
            // 0x0000FFF0, and the 32-bit AND clears the upper half instead of keeping it.
            last->opnd2.value &= 0xFFFF;
            r = last->modrm & 7;
        } else if (op == op_s2l && r == reg_ax) {
            code = cgen_append_op(code, 0x98);
        } else if (op == op_l2ll && r == reg_ax) {
            code = cgen_append_op(code, 0x98);
            cgen_code_orrex(cgen_code_last(code), REX_W);
        } else if (zero_ext && speed()) {
            // The REX bits travel above bit 16 of the ModRM argument. For register 9 the ModRM
            // byte is E1, and REX_B supplies the fourth register bit.
            code = cgen_append_op_ea_val(code, 0x81, 0xE0 | (r & 7) | (r & 8 ? (uint32_t)REX_B << 16 : 0u), 0xFFFF);
        } else {
            code = cod_gen_reg_reg(code, zero_ext ? 0x0FB7 : 0x0FBF, r, r);
        }
        if (is_cse(e1))
            code = codelist_join(code, cg_regs_clobbered(bit(r)));
        return codelist_join(code, cod_move_result(e, bit(r), wanted));
    }

    // Sign extension into a register pair.
    if ((*wanted & mask_flags) || cpu() < 2) {
        uint32_t m = mask_ax | (*wanted & mask_flags);
        *wanted &= ~mask_flags;
        CodeItem *code = cg_gen_expr(e1, &m, 0);
        code = codelist_join(code, cg_regs_clobbered(mask_dx));
        code = cgen_append_op(code, 0x99);
        if (m64)
            cgen_code_orrex(cgen_code_last(code), REX_W);
        // AX becomes the low word of the result: a shared operand held there
        // is saved first, or noting the result would drop it.
        if (is_cse(e1))
            code = codelist_join(code, cg_regs_clobbered(mask_ax));
        return codelist_join(code, cod_move_result(e, mask_ax | mask_dx, wanted));
    }
    uint32_t low = *wanted & low_word_regs_nobp;
    if (!low)
        cod4_assert(COD4_IE_cvt_low_regs);
    CodeItem *code = cg_gen_expr(e1, &low, 0);
    low &= ~mask_flags;
    unsigned lr = lowest(low & (cod_alloc_regs | mask_bp));
    uint32_t high = *wanted & high_word_regs & cod_alloc_regs;
    if (!high)
        high = high_word_regs & cod_alloc_regs;
    unsigned hr;
    // As above: only the bit added here is taken back out.
    uint32_t added = bit(lr) & ~cgcod.keep_regs;
    cgcod.keep_regs |= added;
    code = codelist_join(code, cg_alloc_regs(&high, &hr, ty_int));
    cgcod.keep_regs &= ~added;
    // Older processors took the branch above, so this trips only if the two conditions fall out of
    // step.
    if (cpu() < 2)
        cod4_assert(COD4_IE_cvt_sar);
    code = cod_gen_reg_move(code, hr, lr);
    uint32_t rex = m64 ? (uint32_t)REX_W << 16 : 0u;
    // Shifting the copy right arithmetically by one less than the word's bit count fills it with
    // the sign. With 4-byte words the count is 31, and 0x80000000 becomes 0xFFFFFFFF while the low
    // word stays as it was.
    code = cgen_append_op_ea_val(code, 0xC1, 0xF8 | (hr & 7) | (hr & 8 ? (uint32_t)REX_B << 16 : 0u) | rex,
                                 word_size() * 8 - 1);
    if (is_cse(e1))
        code = codelist_join(code, cg_regs_clobbered(bit(lr)));
    return codelist_join(code, cod_move_result(e, bit(lr) | bit(hr), wanted));
}

// Extends a byte to a word or wider. An addressable operand outside 16-bit code is loaded and
// extended from memory. Otherwise the byte is computed in a register and extended in place, if
// possible by widening an AND that already ends the operand's code.
CodeItem *cod_gen_byte_widen(ExprNode *e, uint32_t *wanted)
{
    ExprNode *v = e->left;
    if (!value_wanted(*wanted))
        return cg_gen_expr(v, wanted, 0);
    bool m16 = cod_model16(), m64 = cod_model64();
    bool zero_ext = e->op == op_uc2s;
    CodeItem *code = cg_gen_comma_prefix(&v);
    CodeItem cs{};
    unsigned r;
    if (!m16 && addressable(v)) {
        uint32_t m = *wanted & cod_alloc_regs;
        if (!m)
            m = cod_alloc_regs;
        code = codelist_join(code, cg_alloc_regs(&m, &r, ty_int));
        if (speed() && zero_ext && (bit(r) & cod_byte_regs) && cpu() < 7) {
            code = cod_load_const_reg(code, r, 0, 0);
            code = codelist_join(code, cod_gen_ea_instr(v, &cs, 0x8A, r, 0, bit(r), 0));
            // The byte load overwrites the zero just loaded.
            cg_reg_state.const_valid &= ~bit(r);
        } else {
            code = codelist_join(code, cod_gen_ea_instr(v, &cs, zero_ext ? 0x0FB6 : 0x0FBE, r, 0, 0, 0));
        }
        cg_elem_used(v);
        return codelist_join(code, cod_move_result(e, bit(r), wanted));
    }

    uint32_t m;
    uint32_t flags = *wanted & mask_flags;
    // 16-bit sign extension uses opcode 98, which reads AL and writes AX, so no other register
    // will do.
    if (m16 && !zero_ext) {
        m = mask_ax | flags;
    } else {
        m = *wanted & cod_byte_regs;
        if (!m)
            m = cod_byte_regs;
        m |= flags;
    }
    // Here the flags come from evaluating the operand, so the request is already met. In 16-bit
    // code it stays open, because the XOR that clears the high byte rewrites the flags.
    if (!m16)
        *wanted &= ~mask_flags;
    CodeItem *value = cg_gen_expr(v, &m, 0);
    uint32_t regs = m & ~mask_flags;
    r = lowest(regs & (cod_alloc_regs | mask_bp));
    CodeItem *last = cgen_code_last(value);
    CodeItem *ext = nullptr;
    // AND AL, 0x0F can become AND EAX, 0x0000000F, which masks and zero-extends at once. For a
    // signed byte this holds only if bit 7 of the constant is clear, as the result is then never
    // negative. Outside 64-bit code, byte registers 4 to 7 are the high bytes AH to BH and are
    // left out.
    if (last && last->opcode == 0x80 && last->modrm == (0xE0 | (r & 7)) && (r < 4 || m64) &&
        (zero_ext || !(last->opnd2.value & 0x80))) {
        // The AND of the byte becomes an AND of the whole register.
        last->opcode = 0x81;
        last->opnd2.value &= 0xFF;
        last->flags &= ~ci_opsize;
        if (*wanted & mask_flags) {
            last->flags |= ci_flags_used;
            *wanted &= ~mask_flags;
        }
    } else if (!m16) {
        if (!zero_ext && r == reg_ax && expr_bytes(e) == 2) {
            // With the operand-size prefix, opcode 98 extends AL to AX only, which matches the
            // two-byte result.
            ext = cgen_append_op(nullptr, 0x98);
            cgen_code_orflags(ext, ci_opsize);
        } else if (zero_ext && speed()) {
            ext = cgen_append_op_ea_val(nullptr, 0x81, 0xE0 | (r & 7) | (r & 8 ? (uint32_t)REX_B << 16 : 0u), 0xFF);
        } else {
            ext = cod_gen_reg_reg(nullptr, zero_ext ? 0x0FB6 : 0x0FBE, r, r);
            if (m64 && r >= 4)
                cgen_code_orrex(ext, REX_plain);
        }
    } else if (zero_ext) {
        // Adding 4 to a low byte register's number names its high byte, so AL, 0, gives AH, 4. XOR
        // with itself clears it.
        ext = cod_gen_reg_reg(nullptr, 0x30, r + 4, r + 4);
    } else {
        ext = cgen_append_op(nullptr, 0x98);
        *wanted &= ~mask_flags;
    }
    CodeItem *clobber = cg_regs_clobbered(regs);
    // The clobber code must sit between the value and its extension, because the extension
    // overwrites the register in place.
    return codelist_join4(code, value, codelist_join(clobber, ext), cod_move_result(e, bit(r), wanted));
}

namespace {

// The end shared by the narrowing and high-word generators.
CodeItem *narrow_result(ExprNode *e, CodeItem *code, uint32_t result, uint32_t *wanted)
{
    if (is_cse(e))
        code = codelist_join(code, cg_regs_clobbered(result));
    else
        cg_note_regs_written(result);
    if (*wanted && !result)
        cod4_assert(COD4_IE_cvt_no_result);
    return codelist_join(code, cod_move_result(e, result, wanted));
}

}  // namespace

// Narrowing emits no instruction of its own. The operand is evaluated whole, and the result mask
// then names only the registers that still count, leaving any upper bits to be ignored.
CodeItem *cod_gen_narrow(ExprNode *e, uint32_t *wanted)
{
    ExprNode *e1 = e->left;
    if (*wanted == 0) {
        uint32_t none = 0;
        return cg_gen_expr(e1, &none, 0);
    }
    unsigned op = e->op;
    uint32_t m;
    // A byte result has to sit in a register whose low byte can be addressed, so the choice is
    // limited before evaluation.
    if (op == op_s2c) {
        m = *wanted & cod_byte_regs;
        if (!m)
            m = cod_byte_regs;
    } else {
        m = cod_alloc_regs;
    }
    CodeItem *code = cg_gen_expr(e1, &m, 0);
    uint32_t result = m & ~mask_flags;
    int ws = word_size();
    // Only a two-word value is cut to its low word: a byte narrowing's
    // operand is one word in any byte register (DX included).
    if ((cod_model16() && op != op_s2c) || ((op == op_far2near || op == op_ll2l) && ws == 4) ||
        ((op == op_far2near || op == op_cent2ll) && ws == 8))
        result &= low_word_regs_nobp;
    return narrow_result(e, code, result, wanted);
}

// The counterpart of narrowing: the two-word operand is evaluated and only its high-word register
// is kept as the result.
CodeItem *cod_gen_high_word(ExprNode *e, uint32_t *wanted)
{
    if (e->op != op_cvt133)
        cod4_assert(COD4_IE_cvt_high_word);
    ExprNode *e1 = e->left;
    if (*wanted == 0) {
        uint32_t none = 0;
        return cg_gen_expr(e1, &none, 0);
    }
    uint32_t m = cod_alloc_regs;
    CodeItem *code = cg_gen_expr(e1, &m, 0);
    return narrow_result(e, code, m & high_word_regs, wanted);
}

// Converts between a flat 32-bit address and a 16:16 pointer within one register. The low 16 bits
// are the offset in both forms, so only the upper half changes: from address bits to a selector,
// or back.
CodeItem *cod_gen_far16_convert(ExprNode *e, uint32_t *wanted)
{
    if (word_size() != 4)
        cod4_assert(COD4_IE_cvt_far16);
    uint32_t m = *wanted & cod_alloc_regs;
    if (!m)
        m = cod_alloc_regs;
    CodeItem *code = cg_gen_expr(e->left, &m, 0);
    m &= ~mask_flags;
    unsigned reg = lowest(m);
    code = codelist_join(code, cg_regs_clobbered(m));
    // Builds a C1 rotate or shift, with `ext` choosing the operation. With `opsize` set it acts on
    // the low 16 bits only, so the half parked above them is preserved.
    auto rot = [](CodeItem *list, unsigned ext, unsigned r, int32_t n, bool opsize) {
        list = cgen_append_op_ea_val(list, 0xC1, 0xC0 | ext << 3 | (r & 7), n);
        if (opsize)
            cgen_code_orflags(cgen_code_last(list), ci_opsize);
        return list;
    };
    if (e->op == op_near2far16) {
        // The scratch register must differ from the operand and should not be one the caller
        // wants. Byte registers are tried first, since they allow the shorter byte forms of AND
        // and OR below.
        uint32_t sm = cod_byte_regs & ~*wanted & ~m;
        if (!sm)
            sm = cod_alloc_regs & ~m;
        unsigned rx;
        code = codelist_join(code, cg_alloc_regs(&sm, &rx, ty_int));
        CodeItem *skip = jump_target();
        // A null pointer skips the conversion and stays zero; otherwise it would pick up a nonzero
        // selector. Opcode E3 tests CX by itself, while other registers need a TEST first.
        if (reg == reg_cx) {
            code = cod_gen_jump(code, 0xE3, kind_code, skip);
        } else {
            code = cod_gen_test_reg(code, reg);
            code = cod_gen_jump(code, 0x74, kind_code, skip);
        }
        // Example: 0x00123456 rotates to 0x34560012, and the 16-bit shift gives 0x34560090.
        // Merging 7 for privilege level 3 gives 0x34560097, and rotating back gives 0x00973456,
        // selector 0x0097 with offset 0x3456. The shift drops the top three address bits, so only
        // addresses below 0x20000000 can be represented.
        code = rot(code, 1, reg, 16, false);     // ROR reg, 16
        code = rot(code, 4, reg, 3, true);       // SHL reg16, 3
        code = cod_gen_reg_reg(code, 0x8C, 2, rx);   // MOV rx, SS
        bool byte_form = (bit(rx) & cod_byte_regs) != 0;
        // The AND keeps the privilege level from SS, and the OR with 4 sets the selector bit that
        // picks the local descriptor table.
        code = cgen_append_op_ea_val(code, byte_form ? 0x80 : 0x81, 0xE0 | (rx & 7), 3);
        code = cgen_append_op_ea_val(code, byte_form ? 0x80 : 0x81, 0xC8 | (rx & 7), 4);
        code = cod_gen_reg_reg(code, byte_form ? 0x0A : 0x0B, reg, rx);
        code = rot(code, 0, reg, 16, false);     // ROL reg, 16
        code = codelist_join(code, skip);
    } else {
        // The reverse: 0x00973456 becomes 0x34560097, then 0x34560012, then 0x00123456. The shift
        // discards the table and privilege bits. Zero comes out as zero, so no null test is
        // needed.
        code = rot(code, 1, reg, 16, false);
        code = rot(code, 5, reg, 3, true);       // SHR reg16, 3
        code = rot(code, 0, reg, 16, false);
    }
    return codelist_join(code, cod_move_result(e, m, wanted));
}
