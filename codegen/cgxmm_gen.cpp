// The SSE generators of the scalar operators: constant bit patterns,
// binary arithmetic and comparisons, negation, assignment and
// operator-assignment, with the values in XMM registers.
#include "codegen/cgxmm_internal.h"

#include "codegen/cg87.h"
#include "codegen/cod1.h"
#include "codegen/cod4.h"
#include "codegen/cod4_shared.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "repr/el.h"

namespace cgxmm {

// Each operand is mapped on its own, so a number below 16 goes through unchanged. That lets
// xmm_load_const pass an integer register as the source of MOVD, and lets the shift code pass an
// opcode extension in the reg field. For example, reg 18 with rm 0 gives the fields 2 and 0.
CodeItem *xmm_reg_reg(CodeItem *list, uint32_t opcode, unsigned reg, unsigned rm)
{
    return cod_gen_reg_reg(list, opcode, is_xmm(reg) ? reg - xmm0 : reg, is_xmm(rm) ? rm - xmm0 : rm);
}

}  // namespace cgxmm

using namespace cgxmm;

// Builds the bit pattern in integer registers, or in scratch memory for 8 bytes outside the 64-bit
// model, and then moves it into reg. The caller must already have allocated reg, since only the
// helper registers are allocated here, and must join the returned list to its own code.
CodeItem *xmm_load_const(unsigned reg, unsigned size, uint64_t pattern)
{
    if (!is_xmm(reg))
        cgxmm_assert(CGXMM_IE_const_reg);
    if (size != 4 && size != 8)
        cgxmm_assert(CGXMM_IE_const_size);
    CodeItem *list = nullptr;
    // The 8-byte sign mask 0x8000000000000000 splits into low 0 and high 0x80000000.
    uint32_t low = (uint32_t)pattern, high = (uint32_t)(pattern >> 32);
    if (size == 8 && !cod_model64()) {
        // Both halves through the scratch area.
        uint32_t m = cod_alloc_regs;
        unsigned r;
        list = cg_alloc_regs(&m, &r, ty_int);
        // One register serves both halves, so the low half must be stored at offset 0 before the
        // high half overwrites it.
        list = cod_load_const_reg(list, r, low, 0);
        list = x87_gen_temp_operand(list, 0x89, r, 0);
        list = cod_load_const_reg(list, r, high, 0);
        list = x87_gen_temp_operand(list, 0x89, r, 4);
        return x87_gen_temp_operand(list, xmm_load_opcode(ty_double), reg - xmm0, 0);
    }
    unsigned r;
    if (size == 4) {
        // A 4-byte pattern uses the low half alone; the upper 32 bits of the argument are ignored.
        list = cgen_append_reg_value(list, cod_alloc_regs, low, &r, 0);
    } else {
        // The high half into a register and shifted up, the low half ORed
        // in from a second register when it is not zero.
        uint32_t m = cod_alloc_regs;
        list = cg_alloc_regs(&m, &r, ty_llong);
        list = cod_load_const_reg(list, r, high, 0);
        // The 4 is the opcode extension that makes C1 a SHL, not a register. Without REX.W the
        // processor would mask the count 32 to 0 and leave the high half where it was.
        list = cod_gen_reg_reg(list, 0xC1, 4, r);
        CodeItem *shl = cgen_code_last(list);
        shl->rex |= REX_W;
        shl->kind2 = kind_const;
        shl->opnd2.value = 32;
        // After the shift the lower 32 bits are already zero, so a pattern such as the 8-byte sign
        // mask needs no second register.
        if (low) {
            unsigned t;
            list = cgen_append_reg_value(list, cod_alloc_regs & ~bit(r), low, &t, 0);
            list = cod_gen_reg_reg(list, 0x0B, r, t);
            cgen_code_last(list)->rex |= REX_W;
        }
        // The register now holds the shifted value, so it must not stay recorded as holding a
        // known constant that later code could reuse.
        cg_reg_state.const_valid &= ~bit(r);
    }
    list = xmm_reg_reg(list, 0x660F6E, reg, r);   // MOVD, MOVQ with REX.W
    if (size == 8)
        cgen_code_last(list)->rex |= REX_W;
    return list;
}

namespace {

bool is_real(unsigned ty) { return (ty_attr_table[ty] & TYA_real) != 0; }
bool is_imaginary(unsigned ty) { return (ty_attr_table[ty] & TYA_imaginary) != 0; }

// Exchanges the contents of two XMM registers by three exclusive ors.
CodeItem *exchange(CodeItem *list, unsigned a, unsigned b)
{
    // With a = 5 and b = 3 the steps give a = 6, b = 5, a = 3. The registers must differ, because
    // a register XORed with itself becomes zero. XORPS works on raw bits, so it serves doubles
    // too.
    list = xmm_reg_reg(list, 0x0F57, a, b);
    list = xmm_reg_reg(list, 0x0F57, b, a);
    return xmm_reg_reg(list, 0x0F57, a, b);
}

// Either flag is enough; the two assignment generators work directly in a variable's register only
// when this holds.
bool optimising() { return (settings.flags4 & (CMD4_opt_fa | CMD4_opt_space)) != 0; }

}  // namespace

// Evaluates the left operand, then the right one while the left is kept, and finishes in one of
// three ways: a real and imaginary pair, a comparison that yields flags, or an operation that
// overwrites the left register.
CodeItem *xmm_gen_binary(ExprNode *e, uint32_t *wanted)
{
    ExprNode *l = e->left, *r = e->right;
    unsigned op = e->op;
    unsigned lt = ty_of(l), rt = ty_of(r);
    uint32_t lw = xmm_part(*wanted);
    CodeItem *list = cg_gen_expr(l, &lw, 0);
    lw &= mask_xmm;
    unsigned L = cg_lowest_reg(lw);
    // The right operand must land outside the left one's registers, which are also passed as
    // registers to keep during its evaluation.
    uint32_t rw = mask_xmm & ~lw;
    list = codelist_join(list, cg_gen_expr_keep(r, &rw, lw, 0));
    rw &= mask_xmm;
    unsigned R = cg_lowest_reg(rw);
    uint32_t opcode = xmm_op_opcode(lt, op);

    if ((op == op_add || op == op_sub) &&
        ((is_real(lt) && is_imaginary(rt)) || (is_imaginary(lt) && is_real(rt)))) {
        // A complex value from its two parts, the real part in the lower
        // register.
        unsigned size = size_of(lt);
        list = codelist_join(list, cg_regs_clobbered(bit(L) | bit(R)));
        // Subtraction only flips the sign of the right part: 3 - 2i becomes the pair 3 and -2. The
        // mask register must avoid both L and R, which are still live.
        if (op == op_sub) {
            uint32_t mw = mask_xmm & ~(bit(L) | bit(R));
            unsigned M;
            list = codelist_join(list, cg_alloc_regs(&mw, &M, rt));
            list = codelist_join(list, xmm_load_const(M, size, sign_mask(size)));
            list = xmm_reg_reg(list, xor_opcode(size), R, M);
        }
        unsigned real = is_real(lt) ? L : R, imag = is_real(lt) ? R : L;
        // The result is passed on as a mask, which carries no order, so the register number alone
        // tells the parts apart. A real part in XMM2 and an imaginary part in XMM0 are therefore
        // exchanged.
        if (real > imag)
            list = exchange(list, real, imag);
        return codelist_join(list, cod_move_result(e, bit(L) | bit(R), wanted));
    }
    if (op >= 69 && op <= 94) {
        // The operands are reversed: the right value is compared with the left. For 1 < 2 the
        // instruction compares 2 with 1 and reports "above", so whoever reads the flags must use
        // the mirrored condition.
        list = xmm_reg_reg(list, opcode, R, L);
        cgen_code_last(list)->flags |= ci_flags_used;
        *wanted = mask_flags;
        return list;
    }
    list = codelist_join(list, cg_regs_clobbered(bit(L)));
    list = xmm_reg_reg(list, opcode, L, R);
    return codelist_join(list, cod_move_result(e, bit(L), wanted));
}

// Flips the sign bit with an exclusive or instead of subtracting from zero, so that +0 becomes -0.
CodeItem *xmm_gen_negate(ExprNode *e, uint32_t *wanted)
{
    if (*wanted == 0)
        cgxmm_assert(CGXMM_IE_negate_wanted);
    ExprNode *l = e->left;
    unsigned ty = ty_of(l), size = size_of(ty);
    uint32_t vw = xmm_part(*wanted);
    CodeItem *list = cg_gen_expr(l, &vw, 0);
    unsigned V = cg_lowest_reg(vw & mask_xmm);
    list = codelist_join(list, cg_regs_clobbered(bit(V)));
    // The mask constant preferably stays out of the wanted registers. If those cover the whole XMM
    // set, nothing is left, and the fallback excludes only the value's own register.
    uint32_t mw = mask_xmm & ~*wanted & ~bit(V);
    if (!mw)
        mw = mask_xmm & ~bit(V);
    unsigned M;
    list = codelist_join(list, cg_alloc_regs(&mw, &M, ty));
    list = codelist_join(list, xmm_load_const(M, size, sign_mask(size)));
    list = codelist_join(list, cg_regs_clobbered(bit(V)));
    // For the float 1.0, 0x3F800000 XOR 0x80000000 gives 0xBF800000, which is -1.0.
    list = xmm_reg_reg(list, xor_opcode(size), V, M);
    return codelist_join(list, cod_move_result(e, bit(V), wanted));
}

// Generates the value first, then the destination address with the value's registers kept, then
// the store. The op argument is either op_eq, which selects the store by type, or a store opcode
// to use as given, as xmm_gen_simd_store passes it.
CodeItem *xmm_gen_assign_op(ExprNode *e, uint32_t op, ExprNode *e1, ExprNode *e2, uint32_t *wanted)
{
    unsigned ty = ty_of(e1);
    uint32_t opcode = op == op_eq ? xmm_store_opcode(ty) : op;
    bool flags_wanted = (*wanted & mask_flags) != 0;
    uint32_t retregs = *wanted;
    uint32_t varmask = 0;
    unsigned varreg;
    bool into_var = false;
    // The value may be computed straight into the variable's register only if e2 does not mention
    // the variable; otherwise evaluation could overwrite it before it is read.
    if (optimising() && cg_is_reg_variable(e1, &varmask, &varreg) && cod_var_not_in_expr(e1->sym, e2)) {
        into_var = true;
        retregs = varmask;
    }
    // The store leaves the flags of the value's evaluation for a caller
    // that wants them, unless the destination is itself computed.
    uint32_t value_flags = 0;
    if (flags_wanted && op_is_leaf(e1->op)) {
        *wanted &= ~mask_flags;
        value_flags = mask_flags;
    }
    uint32_t vw = xmm_part(retregs) | value_flags;
    CodeItem *value = cg_gen_expr(e2, &vw, 0);
    uint32_t regs = vw & mask_xmm;
    unsigned V = cg_lowest_reg(regs);

    CodeItem cs{};
    int32_t postinc;
    CodeItem *addr = cod4::build_destination(&cs, e1, cod4::keep_store | regs, (int)size_of(ty), &postinc);
    if (into_var)
        addr = codelist_join(addr, cg_regs_clobbered_keep_consts(varmask));
    CodeItem *store = nullptr;
    // A register destination equal to V needs no store: modrm 0xC2 names register 2 + 16 = 18,
    // which matches V = 18.
    bool same = (cs.modrm & 0xC0) == 0xC0 && (cs.modrm & 7) + xmm0 == V;
    if (!same) {
        cs.opcode = opcode;
        cod4::set_reg_field(&cs, V - xmm0);
        store = cgen_append_copy(nullptr, &cs);
    }
    if (e1->count || into_var) {
        store = codelist_join(store, cg_regs_clobbered_keep_consts(regs));
        cg_note_value_in_regs(e1, regs, false);
    }
    CodeItem *moved = cod_move_result(e, regs, wanted);
    store = codelist_join(store, moved);
    // The pointer is advanced after the store, which still has to use the old address.
    store = cod4::advance_pointer(store, &cs, postinc, flags_wanted);
    cg_elem_used(e1);
    return codelist_join3(value, addr, store);
}

// Evaluates y first, then either operates directly on x's register or loads x, operates and stores
// it back.
CodeItem *xmm_gen_lvalue_op(ExprNode *e, uint32_t *wanted)
{
    ExprNode *x = e->left, *y = e->right;
    unsigned ty = ty_of(x);
    // Keeping y out of the wanted registers leaves them free for X, which ends up holding the
    // result.
    uint32_t yw = mask_xmm & ~*wanted;
    if (!yw)
        yw = mask_xmm;
    CodeItem *list = cg_gen_expr(y, &yw, 0);
    unsigned Y = cg_lowest_reg(yw & mask_xmm);

    uint32_t varmask = 0;
    unsigned varreg;
    CodeItem cs{};
    bool in_reg = optimising() && cg_is_reg_variable(x, &varmask, &varreg) && cod_var_not_in_expr(x->sym, y);
    unsigned X;
    if (in_reg) {
        X = cg_lowest_reg(varmask);
        list = codelist_join(list, cg_regs_clobbered(bit(X)));
    } else {
        list = codelist_join(list, cod_build_operand_ea(&cs, x, bit(Y)));
        uint32_t xw = *wanted & mask_xmm & ~bit(Y);
        if (!xw)
            xw = mask_xmm & ~bit(Y);
        list = codelist_join(list, cg_alloc_regs(&xw, &X, ty));
        cs.opcode = xmm_load_opcode(ty);
        cod4::set_reg_field(&cs, X - xmm0);
        list = cgen_append_copy(list, &cs);
    }
    list = xmm_reg_reg(list, xmm_op_opcode(ty, e->op), X, Y);
    if (!in_reg) {
        // The operand built for the load is reused with only its opcode changed, so x's address is
        // computed once and the register field still names X.
        cs.opcode = xmm_store_opcode(ty);
        list = cgen_append_copy(list, &cs);
    }
    if (x->count || in_reg) {
        list = codelist_join(list, cg_regs_clobbered_keep_consts(bit(X)));
        cg_note_value_in_regs(x, bit(X), false);
    }
    list = codelist_join(list, cod_move_result(e, bit(X), wanted));
    cg_elem_used(x);
    return list;
}
