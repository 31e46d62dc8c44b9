// The global register allocator: between the optimising passes over a
// function it picks one more local variable and the register(s) it lives
// in, over the blocks where that pays off.
#pragma once
#include <cstddef>
#include <cstdint>

#include "include/bitvec.h"
#include "include/symbol.h"

struct BasicBlock;
struct ExprNode;

// The blocks of the current function in depth-first order; a block's
// depth-first index is its position here.
extern BasicBlock **cg_dfo;
extern unsigned cg_dfo_count;

enum : unsigned { CGREG_REGS = 29, CGREG_NO_REG = 29 };

struct CgregState {
    int32_t *weights;                // [block * nsyms + symbol]: weighted uses
    unsigned nsyms;                  // local symbols of the function
    unsigned nblocks;
    BitVector reg_use[CGREG_REGS];   // per register: the blocks whose code wrote it
    unsigned return_blocks;
};
extern CgregState cgreg;
// Frees what a function left in the record (a run that ended inside one)
// and puts the record back at its start.
void cgreg_reset();

// Internal errors of this module, by fixed number.
enum : int {
    CGREG_weight_table = 1,    // the weight table cannot be allocated, or its size overflows
    CGREG_live_length = 2,     // a live-range vector of another length than the block count
    CGREG_benefit = 3,         // a benefit above the symbol's uses
    CGREG_storage_class = 4,   // a symbol in a register that has no memory home of its class
    CGREG_second_reg = 5,      // a second register above DI
};
[[noreturn]] void cgreg_assert(int number);

// Where the allocator keeps its values in the symbol: the live range in
// cg_defs, the use weight in cg_word3, the first and second register in
// the low two bytes of cg_word4, the register mask in regsave.
inline BitVector &cgreg_live(Symbol *s) { return s->cg_defs; }
inline int32_t cgreg_weight(const Symbol *s) { return (int32_t)s->cg_word3; }
inline unsigned cgreg_reg(const Symbol *s) { return s->cg_word4 & 0xFF; }
inline unsigned cgreg_reg2(const Symbol *s) { return (s->cg_word4 >> 8) & 0xFF; }

// Symbol flags of the allocator.
enum : uint32_t {
    SFL_no_return = 0x10,        // the function symbol: does not return
    SFL_reg_candidate = 0x100,
    SFL_bytewise = 0x8000,       // accessed bytewise: only byte registers qualify
    SFL_partial_reg = 0x80000,   // in its register over part of its range: edge code needed
    SFL_reg_overwritten = 0x2000000,
};

// The byte size of the weight table, false when it does not fit a size_t.
bool cgreg_weight_table_bytes(size_t nblocks, size_t nsyms, size_t *bytes);

void cgreg_init();
void cgreg_term();
void cgreg_reset_reg_vectors();
void cgreg_note_regs_used(unsigned block, uint32_t mask);
void cgreg_count_uses(unsigned block, ExprNode *e, int weight);
int cgreg_benefit(Symbol *s, unsigned reg, Symbol *retsym);
void cgreg_assign(Symbol *s, unsigned reg2, unsigned reg);
bool cgreg_choose(Symbol *retsym);
bool cgreg_mixed_preds(BasicBlock *b, Symbol *s);
// The loads and stores of a partly assigned register variable at the entry
// of a block, and at the exit of a block whose first successor's
// predecessors disagree about holding it.
struct CodeItem;
void cgreg_block_edge_code(BasicBlock *b, Symbol *s, CodeItem **stores, CodeItem **loads);
void cgreg_block_edge_code2(BasicBlock *b, Symbol *s, CodeItem **stores, CodeItem **loads);
// The register variables located in registers of the mask lose them: they
// are back in memory in the next pass, which is asked for.
void cgreg_regvars_clobbered(uint32_t mask);

// The candidate registers of a register variable of the type, ended by
// CGREG_NO_REG; the second list for values of two registers.
enum : int {
    COD3_regvar_word = 70,   // module cod3: a word size not 2, 4 or 8
    COD3_regvar_pair = 72,   // a value wider than one word without a second register
};
void cod_regvar_candidates(uint32_t type_word, const uint8_t **first, const uint8_t **second);
void cod_regvar_limits(unsigned *first, unsigned *second);
// Loads a register variable from its memory home (load) or stores it back.
CodeItem *cod_gen_regvar_move(Symbol *s, bool load);
