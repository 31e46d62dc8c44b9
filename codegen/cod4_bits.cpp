// Bit scans, bit tests of a bit string in memory and of a value, port
// input and output, inline machine-code bytes, and register pairs.
#include "codegen/cod4_shared.h"
#include "repr/el.h"

using namespace cod4;

namespace {

// BT, BTC, BTR and BTS copy the selected bit into the carry flag, so a jump on carry is taken when
// that bit was 1.
constexpr uint32_t JC = 0x72;

bool addressable(const ExprNode *e) { return e->op == op_var || (e->op == op_ind && !is_cse(e)); }

// The carry left by a BT-family instruction as 0 or 1 in a register, or
// as the result itself when no register is wanted.
CodeItem *carry_to_value(uint32_t *wanted)
{
    if (!(*wanted & (cod_alloc_regs | mask_bp)))
        return nullptr;
    RegState &rs = cg_reg_state;
    uint32_t m = *wanted & (cod_alloc_regs | mask_bp);
    uint32_t known = rs.const_valid;
    unsigned reg;
    CodeItem *code = cg_alloc_regs(&m, &reg, ty_int);
    // The allocation's effect on the known constants is undone here; the two forms below account
    // for the overwritten register themselves.
    rs.const_valid = known;
    bool flags = (*wanted & mask_flags) != 0;
    if (!flags) {
        // SBB of a register with itself gives minus the carry, and NEG turns that into 0 or 1:
        // carry 1 gives -1, then 1; carry 0 stays 0. Both instructions rewrite the flags, so this
        // form is used when the caller does not want them.
        code = codelist_join(code, cg_regs_clobbered(bit(reg)));
        code = cod_gen_reg_reg(code, 0x19, reg, reg);
        code = cgen_append_op_ea(code, 0xF7, 0xD8 | (reg & 7) | (reg & 8 ? (uint32_t)REX_B << 16 : 0u));
    } else {
        // Here the carry must survive for the caller, and the jump must still see it, so 1 is
        // loaded first, a set carry skips the load of 0, and both loads are asked to keep the
        // flags.
        CodeItem *over = jump_target();
        code = cod_load_const_reg(code, reg, 1, LC_keep_flags);
        code = cod_gen_jump(code, JC, kind_code, over);
        code = cod_load_const_reg(code, reg, 0, LC_keep_flags);
        code = codelist_join(code, over);
        // Two paths meet here, one with 1 and one with 0 in the register, so it can't be recorded
        // as holding a known constant.
        rs.const_valid &= ~bit(reg);
    }
    *wanted = bit(reg) | (flags ? mask_flags : 0u);
    return code;
}

// The operand of a bit scan or bit test: addressed directly, or evaluated
// into a register and addressed as that register.
CodeItem *source_operand(CodeItem *cs, ExprNode *e, uint32_t pool)
{
    if (addressable(e)) {
        CodeItem *code = cod_build_operand_ea(cs, e, keep_load);
        cg_elem_used(e);
        return code;
    }
    uint32_t m = pool;
    CodeItem *code = cg_gen_expr(e, &m, 0);
    unsigned r = lowest(m & ~mask_flags & (cod_alloc_regs | mask_bp));
    // ModRM mode 3 makes the register itself the operand. Registers 8 to 15 also need REX_B:
    // register 10 is encoded as 0xC2 with REX_B.
    cs->modrm = (uint8_t)(0xC0 | (r & 7));
    cs->rex = (r & 8) ? REX_B : 0;
    cs->kind1 = kind_none;
    cs->flags = 0;
    return code;
}

}  // namespace

// Sets up the source, then picks the destination, preferring a wanted register. No zero test is
// emitted: for a zero source the instruction gives no defined bit number, so the operand must be
// nonzero for the result to mean anything.
CodeItem *cod_gen_bit_scan(ExprNode *e, uint32_t *wanted)
{
    ExprNode *e1 = e->left;
    if (*wanted == 0)
        return cg_gen_expr(e1, wanted, 0);
    int sz = expr_bytes(e1);
    if (sz != 2 && sz != 4 && sz != 8)
        cod4_assert(COD4_IE_bit_scan_size);
    CodeItem cs{};
    CodeItem *code = source_operand(&cs, e1, cod_alloc_regs);
    uint32_t m = *wanted & cod_alloc_regs;
    if (!m)
        m = cod_alloc_regs;
    unsigned r;
    code = codelist_join(code, cg_alloc_regs(&m, &r, e->eflags));
    cs.opcode = e->op == op_bsf ? 0x0FBC : 0x0FBD;
    set_reg_field(&cs, r);
    // The operand size is decided afresh from sz, whatever the operand setup left in the flag.
    cs.flags &= ~ci_opsize;
    if (sz == 2 && !cod_model16())
        cs.flags |= ci_opsize;
    if (sz == 8 && cod_model64())
        cs.rex |= REX_W;
    code = emit(code, &cs);
    return codelist_join(code, cod_move_result(e, bit(r), wanted));
}

CodeItem *cod_gen_bit_string(ExprNode *e, uint32_t *wanted)
{
    // reg_form takes the bit number in a register; imm_reg is the ModRM reg digit that selects the
    // same operation under 0x0FBA, where the bit number is an immediate.
    static const struct { uint8_t op; uint32_t reg_form; uint8_t imm_reg; } forms[] = {
        {op_bt, 0x0FA3, 4}, {op_btc, 0x0FBB, 7}, {op_btr, 0x0FB3, 6}, {op_bts, 0x0FAB, 5},
    };
    unsigned f = 0;
    while (f < 4 && forms[f].op != e->op)
        f++;
    if (f == 4)
        cod4_assert(COD4_IE_bit_string_op);
    ExprNode *e1 = e->left, *e2 = e->right;
    CodeItem cs{};
    CodeItem *addr = cod_build_operand_ea(&cs, e, keep_load);
    // An unwanted plain test has no effect beyond its operands. The other three operations change
    // memory, so they continue even when *wanted is 0.
    if (e->op == op_bt && *wanted == 0) {
        uint32_t none = 0;
        return codelist_join(addr, cg_gen_expr(e2, &none, 0));
    }
    int unit = expr_bytes(e1);
    cs.flags &= ~ci_opsize;
    cs.rex &= ~REX_W;
    if (!cod_model16() && unit == 2)
        cs.flags |= ci_opsize;
    CodeItem *index = nullptr;
    if (e2->op == op_const) {
        int64_t n = expr_value_int(e2);
        int bits = unit == 2 ? 16 : unit == 4 ? 32 : 64;
        // Floor division: a negative bit number addresses the units below.
        int64_t disp = (n >> (bits == 16 ? 4 : bits == 32 ? 5 : 6)) * (bits / 8);
        // With an immediate, the processor reduces the bit number to the operand size and never
        // leaves the addressed unit, so the unit is selected here. With 32-bit units, bit 70 gives
        // displacement 8 and bit 6; bit -1 gives displacement -4 and bit 31.
        advance_ea(&cs, (int32_t)disp);
        cs.opcode = 0x0FBA;
        set_reg_field(&cs, forms[f].imm_reg);
        cs.kind2 = kind_const;
        cs.opnd2.value = n & (bits - 1);
        if (bits == 64 && cod_model64())
            cs.rex |= REX_W;
        cg_elem_used(e2);
    } else {
        // The register form lets the processor find the unit from the bit number. The instruction
        // reads address and index together, so the address registers are barred from holding the
        // index and kept while e2 is evaluated.
        uint32_t used = cod_ea_regs_used(&cs);
        uint32_t m = cod_alloc_regs & ~used;
        index = cg_gen_expr_keep(e2, &m, used, 0);
        cs.opcode = forms[f].reg_form;
        set_reg_field(&cs, lowest(m & ~mask_flags));
        cs.kind2 = kind_none;
    }
    cs.flags |= ci_flags_used;
    CodeItem *insn = emit(nullptr, &cs);
    return codelist_join4(addr, index, insn, carry_to_value(wanted));
}

CodeItem *cod_gen_bit_test(ExprNode *e, uint32_t *wanted)
{
    ExprNode *e1 = e->left, *e2 = e->right;
    if (*wanted == 0) {
        uint32_t none = 0;
        CodeItem *c1 = cg_gen_expr(e1, &none, 0);
        // The first call received the address of none and may have changed it, so it is reset.
        none = 0;
        return codelist_join(c1, cg_gen_expr(e2, &none, 0));
    }
    int sz = expr_bytes(e1);
    CodeItem cs{};
    CodeItem *c1 = source_operand(&cs, e1, sz == 1 ? cod_byte_regs : cod_alloc_regs);
    cs.flags &= ~ci_opsize;
    if (sz == 2 && !cod_model16())
        cs.flags |= ci_opsize;
    CodeItem *c2 = nullptr;
    if (e2->op == op_const) {
        int64_t n = expr_value_int(e2);
        cs.opcode = 0x0FBA;
        set_reg_field(&cs, 4);
        cs.kind2 = kind_const;
        // The bit number wraps at the operand width: bit 35 of a 4-byte value tests bit 3.
        cs.opnd2.value = sz == 2 ? (n & 15) : sz == 4 ? (n & 31) : (n & 63);
        if (sz == 8 && cod_model64())
            cs.rex |= REX_W;
        cg_elem_used(e2);
    } else {
        // Mode 3 means e1 sits in a register, whose number is rebuilt from the r/m field and
        // REX_B; otherwise the registers to protect are those of the address.
        uint32_t used = (cs.modrm & 0xC0) == 0xC0 ? bit((cs.modrm & 7) | (cs.rex & REX_B ? 8 : 0))
                                                   : cod_ea_regs_used(&cs);
        uint32_t m = cod_alloc_regs & ~used;
        c2 = cg_gen_expr_keep(e2, &m, used, 0);
        cs.opcode = 0x0FA3;
        set_reg_field(&cs, lowest(m & ~mask_flags));
        cs.kind2 = kind_none;
    }
    cs.flags |= ci_flags_used;
    return codelist_join4(c1, c2, emit(nullptr, &cs), carry_to_value(wanted));
}

CodeItem *cod_gen_port(ExprNode *e, uint32_t *wanted)
{
    ExprNode *e1 = e->left;
    bool output = e->op == op_outp;
    CodeItem *port = nullptr;
    // The cast makes a negative port number huge, so it fails the test for a one-byte immediate. A
    // constant kept in a register goes through DX instead, unless a register variable occupies DX.
    bool immediate = e1->op == op_const && (uint64_t)expr_value_int(e1) <= 255 &&
                     (!cg_cse_keep_in_reg(e1) || (cg_reg_state.regvar_regs & mask_dx));
    CodeItem insn{};
    if (immediate) {
        insn.opcode = output ? 0xE6 : 0xE4;
        insn.kind2 = kind_const;
        insn.opnd2.value = expr_value_int(e1);
        cg_elem_used(e1);
    } else {
        uint32_t m = mask_dx;
        port = cg_gen_expr(e1, &m, 0);
        insn.opcode = output ? 0xEE : 0xEC;
    }
    CodeItem *value;
    int sz;
    if (output) {
        uint32_t m = mask_ax;
        value = cg_gen_expr_keep(e->right, &m, immediate ? 0u : mask_dx, 0);
        sz = expr_bytes(e->right);
    } else {
        value = cg_regs_clobbered(mask_ax);
        sz = expr_bytes(e);
    }
    if (sz != 1) {
        // Bit 0 of the opcode switches from AL to the wider accumulator: 0xEC becomes 0xED.
        insn.opcode |= 1;
        if (sz != word_size())
            insn.flags |= ci_opsize;
    }
    CodeItem *in = emit(nullptr, &insn);
    // OUT leaves AX unchanged, so the written value can serve as the result just as the value read
    // does.
    return codelist_join4(port, value, in, cod_move_result(e, mask_ax, wanted));
}

CodeItem *cod_gen_inline_bytes(ExprNode *e, uint32_t *wanted)
{
    // The register contents after the inserted bytes are unknown, so the allocatable registers and
    // ES count as overwritten, except those in cg_default_regsave.
    CodeItem *code = cg_regs_clobbered((cod_alloc_regs | mask_es) & ~cg_default_regsave);
    code = cgen_append_bytes(code, e->string, e->length);
    uint32_t result = cod_model16() ? mask_dx | mask_ax : mask_ax;
    return codelist_join(code, cod_move_result(e, result, wanted));
}

CodeItem *cod_gen_pair(ExprNode *e, uint32_t *wanted)
{
    ExprNode *e1 = e->left, *e2 = e->right;
    if (*wanted == 0) {
        uint32_t none = 0;
        CodeItem *c1 = cg_gen_expr(e1, &none, 0);
        none = 0;
        return codelist_join(c1, cg_gen_expr(e2, &none, 0));
    }
    uint32_t m = *wanted & cod_alloc_regs;
    if (!m)
        m = cod_alloc_regs;
    uint32_t low = m & low_word_regs, high = m & high_word_regs;
    if (!low)
        low = cod_alloc_regs & low_word_regs;
    if (!high)
        high = cod_alloc_regs & high_word_regs;
    // The left operand is evaluated first in either case; the operator decides whether it forms
    // the low or the high half. Its register is then kept while the right operand is evaluated.
    uint32_t first = e->op == op_binary159 ? low : high;
    uint32_t second = e->op == op_binary159 ? high : low;
    CodeItem *c1 = cg_gen_expr(e1, &first, 0);
    first &= ~mask_flags;
    if (is_cse(e1))
        c1 = codelist_join(c1, cg_regs_clobbered(first));
    CodeItem *c2 = cg_gen_expr_keep(e2, &second, first, 0);
    second &= ~mask_flags;
    if (is_cse(e2))
        c2 = codelist_join(c2, cg_regs_clobbered(second));
    return codelist_join3(c1, c2, cod_move_result(e, first | second, wanted));
}
