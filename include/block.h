// The basic block of a function body: one expression tree, the successor
// and predecessor lists and the kind that says how the block ends.
#pragma once
#include <cstdint>

#include "include/bitvec.h"
#include "include/srcpos.h"

struct ExprNode;
struct ListCell;
struct Symbol;
struct TypeNode;
struct CodeItem;

// Block kinds.
enum : uint8_t {
    BK_goto = 1,           // [target]
    BK_cond = 2,           // [taken when true, taken when false]
    BK_ret = 3,            // return without value
    BK_retexp = 4,         // return with value
    BK_exit = 5,           // code generator only
    BK_asm = 6,            // jump from a block that carries inline-assembler code
    BK_switch = 7,         // [default, cases in case-table order]
    BK_switch8 = 8,        // switch forms of the code generator
    BK_switch9 = 9,
    BK_try = 10,           // [body, catch handlers in order]
    BK_catch = 11,         // [handler body]
    BK_seh_try = 13,       // [body, filter and handler, or the finally entry]
    BK_seh_filter = 14,    // none
    BK_finally = 15,       // [finally body, continuation]
    BK_finally_end = 16,   // [continuation]
    BK_seh_handler = 17,   // [handler body]
};

// Bits of BasicBlock.bflags.
enum : uint16_t {
    BF_reached = 0x1,      // reachability pass
    BF_visited = 0x2,      // jump search
    BF_eh_done = 0x1,      // code generator: exception state assigned (same bit)
    BF_jmp_done = 0x4,     // code generator: jump shortening finished
    BF_seh_ecode = 0x10,   // __except filter: saves the exception code on entry
    BF_cg20 = 0x20,        // kept for the code generator
    BF_prolog = 0x80,
    BF_epilog = 0x100,
    BF_outside_prolog = 0x800,
    BF_keep = 0x2000,      // never removed; the block's address is taken
};

// Number of code-generator data-flow sets carried by a block.
enum : int { BB_CG_SETS = 12 };

struct BasicBlock {
    ExprNode *expr;            // the block's expression, comma-joined, or null
    BasicBlock *next;          // next block of the function; link of the free list
    ListCell *succ;            // successor blocks
    ListCell *pred;            // predecessor blocks
    uintptr_t cg_words[2];     // code generator
    BasicBlock *try_context;   // innermost try (kind 10) or __try (kind 13) block, or null
    union {
        uint64_t *case_table;  // kinds 7, 8, 9: the count, then the case values (mem_alloc_bytes)
        TypeNode *catch_type;  // kind 11, one reference held
        Symbol *eh_cv;         // kind 10: the __eh_cv temporary of the try statement
        intptr_t try_index;    // kind 13
    } kind_data;
    intptr_t outer_index;      // kind 13: the enclosing try index
    SourcePos pos;             // position of a jump or return statement
    uint8_t kind;
    uint8_t weight;            // code-generator weight
    uint16_t bflags;
    CodeItem *code;            // kind 6: the inline assembler's instruction list
    int obj_start, obj_end;    // range of the local-object array live at start and end
    BasicBlock *scope_end;     // last block of the scope this block opens or belongs to
    int number;                // position in the list after numbering
    Symbol *init_sym;          // local object whose initialization this block performs
    BasicBlock *label_context; // head of the try chain at a label or jump; previous head for try/catch
    BasicBlock *goto_chain;    // label: first goto waiting; goto: the next one

    // Code-generator data. The inline assembler writes asm_regs, asm_flag
    // and align.
    int dfo_index;             // depth-first index
    int eh_state_in, eh_state_out;
    uint32_t code_offset, code_size;
    uint32_t switch_size, switch_offset;
    uint32_t eh_table_offset;  // kind 10: offset of its entry in the function's exception table
    uint8_t align;             // 0 or a power of two
    uint8_t asm_flag;          // 1: an operand names a stack or register parameter
    uint32_t asm_regs;         // registers changed by inline-assembler code
    uint32_t used_regs, param_regs, const_valid, cse_valid;
    BitVector cg_sets[BB_CG_SETS];   // data-flow sets, released when a block is freed in back-end mode
};
