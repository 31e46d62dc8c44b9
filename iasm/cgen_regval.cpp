// Builders over the code generator's register state: the code of an
// expression with its stack clean-up, and register loads that reuse a
// register already known to hold the constant.
#include "codegen/cgcod.h"
#include "codegen/cod1.h"
#include "codegen/cod3.h"
#include "iasm/cgen.h"

CodeItem *cgen_append_elem_code(CodeItem *list, ExprNode *e, uint32_t *wanted, int flag)
{
    if (!e)
        return list;
    int32_t depth = cg_stack_depth;
    int32_t cleanups = cg_pending_cleanups;
    cg_pending_cleanups = 0;
    list = codelist_join(list, cg_gen_expr(e, wanted, flag));
    if (cg_pending_cleanups != 0)
        cgen_assert(CGEN_pending_cleanup);
    cg_pending_cleanups = cleanups;
    return cod_gen_pop_args(list, cg_stack_depth - depth, *wanted);
}

bool cgen_reg_with_value(uint32_t mask, uint32_t value, unsigned *reg)
{
    uint32_t known = cg_reg_state.const_valid;
    for (unsigned i = 0; i < REG_COUNT && (known >> i); i++) {
        uint32_t bit = 1u << i;
        if ((mask & bit) && (known & bit) && cg_reg_state.const_value[i] == value) {
            *reg = i;
            return true;
        }
    }
    return false;
}

CodeItem *cgen_append_reg_value(CodeItem *list, uint32_t mask, uint32_t value, unsigned *reg, uint32_t flags)
{
    unsigned local;
    if (!reg)
        reg = &local;
    if (cgen_reg_with_value(mask, value, reg))
        return list;
    uint32_t known = cg_reg_state.const_valid;
    uint32_t wanted = mask;
    list = codelist_join(list, cg_alloc_regs(&wanted, reg, ty_int));
    cg_reg_state.const_valid = known;
    return cod_load_const_reg(list, *reg, value, flags);
}
