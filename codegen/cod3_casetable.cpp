// The case table of a switch searched by REPNE SCASW: the low words of the
// case values, the high words when the search compares them, then the
// addresses of the case blocks in the same order.
#include "codegen/cod3.h"
#include "codegen/cod3_switch.h"
#include "dwriter/hooks.h"
#include "dwriter/out.h"
#include "include/block.h"
#include "include/list.h"
#include "include/settings.h"
#include "parser/msc.h"

// The table goes at the aligned end of the code or data segment, and that place must equal the
// block's switch_offset, so the offset and switch_size have to be settled before this call. Every
// later part is checked against the running segment offset.
void cod_out_case_table(BasicBlock *b)
{
    bool in_code = (settings.flags1 & CFG1_opt_R) != 0;
    int seg = in_code ? SEG_code : SEG_data;
    if (in_code && out_segments[SEG_code].segnum != SEG_code)
        cod3_assert(COD3_case_table_segment);
    SegmentRecord &sr = out_segments[seg];
    uint32_t aligned = msc_align_for_type(sr.offset, 0);
    if (aligned != sr.offset)
        writer_hooks.obj.pad(seg, sr.offset, aligned - sr.offset);
    sr.offset = aligned;
    if (aligned != b->switch_offset)
        cod3_assert(COD3_switch_table_offset);
    int w = cod_word_size();
    int ptr = ty_size_table[ty_near_ptr];
    uint64_t *table = b->kind_data.case_table;
    // The first element is the count and the case values follow it; a null table counts as empty.
    unsigned n = table ? (unsigned)table[0] : 0;
    bool model16 = cod_model16();
    auto part = [&](uint64_t v, bool high_half) -> uint64_t {
        if (model16)
            return high_half ? (v >> 16) & 0xFFFF : v & 0xFFFF;
        return high_half ? v >> 32 : v & 0xFFFFFFFFu;
    };
    uint32_t start = sr.offset;
    for (unsigned i = 0; i < n; i++) {
        uint64_t v = part(table[1 + i], false);
        writer_hooks.obj.data_b(&sr, (unsigned)ptr, &v);
    }
    if (sr.offset != start + (uint32_t)(ptr * n))
        cod3_assert(COD3_case_table_offset);
    // The block's size tells whether high halves are present: with w = 4 and five cases, 60 bytes
    // means low words, high words and addresses, while 40 means no high words.
    if (b->switch_size == (uint32_t)(3 * w * n)) {
        for (unsigned i = 0; i < n; i++) {
            uint64_t v = part(table[1 + i], true);
            writer_hooks.obj.data_b(&sr, (unsigned)w, &v);
        }
    }
    uint32_t targets = sr.offset;
    // The first successor is skipped, so case i belongs to successor i + 1.
    ListCell *succ = b->succ ? b->succ->next : nullptr;
    for (unsigned i = 0; i < n; i++, succ = succ ? succ->next : nullptr) {
        BasicBlock *target = succ ? (BasicBlock *)succ->data : nullptr;
        if (!target)
            cod3_assert(COD3_case_table_offset);
        // The target's code_offset is read now, so it must already be set.
        writer_hooks.obj.codegen_d(seg, sr.offset, target->code_offset);
        sr.offset += (uint32_t)w;
    }
    if (sr.offset != targets + (uint32_t)(w * n) || sr.offset != b->switch_offset + b->switch_size)
        cod3_assert(COD3_case_table_offset);
}
