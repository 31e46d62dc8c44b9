// The back end's target parameters and register model, the opcode property
// tables, the machine-code encoder, the instruction builders and the
// relocation of code lists in a precompiled-header image.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "include/code.h"
#include "include/tycodes.h"

extern uint32_t &cod_alloc_regs;   // registers the allocator hands out
extern uint32_t &cod_byte_regs;    // registers with byte forms
extern int &cod_frame_rm;          // ModRM r/m of the frame pointer plus a displacement
extern uint32_t &cod_long_regs;    // registers of a long value
extern uint32_t &cod_long2_regs;   // registers of the second long operand
extern uint32_t &cod_quad_regs;    // registers of an 8-byte value
extern int &cod_stack_align;       // alignment of the stack in bytes

// Opcode property bytes: bits 0-2 the size of opcode, ModRM and immediate
// in 16-bit operand size; 0x08 and 0x10 shorter register and accumulator
// forms; 0x60 the immediate field (0x40 operand size, 0x60 one byte); 0x80
// a ModRM byte follows.
enum : uint8_t {
    PROP_size = 0x07,
    PROP_reg_form = 0x08,
    PROP_acc_form = 0x10,
    PROP_imm = 0x60,
    PROP_imm_word = 0x40,
    PROP_imm_byte = 0x60,
    PROP_modrm = 0x80,
};
extern std::array<uint8_t, 256> cod_opcode_props;     // one-byte opcodes
extern std::array<uint8_t, 256> cod_opcode_props_0f;  // opcodes after 0x0F
extern std::array<uint8_t, 256> cod_opcode_size32;    // one-byte opcodes, 32-bit operand size
// The property tables as stored, before the 32-bit set-up; the run reset
// copies them back.
extern const std::array<uint8_t, 256> cod_opcode_props_stored;
extern const std::array<uint8_t, 256> cod_opcode_props_0f_stored;

// The target word size: the size of a near pointer.
inline int cod_word_size() { return ty_size_table[ty_near_ptr]; }
inline bool cod_model64() { return cod_word_size() == 8; }
inline bool cod_model16() { return cod_word_size() == 2; }

// The encoder's state and what outlives one encoding.
enum : int { COD_BUFFER_SIZE = 100, COD_BUFFER_FLUSH = 75 };
struct Cod3State {
    uint8_t buffer[COD_BUFFER_SIZE];   // bytes waiting for the object writer
    unsigned buffer_used;
    uint32_t offset;                   // code offset of the buffer's first byte
    uint32_t position;                 // offset remembered by a kind_position operand
    // The old range of a precompiled-header image being relocated and its
    // load displacement: a pointer in [start, end) is lowered by delta.
    uintptr_t pch_start, pch_end, pch_delta;
};
extern Cod3State cod3_state;
void cod3_reset();

// Internal errors of this module, by fixed number.
enum : int {
    COD3_vex_prop = 1,            // VEX property of a record without ci_vex
    COD3_vex_map = 2,             // unknown VEX map
    COD3_rex_b_disp32 = 3,        // REX.B with mod 0 and r/m 5
    COD3_operand_kind = 4,        // an operand kind the writer does not take
    COD3_null_block = 5,          // a code-address operand without a block
    COD3_addend = 6,              // a relative addend outside -5..0
    COD3_opnd64 = 7,              // the 8-byte writer outside the 64-bit model
    COD3_jump_target = 8,         // a jump target that is not in the list
    COD3_code_segment = 9,        // the code segment's record is not segment 1
    COD3_reg_move = 10,           // a register above ES in a move
    COD3_xmm_reload = 11,         // an XMM reload from an area not aligned to 16
    COD3_jump_word = 12,          // a jump word with an unknown parity byte
    COD3_op162 = 13,              // the generator of operator 162
    COD3_pch_head = 14,           // relocation of a null list head
    COD3_pch_symbol_kind = 15,    // a kind that disagrees with the symbol-kind table
    COD3_pch_kind = 16,           // a kind that cannot stand in that operand
    COD3_thunk_handle = 17,       // a virtual thunk whose this is a handle pointer
    COD3_thunk_far = 18,          // a virtual thunk with a far this or far code, 32 and 64 bits
    COD3_peep_jump_kind = 19,     // a jump target kind the peephole pass does not take
    COD3_pseudo_reg_kind = 20,    // a register or spill kind as an immediate
    COD3_pseudo_no_frame16 = 21,  // a frame operand without frame pointer, 16 bits
    COD3_pseudo_sib_base = 22,    // a frame operand whose SIB base is not BP
    COD3_pseudo_rm = 23,          // a frame operand whose r/m is not BP
    COD3_pseudo_high_byte = 24,   // a high byte of a register other than AX-BX
    COD3_pseudo_rex_reg = 25,     // R8-R15 outside the 64-bit model
    COD3_pseudo_reg_mask = 26,    // a register variable's mask beyond its register
    COD3_pseudo_lea_les = 27,     // LEA or LES of a register variable
    COD3_local_kind = 28,         // the frame offset of a symbol of another kind
    COD3_local_no_frame = 29,     // the frame offset without a frame pointer
    COD3_shorten_target = 30,     // a jump to a record that is no jump target
    COD3_shorten_missing = 31,    // a jump to a record that is not in the block
    COD3_result_type = 32,        // result registers of a type that has none
};
[[noreturn]] void cod3_assert(int number);

// Property bytes and sizes.
uint8_t cod_vex_prop(const CodeItem *c);
uint8_t cod_opcode_prop(const CodeItem *c);
uint8_t cod_opcode_prop_80(const CodeItem *c);
unsigned cod_instr_size(const CodeItem *c);
unsigned cod_code_size(const CodeItem *list);

// Encoding.
void cod_jump_displacements(CodeItem *list);
uint32_t cod_emit_code(CodeItem *list);
void cod_flush_code_buffer();
void cod_write_byte(uint8_t b);
void cod_write_opnd8(unsigned kind, const OperandValue *v);
void cod_write_opnd16(unsigned kind, const OperandValue *v, uint32_t flags);
void cod_write_opnd32(unsigned kind, const OperandValue *v, uint32_t flags, int32_t addend);
void cod_write_opnd64(unsigned kind, const OperandValue *v, uint32_t flags);
void cod_emit_nops(unsigned n);
void cod_align_code16();

// The passes between the generators and the encoder: resolution of the
// frame-relative operands and markers, the peephole pass, and jump
// shortening. A null block is a list of no block (a thunk).
struct BasicBlock;
void cod_resolve_pseudo_instrs(CodeItem *list);
void cod_resolve_block_pseudo(BasicBlock *b);
void cod_peephole(CodeItem *list, BasicBlock *b);
unsigned cod_shorten_jumps(BasicBlock *b, int final);

// The rewrite of an immediate operation into the register form when a
// register is known to hold the immediate.
CodeItem *cod_imm_to_known_reg(CodeItem *c);

// Instruction builders.
CodeItem *cod_gen_reg_reg(CodeItem *list, uint32_t opcode, unsigned reg, unsigned rm);
CodeItem *cod_gen_test_reg(CodeItem *list, unsigned reg);
CodeItem *cod_gen_push_reg(CodeItem *list, unsigned reg);
CodeItem *cod_gen_pop_reg(CodeItem *list, unsigned reg);
CodeItem *cod_gen_reg_move(CodeItem *list, unsigned dest, unsigned src);
CodeItem *cod_gen_sp_adjust(CodeItem *list, int bytes);
CodeItem *cod_gen_mul_const(CodeItem *list, unsigned dest, unsigned src, int32_t k);
CodeItem *cod_gen_load_helper_cx(CodeItem *list);
CodeItem *cod_null_code();
CodeItem *cod_gen_store_cse_slot(unsigned reg, int32_t slot);
CodeItem *cod_gen_load_cse_slot(CodeItem *list, unsigned reg, int32_t slot);
CodeItem *cod_gen_imm_to_frame_cmp(CodeItem *list, unsigned size, int32_t slot);

// The register-save area of one code-generation pass.
struct RegSaveArea {
    int32_t offset;        // frame offset of the area
    uint32_t high_water;   // largest size reached in the pass
    int32_t size;          // bytes handed out so far
    int32_t alignment;     // 0, the word size, or 16 once an XMM register was spilled
};
CodeItem *cod_gen_xmm_spill(RegSaveArea *area, int32_t *offset, unsigned reg, CodeItem *list);
CodeItem *cod_gen_xmm_reload(RegSaveArea *area, int32_t offset, unsigned reg, CodeItem *list);

struct ExprNode;
bool cod_try_reg_ea(CodeItem *c, ExprNode *e);

// Flags of the constant loader.
enum : uint32_t {
    LC_byte = 0x1,
    LC_word16 = 0x2,
    LC_keep_rest = 0x4,
    LC_keep_flags = 0x8,
    LC_high_byte = 0x10,
    LC_quad = 0x40,
    LC_set_flags = 0x2000000,
};
CodeItem *cod_load_const_reg(CodeItem *list, unsigned reg, uint32_t value, uint32_t flags);
CodeItem *cod_gen_jump(CodeItem *list, uint32_t word, unsigned kind, void *target);
CodeItem *cod_gen_frame_address(ExprNode *e, uint32_t *wanted);
CodeItem *cod_gen_op162_error(ExprNode *e, uint32_t *wanted);

// Relocation of the pointers inside a code list loaded from an image.
void cod_pch_relocate_code(CodeItem **head);

struct Symbol;
// Builds, optimises and encodes a this-adjusting thunk: add `adjust` to the
// this pointer of type code `this_type` (on the stack at `this_base` plus
// the return address, or in a register), then jump to `target`, or through
// the virtual table at `table_offset` to the entry at `table_entry`.
void cod_gen_thunk(Symbol *thunk, Symbol *target, int this_base, int this_type, int adjust,
                   int table_entry, int table_offset);
