// Addition, subtraction and the bitwise operators: one two-operand ALU
// instruction per word, with the LEA forms of addition, the TEST form of
// an and whose value only sets the flags, and the helper-call path of
// binary operators whose operands go to a run-time routine.
#include "codegen/cgxmm.h"
#include "codegen/cg87.h"
#include "codegen/cod2_util.h"

using namespace cod2;

namespace {

// Turns the nodes of + - & ^ | into instructions and returns them as a list, with the result moved
// to where the caller wants it. cod_gen_add_bitwise first sends floating and vector operands
// elsewhere, then tries a TEST on memory and the LEA forms. Failing those, it loads the left
// operand, picks a form for the right one and emits one instruction per word. Operand nodes folded
// into an instruction are never generated themselves, so they have to be reported through
// cg_elem_used. Registers that get overwritten are declared clobbered after the operands are
// generated and before the operation.
RegState &rs = cg_reg_state;

// For add and sub the high word uses the carry form, ADC or SBB, so the low word must be operated
// on first. The bitwise operators repeat the same opcode.
struct AluOp {
    uint8_t ext;     // group-1 extension with 0x81
    uint8_t first;   // r, r/m opcode of the first word
    uint8_t high;    // r, r/m opcode of the high word
    uint8_t high_ext;
};

const AluOp *alu_op(unsigned op)
{
    static const AluOp add = {0, 0x03, 0x13, 2}, sub = {5, 0x2B, 0x1B, 3}, and_ = {4, 0x23, 0x23, 4},
                       xor_ = {6, 0x33, 0x33, 6}, or_ = {1, 0x0B, 0x0B, 1};
    switch (op) {
    case op_add: return &add;
    case op_sub: return &sub;
    case op_and: return &and_;
    case op_xor: return &xor_;
    case op_or: return &or_;
    default: cod2_assert(COD2_IE_add_op);
    }
}

// An instruction on the memory operand `tmpl` with `reg` in the reg field.
CodeItem *ea_op(CodeItem *list, const CodeItem &tmpl, uint32_t opcode, unsigned reg, bool next_word)
{
    // Works on a copy, so one template can serve both the low and the high word. The mask 0xC7
    // keeps mod and rm and clears the reg field.
    CodeItem t = tmpl;
    t.next = nullptr;
    t.opcode = opcode;
    t.modrm = (uint8_t)((t.modrm & 0xC7) | (reg & 7) << 3);
    if (reg & 8)
        t.rex |= REX_R;
    // The high word lies one word above the low one in memory.
    if (next_word)
        ea_offset(&t, cod_word_size());
    return cgen_append_copy(list, &t);
}

// The scale of an unshared left shift by 1 to 3, usable as an LEA index.
unsigned index_scale(const ExprNode *e)
{
    // A shared shift is refused because its own value is needed again, while the LEA would compute
    // just its operand. Zero means "not usable"; a shift by 3 gives scale 8.
    if (e->op != op_shl || e->count || !is_const(e->right))
        return 0;
    int64_t k = const_val(e->right);
    return k >= 1 && k <= 3 ? 1u << k : 0;
}

// The pre-multiplier and scale of a product usable as a three-operand LEA index.
bool lea_product(int64_t k, unsigned *premul, unsigned *scale)
{
    // Each k is pre times scale. The pre-multiplier 3, 5 or 9 can be formed by one LEA as r +
    // r*(pre-1), and the scale 2, 4 or 8 goes into the final LEA: 20 is 5 * 4.
    static const struct { int64_t k; uint8_t pre, scale; } tab[] = {
        {6, 3, 2}, {10, 5, 2}, {12, 3, 4}, {18, 9, 2}, {20, 5, 4}, {24, 3, 8}, {36, 9, 4}, {40, 5, 8}, {72, 9, 8},
    };
    for (auto &t : tab)
        if (t.k == k) {
            *premul = t.pre;
            *scale = t.scale;
            return true;
        }
    return false;
}

// An operand of an LEA: a register variable in place, else generated into
// `allowed`, keeping `keep`.
CodeItem *lea_operand(ExprNode *e, uint32_t allowed, uint32_t keep, unsigned *reg)
{
    uint32_t m;
    // A register variable is read where it lives, so no code results and the allowed set is not
    // consulted. A null list is therefore a normal answer; *reg is what counts.
    if (cg_is_reg_variable(e, &m, reg) && e->offset == 0 && e_sz(e) <= (unsigned)cod_word_size()) {
        cg_elem_used(e);
        *reg = cg_lowest_reg(m);
        return nullptr;
    }
    // When nothing allowed is left outside keep, any other allocatable register will do, but keep
    // itself is never given up.
    m = allowed & ~keep;
    if (!m)
        m = cod_alloc_regs & ~keep;
    CodeItem *list = cg_gen_expr_keep(e, &m, keep, 0);
    *reg = cg_lowest_reg(m & (cod_alloc_regs | mask_bp));
    return list;
}

// The location kind of a symbol whose record has none yet: by its storage class.
unsigned location_of(const Symbol *s)
{
    if (s->location != kind_none)
        return s->location;
    switch (s->sclass) {
    case sc_auto: case sc_register: return kind_auto;
    case sc_parameter: case sc_regpar: return kind_param;
    case sc_extern: return kind_extern;
    case sc_bprel: return kind_bp_rel;
    default: return kind_data;
    }
}

bool data_segment_kind(unsigned k)
{
    // Decides whether a symbol's address may become the immediate of an ALU instruction. Far data
    // and code-segment data do not qualify.
    return k == kind_data || k == kind_extern || k == kind_udata || k == kind_seg_offset;
}

uint32_t lea_rex(unsigned size)
{
    // A 4-byte result in the 64-bit model stays without REX_W and is computed as 32 bits.
    return cod_model64() && size == 8 ? REX_W : 0;
}

// LEA r, [base + index*scale + disp] for the node, then the result move.
CodeItem *gen_lea(ExprNode *e, uint32_t *wanted, ExprNode *base, ExprNode *index, unsigned scale, int32_t disp)
{
    CodeItem *list = nullptr;
    unsigned breg = 0, ireg = 0;
    uint32_t keep = 0;
    // The index is generated first and its register kept while the base is generated. Either may
    // be absent.
    if (index) {
        list = codelist_join(list, lea_operand(index, cod_alloc_regs, 0, &ireg));
        keep = bit(ireg);
    }
    if (base) {
        list = codelist_join(list, lea_operand(base, cod_alloc_regs, keep, &breg));
        keep |= bit(breg);
    }
    // The result may share a register with an operand, since LEA reads its address before it
    // writes.
    uint32_t m = *wanted & cod_alloc_regs;
    if (!m)
        m = cod_alloc_regs;
    unsigned r;
    list = codelist_join(list, cg_alloc_regs(&m, &r, e->eflags));
    CodeItem t{};
    t.opcode = 0x8D;
    t.flags = ci_fix_off;
    t.modrm = (uint8_t)((r & 7) << 3);
    // An absent base or index is passed as -1.
    cod_set_ea_base_index(&t, base ? (int)breg : -1, index ? (int)ireg : -1, (int)scale, disp);
    if (r & 8)
        t.rex |= REX_R;
    t.rex |= (uint8_t)lea_rex(e_sz(e));
    list = cgen_append_copy(list, &t);
    return codelist_join(list, cod_move_result(e, m, wanted));
}

// (a + b) + c with a constant among b and c, a scaled index.
CodeItem *gen_lea3(ExprNode *e, uint32_t *wanted)
{
    // try_lea has already checked that the inner sum is unshared and that b or c is a constant
    // fitting 32 bits. That constant becomes the displacement and the other one the base.
    ExprNode *inner = e->left, *a = inner->left, *b = inner->right, *c = e->right;
    ExprNode *dnode, *base;
    if (is_const(c) && fits32(const_val(c))) {
        dnode = c;
        base = b;
    } else {
        dnode = b;
        base = c;
    }
    int32_t disp = (int32_t)const_val(dnode);
    ExprNode *index = a;
    unsigned scale = 1, premul = 0;
    // A shift count of 0 to 3 becomes the scale directly. A shared node is left whole and serves
    // as an index with scale 1.
    if (!a->count && a->op == op_shl && is_const(a->right) && const_val(a->right) >= 0 && const_val(a->right) <= 3) {
        scale = 1u << const_val(a->right);
        index = a->left;
        cg_elem_used(a->right);
        cg_elem_used(a);
    } else if (!a->count && a->op == op_mul && is_const(a->right) && lea_product(const_val(a->right), &premul, &scale)) {
        index = a->left;
        cg_elem_used(a->right);
        cg_elem_used(a);
    }
    // The constant and the inner sum vanish into the address, so they are marked used here.
    cg_elem_used(dnode);
    cg_elem_used(inner);
    unsigned ireg, breg;
    uint32_t im = *wanted & cod_alloc_regs;
    // The index may go into a wanted register, because the result is allowed to overwrite it. The
    // base may not, as the next steps show.
    CodeItem *list = lea_operand(index, im ? im : cod_alloc_regs, 0, &ireg);
    uint32_t idx = bit(ireg);
    CodeItem *blist = lea_operand(base, cod_alloc_regs & ~idx & ~mask_bp, idx, &breg);
    if (breg == reg_bp)
        cod2_assert(COD2_IE_lea_bp);
    uint32_t bm = bit(breg);
    // The result must avoid the base register: a pre-multiplied index is written into the result
    // register before the final LEA reads the base.
    uint32_t m = *wanted & cod_alloc_regs & ~bm;
    if (!m)
        m = cod_alloc_regs & ~bm;
    unsigned r;
    CodeItem *alloc = cg_alloc_regs(&m, &r, e->eflags);
    if (cg_bit_count(idx) != 1)
        cod2_assert(COD2_IE_lea_index);
    if (cg_bit_count(bm) != 1)
        cod2_assert(COD2_IE_lea_base);
    CodeItem *pre = nullptr;
    uint8_t rex = (uint8_t)lea_rex(e_sz(e));
    if (premul) {
        if (r == breg)
            cod2_assert(COD2_IE_lea_premul);
        // BP and R13 both end in 5, an encoding that as a base needs a displacement, so the
        // pre-multiplication uses IMUL with an immediate.
        if ((ireg & 7) == 5) {
            pre = cgen_append_op_ea_val(nullptr, 0x69, rm_reg(r, ireg), premul);
        } else {
            CodeItem t{};
            t.opcode = 0x8D;
            t.modrm = (uint8_t)((r & 7) << 3);
            // For (x*20 + y) + 8 the table gives 5 and 4: this LEA forms r = x + x*4, and the
            // final one r = y + r*4 + 8.
            cod_set_ea_base_index(&t, (int)ireg, (int)ireg, (int)premul - 1, 0);
            if (r & 8)
                t.rex |= REX_R;
            pre = cgen_append_copy(nullptr, &t);
        }
        pre->rex |= rex;
        // From here on the scaled index is the product in r.
        ireg = r;
    }
    CodeItem t{};
    t.opcode = 0x8D;
    t.flags = ci_fix_off;
    t.modrm = (uint8_t)((r & 7) << 3);
    cod_set_ea_base_index(&t, (int)breg, (int)ireg, (int)scale, disp);
    if (r & 8)
        t.rex |= REX_R;
    t.rex |= rex;
    CodeItem *lea = cgen_append_copy(nullptr, &t);
    list = codelist_join4(list, blist, alloc, codelist_join(pre, lea));
    return codelist_join(list, cod_move_result(e, m, wanted));
}

// The LEA forms of an addition, or null when the node is not one.
CodeItem *try_lea(ExprNode *e, uint32_t *wanted, bool *done)
{
    *done = false;
    // *done reports whether the node was taken over, so the caller does not have to judge by the
    // list. Nothing is generated or marked used before a form is chosen.
    ExprNode *l = e->left, *r = e->right;
    int ws = cod_word_size();
    unsigned size = e_sz(e);
    // LEA leaves the flags unchanged, so it cannot serve a node whose flags are wanted, and 16-bit
    // addresses have no scaled index.
    if (e->op != op_add || (*wanted & mask_flags) || cod_model16())
        return nullptr;
    if ((int)size != ws && !(cod_model64() && size == 4))
        return nullptr;
    if (ty_farptr(l->eflags) || ty_farptr(r->eflags))
        return nullptr;
    // Three operands: (a + b) + c with b or c a constant.
    if (l->op == op_add && !l->count &&
        ((is_const(r) && fits32(const_val(r))) || (is_const(l->right) && fits32(const_val(l->right)))) &&
        e_sz(l->left) == size && e_sz(l->right) == size && e_sz(r) == size) {
        *done = true;
        return gen_lea3(e, wanted);
    }
    uint32_t vm;
    unsigned vr;
    // The constant becomes a displacement, which is a signed 32-bit field even in the 64-bit
    // model.
    bool rconst = is_const(r) && fits32(const_val(r));
    bool lvar = cg_is_reg_variable(l, &vm, &vr) && l->offset == 0;
    bool rvar = cg_is_reg_variable(r, &vm, &vr) && r->offset == 0;
    unsigned ls = index_scale(l), rsc = index_scale(r);
    bool use = false;
    // When AX is not a wanted register, one LEA both adds the constant and moves the call's result
    // out of AX.
    if (rconst && (l->op == op_call || l->op == op_call_pure) && !(*wanted & bit(reg_ax)))
        use = true;
    if (ls || rsc)
        use = true;
    // ADD would overwrite the variable's register or need a copy first; LEA leaves it intact.
    if (lvar && (rconst || rvar))
        use = true;
    if (rconst && l->op == op_eq && l->left->op == op_var)
        use = true;
    // The left value is shared and may be needed again, so the sum should not destroy it.
    if (l->count && (rconst || !is_const(r)))
        use = true;
    if (!use || e_sz(l) != size || e_sz(r) != size)
        return nullptr;
    *done = true;
    if (rconst) {
        int32_t disp = (int32_t)const_val(r);
        cg_elem_used(r);
        // A scaled index alone, without a base: (i << 3) + 16 becomes [i*8 + 16].
        if (ls) {
            unsigned sc = ls;
            ExprNode *ix = l->left;
            cg_elem_used(l->right);
            cg_elem_used(l);
            return gen_lea(e, wanted, nullptr, ix, sc, disp);
        }
        return gen_lea(e, wanted, l, nullptr, 1, disp);
    }
    // If both sides are usable shifts, the right one becomes the scaled index and the left one is
    // generated whole as the base, since an address has room for one scale.
    if (rsc) {
        cg_elem_used(r->right);
        cg_elem_used(r);
        return gen_lea(e, wanted, l, r->left, rsc, 0);
    }
    if (ls) {
        cg_elem_used(l->right);
        cg_elem_used(l);
        return gen_lea(e, wanted, r, l->left, ls, 0);
    }
    return gen_lea(e, wanted, l, r, 1, 0);
}

// TEST mem, imm or TEST mem, reg of an and whose value only sets the flags.
CodeItem *try_test_mem(ExprNode *e, bool byte)
{
    // Both operands are checked before anything is generated, so on null the caller can go on with
    // the general path.
    ExprNode *l = e->left, *r = e->right;
    if (!simple_mem(l) || e_sz(l) > (unsigned)cod_word_size())
        return nullptr;
    uint32_t vm;
    unsigned vr;
    bool rconst = is_const(r) && fits32(const_val(r));
    bool rvar = !rconst && cg_is_reg_variable(r, &vm, &vr) && r->offset == 0;
    if (!rconst && !rvar)
        return nullptr;
    CodeItem cs{};
    CodeItem *list = cod_build_operand_ea(&cs, l, 0);
    cs.flags |= ci_flags_used;
    CodeItem *insn;
    if (rconst) {
        // The constant is cut to the operand's width so that the register search compares the bits
        // the TEST will see: -1 becomes 0xFF for a byte.
        uint32_t v = (uint32_t)const_val(r);
        if (e_sz(l) == 2)
            v &= 0xFFFF;
        if (byte)
            v &= 0xFF;
        unsigned reg;
        if (cgen_reg_with_value(byte ? cod_byte_regs : cod_alloc_regs, v, &reg)) {
            insn = ea_op(nullptr, cs, byte ? 0x84 : 0x85, reg, false);
            if (byte)
                byte_rex(insn, reg);
        } else {
            CodeItem t = cs;
            t.next = nullptr;
            t.opcode = byte ? 0xF6 : 0xF7;
            // TEST with an immediate is extension 0 of 0xF6 and 0xF7, so the reg field is cleared.
            t.modrm &= 0xC7;
            t.kind2 = kind_const;
            t.opnd2.value = (int64_t)v;
            insn = cgen_append_copy(nullptr, &t);
        }
    } else {
        insn = ea_op(nullptr, cs, byte ? 0x84 : 0x85, cg_lowest_reg(vm), false);
    }
    cg_elem_used(l);
    cg_elem_used(r);
    return codelist_join(list, insn);
}

// A huge pointer plus or minus a long in the 16-bit model: the offset and
// the long's low word are added, and the carry with the long's high word,
// shifted by _AHSHIFT, moves the segment, so that the result is a
// normalised segment:offset. The pointer goes into an index-capable
// register and a high-word register, the long into the result candidates;
// CX is the shift count.
CodeItem *gen_huge(ExprNode *e, uint32_t *wanted, uint32_t cand)
{
    constexpr uint32_t offset_regs = 0xC9;   // AX BX SI DI
    ExprNode *l = e->left, *r = e->right;
    bool huge_left = tybasic(l->eflags) == ty_huge_ptr;
    if (tybasic(huge_left ? r->eflags : l->eflags) == ty_huge_ptr || (e->op != op_add && !huge_left) ||
        (e->op != op_add && e->op != op_sub))
        cod2_assert(COD2_IE_not_built);   // huge minus huge, long minus huge, bitwise
    // The two candidate sets must each be able to supply a high and a low register; the pointer
    // avoids register variables unless nothing else is left.
    uint32_t lcand = (cand & offset_regs) | bit(reg_dx);
    uint32_t pcand = offset_regs & ~rs.regvar_regs;
    if (!pcand)
        pcand = offset_regs;
    pcand |= bit(reg_cx);
    uint32_t pm, lm;
    CodeItem *first, *second;
    // The left operand is generated first in either arrangement, and its registers are kept out of
    // the right one's candidates.
    if (huge_left) {
        pm = pcand;
        first = cg_gen_expr(l, &pm, 0);
        lm = lcand & ~pm;
        second = cg_gen_expr_keep(r, &lm, pm, 0);
    } else {
        lm = lcand;
        first = cg_gen_expr(l, &lm, 0);
        pm = pcand & ~lm;
        second = cg_gen_expr_keep(r, &pm, lm, 0);
    }
    pm &= cod_alloc_regs;
    lm &= cod_alloc_regs;
    unsigned ph = pair_high(pm), pl = pair_low(pm), lh = pair_high(lm), ll = pair_low(lm);
    // The pointer's segment is the one part that may sit in CX, because it is copied away before
    // CX receives the shift count.
    if (lh == reg_cx || ll == reg_cx || pl == reg_cx)
        cod2_assert(COD2_IE_not_built);   // CX is the shift count
    CodeItem *clobber = cg_regs_clobbered(lm | pm | bit(reg_cx));
    CodeItem *ops = nullptr;
    if (e->op == op_sub) {
        // A subtraction negates the long and then adds. NEG of the low word sets the carry unless
        // it was zero, and SBB takes it off the high word: 0000:0001 becomes 0000:FFFF and then
        // FFFF:FFFF.
        ops = cgen_append_op_ea(ops, 0xF7, rm_reg(3, lh));
        ops = cgen_append_op_ea(ops, 0xF7, rm_reg(3, ll));
        ops->flags |= ci_flags_used;
        ops = op_reg_imm(ops, 0x81, 3, lh, 0);
    }
    ops = cod_gen_reg_reg(ops, 0x03, ll, pl);
    cgen_code_last(ops)->flags |= ci_flags_used;
    // Once its offset has been added, pl is free to hold the segment. MOV leaves the flags alone,
    // so the carry of the addition still reaches the ADC below.
    ops = cod_gen_reg_move(ops, pl, ph);
    ops = op_reg_imm(ops, 0x81, 2, lh, 0);
    ops = cod_gen_load_helper_cx(ops);
    // With a shift count of 12, 2000:FFF0 plus 0x20 gives offset 0x0010 and carry 1; the high word
    // becomes 1, then 0x1000, and adding 0x2000 makes 3000:0010.
    ops = cgen_append_op_ea(ops, 0xD3, rm_reg(4, lh));
    ops = cod_gen_reg_reg(ops, 0x03, lh, pl);
    CodeItem *list = codelist_join4(first, second, clobber, ops);
    return codelist_join(list, cod_move_result(e, bit(lh) | bit(ll), wanted));
}

}  // namespace

CodeItem *cod_gen_add_bitwise(ExprNode *e, uint32_t *wanted)
{
    // Looked up before anything else, so a foreign operator is caught even when the value is
    // unwanted.
    const AluOp *aop = alu_op(e->op);
    ExprNode *l = e->left, *r = e->right;
    // The operands are still generated for their side effects. The mask is passed by address, so
    // it is reset before the second call.
    if (*wanted == 0) {
        uint32_t none = 0;
        CodeItem *c1 = cg_gen_expr(l, &none, 0);
        none = 0;
        return codelist_join(c1, cg_gen_expr(r, &none, 0));
    }
    if (ty_is_float(l->eflags)) {
        if (!(*wanted & mask_xmm) && !(ty_attr_table[tybasic(l->eflags)] & TYA_vector))
            return cod_gen_binop_helper(e, wanted, e->op == op_add ? 13 : 14);
        return xmm_gen_binary(e, wanted);
    }
    if (ty_sse(l->eflags))
        return xmm_gen_binary(e, wanted);

    int ws = cod_word_size();
    unsigned size = e_sz(e);
    bool byte = size == 1;
    uint32_t first = aop->first, high = aop->high, ext = aop->ext;
    // Clearing the low opcode bit selects the byte form: ADD 0x03 becomes 0x02.
    if (byte) {
        first &= ~1u;
        high &= ~1u;
    }
    uint32_t lt = tybasic(l->eflags), rt = tybasic(r->eflags);
    int words;
    // In the 16-bit model two words are used when both operands are long or huge. A far pointer
    // plus an int changes its offset word alone and counts as one.
    if (cod_model16())
        words = ((lt == ty_long || lt == ty_ulong || lt == ty_huge_ptr) &&
                 (rt == ty_long || rt == ty_ulong || rt == ty_huge_ptr)) ? 2 : 1;
    else
        words = (int)size == 2 * ws ? 2 : 1;
    if (!cod_model16() && ty_farptr(l->eflags) && ty_farptr(r->eflags))
        cod2_assert(COD2_IE_two_far);
    if (!cod_model16() && (lt == ty_huge_ptr || rt == ty_huge_ptr))
        cod2_assert(COD2_IE_not_built);   // huge pointers belong to the 16-bit model
    bool flags = (*wanted & mask_flags) != 0;
    // TEST computes the same flags as AND without writing a register, so it applies when the flags
    // are the sole thing wanted.
    bool test = e->op == op_and && *wanted == mask_flags && (int)size <= ws;
    if (test) {
        first = byte ? 0x84 : 0x85;
        ext = 0;
        if (CodeItem *t = try_test_mem(e, byte))
            return t;
    }
    bool lea_done;
    CodeItem *lea = try_lea(e, wanted, &lea_done);
    if (lea_done)
        return lea;

    // The left operand into the result registers.
    uint32_t pool = byte ? cod_byte_regs : (cod_alloc_regs | mask_bp | mask_es);
    uint32_t cand = *wanted & pool;
    if (!cand)
        cand = pool & cod_alloc_regs;
    bool far_offset = false;
    if ((int)e_sz(l) > ws && words == 1) {
        // Only the offset word of a far pointer changes. A right operand
        // read through ES, or one of a far data segment, needs ES itself:
        // the pointer then goes into a register pair.
        if ((int)e_sz(r) != ws)
            cod2_assert(COD2_IE_far_offset);
        if (!r->count && (r->op == op_ind || (r->op == op_var && location_of(r->sym) == kind_far_data)))
            cand = cod_alloc_regs;
        far_offset = true;
    } else if (words == 2 && (lt == ty_huge_ptr || rt == ty_huge_ptr)) {
        return gen_huge(e, wanted, cand);
    } else if ((int)e_sz(l) == ws && (int)e_sz(r) > ws) {
        // The result will end up in the wider right operand's register, so the left one stays out
        // of the wanted registers and leaves them free.
        cand = cod_alloc_regs & ~*wanted;
        if (!(cand & ~rs.regvar_regs))
            cand |= bit(reg_ax);
    } else if (words == 2 && (cand & mask_es)) {
        cand = (cand | 0x1000006u) & cod_alloc_regs;
    }
    if (words == 2) {
        // A pair needs a high register and a separate low one. Candidates that cannot supply both
        // are replaced by the quad registers.
        cand &= cod_alloc_regs;
        if (!(cand & high_regs()) || !(cand & low_regs & ~high_regs()))
            cand = cod_quad_regs & cod_alloc_regs;
    }
    uint32_t lm = cand;
    CodeItem *lcode = cg_gen_expr(l, &lm, test ? 1 : 0);
    lm &= ~mask_flags;
    unsigned reg = 0, hreg = 0;
    if (words == 2) {
        hreg = pair_high(lm);
        reg = pair_low(lm);
    } else if (far_offset) {
        reg = pair_low(lm);
    } else {
        reg = cg_lowest_reg(lm & (cod_alloc_regs | mask_bp | mask_es | mask_xmm));
    }
    // For a far pointer this includes the segment register, so the untouched half is moved along
    // with the new offset.
    uint32_t result = lm;
    bool opsize = !cod_model16() && size == 2;
    uint8_t rex = cod_model64() && size == 8 ? REX_W : 0;

    CodeItem *rcode = nullptr, *clobber = nullptr, *ops = nullptr;
    // TEST writes no register, so there is nothing to declare. The lambda sees result as it stands
    // at the call.
    auto finish_clobber = [&]() {
        if (!test)
            clobber = cg_regs_clobbered(result);
    };
    int64_t cv = 0;
    bool rconst = is_const(r) && !ty_farptr(r->eflags);
    bool rsym = r->op == op_relconst && (int)e_sz(r) == ws && words == 1 && !test &&
                data_segment_kind(location_of(r->sym)) && !cg_cse_keep_in_reg(r);
    if (rconst)
        cv = const_val(r);
    if (rsym) {
        // The symbol's address as the immediate.
        cg_elem_used(r);
        finish_clobber();
        CodeItem t{};
        t.opcode = 0x81;
        t.modrm = (uint8_t)rm_reg(ext, reg);
        // rm_reg keeps the REX bits above the low 16, hence the shift.
        t.rex = (uint8_t)(rm_reg(ext, reg) >> 16) | rex;
        t.flags = ci_fix_off;
        t.kind2 = (uint8_t)location_of(r->sym);
        t.opnd2.s.sym = r->sym;
        t.opnd2.s.offset = r->offset;
        ops = cgen_append_copy(nullptr, &t);
    } else if (rconst && words == 1 && (size <= 4 || fits32(cv))) {
        bool op_opsize = opsize;
        uint32_t v = (uint32_t)cv;
        // A 2-byte operation whose flags are not needed can run at full register width, because
        // the low 16 bits of the result are the same. That saves the operand-size prefix. With
        // flags wanted, the sign and carry must come from 16 bits.
        if (opsize && !flags && fast() &&
            (e->op == op_or || e->op == op_xor || test || (l->op != op_var && l->op != op_ind))) {
            op_opsize = false;
            v &= 0xFFFF;
        }
        if (byte)
            v &= 0xFF;
        else if (size == 2)
            v &= 0xFFFF;
        cg_elem_used(r);
        finish_clobber();
        unsigned kr;
        if (e->op == op_add && (cv == 1 || cv == -1) && !test) {
            bool dec = cv == -1;
            // In the 64-bit model 0x40 to 0x4F are REX prefixes, so the longer 0xFE and 0xFF forms
            // are used there. They also serve a byte whose flags matter.
            if (!cod_model64() && (!byte || !flags)) {
                ops = cgen_append_op(nullptr, (dec ? 0x48 : 0x40) + reg);
            } else {
                ops = op_reg_imm(nullptr, byte ? 0xFE : 0xFF, dec ? 1 : 0, reg, 0);
                // op_reg_imm attaches an immediate that INC and DEC do not have; clearing the kind
                // removes it.
                ops->kind2 = kind_none;
                if (byte)
                    byte_rex(ops, reg);
            }
        } else if (cgen_reg_with_value((byte ? cod_byte_regs : cod_alloc_regs) & ~bit(reg), byte ? v : (size == 2 ? v : (uint32_t)cv), &kr)) {
            ops = cod_gen_reg_reg(nullptr, first, reg, kr);
            if (byte) {
                byte_rex(ops, reg);
                byte_rex(ops, kr);
            }
        } else {
            ops = op_reg_imm(nullptr, test ? (byte ? 0xF6 : 0xF7) : (byte ? 0x80 : 0x81), ext, reg, (int64_t)(int32_t)v);
            if (byte)
                byte_rex(ops, reg);
        }
        if (op_opsize)
            ops->flags |= ci_opsize;
        ops->rex |= rex;
    } else if (rconst && words == 2) {
        // The constant is split into sign-extended halves. In the 32-bit model 0x100000005 gives
        // lo 5 and hi 1, so an addition becomes ADD 5 on the low register and ADC 1 on the high
        // one.
        uint64_t u = (uint64_t)cv;
        int64_t lo, hi;
        if (cod_model16()) {
            lo = (int16_t)(u & 0xFFFF);
            hi = (int16_t)((int64_t)cv >> 16);
        } else {
            lo = (int32_t)(uint32_t)u;
            hi = (int32_t)(uint32_t)(u >> 32);
        }
        cg_elem_used(r);
        finish_clobber();
        ops = op_reg_imm(nullptr, 0x81, ext, reg, lo);
        // The next instruction reads the carry, so this one is marked as having its flags used.
        // The bitwise operators pass nothing between words.
        if (e->op == op_add || e->op == op_sub)
            ops->flags |= ci_flags_used;
        ops = op_reg_imm(ops, 0x81, aop->high_ext, hreg, hi);
    } else if (simple_mem(r) && !ty_farptr(r->eflags) && (words == 2 || (int)e_sz(r) <= ws)) {
        CodeItem cs{};
        // The result registers are handed over so that forming the address does not overwrite the
        // left operand.
        rcode = cod_build_operand_ea(&cs, r, result);
        cg_elem_used(r);
        finish_clobber();
        if (!cod_model16() && size == 2 && !flags)
            cs.flags &= ~ci_opsize;
        cs.rex |= rex;
        ops = ea_op(nullptr, cs, first, reg, false);
        if (byte)
            byte_rex(ops, reg);
        if (words == 2) {
            if (e->op == op_add || e->op == op_sub)
                ops->flags |= ci_flags_used;
            ops = ea_op(ops, cs, high, hreg, true);
        }
    } else {
        uint32_t rpool = byte ? cod_byte_regs : cod_alloc_regs;
        // The right operand is kept out of the left one's registers, which must survive until the
        // operation.
        uint32_t rm = rpool & ~result;
        // A right operand wider than a word will hold the result itself, so it is steered into the
        // wanted registers.
        if (words == 1 && (int)e_sz(l) == ws && (int)e_sz(r) > ws && *wanted != mask_flags)
            rm = ((*wanted & cod_alloc_regs) | mask_bp | mask_es) & ~result;
        if (words == 2 && (!(rm & high_regs()) || !(rm & low_regs & ~high_regs())))
            rm = cod_alloc_regs & ~result;
        rcode = cg_gen_expr_keep(r, &rm, result, 0);
        rm &= ~mask_flags;
        finish_clobber();
        if (words == 1 && (int)e_sz(r) > ws) {
            // The operation goes into the right operand's register.
            clobber = codelist_join(clobber, cg_regs_clobbered(rm));
            unsigned rr = cg_lowest_reg(rm & (cod_alloc_regs | mask_bp));
            // The right register is the target here, and the result set switches to match, so the
            // pointer's segment half travels with it.
            ops = cod_gen_reg_reg(nullptr, first, rr, reg);
            result = rm;
        } else if (words == 1) {
            unsigned rr = cg_lowest_reg(rm & (cod_alloc_regs | mask_bp | mask_es));
            ops = cod_gen_reg_reg(nullptr, first, reg, rr);
            if (opsize && flags)
                ops->flags |= ci_opsize;
            ops->rex |= rex;
            if (byte) {
                byte_rex(ops, reg);
                byte_rex(ops, rr);
            }
        } else {
            ops = cod_gen_reg_reg(nullptr, first, reg, pair_low(rm));
            if (e->op == op_add || e->op == op_sub)
                ops->flags |= ci_flags_used;
            // op_us2l widens an unsigned value, so its high word is zero. OR or XOR with zero
            // changes nothing, and the high instruction is left out.
            if (!((e->op == op_or || e->op == op_xor) && r->op == op_us2l))
                ops = cod_gen_reg_reg(ops, high, hreg, pair_high(rm));
        }
    }
    if (words != 1 && words != 2)
        cod2_assert(COD2_IE_word_count);
    // The last instruction already set the right flags, so the request is dropped and
    // cod_move_result need not produce them again. Two-word results keep the request, since the
    // high word's flags alone do not show whether the whole value is zero.
    if ((int)size <= ws && flags) {
        // For this thread-local array symbol the flags stay requested, leaving them to
        // cod_move_result.
        if (!(cod_model64() && e->op == op_add && l->op == op_var && l->sym &&
              !strcmp(l->sym->name, "_tls_array"))) {
            cgen_code_orflags(cgen_code_last(ops), ci_flags_used);
            *wanted &= ~mask_flags;
        }
    }
    CodeItem *list = codelist_join4(lcode, rcode, clobber, ops);
    if (test)
        return list;
    return codelist_join(list, cod_move_result(e, result, wanted));
}

CodeItem *cod_gen_binop_helper(ExprNode *e, uint32_t *wanted, unsigned helper)
{
    ExprNode *l = e->left, *r = e->right;
    // With inline floating point the x87 generator takes over, and the helper number is not used.
    if (settings.inline8087)
        return x87_gen_binary(e, wanted);
    uint32_t lm, rm;
    if (tybasic(l->eflags) == ty_float) {
        // The float routines are numbered 9 above the double ones: 13 and 14 become 22 and 23.
        helper += 9;
        // The helpers take operands in fixed registers: a 16-bit model float uses DX:AX (0x5) and
        // BX with CX (0xA), while a 32-bit float fits one register.
        lm = cod_model16() ? 0x5 : bit(reg_ax);
        rm = cod_model16() ? 0xA : bit(reg_dx);
    } else if (!cod_model16()) {
        lm = bit(reg_ax) | bit(reg_dx);
        rm = bit(reg_cx) | bit(reg_bx);
    } else {
        // Two doubles would need eight 16-bit registers, so the left one is pushed and the right
        // one takes the four quad registers.
        lm = mask_stack;
        rm = cod_quad_regs;
    }
    CodeItem *lcode = cg_gen_expr(l, &lm, 0);
    bool pushed = (lm & mask_stack) != 0;
    if (pushed)
        cgcod.stack_clean++;
    CodeItem *rcode = cg_gen_expr_keep(r, &rm, lm & ~mask_stack, 0);
    if (pushed)
        cgcod.stack_clean--;
    CodeItem *call = cod_gen_helper_call(e, helper, wanted, 0);
    return codelist_join3(lcode, rcode, call);
}

uint32_t cod_ea_regs_used(const CodeItem *c)
{
    // Returns the mask of general registers that the operand's address reads. With mod 3 the
    // operand is a register itself and has no address, so the answer is 0.
    unsigned mod = c->modrm >> 6, rm = c->modrm & 7;
    if (mod == 3)
        return 0;
    if (cod_model16()) {
        // Indexed by the rm field. BP is not reported for the BP-based forms, so rm 2, which is
        // BP+SI, yields SI alone.
        static const uint32_t regs16[8] = {bit(reg_bx) | bit(reg_si), bit(reg_bx) | bit(reg_di), bit(reg_si),
                                           bit(reg_di), bit(reg_si), bit(reg_di), 0, bit(reg_bx)};
        return regs16[rm];
    }
    if (rm == 4) {
        // In a SIB byte index 4 means no index unless REX_X makes it R12. For modrm 0x44 and sib
        // 0x8B the index is 1 (CX) and the base 3 (BX), giving 0xA.
        unsigned index = (c->sib >> 3) & 7, base = c->sib & 7;
        uint32_t m = 0;
        if (c->rex & REX_X)
            m |= bit(index + 8);
        else if (index != 4)
            m |= bit(index);
        // Base 5 with mod 0 stands for a bare 32-bit displacement. Base 4 without REX_B is the
        // stack pointer, which is not reported.
        if (!(base == 5 && mod == 0)) {
            if (c->rex & REX_B)
                m |= bit(base + 8);
            else if (base != 4)
                m |= bit(base);
        }
        return m;
    }
    // This encoding is a displacement without a base register, so no register is read.
    if (mod == 0 && rm == 5)
        return 0;
    if (c->rex & REX_B)
        return bit(rm + 8);
    return bit(rm);
}
