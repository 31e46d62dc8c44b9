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
extern int32_t &cg_eh_table_frame;     // frame value the exception table records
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
void cod_set_reg_masks();
uint32_t cod_result_regs(uint32_t ty);
int cod_local_frame_offset(Symbol *s);
int cod_frame_top();
void cod_make_helper_extern(Symbol *s);

// Register numbers beyond the general registers.
enum : unsigned {
    reg_ax = 0, reg_cx = 1, reg_dx = 2, reg_bx = 3, reg_sp = 4, reg_bp = 5, reg_si = 6, reg_di = 7,
    reg_es = 24, reg_flags = 25, reg_stack = 26, reg_x87_top = 27, reg_x87_pair = 28, no_reg = 29,
};
enum : uint32_t {
    mask_flags = 1u << reg_flags,
    mask_stack = 1u << reg_stack,
    mask_es = 1u << reg_es,
    mask_bp = 1u << reg_bp,
    mask_xmm = 0xFF0000,
};

// The code generator's per-function state beside `RegState`.
struct CgcodState {
    uint32_t keep_regs;           // registers whose contents must survive
    uint32_t unsaved_preserved;   // callee-saved registers not yet written
    uint32_t alloc_regs;          // registers the allocator may hand out in this function
    int alloc_mode;               // 0 first optimising pass, 1 register variables chosen, 2 final
    int params_used;              // the function addresses its stack parameters
    uint32_t history[4];          // the four newest allocated masks, newest first
    int frame_needs_bp;           // frame flags of the pass
    int alloca_state;
    int has_inline_asm;
    int called_function;
    int needs_scratch;
    uint32_t eh_usage;            // exception usage bits
    int32_t pushed_bytes;         // bytes of arguments pushed and not yet removed
    int32_t stack_clean;          // 1: pushed arguments are removed after each call
    int current_block;            // index of the block in the allocation pass
    uint32_t func_type;           // basic code of the function's type
    uint32_t cse_slots_used;      // the spill table's in-use count
    uint32_t start_offset;        // code offset of the function's first byte
    uint32_t prolog_end;          // offset of the end of the prolog
    uint32_t epilog_offset;       // offset of the last return block's epilog
    uint32_t prolog_size;
    int line_records;             // line-number records (off in this tool)
    Symbol *return_symbol;        // a register variable a return block hands back
    uint32_t exit_regs;           // the result registers of an exit block
    uint32_t *block_consts;       // per block (cg_words[1]): the constants at its end
    unsigned block_count;
};
extern CgcodState cgcod;

// Internal errors of this module, by fixed number.
enum : int {
    CGCOD_frame_top_unused = 1,
    CGCOD_local_frame_offset_unused,
    CGCOD_make_helper_extern,
    CGCOD_gen_call_unused,
    CGCOD_result_regs_unused,
    CGCOD_regs_clobbered_unused,
    CGCOD_note_regs_written_unused,
    CGCOD_push_pop_regs,
    CGCOD_peephole_unused,
    CGCOD_gen_expr_unused,
    CGCOD_alloc_regs_unused,
    CGCOD_is_reg_variable_unused,
    CGCOD_null_expr = 30,         // a null expression reaches the dispatch
    CGCOD_cse_needed,             // needed CSE registers outside the valid ones
    CGCOD_op_code,                // an operator code above 185
    CGCOD_empty_mask,             // the lowest register of an empty mask
    CGCOD_alloc_empty,            // an allocation with nothing wanted
    CGCOD_alloc_settle,           // an allocation that does not settle
    CGCOD_alloc_regvar,           // a register variable wanted in a wrong mask
    CGCOD_alloc_wide,             // a value wider than two words
    CGCOD_spill_mask,             // a spill of registers outside cse_needed
    CGCOD_regvar_mask,            // a register variable outside regvar_regs
    CGCOD_x87_pending,            // x87 temporaries left over
    CGCOD_no_dfo,                 // optimising without the depth-first blocks
    CGCOD_cse_left,               // CSEs still needed after the last block
    CGCOD_first_block_preds,      // the first block has predecessors
    CGCOD_block_offset,           // a block encoded at another offset than computed
    CGCOD_function_end,           // the function ends at another offset than computed
    CGCOD_block_consts,           // a block's stored state holds constants
    CGCOD_cse_reload,             // a CSE that is not in the spill table
    CGCOD_eh_tables_code,         // exception tables in the code segment
    CGCOD_eh_catch_pred,          // a catch block not preceded by its try block
    CGCOD_eh_state_mark,          // a remembered exception state left at the end of a block
    CGCOD_keep_move = 60,         // a kept register's save by a move has no register to go to
    CGCOD_keep_cse_untouched,     // a CSE noted in a register that the code did not write
};
[[noreturn]] void cgcod_assert(int number);

// The per-function driver.
void cg_gen_function();
struct BasicBlock;
void cg_gen_block(BasicBlock *b);
void cg_assign_eh_states();

// The blocks of the current function in depth-first order.
extern BasicBlock **cg_dfo;
extern unsigned cg_dfo_count;

// Expression dispatch and register state.
CodeItem *cg_gen_expr(ExprNode *e, uint32_t *wanted, int const_ok);
CodeItem *cg_gen_expr_keep(ExprNode *e, uint32_t *wanted, uint32_t keep, int const_ok);
CodeItem *cg_gen_comma_prefix(ExprNode **e);
CodeItem *cg_alloc_regs(uint32_t *wanted, unsigned *reg, uint32_t type);
CodeItem *cg_regs_clobbered(uint32_t mask);
CodeItem *cg_regs_clobbered_keep_consts(uint32_t mask);
void cg_note_regs_written(uint32_t mask);
CodeItem *cg_spill_cses(uint32_t mask);
CodeItem *cg_save_live_cses(int also_x87);
bool cg_note_value_in_regs(ExprNode *e, uint32_t mask, bool is_operator);
bool cg_cse_keep_in_reg(ExprNode *e);
uint32_t cg_free_regs();
CodeItem *cg_load_cse(ExprNode *e, uint32_t *wanted);
// Reloads the half of a two-word CSE that `half` names from its slot into
// `reg`.
CodeItem *cg_reload_cse_half(ExprNode *e, unsigned reg, uint32_t half);
void cg_init_use_counts(ExprNode *e);
void cg_elem_used(ExprNode *e);
bool cg_is_reg_variable(ExprNode *e, uint32_t *mask, unsigned *reg);
CodeItem *cg_set_modrm_reg(CodeItem *c, unsigned reg);
void cg_merge_reg_state(const RegState *saved);
// The registers that hold the most significant word of a two-register
// value in every model: CX, DX and ES (DX:AX, CX:BX, ES:BX ...).
constexpr uint32_t cg_high_word_regs = 0x1000006;

unsigned cg_lowest_reg(uint32_t mask);
unsigned cg_bit_count(uint32_t mask);

// One generator per operator code.
typedef CodeItem *(*OperatorGenerator)(ExprNode *e, uint32_t *wanted);
extern const OperatorGenerator OperatorCodeTable[186];
