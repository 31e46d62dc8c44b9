// Entry points of the frame, block-exit and register-allocation code that
// the per-function driver calls and that are not built yet, with the least
// bodies the driver needs to run a function of one frame shape.
#pragma once
#include <cstdint>

struct BasicBlock;
struct CodeItem;
struct ExprNode;
struct Symbol;

// Block exits.
void cod_gen_block_exit(BasicBlock *b, CodeItem **code, unsigned char *locations, unsigned changed,
                        int alloc_count, uint32_t unsaved_preserved);
uint32_t cod_cond_jump_opcode(ExprNode *e);
uint32_t cod_frame_reg_free();
void cod_out_jump_table(BasicBlock *b);
void cod_out_case_table(BasicBlock *b);

// Prolog and epilog.
CodeItem *cod_gen_epilog(BasicBlock *b);

// Frame layout and prolog assembly.
void cg_layout_locals(int share);
CodeItem *cg_gen_prolog();

// Placement of prolog and epilog.
void cod5_place_prolog_epilog();

// The global register allocator.
void cgreg_init();
void cgreg_term();
void cgreg_reset_reg_vectors();
void cgreg_note_regs_used(unsigned block, uint32_t mask);
bool cgreg_choose(Symbol *retsym);
void cgreg_block_edge_code(BasicBlock *b, Symbol *s, CodeItem **stores, CodeItem **loads);
void cgreg_regvars_clobbered(uint32_t mask);

// setjmp under exception handling.
CodeItem *nteh_gen_setjmp(ExprNode *e, uint32_t *wanted);
