// Entry points of the block-exit and register-allocation code that the
// per-function driver calls and that are not built yet, with the least
// bodies the driver needs.
#pragma once
#include <cstdint>

struct BasicBlock;
struct CodeItem;
struct ExprNode;
struct Symbol;

// Block exits.
void cod_gen_block_exit(BasicBlock *b, CodeItem **code, unsigned char *locations, unsigned changed,
                        int alloc_count, uint32_t unsaved_preserved);
void cod_out_case_table(BasicBlock *b);

// The global register allocator: the edge code of a register variable and
// the variables a clobber evicts.
void cgreg_block_edge_code(BasicBlock *b, Symbol *s, CodeItem **stores, CodeItem **loads);
void cgreg_regvars_clobbered(uint32_t mask);

// setjmp under exception handling.
CodeItem *nteh_gen_setjmp(ExprNode *e, uint32_t *wanted);
