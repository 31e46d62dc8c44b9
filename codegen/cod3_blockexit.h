// Block exits: the code of a block's final expression together with the
// transfer that ends the block (jump, branch, return, switch, the calls and
// jumps of exception handling).
#pragma once
#include <cstdint>

struct BasicBlock;
struct CodeItem;

// Internal errors of the block exits (module cod3), by fixed number.
enum : int {
    COD3_exit_kind = 80,          // a block of kind 0, 12 or an unknown kind
    COD3_exit_epilog_jump = 81,   // a jump out of a block that ends with an epilog
    COD3_exit_asm_expr = 82,      // an inline-assembler block with an expression or entry code
    COD3_exit_x87 = 83,           // an x87 result that is not all the x87 stack holds
    COD3_exit_finally_code = 84,  // a finally call with an expression or code before it
    COD3_exit_handler_expr = 85,  // an __except handler block with an expression
    COD3_exit_struct_value = 86,  // a structure value returned in registers, not yet retyped
};

// Generates the expression and exit of `b` after the entry code in `*code`
// and stores the result as the block's code (and in `*code`). `locations`
// holds the locations of the first `changed` local symbols as they were
// before the block made some of them register variables.
void cod_gen_block_exit(BasicBlock *b, CodeItem **code, unsigned char *locations, unsigned changed,
                        int alloc_count, uint32_t unsaved_preserved);
