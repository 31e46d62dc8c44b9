// Stack frame layout: where each frame area lies relative to the frame
// base.
#include "codegen/cgcod_frame.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "codegen/cgcod.h"
#include "codegen/cgreg.h"
#include "codegen/cod3_prolog.h"
#include "iasm/cgen.h"
#include "codegen/cod3.h"
#include "foundation/tk.h"
#include "foundation/util.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "parser/msc.h"
#include "parser/nteh.h"
#include "repr/symbol.h"
#include "repr/type.h"

// Gives the locals of the function being compiled their frame slots, then turns the area sizes
// into frame offsets and prolog code. cg_layout_locals must run first: it places symbols relative
// to the start of their own area and leaves the area sizes in cg_layout. cg_gen_prolog then has
// layout() stack the areas downwards from the frame base into cg_frame, and calls it again if a
// frame pointer turns out to be needed. Inputs that the layout can't represent end in a fatal
// internal error.
CgFrameLayout cg_layout = {};

void cg_layout_reset()
{
    cg_layout = CgFrameLayout{};
}

// Works on the distance from the bias down to the offset, since that sum is what has to be a
// multiple. With offset -20, alignment 8 and bias 8 the distance is 28, the remainder 4, and the
// offset moves down 4 to -24. An alignment of 0 leaves the offset as it is.
int32_t cg_align_frame_offset(int32_t offset, int32_t alignment, int32_t bias)
{
    if (offset > 0)
        fatal_internal_error("cgcod", CGCOD_align_positive);
    if (alignment > cod_stack_align)
        alignment = cod_stack_align;
    if (alignment) {
        // Taken in 64 bits so that a large negative offset can't overflow the subtraction.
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

// Capped at the stack alignment, because the frame base itself is aligned no better than that.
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

// A symbol without a type, or of size 0, still gets one byte, so it has a slot of its own. A size
// above the signed 32-bit range reads as negative and is fatal.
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

// The first loop places parameters and unshared locals straight away and collects the sharing
// candidates. The second loop places those after sorting, reusing the slot of an earlier candidate
// where it can.
void cg_layout_locals(int share_flag)
{
    // The register-save area and the x87 count in cg_layout are left alone: they come from the
    // allocation passes, and layout() still needs them.
    cg_layout.params = cg_layout.stack = cg_layout.autos = cg_layout.home = FrameArea{};
    bool share = share_flag && optimising();
    std::vector<Symbol *> candidates;
    Symbol *f = sym_current_function;
    SymbolTable *table = f && f->finfo ? &f->finfo->locals : nullptr;
    int w = cod_word_size();
    for (uint32_t i = 0; table && i < table->count; i++) {
        Symbol *s = table->items[i];
        // A symbol with flag 0 set gets no slot, but a parameter is kept in the walk, since
        // skipping it would shift the offsets of the parameters after it.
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
                // Each parameter takes 8 bytes whatever its size, so three of them lie at 0, 8 and
                // 16.
                s->offset = (uint32_t)p.size;
                p.size += 8;
                break;
            }
            // The start is rounded up to a word: with 4-byte words, 5 bytes in use put the next
            // parameter at 8. In the 64-bit model one of alignment 16 also skips a word, for
            // example from 24 to 32.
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
            // At least one word, even for a one-byte parameter, so that a whole register can be
            // stored in the slot.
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
    // With the larger alignments first, a slot opened early has an offset that suits the less
    // aligned symbols tried against it later.
    qsort(candidates.data(), candidates.size(), sizeof(Symbol *), cg_local_slot_order);
    std::vector<Symbol *> owners;
    for (Symbol *c : candidates) {
        uint32_t size = local_size(c);
        uint32_t alignment = slot_alignment(c);
        BitVector live = cgreg_live(c);
        // Sharing relies on the live range alone, so it is given up when there is no live vector,
        // when the symbol is in a register over part of its range, or when a bit of eh_usage other
        // than 0x80 is set.
        bool may_share = !(cgcod.eh_usage & ~0x80u) && live && !(c->flags & SFL_partial_reg);
        bool placed = false;
        if (may_share) {
            for (Symbol *o : owners) {
                // The slot's offset must suit the candidate's alignment and its size must cover
                // the candidate, as the slot is never enlarged afterwards.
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
        // A symbol barred from sharing never becomes an owner, so its slot stays its own.
        if (may_share)
            owners.push_back(c);
    }
}

namespace {

enum : uint32_t { FT_no_frame = 0x40000 };
enum : unsigned { T_interrupt = 46 };

bool speed() { return settings.flags4 & CMD4_opt_fa; }

int32_t round_up(int32_t v, int32_t w)
{
    return (v + w - 1) / w * w;
}

// The offsets of the frame areas, below the frame base, and the local size.
void layout(bool frame_pointer, unsigned t, bool far_func)
{
    int w = cod_word_size();
    CgFrame &f = cg_frame;
    cg_layout.pushed_bytes = 0;
    // The parameters lie above the return address, of one word or two for a far function, and the
    // word for the saved BP: 8 for a near function with 4-byte words.
    f.param_offset = t == T_interrupt ? 26 : (far_func ? 3 : 2) * w;
    // The exception-registration area lies right below the frame base.
    f.home_offset = -round_up(cg_layout.home.size + seh_frame_size(), w);
    // Without BP pushed the frame base sits a word lower against the stack's alignment, so the
    // bias grows by a word. For 10 bytes of autos aligned to 8 with no home area, 4-byte words and
    // a near function, the offset is -16 with BP and -20 without.
    int32_t bias = f.param_offset + (frame_pointer ? 0 : w);
    if (cg_layout.autos.alignment < w)
        cg_layout.autos.alignment = w;
    f.auto_offset = cg_align_frame_offset(f.home_offset - cg_layout.autos.size, cg_layout.autos.alignment, bias);
    int32_t save_align = cg_layout.regsave.alignment ? cg_layout.regsave.alignment : w;
    f.regsave_offset = cg_align_frame_offset(f.auto_offset - (int32_t)cg_layout.regsave.high_water, save_align, bias);
    cg_layout.regsave.offset = f.regsave_offset;
    int32_t scratch = cgcod.needs_scratch ? ((settings.sse || w >= 4) ? 16 : 8) : 0;
    f.scratch_offset = cg_align_frame_offset(f.regsave_offset - scratch, cod_stack_align, bias);
    if (cgcod.alloca_state == 1)
        fatal_internal_error("cgcod", CGCOD_prolog_alloca1);
    int32_t next = f.scratch_offset;
    if (cgcod.alloca_state)
        next -= w;
    f.alloca_offset = next;
    int32_t cse_base = cg_align_frame_offset(next, w, bias);
    // One word for each slot in use; the spill table may be larger.
    f.cse_offset = cg_align_frame_offset(cse_base - w * (int32_t)cgcod.cse_slots_used, w, bias);
    // An x87 temporary takes 10 bytes. Three of them below -40 reach -70, which becomes -72 with
    // 4-byte words and a bias of 8.
    f.x87_offset = cg_align_frame_offset(f.cse_offset - 10 * (int32_t)cg_layout.x87_temps, w, bias);
    f.local_size = -f.x87_offset;
    // The preserved registers the function has written, which is the same mask cg_gen_prolog hands
    // to cod_prolog_push_regs. The two must agree or the padding below is wrong.
    uint32_t push = cg_default_regsave & ~cgcod.unsaved_preserved;
    int count = 0;
    for (unsigned r = 0; r < 32; r++)
        if (push & (1u << r))
            count += (r >= 16 && r < 24) ? 2 : 1;
    if (!cod_model16() && cgcod.called_function && (cod_stack_align == 16 || speed())) {
        // The bytes from the caller's stack position down to the end of the saved registers. Two
        // pushes, param_offset 8 and 12 bytes of locals under BP give 28; 28 & 0xC is 12, so the
        // locals grow by 4 and the total becomes 32.
        int32_t total = w * count + f.param_offset + f.local_size - (frame_pointer ? 0 : w);
        if (cod_stack_align == 16) {
            if (total & 0xC)
                f.local_size += 16 - (total & 0xC);
        } else if (total & 4) {
            f.local_size += 4;
        }
    }
}

}  // namespace

CodeItem *cg_gen_prolog()
{
    int w = cod_word_size();
    CgFrame &f = cg_frame;
    Symbol *func = sym_current_function;
    uint32_t ty = func && func->type ? func->type->ty : 0;
    unsigned t = ty & 0xFF;
    bool far_func = ty_attr_table[t] & TYA_far_func;
    cg_reg_state.const_valid = 0;
    f.depth = -w;
    f.has_frame_pointer = 0;
    f.push_reserved = 0;
    bool fp = (settings.flags1 & 0x40) || (func && func->finfo && (func->finfo->fflags & 0x8000));
    cg_layout.needs_frame_pointer = fp;
    // A provisional layout, because the test for a frame pointer below reads the local size it
    // yields.
    layout(fp, t, far_func);
    if (ty & FT_no_frame) {
        f.has_frame_pointer = 1;
        return nullptr;
    }
    CodeItem *list = nullptr;
    uint32_t type_word = ty;
    int ds_pushed = 0;
    // Set when a PUSH of the parameter register reserved the frame, which
    // has then stored that parameter into its home slot.
    int frame_pushed = 0;
    if (t == T_interrupt) {
        list = cod_prolog_interrupt(&type_word);
        f.has_frame_pointer = 1;
    } else {
        bool probing = settings.flags1 & CFG1_stack_check;
        bool need = (settings.flags1 & 0x40) ||
                    (f.local_size && (cod_model16() || !speed() || settings.target_cpu < 5 || far_func || probing ||
                                      f.local_size >= 4096 || (cgcod.eh_usage & ~0x80u) || f.has_inline_asm ||
                                      cgcod.alloca_state)) ||
                    (cgcod.params_used && (f.has_inline_asm || cod_model16()));
        if (need) {
            // BP can't become the frame pointer once the generated code has written it, and a
            // cleared bit 5 tells that it has.
            if (!(cgcod.unsaved_preserved & (1u << 5)))
                fatal_internal_error("cgcod", CGCOD_prolog_bp);
            if (!fp) {
                fp = true;
                cg_layout.needs_frame_pointer = 1;
                // The bias and the alignment padding both depend on whether BP is pushed, so the
                // first layout no longer holds.
                layout(fp, t, far_func);
            }
        }
        int use_enter = 0, pushed = 0;
        if (cod_model16() && (settings.winflags & 0x1) && far_func) {
            list = cod_prolog_windows_ds(&type_word, &ds_pushed);
            f.has_frame_pointer = 1;
            fp = true;
        } else if (fp) {
            list = cod_prolog_frame(far_func, &f.local_size, &use_enter);
            f.has_frame_pointer = 1;
        }
        if (probing || (fp && f.local_size)) {
            list = codelist_join(list, cod_prolog_alloc_frame(t, f.local_size, use_enter, &pushed));
            frame_pushed = pushed;
            if (cgcod.alloca_state)
                list = codelist_join(list, cod_prolog_store_frame_imm());
        } else if (fp) {
            if (cgcod.alloca_state)
                fatal_internal_error("cgcod", CGCOD_prolog_alloca);
        } else if (f.local_size) {
            if (w != 4)
                fatal_internal_error("cgcod", CGCOD_prolog_push16);
            list = codelist_join(list, cod_prolog_alloc_by_push(t, f.local_size, &pushed));
            frame_pushed = pushed;
            // Without BP pushed the locals sit one word higher, however
            // they were reserved.
            f.push_reserved += w;
        } else if (cgcod.alloca_state && !(cgcod.eh_usage & 0x80)) {
            fatal_internal_error("cgcod", CGCOD_prolog_alloca);
        }
        cg_layout.frame_adjust = f.push_reserved;
        f.depth += f.local_size;
        if (settings.target_env & 0x4000) {
            // The frame set-up of the 8-byte-slot model is measured alone.
            if (list)
                cod_peephole(list, nullptr);
            cg_layout.frame_setup_size = cod_code_size(list);
        }
        if (cod_traced_function()) {
            // The trace routine is called with the stack as a call site
            // would have it.
            int32_t total = f.param_offset + f.local_size - (fp ? 0 : w);
            // Register pushes come later and so aren't counted. Under BP, param_offset 8 and 20
            // bytes of locals make 28, so 4 bytes of padding are added and taken off again after
            // the call.
            int32_t pad = cod_stack_align == 16 && total % 16 ? 16 - total % 16 : 0;
            if (pad)
                list = cod_gen_sp_adjust(list, pad);
            uint32_t preserved = 0;
            list = codelist_join(list, cod_prolog_trace_call(far_func, &preserved));
            if (pad)
                list = cod_gen_sp_adjust(list, -pad);
            cg_note_regs_written((cod_alloc_regs | mask_es | mask_bp) & ~preserved);
        }
        list = cod_prolog_push_regs(list, cg_default_regsave & ~cgcod.unsaved_preserved);
    }
    // The parameters: in the 8-byte-slot model their homing ends the prolog
    // (a variadic function's registers are homed by it too).
    uint32_t arrival = 0;
    if (settings.target_env & 0x4000) {
        // True for a variadic function: it has a prototype, but its argument list isn't fixed.
        if (func && func->type && (func->type->tflags & (TF_prototype | TF_fixed)) == TF_prototype)
            list = codelist_join(list, cod_zero());
        return codelist_join(list, cod_prolog_home_params(t, frame_pushed, &arrival));
    }
    // type_word may differ from ty here, since the interrupt and Windows prologs were given its
    // address.
    list = codelist_join(list, cod_prolog_load_ds(type_word, t, ds_pushed));
    if (cgcod.eh_usage & 0x2)
        list = codelist_join(list, seh_gen_sindex(0x89));
    list = codelist_join(list, cod_prolog_home_params(t, frame_pushed, &arrival));
    // A variadic function of the 64-bit model saves the parameter registers
    // for its argument list.
    if (cod_model64() && func && func->type && (func->type->tflags & (TF_prototype | TF_fixed)) == TF_prototype &&
        func->finfo) {
        SymbolTable &locals = func->finfo->locals;
        for (uint32_t i = 0; i < locals.count; i++) {
            Symbol *s = locals.items[i];
            if (strcmp(s->name, "__va_argsave") == 0 && !sym_cg_flag_test(s, 0)) {
                // Must follow cod_prolog_home_params, which is handed the same arrival mask first.
                list = codelist_join(list, cod_prolog_save_reg_params(&arrival, s));
                break;
            }
        }
    }
    return list;
}
