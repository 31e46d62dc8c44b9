// Small readers shared by the generators of this module.
#include <cstring>

#include "codegen/cod4_shared.h"

namespace cod4 {

// Reads constants and patches instruction templates in place for the generators; a short tail is
// zero-extended, so a 10-byte constant read at 8 yields two bytes.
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
    // Cleared first, because a reused template may still carry REX.R from an earlier register.
    c->rex &= ~REX_R;
    if (reg & 8)
        c->rex |= REX_R;
}

void advance_ea(CodeItem *c, int32_t n)
{
    cod_ea_add_offset(c, n);
}

}  // namespace cod4
