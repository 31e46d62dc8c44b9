// One instruction applied to each word of a float or double in memory.
#include "codegen/cgcod.h"
#include "codegen/cod1.h"
#include "codegen/cod3.h"
#include "iasm/cgen.h"
#include "include/type.h"

// Repeats a memory instruction for each word of a float or double, pairing every word with a fixed
// register and address offset. The caller's item is copied for each word and stays unchanged, and
// the registers are declared clobbered before the first copy. The 64-bit model is refused.
CodeItem *cod_gen_word_ops(CodeItem *c, uint32_t type)
{
    if (cod_model64())
        cod1_assert(COD1_word_ops);
    bool flt = tybasic(type) == ty_float;
    struct Word { unsigned reg; int32_t at; };
    static const Word float32[] = {{reg_ax, 0}};
    static const Word double32[] = {{reg_dx, 4}, {reg_ax, 0}};
    static const Word float16[] = {{reg_dx, 2}, {reg_ax, 0}};
    static const Word double16[] = {{reg_ax, 6}, {reg_bx, 4}, {reg_cx, 2}, {reg_dx, 0}};
    const Word *words;
    unsigned n;
    uint32_t regs;
    if (!cod_model16()) {
        words = flt ? float32 : double32;
        n = flt ? 1 : 2;
        // The mask must match the table: 0x5 is AX and DX, 0xF adds CX and BX.
        regs = flt ? 0x1 : 0x5;
    } else {
        words = flt ? float16 : double16;
        n = flt ? 2 : 4;
        regs = flt ? 0x5 : 0xF;
    }
    CodeItem *list = cg_regs_clobbered(regs);
    for (unsigned i = 0; i < n; i++) {
        CodeItem t = *c;
        t.next = nullptr;
        // Only the reg field changes: modrm 0x46 with DX (2) becomes 0x56.
        t.modrm = (uint8_t)((t.modrm & 0xC7) | (words[i].reg & 7) << 3);
        cod_ea_add_offset(&t, words[i].at);
        list = cgen_append_copy(list, &t);
    }
    return list;
}
