// Local common subexpressions: which repetitions come to share one node,
// with what use counts, which stores, calls and conditional operands keep a
// value from being shared, and the table's growth and internal errors. The
// shared trees are run by the test evaluator against the originals.
#include <gtest/gtest.h>

#include <string>

#include "codegen/cgcs.h"
#include "include/block.h"
#include "include/settings.h"
#include "include/symbol.h"
#include "include/tycodes.h"
#include "include/type.h"
#include "repr/el.h"
#include "tests/unit/codegen/support/rewrite_check.h"

using namespace testsupport;

namespace {

class CgcsTest : public TreeTest {
protected:
    Symbol *a, *b, *x, *g, *gc, *pp, *qq, *fn;

    void SetUp() override
    {
        TreeTest::SetUp();
        cgcs_reset();
        cgcs_start_function();
        a = variable("a", ty_int);
        b = variable("b", ty_int);
        x = variable("x", ty_int);
        x->flags |= 0x400;   // its address is never taken
        g = variable("g", ty_int, sc_static);
        gc = variable("gc", ty_int | mTYconst, sc_static);
        pp = variable("pp", ty_ptr);
        qq = variable("qq", ty_ptr);
        qq->flags |= 0x400;
        fn = variable("fn", ty_cfunc, sc_extern);
    }
    void TearDown() override
    {
        cgcs_reset();
        TreeTest::TearDown();
    }

    ExprNode *A() { return var(a, ty_int); }
    ExprNode *B() { return var(b, ty_int); }
    ExprNode *AB() { return bin(op_mul, ty_int, A(), B()); }
    ExprNode *comma(ExprNode *l, ExprNode *r) { return bin(op_comma, r->eflags, l, r); }

    // Walks the tree in place and checks that it computes what it did.
    ExprNode *walk(ExprNode *e)
    {
        ExprNode *orig = expr_copy_tree(e);
        cgcs_walk(&e);
        for (int r = 0; r < 8; r++) {
            TreeEval before, after;
            for (TreeEval *ev : {&before, &after}) {
                ev->set_int(a, ty_int, 3 + 7 * r);
                ev->set_int(b, ty_int, -5 * r);
                ev->set_int(x, ty_int, r);
                ev->set_int(g, ty_int, 11);
                uint32_t block = ev->alloc(16);
                ev->set_int(pp, ty_ptr, block);
                ev->set_int(qq, ty_ptr, block + 4 * (r & 1));
                ev->define_function(fn, [this](TreeEval &t, const std::vector<EvalValue> &) {
                    t.set_int(g, ty_int, 99);
                    return TreeEval::make_int(ty_int, 1);
                });
            }
            EvalValue v1, v2;
            EXPECT_EQ(before.eval(orig, &v1), EvalStatus::ok) << before.why();
            EXPECT_EQ(after.eval(e, &v2), EvalStatus::ok) << after.why();
            EXPECT_TRUE(TreeEval::same(v1, v2)) << TreeEval::show(v1) << " against " << TreeEval::show(v2);
            EXPECT_EQ(before.state(), after.state());
        }
        expr_free_tree(orig);
        return e;
    }

    // Frees a walked tree: every shared reference gives its count back.
    void release(ExprNode *e) { expr_free_tree(e); }
};

TEST_F(CgcsTest, ARepeatedProductSharesTheFirst)
{
    ExprNode *e = walk(bin(op_add, ty_int, AB(), AB()));
    EXPECT_EQ(e->left, e->right);
    EXPECT_EQ(e->left->count, 1);
    // The second product, freed, gave back its references to a and b.
    EXPECT_EQ(e->left->left->count, 0);
    EXPECT_EQ(e->count, 0);
    release(e);
    EXPECT_EQ(cgcs.state.count, 4u);   // a, b, a * b, the sum
}

// A shared node's operands count only the references that remain: a
// repeated sum gives back what its copy took from the product and from a,
// and a counts once more for each other place that reads it.
TEST_F(CgcsTest, OperandsOfASharedNodeCountOnlyTheirOtherReferences)
{
    auto sum = [this] { return bin(op_add, ty_int, AB(), A()); };
    ExprNode *e = walk(bin(op_add, ty_int, bin(op_mul, ty_int, sum(), sum()), A()));
    ExprNode *s = e->left->left;
    ASSERT_EQ(s, e->left->right);
    EXPECT_EQ(s->count, 1);
    EXPECT_EQ(s->left->count, 0);          // a * b, read by the sum alone
    EXPECT_EQ(s->left->right->count, 0);   // b
    // a: read by the product, by the sum and by the outer sum.
    EXPECT_EQ(s->right, s->left->left);
    EXPECT_EQ(s->right, e->right);
    EXPECT_EQ(s->right->count, 2);
    release(e);
}

TEST_F(CgcsTest, AStoreToAPrivateLocalKeepsOtherValues)
{
    // x = a * b, then a * b again.
    ExprNode *e = walk(comma(bin(op_eq, ty_int, var(x, ty_int), AB()), AB()));
    EXPECT_EQ(e->right, e->left->right);
    EXPECT_EQ(e->right->count, 1);
    release(e);
    // The stored variable is known after the store: a later x shares it.
    cgcs_start_function();
    e = walk(comma(bin(op_eq, ty_int, var(x, ty_int), AB()), var(x, ty_int)));
    EXPECT_EQ(e->right, e->left->left);
    release(e);
}

TEST_F(CgcsTest, AStoreThroughAPointerKillsLoads)
{
    auto load = [&] { return un(op_ind, ty_int, var(qq, ty_ptr)); };
    // *q, then *p = 0, then *q: the second load reads memory again.
    ExprNode *e = walk(comma(comma(load(), bin(op_eq, ty_int, un(op_ind, ty_int, var(pp, ty_ptr)), cst(ty_int, 0))),
                             load()));
    EXPECT_NE(e->right, e->left->left);
    EXPECT_EQ(e->right->count, 0);
    EXPECT_EQ(e->right->left, e->left->left->left);   // q, never addressed, is shared
    release(e);
    // Without the store the load is shared.
    cgcs_start_function();
    e = walk(comma(load(), load()));
    EXPECT_EQ(e->right, e->left);
    release(e);
    // A store to a variable whose address may be taken kills loads too.
    cgcs_start_function();
    e = walk(comma(comma(load(), bin(op_eq, ty_int, B(), cst(ty_int, 0))), load()));
    EXPECT_NE(e->right, e->left->left);
    release(e);
}

TEST_F(CgcsTest, ValuesOfConditionalOperandsStayInside)
{
    // (a && a * b), a * b: the product inside && is not shared outside.
    ExprNode *e = walk(comma(bin(op_andand, ty_int, A(), AB()), AB()));
    EXPECT_NE(e->right, e->left->right);
    EXPECT_EQ(e->right->count, 0);
    EXPECT_EQ(e->right->left, e->left->left);   // a, evaluated before, is
    release(e);
    // Each branch of ?: starts from the values before it.
    cgcs_start_function();
    e = walk(cond(ty_int, A(), AB(), AB()));
    EXPECT_NE(e->right->left, e->right->right);
    release(e);
}

TEST_F(CgcsTest, ACallKillsStaticsThatAreNotConst)
{
    auto call = [&] { return un(op_ucall, ty_int, var(fn, ty_cfunc)); };
    ExprNode *e = walk(comma(comma(var(g, ty_int), call()), var(g, ty_int)));
    EXPECT_NE(e->right, e->left->left);
    release(e);
    cgcs_start_function();
    e = walk(comma(comma(var(gc, ty_int | mTYconst), call()), var(gc, ty_int | mTYconst)));
    EXPECT_EQ(e->right, e->left->left);
    release(e);
    // A local whose address is never taken stays shared across the call;
    // one whose address may be taken does not.
    cgcs_start_function();
    e = walk(comma(comma(var(x, ty_int), call()), var(x, ty_int)));
    EXPECT_EQ(e->right, e->left->left);
    release(e);
    cgcs_start_function();
    e = walk(comma(comma(A(), call()), A()));
    EXPECT_NE(e->right, e->left->left);
    release(e);
}

TEST_F(CgcsTest, BitOperationsInMemoryAndCallsWithArgumentsKillLoads)
{
    auto load = [&] { return un(op_ind, ty_int, var(qq, ty_ptr)); };
    ExprNode *e = comma(comma(load(), bin(op_bts, ty_int, var(qq, ty_ptr), cst(ty_int, 3))), load());
    cgcs_walk(&e);
    EXPECT_NE(e->right, e->left->left);
    release(e);
    cgcs_start_function();
    // The arguments are walked before the call kills: a load among them is
    // shared with one before the call, not with one after it.
    e = comma(comma(load(), bin(op_call, ty_int, var(fn, ty_cfunc), load())), load());
    cgcs_walk(&e);
    EXPECT_EQ(e->left->right->right, e->left->left);
    EXPECT_NE(e->right, e->left->left);
    release(e);
}

TEST_F(CgcsTest, PostIncrementEntersNeitherItsTargetNorItsStep)
{
    ExprNode *e = bin(op_postinc, ty_int, A(), cst(ty_int, 1));
    cgcs_walk(&e);
    EXPECT_EQ(cgcs.state.count, 0u);
    release(e);
    e = bin(op_postinc, ty_int, A(), cst(ty_int, 2));
    cgcs_walk(&e);
    EXPECT_EQ(cgcs.state.count, 1u);   // the step 2
    release(e);
}

TEST_F(CgcsTest, AFullUseCountStartsANewEntry)
{
    ExprNode *first = A();
    cgcs_walk(&first);
    first->count = 255;
    ExprNode *second = A();
    cgcs_walk(&second);
    EXPECT_NE(second, first);
    ExprNode *third = A();
    cgcs_walk(&third);
    EXPECT_EQ(third, second);
    EXPECT_EQ(second->count, 1);
    first->count = 0;
    release(first);
    release(third);
    release(second);
}

TEST_F(CgcsTest, ValuesThatAreNeverShared)
{
    Symbol *d = variable("d", ty_double);
    Symbol *vol = variable("vol", ty_int | mTYvolatile);
    Symbol *v4 = variable("v4", ty_float4);
    auto twice = [&](std::function<ExprNode *()> leaf) {
        cgcs_start_function();
        ExprNode *e = comma(leaf(), leaf());
        cgcs_walk(&e);
        bool shared = e->left == e->right;
        release(e);
        return shared;
    };
    settings.inline8087 = 1;
    EXPECT_FALSE(twice([&] { return var(d, ty_double); }));
    settings.inline8087 = 0;
    EXPECT_TRUE(twice([&] { return var(d, ty_double); }));
    EXPECT_FALSE(twice([&] { return var(vol, ty_int | mTYvolatile); }));
    EXPECT_FALSE(twice([&] { return var(v4, ty_float4); }));
    EXPECT_FALSE(twice([&] { return var(d, ty_void); }));
    // A floating load is never shared.
    EXPECT_FALSE(twice([&] { return un(op_ind, ty_double, var(pp, ty_ptr)); }));
}

TEST_F(CgcsTest, NoValueIsSharedBetweenBlocks)
{
    BasicBlock first{}, second{};
    first.next = &second;
    first.expr = bin(op_add, ty_int, AB(), AB());
    second.expr = AB();
    cgcs_walk_blocks(&first);
    EXPECT_EQ(first.expr->left, first.expr->right);
    EXPECT_EQ(second.expr->count, 0);
    EXPECT_EQ(second.expr->left->count, 0);
    release(first.expr);
    release(second.expr);
}

TEST_F(CgcsTest, TheTableGrowsAndKeepsItsEntries)
{
    std::vector<ExprNode *> nodes;
    for (int i = 0; i < 200; i++) {
        nodes.push_back(cst(ty_int, i));
        cgcs_add((uint32_t)i, nodes.back());
    }
    EXPECT_EQ(cgcs.capacity, 384u);
    EXPECT_EQ(cgcs.state.count, 200u);
    for (int i = 0; i < 200; i++)
        EXPECT_EQ(cgcs.table[i].node, nodes[i]);
    for (ExprNode *n : nodes)
        expr_free_tree(n);
}

TEST_F(CgcsTest, MisuseIsAnInternalErrorWithItsNumber)
{
    EXPECT_EXIT((stdout_to_stderr(), cgcs_walk(nullptr)), ::testing::ExitedWithCode(1), "Internal error: cgcs 10");
    ExprNode *bad_target = bin(op_eq, ty_int, un(op_neg, ty_int, A()), cst(ty_int, 1));
    EXPECT_EXIT((stdout_to_stderr(), cgcs_walk(&bad_target)), ::testing::ExitedWithCode(1),
                "Internal error: cgcs 11");
    ExprNode *unary = un(op_cvt95, ty_int, A());
    EXPECT_EXIT((stdout_to_stderr(), cgcs_walk(&unary)), ::testing::ExitedWithCode(1), "Internal error: cgcs 12");
    ExprNode *bits_read = bits(ty_int, A(), 0, 3);
    EXPECT_EXIT((stdout_to_stderr(), cgcs_walk(&bits_read)), ::testing::ExitedWithCode(1),
                "Internal error: cgcs 13");
    ExprNode *const_target = bin(op_eq, ty_int, cst(ty_int, 0), cst(ty_int, 1));
    EXPECT_EXIT((stdout_to_stderr(), cgcs_walk(&const_target)), ::testing::ExitedWithCode(1),
                "Internal error: cgcs 14");
    Symbol *odd = variable("odd", ty_int, sc_label);
    ExprNode *odd_target = bin(op_eq, ty_int, var(odd, ty_int), cst(ty_int, 1));
    EXPECT_EXIT((stdout_to_stderr(), cgcs_walk(&odd_target)), ::testing::ExitedWithCode(1),
                "Internal error: cgcs 15");
    cgcs.state.mark_store = 5;
    EXPECT_EXIT((stdout_to_stderr(), cgcs_kill_memory(0)), ::testing::ExitedWithCode(1), "Internal error: cgcs 17");
    cgcs.state.mark_store = 0;
    for (ExprNode *e : {bad_target, unary, bits_read, const_target, odd_target})
        expr_free_tree(e);
}

}  // namespace
