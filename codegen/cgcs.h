// Local common subexpressions: repeated subexpressions of a function's
// expression trees are made to share one node, whose use count tells the
// code generator how many further references it has.
#pragma once
#include <cstdint>

#include "include/bitvec.h"

struct BasicBlock;
struct ExprNode;

// One entry of the table: the node (null once invalidated) and its hash.
struct CseEntry {
    ExprNode *node;
    uint32_t hash;
};

// The table's counters, saved and restored as one value around the
// operands that are evaluated only on some paths.
struct CseState {
    uint32_t count;          // entries in use
    uint32_t mark_indirect;  // entries cgcs_kill_indirect has examined
    uint32_t mark_store;     // entries cgcs_kill_memory(0) has examined
    uint32_t mark_call;      // entries cgcs_kill_memory(1) has examined
};

enum : uint32_t { CGCS_FILTER_BITS = 16001 };

// The module's state: the table with its capacity, the counters and the
// filter of hashes seen.
struct CgcsModule {
    CseEntry *table = nullptr;
    uint32_t capacity = 0;
    CseState state = {};
    BitVector filter = nullptr;
};
extern CgcsModule cgcs;

// Before the trees of a function are walked: the counters emptied and a
// clear filter.
void cgcs_start_function();

// Shares the common subexpressions of each block's tree in the list. The
// table starts empty for every block, so that no value is shared between
// blocks, whose code may run in any order.
void cgcs_walk_blocks(BasicBlock *first);

void cgcs_walk(ExprNode **slot);
uint32_t cgcs_hash(ExprNode *e);
void cgcs_add(uint32_t hash, ExprNode *e);
void cgcs_kill_for_store(ExprNode *target);
// kind 0 after a store through a pointer, 1 after a call.
void cgcs_kill_memory(int kind);
void cgcs_kill_indirect();
void cgcs_kill_seg_conv(ExprNode *e);

// Puts the module's state back to its start.
void cgcs_reset();
