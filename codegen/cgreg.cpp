// The global register allocator. Uses of each candidate are counted per
// block with the block's loop weight; for each register the blocks whose
// code wrote it are kept; the benefit of a (variable, register) pair is the
// weight of the uses in the blocks where the variable can stay in the
// register, less the loads and stores where control passes between blocks
// that hold it there and blocks that do not.
#include "codegen/cgreg.h"

#include <cstdlib>
#include <vector>

#include "codegen/cgcod.h"
#include "codegen/cod3.h"
#include "codegen/cod3_prolog.h"
#include "foundation/tk.h"
#include "foundation/util.h"
#include "iasm/cgen.h"
#include "include/block.h"
#include "include/code.h"
#include "include/el.h"
#include "include/list.h"
#include "include/settings.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "repr/symbol.h"
#include "repr/type.h"

// Gives local variables registers one pass at a time, with cgreg holding the tables shared by the
// passes. cgreg_init sizes them from the depth-first block order, counts the uses and drops unfit
// candidates. cgreg_choose tries the remaining candidates through cgreg_benefit and commits one
// winner per call through cgreg_assign, which marks the winner's blocks as taken in the register's
// vector. The edge-code functions then add the moves that the benefit charged for, and
// cgreg_regvars_clobbered flags variables that the next cgreg_choose sends back to memory.
// cgreg_init must come first, and cgreg_term releases the tables.
CgregState cgreg = {};

void cgreg_reset()
{
    for (BitVector &v : cgreg.reg_use)
        bitvec_free(v);
    free(cgreg.weights);
    cgreg = CgregState{};
}

void cgreg_assert(int number)
{
    fatal_internal_error("cgreg", number);
}

namespace {

bool optimising() { return settings.flags4 & (CMD4_opt_fa | CMD4_opt_space); }

SymbolTable *locals()
{
    Symbol *f = sym_current_function;
    return f && f->finfo ? &f->finfo->locals : nullptr;
}

void set_weight(Symbol *s, int32_t w) { s->cg_word3 = (uint32_t)w; }
// Packs both register numbers into the low 16 bits of the word, the main one in the low byte and
// the second in the next, and keeps the upper half. Registers 3 and 6 give 0x0603.
void set_regs(Symbol *s, unsigned reg, unsigned reg2) { s->cg_word4 = (s->cg_word4 & ~0xFFFFu) | reg | (reg2 << 8); }

bool is_param(const Symbol *s)
{
    return s->sclass == sc_parameter || s->sclass == 11 || s->sclass == sc_shadowreg;
}

// Only the register numbers of a mask index the per-register vectors.
uint32_t reg_numbers(uint32_t mask)
{
    return mask & ((1u << CGREG_REGS) - 1);
}

// Allocates the vector on first use with cgreg.nblocks bits, so the block count has to be set
// before. A register nobody has asked for keeps a null entry, which cgreg_benefit reads as written
// in no block.
BitVector reg_vector(unsigned reg)
{
    BitVector &v = cgreg.reg_use[reg];
    if (!v)
        v = bitvec_alloc(cgreg.nblocks);
    return v;
}

// A block's bit; blocks outside the depth-first order (unreachable ones)
// have none.
bool test(BitVector v, unsigned i) { return v && i < bitvec_bits(v) && bitvec_test(v, i); }

bool meets(BitVector a, BitVector b) { return a && b && !bitvec_disjoint(a, b); }

// A symbol leaves its register for its memory home by storage class.
void to_memory(Symbol *s)
{
    switch (s->sclass) {
    case 1:
    case 5: s->location = kind_auto; break;
    case 6: s->location = kind_pseudo_reg; break;
    case 9:
    case 12: s->location = kind_param; break;
    case 11: s->location = kind_regvar_frame; break;
    case 36: s->location = kind_bp_rel; break;
    case 41: s->location = kind_stack_rel; break;
    default: cgreg_assert(CGREG_storage_class);
    }
}

bool floating(unsigned t) { return t >= ty_float && t <= ty_cldouble; }

bool is_return_reg(unsigned reg)
{
    unsigned a, b;
    cod_regvar_limits(&a, &b);
    return reg == a || reg == b;
}

}  // namespace

// Both multiplications are checked, so a huge function reports failure and cannot get a table that
// is too short. 3 blocks and 5 symbols need 15 cells, or 60 bytes; no blocks or no symbols is a
// valid size of 0.
bool cgreg_weight_table_bytes(size_t nblocks, size_t nsyms, size_t *bytes)
{
    size_t cells;
    if (__builtin_mul_overflow(nblocks, nsyms, &cells) || __builtin_mul_overflow(cells, sizeof(int32_t), bytes))
        return false;
    return true;
}

// Does nothing unless an optimizing flag is set. The old weight table and register vectors are
// overwritten without being freed, so cgreg_term or cgreg_reset has to run between two calls.
void cgreg_init()
{
    if (!optimising())
        return;
    SymbolTable *table = locals();
    cgreg.nsyms = table ? table->count : 0;
    cgreg.nblocks = cg_dfo_count;
    size_t bytes;
    if (!cgreg_weight_table_bytes(cgreg.nblocks, cgreg.nsyms, &bytes))
        cgreg_assert(CGREG_weight_table);
    // At least one byte is requested, so a null result can only mean that memory ran out. The zero
    // fill matters because cgreg_count_uses adds into the cells.
    cgreg.weights = (int32_t *)calloc(bytes ? bytes : 1, 1);
    if (!cgreg.weights)
        cgreg_assert(CGREG_weight_table);
    cgreg.return_blocks = 0;
    for (unsigned i = 0; i < cgreg.nblocks; i++)
        if (cg_dfo[i]->kind == BK_ret || cg_dfo[i]->kind == BK_retexp)
            cgreg.return_blocks++;
    // Counting comes before the filter below, which needs each symbol's total weight, and while
    // the candidate flags it tests are still as they came in.
    for (unsigned i = 0; i < cgreg.nblocks; i++)
        if (cg_dfo[i]->expr)
            cgreg_count_uses(i, cg_dfo[i]->expr, cg_dfo[i]->weight);
    for (BitVector &v : cgreg.reg_use)
        v = nullptr;
    for (unsigned i = 0; i < cgreg.nsyms; i++) {
        Symbol *s = table->items[i];
        BitVector &live = cgreg_live(s);
        if (live)
            live = bitvec_resize(cgreg.nblocks, live);
        if ((s->flags & SFL_reg_candidate) && live) {
            unsigned t = s->type ? s->type->ty & 0xFF : 0;
            uint32_t size = s->type ? typenode_size(s->type) : 0;
            bool vector = ty_attr_table[t] & TYA_vector;
            // A vector lives only in an XMM register, which needs the SSE
            // setting.
            bool keep = size != 0 && !(cod_model16() && size > 2) && (vector ? settings.sse != 0 : !floating(t));
            // A parameter whose weighted uses total 2 or less, such as two uses in a block of
            // weight 1, stays in memory unless it is a vector.
            if (keep && is_param(s) && cgreg_weight(s) <= 2 && !vector)
                keep = false;
            if (keep) {
                // The flag makes cgreg_choose skip registers that are not in cod_byte_regs.
                if (size == 1)
                    s->flags |= SFL_bytewise;
                if (!s->cg_inreg)
                    s->cg_inreg = bitvec_alloc(cgreg.nblocks);
                // cgreg_benefit tests the bits of all cgreg.nblocks blocks without a bounds check,
                // so a vector of another length must not get past this point.
                if (bitvec_bits(live) != cgreg.nblocks)
                    cgreg_assert(CGREG_live_length);
                continue;
            }
        }
        // Reached by symbols that were no candidate, have no live vector or failed a test above;
        // with the flag cleared, cgreg_choose passes over them.
        s->flags &= ~SFL_reg_candidate;
    }
}

void cgreg_term()
{
    SymbolTable *table = locals();
    for (unsigned i = 0; table && i < table->count; i++) {
        Symbol *s = table->items[i];
        bitvec_free(s->cg_defs);
        // The pointers are cleared as well as freed because cgreg_init allocates cg_inreg only
        // where it is null.
        s->cg_defs = nullptr;
        bitvec_free(s->cg_inreg);
        s->cg_inreg = nullptr;
    }
    for (BitVector &v : cgreg.reg_use) {
        bitvec_free(v);
        v = nullptr;
    }
    free(cgreg.weights);
    cgreg.weights = nullptr;
}

void cgreg_reset_reg_vectors()
{
    for (unsigned r = 0; r < CGREG_REGS; r++)
        bitvec_clear(reg_vector(r));
}

void cgreg_note_regs_used(unsigned block, uint32_t mask)
{
    mask = reg_numbers(mask);
    for (unsigned r = 0; mask; r++, mask >>= 1)
        if (mask & 1)
            bitvec_set(reg_vector(r), block);
}

// Follows the left operands in the loop and recurses only into right ones. Each candidate variable
// reached adds the weight to its own total and to the cell of its block: with 5 symbols, symbol 3
// in block 2 uses cell 13.
void cgreg_count_uses(unsigned block, ExprNode *e, int weight)
{
    for (; e; e = e->left) {
        // A shared node carries a count and is reached once for each reference. The first visit
        // marks it pending and counts in full; later visits go on with weight 0, so one evaluation
        // is not counted several times.
        if (e->count) {
            if (e->pending)
                weight = 0;
            else
                e->pending = 1;
        }
        unsigned op = e->op;
        if (op_is_binary(op)) {
            cgreg_count_uses(block, e->right, weight);
            // A variable updated in place is both read and written, so it weighs more: 1 becomes
            // 2, and 100 becomes 110. The right operand has already been counted, so the extra
            // goes to the variable alone.
            if ((op == op_postinc || op == op_postdec || (op >= op_addass && op <= op_ashrass)) &&
                e->left->op == op_var)
                weight += weight < 10 ? 1 : 10;
        } else if (!op_is_unary(op)) {
            if (op == op_var) {
                Symbol *s = e->sym;
                if (s->table_index >= 0 && (unsigned)s->table_index < cgreg.nsyms &&
                    (s->flags & SFL_reg_candidate)) {
                    set_weight(s, cgreg_weight(s) + weight);
                    cgreg.weights[(size_t)block * cgreg.nsyms + (unsigned)s->table_index] += weight;
                }
            }
            return;
        }
    }
}

// Leaves in s->cg_inreg the blocks where s could stay in reg, and returns what that saves. Each
// call overwrites the set of the call before, so a caller that wants to keep one has to copy it.
int cgreg_benefit(Symbol *s, unsigned reg, Symbol *retsym)
{
    BitVector live = cgreg_live(s), inreg = s->cg_inreg;
    BitVector regv = cgreg.reg_use[reg];
    if (regv)
        bitvec_and_not(regv, live, inreg);   // live less the blocks that write reg
    else
        bitvec_copy(live, inreg);
    unsigned idx = (unsigned)s->table_index;
    int benefit, bonus;
restart:
    benefit = 0;
    bonus = 0;
    // The first variable to take a preserved register pays for one save and for a restore in each
    // return block: with two return blocks the benefit starts at -3. cgreg_assign clears the bit,
    // so later users of the register pay nothing.
    if ((cg_default_regsave & cgcod.unsaved_preserved) & (1u << reg))
        benefit = -(1 + (int)cgreg.return_blocks);
    for (unsigned i = 0; i < cgreg.nblocks; i++) {
        if (!bitvec_test(live, i))
            continue;
        BasicBlock *b = cg_dfo[i];
        if (b->kind == BK_catch || (b->kind >= 15 && b->kind <= 18)) {
            s->flags &= ~SFL_reg_candidate;
            return -1;
        }
        bool held = bitvec_test(inreg, i);
        if (held) {
            benefit += cgreg.weights[(size_t)i * cgreg.nsyms + idx];
            if (s == retsym && is_return_reg(reg) && b->kind == BK_retexp) {
                benefit++;
                bonus++;
            }
            // A variable that already has a register for its whole live range may move only to one
            // that is free in all of that range.
            if (s->location == kind_reg && meets(regv, live))
                return -1;
        }
        // The live predecessors: all agreeing with one another but not
        // with b cost a load or store at b's start.
        int edge = 0;
        bool any = false, some_in = false, some_out = false;
        for (ListCell *p = b->pred; p; p = p->next) {
            BasicBlock *pb = (BasicBlock *)p->data;
            if (!test(live, (unsigned)pb->dfo_index))
                continue;
            any = true;
            (test(inreg, (unsigned)pb->dfo_index) ? some_in : some_out) = true;
        }
        // A variable held in a block of weight 10 while its live predecessors all have it in
        // memory costs 10 for the load. A block without live predecessors costs nothing here.
        if (any && !(some_in && some_out)) {
            if (some_in != held)
                edge = b->weight;
        } else if (any) {
            // Mixed: a goto predecessor takes the edge code at its end;
            // any other disagreeing predecessor narrows the register range.
            for (ListCell *p = b->pred; p; p = p->next) {
                BasicBlock *pb = (BasicBlock *)p->data;
                unsigned pi = (unsigned)pb->dfo_index;
                if (!test(live, pi) || test(inreg, pi) == held)
                    continue;
                if (pb->kind == BK_goto) {
                    edge += pb->weight;
                    continue;
                }
                // Either this block or the predecessor, whichever holds the variable, gives up the
                // register. That can change the cost of blocks already summed, so the sum starts
                // again; each restart clears one set bit, so the restarts end.
                bitvec_reset(inreg, held ? i : pi);
                goto restart;
            }
        }
        // The edge code is a cost.
        benefit -= edge;
    }
    // Each held block adds its weight once and edges only subtract, so the result cannot exceed
    // the symbol's total weight plus the return bonus.
    if (benefit > cgreg_weight(s) + bonus)
        cgreg_assert(CGREG_benefit);
    return benefit;
}

void cgreg_assign(Symbol *s, unsigned reg2, unsigned reg)
{
    BitVector live = cgreg_live(s);
    BitVector v1 = reg_vector(reg);
    BitVector v2 = reg2 != CGREG_NO_REG ? reg_vector(reg2) : nullptr;
    // With no live block written by either register, the variable lives wholly in registers.
    // Otherwise it keeps its memory home and is held only in the blocks of cg_inreg, with edge
    // code moving it between the two.
    if (bitvec_disjoint(v1, live) && (!v2 || bitvec_disjoint(v2, live))) {
        s->location = kind_reg;
        bitvec_copy(live, s->cg_inreg);
    } else {
        s->flags |= SFL_partial_reg;
        if (s->location == kind_reg)
            to_memory(s);
    }
    s->regsave = 1u << reg;
    cgcod.unsaved_preserved &= ~(1u << reg);
    if (v2)
        bitvec_and_not_into(v2, s->cg_inreg);
    // Marking the held blocks as written keeps later variables out of them, while the register
    // stays open to others in its remaining blocks.
    bitvec_or_into(s->cg_inreg, v1);
    set_regs(s, reg, CGREG_NO_REG);
    if (v2) {
        if (reg2 > 7)
            cgreg_assert(CGREG_second_reg);
        set_regs(s, reg, reg2);
        s->regsave |= 1u << reg2;
        cgcod.unsaved_preserved &= ~(1u << reg2);
        bitvec_or_into(s->cg_inreg, v2);
    }
}

// Returns true when anything changed, either a new assignment or a variable sent back to memory,
// and false once no candidate has a positive benefit.
bool cgreg_choose(Symbol *retsym)
{
    SymbolTable *table = locals();
    bool again = false;
    for (unsigned i = 0; table && i < table->count; i++) {
        Symbol *s = table->items[i];
        if (!(s->flags & SFL_reg_overwritten))
            continue;
        // Losing the candidate flag is what keeps an overwritten variable from being picked again
        // in this or a later pass.
        s->flags &= ~(SFL_reg_overwritten | SFL_partial_reg | SFL_reg_candidate);
        if (s->location == kind_reg)
            to_memory(s);
        again = true;
    }
    Symbol *best = nullptr;
    int best_benefit = 0;
    unsigned best_reg = CGREG_NO_REG, best_reg2 = CGREG_NO_REG;
    std::vector<uint32_t> best_inreg;
    for (unsigned i = 0; table && i < table->count; i++) {
        Symbol *s = table->items[i];
        if (!(s->flags & SFL_reg_candidate) || (s->flags & SFL_partial_reg))
            continue;
        // A variable already in a register is left alone, except the returned symbol when it sits
        // outside the return registers; it may still move into one.
        if (s->location == kind_reg && !(s == retsym && !is_return_reg(cgreg_reg(s))))
            continue;
        const uint8_t *first = nullptr, *second = nullptr;
        cod_regvar_candidates(s->type ? s->type->ty : 0, &first, &second);
        bool pair = s->type && second && (int)typenode_size(s->type) == 2 * cod_word_size();
        int own_best = 0;
        for (const uint8_t *r = first; *r != CGREG_NO_REG; r++) {
            unsigned reg = *r;
            if (s == retsym && !is_return_reg(reg))
                continue;
            if (reg == 5 && !(cod_alloc_regs & (1u << 5)))
                continue;
            if ((s->flags & SFL_bytewise) && !(cod_byte_regs & (1u << reg)))
                continue;
            int benefit = cgreg_benefit(s, reg, retsym);
            if (benefit <= own_best)
                continue;
            unsigned reg2 = CGREG_NO_REG;
            if (pair) {
                // The second half needs a different register that is written in none of the blocks
                // chosen for the first. Without one, this first register is given up.
                for (const uint8_t *q = second; *q != CGREG_NO_REG; q++)
                    if (*q != reg && !meets(cgreg.reg_use[*q], s->cg_inreg)) {
                        reg2 = *q;
                        break;
                    }
                if (reg2 == CGREG_NO_REG)
                    continue;
            }
            own_best = benefit;
            if (benefit > best_benefit) {
                best = s;
                best_benefit = benefit;
                best_reg = reg;
                best_reg2 = reg2;
                uint32_t words = bitvec_words(s->cg_inreg);
                // The set is copied because trials of further registers for the same symbol
                // overwrite cg_inreg; it is put back before cgreg_assign reads it.
                best_inreg.assign(s->cg_inreg, s->cg_inreg + words);
            }
        }
    }
    if (best) {
        std::copy(best_inreg.begin(), best_inreg.end(), best->cg_inreg);
        cgreg_assign(best, best_reg2, best_reg);
        return true;
    }
    return again;
}

bool cgreg_mixed_preds(BasicBlock *b, Symbol *s)
{
    bool in = false, out = false;
    for (ListCell *p = b->pred; p; p = p->next) {
        unsigned pi = (unsigned)((BasicBlock *)p->data)->dfo_index;
        if (!test(cgreg_live(s), pi))
            continue;
        (test(s->cg_inreg, pi) ? in : out) = true;
        if (in && out)
            return true;
    }
    return false;
}

namespace {

bool live_in(Symbol *s, BasicBlock *b)
{
    BitVector live = cgreg_live(s);
    return live && b->dfo_index >= 0 && (unsigned)b->dfo_index < bitvec_bits(live) &&
           bitvec_test(live, (unsigned)b->dfo_index);
}

bool held_in(Symbol *s, BasicBlock *b)
{
    BitVector v = s->cg_inreg;
    return v && b->dfo_index >= 0 && (unsigned)b->dfo_index < bitvec_bits(v) && bitvec_test(v, (unsigned)b->dfo_index);
}

}  // namespace

// Adds at most one move for the start of b. Unless the predecessors are mixed, the live ones all
// agree, so the first that differs from b settles the direction: a load if b holds the variable, a
// store if not.
void cgreg_block_edge_code(BasicBlock *b, Symbol *s, CodeItem **stores, CodeItem **loads)
{
    bool held = held_in(s, b);
    Symbol *f = sym_current_function;
    BasicBlock *first = f && f->finfo ? f->finfo->first_block : nullptr;
    // A partly held parameter is loaded at function entry whatever the predecessors say, since no
    // block before the first could have loaded it.
    if (held && (s->flags & SFL_partial_reg) && is_param(s) && b == first) {
        *loads = codelist_join(*loads, cod_gen_regvar_move(s, true));
        return;
    }
    if (cgreg_mixed_preds(b, s))
        return;   // the predecessors' exits carry the edge code
    for (ListCell *p = b->pred; p; p = p->next) {
        BasicBlock *pb = (BasicBlock *)p->data;
        if (!live_in(s, pb) || held_in(s, pb) == held)
            continue;
        if (held)
            *loads = codelist_join(*loads, cod_gen_regvar_move(s, true));
        else
            *stores = codelist_join(*stores, cod_gen_regvar_move(s, false));
        return;
    }
}

// The counterpart for the end of b, used when the successor has mixed predecessors and a move at
// its start would be wrong for some of them. cgreg_benefit lets only goto blocks disagree with
// such a successor, so looking at the first successor is enough to decide.
void cgreg_block_edge_code2(BasicBlock *b, Symbol *s, CodeItem **stores, CodeItem **loads)
{
    if (!b->succ || !cgreg_mixed_preds((BasicBlock *)b->succ->data, s))
        return;
    bool held = held_in(s, b);
    for (ListCell *c = b->succ; c; c = c->next) {
        BasicBlock *sb = (BasicBlock *)c->data;
        if (!live_in(s, sb) || held_in(s, sb) == held)
            continue;
        if (held)
            *stores = codelist_join(*stores, cod_gen_regvar_move(s, false));
        else
            *loads = codelist_join(*loads, cod_gen_regvar_move(s, true));
        return;
    }
}

void cgreg_regvars_clobbered(uint32_t mask)
{
    // Another pass is asked for only when a variable is hit: the next pass
    // has it in memory, so the passes end.
    SymbolTable *table = locals();
    for (unsigned i = 0; table && i < table->count; i++) {
        Symbol *s = table->items[i];
        // Only variables that live wholly in a register are checked, and regsave covers both
        // halves of a pair, so a hit on either one counts.
        if (s->location == kind_reg && (s->regsave & mask)) {
            s->flags |= SFL_reg_overwritten;
            if (cgcod.alloc_mode == 2)
                cgcod.alloc_mode = 1;
        }
    }
}
