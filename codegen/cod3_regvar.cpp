// The candidate registers of register variables, and the move of a
// register variable between its register and its memory home.
#include "codegen/cgreg.h"
#include "codegen/cgxmm.h"
#include "codegen/cod1.h"
#include "codegen/cod3.h"
#include "iasm/cgen.h"
#include "include/code.h"
#include "include/el.h"
#include "include/symbol.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "repr/el.h"
#include "repr/type.h"

namespace {

// Lists the registers that a variable of a given type may live in, and builds the instructions
// that load it from its memory home or store it back. Each candidate list is an array of register
// numbers that ends in NONE. Numbers from 16 up mean XMM registers, a split that the move relies
// on too. The move asks cgreg_reg and cgreg_reg2 for the symbol's registers, so these must be
// assigned before it is called.
enum : uint8_t { AX, CX, DX, BX, SP, BP, SI, DI, R8, R9, R10, R11, R12, R13, R14, R15, X0 = 16, NONE = 29 };

const uint8_t xmm_regs[] = {X0, X0 + 1, X0 + 2, X0 + 3, X0 + 4, X0 + 5, X0 + 6, X0 + 7, NONE};
const uint8_t pair_first[] = {AX, BX, SI, DI, NONE};
const uint8_t pair_second[] = {CX, DX, NONE};
const uint8_t regs64[] = {AX, CX, DX, SI, DI, R8, R9, R11, BX, R12, R13, R14, R15, BP, NONE};
const uint8_t regs32[] = {AX, CX, DX, BX, SI, DI, BP, NONE};
const uint8_t ptr16[] = {BX, SI, DI, AX, CX, DX, BP, NONE};

}  // namespace

// Sets second only for a value of two words; in the other cases the caller's pointer keeps what it
// held.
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
    // In the 32-bit model an 8-byte type takes a pair, as 8 == 2 * 4. The two lists share no
    // register, so the halves cannot collide.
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

CodeItem *cod_gen_regvar_move(Symbol *s, bool load)
{
    unsigned reg = cgreg_reg(s);
    ExprNode *e = expr_make_var(s);
    CodeItem c{};
    CodeItem *list = cod_build_operand_ea(&c, e, load ? 1u << 30 : 1u << 31);
    unsigned size = s->type ? typenode_size(s->type) : 0;
    int ws = cod_word_size();
    if (reg >= 16) {
        // An XMM register: the type's own load or store move.
        unsigned t = s->type ? tybasic(s->type->ty) : 0;
        c.opcode = load ? xmm_load_opcode(t) : xmm_store_opcode(t);
        c.modrm = (uint8_t)((c.modrm & ~0x38) | (((reg - 16) & 7) << 3));
        if ((reg - 16) & 8)
            c.rex |= REX_R;
        list = cgen_append_copy(list, &c);
        expr_free_tree(e);
        return list;
    }
    if (size == 1) {
        c.opcode = load ? 0x8A : 0x88;
        // Without a REX byte, numbers 4 to 7 in a byte move mean AH, CH, DH and BH; the bare 0x40
        // prefix selects SPL, BPL, SIL and DIL instead.
        if (cod_model64() && reg >= 4)
            c.rex |= 0x40;
    } else {
        c.opcode = load ? 0x8B : 0x89;
    }
    c.modrm = (uint8_t)((c.modrm & ~0x38) | ((reg & 7) << 3));
    if (reg & 8)
        c.rex |= REX_R;
    list = cgen_append_copy(list, &c);
    if ((int)size > ws) {
        unsigned reg2 = cgreg_reg2(s);
        if (reg2 >= CGREG_NO_REG)
            cod3_assert(COD3_regvar_pair);
        // The same operand record serves the second word, so the first register's REX_R and reg
        // bits must go before the second register's are put in.
        cod_ea_next_word(&c);
        c.rex &= (uint8_t)~REX_R;
        c.modrm &= (uint8_t)~0x38;
        c.modrm |= (uint8_t)((reg2 & 7) << 3);
        if (reg2 & 8)
            c.rex |= REX_R;
        list = cgen_append_copy(list, &c);
    }
    expr_free_tree(e);
    return list;
}
