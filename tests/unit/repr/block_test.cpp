// Basic blocks: building the list, expression chains, numbering and
// predecessors, removal of unreachable blocks, folding of conditional
// shapes, and the block-merging passes with the comma-list conversions.
#include "tests/unit/support/fixtures.h"

#include <initializer_list>

#include "foundation/go.h"
#include "include/block.h"
#include "include/el.h"
#include "include/type.h"
#include "parser/func.h"
#include "repr/blockopt.h"
#include "repr/el.h"
#include "repr/type.h"

namespace {

using testsupport::stdout_to_stderr;

// The report of internal error `number` of the module.
std::string bb_internal(int number)
{
    // EXPECT_EXIT searches the child's stderr for this pattern, so both anchors are needed to
    // demand that the report is the whole output, with nothing printed before or after it.
    return "^Internal error: blockopt " + std::to_string(number) + "\n$";
}

// Fixture that gives each test an empty block list, zeroed counters and front-end mode. The block
// list, the counters and the mode are process-wide globals, so whatever one test leaves in them
// would be seen by the next.
class BlockTest : public testsupport::FrontEndTest {
protected:
    bool saved_mode = false;
    uint32_t saved_go = 0;
    testsupport::OwnedSymbols symbols;

    void SetUp() override
    {
        FrontEndTest::SetUp();
        settings.ptr_type = ty_ptr;
        typenode_module_init();
        // The two globals must be saved before the next lines overwrite the mode; TearDown puts
        // them back.
        saved_mode = el_frontend_mode;
        saved_go = go_flags;
        el_frontend_mode = true;
        expr_module_init();
        bblock_start = bblock_cur = bblock_last = nullptr;
        bblock_changes = 0;
        bblock_count = 0;
        func_local_objects.count = 0;
    }

    void TearDown() override
    {
        // Code pointers are cleared before the release because a test may store something other
        // than real code there, such as a block cast to CodeItem.
        for (BasicBlock *b = bblock_start; b; b = b->next)
            b->code = nullptr;
        bblock_free_list(&bblock_start);
        bblock_cur = bblock_last = nullptr;
        // The mode is restored only after the list is released, so a test that switched to
        // back-end mode has its nodes released in the mode they were made in.
        el_frontend_mode = saved_mode;
        go_flags = saved_go;
        FrontEndTest::TearDown();
    }

    // The table holds one node per type code, which is why the tests can compare types by pointer.
    static TypeNode *basic(uint32_t code) { return typenode_basic_types[code]; }
    static ExprNode *num(int64_t v, uint32_t code = ty_int) { return expr_make_int_const(basic(code), v); }

    ExprNode *var(const char *name)
    {
        Symbol *s = symbols.make(name, sc_auto);
        // The type has to be stored before the node is made, since expr_make_var() takes the
        // node's type from the symbol.
        typenode_store(&s->type, basic(ty_int));
        return expr_make_var(s);
    }

    // A list of blocks linked in order, the first one the function's start.
    std::vector<BasicBlock *> blocks(int n)
    {
        std::vector<BasicBlock *> v;
        for (int i = 0; i < n; i++) {
            v.push_back(bblock_new());
            if (i)
                v[i - 1]->next = v[i];
        }
        // n must be at least 1, as v[0] is read without a check. Only bblock_start is set;
        // bblock_cur and bblock_last stay null, so tests that need an open block set it
        // themselves.
        bblock_start = v[0];
        return v;
    }

    // Adds to the successors in the order given and keeps duplicates as separate edges. For
    // BK_cond the first successor is the one taken when the condition holds. Predecessors are not
    // touched; bblock_compute_predecessors() derives them afterwards.
    static void ends(BasicBlock *b, unsigned kind, std::initializer_list<BasicBlock *> succ = {})
    {
        b->kind = (uint8_t)kind;
        for (BasicBlock *s : succ)
            list_add_last(s, &b->succ);
    }

    // Flattens a list in order, a null list giving an empty vector. Comparing the result with of()
    // therefore checks order and duplicates, not just membership.
    static std::vector<void *> items(ListCell *list)
    {
        std::vector<void *> v;
        for (; list; list = list->next)
            v.push_back(list->data);
        return v;
    }
    static std::vector<void *> of(std::initializer_list<BasicBlock *> l) { return {l.begin(), l.end()}; }
    // Compares addresses only and never reads through b, so it may be asked about a block that has
    // already been removed.
    static bool in_list(BasicBlock *b)
    {
        for (BasicBlock *x = bblock_start; x; x = x->next)
            if (x == b)
                return true;
        return false;
    }
};

// ---------------------------------------------------------------------------
// Building the list

TEST_F(BlockTest, EndingABlockLinksTheNextAndCarriesCountsAndTryContext)
{
    BasicBlock *first = bblock_start = bblock_cur = bblock_new();
    BasicBlock *try_block = bblock_new();
    first->try_context = try_block;
    func_local_objects.count = 2;

    // Ends the open block as a jump to a fresh one. The object count of 2 becomes both the end of
    // the first block's range and the start of the next one's, so the ranges join without a gap.
    bblock_jump_new();
    BasicBlock *second = bblock_cur;
    EXPECT_EQ(first->kind, BK_goto);
    EXPECT_EQ(items(first->succ), of({second}));
    EXPECT_EQ(first->next, second);
    EXPECT_EQ(first->obj_end, 2);
    EXPECT_EQ(second->obj_start, 2);
    EXPECT_EQ(second->try_context, try_block);
    // bblock_last is the block that was just ended, not the one now open.
    EXPECT_EQ(bblock_last, first);

    // A block that carries inline-assembler code ends as kind 6.
    BasicBlock *label = bblock_new();
    second->code = (CodeItem *)label;   // any non-null list; never freed here
    // Here the caller supplies the next block. It is linked behind the one being ended and becomes
    // the open block, as a fresh one does in bblock_jump_new().
    bblock_jump_to(label);
    EXPECT_EQ(second->kind, BK_asm);
    EXPECT_EQ(bblock_cur, label);
    EXPECT_EQ(second->next, label);
    second->code = nullptr;

    // The statement runs in a child process, so the exit and any change to the block list stay
    // there. stdout is redirected because only stderr is matched.
    EXPECT_EXIT((stdout_to_stderr(), bblock_branch_new(nullptr, nullptr)), ::testing::ExitedWithCode(1),
                bb_internal(126));
    // try_block was only referenced as a context and never linked by next, so the release in
    // TearDown would not reach it.
    bblock_free(try_block);
}

// The chain grows at its right end: a alone, then (a, l), then (a, (l, c)). A null expression in
// between leaves it as it was.
TEST_F(BlockTest, AppendedExpressionsStayInOrderAndTheChainTakesTheLastType)
{
    BasicBlock *b = bblock_start = bblock_cur = bblock_new();
    ExprNode *a = num(1), *l = num(2, ty_long), *c = num(3, ty_char);
    bblock_append_expr(b, a);
    EXPECT_EQ(b->expr, a);
    bblock_append_expr(b, l);
    bblock_append_expr(b, nullptr);
    bblock_append_expr(b, c);
    ASSERT_EQ(b->expr->op, op_comma);            // (a, (l, c))
    EXPECT_EQ(b->expr->left, a);
    ASSERT_EQ(b->expr->right->op, op_comma);
    EXPECT_EQ(b->expr->right->left, l);
    EXPECT_EQ(b->expr->right->right, c);
    // Both commas must have the type of c. The outer one was the whole chain when the long l was
    // last, so appending c has to update its type as well.
    EXPECT_EQ(b->expr->type, basic(ty_char));
    EXPECT_EQ(b->expr->right->type, basic(ty_char));

    // The mode is switched inside the child only; the parent stays in front-end mode.
    EXPECT_EXIT((stdout_to_stderr(), el_frontend_mode = false, bblock_append_expr(b, a)),
                ::testing::ExitedWithCode(1), bb_internal(144));
}

TEST_F(BlockTest, EndingTheFunctionMakesAReturn)
{
    for (int flag : {0, 1}) {
        BasicBlock *b = bblock_start = bblock_cur = bblock_new();
        func_local_objects.count = 3;
        // Flag 0 ends the block as a plain return without an expression; flag 1 makes it return an
        // int constant 0. Either way no block is left open.
        bblock_end_function(flag);
        EXPECT_EQ(b->kind, flag ? BK_retexp : BK_ret);
        EXPECT_EQ(b->obj_end, 3);
        EXPECT_EQ(b->scope_end, b);
        EXPECT_EQ(bblock_cur, nullptr);
        EXPECT_EQ(bblock_last, nullptr);
        if (flag) {
            ASSERT_NE(b->expr, nullptr);
            EXPECT_EQ(b->expr->op, op_const);
            EXPECT_EQ(expr_value_int(b->expr), 0);
            EXPECT_EQ(b->expr->type, basic(ty_int));
        } else {
            EXPECT_EQ(b->expr, nullptr);
        }
        // Released in each round, because the next round overwrites bblock_start and would lose
        // this list.
        bblock_free_list(&bblock_start);
    }
}

// ---------------------------------------------------------------------------
// Numbering, predecessors, unreachable blocks

TEST_F(BlockTest, PredecessorsAreRebuiltFromTheSuccessors)
{
    auto b = blocks(3);
    ends(b[0], BK_cond, {b[2], b[2]});
    ends(b[1], BK_goto, {b[2]});
    ends(b[2], BK_ret);
    list_add_last(b[0], &b[2]->pred);            // stale entries are dropped
    bblock_compute_predecessors();
    // b[0] appears once per edge, so twice, and before b[1] because blocks are visited in list
    // order. Had the stale entry survived, b[0] would appear three times.
    EXPECT_EQ(items(b[2]->pred), of({b[0], b[0], b[1]}));
    EXPECT_EQ(b[1]->pred, nullptr);

    bblock_number_all();
    EXPECT_EQ(bblock_count, 3);
    // Three times the block count, 3 * 3 = 9. Numbers start at 0, so the third block has number 2.
    EXPECT_EQ(bblock_count3, 9);
    EXPECT_EQ(b[2]->number, 2);

    // The first block must not have predecessors; an edge leading to it is reported as error 194.
    list_add_last(b[0], &b[2]->succ);            // a jump back to the first block
    EXPECT_EXIT((stdout_to_stderr(), bblock_compute_predecessors()), ::testing::ExitedWithCode(1),
                bb_internal(194));
    // The jump back to b[0] is still in place, yet the null successor in the earlier block b[1] is
    // what gets reported.
    list_add_last(nullptr, &b[1]->succ);
    EXPECT_EXIT((stdout_to_stderr(), bblock_compute_predecessors()), ::testing::ExitedWithCode(1),
                bb_internal(191));
    // The null entry and the jump back are taken out before TearDown releases the blocks.
    list_release(&b[1]->succ);
    list_release(&b[2]->succ);
}

TEST_F(BlockTest, UnreachableBlocksAreRemovedAndKeptBlocksKeepTheirTargets)
{
    auto b = blocks(6);
    ends(b[0], BK_cond, {b[1], b[3]});
    ends(b[1], BK_ret);
    ends(b[2], BK_goto, {b[3]});                 // after a return, no label
    b[2]->weight = 5;
    ends(b[3], BK_ret);
    b[3]->weight = 1;
    ends(b[4], BK_goto, {b[5]});                 // unreachable, but its address is taken
    b[4]->bflags = BF_keep;
    ends(b[5], BK_ret);
    // Having an expression does not save a block that nothing reaches.
    b[2]->expr = num(7);
    bblock_compute_predecessors();
    // Numbering sets bblock_count to 6, which the removal must bring down to 5.
    bblock_number_all();

    bblock_remove_unreachable();
    EXPECT_FALSE(in_list(b[2]));
    EXPECT_EQ(b[1]->next, b[3]);
    // Before the removal this list also held b[2]; a removed block must not stay behind as a
    // predecessor.
    EXPECT_EQ(items(b[3]->pred), of({b[0]}));
    // b[3] started with weight 1 and ends with the 5 of the block removed in front of it. Adding
    // the two would have given 6.
    EXPECT_EQ(b[3]->weight, 5);
    EXPECT_TRUE(in_list(b[4]));
    // Nothing but b[4] leads to b[5], so reachability has to continue from a kept block to its
    // successors.
    EXPECT_TRUE(in_list(b[5]));
    EXPECT_EQ(bblock_changes, 1);
    EXPECT_EQ(bblock_count, 5);
}

// ---------------------------------------------------------------------------
// Folding of conditional shapes

TEST_F(BlockTest, TwoValueReturnsFoldIntoOneConditionalReturn)
{
    // The shape of "if (a) return b; return 0;", which becomes "return a ? b : 0;" in b[0].
    auto b = blocks(3);
    ExprNode *cond = var("a"), *tv = var("b"), *fv = num(0);
    b[0]->expr = cond;
    ends(b[0], BK_cond, {b[1], b[2]});
    ends(b[1], BK_retexp);
    b[1]->expr = tv;
    ends(b[2], BK_retexp);
    b[2]->expr = fv;
    bblock_compute_predecessors();

    bblock_fold_conditions();
    EXPECT_EQ(b[0]->kind, BK_retexp);
    EXPECT_EQ(b[0]->succ, nullptr);
    ExprNode *e = b[0]->expr;
    ASSERT_EQ(e->op, op_cond);
    EXPECT_EQ(e->left, cond);
    ASSERT_EQ(e->right->op, op_colon2);
    EXPECT_EQ(e->right->left, tv);
    EXPECT_EQ(e->right->right, fv);
    EXPECT_EQ(e->type, tv->type);
    // The value nodes now belong to the tree in b[0]. A pointer left here would give them two
    // owners.
    EXPECT_EQ(b[1]->expr, nullptr);
    EXPECT_EQ(b[2]->expr, nullptr);
    EXPECT_EQ(bblock_changes, 1);

    // The emptied blocks are unreachable now.
    bblock_remove_unreachable();
    EXPECT_EQ(b[0]->next, nullptr);
}

TEST_F(BlockTest, ThenPartFallingIntoTheRestFoldsIntoAnAndAnd)
{
    // The shape of "if (a) x = 1; more", which becomes "a && (x = 1); more". The assignment then
    // runs only when a is nonzero, as before.
    auto b = blocks(3);
    ExprNode *cond = var("a"), *assign = expr_make_binary(op_eq, basic(ty_int), var("x"), num(1));
    b[0]->expr = cond;
    ends(b[0], BK_cond, {b[1], b[2]});
    b[1]->expr = assign;
    ends(b[1], BK_goto, {b[2]});
    b[2]->expr = var("more");
    ends(b[2], BK_ret);
    bblock_compute_predecessors();

    bblock_fold_conditions();
    EXPECT_EQ(b[0]->kind, BK_goto);
    EXPECT_EQ(items(b[0]->succ), of({b[2]}));
    ASSERT_EQ(b[0]->expr->op, op_andand);
    EXPECT_EQ(b[0]->expr->left, cond);
    EXPECT_EQ(b[0]->expr->right, assign);
    EXPECT_EQ(b[0]->expr->type, basic(ty_int));
    EXPECT_EQ(b[1]->pred, nullptr);
    // b[2] is still reached from the emptied then-part, so it is not merged.
    EXPECT_EQ(b[2]->kind, BK_ret);
    EXPECT_NE(b[2]->expr, nullptr);
}

TEST_F(BlockTest, BranchesJoiningTheSameBlockFoldByWhichOfThemHaveExpressions)
{
    // Which branches carry an expression decides the operator: neither keeps just a, only the else
    // part gives a || f, only the then part gives a && t, and both give a ? t : f.
    struct Case {
        bool t_expr, f_expr;
        unsigned op;   // op_none: the condition alone
    } cases[] = {
        {false, false, op_none}, {false, true, op_oror}, {true, false, op_andand}, {true, true, op_cond},
    };
    for (const Case &c : cases) {
        auto b = blocks(5);
        ExprNode *cond = var("a");
        ExprNode *t = c.t_expr ? var("t") : nullptr, *f = c.f_expr ? var("f") : nullptr;
        b[0]->expr = cond;
        ends(b[0], BK_cond, {b[1], b[2]});
        b[1]->expr = t;
        ends(b[1], BK_goto, {b[3]});
        b[2]->expr = f;
        ends(b[2], BK_goto, {b[3]});
        ends(b[3], BK_ret);
        ends(b[4], BK_goto, {b[3]});             // a second way into b[3]: it stays a block of its own
        bblock_compute_predecessors();
        // The fixture clears the counter once per test, but each round expects exactly one change.
        bblock_changes = 0;

        bblock_fold_conditions();
        EXPECT_EQ(b[0]->kind, BK_goto);
        EXPECT_EQ(items(b[0]->succ), of({b[3]}));
        // The list was b[1], b[2], b[4]. The two branches are taken out and b[0] is appended,
        // which leaves b[4] in front.
        EXPECT_EQ(items(b[3]->pred), of({b[4], b[0]}));
        for (BasicBlock *x : {b[1], b[2]}) {
            // An emptied branch becomes a return without edges, so that it no longer counts as a
            // way into b[3].
            EXPECT_EQ(x->kind, BK_ret);
            EXPECT_EQ(x->succ, nullptr);
            EXPECT_EQ(x->pred, nullptr);
            EXPECT_EQ(x->expr, nullptr);
        }
        ExprNode *e = b[0]->expr;
        if (c.op == op_none) {
            EXPECT_EQ(e, cond);
        } else {
            ASSERT_EQ(e->op, c.op);
            EXPECT_EQ(e->left, cond);
            if (c.op == op_oror) {
                EXPECT_EQ(e->right, f);
            }
            if (c.op == op_andand) {
                EXPECT_EQ(e->right, t);
            }
            if (c.op == op_cond) {
                EXPECT_EQ(e->right->left, t);
                EXPECT_EQ(e->right->right, f);
            }
        }
        EXPECT_EQ(bblock_changes, 1);
        bblock_free_list(&bblock_start);
    }
}

TEST_F(BlockTest, AJumpToItsOnlySuccessorTakesOverThatBlock)
{
    auto b = blocks(3);
    ExprNode *first = var("a"), *second = var("b");
    b[0]->expr = first;
    ends(b[0], BK_goto, {b[1]});
    b[1]->expr = second;
    // Two edges to the same block show that the takeover moves each edge and does not collapse
    // duplicates.
    ends(b[1], BK_cond, {b[2], b[2]});
    ends(b[2], BK_ret);
    bblock_compute_predecessors();

    bblock_fold_conditions();
    EXPECT_EQ(b[0]->kind, BK_cond);
    EXPECT_EQ(items(b[0]->succ), of({b[2], b[2]}));
    // Both entries named b[1] before; they must follow the successors that moved to b[0].
    EXPECT_EQ(items(b[2]->pred), of({b[0], b[0]}));
    ASSERT_EQ(b[0]->expr->op, op_comma);
    EXPECT_EQ(b[0]->expr->left, first);
    EXPECT_EQ(b[0]->expr->right, second);
    EXPECT_EQ(b[1]->kind, BK_ret);
    EXPECT_EQ(b[1]->expr, nullptr);
    EXPECT_EQ(b[1]->succ, nullptr);
    EXPECT_EQ(b[1]->pred, nullptr);
}

TEST_F(BlockTest, NothingIsFoldedInAFunctionWithATryBlockOrAcrossTryContexts)
{
    auto b = blocks(3);
    ends(b[0], BK_goto, {b[1]});
    ends(b[1], BK_retexp);
    b[1]->expr = num(1);
    b[1]->try_context = b[2];
    ends(b[2], BK_ret);
    bblock_compute_predecessors();
    bblock_fold_conditions();
    EXPECT_EQ(bblock_changes, 0);                // different try contexts

    // With equal contexts b[0] could take over b[1]. The try block b[2] is not on that path, yet
    // its presence in the list alone stops the folding.
    b[1]->try_context = nullptr;
    b[2]->kind = BK_try;
    bblock_fold_conditions();
    EXPECT_EQ(bblock_changes, 0);
    EXPECT_EQ(b[0]->kind, BK_goto);
}

// ---------------------------------------------------------------------------
// Block merging

TEST_F(BlockTest, IdenticalBlocksTakeOverEachOthersPredecessors)
{
    // b[1] and b[2] are both empty returns. b[2] is also a target of the assembler block, so b[1]
    // is the one that gives up its predecessor.
    auto b = blocks(4);
    ends(b[0], BK_cond, {b[1], b[2]});
    ends(b[1], BK_ret);
    ends(b[2], BK_ret);
    ends(b[3], BK_asm, {b[2]});
    bblock_compute_predecessors();

    bblock_merge_identical();
    EXPECT_EQ(items(b[0]->succ), of({b[2], b[2]}));
    EXPECT_EQ(b[1]->pred, nullptr);
    // The list was b[0], b[3]; the edge moved over from b[1] is appended, which gives b[0] a
    // second entry.
    EXPECT_EQ(items(b[2]->pred), of({b[0], b[3], b[0]}));
    EXPECT_EQ(bblock_changes, 1);
}

TEST_F(BlockTest, ABlockReachedFromInlineAssemblerIsNotMerged)
{
    auto b = blocks(4);
    ends(b[0], BK_cond, {b[1], b[3]});
    ends(b[1], BK_ret);
    ends(b[2], BK_ret);
    ends(b[3], BK_asm, {b[1]});
    // b[1] equals b[2], but the edge from the assembler block b[3] cannot be redirected, so b[1]
    // has to stay a target.
    bblock_compute_predecessors();
    bblock_merge_identical();
    EXPECT_EQ(bblock_changes, 0);
    EXPECT_EQ(items(b[0]->succ), of({b[1], b[3]}));
}

TEST_F(BlockTest, CommaChainsConvertToListsLastFirstAndBack)
{
    ExprNode *a = num(1), *b = num(2), *c = num(3);
    ExprNode *chain = expr_make_binary(op_comma, basic(ty_int), a, expr_make_binary(op_comma, basic(ty_int), b, c));
    long before = expr_nodes_in_use;
    ListCell *list = bblock_expr_to_list(chain);
    EXPECT_EQ(items(list), (std::vector<void *>{c, b, a}));
    // The chain had five nodes, three constants and two commas; only the constants remain.
    EXPECT_EQ(expr_nodes_in_use, before - 2);   // the comma nodes are freed

    ExprNode *back = bblock_list_to_expr(list);
    ASSERT_EQ(back->op, op_comma);
    EXPECT_EQ(back->left, a);
    ASSERT_EQ(back->right->op, op_comma);
    EXPECT_EQ(back->right->left, b);
    EXPECT_EQ(back->right->right, c);
    expr_free_tree(back);

    // A new node is zeroed, so this comma has no operands, which the conversion refuses.
    ExprNode *empty = expr_new_node();
    empty->op = op_comma;
    EXPECT_EXIT((stdout_to_stderr(), bblock_expr_to_list(empty)), ::testing::ExitedWithCode(1),
                bb_internal(492));
    expr_free_tree(empty);
}

TEST_F(BlockTest, CrossJumpingMovesEqualTrailingExpressionsIntoANewBlock)
{
    // Cross-jumping refuses to run in front-end mode, so this check must precede the switch of
    // mode below.
    EXPECT_EXIT((stdout_to_stderr(), bblock_cross_jump()), ::testing::ExitedWithCode(1), bb_internal(525));

    auto b = blocks(3);
    el_frontend_mode = false;
    ExprNode *shared = expr_make_const_be(ty_int, 5);
    // count holds the users beyond the first, so 1 stands for the two chains that end in this
    // node.
    shared->count = 1;                           // the same node ends both blocks
    ExprNode *p = expr_make_const_be(ty_int, 1), *q = expr_make_const_be(ty_int, 2);
    b[0]->expr = expr_make_binary_be(op_comma, ty_int, p, shared);
    ends(b[0], BK_goto, {b[2]});
    b[1]->expr = expr_make_binary_be(op_comma, ty_int, q, shared);
    ends(b[1], BK_goto, {b[2]});
    ends(b[2], BK_ret);
    bblock_compute_predecessors();
    // Set by hand because the blocks were never numbered; the inserted block must raise it to 4.
    bblock_count = 3;

    // With GO_time set the pass leaves the blocks alone.
    go_flags = GO_time;
    bblock_cross_jump();
    EXPECT_EQ(bblock_changes, 0);
    ASSERT_EQ(b[0]->expr->op, op_comma);

    go_flags = 0;
    bblock_cross_jump();
    // The new block goes in directly before the common successor b[2], hence behind b[1].
    BasicBlock *n = b[1]->next;
    ASSERT_NE(n, b[2]);
    EXPECT_EQ(n->next, b[2]);
    EXPECT_EQ(n->kind, BK_goto);
    EXPECT_EQ(n->expr, shared);
    // The new block is now the only user. Each old chain lost its comma and is left with just its
    // own first constant.
    EXPECT_EQ(shared->count, 0);
    EXPECT_EQ(b[0]->expr, p);
    EXPECT_EQ(b[1]->expr, q);
    EXPECT_EQ(items(b[0]->succ), of({n}));
    EXPECT_EQ(items(b[1]->succ), of({n}));
    EXPECT_EQ(items(n->succ), of({b[2]}));
    EXPECT_EQ(items(n->pred), of({b[0], b[1]}));
    EXPECT_EQ(items(b[2]->pred), of({n}));
    EXPECT_EQ(bblock_count, 4);
    EXPECT_EQ(bblock_changes, 1);
}

}  // namespace
