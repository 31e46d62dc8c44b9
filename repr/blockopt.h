// Basic blocks of function bodies and the block-merging passes.
#pragma once
#include <cstdint>

#include "include/block.h"

struct ExprNode;
struct ListCell;

// Process-wide state of the function being compiled.
extern BasicBlock *&bblock_start;     // first block
extern BasicBlock *&bblock_cur;       // current block
extern BasicBlock *&bblock_last;      // last block that was ended, or null
extern int &bblock_count;             // number of blocks after numbering
extern int &bblock_count3;            // three times the count, for the code generator
extern int &bblock_changes;           // changes made by the folding and removal passes

[[noreturn]] void blockopt_assert(int line);

void block_module_init();

BasicBlock *bblock_new();
void bblock_end_and_next(unsigned kind, BasicBlock *next);
void bblock_branch_new(BasicBlock *target, BasicBlock *next);
void bblock_jump_to(BasicBlock *target);
void bblock_jump_new();
void bblock_append_expr(BasicBlock *b, ExprNode *e);
void bblock_end_function(int return_zero);
void bblock_number_all();
void bblock_compute_predecessors();
void bblock_remove_unreachable();
void bblock_free(BasicBlock *b);
void bblock_free_list(BasicBlock **list);
void bblock_fold_conditions();
void bblock_fix_pch_pointers(BasicBlock **list);

// Block merging (the code generator's pipeline; nothing in this tool calls
// these).
void bblock_merge_identical();
void bblock_cross_jump();
ListCell *bblock_expr_to_list(ExprNode *e);
ExprNode *bblock_list_to_expr(ListCell *list);

// Puts the module's state back to its start.
void block_reset();
