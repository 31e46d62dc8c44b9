// Logical not and conversion to boolean, complement, byte swap, negation
// and absolute value.
#include "codegen/cgxmm.h"
#include "codegen/cg87.h"
#include "codegen/cod2_util.h"

using namespace cod2;

namespace {

RegState &rs = cg_reg_state;

// A copy of every record of `list`, for code that two paths both need.
CodeItem *copy_list(const CodeItem *list)
{
    // A record has a single next link and cannot stand in two lists, hence the copies.
    CodeItem *out = nullptr;
    for (const CodeItem *c = list; c; c = c->next)
        out = cgen_append_copy(out, c);
    return out;
}

CodeItem *effects_only(ExprNode *e)
{
    uint32_t none = 0;
    return cg_gen_expr(e, &none, 0);
}

// The operand into `pool` (its wanted registers, or all of it); the
// registers it ends in are marked clobbered.
CodeItem *operand_into(ExprNode *e, uint32_t wanted, uint32_t pool, uint32_t *regs, CodeItem **clobber)
{
    // Wanted registers outside the pool are dropped; if none remain, the whole pool is allowed.
    // The clobber code is returned separately so that the caller can put it after the operand's
    // code and before the instruction that changes the register.
    uint32_t m = wanted & pool;
    if (!m)
        m = pool;
    CodeItem *list = cg_gen_expr(e, &m, 0);
    m &= ~mask_flags;
    *regs = m;
    *clobber = cg_regs_clobbered(m);
    return list;
}

// MOV r, 0 on one path and MOV r, 1 on the other, after a jump on the
// operand to the second.
CodeItem *bool_by_jumps(ExprNode *e, uint32_t *wanted, bool jump_when_true)
{
    // The code reads: jump to l2, r = 0, jump to l1, l2: r = 1, l1. For op_bool the first jump is
    // taken on a true operand, for op_not on a false one, so l2 stands for the result 1 in both
    // cases.
    ExprNode *l = e->left;
    CodeItem *l1 = cgen_append_fixed_op(nullptr), *l2 = cgen_append_fixed_op(nullptr);
    CodeItem *jump = cod_gen_cond_jump(l, jump_when_true ? 1 : 0, kind_code, l2);
    if ((int)e_sz(e) > cod_word_size())
        cod2_assert(COD2_IE_bool_wide);
    uint32_t m = *wanted & (cod_alloc_regs | mask_bp);
    // A one-byte result needs a register with a byte form.
    if (e_sz(e) == 1)
        m &= cod_byte_regs;
    if (!m)
        m = e_sz(e) == 1 ? (uint32_t)cod_byte_regs : (uint32_t)cod_alloc_regs;
    unsigned r;
    CodeItem *alloc = cg_alloc_regs(&m, &r, e->eflags);
    // Just one of the two paths runs, so both need whatever code the allocation produced. The copy
    // is taken before alloc is joined to the list, as following its links later would also copy
    // the zero path.
    CodeItem *alloc2 = copy_list(alloc);
    uint32_t lc = (*wanted & mask_flags) ? (uint32_t)LC_set_flags : 0u;
    CodeItem *zero = cod_load_const_reg(nullptr, r, 0, lc);
    // The second load must not assume that r holds 0 from the first, since that path was not
    // taken. After l1 the register may hold 0 or 1, so no constant may stay recorded for it then
    // either.
    rs.const_valid &= ~bit(r);
    CodeItem *one = cod_load_const_reg(nullptr, r, 1, lc);
    rs.const_valid &= ~bit(r);
    CodeItem *list = codelist_join3(jump, alloc, zero);
    list = cod_gen_jump(list, 0xE9, kind_code, l1);
    list = codelist_join4(list, l2, alloc2, one);
    list = codelist_join(list, l1);
    if (*wanted & mask_flags)
        *wanted &= ~mask_flags;
    return codelist_join(list, cod_move_result(e, m, wanted));
}

}  // namespace

CodeItem *cod_gen_not_bool(ExprNode *e, uint32_t *wanted)
{
    ExprNode *l = e->left;
    // With nothing or just flags wanted, no boolean is built and the operand is generated with the
    // same mask.
    if (*wanted == 0 || *wanted == mask_flags)
        return cg_gen_expr(l, wanted, 0);
    int ws = cod_word_size();
    unsigned s = e_sz(l);
    uint8_t rex = cod_model64() && s == 8 ? REX_W : 0;
    bool opsize = !cod_model16() && s == 2;
    unsigned op = e->op;
    // The arithmetic further down works on one register of at most word size, so floating and
    // wider operands go through jumps, as do byte operands at the higher CPU settings.
    if (ty_is_float(l->eflags) || (int)s > ws || (s == 1 && cpu() >= 7))
        return bool_by_jumps(e, wanted, op == op_bool);

    CodeItem *list = nullptr;
    unsigned r;
    uint32_t m;
    // A variable is compared in memory without loading it. With SETcc available it is compared
    // with 0 and the zero flag is used. Otherwise it is compared with 1, which sets carry just for
    // the value 0: 0 - 1 borrows, 5 - 1 does not.
    if (l->op == op_var && (int)s <= ws) {
        CodeItem cs{};
        list = cod_build_operand_ea(&cs, l, 0);
        cg_elem_used(l);
        bool set = cpu() >= 4 && e_sz(e) == 1;
        uint32_t imm = set ? 0 : 1;
        unsigned kr;
        CodeItem t = cs;
        t.next = nullptr;
        // If a register already holds the constant, CMP mem, reg replaces the immediate form. The
        // low three bits of its number go into the reg field and the fourth into REX.R.
        if (cgen_reg_with_value(s == 1 ? cod_byte_regs : cod_alloc_regs, imm, &kr)) {
            t.opcode = s == 1 ? 0x38 : 0x39;
            t.modrm = (uint8_t)((t.modrm & 0xC7) | (kr & 7) << 3);
            if (kr & 8)
                t.rex |= REX_R;
        } else {
            t.opcode = s == 1 ? 0x80 : 0x81;
            t.modrm = (uint8_t)((t.modrm & 0xC7) | 7 << 3);
            t.kind2 = kind_const;
            t.opnd2.value = imm;
        }
        list = cgen_append_copy(list, &t);
        if (set) {
            m = *wanted & cod_byte_regs;
            if (!m)
                m = cod_byte_regs;
            list = codelist_join(list, cg_alloc_regs(&m, &r, e->eflags));
            // SETE for not, SETNE for the boolean.
            CodeItem *sc = cgen_append_op_ea(nullptr, op == op_not ? 0x0F94 : 0x0F95, rm_reg(0, r));
            byte_rex(sc, r);
            list = codelist_join(list, sc);
            // After a compare with 0 the zero flag agrees with op_bool's result but is the
            // opposite of op_not's, so for op_not the flags request is left for cod_move_result.
            if (op == op_bool)
                *wanted &= ~mask_flags;
            return codelist_join(list, cod_move_result(e, m, wanted));
        }
        m = *wanted & (cod_alloc_regs | mask_bp);
        if (!m)
            m = cod_alloc_regs;
        list = codelist_join(list, cg_alloc_regs(&m, &r, ty_int));
        // CMP with 1 sets carry for a zero operand, while NEG in the other branch sets it for a
        // nonzero one. Swapping the operator lets both branches share the ending below.
        op = op == op_not ? op_bool : op_not;
    } else {
        uint32_t pool = (cod_alloc_regs | mask_bp);
        if (s == 1)
            pool = cod_byte_regs;
        uint32_t want = *wanted & pool;
        if (!want)
            want = s == 1 ? cod_byte_regs : cod_alloc_regs;
        m = want;
        list = cg_gen_expr(l, &m, 0);
        m &= ~mask_flags;
        r = cg_lowest_reg(m & (cod_alloc_regs | mask_bp));
        list = codelist_join(list, cg_regs_clobbered(m));
        // NEG sets carry unless the operand is zero. Its own result does not matter, as SBB
        // overwrites the register; the flags mark keeps the carry for that SBB.
        CodeItem *neg = op_reg_imm(nullptr, s == 1 ? 0xF6 : 0xF7, 3, r, 0);
        neg->kind2 = kind_none;
        neg->flags |= ci_flags_used;
        if (opsize)
            neg->flags |= ci_opsize;
        neg->rex |= rex;
        if (s == 1)
            byte_rex(neg, r);
        list = codelist_join(list, neg);
        m = bit(r);
    }
    // Carry set: SBB gives -1, then INC or NEG makes the boolean.
    CodeItem *sbb = cod_gen_reg_reg(nullptr, 0x19, r, r);
    sbb->rex |= rex;
    CodeItem *last;
    // Traced for a loaded operand of 5: carry is set and SBB gives -1, so INC makes 0 for not and
    // NEG makes 1 for the boolean. For 0, SBB gives 0, and the results are 1 and 0.
    if (op == op_not) {
        // In 64-bit code the opcodes 0x40 to 0x4F are REX prefixes, so INC needs its two-byte
        // form. Neither ending needs REX.W, because a 32-bit result clears the upper half of the
        // register.
        if (cod_model64())
            last = op_reg_imm(nullptr, 0xFF, 0, r, 0);
        else
            last = cgen_append_op(nullptr, 0x40 + r);
    } else {
        last = op_reg_imm(nullptr, 0xF7, 3, r, 0);
    }
    last->kind2 = kind_none;
    // INC and NEG both set the zero flag from the finished boolean, so the flags request is met
    // here.
    if (*wanted & mask_flags) {
        last->flags |= ci_flags_used;
        *wanted &= ~mask_flags;
    }
    list = codelist_join3(list, sbb, last);
    return codelist_join(list, cod_move_result(e, m, wanted));
}

// NOT passes no carry between words, so the halves of a two-register value are complemented
// independently. It also leaves the flags unchanged, so a request for them stays in *wanted for
// cod_move_result.
CodeItem *cod_gen_complement(ExprNode *e, uint32_t *wanted)
{
    ExprNode *l = e->left;
    if (*wanted == 0)
        return effects_only(l);
    unsigned size = e_sz(e);
    int ws = cod_word_size();
    uint32_t pool = size == 1 ? cod_byte_regs : cod_alloc_regs;
    uint32_t regs;
    CodeItem *clobber;
    CodeItem *list = operand_into(l, *wanted, pool, &regs, &clobber);
    uint8_t rex = cod_model64() && size == 8 ? REX_W : 0;
    unsigned r = (int)size > ws ? pair_high(regs) : cg_lowest_reg(regs);
    CodeItem *op = op_reg_imm(nullptr, size == 1 ? 0xF6 : 0xF7, 2, r, 0);
    // op_reg_imm adds an immediate operand, which NOT does not have, so it is removed.
    op->kind2 = kind_none;
    op->rex |= rex;
    if (size == 1)
        byte_rex(op, r);
    if ((int)size > ws) {
        op = op_reg_imm(op, 0xF7, 2, pair_low(regs), 0);
        // op is the head of a two-record list by now; the record just appended is the last one.
        cgen_code_last(op)->kind2 = kind_none;
    }
    list = codelist_join3(list, clobber, op);
    return codelist_join(list, cod_move_result(e, regs, wanted));
}

CodeItem *cod_gen_byte_swap(ExprNode *e, uint32_t *wanted)
{
    ExprNode *l = e->left;
    if (*wanted == 0)
        return effects_only(l);
    if (e_sz(l) != 4)
        cod2_assert(COD2_IE_bswap_size);
    uint32_t regs;
    CodeItem *clobber;
    CodeItem *list = operand_into(l, *wanted, cod_alloc_regs, &regs, &clobber);
    unsigned r = cg_lowest_reg(regs);
    // BSWAP has its register in the low three opcode bits, with the fourth in REX.B. It turns
    // 0x11223344 into 0x44332211.
    CodeItem *op = cgen_append_op(nullptr, 0x0FC8 + (r & 7));
    if (r & 8)
        op->rex |= REX_B;
    list = codelist_join3(list, clobber, op);
    return codelist_join(list, cod_move_result(e, regs, wanted));
}

// A floating value in general registers with the word that holds its sign
// operated on: XOR with the sign bit (reg field 6) negates it, AND with the
// other bits (reg field 4) takes its absolute value.
static CodeItem *float_sign_op(ExprNode *e, uint32_t *wanted, unsigned ext)
{
    ExprNode *l = e->left;
    int ws = cod_word_size();
    unsigned size = e_sz(l);
    uint32_t regs;
    CodeItem *clobber;
    // An 8-byte value takes four registers in 16-bit code, and the word with the sign is then AX.
    uint32_t pool = (size == 8 && cod_model16()) ? cod_quad_regs : cod_alloc_regs;
    CodeItem *list = operand_into(l, *wanted, pool, &regs, &clobber);
    unsigned r;
    uint32_t sign;
    if (!cod_model16()) {
        r = (int)size > ws ? pair_high(regs) : cg_lowest_reg(regs);
        sign = 0x80000000u;
    } else {
        r = size == 8 ? reg_ax : ((int)size > ws ? pair_high(regs) : cg_lowest_reg(regs));
        sign = 0x8000;
    }
    CodeItem *op;
    if (cod_model64() && size == 8) {
        // Bit 63 of a 64-bit register is beyond a sign-extended 32-bit
        // immediate: it is complemented (BTC) or reset (BTR) by number.
        op = op_reg_imm(nullptr, 0x0FBA, ext == 6 ? 7 : 6, r, 63);
        op->rex |= REX_W;
    } else {
        // For a 4-byte 1.0 in 32-bit code, 0x3F800000 XOR 0x80000000 gives 0xBF800000, which is
        // -1.0. The absolute value uses sign - 1, 0x7FFFFFFF, to keep the other bits.
        uint32_t imm = ext == 6 ? sign : sign - 1;
        op = op_reg_imm(nullptr, 0x81, ext, r, (int32_t)imm);
    }
    list = codelist_join3(list, clobber, op);
    return codelist_join(list, cod_move_result(e, regs, wanted));
}

// NEG high; NEG low; SBB high, 0: the negation of a two-register value.
// The SBB reads the borrow of the low word's NEG, so the scheduler must not
// move another flag-setting instruction between them.
static CodeItem *negate_pair(unsigned hi, unsigned lo)
{
    // With 32-bit words, the value 1 (high 0, low 1) becomes high 0, low 0xFFFFFFFF with a borrow,
    // and SBB then makes the high word 0xFFFFFFFF, giving -1. A low word of 0 borrows nothing, so
    // the high word is just negated.
    CodeItem *ops = op_reg_imm(nullptr, 0xF7, 3, hi, 0);
    ops->kind2 = kind_none;
    ops = op_reg_imm(ops, 0xF7, 3, lo, 0);
    cgen_code_last(ops)->kind2 = kind_none;
    cgen_code_last(ops)->flags |= ci_flags_used;
    return op_reg_imm(ops, 0x81, 3, hi, 0);
}

// Floating operands are sorted out first, and the order of the tests matters: complex values come
// before the SSE and x87 choices, and the integer-register method takes what is left.
CodeItem *cod_gen_negate(ExprNode *e, uint32_t *wanted)
{
    ExprNode *l = e->left;
    if (*wanted == 0)
        return effects_only(l);
    int ws = cod_word_size();
    unsigned size = e_sz(l);
    uint32_t regs;
    CodeItem *clobber;
    if (ty_is_float(l->eflags)) {
        if ((ty_attr_table[tybasic(l->eflags)] & TYA_complex) && settings.inline8087)
            return x87_gen_complex_negate(e, wanted);
        if (ty_attr_table[tybasic(l->eflags)] & TYA_complex)
            cod2_assert(COD2_IE_not_built);   // complex values without inline x87 code
        if (ty_sse(l->eflags) && e->op == op_neg && (*wanted & mask_xmm))
            return xmm_gen_negate(e, wanted);
        // x87 code is used when no general register is wanted, and regardless of that for op_sqrt
        // and in 64-bit code.
        if (settings.inline8087 &&
            (!(*wanted & (cod_alloc_regs | mask_bp)) || e->op == op_sqrt || cod_model64()))
            return x87_gen_unary(e, wanted);
        return float_sign_op(e, wanted, 6);
    }
    uint32_t pool = size == 1 ? cod_byte_regs : cod_alloc_regs;
    CodeItem *list = operand_into(l, *wanted, pool, &regs, &clobber);
    CodeItem *ops;
    if ((int)size > ws) {
        if ((int)size != 2 * ws)
            cod2_assert(COD2_IE_neg_wide);
        unsigned hi = pair_high(regs), lo = pair_low(regs);
        // The last SBB sets the zero flag from the high word alone, so unlike the single-register
        // case below, the flags request is not removed from *wanted.
        ops = negate_pair(hi, lo);
    } else {
        unsigned r = cg_lowest_reg(regs);
        ops = op_reg_imm(nullptr, size == 1 ? 0xF6 : 0xF7, 3, r, 0);
        ops->kind2 = kind_none;
        if (cod_model64() && size == 8)
            ops->rex |= REX_W;
        if (size == 1)
            byte_rex(ops, r);
        // A 16-bit NEG is needed just for its flags. A register holding 0x00010000 has a 16-bit
        // value of 0, but a 32-bit NEG would give 0xFFFF0000 and report nonzero; the low half is
        // right either way.
        if (!cod_model16() && size == 2 && (*wanted & mask_flags))
            ops->flags |= ci_opsize | ci_flags_used;
        else if (*wanted & mask_flags)
            ops->flags |= ci_flags_used;
        *wanted &= ~mask_flags;
    }
    list = codelist_join3(list, clobber, ops);
    return codelist_join(list, cod_move_result(e, regs, wanted));
}

CodeItem *cod_gen_abs(ExprNode *e, uint32_t *wanted)
{
    ExprNode *l = e->left;
    if (*wanted == 0)
        return effects_only(l);
    int ws = cod_word_size();
    unsigned size = e_sz(l);
    uint32_t regs;
    CodeItem *clobber;
    if (ty_is_float(l->eflags)) {
        if (settings.inline8087 && (!(*wanted & (cod_alloc_regs | mask_bp)) || cod_model64()))
            return x87_gen_unary(e, wanted);
        return float_sign_op(e, wanted, 4);
    }
    if (size == 1)
        cod2_assert(COD2_IE_abs_byte);
    // Word-sized values outside 16-bit code may use any allocatable register. Other
    // single-register values go to AX, because CWD and CDQ extend from there into DX.
    bool word_value = (int)size == ws && !cod_model16();
    uint32_t pool = ((int)size > ws || word_value) ? cod_alloc_regs : bit(reg_ax);
    CodeItem *list = operand_into(l, (int)size > ws || word_value ? *wanted : bit(reg_ax), pool, &regs, &clobber);
    list = codelist_join(list, clobber);
    bool flags = (*wanted & mask_flags) != 0;
    if ((int)size > ws) {
        if ((int)size != 2 * ws)
            cod2_assert(COD2_IE_abs_wide);
        unsigned hi = pair_high(regs), lo = pair_low(regs);
        CodeItem *skip = cgen_append_fixed_op(nullptr);
        // OR of the high word with itself changes nothing but the flags, and JNS then skips the
        // negation when the sign bit is clear.
        list = cod_gen_reg_reg(list, 0x09, hi, hi);
        list = cod_gen_jump(list, 0x79, kind_code, skip);
        CodeItem *ops = negate_pair(hi, lo);
        list = codelist_join3(list, ops, skip);
        return codelist_join(list, cod_move_result(e, regs, wanted));
    }
    unsigned r, t;
    uint8_t rex = cod_model64() && size == 8 ? REX_W : 0;
    if (word_value) {
        r = cg_lowest_reg(regs);
        // t must differ from the operand's registers, as both are needed below.
        uint32_t tm = cod_alloc_regs & ~regs;
        list = codelist_join(list, cg_alloc_regs(&tm, &t, ty_int));
        CodeItem *mv = cod_gen_reg_move(nullptr, t, r);
        mv->rex |= rex;
        // An arithmetic shift by 31 or 63 leaves t as 0 for a nonnegative value and -1 for a
        // negative one.
        CodeItem *sar = op_reg_imm(nullptr, 0xC1, 7, t, 8 * ws - 1);
        sar->rex |= rex;
        list = codelist_join3(list, mv, sar);
    } else {
        r = reg_ax;
        t = reg_dx;
        list = codelist_join(list, cg_regs_clobbered(bit(reg_dx)));
        // CWDE first extends a 16-bit value through EAX; without it CDQ would take the sign from
        // bit 31 instead of bit 15.
        if (!cod_model16() && size == 2)
            list = cgen_append_op(list, 0x98);
        CodeItem *cdq = cgen_append_op(nullptr, 0x99);
        cdq->rex |= rex;
        list = codelist_join(list, cdq);
    }
    // Computes (r XOR t) - t. For -5, t is -1: the XOR gives 4 and subtracting -1 gives 5. For 5,
    // t is 0 and nothing changes. The most negative value comes out as itself.
    CodeItem *x = cod_gen_reg_reg(nullptr, 0x33, r, t);
    CodeItem *s = cod_gen_reg_reg(nullptr, 0x2B, r, t);
    x->rex |= rex;
    s->rex |= rex;
    // As in negation, the 16-bit form is needed when the flags must describe the 16-bit result:
    // 0x8000 is negative as 16 bits but positive in EAX.
    if (!cod_model16() && size == 2 && flags) {
        x->flags |= ci_opsize;
        s->flags |= ci_opsize;
    }
    // SUB comes last and works on the final value, so its flags serve as the result's.
    if (flags) {
        s->flags |= ci_flags_used;
        *wanted &= ~mask_flags;
    }
    list = codelist_join3(list, x, s);
    return codelist_join(list, cod_move_result(e, bit(r), wanted));
}
