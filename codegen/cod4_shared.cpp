// Small readers shared by the generators of this module.
#include <cstring>

#include "codegen/cod4_shared.h"

namespace cod4 {

uint64_t const_bits(const ExprNode *e, unsigned at, unsigned size)
{
    uint64_t v = 0;
    if (at >= size || at >= (unsigned)EXPR_VALUE_SIZE)
        return 0;
    unsigned n = size - at < 8 ? size - at : 8;
    memcpy(&v, e->value + at, n);
    return v;
}

void set_reg_field(CodeItem *c, unsigned reg)
{
    c->modrm = (uint8_t)((c->modrm & 0xC7) | (reg & 7) << 3);
    c->rex &= ~REX_R;
    if (reg & 8)
        c->rex |= REX_R;
}

void advance_ea(CodeItem *c, int32_t n)
{
    if (c->kind1 == kind_const || c->kind1 == kind_disp) {
        c->opnd1.value += n;
        unsigned rm = c->modrm & 7;
        if (n && (c->modrm & 0xC0) == 0 && rm != 5 && !(rm == 4 && (c->sib & 7) == 5))
            c->modrm |= 0x80;
    } else {
        c->opnd1.s.offset += (uint32_t)n;
    }
}

}  // namespace cod4
