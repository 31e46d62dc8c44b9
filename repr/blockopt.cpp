// Basic blocks of function bodies: allocation with a free list, ending a
// block and starting the next, numbering, predecessors, removal of
// unreachable blocks, folding of small conditional shapes, and the two
// block-merging passes of the code generator's pipeline.
#include "repr/blockopt.h"

#include <cstring>
#include <unordered_map>
#include <vector>

#include "foundation/go.h"
#include "foundation/tk.h"
#include "foundation/util.h"
#include "iasm/cgen.h"
#include "include/el.h"
#include "include/list.h"
#include "include/type.h"
#include "parser/func.h"
#include "repr/el.h"
#include "repr/evalu8.h"
#include "repr/pch_move.h"
#include "repr/type.h"

// The module's state: the blocks of the function being compiled and the
// free list of released blocks (front-end heap).
struct BlockState {
    // Head of the chain linked through next. The passes below treat this block as the function's
    // entry: it is the root of the reachability walk and is never folded into another block or
    // redirected.
    BasicBlock *bblock_start = nullptr;
    BasicBlock *bblock_cur = nullptr;
    BasicBlock *bblock_last = nullptr;
    int bblock_count = 0;
    // Set only by bblock_number_all. Removal and cross-jumping adjust bblock_count but not this
    // value, so it goes stale until the blocks are numbered again.
    int bblock_count3 = 0;
    // Apart from block_reset, the code here only ever raises it, so a pass shows that it did
    // something by the difference before and after the call.
    int bblock_changes = 0;
    BasicBlock *bb_free_blocks = nullptr;   // released blocks, linked through next
};
static BlockState bblock_state;

// These names are references to the members of bblock_state, so the single assignment in
// block_reset clears what other modules see as well.
BasicBlock *&bblock_start = bblock_state.bblock_start;
BasicBlock *&bblock_cur = bblock_state.bblock_cur;
BasicBlock *&bblock_last = bblock_state.bblock_last;
int &bblock_count = bblock_state.bblock_count;
int &bblock_count3 = bblock_state.bblock_count3;
int &bblock_changes = bblock_state.bblock_changes;
static BasicBlock *&bb_free_blocks = bblock_state.bb_free_blocks;

// Forgets the blocks and the free list without releasing anything. What the blocks own must have
// been given back through bblock_free_list before this if it is still to be released.
void block_reset()
{
    bblock_state = BlockState{};
}

// Numbers of this module's internal errors: fixed, so that a report names
// its check whatever edits the file sees.
enum : int {
    BLOCKOPT_IE_bblock_free = 60,
    BLOCKOPT_IE_bblock_end_and_next = 112,
    BLOCKOPT_IE_bblock_branch_new = 126,
    BLOCKOPT_IE_bblock_append_expr_el_frontend_mode = 144,
    BLOCKOPT_IE_bblock_append_expr = 145,
    BLOCKOPT_IE_bblock_end_function = 159,
    BLOCKOPT_IE_bblock_compute_predecessors = 191,
    BLOCKOPT_IE_bblock_compute_predecessors_bblock_start = 194,
    BLOCKOPT_IE_bb_mark_from = 208,
    BLOCKOPT_IE_bblock_remove_unreachable = 248,
    BLOCKOPT_IE_bblock_merge_identical_bblock_start = 429,
    BLOCKOPT_IE_bblock_merge_identical_code = 449,
    BLOCKOPT_IE_bblock_expr_to_list = 492,
    BLOCKOPT_IE_bblock_cross_jump = 525,
};

void blockopt_assert(int line)
{
    fatal_internal_error("blockopt", line);
}

// The do/while form makes the check one statement, so it can stand under an unbraced if or for. It
// does not depend on a debug build.
#define BB_CHECK(cond, number) do { if (!(cond)) blockopt_assert(number); } while (0)

void block_module_init()
{
    // Nothing is prepared that another module reads; the state starts empty.
}

// ---------------------------------------------------------------------------
// Allocation and release

BasicBlock *bblock_new()
{
    // A recycled block still holds its free-list link in next and the remains of its former use.
    // The memset below clears both, so callers can rely on zero fields and on the block being in
    // no list.
    BasicBlock *b = bb_free_blocks;
    if (b)
        bb_free_blocks = b->next;
    else
        b = (BasicBlock *)pool_alloc(sizeof(BasicBlock));
    memset(b, 0, sizeof *b);
    return b;
}

// Releases what the block owns and puts the block itself on the free list, not back to the pool.
// It does not unlink b from the function's chain or from its neighbours' succ and pred lists; the
// caller does that first.
void bblock_free(BasicBlock *b)
{
    BB_CHECK(b, BLOCKOPT_IE_bblock_free);
    expr_free_tree(b->expr);
    b->expr = nullptr;
    list_release(&b->succ);
    list_release(&b->pred);
    if (!el_frontend_mode)
        for (BitVector &v : b->cg_sets)
            if (v) {
                bitvec_free(v);
                v = nullptr;
            }
    // Only inline-assembler blocks carry an instruction list; whatever the
    // block's kind became, the list goes with it.
    if (b->code) {
        code_list_free(b->code);
        b->code = nullptr;
    }
    // The kind decides which member of kind_data is released, so kind and kind_data must agree
    // here. Code that hands a case table to another block has to clear the pointer or change the
    // kind, or the table would be released twice.
    switch (b->kind) {
    case BK_switch:
    case BK_switch8:
    case BK_switch9:
        mem_release(b->kind_data.case_table);
        break;
    case BK_catch:
        if (b->kind_data.catch_type)
            typenode_release(b->kind_data.catch_type);
        break;
    default:
        break;
    }
    b->kind_data.case_table = nullptr;
    b->next = bb_free_blocks;
    bb_free_blocks = b;
}

void bblock_free_list(BasicBlock **list)
{
    BasicBlock *b = *list;
    while (b) {
        // Read before the call, because bblock_free reuses next as the free-list link.
        BasicBlock *next = b->next;
        bblock_free(b);
        b = next;
    }
    *list = nullptr;
}

// ---------------------------------------------------------------------------
// Building the list

void bblock_end_and_next(unsigned kind, BasicBlock *next)
{
    // Closes the current block and makes next the current one; a null next gets a fresh block. No
    // successor is recorded here, so a caller whose block can go on to another one adds the edge
    // itself.
    BasicBlock *b = bblock_cur;
    BB_CHECK(b, BLOCKOPT_IE_bblock_end_and_next);
    b->kind = (uint8_t)kind;
    // The same count ends this block's range of local objects and starts the next one's. With 5
    // objects so far, b ends at 5 and next starts at 5, so object 5, when it comes, belongs to
    // next.
    b->obj_end = func_local_objects.count;
    bblock_last = b;
    if (!next)
        next = bblock_new();
    b->next = next;
    bblock_cur = next;
    next->obj_start = func_local_objects.count;
    next->try_context = b->try_context;
}

void bblock_branch_new(BasicBlock *target, BasicBlock *next)
{
    BB_CHECK(target && bblock_cur, BLOCKOPT_IE_bblock_branch_new);
    // The edge must be added before the block is ended, since bblock_end_and_next moves bblock_cur
    // on to the next block.
    list_add_last(target, &bblock_cur->succ);
    // A block that carries an instruction list is marked BK_asm even though it simply goes on to
    // target, which is how the folding and merging code knows to leave it alone.
    bblock_end_and_next(bblock_cur->code ? BK_asm : BK_goto, next);
}

void bblock_jump_to(BasicBlock *target)
{
    // The target is both the successor and the next block in the chain, so control falls through
    // into it.
    bblock_branch_new(target, target);
}

void bblock_jump_new()
{
    BasicBlock *b = bblock_new();
    bblock_branch_new(b, b);
}

void bblock_append_expr(BasicBlock *b, ExprNode *e)
{
    BB_CHECK(el_frontend_mode, BLOCKOPT_IE_bblock_append_expr_el_frontend_mode);
    BB_CHECK(b, BLOCKOPT_IE_bblock_append_expr);
    if (!e)
        return;
    // Walks down the right operands of the comma chain and hangs e at its end. Appending c to (a,
    // b) gives (a, (b, c)). Each comma node passed takes the type of e, because the value of the
    // whole chain is now that of e.
    ExprNode **slot = &b->expr;
    while (*slot && (*slot)->op == op_comma) {
        expr_replace_type(*slot, e->type);
        slot = &(*slot)->right;
    }
    *slot = *slot ? expr_make_binary(op_comma, e->type, *slot, e) : e;
}

// Ends the last block without starting another. With bblock_cur null afterwards, a further
// bblock_end_and_next or bblock_branch_new stops with an internal error until a new current block
// is set.
void bblock_end_function(int return_zero)
{
    BasicBlock *b = bblock_cur;
    BB_CHECK(b, BLOCKOPT_IE_bblock_end_function);
    b->obj_end = func_local_objects.count;
    b->scope_end = b;
    if (return_zero) {
        // The constant goes behind whatever the block already computes, so earlier side effects
        // still happen and the value returned is 0.
        bblock_append_expr(b, expr_make_int_const(typenode_basic_types[ty_int], 0));
        b->kind = BK_retexp;
    } else {
        b->kind = BK_ret;
    }
    bblock_cur = nullptr;
    bblock_last = nullptr;
}

// ---------------------------------------------------------------------------
// Numbering, predecessors, reachability

void bblock_number_all()
{
    // Numbers run from 0 in chain order: three blocks get 0, 1 and 2, with bblock_count 3 and
    // bblock_count3 9. Blocks removed or inserted later are not renumbered.
    int n = 0;
    for (BasicBlock *b = bblock_start; b; b = b->next)
        b->number = n++;
    bblock_count = n;
    bblock_count3 = 3 * n;
}

void bblock_compute_predecessors()
{
    // All lists are emptied before any edge is added, as an edge may lead to a block anywhere in
    // the chain and a later release would lose it.
    for (BasicBlock *b = bblock_start; b; b = b->next)
        list_release(&b->pred);
    for (BasicBlock *b = bblock_start; b; b = b->next)
        for (ListCell *c = b->succ; c; c = c->next) {
            BasicBlock *s = (BasicBlock *)c->data;
            BB_CHECK(s, BLOCKOPT_IE_bblock_compute_predecessors);
            // One cell is added per edge, so a block that names the same successor twice appears
            // twice in that successor's list.
            list_add_last(b, &s->pred);
        }
    // Nothing may jump back to the first block.
    BB_CHECK(!bblock_start || !bblock_start->pred, BLOCKOPT_IE_bblock_compute_predecessors_bblock_start);
}

static void bb_mark_from(BasicBlock *root, std::vector<BasicBlock *> &pending)
{
    // An explicit stack replaces recursion, so a long chain of blocks cannot exhaust the call
    // stack. A block can be pushed more than once before it is marked; the test after the pop
    // drops the repeats, and it also ends loops.
    pending.push_back(root);
    while (!pending.empty()) {
        BasicBlock *b = pending.back();
        pending.pop_back();
        if (b->bflags & BF_reached)
            continue;
        b->bflags |= BF_reached;
        for (ListCell *c = b->succ; c; c = c->next) {
            BasicBlock *s = (BasicBlock *)c->data;
            BB_CHECK(s, BLOCKOPT_IE_bb_mark_from);
            if (!(s->bflags & BF_reached))
                pending.push_back(s);
        }
    }
}

void bblock_remove_unreachable()
{
    // Marks from the entry and from the kept blocks, then unlinks and frees the rest. Only the
    // chain from bblock_start is repaired; bblock_cur and bblock_last are not adjusted if they
    // name a removed block.
    if (!bblock_start)
        return;
    for (BasicBlock *b = bblock_start; b; b = b->next)
        b->bflags &= (uint16_t)~BF_reached;
    // A block that is never removed stays a root: what it jumps to must stay
    // too, or its successor list would name freed blocks.
    std::vector<BasicBlock *> pending;
    bb_mark_from(bblock_start, pending);
    for (BasicBlock *b = bblock_start; b; b = b->next)
        if (b->bflags & BF_keep)
            bb_mark_from(b, pending);

    BasicBlock *prev = bblock_start;   // the first block is always reached
    for (BasicBlock *b = prev->next; b; b = prev->next) {
        if (b->bflags & (BF_reached | BF_keep)) {
            prev = b;
            continue;
        }
        // The surviving successors must forget this block, or their predecessor lists would name a
        // block that is on the free list.
        for (ListCell *c = b->succ; c; c = c->next)
            list_remove_data(b, &((BasicBlock *)c->data)->pred);
        // The following block inherits the larger weight: removing a block of weight 8 in front of
        // one of weight 1 leaves 8.
        if (b->next && b->weight > b->next->weight)
            b->next->weight = b->weight;
        prev->next = b->next;
        bblock_free(b);
        bblock_changes++;
        bblock_count--;
    }
    if (!el_frontend_mode) {
        int n = 0;
        for (BasicBlock *b = bblock_start; b; b = b->next)
            n++;
        // Outside front-end mode the count must already match the chain on entry, so
        // bblock_number_all has to run before this.
        BB_CHECK(n == bblock_count, BLOCKOPT_IE_bblock_remove_unreachable);
    }
}

// ---------------------------------------------------------------------------
// Folding of conditional shapes

static bool bb_only_pred_is(BasicBlock *b, BasicBlock *p)
{
    // True for exactly one cell, so two edges from p, which make two cells, do not qualify. The
    // predecessor lists must be up to date.
    return b->pred && !b->pred->next && b->pred->data == p;
}

static BasicBlock *bb_succ(BasicBlock *b, int i)
{
    // An index past the end gives null; bb_fold_conditional uses this to check that there is no
    // third successor.
    ListCell *c = list_item_at(i, b->succ);
    return c ? (BasicBlock *)c->data : nullptr;
}

// cond ? t : f, of the type of t.
static ExprNode *bb_make_cond(ExprNode *cond, ExprNode *t, ExprNode *f)
{
    ExprNode *colon = expr_make_binary(op_colon2, t->type, t, f);
    return expr_make_binary(op_cond, t->type, cond, colon);
}

static ExprNode *bb_make_logical(unsigned op, ExprNode *cond, ExprNode *e)
{
    // The result is int whatever the operand types are.
    return expr_make_binary(op, typenode_basic_types[ty_int], cond, e);
}

// Replaces `from` by `to` in the data of one cell of a list.
static void bb_replace_in_list(ListCell *list, BasicBlock *from, BasicBlock *to)
{
    for (ListCell *c = list; c; c = c->next)
        if (c->data == from) {
            c->data = to;
            return;
        }
}

// Turns a two-way branch into one expression in b. Successor 0 is taken when the condition is
// true, successor 1 when it is false. The absorbed blocks stay in the chain, without predecessors,
// until bblock_remove_unreachable drops them.
static void bb_fold_conditional(BasicBlock *b)
{
    BasicBlock *t = bb_succ(b, 0);
    BasicBlock *f = bb_succ(b, 1);
    if (!b->expr || !t || !f || bb_succ(b, 2))
        return;
    // T disappears into b, so no other block may enter it, and the function's entry cannot be
    // given up.
    if (!bb_only_pred_is(t, b) || t == f || t == bblock_start)
        return;
    if (!el_frontend_mode && t->expr && !op_is_leaf(t->expr->op))
        return;

    // if (c) T; where T falls into F: c && T.
    if (t->kind == BK_goto && t->succ && !t->succ->next && t->succ->data == f) {
        b->kind = BK_goto;
        // With an empty T the condition alone remains, evaluated for its side effects. The value
        // of b's expression no longer steers anything, as b is now a plain jump to F.
        if (t->expr) {
            b->expr = bb_make_logical(op_andand, b->expr, t->expr);
            t->expr = nullptr;
        }
        list_remove_data(t, &b->succ);
        // T keeps its own edge to F, so F still lists T as a predecessor until the unreachable T
        // is removed.
        list_remove_data(b, &t->pred);
        bblock_changes++;
        return;
    }
    if (!bb_only_pred_is(f, b) || f == bblock_start)
        return;

    // if (c) return T; else return F;  ->  return c ? T : F;
    if (t->kind == BK_retexp && f->kind == BK_retexp && t->expr && f->expr) {
        // Both trees now belong to b; clearing the old pointers keeps them from being freed a
        // second time with their blocks.
        b->kind = BK_retexp;
        b->expr = bb_make_cond(b->expr, t->expr, f->expr);
        t->expr = f->expr = nullptr;
        list_release(&b->succ);
        list_release(&t->pred);
        list_release(&f->pred);
        bblock_changes++;
        return;
    }

    // Both branches jump to the same block X.
    if (t->kind == BK_goto && f->kind == BK_goto && t->succ && !t->succ->next && f->succ &&
        !f->succ->next && t->succ->data == f->succ->data) {
        BasicBlock *x = (BasicBlock *)t->succ->data;
        // Four cases for condition c: both sides empty leaves c, only F filled gives c || F, only
        // T filled gives c && T, and both filled give c ? T : F.
        ExprNode *c = b->expr;
        if (!t->expr && !f->expr)
            b->expr = c;
        else if (!t->expr)
            b->expr = bb_make_logical(op_oror, c, f->expr);
        else if (!f->expr)
            b->expr = bb_make_logical(op_andand, c, t->expr);
        else
            b->expr = bb_make_cond(c, t->expr, f->expr);
        t->expr = f->expr = nullptr;
        b->kind = BK_goto;
        list_release(&b->succ);
        list_add_last(x, &b->succ);
        // The two edges into X become one: predecessors {t, f} turn into {b}.
        list_remove_data(t, &x->pred);
        list_remove_data(f, &x->pred);
        list_add_last(b, &x->pred);
        for (BasicBlock *e : {t, f}) {
            // Made an empty return, so that their later removal touches neither X nor b.
            e->kind = BK_ret;
            list_release(&e->succ);
            list_release(&e->pred);
        }
        bblock_changes++;
    }
}

// Absorbs the single successor s into j when j is the only way into s. The expression, kind, kind
// data and outgoing edges of s all move to j, and s is left as an empty, unreachable return block.
static void bb_fold_jump(BasicBlock *j)
{
    if (!el_frontend_mode || !j->succ || j->succ->next)
        return;
    BasicBlock *s = (BasicBlock *)j->succ->data;
    if (!s || s == j || !bb_only_pred_is(s, j) || s == bblock_start)
        return;
    if (s->kind == BK_asm || s->kind == BK_try || s->kind == BK_seh_try)
        return;
    // Joining blocks of different try contexts would move the expression of s into another
    // protected region.
    if (s->try_context != j->try_context)
        return;
    bblock_append_expr(j, s->expr);
    s->expr = nullptr;
    j->kind = s->kind;
    j->kind_data = s->kind_data;
    j->outer_index = s->outer_index;
    // The case table now belongs to j; s must not keep a second pointer to it.
    s->kind_data.case_table = nullptr;
    list_release(&j->succ);
    j->succ = s->succ;
    s->succ = nullptr;
    // Each call changes one cell, which matches the lists: if s names a successor twice, that
    // successor holds s twice, and the two calls here replace both.
    for (ListCell *c = j->succ; c; c = c->next)
        bb_replace_in_list(((BasicBlock *)c->data)->pred, s, j);
    list_release(&s->pred);
    s->kind = BK_ret;
    bblock_changes++;
}

void bblock_fold_conditions()
{
    // One try block of either kind switches the folding off for the whole function.
    for (BasicBlock *b = bblock_start; b; b = b->next)
        if (b->kind == BK_try || b->kind == BK_seh_try)
            return;
    for (BasicBlock *b = bblock_start; b; b = b->next) {
        if (b->kind == BK_cond)
            bb_fold_conditional(b);
        // A second test and not an else: a condition just folded into a BK_goto can absorb its
        // successor in the same visit. Each block is visited once, so if j absorbs a later s that
        // jumps on to u, joining j with u takes another call.
        if (b->kind == BK_goto)
            bb_fold_jump(b);
    }
}

// A block list of a loaded precompiled-header image (never loaded in this
// tool): every pointer of every block that lies in the image is moved by the
// load offset, the expression tree with its own module.
void bblock_fix_pch_pointers(BasicBlock **list)
{
    // The loop works on the address of each link, so the pointer is moved in place before it is
    // followed. Reading a link before pch_move would use the address from before the load.
    for (BasicBlock **link = list; link; link = *link ? &(*link)->next : nullptr) {
        pch_move(link);
        BasicBlock *b = *link;
        if (!b)
            break;
        expr_fix_pch_pointers(&b->expr);
        for (ListCell **cells : {&b->succ, &b->pred})
            for (ListCell **c = cells;; c = &(*c)->next) {
                pch_move(c);
                if (!*c)
                    break;
                pch_move((BasicBlock **)&(*c)->data);
            }
        pch_move(&b->try_context);
        // Only the kind tells which member of kind_data holds a pointer to move.
        switch (b->kind) {
        case BK_switch:
        case BK_switch8:
        case BK_switch9:
            pch_move(&b->kind_data.case_table);
            break;
        case BK_catch:
            pch_move(&b->kind_data.catch_type);
            break;
        case BK_try:
            pch_move(&b->kind_data.eh_cv);
            break;
        default:
            break;
        }
        pch_move(&b->pos.Sfilptr);
        pch_move(&b->code);
        pch_move(&b->scope_end);
        pch_move(&b->init_sym);
        pch_move(&b->label_context);
        pch_move(&b->goto_chain);
    }
}

// ---------------------------------------------------------------------------
// Block merging

static bool bb_never_merged(unsigned kind)
{
    return kind == BK_asm || kind == BK_try || kind == BK_catch || kind == BK_seh_try || kind == BK_finally;
}

static bool bb_same_case_tables(BasicBlock *a, BasicBlock *b)
{
    // The first word of a table gives the number of 64-bit words after it that are compared: with
    // 3 there, 24 bytes. The order of entries counts, and two missing tables are equal.
    uint64_t *x = a->kind_data.case_table, *y = b->kind_data.case_table;
    if (!x || !y)
        return x == y;
    if (x[0] != y[0])
        return false;
    return memcmp(x + 1, y + 1, (size_t)x[0] * sizeof(uint64_t)) == 0;
}

static bool bb_has_asm_succ_to(BasicBlock *target)
{
    for (BasicBlock *b = bblock_start; b; b = b->next)
        if (b->kind == BK_asm && list_find_item(target, b->succ))
            return true;
    return false;
}

// Where two blocks do the same and go on to the same places, sends the predecessors of the earlier
// one, a, to the later one, b. It needs current predecessor lists. The block a stays in the chain,
// with its expression and outgoing edges, for bblock_remove_unreachable to drop.
void bblock_merge_identical()
{
    BB_CHECK(bblock_start, BLOCKOPT_IE_bblock_merge_identical_bblock_start);
    bool has_asm = false;
    for (BasicBlock *b = bblock_start; b; b = b->next)
        if (b->kind == BK_asm)
            has_asm = true;

    for (BasicBlock *a = bblock_start; a; a = a->next) {
        if ((a->bflags & BF_cg20) || bb_never_merged(a->kind))
            continue;
        for (BasicBlock *b = a->next; b; b = b->next) {
            if (b->kind != a->kind)
                continue;
            if (!el_frontend_mode && (b->bflags & BF_cg20) && b->succ)
                continue;
            if (!list_same_items(a->succ, b->succ) || a->try_context != b->try_context)
                continue;
            if (!expr_trees_equal(a->expr, b->expr))
                continue;
            if (a->kind == BK_switch && !bb_same_case_tables(a, b))
                continue;
            BB_CHECK(!b->code, BLOCKOPT_IE_bblock_merge_identical_code);
            // The entry cannot be redirected. This depends on a alone, so no other b would help
            // and the search ends.
            if (a == bblock_start)
                break;
            bool asm_pred = false;
            for (ListCell *c = a->pred; c; c = c->next)
                if (((BasicBlock *)c->data)->kind == BK_asm)
                    asm_pred = true;
            // Edges out of inline assembler are not redirected. The search over the whole chain
            // runs only in a function that has such a block.
            if (asm_pred || (has_asm && bb_has_asm_succ_to(a)))
                break;
            // If p jumps to a twice, a lists p twice. The first visit redirects both edges and
            // adds p to b twice; the second finds nothing left to change, so the number of cells
            // still equals the number of edges.
            for (ListCell *c = a->pred; c; c = c->next) {
                BasicBlock *p = (BasicBlock *)c->data;
                for (ListCell *s = p->succ; s; s = s->next)
                    if (s->data == a) {
                        s->data = b;
                        list_add_last(p, &b->pred);
                    }
            }
            list_release(&a->pred);
            bblock_changes++;
            break;
        }
    }
}

// Takes a comma tree apart into its operands, the one evaluated last at the head: (a, (b, c))
// gives c, b, a. The comma nodes are freed, so the caller must drop its pointer to e.
// bblock_list_to_expr is the reverse.
ListCell *bblock_expr_to_list(ExprNode *e)
{
    ListCell *list = nullptr;
    if (!e)
        return nullptr;
    // Each pending entry is a subtree still to be taken apart, in order;
    // a comma node is marked with the list length when it was opened, so
    // that an operand pair that gave nothing is found.
    struct Item {
        ExprNode *e;
        int mark;
    };
    std::vector<Item> pending{{e, -1}};
    int length = 0;
    while (!pending.empty()) {
        Item it = pending.back();
        pending.pop_back();
        if (it.mark >= 0) {
            // Both operands of a comma node are done.
            BB_CHECK(length > it.mark, BLOCKOPT_IE_bblock_expr_to_list);
            ExprNode *n = it.e;
            // The operands live on in the list, so they are detached before the comma node is
            // freed; otherwise expr_free_tree would take them along.
            n->left = nullptr;
            n->right = nullptr;
            expr_free_tree(n);
            continue;
        }
        ExprNode *n = it.e;
        if (!n)
            continue;
        if (n->op == op_comma) {
            pending.push_back({n, length});
            // The left operand is pushed last and so comes off the stack first, which keeps
            // evaluation order.
            pending.push_back({n->right, -1});
            pending.push_back({n->left, -1});
            continue;
        }
        list_add_first(n, &list);
        length++;
    }
    return list;
}

ExprNode *bblock_list_to_expr(ListCell *list)
{
    // Joining from the head builds the tree from its end: c, b, a gives c, then (b, c), then (a,
    // (b, c)). The cells are released but the trees are kept, and the caller's own list pointer is
    // stale afterwards.
    ExprNode *e = nullptr;
    for (ListCell *c = list; c; c = c->next)
        e = expr_join_comma((ExprNode *)c->data, e);
    list_release(&list);
    return e;
}

// Moves equal expressions at the end of two blocks with the same continuation into one new block
// that both jump to. This saves code at the price of a jump, so the pass does nothing when GO_time
// is set.
void bblock_cross_jump()
{
    BB_CHECK(!el_frontend_mode, BLOCKOPT_IE_bblock_cross_jump);
    if (go_flags & GO_time)
        return;
    std::unordered_map<BasicBlock *, ListCell *> lists;
    for (BasicBlock *b = bblock_start; b; b = b->next) {
        // For the length of the pass the trees belong to these lists and each expr is null; the
        // last loop puts them back together.
        lists[b] = bblock_expr_to_list(b->expr);
        b->expr = nullptr;
    }

    for (BasicBlock *a = bblock_start; a; a = a->next) {
        if (!lists[a] || bb_never_merged(a->kind))
            continue;
        for (BasicBlock *b = a->next; b; b = b->next) {
            if (b->kind != a->kind || !list_same_items(a->succ, b->succ) || !lists[b] ||
                a->try_context != b->try_context)
                continue;
            if (a->kind == BK_switch && !bb_same_case_tables(a, b))
                continue;
            // The heads are the expressions evaluated last. One equal pair is enough to split off
            // a shared tail.
            if (!expr_trees_equal((ExprNode *)lists[a]->data, (ExprNode *)lists[b]->data))
                continue;

            // If a computes x, y, z and b computes w, y, z, the lists are z, y, x and z, y, w. The
            // new block n receives y, z, while a keeps x, b keeps w, and both jump to n. As n
            // comes after b in the chain, the outer loop reaches it later and can match its tail
            // again.
            BasicBlock *n = bblock_new();
            n->next = b->next;
            b->next = n;
            n->kind = a->kind;
            n->try_context = a->try_context;
            if (a->kind == BK_switch || a->kind == BK_switch8 || a->kind == BK_switch9) {
                // n takes over the table of a, and the table of b is released, so that a single
                // owner remains.
                n->kind_data = a->kind_data;
                a->kind_data.case_table = nullptr;
                mem_release(b->kind_data.case_table);
                b->kind_data.case_table = nullptr;
            }
            n->succ = a->succ;
            a->succ = nullptr;
            list_release(&b->succ);
            // Each successor now has n as its predecessor in place of a and b.
            for (ListCell *c = n->succ; c; c = c->next) {
                BasicBlock *x = (BasicBlock *)c->data;
                list_remove_data(a, &x->pred);
                list_remove_data(b, &x->pred);
                list_add_last(n, &x->pred);
            }
            a->kind = b->kind = BK_goto;
            list_add_last(n, &a->succ);
            list_add_last(n, &b->succ);
            list_add_last(a, &n->pred);
            list_add_last(b, &n->pred);

            // Move the equal trailing expressions, the last one first.
            ListCell *moved = nullptr;
            // References to the elements of an unordered_map stay valid when others are inserted,
            // so these reach the stored lists themselves and the removals below take effect there.
            ListCell *&la = lists[a];
            ListCell *&lb = lists[b];
            while (la && lb && expr_trees_equal((ExprNode *)la->data, (ExprNode *)lb->data)) {
                // The tree of a is kept and its equal in b is freed. Adding at the end keeps the
                // last expression at the head of moved, the order bblock_list_to_expr expects.
                list_add_last(la->data, &moved);
                expr_free_tree((ExprNode *)lb->data);
                list_remove_data(la->data, &la);
                list_remove_data(lb->data, &lb);
            }
            lists[n] = moved;
            bblock_count++;
            bblock_changes++;
            break;
        }
    }

    for (BasicBlock *b = bblock_start; b; b = b->next) {
        auto it = lists.find(b);
        b->expr = it == lists.end() ? nullptr : bblock_list_to_expr(it->second);
    }
}
