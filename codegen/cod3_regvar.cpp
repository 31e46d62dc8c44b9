// The candidate registers of register variables.
#include "codegen/cgreg.h"
#include "codegen/cod3.h"
#include "include/tycodes.h"

namespace {

enum : uint8_t { AX, CX, DX, BX, SP, BP, SI, DI, R8, R9, R10, R11, R12, R13, R14, R15, X0 = 16, NONE = 29 };

const uint8_t xmm_regs[] = {X0, X0 + 1, X0 + 2, X0 + 3, X0 + 4, X0 + 5, X0 + 6, X0 + 7, NONE};
const uint8_t pair_first[] = {AX, BX, SI, DI, NONE};
const uint8_t pair_second[] = {CX, DX, NONE};
const uint8_t regs64[] = {AX, CX, DX, SI, DI, R8, R9, R11, BX, R12, R13, R14, R15, BP, NONE};
const uint8_t regs32[] = {AX, CX, DX, BX, SI, DI, BP, NONE};
const uint8_t ptr16[] = {BX, SI, DI, AX, CX, DX, BP, NONE};

}  // namespace

void cod_regvar_candidates(uint32_t type_word, const uint8_t **first, const uint8_t **second)
{
    unsigned t = type_word & 0xFF;
    int w = cod_word_size();
    if (w != 2 && w != 4 && w != 8)
        cod3_assert(COD3_regvar_word);
    if (ty_attr_table[t] & TYA_vector) {
        *first = xmm_regs;
        return;
    }
    if (w != 2 && ty_size_table[t] == 2 * w) {
        *first = pair_first;
        *second = pair_second;
        return;
    }
    if (w == 8)
        *first = regs64;
    else if (w == 4)
        *first = regs32;
    else
        *first = (ty_attr_table[t] & TYA_pointer) ? ptr16 : regs32;
}

void cod_regvar_limits(unsigned *first, unsigned *second)
{
    *first = 0;
    *second = 16;
}
