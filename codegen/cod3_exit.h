// Block exits: the conditional-jump opcode that jumps when an expression is
// true.
#pragma once
#include <cstdint>

struct ExprNode;

// Internal errors of the block exits (module cod3), by fixed number.
enum : int {
    COD3_condjump_type = 60,     // a comparison of operands neither integral, unsigned nor pointers
    COD3_condjump_opcode = 61,   // a result whose low byte is not 0x70-0x7F
};

// The jump opcode (0x70-0x7F in the low byte, a parity jump that precedes
// it in the next byte) taken when the expression is true.
uint32_t cod_cond_jump_opcode(ExprNode *e);

// 0x20 when BP may be handed to the register allocator, else 0; lays the
// locals out without sharing to see the frame's size.
uint32_t cod_frame_reg_free();
