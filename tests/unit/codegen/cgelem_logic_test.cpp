// The optimizer's handlers of truth values, conditionals, logical operators,
// commas and comparisons: each rewritten tree has the expected shape and
// computes what the original computed.
#include <gtest/gtest.h>

#include <functional>

#include "codegen/cgelem.h"
#include "codegen/cgelem_internal.h"
#include "include/el.h"
#include "include/tycodes.h"
#include "repr/el.h"
#include "tests/unit/codegen/support/tree_eval.h"

using namespace testsupport;

namespace {

// Optimizes trees of truth tests, conditionals, logical operators, commas and comparisons, then
// checks the root operator that results and evaluates the trees before and after to see that they
// agree. Most tests hand check a table of rows, each with a function that builds a tree. The
// optimizer works on a copy, so the original is still there for the comparison and both trees are
// freed at the end. A root check alone says little about the operands, so the evaluation carries
// the proof that the rewrite is right. Where a bound, a mask or a type matters, a test takes the
// resulting tree apart itself.
class CgelemLogicTest : public TreeTest {
protected:
    Symbol *x = nullptr, *y = nullptr, *u = nullptr, *d = nullptr, *e = nullptr, *us = nullptr, *uc = nullptr,
           *c = nullptr, *n = nullptr;
    // The variables given to the evaluator with their types. One list serves the tables, though a
    // row reads just a few of them.
    std::vector<Var> vars;

    void SetUp() override
    {
        TreeTest::SetUp();
        x = variable("x", ty_int);
        y = variable("y", ty_int);
        u = variable("u", ty_uint);
        d = variable("d", ty_double);
        e = variable("e", ty_double);
        us = variable("us", ty_ushort);
        uc = variable("uc", ty_uchar);
        c = variable("c", ty_int);
        n = variable("n", ty_int);
        vars = {{x, ty_int}, {y, ty_int}, {u, ty_uint}, {d, ty_double}, {e, ty_double},
                {us, ty_ushort}, {uc, ty_uchar}, {c, ty_int}, {n, ty_int}};
    }

    ExprNode *X() { return var(x, ty_int); }
    ExprNode *Y() { return var(y, ty_int); }
    ExprNode *C() { return var(c, ty_int); }
    ExprNode *k(int64_t v) { return cst(ty_int, v); }

    // A row fixes only the operator at the root, so operands and types may change without failing
    // it. The value 0 is reserved for trees that vanish. The goal is the last member so that rows
    // which want the value can leave it out.
    struct Row {
        const char *what;
        std::function<ExprNode *()> tree;
        unsigned root;           // the root after optimization (0: none is left)
        int goal = CGELEM_goal_value;
    };

    // The driver finishes the commas it meets itself; the comma handler is
    // called directly here.
    static ExprNode *comma_handled(ExprNode *e, int goal, bool optimising)
    {
        el_optimising = optimising;
        // The handler rewrites its argument in place, so it gets a copy and the caller keeps e for
        // comparison. The switch el_optimising is global: it is set just for this call and then
        // cleared to 0, not put back to its earlier value.
        ExprNode *r = cgelem_comma(expr_copy_tree(e), goal);
        el_optimising = 0;
        return r;
    }

    // Runs each row either through the whole optimizer or straight through the comma handler. The
    // tree from r.tree() is kept as the reference.
    void check(const std::vector<Row> &rows, bool optimising = true, bool comma_handler = false)
    {
        for (const Row &r : rows) {
            SCOPED_TRACE(r.what);
            ExprNode *before = r.tree();
            ExprNode *after = comma_handler ? comma_handled(before, r.goal, optimising) : optimized(before, r.goal, optimising);
            if (r.root == 0) {
                EXPECT_EQ(after, nullptr);
            } else {
                // A null result ends check at once, so the remaining rows of the table do not run.
                // A wrong operator is only recorded, and the row continues to the evaluation.
                ASSERT_TRUE(after);
                EXPECT_EQ(after->op, r.root);
                // The lower limit on the returned count keeps a row from passing when next to
                // nothing was compared.
                EXPECT_GT(expect_same_meaning(before, after, vars, r.goal), 30);
            }
            expr_free_tree(before);
            expr_free_tree(after);
        }
    }
};

}  // namespace

TEST_F(CgelemLogicTest, NotAndToBoolDropConversionsAndNegateComparisons)
{
    // Conversion to double keeps zero and nonzero apart, so !(double)x can test x itself. For x %
    // 2 only the low bit matters: x = -3 has remainder -1 and x & 1 = 1, both true. With NaN, !(d
    // < e) is true while d >= e is false, hence the separate op_not_lt. A comparison already
    // yields 0 or 1, so to-bool above it goes. A comma moves outside, which keeps its assignment
    // ahead of the test.
    check({
        {"!(double)x", [&] { return un(op_not, ty_int, un(op_l2d, ty_double, X())); }, op_not},
        {"!(c, x)", [&] { return un(op_not, ty_int, bin(op_comma, ty_int, bin(op_eq, ty_int, C(), k(3)), X())); },
         op_comma},
        {"!!x", [&] { return un(op_not, ty_int, un(op_not, ty_int, X())); }, op_bool},
        {"!(x < y)", [&] { return un(op_not, ty_int, bin(op_lt, ty_int, X(), Y())); }, op_ge},
        {"!(d < e)", [&] { return un(op_not, ty_int, bin(op_lt, ty_int, var(d, ty_double), var(e, ty_double))); },
         op_not_lt},
        {"to-bool (x & 8)", [&] { return un(op_bool, ty_bool, bin(op_and, ty_int, X(), k(8))); }, op_s2c},
        {"to-bool (x % 2)", [&] { return un(op_bool, ty_bool, bin(op_mod, ty_int, X(), k(2))); }, op_and},
        {"to-bool ((1 << n) & x)",
         [&] { return un(op_bool, ty_bool, bin(op_and, ty_int, bin(op_shl, ty_int, k(1), var(n, ty_int)), X())); },
         op_btst},
        {"to-bool (x < y)", [&] { return un(op_bool, ty_int, bin(op_lt, ty_int, X(), Y())); }, op_lt},
        {"to-bool (c = 0, 5)", [&] { return un(op_bool, ty_int, bin(op_comma, ty_int, bin(op_eq, ty_int, C(), k(0)), k(5))); },
         op_comma},
    });
    // !(x < y) on doubles takes the unordered negation, not >=.
    ExprNode *neg = un(op_not, ty_int, bin(op_lt, ty_int, var(d, ty_double), var(e, ty_double)));
    ExprNode *after = optimized(neg, CGELEM_goal_value);
    // With a NaN operand the original gives 1 and >= would give 0. Only the wrong operator is
    // excluded here; the table above names the right one.
    EXPECT_NE(after->op, op_ge);
    expr_free_tree(neg);
    expr_free_tree(after);
}

TEST_F(CgelemLogicTest, ConditionalsWithKnownOrConstantOperands)
{
    // A comparison choosing between 1 and 0 is its own result, and between 0 and 1 it is the
    // opposite comparison. The value x & 4 is already 0 or 4, so the conditional goes. With the
    // arms exchanged an xor turns it round: x = 5 gives 4 ^ 4 = 0, x = 3 gives 0 ^ 4 = 4. Choosing
    // between x and -x by sign is an absolute value, but an unsigned u is never below 0, so there
    // u alone is left.
    check({
        {"1 ? x : y", [&] { return cond(ty_int, k(1), X(), Y()); }, op_var},
        {"(c, x < y) ? 3 : y", [&] { return cond(ty_int, bin(op_comma, ty_int, bin(op_eq, ty_int, C(), k(2)), bin(op_lt, ty_int, X(), Y())), k(3), Y()); },
         op_comma},
        {"!c ? x : y", [&] { return cond(ty_int, un(op_not, ty_int, C()), X(), Y()); }, op_cond},
        {"(x < y) ? 1 : 0", [&] { return cond(ty_int, bin(op_lt, ty_int, X(), Y()), k(1), k(0)); }, op_lt},
        {"(x < y) ? 0 : 1", [&] { return cond(ty_int, bin(op_lt, ty_int, X(), Y()), k(0), k(1)); }, op_ge},
        {"(x & 4) ? 4 : 0", [&] { return cond(ty_int, bin(op_and, ty_int, X(), k(4)), k(4), k(0)); }, op_and},
        {"(x & 4) ? 0 : 4", [&] { return cond(ty_int, bin(op_and, ty_int, X(), k(4)), k(0), k(4)); }, op_xor},
        {"c ? 7 : 9", [&] { return cond(ty_int, C(), k(7), k(9)); }, op_cond},
        {"(x < 0) ? -x : x", [&] { return cond(ty_int, bin(op_lt, ty_int, X(), k(0)), un(op_neg, ty_int, X()), X()); },
         op_abs},
        {"(x >= 0) ? x : -x", [&] { return cond(ty_int, bin(op_ge, ty_int, X(), k(0)), X(), un(op_neg, ty_int, X())); },
         op_abs},
        {"(u < 0) ? -u : u, unsigned",
         [&] { return cond(ty_uint, bin(op_lt, ty_int, var(u, ty_uint), cst(ty_uint, 0)), un(op_neg, ty_uint, var(u, ty_uint)), var(u, ty_uint)); },
         op_var},
        {"(d < 0) ? -d : d, floating",
         [&] {
             // No absolute value here: for d = -0. the test d < 0. is false and the conditional
             // returns -0., whereas the absolute value is +0.
             return cond(ty_double, bin(op_lt, ty_int, var(d, ty_double), fcst(ty_double, 0)),
                         un(op_neg, ty_double, var(d, ty_double)), var(d, ty_double));
         },
         op_cond},
    });
}

TEST_F(CgelemLogicTest, LogicalOperatorsWithConstantsRangesAndMasks)
{
    Symbol *f = variable("f", ty_cfunc);
    TreeEval ev;
    // The evaluator needs a body for f before it can run a tree that calls it. The result is a
    // dummy, since the calls are made for their effect.
    ev.define_function(f, [](TreeEval &, const std::vector<EvalValue> &) { return TreeEval::make_int(ty_void, 0); });
    auto call_f = [&] { return expr_make_unary_be(op_ucall, ty_void, var(f, ty_cfunc)); };
    // A constant that decides the result removes the test but not the effects before it: (c = x)
    // || 1 still assigns. Two operands without effects can share one truth test. A range needs one
    // comparison after subtracting the low bound: for x >= 3 && x < 10, x = 9 gives 6, below 7,
    // while x = 2 wraps to 4294967295 and fails. With the low bound -3 both comparisons stay.
    check({
        {"x || 0", [&] { return bin(op_oror, ty_int, X(), k(0)); }, op_bool},
        {"x || 1", [&] { return bin(op_oror, ty_int, bin(op_eq, ty_int, C(), X()), k(1)); }, op_comma},
        {"x && 1", [&] { return bin(op_andand, ty_int, X(), k(1)); }, op_bool},
        {"0 && x", [&] { return bin(op_andand, ty_int, k(0), X()); }, op_const},
        {"x || y", [&] { return bin(op_oror, ty_int, X(), Y()); }, op_bool},
        {"(x & 1) || (x & 4)",
         [&] { return bin(op_oror, ty_int, bin(op_and, ty_int, X(), k(1)), bin(op_and, ty_int, X(), k(4))); }, op_bool},
        {"x >= 3 && x < 10", [&] { return bin(op_andand, ty_int, bin(op_ge, ty_int, X(), k(3)), bin(op_lt, ty_int, X(), k(10))); },
         op_lt},
        {"x > 0 && x <= 10", [&] { return bin(op_andand, ty_int, bin(op_gt, ty_int, X(), k(0)), bin(op_le, ty_int, X(), k(10))); },
         op_le},
        {"x >= -3 && x < 10, negative low",
         [&] { return bin(op_andand, ty_int, bin(op_ge, ty_int, X(), k(-3)), bin(op_lt, ty_int, X(), k(10))); },
         op_andand},
        {"!(u >> 4) && y", [&] { return bin(op_andand, ty_int, un(op_not, ty_int, bin(op_shr, ty_uint, var(u, ty_uint), k(4))), Y()); },
         op_andand},
        {"!(x >> 4) && y", [&] { return bin(op_andand, ty_int, un(op_not, ty_int, bin(op_shr, ty_int, X(), k(4))), Y()); },
         op_andand},
        {"(x || y) || c", [&] { return bin(op_oror, ty_int, bin(op_oror, ty_int, X(), bin(op_lt, ty_int, Y(), k(2))), bin(op_lt, ty_int, C(), k(5))); },
         op_oror},
    });
    // The range test compares with an unsigned bound.
    ExprNode *range = bin(op_andand, ty_int, bin(op_ge, ty_int, X(), k(1)), bin(op_le, ty_int, X(), k(10)));
    ExprNode *after = optimized(range, CGELEM_goal_value);
    ASSERT_EQ(after->op, op_le);
    EXPECT_EQ(after->right->eflags, ty_uint);
    // The bound is 10 - 1 = 9. It has to be unsigned: x = 0 becomes 0 - 1, which wraps to
    // 4294967295 and is rejected along with the values above 10.
    EXPECT_EQ(expr_value_int(after->right), 9);
    expr_free_tree(range);
    expr_free_tree(after);

    // 1 || f() for its effects leaves nothing; (c = 0) && f() keeps the
    // assignment.
    ExprNode *none = bin(op_oror, ty_int, k(1), call_f());
    // The left operand is true, so f would never have been called and dropping the call loses no
    // effect.
    EXPECT_EQ(optimized(none, CGELEM_goal_effect), nullptr);
    ExprNode *kept = bin(op_andand, ty_int, bin(op_eq, ty_int, C(), k(0)), call_f());
    after = optimized(kept, CGELEM_goal_effect);
    ASSERT_TRUE(after);
    // The assignment yields 0, so f is not reached here either, but the store to c must remain.
    EXPECT_EQ(after->op, op_eq);
    // The evaluator that knows f is passed in, so a call left in either tree can be run.
    expect_same_meaning(kept, after, vars, CGELEM_goal_effect, 50, ev);
    for (ExprNode *t : {none, kept, after})
        expr_free_tree(t);
}

TEST_F(CgelemLogicTest, ChainsOfEqualityTestsBecomeARangeAndABitTest)
{
    // Builds a chain leaning left, ((x r c0) l (x r c1)) l (x r c2), as a parser would. The first
    // constant is read unconditionally, so cs must not be empty.
    auto chain = [&](unsigned logic, unsigned rel, std::vector<int> cs) {
        ExprNode *t = bin(rel, ty_int, X(), k(cs[0]));
        for (size_t i = 1; i < cs.size(); i++)
            t = bin(logic, ty_int, t, bin(rel, ty_int, X(), k(cs[i])));
        return t;
    };
    // The rows sit on both sides of the limits. Four tests are enough, three are not. From 40 to
    // 71 the distance is 31, the last bit of a 32-bit word, while from 0 to 40 it is too far. A
    // set that starts below zero is left alone.
    struct Row {
        unsigned logic, rel;
        std::vector<int> cs;
        bool rewritten;
    } rows[] = {
        {op_oror, op_eqeq, {5, 6, 9, 20}, true},
        {op_oror, op_eqeq, {1, 3, 4, 7}, true},
        {op_andand, op_ne, {40, 41, 50, 60, 71}, true},
        {op_oror, op_eqeq, {5, 6, 9}, false},          // three tests stay
        {op_oror, op_eqeq, {0, 10, 20, 40}, false},    // wider than a word
        {op_oror, op_eqeq, {-1, 0, 1, 2}, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << r.cs.size() << " tests from " << r.cs[0]);
        ExprNode *before = chain(r.logic, r.rel, r.cs);
        ExprNode *after = optimized(before, CGELEM_goal_value);
        ASSERT_TRUE(after);
        // The connective changes: x is in the set when it is in range and its bit is set, so a
        // chain of || becomes &&. A chain of != with && becomes out of range or bit test.
        unsigned flipped = r.logic == op_oror ? op_andand : op_oror;
        EXPECT_EQ(after->op, r.rewritten ? flipped : r.logic);
        if (r.rewritten) {
            EXPECT_TRUE(op_is_relational(after->left->op));
            // The range test must be on the left. It decides whether the bit test is evaluated,
            // which keeps the bit index inside the word.
            EXPECT_EQ(after->right->op, op_btst);
        }
        std::vector<Var> one = {{x, ty_int}};
        EXPECT_GT(expect_same_meaning(before, after, one, CGELEM_goal_value, 400), 300);
        // Values in and around the set.
        for (int v = -2; v < 75; v++) {
            TreeEval ev;
            ev.set_int(x, ty_int, v);
            EXPECT_EQ(value_of(ev, before).as_int(), value_of(ev, after).as_int()) << v;
        }
        expr_free_tree(before);
        expr_free_tree(after);
    }
    // The bit mask of x == 5 || x == 6 || x == 9 || x == 20.
    ExprNode *before = chain(op_oror, op_eqeq, {5, 6, 9, 20});
    ExprNode *after = optimized(before, CGELEM_goal_value);
    // The largest constant is 20, so x itself can be the bit index and nothing is subtracted. The
    // mask is 32 + 64 + 512 + 1048576 = 1049184.
    EXPECT_EQ(expr_value_int(after->right->left), (1 << 5) | (1 << 6) | (1 << 9) | (1 << 20));
    expr_free_tree(before);
    expr_free_tree(after);
    // On a 16-bit target the chain stays.
    ty_size_table[ty_near_ptr] = 2;
    before = chain(op_oror, op_eqeq, {5, 6, 9, 20});
    after = optimized(before, CGELEM_goal_value);
    // This has to be EXPECT, not ASSERT: a failure must still reach the next line, which restores
    // the pointer size in a global table that other tests read.
    EXPECT_EQ(after->op, op_oror);
    ty_size_table[ty_near_ptr] = 4;
    expr_free_tree(before);
    expr_free_tree(after);
}

TEST_F(CgelemLogicTest, ComparisonsMoveToNarrowWidthsAndFoldAgainstZero)
{
    // A widened operand is compared in its narrow type when the constant fits there: 300 in an
    // unsigned short, 200 in a byte. Against zero an unsigned value has few outcomes: u <= 0 means
    // u is zero, u < 0 is constantly false and u >= 0 constantly true. The signed x < 0 stays. For
    // us < 0x8000 the top bit decides, so it becomes a signed >= 0: 0x7FFF is 32767, 0x8000 is
    // -32768. Two addresses in the same symbol compare by offset, 4 < 8.
    check({
        {"(int)us < 300", [&] { return bin(op_lt, ty_int, un(op_us2l, ty_int, var(us, ty_ushort)), k(300)); }, op_lt},
        {"(short)uc == 200",
         [&] { return bin(op_eqeq, ty_int, un(op_uc2s, ty_short, var(uc, ty_uchar)), cst(ty_short, 200)); }, op_eqeq},
        {"(x & 0x70) == 0x30", [&] { return bin(op_eqeq, ty_int, bin(op_and, ty_int, X(), k(0x70)), k(0x30)); }, op_eqeq},
        {"(x & 1) == 1", [&] { return bin(op_eqeq, ty_int, bin(op_and, ty_int, X(), k(1)), k(1)); }, op_and},
        {"x == 0", [&] { return bin(op_eqeq, ty_int, X(), k(0)); }, op_not},
        {"x != 0", [&] { return bin(op_ne, ty_int, X(), k(0)); }, op_bool},
        {"u <= 0", [&] { return bin(op_le, ty_int, var(u, ty_uint), cst(ty_uint, 0)); }, op_not},
        {"u > 0", [&] { return bin(op_gt, ty_int, var(u, ty_uint), cst(ty_uint, 0)); }, op_bool},
        {"u < 0", [&] { return bin(op_lt, ty_int, var(u, ty_uint), cst(ty_uint, 0)); }, op_const},
        {"u >= 0", [&] { return bin(op_ge, ty_int, var(u, ty_uint), cst(ty_uint, 0)); }, op_const},
        {"x < 0 stays", [&] { return bin(op_lt, ty_int, X(), k(0)); }, op_lt},
        {"us <u 0x8000", [&] { return bin(op_lt, ty_int, var(us, ty_ushort), cst(ty_ushort, 0x8000)); }, op_ge},
        {"(x = 5) == 5", [&] { return bin(op_eqeq, ty_int, bin(op_eq, ty_int, X(), k(5)), k(5)); }, op_comma},
        {"(int)us < (int)y16", [&] {
             return bin(op_lt, ty_int, un(op_us2l, ty_int, var(us, ty_ushort)), un(op_us2l, ty_int, var(uc, ty_ushort)));
         },
         op_lt},
        {"&x + 4 < &x + 8", [&] { return bin(op_lt, ty_int, addr(x, ty_ptr, 4), addr(x, ty_ptr, 8)); }, op_const},
    });
    // (int)us < 300 compares the unsigned short itself.
    ExprNode *before = bin(op_lt, ty_int, un(op_us2l, ty_int, var(us, ty_ushort)), k(300));
    ExprNode *after = optimized(before, CGELEM_goal_value);
    EXPECT_EQ(after->left->op, op_var);
    // The conversion is gone and the operand keeps its unsigned type. As a signed short, 40000
    // would be negative and wrongly count as less than 300.
    EXPECT_EQ(after->left->eflags, ty_ushort);
    expr_free_tree(before);
    expr_free_tree(after);
}

TEST_F(CgelemLogicTest, CommasPushAssignmentsIntoTheTestsThatReadThem)
{
    // The value of an assignment is the variable's new value, so it can stand where the next
    // operand first reads x: (x = y), x < 5 becomes (x = y) < 5. Two updates merge into one
    // assignment, (x + 1) * 3: x = 4 gives 15 both ways. In x *= x the right side must see the new
    // value: 5 * 5 = 25, not 5 * 4. A pure left operand is dropped, a volatile read is not.
    check({
        {"(x = y), x", [&] { return bin(op_comma, ty_int, bin(op_eq, ty_int, X(), Y()), X()); }, op_eq},
        {"(x = y), x < 5", [&] { return bin(op_comma, ty_int, bin(op_eq, ty_int, X(), Y()), bin(op_lt, ty_int, X(), k(5))); },
         op_lt},
        {"(x = y), (x && c)", [&] { return bin(op_comma, ty_int, bin(op_eq, ty_int, X(), Y()), bin(op_andand, ty_int, X(), C())); },
         op_andand},
        {"(x = y), (c += x)",
         [&] { return bin(op_comma, ty_int, bin(op_eq, ty_int, X(), Y()), bin(op_addass, ty_int, C(), X())); }, op_addass},
        {"(x += 1), (x *= 3)",
         [&] { return bin(op_comma, ty_int, bin(op_addass, ty_int, X(), k(1)), bin(op_mulass, ty_int, X(), k(3))); },
         op_eq},
        {"(x += 1), (x *= x): not merged",
         [&] { return bin(op_comma, ty_int, bin(op_addass, ty_int, X(), k(1)), bin(op_mulass, ty_int, X(), X())); },
         op_comma},
        {"(x += 1), (x *= c++): not merged",
         [&] {
             // The right side has an effect of its own, the increment of c, so the two updates are
             // not combined.
             return bin(op_comma, ty_int, bin(op_addass, ty_int, X(), k(1)),
                        bin(op_mulass, ty_int, X(), bin(op_postinc, ty_int, C(), k(1))));
         },
         op_comma},
        {"(x += 1), (x *= *&y): not merged",
         [&] {
             // An indirection could read x itself, and in a merged update the first store to x
             // would not have happened yet.
             return bin(op_comma, ty_int, bin(op_addass, ty_int, X(), k(1)),
                        bin(op_mulass, ty_int, X(), un(op_ind, ty_int, addr(y, ty_ptr))));
         },
         op_comma},
        {"(y + c), x", [&] { return bin(op_comma, ty_int, bin(op_add, ty_int, Y(), C()), X()); }, op_var},
        {"(volatile read), x: the read stays",
         [&] { return bin(op_comma, ty_int, var(y, ty_int | mTYvolatile), X()); }, op_comma},
        {"((c = 1), (y = 2)), x", [&] {
             // Both assignments have to remain in order, and x reads neither c nor y, so there is
             // no place to push them into.
             return bin(op_comma, ty_int, bin(op_comma, ty_int, bin(op_eq, ty_int, C(), k(1)), bin(op_eq, ty_int, Y(), k(2))), X());
         },
         op_comma},
    }, true, true);
    // Without optimising the pure sum only becomes a comma of its operands.
    check({{"(y + c), x", [&] { return bin(op_comma, ty_int, bin(op_add, ty_int, Y(), C()), X()); }, op_comma},
           {"*&y, x", [&] { return bin(op_comma, ty_int, un(op_ind, ty_int, addr(y, ty_ptr)), X()); }, op_var},
           {"(x = y), x", [&] { return bin(op_comma, ty_int, bin(op_eq, ty_int, X(), Y()), X()); }, op_comma}},
          false, true);
}
