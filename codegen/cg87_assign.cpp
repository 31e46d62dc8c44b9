// x87 stores into floating lvalues: plain assignment of real and imaginary
// values.
#include "codegen/cg87.h"
#include "codegen/cgcod.h"
#include "codegen/cod1.h"
#include "codegen/cod3.h"
#include "iasm/cgen.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/tycodes.h"
#include "include/type.h"

namespace {

// The mask bit of ST(0) in register sets. Asking cg_gen_expr for it brings a value onto the x87
// stack. A push or pop emitted below has to be matched by x87_model_push or x87_model_pop, or the
// model and the real stack part ways.
constexpr uint32_t st0 = 1u << reg_x87_top;

uint32_t type_of(const ExprNode *e) { return tybasic(e->eflags); }

// MOV of a zero immediate into the destination at byte `at`: a word, or a
// doubleword.
CodeItem *zero_bytes(CodeItem *list, const CodeItem &dest, int32_t at, bool word)
{
    CodeItem c = dest;
    c.next = nullptr;
    c.opcode = 0xC7;
    // The operand is copied from a store that keeps its own number in the reg field. Masking with
    // 0xC7 clears bits 3 to 5, because MOV of an immediate is C7 /0.
    c.modrm &= 0xC7;
    c.rex &= (uint8_t)~REX_W;
    c.flags &= ~(ci_wait | ci_opsize);
    if (word)
        c.flags |= ci_opsize;
    x87_ea_advance(&c, at);
    c.kind2 = kind_const;
    c.opnd2.value = 0;
    return cgen_append_copy(list, &c);
}

}  // namespace

// Evaluates the right side first, then emits one store into the destination. The store pops when
// nobody wants the value; otherwise the value stays in ST(0) and x87_fix_result moves it to where
// the caller asked.
CodeItem *x87_gen_assign_typed(ExprNode *e, uint32_t *wanted)
{
    if (e->op != op_eq)
        cg87_assert(CG87_IE_assign_node);
    ExprNode *dest = e->left, *right = e->right;
    uint32_t type = type_of(dest);
    if (type < ty_float || type > ty_ildouble)
        cg87_assert(CG87_IE_assign_type);
    bool long_double = type == ty_ldouble || type == ty_ildouble;
    uint32_t flags = *wanted & mask_flags;
    bool value_wanted = (*wanted & (cod_alloc_regs | mask_bp | mask_xmm | st0)) != 0;

    uint32_t m = st0 | flags;
    CodeItem *list = cg_gen_expr(right, &m, 0);
    uint32_t opcode = type == ty_float || type == ty_ifloat ? 0xD9 : long_double ? 0xDB : 0xDD;
    unsigned reg;
    if (value_wanted) {
        // The value of a comma expression is that of its last right operand, so the model must
        // name that node and not the comma.
        ExprNode *r = right;
        while (r->op == op_comma)
            r = r->right;
        x87_model_set(r, 0, 0);
        list = codelist_join(list, x87_ensure_at(r, 0, 0, true));
        // The x87 stores 80 bits only with the popping FSTP, DB /7. FLD ST(0) makes a copy for it
        // to consume. The model push reserves that register, and the model pop already stands for
        // the FSTP emitted further down.
        if (long_double) {
            list = codelist_join(list, x87_model_push());
            list = x87_gen_op2(list, 0xD9, 0xC0);
            x87_model_pop();
            reg = 7;
        } else {
            reg = 2;
        }
    } else {
        x87_model_pop();
        reg = long_double ? 7 : 3;
    }
    CodeItem cs{};
    list = codelist_join(list, cod_gen_ea_instr(dest, &cs, opcode, reg, 0, 0, 0));
    CodeItem *store = cgen_code_last(list);
    if (cod_word_size() == 4)
        store->flags &= ~ci_opsize;
    else if (settings.target_cpu <= 2)
        store->flags |= ci_wait;
    else if (cod_model64())
        store->rex &= (uint8_t)~REX_W;
    if (dest->op == op_var)
        dest->sym->flags &= ~0x100u;
    list = x87_fwait(list);
    // An 80-bit value fills bytes 0 to 9 of its 16-byte slot. The word at 10 and the doubleword at
    // 12 clear bytes 10 to 15, so the padding has a fixed content.
    if (long_double && ty_size_table[ty_ldouble] == 16) {
        list = zero_bytes(list, *store, 10, true);
        list = zero_bytes(list, *store, 12, false);
    }
    cg_elem_used(dest);
    // The flags are those the right side's evaluation reported in m; x87 stores and MOV do not
    // change them.
    uint32_t have = (value_wanted ? st0 : 0) | (m & mask_flags);
    if (!have) {
        *wanted = 0;
        return list;
    }
    if (value_wanted)
        x87_model_set(e, 0, 0);
    return codelist_join(list, x87_fix_result(e, have, wanted));
}

namespace {

// An instruction on the destination's memory operand, built once in `dest`.
CodeItem *on_dest(CodeItem *list, const CodeItem &dest, uint32_t opcode, unsigned reg)
{
    // Works on a copy, so one address computation serves the load, the arithmetic and the store.
    // The reg field is replaced: a ModRM of 0x45 with reg 5 becomes 0x45 | 0x28 = 0x6D.
    CodeItem c = dest;
    c.next = nullptr;
    c.opcode = opcode;
    c.modrm = (uint8_t)((c.modrm & 0xC7) | (reg & 7) << 3);
    if (settings.target_cpu <= 2)
        c.flags |= ci_wait;
    if (cod_word_size() == 4)
        c.flags &= ~ci_opsize;
    if (cod_model64())
        c.rex &= (uint8_t)~REX_W;
    return cgen_append_copy(list, &c);
}

// FLD of the destination by its type.
CodeItem *load_dest(CodeItem *list, const CodeItem &dest, uint32_t type)
{
    if (type == ty_float || type == ty_ifloat)
        return on_dest(list, dest, 0xD9, 0);
    if (type == ty_ldouble || type == ty_ildouble)
        return on_dest(list, dest, 0xDB, 5);
    return on_dest(list, dest, 0xDD, 0);
}

enum : unsigned { helper_fdivp = 50 };

}  // namespace

CodeItem *x87_gen_opassign_typed(ExprNode *e, uint32_t *wanted)
{
    ExprNode *x = e->left, *y = e->right;
    uint32_t type = type_of(x);
    if (type >= ty_cfloat && type <= ty_cldouble)
        return e->op == op_modass ? x87_gen_complex_rem_assign(e, wanted) : x87_gen_complex_opassign(e, wanted);
    if (type < ty_float || type > ty_ildouble)
        cg87_assert(CG87_IE_assign_type);
    // mem_reg is the reg field of the form with a memory operand, reg_form the second byte of the
    // popping DE form. The right value is in ST(0), so subtraction and division use the reversed
    // forms: for x = 10 and y = 3, FSUBR gives 10 - 3 = 7.
    unsigned mem_reg, reg_form;
    switch (e->op) {
    case op_postinc: case op_addass: mem_reg = 0; reg_form = 0xC1; break;
    case op_postdec: case op_minass: mem_reg = 5; reg_form = 0xE1; break;
    case op_mulass: mem_reg = 1; reg_form = 0xC9; break;
    case op_divass: mem_reg = 7; reg_form = 0xF1; break;
    case op_modass: mem_reg = 0; reg_form = 0; break;
    default:
        cg87_assert(CG87_IE_assign_node);
    }
    bool long_double = type == ty_ldouble || type == ty_ildouble;
    uint32_t m = st0;
    CodeItem *list = cg_gen_expr(y, &m, 0);
    x87_model_set(y, 0, 0);
    CodeItem dest{};
    // The remainder's loop reads the status word through AX, so the
    // address stays out of it.
    list = codelist_join(list, cod_build_operand_ea(&dest, x, e->op == op_modass ? 1u << reg_ax : 0));
    list = codelist_join(list, x87_ensure_at(y, 0, 0, false));
    // The helper gets the divisor in ST(0) and the dividend in ST(1), hence the exchange after the
    // destination is loaded. The model counts it as taking two values and leaving one.
    if (e->op == op_divass && (settings.flags4 & CMD4_opt_fd)) {
        list = codelist_join(list, x87_model_push());
        list = load_dest(list, dest, type);
        list = x87_gen_op2(list, 0xD9, 0xC9);
        uint32_t r = st0;
        list = codelist_join(list, cod_gen_helper_call(e, helper_fdivp, &r, 0));
        x87_model_pop();
    } else if (e->op == op_modass) {
        list = codelist_join(list, x87_model_push());
        list = load_dest(list, dest, type);
        // One FPREM lowers the exponent difference by at most 63, so a large quotient takes
        // several passes. The jump goes back to the FPREM itself. At the end, FSTP ST(1) drops the
        // divisor and leaves the remainder on top.
        CodeItem *fprem = x87_gen_op2(nullptr, 0xD9, 0xF8);
        CodeItem *target = cgen_code_last(fprem);
        list = codelist_join(list, fprem);
        list = x87_gen_jump_c2(list, target);
        list = x87_gen_op2(list, 0xDD, 0xD9);
        x87_model_pop();
    } else if (long_double) {
        // x87 arithmetic has no 80-bit memory operand, so the destination is loaded above the
        // right value and the popping form combines the two.
        list = codelist_join(list, x87_model_push());
        list = load_dest(list, dest, type);
        list = x87_gen_op2(list, 0xDE, reg_form);
        x87_model_pop();
    } else {
        list = on_dest(list, dest, type == ty_float || type == ty_ifloat ? 0xD8 : 0xDC, mem_reg);
    }
    x87_model_set(e, 0, 0);
    uint32_t flags = *wanted & mask_flags;
    // The test has to come before the store, which may pop the value. The store itself leaves the
    // flags alone.
    if (flags)
        list = x87_test_zero(list, e, false);
    bool value_wanted = (*wanted & (cod_alloc_regs | mask_bp | st0)) != 0;
    uint32_t opcode = type == ty_float || type == ty_ifloat ? 0xD9 : long_double ? 0xDB : 0xDD;
    unsigned store_reg;
    if (value_wanted && long_double) {
        list = codelist_join(list, x87_model_push());
        list = x87_gen_op2(list, 0xD9, 0xC0);
        x87_model_pop();
        store_reg = 7;
    } else if (value_wanted) {
        store_reg = 2;
    } else {
        x87_model_pop();
        store_reg = long_double ? 7 : 3;
    }
    if (x->op == op_var)
        x->sym->flags &= ~0x100u;
    cg_elem_used(x);
    list = on_dest(list, dest, opcode, store_reg);
    list = x87_fwait(list);
    uint32_t have = (value_wanted ? st0 : 0) | flags;
    if (!have) {
        *wanted = 0;
        return list;
    }
    return codelist_join(list, x87_fix_result(e, have, wanted));
}

CodeItem *x87_gen_store_int(ExprNode *e, uint32_t *wanted)
{
    // The value is consumed by a popping integer store, so there is nothing left to hand back to a
    // caller.
    if (*wanted)
        cg87_assert(CG87_x87_gen_store_int);
    if (e->op != op_eq)
        cg87_assert(CG87_IE_assign_node);
    ExprNode *dest = e->left, *conv = e->right;
    // An unsigned 16-bit result goes through a 32-bit store, because the 16-bit FISTP is signed.
    // 40000 does not fit it, but fits the 32-bit form, whose low word is then 40000.
    uint32_t opcode;
    unsigned reg;
    switch (conv->op) {
    case op_d2l: case op_d2us: opcode = 0xDB; reg = 3; break;
    case op_d2s: opcode = 0xDF; reg = 3; break;
    case op_d2ll: opcode = 0xDF; reg = 7; break;
    default: cg87_assert(CG87_x87_gen_store_int);
    }
    uint32_t m = st0;
    CodeItem *list = cg_gen_expr(conv->left, &m, 0);
    // The conversion node is never passed to cg_gen_expr, only its operand is, so its use is
    // recorded by hand.
    cg_elem_used(conv);
    list = x87_fwait(list);
    // The caller's control word is kept in the scratch area and loaded
    // again after the store, whatever rounding it asked for.
    list = x87_gen_temp_operand(list, 0xD9, 7, 12);
    list = x87_load_control_word(0x0FBF, list);
    x87_model_pop();
    if (dest->op == op_var)
        dest->sym->flags &= ~0x100u;
    CodeItem cs{};
    if (conv->op == op_d2us) {
        // The 32-bit store goes to the scratch area; only its low half
        // reaches the 2-byte destination.
        list = x87_gen_temp_operand(list, opcode, reg, 0);
        // FWAIT lets the x87 finish writing the scratch area before the integer MOV reads it. The
        // integer lies at offset 0 and the saved control word at 12, so they do not overlap.
        list = x87_fwait(list);
        list = x87_gen_temp_operand(list, 0xD9, 5, 12);
        uint32_t r_mask = cod_alloc_regs;
        unsigned r;
        list = codelist_join(list, cg_alloc_regs(&r_mask, &r, ty_int));
        list = x87_gen_temp_operand(list, 0x8B, r, 0);
        list = codelist_join(list, cod_gen_ea_instr(dest, &cs, 0x89, r, 0, 0, 0));
        CodeItem *store = cgen_code_last(list);
        // Opcode 89 stores a doubleword outside the 16-bit model; the prefix narrows it to the two
        // bytes of the destination.
        if (!cod_model16())
            store->flags |= ci_opsize;
    } else {
        list = codelist_join(list, cod_gen_ea_instr(dest, &cs, opcode, reg, 0, 0, 0));
        CodeItem *store = cgen_code_last(list);
        if (settings.target_cpu <= 2)
            store->flags |= ci_wait;
        if (!cod_model16())
            store->flags &= ~ci_opsize;
        if (cod_model64())
            store->rex &= (uint8_t)~REX_W;
        list = x87_fwait(list);
        list = x87_gen_temp_operand(list, 0xD9, 5, 12);
    }
    cg_elem_used(dest);
    *wanted = 0;
    return list;
}
