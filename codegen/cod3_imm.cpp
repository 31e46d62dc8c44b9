// The rewrite at append time: an ALU operation with an immediate that some
// register is known to hold becomes the register form of the operation.
#include "codegen/cod3.h"
#include "iasm/cgen.h"
#include "include/settings.h"

CodeItem *cod_imm_to_known_reg(CodeItem *c)
{
    if (!(settings.flags4 & (CMD4_opt_fa | CMD4_opt_space)))
        return c;
    if (c->flags & ci_vex)
        return c;
    if ((c->opcode != 0x80 && c->opcode != 0x81) || c->kind2 != kind_const)
        return c;
    if (cod_model16() && (c->flags & ci_opsize))
        return c;
    uint32_t mask = c->opcode == 0x80 ? cod_byte_regs : cod_alloc_regs;
    unsigned reg;
    if (!cgen_reg_with_value(mask, (uint32_t)c->opnd2.value, &reg))
        return c;
    unsigned op = (c->modrm >> 3) & 7;
    c->opcode = (c->opcode & 1) + 8 * op;
    c->modrm = (uint8_t)((c->modrm & 0xC7) | (reg & 7) << 3);
    if (reg & 8)
        c->rex |= REX_R;
    if (cod_model64() && c->opcode % 2 == 0 && reg >= 4 && reg <= 7)
        c->rex |= REX_plain;
    c->kind2 = kind_none;
    c->opnd2.value = 0;
    return c;
}
