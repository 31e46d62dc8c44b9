// The back end's target parameters and register model.
#pragma once
#include <array>
#include <cstdint>

extern uint32_t cod_alloc_regs;    // registers the allocator hands out
extern uint32_t cod_byte_regs;     // registers with byte forms
extern int cod_frame_rm;           // ModRM r/m of the frame pointer plus a displacement
extern uint32_t cod_long_regs;     // registers of a long value
extern uint32_t cod_long2_regs;    // registers of the second long operand
extern uint32_t cod_quad_regs;     // registers of an 8-byte value
extern int cod_stack_align;        // alignment of the stack in bytes
extern std::array<uint8_t, 256> cod_opcode_props;     // one-byte opcodes
extern std::array<uint8_t, 256> cod_opcode_props_0f;  // 0x0F-prefixed opcodes

struct Symbol;
// Builds, optimises and encodes a this-adjusting thunk: add `adjust` to the
// this pointer of type code `this_type` (on the stack at `this_base` plus
// the return address, or in a register), then jump to `target`, or through
// the virtual table at `table_offset` to the entry at `table_entry`.
void cod_gen_thunk(Symbol *thunk, Symbol *target, int this_base, int this_type, int adjust,
                   int table_entry, int table_offset);
