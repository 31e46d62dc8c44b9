// Indirection: the memory operand of the pointed-to value, loaded into
// registers, tested for the flags, or pushed.
#include "codegen/cg87.h"
#include "codegen/cod2_util.h"

using namespace cod2;

namespace {

// Works on a copy of the operand, so one template can serve several loads at different offsets.
// The mask 0xC7 clears the reg field of the ModRM byte before the new value goes in, and bit 3 of
// the register goes to REX_R: register 9 gives field 1 plus REX_R. With opcodes such as 0xFF,
// `reg` is the opcode extension instead.
CodeItem *load(CodeItem *list, const CodeItem &tmpl, uint32_t opcode, unsigned reg, int32_t offset)
{
    CodeItem t = tmpl;
    t.next = nullptr;
    t.opcode = opcode;
    t.modrm = (uint8_t)((t.modrm & 0xC7) | (reg & 7) << 3);
    if (reg & 8)
        t.rex |= REX_R;
    ea_offset(&t, offset);
    return cgen_append_copy(list, &t);
}

}  // namespace

CodeItem *cod_gen_indirection(ExprNode *e, uint32_t *wanted)
{
    uint32_t ty = e->eflags;
    unsigned code = tybasic(ty);
    if (ty_is_float(ty) && settings.inline8087) {
        if (*wanted & bit(reg_x87_top))
            return x87_gen_typed_lvalue(e, wanted);
        if ((ty_attr_table[code] & TYA_complex) &&
            !(code == ty_cfloat && cod_model64() && (*wanted & cod_alloc_regs)))
            return x87_load_complex(e, wanted);
        if (*wanted & mask_flags)
            return x87_gen_typed_lvalue(e, wanted);
    }
    if (!e->left)
        cod2_assert(COD2_IE_ind_no_ptr);
    int ws = cod_word_size();
    if (code == ty_struct || code == ty_array) {
        // The value of a struct or array indirection is its address.
        CodeItem *list = cg_gen_expr(e->left, wanted, 0);
        return list;
    }
    unsigned s = ty_sz(ty);
    bool byte = s == 1;
    CodeItem cs{};
    CodeItem *list = cod_build_operand_ea(&cs, e, 0x40000000u);
    // With no result wanted the value is not read, but the code that computes the address is still
    // handed back, for it may have effects of its own.
    if (*wanted == 0)
        return list;
    uint32_t used = cod_ea_regs_used(&cs);

    // Only the flags of a 16-bit double: its four words are loaded below
    // and the result move tests them.
    bool quad16 = cod_model16() && s == 8;
    if (*wanted == mask_flags && !quad16) {
        // A value of at most one word is compared with zero in memory (CMP, extension 7) and needs
        // no register. A 32-bit float is kept out because -0.0 is 0x80000000, which an integer
        // compare would call nonzero.
        if ((int)s <= ws && !(code == ty_float && !cod_model16())) {
            CodeItem t = cs;
            t.next = nullptr;
            t.opcode = byte ? 0x80 : 0x81;
            t.modrm = (uint8_t)((t.modrm & 0xC7) | 7 << 3);
            t.kind2 = kind_const;
            t.opnd2.value = 0;
            return cgen_append_copy(list, &t);
        }
        // The loads below read through the address more than once, so the scratch register must
        // not be one that the address uses.
        uint32_t m = cod_alloc_regs & ~used;
        unsigned r;
        if (code == ty_float && !cod_model16()) {
            list = codelist_join(list, cg_alloc_regs(&m, &r, ty_int));
            list = load(list, cs, 0x8B, r, 0);
            // SHL by one drops the sign bit: 0x80000000 becomes 0 and sets ZF, so -0.0 tests as
            // zero.
            list = codelist_join(list, cgen_append_op_ea(nullptr, 0xD1, rm_reg(4, r)));
            cgen_code_last(list)->flags |= ci_flags_used;
            return list;
        }
        if (!cod_model16() && (int)s == ws + 2 && ty_farptr(ty)) {
            // The segment word zero-extended, the offset ORed in.
            list = codelist_join(list, cg_alloc_regs(&m, &r, ty_int));
            list = load(list, cs, 0x0FB7, r, ws);
            list = load(list, cs, 0x0B, r, 0);
            cgen_code_last(list)->flags |= ci_flags_used;
            return list;
        }
        if ((int)s == 2 * ws) {
            list = codelist_join(list, cg_alloc_regs(&m, &r, ty_int));
            list = load(list, cs, 0x8B, r, ws);
            // The sign is shifted out of the high word before the low word is ORed in. Shifting
            // after the OR would also lose the top bit of the low word, and a value whose one set
            // bit is there would test as zero.
            if ((code == ty_float && cod_model16()) || ((code == ty_double || code == ty_double_alias) && ws == 4))
                list = codelist_join(list, cgen_append_op_ea(nullptr, 0xD1, rm_reg(4, r)));
            list = load(list, cs, 0x0B, r, 0);
            cgen_code_last(list)->flags |= ci_flags_used;
            return list;
        }
        cod2_assert(COD2_IE_ind_flags_wide);
    }

    if (s == 8 && (*wanted & (cod_alloc_regs | mask_bp | mask_es | mask_flags | mask_stack)) == mask_stack) {
        if (e->count)
            cod2_assert(COD2_IE_ind_push_shared);
        // Pushes run from the highest word down, so the value lies on the stack in memory order:
        // offsets 6, 4, 2, 0 with two-byte words, 4 and 0 with four-byte words. PUSH is 0xFF with
        // extension 6. Stack depth is recorded after each push, both in the code list and in
        // pushed_bytes.
        for (int off = 8 - ws; off >= 0; off -= ws) {
            list = load(list, cs, 0xFF, 6, off);
            cgen_code_last(list)->flags &= ~ci_opsize;
            list = cgen_append_special_value(list, ws);
            cgcod.pushed_bytes += ws;
        }
        cgcod.frame_needs_bp = 1;
        *wanted = mask_stack;
        return list;
    }

    if (*wanted & mask_xmm)
        cod2_assert(COD2_IE_not_built);   // the SSE loads
    uint32_t m = *wanted & (cod_alloc_regs | mask_bp | mask_es);
    if (s == 8 && cod_model16())
        m = cod_quad_regs;
    if (!m)
        m = cod_alloc_regs;
    if (byte) {
        m &= cod_byte_regs;
        if (!m)
            cod2_assert(COD2_IE_ind_byte_regs);
    }
    unsigned r;
    if ((int)s > ws && ty_farptr(ty) && (m & mask_es)) {
        // A far pointer wanted with ES: offset and segment by one LES. The
        // operand reads through ES only when its address does, which LES
        // reads before it writes.
        uint32_t lm = m & cod_alloc_regs;
        if (!lm)
            lm = cod_alloc_regs;
        list = codelist_join(list, cg_alloc_regs(&lm, &r, ty_near_ptr));
        list = codelist_join(list, cg_regs_clobbered(mask_es));
        list = load(list, cs, 0xC4, r, 0);
        return codelist_join(list, cod_move_result(e, lm | mask_es, wanted));
    }
    // A value of two words needs one register from the high set and one from the low set. When the
    // wanted mask cannot supply both, the choice widens to the quad registers and the final move
    // brings the value to where it was wanted.
    if ((int)s > ws && (int)s <= 2 * ws) {
        m &= cod_alloc_regs;
        if (!(m & high_regs()) || !(m & low_regs & ~high_regs()))
            m = cod_quad_regs & cod_alloc_regs;
    }
    CodeItem *alloc = cg_alloc_regs(&m, &r, ty);
    list = codelist_join(list, alloc);
    if ((int)s > 2 * ws) {
        // A 16-bit double in AX (word at +6), BX (+4), CX (+2), DX (+0);
        // BX last, for the address may read it.
        if (!quad16)
            cod2_assert(COD2_IE_ind_wide);
        if (r != reg_ax)
            cod2_assert(COD2_IE_ind_quad_ax);
        list = load(list, cs, 0x8B, reg_ax, 6);
        list = load(list, cs, 0x8B, reg_cx, 2);
        list = load(list, cs, 0x8B, reg_dx, 0);
        list = load(list, cs, 0x8B, reg_bx, 4);
    } else if ((int)s > ws) {
        // If the address uses every register of the pair, whichever half is loaded first would
        // spoil the address for the second. A fresh pair is then taken from the registers the
        // address leaves free.
        if ((m & ~used) == 0) {
            uint32_t m2 = cod_alloc_regs & ~used;
            list = codelist_join(list, cg_alloc_regs(&m2, &r, ty));
            if ((m2 & ~used) == 0)
                cod2_assert(COD2_IE_ind_pair);
            m = m2;
        }
        unsigned hi = pair_high(m), lo = pair_low(m);
        // The two-byte segment word of a 32-bit far pointer is a 16-bit load.
        uint32_t hi_flags = !cod_model16() && (int)s == ws + 2 ? (uint32_t)ci_opsize : 0u;
        // The half that the address depends on is loaded last. With an address in DX and DX as the
        // high half, the low word is read first and DX is overwritten by the final load.
        if (used & bit(hi)) {
            list = load(list, cs, 0x8B, lo, 0);
            list = load(list, cs, 0x8B, hi, ws);
            cgen_code_last(list)->flags |= hi_flags;
        } else {
            list = load(list, cs, 0x8B, hi, ws);
            cgen_code_last(list)->flags |= hi_flags;
            list = load(list, cs, 0x8B, lo, 0);
        }
    } else {
        list = load(list, cs, byte ? 0x8A : 0x8B, r, 0);
        if (byte)
            byte_rex(cgen_code_last(list), r);
    }
    return codelist_join(list, cod_move_result(e, m, wanted));
}
