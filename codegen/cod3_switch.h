// Switch statements: the choice between a jump table and a compare chain
// or tree, their code, and the jump table written into its segment.
#pragma once
#include <cstdint>

struct BasicBlock;
struct CodeItem;

// One case of a switch, as the compare chain sorts them.
struct CaseEntry {
    int64_t value;
    BasicBlock *target;
};
static_assert(sizeof(CaseEntry) == 16);

// Internal errors of the switch code (module cod3), by fixed number.
enum : int {
    COD3_switch_epilog = 40,       // a switch block that ends with an epilog
    COD3_switch_table_offset = 41, // the aligned segment offset is not the block's table offset
    COD3_switch_range = 42,        // a jump table whose smallest case exceeds its largest
    COD3_switch_regs = 44,         // the switch value is in no register
    COD3_case_table_segment = 45,  // case tables in a code segment that is not segment 1
    COD3_case_table_offset = 46,   // a part of the case table at another offset than computed
};

// Order of case entries: by value, the high word signed first, then the
// low word unsigned. A qsort comparator over CaseEntry.
int cod_case_order(const void *a, const void *b);

// Compares the switch value, in `low` (and `high` for a two-register
// value) with one case value of `size` bytes. `scratch` serves 64-bit
// values that do not fit a 32-bit immediate.
CodeItem *cod_gen_case_compare(unsigned scratch, unsigned high, unsigned low, unsigned size, int64_t value);

// The compare chain over `n` sorted cases, or, with more than three cases
// when optimising for speed, the compare tree, whose upper-half jumps take
// the switch's signedness. With `jump_default` the chain ends with a jump
// to the default block.
CodeItem *cod_gen_case_chain(int jump_default, BasicBlock *deflt, unsigned scratch, unsigned high, unsigned low,
                             unsigned size, unsigned n, CaseEntry *cases, bool is_signed);

// The code of a switch block: the value's computation and the dispatch;
// stored in the block and returned.
CodeItem *cod_gen_switch(BasicBlock *b);

// The dispatch of a switch block whose value (`size` bytes, signed or not)
// stands in the registers of `value_regs`, appended to `list`. Sets the
// block's kind to the form chosen and its table size.
CodeItem *cod_switch_dispatch(BasicBlock *b, CodeItem *list, uint32_t value_regs, unsigned size, bool is_signed);

// Writes the jump table of a block of kind 9, and the case table of a
// block of kind 7, after the code is encoded.
void cod_out_jump_table(BasicBlock *b);
void cod_out_case_table(BasicBlock *b);
