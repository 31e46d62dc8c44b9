// The expression optimizer's driver: discarded values, comma and operand
// order, reassociation, the identities, the constant tests and its internal
// errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "codegen/cgelem.h"
#include "codegen/cgelem_internal.h"
#include "foundation/util.h"
#include "include/settings.h"
#include "include/tycodes.h"
#include "repr/el.h"
#include "tests/unit/codegen/support/rewrite_check.h"

using namespace testsupport;

namespace {

// Builds small expression trees by hand, runs them through the optimizer's driver and compares the
// printed shape, the type and the flags of what comes back. Trees are made from the fixture's
// symbols through X(), Y(), V() and the other short builders. A test then either reads the result
// through shape_after or passes the tree with the wanted shape to check. The goal argument is 0
// when only effects are wanted and 1 when the value is. Several tests change el_optimising or
// settings.flags4 halfway, so the order of statements inside a test matters. Cases that end the
// program run as death tests in a child process.
class DriverTest : public RewriteTest {
protected:
    Symbol *x, *y, *z, *d, *vol, *p;

    void SetUp() override
    {
        RewriteTest::SetUp();
        x = make_var("x", ty_int);
        y = make_var("y", ty_int);
        z = make_var("z", ty_int);
        d = make_var("d", ty_double);
        p = make_var("p", ty_ptr);
        // The volatile bit is on the symbol and again on the node V() builds. Reads of vol serve
        // as the smallest effect in these tests: they must survive where reads of x vanish.
        vol = variable("vol", ty_int | mTYvolatile);
    }

    ExprNode *X() { return var(x, ty_int); }
    ExprNode *Y() { return var(y, ty_int); }
    ExprNode *Z() { return var(z, ty_int); }
    ExprNode *D() { return var(d, ty_double); }
    ExprNode *V() { return var(vol, ty_int | mTYvolatile); }
    ExprNode *I(int64_t v) { return cst(ty_int, v); }

    // The optimizer takes over the tree and may return another root, so the caller must not touch
    // e afterwards. The shape is copied into a string before the result is freed. The text "none"
    // means that nothing of the tree is left, which is possible when flags is 0.
    std::string shape_after(ExprNode *e, int flags = 1)
    {
        ExprNode *got = cgelem_optimize(e, flags);
        std::string r = shape_of(got);
        expr_free_tree(got);
        return r;
    }
};

TEST_F(DriverTest, DiscardedValuesLeaveOnlyTheirEffects)
{
    EXPECT_EQ(shape_after(X(), 0), "none");
    EXPECT_EQ(shape_after(V(), 0), "vol");
    EXPECT_EQ(shape_after(bin(op_comma, ty_int, X(), Y()), 0), "none");
    // Neither x nor -y has an effect, so the sum goes together with the negation nested in it.
    EXPECT_EQ(shape_after(bin(op_add, ty_int, X(), un(op_neg, ty_int, Y())), 0), "none");
    // Only the operand with the effect survives: the addition and x go, the volatile read stays.
    EXPECT_EQ(shape_after(bin(op_add, ty_int, X(), V()), 0), "vol");
    EXPECT_EQ(shape_after(un(op_neg, ty_int, V()), 0), "vol");
    // A discarded read through a pointer to volatile is kept.
    EXPECT_EQ(shape_after(un(op_ind, ty_int | mTYvolatile, var(p, ty_ptr)), 0), "(ind p)");
    // The same indirection without the volatile bit has no effect and disappears, so it is the
    // type on the op_ind node that decides.
    EXPECT_EQ(shape_after(un(op_ind, ty_int, var(p, ty_ptr)), 0), "none");
    // The value of a comma is its right operand, typed like the comma.
    ExprNode *e = cgelem_optimize(bin(op_comma, ty_long, X(), Y()), 1);
    EXPECT_EQ(shape_of(e), "y");
    // The node for y was built as ty_int. It now stands where the ty_long comma stood, so it must
    // carry that type or the parent would see a value of the wrong type.
    EXPECT_EQ(e->eflags, ty_long);
    expr_free_tree(e);
    // A kept comma whose value is discarded takes its right operand's type.
    e = cgelem_optimize(bin(op_comma, ty_long, V(), V()), 0);
    EXPECT_EQ(shape_of(e), "(, vol vol)");
    // The comma was built as ty_long. With no one reading its value, it follows the right operand,
    // down to the volatile bit.
    EXPECT_EQ(e->eflags, ty_int | mTYvolatile);
    expr_free_tree(e);
}

TEST_F(DriverTest, ADiscardedConditionalKeepsTheBranchWithAnEffect)
{
    // c ? vol : y runs vol when c holds, c ? y : vol when it does not.
    ExprNode *e = check(cond(ty_long, X(), V(), Y()), "(&& x vol)", 0);
    // The conditional was ty_long, but the && that replaces it yields a truth value, so the type
    // must change to ty_int with the operator.
    EXPECT_EQ(e->eflags, (uint32_t)ty_int);
    expr_free_tree(e);
    // Here vol must be read only when x is zero, and that is exactly when || goes on to its right
    // operand.
    expr_free_tree(check(cond(ty_int, X(), Y(), V()), "(|| x vol)", 0));
    // Both branches with effects: the conditional stays.
    expr_free_tree(check(cond(ty_int, X(), V(), V()), "(? x (: vol vol))", 0));
}

TEST_F(DriverTest, ADiscardedLogicalValueLeavesItsOperandsInTheirOwnTypes)
{
    Symbol *a = make_var("a", ty_ullong), *b = make_var("b", ty_ullong);
    // (a % b) || y and !((d / d) && y): nothing is left, neither an
    // unsigned 64-bit remainder nor a floating division computed as int.
    auto rem = [&] {
        // The divisor b | 1 is odd and so never zero, which keeps the remainder defined for
        // whatever values a and b take: b = 0 divides by 1, b = 4 by 5.
        return bin(op_mod, ty_ullong, var(a, ty_ullong), bin(op_or, ty_ullong, var(b, ty_ullong), cst(ty_ullong, 1)));
    };
    EXPECT_EQ(shape_after(bin(op_oror, ty_int, rem(), Y()), 0), "none");
    EXPECT_EQ(shape_after(un(op_not, ty_int, bin(op_andand, ty_int, bin(op_div, ty_double, D(), D()), Y())), 0), "none");
    // 4. + (double)(x ? (y & 8) : 1): no constant of one type is folded
    // with an operator of another.
    ExprNode *c = cond(ty_int, X(), bin(op_and, ty_int, Y(), I(8)), I(1));
    EXPECT_EQ(shape_after(bin(op_add, ty_double, fcst(ty_double, 4), un(op_l2d, ty_double, c)), 0), "none");
    // With an effect on the left, it stays in its own type.
    ExprNode *e = check(bin(op_andand, ty_int, bin(op_add, ty_long, V(), X()), Y()), "", 0);
    // The && goes because y has no effect, and x goes from the sum for the same reason. What
    // remains is the bare read, neither ty_long like the sum nor ty_int like the &&.
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(shape_of(e), "vol");
    EXPECT_EQ(e->eflags, ty_int | mTYvolatile);
    expr_free_tree(e);
    // The divisions of a kept conditional keep their types.
    Symbol *s = make_var("s", ty_ullong);
    // op_eq is assignment, op_eqeq is comparison. So the left operand stores the remainder in s,
    // and this store is the effect that has to survive the discarded ||.
    e = check(bin(op_oror, ty_int, bin(op_eq, ty_ullong, var(s, ty_ullong), rem()), Y()), "", 0);
    ASSERT_NE(e, nullptr);
    // The root must have the type of the 64-bit store, not the ty_int of the || above it. A
    // mismatch prints the shape that was found.
    EXPECT_EQ(e->eflags, (uint32_t)ty_ullong) << shape_of(e);
    expr_free_tree(e);
}

TEST_F(DriverTest, TheValueNotUsedFlagFollowsTheGoalWhenOptimising)
{
    ExprNode *e = cgelem_optimize(bin(op_add, ty_int, V(), V()), 0);
    // Two volatile reads keep the + node alive. With plain operands nothing would be left to carry
    // the flag.
    ASSERT_EQ(shape_of(e), "(+ vol vol)");
    EXPECT_TRUE(e->nflags & EN_value_unused);
    expr_free_tree(e);
    e = bin(op_add, ty_int, V(), V());
    // The flag is set by hand first, so the check shows that goal 1 clears an old flag and does
    // not merely leave it unset.
    e->nflags = EN_value_unused;
    e = cgelem_optimize(e, 1);
    EXPECT_FALSE(e->nflags & EN_value_unused);
    expr_free_tree(e);
    // Without optimising, goal 0 does not set the flag, although the value is just as unused as in
    // the first case.
    el_optimising = 0;
    e = cgelem_optimize(bin(op_add, ty_int, V(), V()), 0);
    EXPECT_FALSE(e->nflags & EN_value_unused);
    expr_free_tree(e);
}

TEST_F(DriverTest, ReassociationAndOperandOrder)
{
    // Each row holds a function that builds its tree, since a tree is used up by the optimization.
    // Constants move right and outward until they meet: 2 + (x + 3) brings 2 and 3 together as 5,
    // (x * 3) * 5 gives 15, and 6 ^ 3 is 110 ^ 011 = 101, that is 5. With a single constant, as in
    // x + (y + 3), it ends up outermost, where a further constant could fold with it. The nested
    // product y * z becomes the left operand.
    struct Case {
        const char *what;
        std::function<ExprNode *()> tree;
        const char *want;
    } cases[] = {
        {"2 + (a + 3)", [&] { return bin(op_add, ty_int, I(2), bin(op_add, ty_int, X(), I(3))); }, "(+ x 5)"},
        {"x + (y + 3)", [&] { return bin(op_add, ty_int, X(), bin(op_add, ty_int, Y(), I(3))); }, "(+ (+ x y) 3)"},
        {"(x * 3) * 5", [&] { return bin(op_mul, ty_int, bin(op_mul, ty_int, X(), I(3)), I(5)); }, "(* x 15)"},
        {"(x ^ 6) ^ 3", [&] { return bin(op_xor, ty_int, bin(op_xor, ty_int, X(), I(6)), I(3)); }, "(^ x 5)"},
        {"3 * x", [&] { return bin(op_mul, ty_int, I(3), X()); }, "(* x 3)"},
        {"(x + 3) + y", [&] { return bin(op_add, ty_int, bin(op_add, ty_int, X(), I(3)), Y()); }, "(+ (+ x y) 3)"},
        {"x * (y * z)", [&] { return bin(op_mul, ty_int, X(), bin(op_mul, ty_int, Y(), Z())); },
         "(* (* y z) x)"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        expr_free_tree(check(k.tree(), k.want));
    }
}

TEST_F(DriverTest, FloatingOperandsAreReassociatedOnlyUnderFastFloatingPoint)
{
    // Regrouping changes rounding. With d = 1e16, (d + 1.) + 2. gives 1e16 + 2 in doubles, while d
    // + 3. gives 1e16 + 4.
    auto tree = [&] {
        return bin(op_add, ty_double, bin(op_add, ty_double, D(), fcst(ty_double, 1)), fcst(ty_double, 2));
    };
    expr_free_tree(check(tree(), "(+ (+ d 1.) 2.)"));
    settings.flags4 |= CFG4_fast_float;
    // Only the shape is compared here, because the regrouped sum need not give the same bits as
    // the original.
    EXPECT_EQ(shape_after(tree()), "(+ d 3.)");
}

TEST_F(DriverTest, CommaOperandsMoveOutward)
{
    // The read of vol still comes before y and z, so moving the comma out keeps the order of
    // effects while y + z becomes visible as a plain sum.
    expr_free_tree(check(bin(op_add, ty_int, bin(op_comma, ty_int, V(), Y()), Z()), "(, vol (+ y z))"));
    expr_free_tree(check(bin(op_mul, ty_int, bin(op_comma, ty_int, V(), Y()), Z()), "(, vol (* y z))"));
    el_optimising = 0;
    expr_free_tree(check(bin(op_add, ty_int, bin(op_comma, ty_int, V(), Y()), Z()), "(+ (, vol y) z)"));
}

TEST_F(DriverTest, IdentitiesWithAConstantRightOperand)
{
    // For integers the left operand is the whole answer. The last row differs: -0. + 0. is +0., so
    // replacing d + 0. by d would change the sign of a zero.
    struct Case {
        const char *what;
        std::function<ExprNode *()> tree;
        const char *want;
    } cases[] = {
        {"x + 0", [&] { return bin(op_add, ty_int, X(), I(0)); }, "x"},
        {"x - 0", [&] { return bin(op_sub, ty_int, X(), I(0)); }, "x"},
        {"x | 0", [&] { return bin(op_or, ty_int, X(), I(0)); }, "x"},
        {"x << 0", [&] { return bin(op_shl, ty_int, X(), I(0)); }, "x"},
        {"x * 1", [&] { return bin(op_mul, ty_int, X(), I(1)); }, "x"},
        {"x / 1", [&] { return bin(op_div, ty_int, X(), I(1)); }, "x"},
        {"d * 1.0", [&] { return bin(op_mul, ty_double, D(), fcst(ty_double, 1)); }, "d"},
        {"d + 0.0 keeps -0 + 0", [&] { return bin(op_add, ty_double, D(), fcst(ty_double, 0)); }, "(+ d 0.)"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        expr_free_tree(check(k.tree(), k.want));
    }
    // x * 0 keeps x's evaluation; a floating product is left to the handler.
    expr_free_tree(check(bin(op_mul, ty_int, V(), I(0)), "(, vol 0)"));
    expr_free_tree(check(bin(op_and, ty_int, V(), I(0)), "(, vol 0)"));
    // The product is not always 0.: NaN and infinity give NaN, and a negative d gives -0.
    expr_free_tree(check(bin(op_mul, ty_double, D(), fcst(ty_double, 0)), "(* d 0.)"));
    // x op 0 is x also without optimising.
    el_optimising = 0;
    expr_free_tree(check(bin(op_add, ty_int, X(), I(0)), "x"));
    settings.flags4 |= CFG4_fast_float;
    // Fast floating point gives up the sign of zero, so d + 0. becomes d. This holds even though
    // el_optimising is still 0 from the step above.
    EXPECT_EQ(shape_after(bin(op_add, ty_double, D(), fcst(ty_double, 0))), "d");
    // The left operand takes the node's type.
    ExprNode *e = cgelem_optimize(bin(op_add, ty_long, X(), I(0)), 1);
    EXPECT_EQ(e->eflags, ty_long);
    expr_free_tree(e);
}

TEST_F(DriverTest, APostIncrementWhoseValueIsUnusedBecomesAnAddAssignment)
{
    ExprNode *e = cgelem_optimize(bin(op_postinc, ty_int, X(), I(1)), 0);
    // No one reads the old value, so the node that would have to save it is replaced by a plain x
    // += 1.
    EXPECT_EQ(shape_of(e), "(+= x 1)");
    expr_free_tree(e);
    e = cgelem_optimize(bin(op_postdec, ty_int, X(), I(2)), 0);
    // The shape text names this operator by its number, so the wanted string depends on the
    // numbering of the operators.
    EXPECT_EQ(shape_of(e), "(op59 x 2)");
    expr_free_tree(e);
    e = cgelem_optimize(bin(op_postinc, ty_int, X(), I(1)), 1);
    // With goal 1 the old value of x is the result, and += would deliver the new one.
    EXPECT_EQ(e->op, op_postinc);
    expr_free_tree(e);
}

TEST_F(DriverTest, UnaryNodesOfConstantsFold)
{
    // A far pointer made from a nonzero near constant is no constant.
    EXPECT_EQ(shape_after(un(op_near2far, ty_far_ptr, cst(ty_ptr, 5))), "(op125 5)");
    EXPECT_EQ(shape_after(un(op_neg, ty_int, I(5))), "-5");
    EXPECT_EQ(shape_after(un(op_near2far, ty_far_ptr, cst(ty_ptr, 0))), "0");
    // Operands fold before their parent: 2 + 3 becomes 5, and the complement of 5 is -6.
    EXPECT_EQ(shape_after(un(op_com, ty_int, bin(op_add, ty_int, I(2), I(3)))), "-6");
}

TEST_F(DriverTest, ConstantOneAndMinusOne)
{
    // The two tests are not mirror images. Imaginary 1 counts as one, but imaginary -1 does not
    // count as minus one, and an enum constant 1 is not recognised. Floating values are compared
    // exactly, so 1.0000001 is not one.
    struct Case {
        uint32_t ty;
        long double v;
        bool one, minus_one;
    } cases[] = {
        {ty_int, 1, true, false},        {ty_int, -1, false, true},       {ty_uchar, 1, true, false},
        {ty_llong, -1, false, true},     {ty_ptr, 1, true, false},        {ty_float, 1, true, false},
        {ty_float, -1, false, true},     {ty_double, 1, true, false},     {ty_double, -1, false, true},
        {ty_ldouble, 1, true, false},    {ty_ldouble, -1, false, true},   {ty_idouble, 1, true, false},
        {ty_idouble, -1, false, false},  {ty_ifloat, -1, false, false},   {ty_enum, 1, false, false},
        {ty_int, 2, false, false},       {ty_double, 1.0000001L, false, false},
    };
    for (const Case &k : cases) {
        // The low byte of the type picks the builder: the range from ty_float to ty_ildouble needs
        // a floating constant, the rest an integer one.
        ExprNode *e = (k.ty & 0xFF) >= ty_float && (k.ty & 0xFF) <= ty_ildouble ? fcst(k.ty, k.v)
                                                                                 : cst(k.ty, (int64_t)k.v);
        EXPECT_EQ(cgelem_is_const_one(e), k.one) << k.ty << " " << (double)k.v;
        EXPECT_EQ(cgelem_is_const_minus_one(e), k.minus_one) << k.ty << " " << (double)k.v;
        expr_free_tree(e);
    }
    // NaN compares unequal to everything, so both tests must say no.
    ExprNode *nan = fcst(ty_double, std::numeric_limits<long double>::quiet_NaN());
    EXPECT_FALSE(cgelem_is_const_one(nan));
    EXPECT_FALSE(cgelem_is_const_minus_one(nan));
    expr_free_tree(nan);
    ExprNode *v = X();
    EXPECT_FALSE(cgelem_is_const_one(v));
    expr_free_tree(v);
}

TEST_F(DriverTest, RelationalSwapAndCommaTail)
{
    // This is the operator for exchanged operands, not the negation: x < y equals y > x, whereas
    // !(x < y) would be >=. Equality is symmetric and stays, and so does op_add.
    EXPECT_EQ(cgelem_swap_rel_op(op_lt), (unsigned)op_gt);
    EXPECT_EQ(cgelem_swap_rel_op(op_le), (unsigned)op_ge);
    EXPECT_EQ(cgelem_swap_rel_op(op_eqeq), (unsigned)op_eqeq);
    EXPECT_EQ(cgelem_swap_rel_op(op_add), (unsigned)op_add);
    ExprNode *e = bin(op_comma, ty_int, V(), bin(op_comma, ty_int, V(), Y()));
    // The walk follows right operands through both commas. It returns a node inside e, so only e
    // is freed.
    EXPECT_EQ(shape_of(cgelem_comma_tail(e)), "y");
    expr_free_tree(e);
}

TEST_F(DriverTest, HelpersOfTheHandlers)
{
    // (x, y) op z: the comma goes outside.
    ExprNode *e = cgelem_hoist_comma(bin(op_add, ty_int, bin(op_comma, ty_int, V(), Y()), Z()));
    EXPECT_EQ(shape_of(e), "(, vol (+ y z))");
    expr_free_tree(e);
    e = bin(op_add, ty_int, X(), Z());
    // With no comma on the left the very same node comes back, not a copy.
    EXPECT_EQ(cgelem_hoist_comma(e), e);
    expr_free_tree(e);

    // An expression needed twice goes to a temporary at its first place.
    ExprNode *first = bin(op_add, ty_int, X(), Y());
    ExprNode *second = bin(op_add, ty_int, X(), Y());
    // Both slots are rewritten: the first becomes temp = x + y, the second a read of temp. The
    // first must therefore be evaluated before the second.
    cgelem_assign_to_temp(&first, &second);
    ASSERT_EQ(first->op, op_eq);
    EXPECT_EQ(shape_of(first->right), "(+ x y)");
    ASSERT_EQ(second->op, op_var);
    EXPECT_EQ(second->sym, first->left->sym);
    EXPECT_EQ(second->eflags, (uint32_t)ty_int);
    expr_free_tree(first);
    expr_free_tree(second);

    // The negation is removed and x + 0 below it comes back as x. The slot then has the operand's
    // ty_int, not the ty_long of the node that went.
    ExprNode *slot = un(op_neg, ty_long, bin(op_add, ty_int, X(), I(0)));
    cgelem_strip_operand(&slot);
    EXPECT_EQ(shape_of(slot), "x");
    EXPECT_EQ(slot->eflags, (uint32_t)ty_int);
    expr_free_tree(slot);
}

TEST_F(DriverTest, AnInterruptEndsTheRunWithStatus255)
{
    // The child process sets the flag, so this process and later tests never see it.
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            util_interrupt_flag = 1;
            cgelem_optimize(bin(op_add, ty_int, X(), Y()), 1);
        },
        ::testing::ExitedWithCode(255), "");
}

TEST_F(DriverTest, MisuseIsAnInternalErrorWithItsNumber)
{
    // EXPECT_EXIT matches its pattern against the child's stderr only, so stdout is redirected
    // there before the error is printed. The comma operator makes one statement of the steps.
    EXPECT_EXIT((stdout_to_stderr(), el_frontend_mode = true, cgelem_optimize(X(), 1)), ::testing::ExitedWithCode(1),
                "Internal error: cgelem 12");
    EXPECT_EXIT((stdout_to_stderr(), cgelem_optimize_node(nullptr, 1)), ::testing::ExitedWithCode(1),
                "Internal error: cgelem 20");
    ExprNode *shared = X();
    // A node with a nonzero count is refused. The child works on its own copy of memory, so the
    // count is set back here before the tree is freed.
    shared->count = 1;
    EXPECT_EXIT((stdout_to_stderr(), cgelem_optimize(shared, 1)), ::testing::ExitedWithCode(1),
                "Internal error: cgelem 21");
    shared->count = 0;
    expr_free_tree(shared);
    ExprNode *neg = un(op_neg, ty_int, X());
    // A unary operator must not have a right operand.
    neg->right = Y();
    EXPECT_EXIT((stdout_to_stderr(), cgelem_optimize(neg, 1)), ::testing::ExitedWithCode(1),
                "Internal error: cgelem 22");
    EXPECT_EXIT((stdout_to_stderr(), cgelem_optimize(bin(op_memcmp, ty_int, X(), Y()), 0)),
                ::testing::ExitedWithCode(1), "Internal error: cgelem 23");
    EXPECT_EXIT((stdout_to_stderr(), cgelem_swap_rel_op(186)), ::testing::ExitedWithCode(1),
                "Internal error: cgelem 24");
    EXPECT_EXIT((stdout_to_stderr(), cgelem_optimize(bin(op_index, ty_int, X(), Y()), 1)),
                ::testing::ExitedWithCode(1), "Internal error: cgelem 25");
}

}  // namespace
