// The per-function driver: the passes of register allocation over the
// blocks, frame layout, prolog and epilogs, the passes after the
// generators, jump shortening and encoding; and the code of one block.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codegen/cg87.h"
#include "codegen/cgcod.h"
#include "codegen/cgcod_frame.h"
#include "codegen/cgreg.h"
#include "codegen/cgsched.h"
#include "codegen/cod1.h"
#include "codegen/cod3.h"
#include "codegen/cod3_exit.h"
#include "codegen/cod3_prolog.h"
#include "codegen/cod3_switch.h"
#include "codegen/cod5.h"
#include "codegen/cod3_blockexit.h"
#include "dwriter/hooks.h"
#include "dwriter/out.h"
#include "foundation/err.h"
#include "parser/eh.h"
#include "parser/msc.h"
#include "parser/nteh.h"
#include "iasm/cgen.h"
#include "include/block.h"
#include "include/el.h"
#include "include/list.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/type.h"
#include "repr/symbol.h"

namespace {

// Drives one function from register allocation to emitted bytes. cg_gen_function generates the
// blocks in repeated passes until the register choice settles, then fixes the frame, adds prolog
// and epilogs, shortens jumps, and emits the code followed by the switch and exception tables.
// cg_gen_block generates a single block, starting from what its predecessors left in registers and
// recording its own final state for its successors. Both work on shared state in cg_reg_state and
// cgcod, which pass_start resets before every pass. Block offsets are computed ahead of emission
// and must match what is emitted.
RegState &rs = cg_reg_state;

bool optimising() { return (settings.flags4 & (CMD4_opt_fa | CMD4_opt_space)) != 0; }
bool exception_tables() { return (settings.flags3 & CFG3_cplusplus) != 0; }
bool code_seg_tables() { return (settings.flags1 & CFG1_opt_R) != 0; }

BasicBlock *first_block() { return sym_current_function->finfo->first_block; }

// The mask needs an alignment that is a power of two: 13 aligned to 8 gives 16. Alignments of 0
// and 1 leave the offset unchanged.
uint32_t align_up(uint32_t offset, unsigned align)
{
    return align > 1 ? (offset + align - 1) & ~(uint32_t)(align - 1) : offset;
}

// The constants a block left in registers, or null for a block of no
// table.
uint32_t *block_consts_of(const BasicBlock *b)
{
    // cg_words[1] is the block's row in the table, as numbered by cg_gen_function; a number past
    // the table gives null instead of a stray row.
    if (!cgcod.block_consts || b->cg_words[1] >= cgcod.block_count)
        return nullptr;
    return cgcod.block_consts + b->cg_words[1] * REG_COUNT;
}

// A missing vector, a block without a depth-first index and an index beyond the vector's bits all
// count as not in the set.
bool in_vector(BitVector v, const BasicBlock *b)
{
    return v && b->dfo_index >= 0 && (unsigned)b->dfo_index < bitvec_bits(v) && bitvec_test(v, (unsigned)b->dfo_index);
}

// The registers a register parameter arrives in.
uint32_t arrival_regs(const Symbol *s)
{
    uint32_t m = 1u << (s->arrival_regs[0] & 0x1F);
    unsigned second = s->arrival_regs[1];
    if (second != no_reg && second < 32)
        m |= 1u << second;
    return m;
}

// Step 2 of each pass: the function-level state starts afresh.
void pass_start()
{
    for (uint32_t &h : cgcod.history)
        h = 0;
    cgcod.frame_needs_bp = 0;
    cgcod.alloca_state = 0;
    cgcod.has_inline_asm = 0;
    cgcod.called_function = 0;
    cgcod.pushed_bytes = 0;
    cgcod.params_used = 0;
    cgcod.eh_usage = 0;
    if (exception_tables()) {
        eh_reset();
        TypeNode *t = sym_current_function->type;
        if ((settings.flags2 & CFG2_win32) && (t->except_list || (t->tflags & TF_nothrow)))
            cgcod.eh_usage |= 0x4;
    }
    cgcod.stack_clean = 1;
    cgcod.needs_scratch = 0;
    cgcod.cse_slots_used = 0;
    cg_layout.regsave = RegSaveArea{0, 0, 0, cod_word_size()};
    cg87_function_end();
    rs = RegState{};
    cgcod.keep_regs = 0;
    // Starts with all the default preserved registers; bits are cleared as registers get used, and
    // the prolog pushes those whose bit is gone.
    cgcod.unsaved_preserved = cg_default_regsave;
    cgcod.return_symbol = nullptr;
}

// The start of each block's offset after `from`, with the alignments.
void place_blocks(BasicBlock *from, uint32_t offset)
{
    for (BasicBlock *b = from; b; b = b->next) {
        offset = align_up(offset, b->align);
        b->code_offset = offset;
        offset += b->code_size;
    }
}

}  // namespace

// The work runs in a fixed order: the register choice must be final before the frame is laid out,
// the frame before prolog and epilogs, and the block sizes before offsets and jumps.
void cg_gen_function()
{
    Symbol *func = sym_current_function;
    cgreg_init();
    cgcod.func_type = tybasic(func->type->ty);
    cod_set_reg_masks();
    cgcod.alloc_regs = cod_alloc_regs;
    cgcod.alloc_mode = 0;
    // Room for the constants each block leaves in registers.
    unsigned nblocks = 0;
    for (BasicBlock *b = first_block(); b; b = b->next)
        b->cg_words[1] = nblocks++;
    free(cgcod.block_consts);
    // At least one row is asked for, as calloc may return null for a size of 0 and that would be
    // taken for lack of memory.
    cgcod.block_consts = (uint32_t *)calloc((size_t)(nblocks ? nblocks : 1) * REG_COUNT, sizeof(uint32_t));
    if (!cgcod.block_consts)
        err_fatal_out_of_memory();
    cgcod.block_count = nblocks;

    SymbolTable &locals = sym_func_table;
    // alloc_mode 2 marks the final pass. A typical run makes a pass in mode 0, further passes in
    // mode 1 while cgreg_choose reports a change, and a last one in mode 2 whose code is kept.
    // Without optimising, the first pass is already the last.
    while (true) {
        pass_start();
        unsigned returns = 0;
        for (BasicBlock *b = first_block(); b; b = b->next) {
            // What the previous pass recorded must go: cg_gen_block asserts that const_valid is 0
            // on entry, and successors would otherwise trust stale registers.
            b->used_regs = b->param_regs = b->const_valid = b->cse_valid = 0;
            if (b->expr)
                cg_init_use_counts(b->expr);
            if (b->kind == BK_asm)
                cgcod.has_inline_asm = 1;
            if (b->kind == BK_ret || b->kind == BK_retexp)
                returns++;
        }
        cg_frame.has_inline_asm = cgcod.has_inline_asm;
        for (uint32_t i = 0; i < locals.count; i++) {
            Symbol *s = locals.items[i];
            s->flags &= ~0x40000u;
            if (s->sclass == sc_fastpar || s->sclass == sc_shadowreg) {
                rs.param_regs |= arrival_regs(s);
            }
        }
        // A separate loop, because one parameter may live in the register another arrives in.
        // Removing and adding in a single loop would let a later parameter put back a register
        // already taken out.
        for (uint32_t i = 0; i < locals.count; i++) {
            Symbol *s = locals.items[i];
            if ((s->sclass == sc_parameter || s->sclass == sc_fastpar || s->sclass == sc_shadowreg) &&
                s->location == kind_reg)
                rs.param_regs &= ~s->regsave;
        }

        if (optimising()) {
            if (!returns && !(func->type->ty & mTYnaked))
                func->flags |= 0x10;
            if (!cg_dfo)
                cgcod_assert(CGCOD_no_dfo);
            cgreg_reset_reg_vectors();
            for (unsigned i = 0; i < cg_dfo_count; i++) {
                BasicBlock *b = cg_dfo[i];
                cgcod.current_block = (int)i;
                // Registers kept for the whole function, and those holding common subexpressions
                // from the block before, count as used here even if the block's own code never
                // names them.
                b->used_regs = cgcod.keep_regs | rs.cse_valid;
                cg_gen_block(b);
                cgreg_note_regs_used(i, b->used_regs);
            }
        } else {
            cgcod.alloc_mode = 2;
            for (BasicBlock *b = first_block(); b; b = b->next)
                cg_gen_block(b);
        }
        rs.const_valid = 0;
        // A subexpression still needed after the last block would have no code left to use it.
        if (rs.cse_needed)
            cgcod_assert(CGCOD_cse_left);

        // With inline assembler the first pass is kept, whatever its mode, and no registers are
        // chosen afterwards.
        if (cgcod.alloc_mode == 2 || cgcod.has_inline_asm)
            break;
        cgcod.alloc_regs |= cod_frame_reg_free();
        Symbol *ret = cgcod.return_symbol;
        if (!(cgcod.alloc_regs & (1u << reg_bx))) {
            cgcod.alloc_regs |= 1u << reg_bx;
            // The result is ignored here: BX has just become available, so another pass is made
            // even if nothing else was chosen.
            cgreg_choose(ret);
            cgcod.alloc_mode = 1;
        } else {
            cgcod.alloc_mode = cgreg_choose(ret) ? 1 : 2;
        }
        for (BasicBlock *b = first_block(); b; b = b->next) {
            code_list_free(b->code);
            b->code = nullptr;
        }
    }

    cgreg_term();
    if (exception_tables())
        cg_assign_eh_states();
    // Copied before the prolog is made, since the frame layout reserves room for this many x87
    // temporaries.
    cg_layout.x87_temps = cg87.high_water;
    cg_layout_locals(1);
    cod5_place_prolog_epilog();
    // Drops unused slots from the end alone, as a slot's index decides its place in the frame.
    // With four slots of which 0 and 1 were reloaded, two remain; if slot 3 was reloaded, all four
    // stay. This must precede the prolog, which reserves a word for each slot left.
    while (cgcod.cse_slots_used && !(cg_frame.cse_spill[cgcod.cse_slots_used - 1].flags & CSE_reloaded))
        cgcod.cse_slots_used--;

    // The object writer learns where the function's source begins.
    if (cgcod.line_records && func->finfo)
        writer_hooks.obj.codegen_a(func->finfo->body_start.Sfilptr, func->finfo->body_start.Slinnum,
                                   out_segments[SEG_code].offset);

    if (first_block()->pred)
        cgcod_assert(CGCOD_first_block_preds);
    CodeItem *prolog = cg_gen_prolog();
    if (prolog)
        cod_peephole(prolog, nullptr);
    cgcod.prolog_size = cod_code_size(prolog);
    cg_eh_table_frame = cg_frame.depth;
    uint32_t start = out_segments[SEG_code].offset;
    cgcod.start_offset = start;
    if (settings.dbgexpr)
        cod_gen_ee_code();

    uint32_t offset = start;
    for (BasicBlock *b = first_block(); b; b = b->next) {
        if (b->kind == BK_ret && cgcod.line_records && b->pos.Slinnum && !(func->type->ty & mTYnaked))
            b->code = cgen_append_linnum(b->code, b->pos);
        // Epilogs are made after the prolog, because they have to undo the frame it set up.
        if (b->kind == BK_ret || b->kind == BK_retexp || (b->bflags & BF_epilog))
            cod_gen_epilog(b);
        cod_resolve_block_pseudo(b);
        cod_peephole(b->code, b);
        if (b->bflags & BF_prolog) {
            CodeItem *copy = prolog;
            // Cleared so that the prolog goes into one block only. It then belongs to that block's
            // code, and the free after the loop finds nothing to release twice.
            prolog = nullptr;
            b->code = codelist_join(copy, b->code);
            cgcod.prolog_end = offset + cgcod.prolog_size;
        }
        sched_block(b);
        // Measured after the peephole and scheduling steps, either of which may change the
        // instructions; the offsets of all later blocks build on this size.
        b->code_size = cod_code_size(b->code);
        offset = align_up(offset, b->align);
        b->code_offset = offset;
        offset += b->code_size;
    }
    code_list_free(prolog);

    bool repeat = cod_model16() || optimising();
    // Shortening one jump brings code closer together and may put another jump within short range,
    // so the 16-bit model and optimised builds repeat until a round saves nothing. Otherwise one
    // round is enough.
    while (true) {
        unsigned saved_total = 0;
        for (BasicBlock *b = first_block(); b; b = b->next) {
            if (b->bflags & BF_jmp_done)
                continue;
            unsigned saved = cod_shorten_jumps(b, 0);
            if (saved) {
                b->code_size -= saved;
                // Later blocks are moved at once, so their own jumps are judged by up-to-date
                // distances.
                place_blocks(b, b->code_offset);
                saved_total += saved;
            }
        }
        if (!repeat || !saved_total)
            break;
    }
    uint32_t end = 0;
    for (BasicBlock *b = first_block(); b; b = b->next)
        end = b->code_offset + b->code_size;

    // The switch tables follow the function's code when they go into the
    // code segment, else they start at the data segment's offset.
    int table_seg = code_seg_tables() ? SEG_code : SEG_data;
    uint32_t table_at = msc_align_for_type(table_seg == SEG_code ? end : out_segments[SEG_data].offset, 0);
    // Without the Win32 try-level slot the states are found through the
    // index of code positions: the entries made for a try block, and for a
    // block that leaves or enters a try block, get that block's offset.
    bool patch_index = exception_tables() && !(settings.flags2 & CFG2_win32);
    BasicBlock *previous_try = nullptr;
    for (BasicBlock *b = first_block(); b; b = b->next) {
        if (b->kind == BK_switch || b->kind == BK_switch9) {
            table_at = msc_align_for_type(table_at, 0);
            // The tables are written after all the code, but the code that refers to them is
            // emitted in this loop, so their places are worked out in advance. The output loop
            // below must keep the same block order.
            b->switch_offset = table_at;
            table_at += b->switch_size;
        }
        cod_jump_displacements(b->code);
        if (b->align) {
            // At offset 35 with alignment 16 the fill is 13, up to 48. The outer remainder turns a
            // full 16 into 0 when the offset is already aligned.
            unsigned fill = (b->align - out_segments[SEG_code].offset % b->align) % b->align;
            if (fill)
                cod_emit_nops(fill);
        }
        // Displacements were computed from the planned offsets, so a difference here would mean
        // jumps to wrong places.
        if (b->code_offset != out_segments[SEG_code].offset)
            cgcod_assert(CGCOD_block_offset);
        if (patch_index && (b->kind == BK_try || b->try_context != previous_try))
            eh_patch_index(b, b->code_offset - start);
        previous_try = b->try_context;
        cod_emit_code(b->code);
    }
    if (out_segments[SEG_code].offset != end)
        cgcod_assert(CGCOD_function_end);
    // Covers the blocks alone; switch tables put into the code segment come after `end` and aren't
    // counted.
    func->code_size = end - start;
    for (BasicBlock *b = first_block(); b; b = b->next) {
        if (b->kind == BK_switch9)
            cod_out_jump_table(b);
        else if (b->kind == BK_switch)
            cod_out_case_table(b);
    }
    func->offset = start;
    func->segment = SEG_code;
    if ((cgcod.eh_usage & 0x1C) && code_seg_tables())
        cgcod_assert(CGCOD_eh_tables_code);

    bool returns = false;
    for (BasicBlock *b = first_block(); b; b = b->next) {
        if (b->kind == BK_ret || b->kind == BK_retexp) {
            // Relative to the function's start, and overwritten by each returning block so that
            // the last one stands. A block ending at 120 with a 5-byte epilog in a function
            // starting at 20 gives 95.
            cgcod.epilog_offset = b->code_offset + b->code_size - cg_layout.epilog_size - start;
            returns = true;
        }
        code_list_free(b->code);
        b->code = nullptr;
    }
    // And where its last epilog begins, with the position of its end.
    if (returns && cgcod.line_records && !(func->type->ty & mTYnaked) && func->finfo)
        writer_hooks.obj.codegen_a(func->finfo->body_end.Sfilptr, func->finfo->body_end.Slinnum,
                                   start + cgcod.epilog_offset);
    // The exception tables: with C++ exception handling the function's
    // table and the stub that hands it to the run-time frame handler, with
    // __try the scope table, else with the option the table alone (when
    // the function has one).
    if (cgcod.eh_usage & 0x1C) {
        if (Symbol *table = eh_gen_table())
            seh_gen_framehandler(table);
    } else if (cgcod.eh_usage & 0x1) {
        seh_scope_table();
    } else if (exception_tables()) {
        eh_gen_table();
    }

    // The OR belongs to the second choice only: an interrupt function reports just bit 5, which is
    // BP.
    func->regsave = cgcod.func_type == ty_interrupt_func ? 0x20 : cgcod.unsaved_preserved | cg_default_regsave;
    for (unsigned i = 0; i < cg_frame.cse_slots; i++)
        code_list_free(cg_frame.cse_spill[i].reform);
    // The saved instructions of each slot go first, then the table. The null pointer and zero
    // count leave no stale slots for the next function.
    free(cg_frame.cse_spill);
    cg_frame.cse_spill = nullptr;
    cg_frame.cse_slots = 0;
    free(cgcod.block_consts);
    cgcod.block_consts = nullptr;
    cgcod.block_count = 0;
    cg87_function_end();
}

// Merges the predecessors' register state, gives register variables their place for this block,
// has cod_gen_block_exit generate the code, and stores the resulting state in the block.
void cg_gen_block(BasicBlock *b)
{
    if (b->const_valid)
        cgcod_assert(CGCOD_block_consts);
    uint32_t unsaved_before = cgcod.unsaved_preserved;
    // The constants every predecessor leaves in a register hold on entry;
    // a predecessor not yet generated in this pass leaves none.
    rs.const_valid = 0;
    bool first = true;
    // A constant survives if every predecessor leaves the same value in the same register. If one
    // leaves 1 in register 0 and 2 in register 1, and another leaves 1 and 3, only register 0
    // stays valid. A block without predecessors keeps rs.param_regs as set by the caller, which
    // for the entry block means the arrival registers.
    for (ListCell *c = b->pred; c; c = c->next) {
        BasicBlock *p = (BasicBlock *)c->data;
        const uint32_t *pv = block_consts_of(p);
        if (first) {
            rs.const_valid = pv ? p->const_valid : 0;
            for (unsigned r = 0; pv && r < REG_COUNT; r++)
                rs.const_value[r] = pv[r];
            rs.param_regs = p->param_regs;
            first = false;
        } else {
            rs.param_regs &= p->param_regs;
            rs.const_valid &= pv ? p->const_valid : 0;
            for (unsigned r = 0; pv && r < REG_COUNT; r++)
                if (pv[r] != rs.const_value[r])
                    rs.const_valid &= ~(1u << r);
        }
    }
    rs.cse_needed &= rs.cse_valid;
    rs.regvar_regs = 0;
    rs.regparam_regs = 0;
    rs.index_regs_plenty = 1;

    // Register variables: where each symbol lives on entry to the block,
    // and the loads and stores of those held in registers over part of
    // their range.
    std::vector<unsigned char> locations;
    unsigned changed = 0;
    CodeItem *entry = nullptr;
    if (optimising()) {
        SymbolTable &locals = sym_func_table;
        locations.resize(locals.count);
        CodeItem *stores = nullptr, *loads = nullptr;
        for (uint32_t i = 0; i < locals.count; i++) {
            Symbol *s = locals.items[i];
            locations[i] = s->location;
            bool live = in_vector(cgreg_live(s), b);
            bool reg_param = s->sclass == sc_fastpar || s->sclass == sc_shadowreg;
            if (reg_param && live) {
                uint32_t arrival = arrival_regs(s);
                // Both registers of a two-register parameter must still hold it; if one has been
                // overwritten the other isn't counted as used.
                if ((arrival & rs.param_regs) == arrival)
                    rs.used_regs |= arrival;
            }
            if (s->location == kind_reg && live) {
                rs.regvar_regs |= s->regsave;
                if (reg_param)
                    rs.regparam_regs |= s->regsave;
            } else if ((s->flags & SFL_partial_reg) && live) {
                cgreg_block_edge_code(b, s, &stores, &loads);
                // One past the last symbol whose location may be altered, so the restore loop at
                // the end needn't go through the rest.
                changed = i + 1;
                if (in_vector(s->cg_inreg, b)) {
                    // For this block alone the symbol is treated as living in its register; its
                    // old location is put back once the block is generated.
                    s->location = kind_reg;
                    rs.regvar_regs |= s->regsave;
                    if (reg_param)
                        rs.regparam_regs |= s->regsave;
                    // The symbol now owns the register, so a subexpression, constant or incoming
                    // parameter held there no longer counts.
                    rs.cse_valid &= ~s->regsave;
                    rs.const_valid &= ~s->regsave;
                    rs.param_regs &= ~s->regsave;
                }
            }
        }
        CodeItem *spills = nullptr;
        if (rs.cse_needed & ~rs.cse_valid)
            spills = cg_spill_cses(rs.cse_needed & ~rs.cse_valid);
        // The order matters: the loads overwrite registers that may still hold needed
        // subexpressions, so the spills have to come before them.
        entry = codelist_join3(stores, spills, loads);
        cgcod.unsaved_preserved &= ~rs.regvar_regs;
        rs.used_regs |= rs.regvar_regs;
        // True when at least two of BX, SI and DI are free of register variables: with SI taken
        // two remain, with SI and DI taken only one.
        rs.index_regs_plenty = cg_bit_count(~rs.regvar_regs & ((1u << reg_bx) | (1u << reg_si) | (1u << reg_di))) >= 2;
    }

    int params_used = cgcod.params_used;
    // Cleared so that the block's own use of parameters can be seen while it is generated; the
    // earlier result is merged back afterwards.
    cgcod.params_used = 0;
    if (rs.cse_needed & ~rs.cse_valid)
        cgcod_assert(CGCOD_cse_needed);
    cod_gen_block_exit(b, &entry, locations.data(), changed, 0, unsaved_before);
    for (unsigned i = 0; i < changed; i++)
        sym_func_table.items[i]->location = locations[i];
    cgcod.params_used |= params_used;
    b->used_regs |= rs.used_regs;
    b->param_regs = rs.param_regs;
    uint32_t *own = block_consts_of(b);
    // Without a row in the table the values can't be kept, so no register is reported as holding a
    // constant.
    b->const_valid = own ? rs.const_valid : 0;
    for (unsigned r = 0; own && r < REG_COUNT; r++)
        own[r] = rs.const_value[r];
    b->cse_valid = rs.cse_valid;
}
