// The instruction scheduler: reorders the instructions of one basic
// block's code list for Pentium-class processors. Below processor level 7
// it pairs instructions for the U and V pipes and keeps an instruction away
// from the one that computes its address registers; at level 7 and above
// it forms decode groups of three. A table-driven decoder describes each
// instruction; a window places the instructions; two rewriting passes run
// before placement.
#pragma once
#include <cstdint>

#include "include/code.h"

struct BasicBlock;
struct ListCell;

// Effect mask: bits 0-7 are the registers AX-DI (RegMask bits), the rest:
enum : uint32_t {
    sm_regs = 0xFF,
    sm_ea = 0x100000,        // table placeholder: the ModRM r/m operand
    sm_regfield = 0x200000,  // table placeholder: the ModRM reg register
    sm_any = 0x400000,       // effects not described: ordered against all
    sm_byte = 0x800000,      // table marker: a one-byte operand
    sm_x87_sw = 0x1000000,   // the x87 status word
    sm_mem = 0x2000000,      // memory
    sm_x87_top = 0x4000000,  // the top of the x87 register stack
    sm_flags = 0x8000000,    // the condition flags
};

// Pentium pairing-class bits.
enum : uint8_t {
    pair_u = 1,       // may issue in the U pipe
    pair_v = 2,       // may issue in the V pipe
    pair_stack = 4,   // pairs with another of its kind although both change SP
    pair_jcc = 8,     // may read the flags its U partner writes
    pair_fxch = 16,   // pairs with a following FXCH
};

// x87 kinds.
enum : uint8_t { x87_none = 0, x87_store = 1, x87_load = 2, x87_arith = 3 };

// Info flags.
enum : uint8_t {
    si_memory = 2,     // a memory operand
    si_x87_reg = 4,    // an x87 register form other than FLD ST(i)
    si_push_reg = 8,   // PUSH of a register other than SP
};

// One instruction as the scheduler sees it.
struct SchedInfo {
    CodeItem *code;
    uint8_t pair_class;    // Pentium rules only
    uint8_t opsize;        // bytes accessed
    uint8_t length;        // P6 rules only: encoded size
    uint8_t fxch_before;   // 0, or n: FXCH ST(n) goes in front
    uint8_t fxch_after;    // 0, or n: FXCH ST(n) goes behind
    uint8_t x87_kind;
    uint8_t info;          // si_ bits
    uint32_t reads;
    uint32_t writes;
    uint32_t addr_regs;    // registers forming the memory address
    uint8_t reg_field;
    uint8_t uops;          // P6 rules only: 1-5
    uint32_t mem_key;      // ModRM shape in the low byte, SIB in the next
    int32_t stack_adjust;  // bytes by which SP moves
    int32_t x87_depth;     // change of the x87 stack depth
};

// A pair of effect masks: what an instruction reads, then what it writes.
struct SchedEffect {
    uint32_t reads, writes;
};

// An x87 memory form: its kind, its change of the stack depth and the
// bytes it accesses (0: the operand size of the word).
struct SchedX87Form {
    uint8_t kind;
    int8_t depth;
    uint8_t size;
};

// The constant tables.
extern const SchedEffect sched_main_effects[256];
extern const SchedEffect sched_group_80_effects[8];
extern const SchedEffect sched_group_f6_effects[8];
extern const SchedEffect sched_group_f7_effects[8];
extern const SchedEffect sched_group_ff_effects[8];
extern const SchedEffect sched_x87_mem_effects[8][8];
extern const uint8_t sched_pair_classes[256];
extern const uint8_t sched_uop_table[256];
extern const uint8_t sched_x87_mem_uops[8][8];
extern const uint8_t sched_x87_reg_uops[8];
extern const SchedX87Form sched_x87_mem_forms[8][8];

// Internal errors of this module, by fixed number.
enum : int {
    CGSCHED_IE_add_sp_imm = 1274,     // ADD SP with an immediate that is not a constant
    CGSCHED_IE_sub_sp_imm = 1279,     // SUB SP with an immediate that is not a constant
    CGSCHED_IE_decode_first = 1751,   // a decode test without a first record
    CGSCHED_IE_flush_tail = 2154,     // a flush onto a tail whose link is set
    CGSCHED_IE_flush_count = 2166,    // a slot count above the window
    CGSCHED_IE_fxch_slot0 = 2205,     // an exchange in front of slot 0
    CGSCHED_IE_self_link = 2214,      // a record that links to itself
    CGSCHED_IE_insert_count = 2285,   // a slot count above the window at insertion
    CGSCHED_IE_group_slot = 2443,     // a decode slot outside its group
    CGSCHED_IE_v_slot_taken = 2468,   // a U slot whose V slot is already taken
    CGSCHED_IE_place_slot = 2482,     // a placement beyond the window
    CGSCHED_IE_place_count = 2483,    // a slot count above the window at placement
    CGSCHED_IE_esp_load_count = 2521, // a slot count above the window after an SP load
};
[[noreturn]] void sched_assert(int line);

// The instruction model.
void sched_get_info(SchedInfo *info, CodeItem *c);
uint8_t sched_pair_class(const CodeItem *c);
uint8_t sched_uop_count(const CodeItem *c);
int sched_can_pair(const SchedInfo *first, const SchedInfo *second);
int sched_agi(const SchedInfo *earlier, const SchedInfo *later);
int sched_decode_ok(const SchedInfo *first, const SchedInfo *second, const SchedInfo *third);

// The scheduling window.
enum : int { SCHED_SLOTS = 120 };
struct SchedState {
    SchedInfo *slots[SCHED_SLOTS];   // null: empty
    int slot_count;                  // one more than the highest slot used
    SchedInfo infos[SCHED_SLOTS];
    int info_count;
    ListCell *pending;               // SchedInfo pointers, program order
    int x87_depth;                   // depth at the start of the window
};
CodeItem *sched_list(CodeItem *list);
void sched_state_init(SchedState *s, int depth);
CodeItem *sched_split_unit(CodeItem *c);
int sched_stage(SchedState *s, CodeItem *c);
int sched_insert(SchedState *s, SchedInfo *r);
CodeItem **sched_flush(SchedState *s, CodeItem **tail);
int sched_conflict(SchedInfo *earlier, SchedInfo *later, int mode);

// The entry and the rewrites before placement.
void sched_block(BasicBlock *b);
void sched_code_list(CodeItem **head, uint32_t free_regs);
CodeItem *sched_peephole(CodeItem *list);
CodeItem *sched_next_insn(CodeItem *c);
void sched_subst_address_reg(CodeItem *c, unsigned old_reg, unsigned new_reg);
CodeItem *sched_split_memory_ops(CodeItem *list, uint32_t free_regs);
