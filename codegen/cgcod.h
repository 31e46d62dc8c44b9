// What the front end calls in the code generator.
#pragma once
#include <cstdint>

struct CodeItem;
struct ExprNode;
struct Symbol;
struct TypeNode;

extern uint32_t cg_default_regsave;   // registers that called functions preserve
extern int cg_frame_kind;             // frame kind of the current function
extern uint32_t cg_trace_regs;        // register set of the tracing hooks

void cod_set_default_saved_regs();
void cod3_setup_target32();
int cod_frame_top();
int cod_local_frame_offset(Symbol *s);
void cod_make_helper_extern(Symbol *s);
CodeItem *cod_gen_sp_adjust(CodeItem *list, int amount);
CodeItem *cod_gen_call(CodeItem *list, ExprNode *func, unsigned size);
uint32_t cod_move_result(TypeNode *t, unsigned size);
uint32_t cod_result_regs(TypeNode *t, unsigned size);
void cg_regs_clobbered(uint32_t mask);
void cg_note_regs_written(uint32_t mask);
void cod_gen_push_pop_regs_new(uint32_t mask, CodeItem **pop, CodeItem **push);
void cod_peephole(CodeItem *list, int flag);
void cod_emit_code(CodeItem *list);
void cod_pch_relocate_code(CodeItem **list);
