// Stack frame layout: where each frame area lies relative to the frame
// base.
#include "codegen/cgcod_frame.h"

#include <cstdlib>
#include <vector>

#include "codegen/cgreg.h"
#include "codegen/cod3.h"
#include "foundation/tk.h"
#include "foundation/util.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "parser/msc.h"
#include "repr/symbol.h"
#include "repr/type.h"

CgFrameLayout cg_layout = {};

void cg_layout_reset()
{
    cg_layout = CgFrameLayout{};
}

int32_t cg_align_frame_offset(int32_t offset, int32_t alignment, int32_t bias)
{
    if (offset > 0)
        fatal_internal_error("cgcod", CGCOD_align_positive);
    if (alignment > cod_stack_align)
        alignment = cod_stack_align;
    if (alignment) {
        int64_t distance = (int64_t)bias - offset;
        if (distance < 0)
            fatal_internal_error("cgcod", CGCOD_align_distance);
        int64_t r = distance % alignment;
        if (r)
            offset -= alignment - (int32_t)r;
    }
    return offset;
}

namespace {

bool optimising() { return settings.flags4 & (CMD4_opt_fa | CMD4_opt_space); }

bool is_param(const Symbol *s)
{
    return s->sclass == 9 || s->sclass == 11 || s->sclass == 12;
}

uint32_t slot_alignment(Symbol *s)
{
    uint32_t a = sym_alignment(s);
    return a > (uint32_t)cod_stack_align ? (uint32_t)cod_stack_align : a;
}

// The next slot of an area that grows as the automatic area does: rounded
// for the size, the area's alignment the larger of the two.
void place(FrameArea &area, Symbol *s, uint32_t size, uint32_t alignment, bool track)
{
    area.size = (int32_t)msc_align_for_type((uint32_t)area.size, size);
    s->offset = (uint32_t)area.size;
    area.size += (int32_t)size;
    if (track && (int32_t)alignment > area.alignment)
        area.alignment = (int32_t)alignment;
}

uint32_t local_size(Symbol *s)
{
    int64_t size = s->type ? (int32_t)typenode_size(s->type) : 0;
    if (size < 0)
        fatal_internal_error("cgcod", CGCOD_layout_size);
    return size ? (uint32_t)size : 1;
}

}  // namespace

int cg_local_slot_order(const void *a, const void *b)
{
    Symbol *x = *(Symbol *const *)a, *y = *(Symbol *const *)b;
    uint32_t ax = slot_alignment(x), ay = slot_alignment(y);
    if (ax != ay)
        return ax > ay ? -1 : 1;
    int32_t wx = cgreg_weight(x), wy = cgreg_weight(y);
    return wx < wy ? -1 : wx > wy ? 1 : 0;
}

void cg_layout_locals(int share_flag)
{
    cg_layout.params = cg_layout.stack = cg_layout.autos = cg_layout.home = FrameArea{};
    bool share = share_flag && optimising();
    std::vector<Symbol *> candidates;
    Symbol *f = sym_current_function;
    SymbolTable *table = f && f->finfo ? &f->finfo->locals : nullptr;
    int w = cod_word_size();
    for (uint32_t i = 0; table && i < table->count; i++) {
        Symbol *s = table->items[i];
        if (sym_cg_flag_test(s, 0) && !is_param(s))
            continue;
        uint32_t size = local_size(s);
        uint32_t alignment = slot_alignment(s);
        switch (s->sclass) {
        case 1:
        case 5:
            if (s->location == kind_reg)
                break;
            if (share)
                candidates.push_back(s);
            else
                place(cg_layout.autos, s, size, alignment, true);
            break;
        case 9:
        case 12: {
            FrameArea &p = cg_layout.params;
            if (settings.target_env & 0x4000) {
                if (p.size % 8)
                    fatal_internal_error("cgcod", CGCOD_layout_slot8);
                s->offset = (uint32_t)p.size;
                p.size += 8;
                break;
            }
            p.size = (p.size + w - 1) / w * w;
            if (w == 8 && alignment == 16 && p.size % 16 == 8)
                p.size += 8;
            s->offset = (uint32_t)p.size;
            p.size += (s->flags & 0x2) ? ty_size_table[ty_double] : (int32_t)size;
            break;
        }
        case 11:
            if (s->location == kind_reg)
                break;
            place(cg_layout.home, s, size < (uint32_t)w ? (uint32_t)w : size, alignment, true);
            break;
        case 41:
            place(cg_layout.stack, s, size, alignment, false);
            break;
        case 2:
        case 6:
        case 36:
            break;
        default:
            fatal_internal_error("cgcod", CGCOD_layout_class);
        }
    }
    if (candidates.empty())
        return;
    qsort(candidates.data(), candidates.size(), sizeof(Symbol *), cg_local_slot_order);
    std::vector<Symbol *> owners;
    for (Symbol *c : candidates) {
        uint32_t size = local_size(c);
        uint32_t alignment = slot_alignment(c);
        BitVector live = cgreg_live(c);
        bool may_share = !(cg_layout.eh_usage & ~0x80u) && live && !(c->flags & SFL_partial_reg);
        bool placed = false;
        if (may_share) {
            for (Symbol *o : owners) {
                if (bitvec_disjoint(cgreg_live(o), live) && (!alignment || o->offset % alignment == 0) &&
                    local_size(o) >= size) {
                    bitvec_or_into(live, cgreg_live(o));
                    c->offset = o->offset;
                    placed = true;
                    break;
                }
            }
        }
        if (placed)
            continue;
        place(cg_layout.autos, c, size, alignment, true);
        if (may_share)
            owners.push_back(c);
    }
}
