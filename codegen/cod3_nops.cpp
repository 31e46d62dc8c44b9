// NOP fill and the 16-byte alignment of code.
#include "codegen/cod3.h"
#include "dwriter/hooks.h"
#include "dwriter/out.h"
#include "include/settings.h"

namespace {

// The multi-byte no-operation sequences, by length 2 to 9.
const uint8_t nop_sequences[8][9] = {
    {0x66, 0x90},
    {0x0F, 0x1F, 0x00},
    {0x0F, 0x1F, 0x40, 0x00},
    {0x0F, 0x1F, 0x44, 0x00, 0x00},
    {0x66, 0x0F, 0x1F, 0x44, 0x00, 0x00},
    {0x0F, 0x1F, 0x80, 0x00, 0x00, 0x00, 0x00},
    {0x0F, 0x1F, 0x84, 0x00, 0x00, 0x00, 0x00, 0x00},
    {0x66, 0x0F, 0x1F, 0x84, 0x00, 0x00, 0x00, 0x00, 0x00},
};

}  // namespace

// Fills n bytes from the largest pieces the CPU may take: single 0x90 bytes in runs of up to 15,
// or multi-byte sequences of up to nine. In the 64-bit model, n = 10 gives a nine-byte sequence
// and then one 0x90. Zero writes nothing.
void cod_emit_nops(unsigned n)
{
    SegmentRecord *seg = &out_segments[SEG_code];
    if (seg->segnum != SEG_code)
        cod3_assert(COD3_code_segment);
    static const uint8_t plain[15] = {0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90,
                                      0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90};
    while (n) {
        if (n == 1 || (!cod_model64() && !settings.sse)) {
            unsigned k = n < 15 ? n : 15;
            writer_hooks.obj.data_b(seg, k, plain);
            n -= k;
        } else {
            unsigned k = n < 9 ? n : 9;
            // k is at least 2 here, because n == 1 took the other branch, and the table starts at
            // length 2.
            writer_hooks.obj.data_b(seg, k, nop_sequences[k - 2]);
            n -= k;
        }
    }
}

void cod_align_code16()
{
    if (!(settings.flags4 & CMD4_opt_fa))
        return;
    if (settings.target_cpu != 4 && settings.target_cpu < 7)
        return;
    // The unsigned negation gives the distance to the next multiple of 16: offset 0x1A needs 6, an
    // aligned offset 0. Offset 0x13 would need 13, so the code stays unaligned.
    unsigned k = (0u - out_segments[SEG_code].offset) & 15;
    if (k < 8)
        cod_emit_nops(k);
}
