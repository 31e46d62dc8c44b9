// Generators of this module that are not built yet: each ends the run as
// an internal error.
#include "codegen/cod4.h"

CodeItem *cod_gen_opassign(ExprNode *, uint32_t *) { cod4_assert(COD4_IE_not_built); }
CodeItem *cod_gen_mul_opassign(ExprNode *, uint32_t *) { cod4_assert(COD4_IE_not_built); }
CodeItem *cod_gen_shift_opassign(ExprNode *, uint32_t *) { cod4_assert(COD4_IE_not_built); }
CodeItem *cod_gen_bit_scan(ExprNode *, uint32_t *) { cod4_assert(COD4_IE_not_built); }
CodeItem *cod_gen_bit_string(ExprNode *, uint32_t *) { cod4_assert(COD4_IE_not_built); }
CodeItem *cod_gen_bit_test(ExprNode *, uint32_t *) { cod4_assert(COD4_IE_not_built); }
CodeItem *cod_gen_port(ExprNode *, uint32_t *) { cod4_assert(COD4_IE_not_built); }
CodeItem *cod_gen_inline_bytes(ExprNode *, uint32_t *) { cod4_assert(COD4_IE_not_built); }
CodeItem *cod_gen_pair(ExprNode *, uint32_t *) { cod4_assert(COD4_IE_not_built); }

// Routines of the integer-operator module that this module calls; they
// give way to that module's own definitions once it provides them.
#include "codegen/cod4_shared.h"

__attribute__((weak)) uint32_t cod_ea_regs_used(const CodeItem *c)
{
    unsigned mod = c->modrm >> 6, rm = c->modrm & 7;
    if (mod == 3)
        return 0;
    if (cod_model16()) {
        static const uint32_t by_rm[8] = {0x48, 0x88, 0x40, 0x80, 0x40, 0x80, 0, 0x08};
        return by_rm[rm];
    }
    auto reg_mask = [](unsigned r) { return (r & 7) == reg_sp && r < 8 ? 0u : 1u << r; };
    if (rm == 4) {
        unsigned index = (c->sib >> 3 & 7) | (c->rex & REX_X ? 8 : 0);
        unsigned base = (c->sib & 7) | (c->rex & REX_B ? 8 : 0);
        uint32_t m = index == reg_sp ? 0u : 1u << index;
        if (!((base & 7) == 5 && mod == 0))
            m |= reg_mask(base);
        return m;
    }
    if (rm == 5 && mod == 0)
        return 0;
    return reg_mask(rm | (c->rex & REX_B ? 8 : 0));
}

__attribute__((weak)) CodeItem *cod_gen_binop_helper(ExprNode *, uint32_t *, unsigned)
{
    cod4_assert(COD4_IE_not_built);
}
