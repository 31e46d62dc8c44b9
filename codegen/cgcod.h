// What the front end calls in the code generator, and the code generator's
// register state.
#pragma once
#include <cstdint>

#include "include/regstate.h"

struct CodeItem;
struct ExprNode;
struct Symbol;
struct TypeNode;

extern uint32_t cg_default_regsave;   // registers that called functions preserve
extern int cg_frame_kind;             // frame kind of the current function
extern uint32_t cg_trace_regs;        // register set of the tracing hooks

extern RegState cg_reg_state;         // register contents
extern int32_t cg_stack_depth;        // bytes pushed on the machine stack
extern int32_t cg_pending_cleanups;   // stack clean-ups not yet appended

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
void cod_peephole(CodeItem *list, int flag);

// Expression dispatch and register allocation.
CodeItem *cg_gen_expr(ExprNode *e, uint32_t *wanted, int const_ok);
CodeItem *cg_alloc_regs(uint32_t *wanted, unsigned *reg, uint32_t type);
bool cg_is_reg_variable(ExprNode *e, uint32_t *mask, unsigned *reg);
