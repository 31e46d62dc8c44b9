// Register state of the code generator: which registers hold which common
// subexpressions and constants, the allocation of registers for values,
// the spill table of common subexpressions, and the dispatch of an
// expression to the generator of its operator.
#include <cstdlib>

#include "codegen/cg87.h"
#include "codegen/cgcod.h"
#include "codegen/cod1.h"
#include "codegen/cod3.h"
#include "codegen/cgreg.h"
#include "foundation/err.h"
#include "foundation/util.h"
#include "iasm/cgen.h"
#include "include/el.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/type.h"

namespace {

// Generates code for expression trees while tracking what the registers hold, so that a value
// needed again comes from a register or a frame slot. cg_gen_expr produces a shared node's value
// on its first use and records its registers; later uses go to cg_load_cse. Before registers are
// overwritten, cg_regs_clobbered or cg_alloc_regs returns the code that stores endangered values,
// and that code must run ahead of the overwriting instruction. The routines share rs, cgcod and
// the spill table in cg_frame. cg_init_use_counts has to run over a tree beforehand, because the
// pending counts tell first, later and last uses apart.
RegState &rs = cg_reg_state;

uint32_t expr_ty(const ExprNode *e) { return e->eflags; }
unsigned expr_size(const ExprNode *e) { return (unsigned)ty_size_table[tybasic(e->eflags)]; }
// The count holds the uses beyond the first: a value used three times has count 2, and one used
// once has count 0 and is not tracked in registers.
bool is_cse(const ExprNode *e) { return e->count != 0; }

// The registers a register variable of the symbol lives in and its number.
uint32_t sym_regmask(const Symbol *s) { return s->regsave; }
unsigned sym_regnum(const Symbol *s) { return s->cg_word4 & 0xFF; }

uint32_t high_word_regs() { return cg_high_word_regs; }
uint32_t low_word_regs() { return 0xC9; }                           // AX BX SI DI

}  // namespace

unsigned cg_lowest_reg(uint32_t mask)
{
    // Counting the trailing zeros of 0 is undefined, so an empty mask has to stop here.
    if (!mask)
        cgcod_assert(CGCOD_empty_mask);
    return (unsigned)__builtin_ctz(mask);
}

unsigned cg_bit_count(uint32_t mask)
{
    return (unsigned)__builtin_popcount(mask);
}

// Only adds bits, so the reg field of modrm and REX_R must be clear beforehand. Register 10 gives
// 10 & 7 = 2, so modrm gains 0x10, and bit 3 of the number goes to REX_R.
CodeItem *cg_set_modrm_reg(CodeItem *c, unsigned reg)
{
    c->modrm |= (uint8_t)((reg & 7) << 3);
    if (reg & 8)
        c->rex |= REX_R;
    return c;
}

// Records a write but leaves the CSE and constant records alone; regs_clobbered deals with those.
// The bits that remain in unsaved_preserved are how cg_gen_expr_keep learns which registers a
// piece of code did not touch.
void cg_note_regs_written(uint32_t mask)
{
    cgcod.unsaved_preserved &= ~mask;
    rs.param_regs &= ~mask;
    rs.used_regs |= mask;
    // A write to one parameter register gives up the record for all of them, not just for the one
    // written.
    if (mask & rs.regparam_regs)
        rs.param_regs = 0;
}

static CodeItem *regs_clobbered(uint32_t mask, bool keep_consts)
{
    // The needed values are picked out before the state changes. Clearing cse_valid leaves
    // cse_value alone, which is why cg_spill_cses can still look up what each register held.
    uint32_t needed = mask & rs.cse_needed;
    cg_note_regs_written(mask);
    rs.cse_valid &= ~mask;
    // Dropping these bits is the signal by which cg_gen_expr_keep finds the registers it has to
    // save and restore.
    cgcod.keep_regs &= ~mask;
    if (!keep_consts)
        rs.const_valid &= ~mask;
    return needed ? cg_spill_cses(needed) : nullptr;
}

CodeItem *cg_regs_clobbered(uint32_t mask) { return regs_clobbered(mask, false); }
CodeItem *cg_regs_clobbered_keep_consts(uint32_t mask) { return regs_clobbered(mask, true); }

// The spill table: 64 entries at first, then twice as many plus 32.
static void spill_table_reserve(unsigned slot)
{
    CgFrame &f = cg_frame;
    if (slot < f.cse_slots)
        return;
    // Capacities run 64, 160, 352 and so on, until the slot index fits.
    unsigned cap = f.cse_slots ? f.cse_slots * 2 + 32 : 64;
    while (cap <= slot)
        cap = cap * 2 + 32;
    auto *t = (CseSpillEntry *)realloc(f.cse_spill, cap * sizeof(CseSpillEntry));
    if (!t)
        err_fatal_out_of_memory();
    // realloc leaves the added entries undefined, and cg_spill_cses reads the flags and frees the
    // reform list of an entry before filling it, so they must start out empty.
    for (unsigned i = f.cse_slots; i < cap; i++)
        t[i] = CseSpillEntry{};
    f.cse_spill = t;
    f.cse_slots = cap;
}

// Returns the code that stores the needed values of the masked registers in frame slots. The mask
// must lie within cse_needed. Afterwards these registers are no longer needed, but cse_valid is
// unchanged, so a register that is not overwritten can go on serving its value. Registers whose
// value already has a slot are dropped from the mask first, then each remaining one gets a new
// slot.
CodeItem *cg_spill_cses(uint32_t mask)
{
    if (mask & ~rs.cse_needed)
        cgcod_assert(CGCOD_spill_mask);
    rs.cse_needed &= ~mask;
    CgFrame &f = cg_frame;
    int ws = cod_word_size();
    for (unsigned r = 0; r <= reg_es; r++) {
        if (!(mask & (1u << r)))
            continue;
        ExprNode *e = rs.cse_value[r];
        unsigned size = expr_size(e);
        for (unsigned i = 0; i < cgcod.cse_slots_used; i++) {
            CseSpillEntry &se = f.cse_spill[i];
            if (se.expr != e)
                continue;
            // A one-word value matches any slot of its expression, a two-word value only a slot
            // for the same half, a wider one only the slot of the very same register. With the DX
            // half of a DX:AX value already stored, se.regs is 4; for AX the test compares true
            // with 0, so AX still gets a slot of its own.
            bool same = false;
            if ((int)size <= ws)
                same = true;
            else if ((int)size <= 2 * ws)
                same = ((se.regs & high_word_regs()) != 0) == ((high_word_regs() >> r) & 1);
            else
                same = se.regs == (1u << r);
            if (same) {
                mask &= ~(1u << r);
                break;
            }
        }
    }
    CodeItem *list = nullptr;
    for (unsigned r = 0; r <= reg_es; r++) {
        if (!(mask & (1u << r)))
            continue;
        unsigned slot = cgcod.cse_slots_used;
        spill_table_reserve(slot);
        cgcod.cse_slots_used = slot + 1;
        // The entry is looked up after the reserve call, since growth can move the table.
        CseSpillEntry &se = f.cse_spill[slot];
        se.expr = rs.cse_value[r];
        se.regs = 1u << r;
        // Refilling an entry keeps only the note that its slot was reloaded; a left-over reform
        // list is freed before the pointer is cleared.
        se.flags = (uint8_t)(se.flags & CSE_reloaded);
        code_list_free(se.reform);
        se.reform = nullptr;
        // A value addressed directly through a register variable is formed
        // again from it instead of being stored.
        CodeItem t{};
        if (cod_try_reg_ea(&t, se.expr)) {
            se.reform = cgen_append_copy(nullptr, &t);
            se.flags |= CSE_reformed;
            continue;
        }
        list = codelist_join(list, cod_gen_store_cse_slot(r, (int32_t)slot));
    }
    return list;
}

// Handing over the whole of cse_needed leaves each needed value in a slot or formable again, so
// the registers can then be lost without further stores.
CodeItem *cg_save_live_cses(int also_x87)
{
    CodeItem *list = cg_spill_cses(rs.cse_needed);
    if (also_x87)
        list = codelist_join(list, x87_spill_all());
    return list;
}

// Records e as the content of the masked registers and tells whether any was recorded. It does
// nothing for a value without later uses, so callers run it before cg_elem_used: with count 1 the
// first use still sees pending 1 here, but would see 0 after the decrement.
bool cg_note_value_in_regs(ExprNode *e, uint32_t mask, bool is_operator)
{
    if (!is_cse(e) || e->pending == 0)
        return false;
    bool leaf = op_is_leaf(e->op);
    // Outside the 16-bit model, leaves are tracked only in allocation mode 2; otherwise each use
    // loads the leaf afresh.
    if (leaf && cgcod.alloc_mode != 2 && !cod_model16())
        return false;
    mask &= cod_alloc_regs | mask_es | mask_bp;
    bool any = false;
    for (unsigned r = 0; r <= reg_es; r++) {
        if (!(mask & (1u << r)))
            continue;
        // A leaf must not displace a value that is still needed: the leaf can be loaded again,
        // while the other would be lost without having been stored.
        if (leaf && (rs.cse_needed & (1u << r)) && rs.cse_value[r] != e)
            continue;
        rs.cse_valid |= 1u << r;
        // Only operator results become needed, which obliges regs_clobbered to spill them before
        // the register is lost.
        if (is_operator)
            rs.cse_needed |= 1u << r;
        rs.cse_value[r] = e;
        any = true;
    }
    return any;
}

// Judges whether e belongs in a register. A shared operator result qualifies at once. A shared
// leaf qualifies on its first use only if enough registers are left, and later only if a register
// still holds it, or both halves for a two-word value.
bool cg_cse_keep_in_reg(ExprNode *e)
{
    if (e->op == op_relconst && settings.target_env == 0x4000)
        return true;
    if (!is_cse(e))
        return false;
    if (!op_is_leaf(e->op))
        return true;
    int ws = cod_word_size();
    unsigned size = expr_size(e);
    if (e->pending == e->count) {
        if (cod_model16() || (int)size > ws)
            return false;
        // With a pool of 0xCF, six registers, and register variables in 0xC8, three remain in 0x07
        // and the answer is yes; one more register variable in the pool makes it no.
        uint32_t pool = size == 1 ? cod_byte_regs : cgcod.alloc_regs;
        return cg_bit_count(pool & ~rs.regvar_regs) >= 3;
    }
    uint32_t held = 0;
    for (unsigned r = 0; r <= reg_es; r++)
        if ((rs.cse_valid & (1u << r)) && rs.cse_value[r] == e)
            held |= 1u << r;
    if ((int)size <= ws)
        return held != 0;
    if ((int)size <= 2 * ws)
        return (held & high_word_regs()) && (held & (low_word_regs() | mask_bp));
    return true;
}

// Counts one use of e as done. The last use is the one that finds pending at 0: a count of 2 gives
// 2, 1, 0 over three uses. Only then are the registers and slots of the value released.
void cg_elem_used(ExprNode *e)
{
    uint8_t before = e->pending--;
    if (before != 0 || !is_cse(e))
        return;
    for (unsigned r = 0; r < REG_COUNT; r++) {
        if ((rs.cse_valid & (1u << r)) && rs.cse_value[r] == e) {
            rs.cse_valid &= ~(1u << r);
            rs.cse_needed &= ~(1u << r);
        }
    }
    // Entries are emptied, not removed, so the numbers of the other slots stay the same.
    for (unsigned i = 0; i < cgcod.cse_slots_used; i++)
        if (cg_frame.cse_spill[i].expr == e) {
            cg_frame.cse_spill[i].expr = nullptr;
            code_list_free(cg_frame.cse_spill[i].reform);
            cg_frame.cse_spill[i].reform = nullptr;
        }
}

// Must run before code is generated for the tree, since a shared node's first use is recognised by
// pending being equal to count. A shared node may be reached more than once, which only writes the
// same number again. Right operands recurse while left ones loop, so long left chains cost no
// stack.
void cg_init_use_counts(ExprNode *e)
{
    while (e) {
        e->pending = e->count;
        if (op_is_binary(e->op)) {
            cg_init_use_counts(e->right);
            e = e->left;
        } else if (op_is_unary(e->op)) {
            e = e->left;
        } else {
            return;
        }
    }
}

// The mask and register number are written only when the answer is true, so callers test the
// result before reading them.
bool cg_is_reg_variable(ExprNode *e, uint32_t *mask, unsigned *reg)
{
    if (e->op != op_var && e->op != op_relconst)
        return false;
    Symbol *s = e->sym;
    if (s->location == kind_reg) {
        if (sym_regmask(s) & ~rs.regvar_regs)
            cgcod_assert(CGCOD_regvar_mask);
        *mask = sym_regmask(s);
        *reg = sym_regnum(s);
        if (s->sclass == sc_parameter)
            cgcod.params_used = 1;
        return true;
    }
    if (s->location == kind_pseudo_reg) {
        // Numbers 4 to 7 are refused, as is a register outside cod_alloc_regs, so at most
        // registers 0 to 3 pass here.
        unsigned n = s->pseudo_reg & 7;
        uint32_t m = 1u << n;
        if ((m & cod_alloc_regs) && !(n >= 4 && n <= 7)) {
            *mask = m;
            *reg = n;
            return true;
        }
    }
    return false;
}

namespace {

// The registers an attempt may take from the wanted mask `w`: those free of
// kept values, CSEs and incoming parameters, else the nearest to that.
uint32_t alloc_candidates(uint32_t w)
{
    // Each later line gives up one more protection: incoming parameters first, then values held
    // but not needed, then needed CSEs, and last the kept registers. If AX and CX are wanted, CX
    // holds a CSE and AX a parameter, the first line finds nothing and the second gives AX.
    uint32_t c = w & ~(cgcod.keep_regs | rs.cse_valid | rs.param_regs);
    if (!c) c = w & ~(cgcod.keep_regs | rs.cse_valid);
    if (!c) c = w & ~(cgcod.keep_regs | rs.cse_needed);
    if (!c) c = w & ~cgcod.keep_regs;
    if (!c) c = w;
    return c;
}

// One register from the candidates `c`.
unsigned alloc_one(uint32_t c)
{
    // Each narrowing in this function is applied only if something remains, so a non-empty mask
    // reaches cg_lowest_reg.
    if ((c & mask_bp) && (c & ~mask_bp))
        c &= ~mask_bp;
    // While index registers are scarce they are left alone if others remain: candidates AX, CX and
    // DX, mask 0x07, shrink to 0x06, and CX is returned.
    const uint32_t index_users = 0xC9;   // AX BX SI DI
    if (!rs.index_regs_plenty && (c & ~index_users))
        c &= ~index_users;
    if (cgcod.alloc_mode == 2 && !cod_model16()) {
        // Rotate: the most recent choices, then the callee-saved registers
        // not yet written, are left while others remain.
        for (int h = 0; h < 4; h++)
            if (c & ~cgcod.history[h])
                c &= ~cgcod.history[h];
        if (c & ~cgcod.unsaved_preserved)
            c &= ~cgcod.unsaved_preserved;
    }
    return cg_lowest_reg(c);
}

// A pair for a two-word value within the attempt's wanted mask `*w`: the
// high word in CX, DX or ES, the low word in AX, BX, SI or DI. Each repeat
// of the selection narrows the mask to the half still missing, so it ends
// after at most three rounds. Returns false when the attempt must start
// again with `*w` reset (64 bits only).
bool alloc_pair(uint32_t *w, uint32_t caller, unsigned *high_out, unsigned *low_out)
{
    // With 0xCF free, DX is preferred for the high word and AX is the lowest of the low set,
    // giving DX:AX. If only AX is free it becomes the low word first; the selection then shrinks
    // to the high set, where alloc_candidates falls back to registers in use.
    const uint32_t high_set = cg_high_word_regs, low_set = 0xC9;
    unsigned high = no_reg, low = no_reg;
    uint32_t sel = *w;
    for (int round = 0;; round++) {
        if (!sel || round > 3)
            cgcod_assert(CGCOD_alloc_empty);
        uint32_t c = alloc_candidates(sel);
        // BP can serve as neither half, so it leaves both the selection and the wanted mask before
        // the next round.
        if (c & mask_bp) {
            sel &= ~mask_bp;
            *w &= ~mask_bp;
            continue;
        }
        uint32_t hc = c & high_set;
        if (hc) {
            if (high == no_reg)
                high = (hc & (1u << reg_dx)) ? reg_dx : cg_lowest_reg(hc);
            uint32_t lc = c & low_set;
            if (lc && low == no_reg)
                low = cg_lowest_reg(lc);
            if (low == no_reg) {
                sel = sel & low_set;
                continue;
            }
            break;
        }
        // With 64-bit words the candidates may all lie outside both halves. The wanted mask is
        // then rebuilt from what the caller asked for, limited to registers that can be a half.
        if (cod_word_size() == 8 && !(c & low_set)) {
            *w = caller & 0x10000CF;
            if (!*w)
                cgcod_assert(CGCOD_alloc_empty);
            return false;
        }
        uint32_t lc = c & 0xE9;
        if (!lc)
            cgcod_assert(CGCOD_alloc_empty);
        if (low == no_reg)
            low = cg_lowest_reg(lc);
        if (high == no_reg) {
            sel = sel & high_set;
            continue;
        }
        break;
    }
    *high_out = high;
    *low_out = low;
    return true;
}

bool is_double(uint32_t type)
{
    unsigned code = tybasic(type);
    return code == 18 || code == 19;
}

}  // namespace

// Chooses registers for a value of the given type and returns the code that saves what they held,
// which must run before they are written. For a pair *reg is the high register, except that a pair
// with ES reports the low one.
CodeItem *cg_alloc_regs(uint32_t *wanted, unsigned *reg, uint32_t type)
{
    int ws = cod_word_size();
    unsigned size = (unsigned)ty_size_table[tybasic(type)];
    uint32_t w = *wanted & (cgcod.alloc_regs | mask_xmm | mask_es);
    const uint32_t caller = w;
    bool one = (int)size <= ws || (w & mask_xmm);

    // A mask made up only of register variables is taken as it stands: nothing is chosen, and it
    // must be exactly one register, or contain both halves for a two-word value.
    if (w && (w & ~rs.regvar_regs) == 0) {
        if (one) {
            unsigned r = cg_lowest_reg(w);
            if (w != (1u << r))
                cgcod_assert(CGCOD_alloc_regvar);
            *reg = r;
        } else if ((int)size <= 2 * ws) {
            uint32_t hi = w & cg_high_word_regs;
            if (!hi || !(w & 0xC9))
                cgcod_assert(CGCOD_alloc_regvar);
            *reg = cg_lowest_reg(hi);
        } else {
            cgcod_assert(CGCOD_alloc_wide);
        }
        return cg_regs_clobbered(*wanted);
    }

    uint32_t chosen = 0;
    unsigned out = 0;
    // A choice that hits a register variable is struck from the mask and the selection runs again;
    // only a wide value wanted in exactly DX:AX, mask 5, may take such registers. The attempt
    // limit ends a search that does not settle.
    for (int attempt = 0;; attempt++) {
        if (attempt >= 19)
            cgcod_assert(CGCOD_alloc_settle);
        if (!w)
            cgcod_assert(CGCOD_alloc_empty);
        if (one) {
            out = alloc_one(alloc_candidates(w));
            chosen = 1u << out;
        } else if ((int)size <= 2 * ws) {
            unsigned high, low;
            if (!alloc_pair(&w, caller, &high, &low))
                continue;
            chosen = (1u << high) | (1u << low);
            out = high == reg_es ? low : high;
        } else {
            // Only a 16-bit double is wider, in AX, BX, CX and DX.
            if (!cod_model16() || !is_double(type) || *wanted != cod_quad_regs)
                cgcod_assert(CGCOD_alloc_wide);
            chosen = cod_quad_regs;
            out = 0;
        }
        if (!(chosen & rs.regvar_regs) || (!one && *wanted == 5))
            break;
        w &= ~chosen;
    }
    *wanted = chosen;
    *reg = out;
    // The four latest choices are remembered, newest first, for alloc_one to rotate around.
    for (int h = 3; h > 0; h--)
        cgcod.history[h] = cgcod.history[h - 1];
    cgcod.history[0] = chosen;
    return cg_regs_clobbered(chosen);
}

// Outside allocation mode 2 nothing is reported free. A register with a known constant also counts
// as occupied.
uint32_t cg_free_regs()
{
    if (cgcod.alloc_mode != 2)
        return 0;
    return cgcod.alloc_regs & ~(rs.regvar_regs | rs.regparam_regs | rs.cse_valid | rs.const_valid | rs.param_regs |
                                cgcod.unsaved_preserved);
}

// Joins the register knowledge of two code paths: only what holds on both survives, while a
// register used on either counts as used. The last step brings cse_needed back inside cse_valid,
// which cg_gen_expr checks on entry.
void cg_merge_reg_state(const RegState *saved)
{
    for (unsigned r = 0; r < REG_COUNT; r++) {
        if (rs.cse_value[r] != saved->cse_value[r])
            rs.cse_valid &= ~(1u << r);
        if (rs.const_value[r] != saved->const_value[r])
            rs.const_valid &= ~(1u << r);
    }
    rs.used_regs |= saved->used_regs;
    rs.cse_valid &= saved->cse_valid;
    rs.const_valid &= saved->const_valid;
    rs.param_regs &= saved->param_regs;
    rs.cse_needed &= rs.cse_valid;
}

// The leaf generators: the symbol-address generator for a symbol address,
// else the leaf loader.
static CodeItem *gen_leaf_afresh(ExprNode *e, uint32_t *wanted)
{
    return e->op == op_relconst ? cod_gen_symbol_address(e, wanted) : cod_gen_load_leaf(e, wanted);
}

// Reloads a part of a value from the newest slot whose register lies in the mask half. The clobber
// comes before the register is marked valid, because it would clear the mark again.
CodeItem *cg_reload_cse_half(ExprNode *e, unsigned reg, uint32_t half)
{
    CgFrame &f = cg_frame;
    int slot = -1;
    for (int i = (int)cgcod.cse_slots_used - 1; i >= 0; i--)
        if (f.cse_spill[i].expr == e && (f.cse_spill[i].regs & half)) {
            slot = i;
            break;
        }
    if (slot < 0)
        cgcod_assert(CGCOD_cse_reload);
    f.cse_spill[slot].flags |= CSE_reloaded;
    CodeItem *list = cg_regs_clobbered(1u << reg);
    rs.cse_valid |= 1u << reg;
    rs.cse_value[reg] = e;
    return cod_gen_load_cse_slot(list, reg, slot);
}

// Serves a later use of a shared value: from a register that holds it, else from its slot, else,
// for a leaf only, by generating it again. An operator's value found nowhere is an internal error,
// since only its first use computes it.
CodeItem *cg_load_cse(ExprNode *e, uint32_t *wanted)
{
    if (e->count < e->pending)
        cgcod_assert(CGCOD_cse_reload);
    // Nobody wants the value, but the use still has to be counted, or its registers and slots
    // would not be released.
    if (*wanted == 0) {
        cg_elem_used(e);
        return nullptr;
    }
    int ws = cod_word_size();
    unsigned size = expr_size(e);
    uint32_t in_regs = 0;
    for (unsigned r = 0; r <= reg_es; r++)
        if ((rs.cse_valid & (1u << r)) && rs.cse_value[r] == e)
            in_regs |= 1u << r;
    CodeItem *list = nullptr;
    uint32_t held = 0;
    // The registers of the slots that hold e, beside those holding it now.
    uint32_t in_slots = 0;
    for (unsigned i = 0; i < cgcod.cse_slots_used; i++)
        if (cg_frame.cse_spill[i].expr == e)
            in_slots |= cg_frame.cse_spill[i].regs;
    // Without this, a word both stored and still in its register would be reloaded for nothing.
    in_slots &= ~in_regs;
    if ((int)size > 2 * ws) {
        // A double of the 16-bit model in AX, BX, CX and DX: each word that
        // lies in a slot is reloaded into its own register.
        unsigned code = tybasic(expr_ty(e));
        if (!cod_model16() || (code != ty_double && code != ty_double_alias))
            cgcod_assert(CGCOD_cse_reload);
        if (((in_regs | in_slots) & cod_quad_regs) == cod_quad_regs) {
            for (unsigned r : {reg_ax, reg_bx, reg_cx, reg_dx})
                if (in_slots & (1u << r))
                    list = codelist_join(list, cg_reload_cse_half(e, r, 1u << r));
            held = cod_quad_regs;
        } else if (!op_is_leaf(e->op)) {
            cgcod_assert(CGCOD_cse_reload);
        }
    } else if ((int)size > ws) {
        // Each half from a register that holds it, else reloaded from its
        // slot into a register of its set.
        uint32_t have = in_regs | in_slots;
        uint32_t high_set = 0x1000006, low_set = 0xE9;
        if ((have & high_set) && (have & low_set)) {
            // Prefers a register that is wanted and holds the half, then any that holds it, then a
            // wanted one to reload into, then the default set. The two sets have no register in
            // common, so allocating for one half cannot take the register of the other.
            auto half = [&](uint32_t set, uint32_t alloc_default) {
                uint32_t pick = *wanted & in_regs & set;
                if (!pick)
                    pick = in_regs & set;
                if (pick)
                    return 1u << cg_lowest_reg(pick);
                uint32_t m = *wanted & set & cgcod.alloc_regs;
                if (!m)
                    m = alloc_default & cgcod.alloc_regs;
                unsigned r;
                list = codelist_join(list, cg_alloc_regs(&m, &r, ty_int));
                list = codelist_join(list, cg_reload_cse_half(e, r, set));
                return 1u << r;
            };
            held = half(high_set, 0x1000006) | half(low_set, 0xC9);
        } else if (!op_is_leaf(e->op)) {
            cgcod_assert(CGCOD_cse_reload);
        }
    }
    if ((int)size <= ws) {
        uint32_t pick = *wanted & in_regs;
        if (!pick)
            pick = in_regs;
        // A leaf found in a register variable's register is used from there only if the caller
        // wants nothing but such registers; otherwise it is loaded afresh further down.
        if (pick && (!op_is_leaf(e->op) || !(pick & rs.regvar_regs) || (*wanted & ~rs.regvar_regs) == 0)) {
            held = 1u << cg_lowest_reg(pick);
        } else if (!op_is_leaf(e->op)) {
            CgFrame &f = cg_frame;
            int slot = -1;
            for (int i = (int)cgcod.cse_slots_used - 1; i >= 0; i--)
                if (f.cse_spill[i].expr == e) {
                    slot = i;
                    break;
                }
            if (slot < 0)
                cgcod_assert(CGCOD_cse_reload);
            CseSpillEntry &se = f.cse_spill[slot];
            if (*wanted == mask_flags && !(se.flags & CSE_reformed)) {
                // Only the flags: the slot is compared with 0 where it lies.
                se.flags |= CSE_reloaded;
                list = cod_gen_imm_to_frame_cmp(list, size, slot);
                cg_elem_used(e);
                return list;
            }
            // A caller that wants none of the allocatable registers, such as one asking only for
            // the flags of a reformed value, still has the value brought into one.
            uint32_t m = *wanted & cgcod.alloc_regs ? *wanted : cgcod.alloc_regs;
            if (size == 1 && !(m & cod_byte_regs))
                m = cod_byte_regs;
            unsigned r;
            list = cg_alloc_regs(&m, &r, expr_ty(e));
            if ((se.flags & CSE_reformed) && se.reform) {
                // Formed again through the register variable.
                CodeItem t = *se.reform;
                t.next = nullptr;
                // The copied instruction still carries its earlier register field, and
                // cg_set_modrm_reg only adds bits, so the field is cleared first. Working on a
                // copy keeps the stored instruction for the next reload.
                t.modrm &= (uint8_t)~0x38;
                t.rex &= (uint8_t)~REX_R;
                cg_set_modrm_reg(&t, r);
                list = cgen_append_copy(list, &t);
            } else {
                se.flags |= CSE_reloaded;
                list = cod_gen_load_cse_slot(list, r, slot);
            }
            rs.cse_valid |= 1u << r;
            rs.cse_value[r] = e;
            held = m;
        }
    }
    // Only leaves get here with nothing held; the registers they are loaded into are noted for the
    // next use.
    if (!held) {
        list = gen_leaf_afresh(e, wanted);
        cg_note_value_in_regs(e, *wanted, false);
        cg_elem_used(e);
        return list;
    }
    list = codelist_join(list, cod_move_result(e, held, wanted));
    cg_elem_used(e);
    return list;
}

// *wanted works both ways: it names the acceptable places, and after the generator has run it
// names the registers that cg_note_value_in_regs records as holding the value.
CodeItem *cg_gen_expr(ExprNode *e, uint32_t *wanted, int const_ok)
{
    if (!e)
        cgcod_assert(CGCOD_null_expr);
    // A needed value must still be valid in its register; a bit set only in cse_needed means the
    // register was given up without a spill.
    if (rs.cse_needed & ~rs.cse_valid)
        cgcod_assert(CGCOD_cse_needed);
    uint32_t regset = cod_alloc_regs | mask_xmm | mask_es | mask_bp;
    // Without const_ok, the registers of variables are struck out as long as any other register is
    // wanted, so the result is not left in a variable's own register.
    if (!const_ok && (*wanted & regset & ~rs.regvar_regs))
        *wanted &= ~rs.regvar_regs;
    // Pending still equal to count marks the first use, which computes the value; the uses after
    // it take the stored result.
    if (is_cse(e) && e->count != e->pending)
        return cg_load_cse(e, wanted);

    CodeItem *list;
    bool operands = !op_is_leaf(e->op);
    switch (e->op) {
    case op_relconst:
        list = cod_gen_symbol_address(e, wanted);
        break;
    case op_var:
    case op_const: {
        uint32_t vm;
        unsigned vr;
        // A variable that lives within the wanted registers stays where it is. If the expression
        // is one word of a two-word variable, only the low word remains: a variable in DX:AX, mask
        // 5, leaves 5 & 0xC9 = 1, which is AX.
        if (e->op == op_var && const_ok && cg_is_reg_variable(e, &vm, &vr) && (vm & ~*wanted) == 0) {
            *wanted = vm | mask_flags;
            int ws = cod_word_size();
            if ((int)expr_size(e) <= ws && ty_size_table[tybasic(e->sym->type->ty)] == 2 * ws)
                *wanted = (vm & 0xC9) | mask_flags;
        }
        // Registers are asked for although this use ignores the value: a volatile leaf has to be
        // read, and one with at least three further uses is loaded for their benefit.
        if (*wanted == 0 && (e->count >= 3 || (expr_ty(e) & mTYvolatile))) {
            switch (tybasic(expr_ty(e))) {
            case ty_bool: case ty_char: case ty_schar: case ty_uchar:
                *wanted = cod_byte_regs;
                break;
            case ty_short: case ty_ushort: case ty_int: case ty_uint: case ty_long: case ty_ulong:
            case ty_llong: case ty_ullong: case 33: case 34: case 35: case 60: case 61:
                *wanted = cod_alloc_regs;
                break;
            case ty_near_ptr: case 30: case 31:
                *wanted = 0xC8;
                break;
            default:
                break;
            }
        }
        list = cod_gen_load_leaf(e, wanted);
        break;
    }
    default:
        if (is_cse(e) && !(*wanted & (cod_alloc_regs | mask_es | mask_bp | mask_stack))) {
            // The value is kept in registers for its later uses; flags the
            // caller asked for are still wanted besides.
            unsigned code = tybasic(expr_ty(e));
            *wanted = (*wanted & mask_flags) | (ty_size_table[code] == 1 ? cod_byte_regs
                                                : (code == 18 || code == 19) ? cod_quad_regs
                                                                             : cod_alloc_regs);
        }
        if (e->op >= OP_COUNT)
            cgcod_assert(CGCOD_op_code);
        list = OperatorCodeTable[e->op](e, wanted);
        break;
    }
    cg_note_value_in_regs(e, *wanted, operands);
    cg_elem_used(e);
    return list;
}

// Generates e so that the registers in keep come out with the values they had. The generator runs
// first, keep_regs then shows which of them were lost, and only after that are the saves built
// that go in front and the restores that go behind.
CodeItem *cg_gen_expr_keep(ExprNode *e, uint32_t *wanted, uint32_t keep, int const_ok)
{
    uint32_t vm;
    unsigned vr;
    if (const_ok && e->op == op_var && e->offset == 0 && cg_is_reg_variable(e, &vm, &vr) && (vm & ~*wanted) == 0) {
        uint32_t m = vm;
        if ((int)expr_size(e) <= cod_word_size() && ty_size_table[tybasic(e->sym->type->ty)] > cod_word_size())
            m &= 0xFF00C9;
        CodeItem *list = cod_move_result(e, m, wanted);
        cg_note_value_in_regs(e, m, false);
        cg_elem_used(e);
        return list;
    }
    // Bits 30 and 31 of a keep mask are flags of the addressing code; only
    // register numbers index the register state.
    keep &= (1u << REG_COUNT) - 1;
    // Registers an outer caller already protects are remembered, so that leaving this call does
    // not end their protection.
    uint32_t kept_before = cgcod.keep_regs & keep;
    cgcod.keep_regs |= keep;
    uint32_t old_const = rs.const_valid, old_cse = rs.cse_valid;
    uint32_t old_unsaved = cgcod.unsaved_preserved;
    int32_t old_pushed = cgcod.pushed_bytes;
    // The record starts with the registers of variables left out and all others in; each noted
    // write removes bits, so what remains afterwards was not touched by this code.
    cgcod.unsaved_preserved = (cod_alloc_regs | mask_xmm | mask_es | mask_bp) & ~rs.regvar_regs;
    int old_called = cgcod.called_function;
    cgcod.called_function = 0;

    CodeItem *code = cg_gen_expr(e, wanted, const_ok);
    uint32_t lost = keep & ~cgcod.keep_regs;
    // Arguments still on the stack lie on top of the registers pushed by the saves. They have to
    // come off first, or the restores would pop them instead.
    if (lost && cgcod.pushed_bytes != old_pushed) {
        cgcod.stack_clean++;
        code = cod_gen_pop_args(code, cgcod.pushed_bytes - old_pushed, *wanted);
        cgcod.stack_clean--;
    }
    // What the code left untouched.
    uint32_t untouched = cgcod.unsaved_preserved;
    // A register the code did not write cannot have come to hold a new CSE, so a bit here means
    // the two records contradict each other.
    if (rs.cse_valid & ~old_cse & untouched)
        cgcod_assert(CGCOD_keep_cse_untouched);
    if (lost & rs.regvar_regs)
        cgreg_regvars_clobbered(lost & rs.regvar_regs);
    CodeItem *saves = nullptr, *restores = nullptr, *clobber = nullptr;
    int32_t pushed = 0;
    if (lost && !(settings.flags4 & CMD4_opt_space) && settings.target_cpu < 4) {
        // Before the 486 a register move is cheaper than PUSH and POP: each
        // lost register goes to one the code did not touch and comes back.
        uint32_t candidates = untouched & cgcod.alloc_regs &
                              ~(cgcod.keep_regs | old_cse | rs.cse_valid | old_const |
                                (cg_default_regsave & old_unsaved));
        uint32_t by_push = 0;
        for (unsigned r = 0; r < 32; r++) {
            if (!(lost & (1u << r)))
                continue;
            if (!candidates) {
                by_push |= 1u << r;
                continue;
            }
            if (!(candidates & 0xFF))
                cgcod_assert(CGCOD_keep_move);
            // If CX was lost and the candidates are BX and SI, mask 0x48, BX takes the value of CX
            // before the code and gives it back after it, leaving SI for the next lost register.
            unsigned t = cg_lowest_reg(candidates & 0xFF);
            saves = cod_gen_reg_move(saves, t, r);
            restores = cod_gen_reg_move(restores, r, t);
            // The borrowed register counts as written, so that an outer call does not take it for
            // untouched.
            cg_note_regs_written(1u << t);
            candidates &= ~(1u << t);
        }
        if (by_push)
            pushed = cod_gen_push_pop_regs(by_push, &saves, &restores);
    } else if (lost) {
        pushed = cod_gen_push_pop_regs(lost, &saves, &restores);
    }
    // The restores overwrite whatever the code left in the lost registers, so needed values there
    // are stored first. That is why this list stands between the code and the restores.
    for (unsigned r = 0; r < 32; r++)
        if (lost & (1u << r))
            clobber = codelist_join(clobber, cg_regs_clobbered(1u << r));
    if (pushed) {
        // For 16-byte alignment, 4 pushed bytes need 12 more, 20 also need 12, and 32 need none.
        // The filler is added after the pushes and comes off before the pops, and only if the code
        // called a function.
        int32_t pad = cod_stack_align == 16 ? (16 - pushed % 16) % 16 : (8 - pushed % 8) % 8;
        if (cgcod.called_function && !cod_model16() && pad && cod_stack_align == 16) {
            saves = cod_gen_sp_adjust(saves, pad);
            saves = cgen_append_special_value(saves, pad);
            CodeItem *up = cod_gen_sp_adjust(nullptr, -pad);
            up = cgen_append_special_value(up, -pad);
            restores = codelist_join(up, restores);
        }
        saves = cgen_append_special_value(saves, pushed);
        restores = cgen_append_special_value(restores, -pushed);
    }
    cgcod.called_function |= old_called;
    cgcod.keep_regs = (cgcod.keep_regs & ~keep) | kept_before;
    // A register is untouched for the outer code only if it was so before this call and stayed so
    // during it.
    cgcod.unsaved_preserved &= old_unsaved;
    return codelist_join4(saves, code, clobber, restores);
}

// Generates the left operands of nested commas for their effects only and leaves *ref at the first
// operand that is not a comma: for (a, (b, c)) code is made for a and b, and *ref becomes c.
// Arguments left on the stack by these operands are removed together at the end.
CodeItem *cg_gen_comma_prefix(ExprNode **ref)
{
    int32_t pushed = cgcod.pushed_bytes;
    int32_t clean = cgcod.stack_clean;
    cgcod.stack_clean = 0;
    CodeItem *list = nullptr;
    ExprNode *e = *ref;
    while (e->op == op_comma) {
        uint32_t none = 0;
        list = codelist_join(list, cg_gen_expr(e->left, &none, 1));
        // The comma node itself is not passed to cg_gen_expr, so its use is counted here.
        cg_elem_used(e);
        e = e->right;
    }
    *ref = e;
    if (cgcod.stack_clean)
        cgcod_assert(CGCOD_cse_needed);
    cgcod.stack_clean = clean;
    if (cgcod.pushed_bytes != pushed)
        list = cod_gen_pop_args(list, cgcod.pushed_bytes - pushed, 0);
    return list;
}
