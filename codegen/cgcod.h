// What the front end calls in the code generator, and the code generator's
// register state.
#pragma once
#include <cstdint>

#include "include/regstate.h"

struct CodeItem;
struct ExprNode;
struct Symbol;
struct TypeNode;

extern uint32_t &cg_default_regsave;   // registers that called functions preserve
extern int &cg_frame_kind;             // frame kind of the current function
extern uint32_t &cg_trace_regs;        // register set of the tracing hooks
void cgcod_reset();

extern RegState &cg_reg_state;         // register contents
extern int32_t &cg_stack_depth;        // bytes pushed on the machine stack
extern int32_t &cg_pending_cleanups;   // stack clean-ups not yet appended

// One slot of the common-subexpression spill table; its index is the slot
// number in the frame's CSE area.
struct CseSpillEntry {
    ExprNode *expr;        // null: the slot is free
    uint32_t unused;
    CodeItem *reform;      // re-forms the value from a register variable (CSE_reformed)
    uint32_t regs;         // the register the value came from
    uint8_t flags;         // CSE_ bits
};
enum : uint8_t {
    CSE_reloaded = 0x1,    // the slot was reloaded, so its store must stay
    CSE_reformed = 0x2,    // the value is re-formed by `reform` and was never stored
};

// The frame of the function being compiled, as its layout left it, and
// the spill table of its common subexpressions. Offsets are from the frame
// base (BP); `depth` is the distance from the frame base to SP.
struct CgFrame {
    int32_t depth;             // frame base to SP, tracked through the pushes
    int has_frame_pointer;     // BP addresses the frame
    int32_t push_reserved;     // bytes reserved by PUSHes in the prolog
    int32_t auto_offset;       // automatic variables
    int32_t home_offset;       // home slots of register parameters
    int32_t param_offset;      // parameters passed on the stack
    int32_t regsave_offset;    // register-save slots
    int32_t scratch_offset;    // floating-point scratch area
    int32_t alloca_offset;     // the alloca slot
    int32_t cse_offset;        // CSE spill slots
    int32_t x87_offset;        // x87 save area
    int32_t stack_area_size;   // the area addressed from SP
    int32_t local_size;        // size of the local frame
    int has_inline_asm;        // the function carries inline-assembler code
    CseSpillEntry *cse_spill;  // one entry per CSE slot
    unsigned cse_slots;
};
extern CgFrame cg_frame;
void cg_frame_reset();

void cod_set_default_saved_regs();
void cod3_setup_target32();
int cod_frame_top();
int cod_local_frame_offset(Symbol *s);
void cod_make_helper_extern(Symbol *s);
CodeItem *cod_gen_call(CodeItem *list, ExprNode *func, unsigned size);
uint32_t cod_result_regs(TypeNode *t, unsigned size);
void cg_regs_clobbered(uint32_t mask);
void cg_note_regs_written(uint32_t mask);
void cod_gen_push_pop_regs_new(uint32_t mask, CodeItem **pop, CodeItem **push);

// Expression dispatch and register allocation.
CodeItem *cg_gen_expr(ExprNode *e, uint32_t *wanted, int const_ok);
CodeItem *cg_alloc_regs(uint32_t *wanted, unsigned *reg, uint32_t type);
bool cg_is_reg_variable(ExprNode *e, uint32_t *mask, unsigned *reg);
