// The machine-instruction record of the back end and of the inline
// assembler, and the code list: records chained through `next` in
// execution order, null being the empty list.
#pragma once
#include <cstdint>

#include "include/srcpos.h"

struct BasicBlock;
struct ExprNode;
struct Symbol;

// The value of one operand; the operand's kind chooses the reading.
union OperandValue {
    int64_t value;                                   // a constant
    struct { uint32_t offset; Symbol *sym; } s;      // symbol reference
    struct { uint32_t offset; int32_t seg; } seg;    // segment-relative location
    struct { uint32_t length; uint8_t *bytes; } b;   // inline bytes, owned by the record
    struct CodeItem *code;                           // jump target in the same list
    BasicBlock *block;                               // jump or call target, jump-table entry
    int32_t slot;                                    // frame slot: index or byte offset
    ExprNode *expr;                                  // construction or destruction expression
    SourcePos pos;                                   // source line
};

struct CodeItem {
    CodeItem *next;
    uint32_t flags;     // CI_ bits
    uint32_t opcode;    // opcode word or pseudo opcode
    uint8_t modrm;
    uint8_t sib;
    uint8_t rex;        // REX_ bits; zero unless the target word size is 8
    uint8_t spare;      // carried from the addressing word, meaning nothing
    uint8_t kind1;      // OperandKind of the memory, displacement or only operand
    uint8_t kind2;      // OperandKind of the immediate or the jump or call target
    OperandValue opnd1;
    OperandValue opnd2;
};

// Bits of CodeItem.flags.
enum : uint32_t {
    ci_seg_es = 0x1,
    ci_long_jump = 0x2,        // conditional jump encoded in its long form
    ci_jump_target = 0x4,      // a kind_code jump points here
    ci_fix_seg = 0x8,          // operand is the segment part of an address
    ci_fix_off = 0x10,         // operand is the offset part of an address
    ci_seg_ss = 0x20,
    ci_flags_used = 0x40,      // the flags this instruction sets are read later
    ci_opsize = 0x80,          // operand-size prefix 0x66
    ci_addrsize = 0x100,       // address-size prefix 0x67
    ci_seg_ds = 0x200,
    ci_seg_cs = 0x400,
    ci_seg_fs = 0x800,         // with ci_seg_cs: GS
    ci_wait = 0x1000,          // WAIT prefix 0x9B
    ci_self_rel = 0x2000,      // operand measured from the end of the instruction
    ci_frame_slot = 0x4000,    // frame-relative operand resolved to an offset
    ci_label = 0x8000,         // jump target placed by the producer
    ci_volatile = 0x10000,     // volatile memory operand
    ci_sched_barrier = 0x20000,
    ci_vex = 0x100000,         // VEX-encoded
    ci_vex3 = 0x200000,        // with ci_vex: the three-byte form 0xC4
    ci_keep_long = 0x400000,   // unconditional jump kept long by jump shortening

    ci_seg_mask = 0xE21,       // the segment-override field
    ci_seg_gs = 0xC00,
};

// Bits of CodeItem.rex.
enum : uint8_t {
    REX_B = 0x1,
    REX_X = 0x2,
    REX_R = 0x4,
    REX_W = 0x8,
    REX_plain = 0x40,          // a REX byte without other bits (SPL, BPL, SIL, DIL)
};

// Pseudo opcodes and the markers' opcode words.
enum : uint32_t {
    op_nop = 0x2E,             // deleted or empty record
    op_data = 0x36,            // inline data bytes, or a jump-table entry (flags exactly 0x100)
    op_pseudo = 0x3E,          // marker; sub-code in bits 8-15

    ps_line = 0x13E,
    ps_ctor = 0x23E,
    ps_dtor = 0x33E,
    ps_begin4 = 0x43E,
    ps_end5 = 0x53E,
    ps_eh_index = 0x63E,
    ps_stack_adjust = 0x73E,
    ps_call_begin = 0x83E,
    ps_call_end = 0x93E,
    ps_frame_addr = 0xA3E,
    ps_x87_result = 0xD3E,

    op_sse4_3e = 0x660F383E,   // an instruction with 0x3E in its low byte, not a marker
    op_jump_table_flags = 0x100,
};

// Operand kinds.
enum OperandKind : uint8_t {
    kind_none = 0,
    kind_const = 1,
    kind_expr = 2,
    kind_func = 3,
    kind_data = 4,
    kind_reg = 5,
    kind_pseudo_reg = 6,
    kind_auto = 7,
    kind_regvar_frame = 8,
    kind_param = 9,
    kind_extern = 10,
    kind_code = 11,
    kind_block = 12,
    kind_udata = 13,
    kind_cse = 14,
    kind_switch = 15,
    kind_float_save = 16,
    kind_disp = 17,
    kind_seg_offset = 18,
    kind_ctor = 19,
    kind_dtor = 20,
    kind_reg_save = 21,
    kind_bytes = 22,
    kind_x87_temp = 23,
    kind_far_data = 24,
    kind_cs_data = 25,
    kind_local_size = 26,
    kind_sym27 = 27,
    kind_bp_rel = 28,
    kind_position = 29,
    kind_block_addr = 30,
    kind_alloca = 31,
    kind_stack_rel = 32,
    kind_last = 33,
};

enum : int { OPERAND_KINDS = 34 };

// 1 for the kinds whose operand value holds a Symbol in its second word.
extern const uint8_t code_kind_has_symbol[OPERAND_KINDS];

// True for a marker record: low byte 0x3E, not the SSE4 word, not VEX.
inline bool code_is_marker(const CodeItem *c)
{
    return (c->opcode & 0xFF) == op_pseudo && c->opcode != op_sse4_3e && !(c->flags & ci_vex);
}
