// The far and 16-bit forms of calls and argument pushes: far calls through
// a frame temporary, the pointer-size check of indirect calls, struct and
// far-address arguments in the segmented models.
#include "codegen/cod1_call_far.h"

#include "codegen/cg87.h"
#include "codegen/cgcod.h"
#include "codegen/cod1.h"
#include "codegen/cod3.h"
#include "iasm/cgen.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/type.h"
#include "repr/el.h"

namespace {

constexpr uint32_t si_mask = 1u << reg_si;

bool far_pointer(uint32_t ty) { return (int)ty_size_table[tybasic(ty)] > cod_word_size(); }

}  // namespace

bool cod_far_callee(uint32_t ftype)
{
    return (ty_attr_table[tybasic(ftype)] & TYA_far_func) || tybasic(ftype) == ty_interrupt_func;
}

void cod_check_call_pointer(uint32_t ptr_type, uint32_t ftype)
{
    if (cod_model16() && far_pointer(ptr_type) != cod_far_callee(ftype))
        cod1_assert(COD1_call_form);
}

CodeItem *cod_call_far_via_temp(CodeItem *list, uint32_t regs)
{
    uint32_t high = cod_pair_high(regs);
    unsigned off = cg_lowest_reg(regs & ~high & ~mask_es);
    unsigned seg = cg_lowest_reg(high);
    int ws = cod_word_size();
    list = x87_gen_temp_operand(list, 0x89, off, 0);
    if (seg == reg_es)
        list = x87_gen_temp_operand(list, 0x8C, 0, ws);   // MOV m16, ES
    else
        list = x87_gen_temp_operand(list, 0x89, seg, ws);
    return x87_gen_temp_operand(list, 0xFF, 3, 0);     // CALL FAR [temp]
}

CodeItem *cod_gen_far_ptr_es(ExprNode *p, unsigned reg, uint32_t keep)
{
    uint32_t m = cod_alloc_regs & ~keep;
    CodeItem *list = cg_gen_expr_keep(p, &m, keep, 0);
    uint32_t high = cod_pair_high(m);
    unsigned hi = cg_lowest_reg(high), lo = cg_lowest_reg(m & ~high);
    if (hi == no_reg || lo == no_reg)
        cod1_assert(COD1_address_form);
    if (hi != reg_es) {
        list = codelist_join(list, cg_regs_clobbered(mask_es));
        list = cod_gen_reg_reg(list, 0x8E, 0, hi);   // MOV ES, hi
    }
    if (lo != reg) {
        list = codelist_join(list, cg_regs_clobbered(1u << reg));
        list = cod_gen_reg_move(list, reg, lo);
    }
    return list;
}

CodeItem *cod_struct_arg_address16(ExprNode *a, uint32_t *override)
{
    *override = 0;
    if (a->op == op_ind) {
        uint32_t pt = tybasic(a->left->eflags);
        bool far = far_pointer(pt);
        CodeItem *list;
        if (far) {
            list = cod_gen_far_ptr_es(a->left, reg_si, 0);
        } else {
            uint32_t m = si_mask;
            list = cg_gen_expr(a->left, &m, 0);
            if (m != si_mask)
                cod1_assert(COD1_struct_arg);
        }
        if (far)
            *override = ci_seg_es;
        else if (pt == ty_ss_ptr)
            *override = ci_seg_ss;
        else if (pt == ty_cs_ptr)
            *override = ci_seg_cs;
        cg_elem_used(a);
        return list;
    }
    if (a->op != op_var)
        cod1_assert(COD1_struct_arg);
    int sreg = cod_symbol_segment_reg(a);
    CodeItem *list;
    if (sreg < 0) {
        // Data in a segment of its own: ES:SI.
        uint32_t m = si_mask | mask_es;
        list = cod_gen_symbol_address(a, &m);
        if (!(m & si_mask) || !(m & mask_es))
            cod1_assert(COD1_struct_arg);
        *override = ci_seg_es;
    } else {
        // SI addresses DS: a variable of the code or stack segment is read
        // through that segment's override.
        CodeItem c{};
        list = cod_gen_ea_instr(a, &c, 0x8D, reg_si, 0, 0, si_mask);
        *override = sreg == 1 ? (uint32_t)ci_seg_cs : sreg == 2 ? (uint32_t)ci_seg_ss : 0u;
    }
    cg_elem_used(a);
    return list;
}

CodeItem *cod_push_far_symbol(ExprNode *e, bool *done)
{
    *done = false;
    int ws = cod_word_size();
    unsigned code = tybasic(e->eflags);
    if (e->op != op_relconst || e->count || !(ty_attr_table[code] & TYA_pointer) ||
        (int)ty_size_table[code] != 2 * ws)
        return nullptr;
    int sreg = cod_symbol_segment_reg(e);
    if (sreg < 0)
        return nullptr;
    *done = true;
    // PUSH CS, PUSH SS or PUSH DS; the offset below it.
    CodeItem *list = cgen_append_op(nullptr, 0x06u | (unsigned)sreg << 3);
    list = cgen_append_special_value(list, ws);
    cgcod.pushed_bytes += ws;
    if (settings.target_cpu >= 2)
        return codelist_join(list, cod_gen_lea_symbol(e, reg_stack));
    // The 8086 has no PUSH imm: the offset goes through a register.
    uint32_t m = cod_alloc_regs;
    unsigned r;
    list = codelist_join(list, cg_alloc_regs(&m, &r, ty_near_ptr));
    list = codelist_join(list, cod_gen_lea_symbol(e, r));
    list = cod_gen_push_reg(list, r);
    cgcod.pushed_bytes += ws;
    return cgen_append_special_value(list, ws);
}

bool cod_push_dwords(unsigned size)
{
    return cod_model16() && settings.target_cpu >= 3 && size > 2 && size % 4 == 0;
}
