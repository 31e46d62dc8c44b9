// The optimizer's rewrites of +, -, *, /, %, negation and complement: the
// shape each gives and, run by the test evaluator over boundary and random
// values, the same value as the tree it replaced.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "codegen/cgelem.h"
#include "codegen/cgelem_internal.h"
#include "include/settings.h"
#include "include/tycodes.h"
#include "repr/el.h"
#include "tests/unit/codegen/support/rewrite_check.h"

using namespace testsupport;

namespace {

// Each test builds small expression trees over the fixture's variables, has them optimized and
// compares the printed shape with an expected string. Tables of rows go through run(), which hands
// each tree to the inherited check; single trees go through shape_after, which looks at the shape
// alone. The rewrites also depend on el_optimising and on settings, which tests change partway
// through. Statements after such a change run in the new mode, so their order matters.
class ArithTest : public RewriteTest {
protected:
    Symbol *x, *y, *z, *u, *w, *d, *f, *c, *p, *s, *q;

    void SetUp() override
    {
        RewriteTest::SetUp();
        // The types decide which rules a tree can reach: int and unsigned int separate signed from
        // unsigned division, double guards the rewrites that rounding or a signed zero forbids,
        // and unsigned char tests constants and results narrower than an int. The symbol s is the
        // one whose address is taken.
        x = make_var("x", ty_int);
        y = make_var("y", ty_int);
        z = make_var("z", ty_int);
        u = make_var("u", ty_uint);
        w = make_var("w", ty_uint);
        d = make_var("d", ty_double);
        f = make_var("f", ty_double);
        c = make_var("c", ty_uchar);
        p = make_var("p", ty_ptr);
        s = variable("s", ty_int, 2);
        q = make_var("q", ty_llong);
    }

    // A tree that uses a variable twice, such as x + x, calls the helper once for each operand
    // instead of reusing one node, because whole trees are later freed with expr_free_tree.
    ExprNode *X() { return var(x, ty_int); }
    ExprNode *Y() { return var(y, ty_int); }
    ExprNode *Z() { return var(z, ty_int); }
    ExprNode *U() { return var(u, ty_uint); }
    ExprNode *D() { return var(d, ty_double); }
    ExprNode *F() { return var(f, ty_double); }
    ExprNode *I(int64_t v) { return cst(ty_int, v); }

    // One row of a table. The tree is held as a function, so it is built only when run() reaches
    // the row, not when the table is written down.
    struct Case {
        const char *what;
        std::function<ExprNode *()> tree;
        const char *want;
        // Passed on to the optimizer. The rows that give 5 expect the result of repeated passes: a
        // + a stops at (* x 2) with 1 and goes on to (<< x 1) with 5.
        int flags = 1;
        // Null sends the tree through the whole optimizer; otherwise the named handler is tested
        // by itself.
        ExprNode *(*handler)(ExprNode *, int) = nullptr;
    };

    void run(const std::vector<Case> &cases)
    {
        for (const Case &k : cases) {
            SCOPED_TRACE(k.what);
            // check returns the rewritten tree, which is freed here.
            expr_free_tree(check(k.tree(), k.want, k.flags, 60, k.handler));
        }
    }

    // The shape alone, for operators the evaluator does not run.
    std::string shape_after(ExprNode *e, int flags = 1)
    {
        // The result takes the place of e, so only got is freed, and its shape has to be read
        // before that.
        ExprNode *got = cgelem_optimize(e, flags);
        std::string r = shape_of(got);
        expr_free_tree(got);
        return r;
    }
};

TEST_F(ArithTest, AdditionFoldsOffsetsCancelsAndMovesConstantsOut)
{
    // Integer sums wrap, so terms may be cancelled and regrouped freely; ~x is -x - 1, hence ~x +
    // 1 is -x. Doubles round: with d = 1 and f = 1e20, (d - f) + f gives 0, not d. Offsets of one
    // symbol are added together, so 4 + (&s+8) is &s+12.
    run({
        {"offset into a symbol address", [&] { return bin(op_add, ty_ptr, addr(s, ty_ptr), I(4)); }, "&s+4"},
        {"constant first", [&] { return bin(op_add, ty_ptr, I(4), addr(s, ty_ptr, 8)); }, "&s+12"},
        {"a + -b", [&] { return bin(op_add, ty_int, X(), un(op_neg, ty_int, Y())); }, "(- x y)"},
        {"-a + b", [&] { return bin(op_add, ty_int, un(op_neg, ty_int, X()), Y()); }, "(- y x)"},
        {"(a - b) + b", [&] { return bin(op_add, ty_int, bin(op_sub, ty_int, X(), Y()), Y()); }, "x"},
        {"(a - b) + b of doubles", [&] { return bin(op_add, ty_double, bin(op_sub, ty_double, D(), F()), F()); },
         "(+ (- d f) f)"},
        {"a + a", [&] { return bin(op_add, ty_int, X(), X()); }, "(* x 2)"},
        {"a + a, passes repeated", [&] { return bin(op_add, ty_int, X(), X()); }, "(<< x 1)", 5},
        {"d + d stays", [&] { return bin(op_add, ty_double, D(), D()); }, "(+ d d)"},
        {"~x + 1", [&] { return bin(op_add, ty_int, un(op_com, ty_int, X()), I(1)); }, "(neg x)"},
        {"(x - y) + z", [&] { return bin(op_add, ty_int, bin(op_sub, ty_int, X(), Y()), Z()); },
         "(- (+ x z) y)"},
        {"(x + c) + y", [&] { return bin(op_add, ty_int, bin(op_add, ty_int, X(), I(3)), Y()); },
         "(+ (+ x y) 3)"},
        {"(d + c) + f stays", [&] {
             // Moving the constant outward would change the rounding: with d = 1e20 and f = -1e20,
             // (d + 0.5) + f is 0, but (d + f) + 0.5 is 0.5.
             return bin(op_add, ty_double, bin(op_add, ty_double, D(), fcst(ty_double, 0.5)), F());
         }, "(+ (+ d 0.5.) f)"},
        {"(x + &s) + c", [&] { return bin(op_add, ty_ptr, bin(op_add, ty_ptr, X(), addr(s, ty_ptr)), I(4)); },
         "(+ x &s+4)"},
        {"(x + c) + &s", [&] { return bin(op_add, ty_ptr, bin(op_add, ty_int, X(), I(4)), addr(s, ty_ptr)); },
         "(+ x &s+4)"},
        {"(p - &s+4) + &s+12",
         [&] {
             // The symbol drops out and the offsets remain: 12 - 4 = 8. It takes the repeated
             // passes of flag value 5 to get there.
             return bin(op_add, ty_ptr, bin(op_sub, ty_int, var(p, ty_ptr), addr(s, ty_ptr, 4)),
                        addr(s, ty_ptr, 12));
         },
         "(+ p 8)", 5},
    });
}

TEST_F(ArithTest, AdditionWithoutOptimisingOnlyFoldsOffsets)
{
    // Has to be cleared before run(), which builds and optimizes the trees.
    el_optimising = 0;
    run({
        {"offset", [&] { return bin(op_add, ty_ptr, I(4), addr(s, ty_ptr)); }, "&s+4"},
        {"a + -b stays, the heavier operand first", [&] { return bin(op_add, ty_int, X(), un(op_neg, ty_int, Y())); },
         "(+ (neg y) x)"},
        {"a + a stays", [&] { return bin(op_add, ty_int, X(), X()); }, "(+ x x)"},
    });
}

TEST_F(ArithTest, SubtractionCancelsNegatesAndAddsTheNegatedConstant)
{
    // Constants on both sides combine, so 5 - 2 leaves 3. Subtracting a constant becomes adding
    // its negation in the same width: for unsigned, -5 is 2^32 - 5 = 4294967291. The double rows
    // must stay: 0.0 - 0.0 is +0 while negating 0.0 gives -0, and infinity minus itself is NaN,
    // not 0.
    run({
        {"&s+8 - &s+2", [&] { return bin(op_sub, ty_int, addr(s, ty_ptr, 8), addr(s, ty_ptr, 2)); }, "6"},
        {"0 - x", [&] { return bin(op_sub, ty_int, I(0), X()); }, "(neg x)"},
        {"0.0 - d keeps the sign of a zero", [&] { return bin(op_sub, ty_double, fcst(ty_double, 0), D()); },
         "(- 0. d)"},
        {"x - x", [&] { return bin(op_sub, ty_int, X(), X()); }, "0"},
        {"d - d stays (NaN and infinities)", [&] { return bin(op_sub, ty_double, D(), D()); }, "(- d d)"},
        {"(x + 5) - (y + 2)",
         [&] { return bin(op_sub, ty_int, bin(op_add, ty_int, X(), I(5)), bin(op_add, ty_int, Y(), I(2))); },
         "(- (+ x 3) y)"},
        {"-x - 1", [&] { return bin(op_sub, ty_int, un(op_neg, ty_int, X()), I(1)); }, "(~ x)"},
        {"x - 5", [&] { return bin(op_sub, ty_int, X(), I(5)); }, "(+ x -5)"},
        {"u - 5", [&] { return bin(op_sub, ty_uint, U(), cst(ty_uint, 5)); }, "(+ u 4294967291)"},
        {"d - 5.0 stays", [&] { return bin(op_sub, ty_double, D(), fcst(ty_double, 5)); }, "(- d 5.)"},
    });
    // From here on only the constant rule still applies; the negation rule needs el_optimising.
    el_optimising = 0;
    run({{"x - 5 in all modes", [&] { return bin(op_sub, ty_int, X(), I(5)); }, "(+ x -5)"},
         {"0 - x stays", [&] { return bin(op_sub, ty_int, I(0), X()); }, "(- 0 x)"}});
}

TEST_F(ArithTest, UnderFastFloatingPointZeroMinusAndSelfDifferenceFold)
{
    // With this flag the optimizer may ignore signed zeros, NaN and infinities. The values can
    // then differ from the original tree, so only shapes are compared: for d = -2, -(d + 2.0) is
    // -0 but (-d) - 2.0 is +0.
    settings.flags4 |= CFG4_fast_float;
    EXPECT_EQ(shape_after(un(op_neg, ty_double, bin(op_add, ty_double, D(), fcst(ty_double, 2)))),
              "(- (neg d) 2.)");
    EXPECT_EQ(shape_after(bin(op_sub, ty_double, fcst(ty_double, 0), D())), "(neg d)");
    EXPECT_EQ(shape_after(bin(op_sub, ty_double, D(), D())), "0.");
}

TEST_F(ArithTest, HugeAndFarPointerDifferences)
{
    // The difference of huge pointers becomes a call to a runtime helper, whose name follows the
    // memory model. The call is also made with el_optimising off.
    Symbol *h1 = variable("h1", ty_huge_ptr), *h2 = variable("h2", ty_huge_ptr);
    EXPECT_EQ(shape_after(bin(op_sub, ty_long, var(h1, ty_huge_ptr), var(h2, ty_huge_ptr))),
              "(call _aNahdiff (param h1 h2))");
    settings.model = MODEL_far_code;
    EXPECT_EQ(shape_after(bin(op_sub, ty_long, var(h1, ty_huge_ptr), var(h2, ty_huge_ptr))),
              "(call _aFahdiff (param h1 h2))");
    el_optimising = 0;
    EXPECT_EQ(shape_after(bin(op_sub, ty_long, var(h1, ty_huge_ptr), var(h2, ty_huge_ptr))),
              "(call _aFahdiff (param h1 h2))");

    // Two far pointers: the difference of their offsets, which the
    // conversions read straight from the variables.
    el_optimising = 1;
    Symbol *f1 = variable("f1", ty_far_ptr), *f2 = variable("f2", ty_far_ptr);
    ExprNode *e = cgelem_optimize(bin(op_sub, ty_int, var(f1, ty_far_ptr), var(f2, ty_far_ptr)), 1);
    EXPECT_EQ(shape_of(e), "(- f1 f2)");
    // The printed shape shows no types, so (- f1 f2) alone would not prove that the far pointers
    // were narrowed to their offsets. The operand's type does.
    EXPECT_EQ(e->left->eflags, (uint32_t)ty_int);
    expr_free_tree(e);
}

TEST_F(ArithTest, MultiplicationByPowersOfTwoAndMinusOne)
{
    Symbol *b = make_var("b", ty_uchar);
    // A factor of 2^n becomes a shift by n: 8 is 2^3 and 0x80000000 is 2^31. In an unsigned char
    // 255 acts as -1: 3 * 255 = 765, which is 253 modulo 256, the same as -3. Constants also
    // combine across operators, as 3 * 5 = 15 and 4 * 3 = 12. The assignment forms are tried both
    // directly on cgelem_mul and through the driver.
    run({
        {"x * 8", [&] { return bin(op_mul, ty_int, X(), I(8)); }, "(<< x 3)"},
        {"u * 0x80000000", [&] { return bin(op_mul, ty_uint, U(), cst(ty_uint, 0x80000000)); }, "(<< u 31)"},
        {"x * -1", [&] { return bin(op_mul, ty_int, X(), I(-1)); }, "(neg x)"},
        {"unsigned char * 255", [&] { return bin(op_mul, ty_uchar, var(b, ty_uchar), cst(ty_uchar, 255)); },
         "(neg b)"},
        {"-x * -y", [&] { return bin(op_mul, ty_int, un(op_neg, ty_int, X()), un(op_neg, ty_int, Y())); },
         "(* x y)"},
        {"(x + 3) * 5", [&] { return bin(op_mul, ty_int, bin(op_add, ty_int, X(), I(3)), I(5)); },
         "(+ (* x 5) 15)", 5},
        {"(x << 2) * 3", [&] { return bin(op_mul, ty_int, bin(op_shl, ty_int, X(), I(2)), I(3)); },
         "(* x 12)", 5},
        {"d * -1.0", [&] { return bin(op_mul, ty_double, D(), fcst(ty_double, -1)); }, "(neg d)"},
        {"d * 2.0 stays", [&] { return bin(op_mul, ty_double, D(), fcst(ty_double, 2)); }, "(* d 2.)"},
        {"x * 6 stays", [&] { return bin(op_mul, ty_int, X(), I(6)); }, "(* x 6)"},
        {"x *= 8", [&] { return bin(op_mulass, ty_int, X(), I(8)); }, "(<<= x 3)", 1, cgelem_mul},
        {"x *= -1", [&] { return bin(op_mulass, ty_int, X(), I(-1)); }, "(neg= x)", 1, cgelem_mul},
        {"x *= 8 through the driver", [&] { return bin(op_mulass, ty_int, X(), I(8)); }, "(<<= x 3)"},
    });
    el_optimising = 0;
    run({{"x * 8 in all modes", [&] { return bin(op_mul, ty_int, X(), I(8)); }, "(<< x 3)"},
         {"-x * -y stays", [&] { return bin(op_mul, ty_int, un(op_neg, ty_int, X()), un(op_neg, ty_int, Y())); },
          "(* (neg x) (neg y))"}});
}

// Both constants have a type other than the product's, and the rewrite must judge them in the
// product's type. For x = 1 the second product is 255, where a negation would give -1.
TEST_F(ArithTest, AShiftCountPastTheWidthIsNoPowerOfTwoRewrite)
{
    // x * 2^40 in 32 bits is 0, while x << 40 is out of range.
    EXPECT_EQ(shape_after(bin(op_mul, ty_int, X(), cst(ty_llong, (int64_t)1 << 40))), "(* x 1099511627776)");
    // A -1 of a narrower constant is 255 in the product's type.
    EXPECT_EQ(shape_after(bin(op_mul, ty_int, X(), cst(ty_uchar, 255))), "(* x 255)");
}

TEST_F(ArithTest, UnsignedDivisionByPowersOfTwoBecomesShiftAndMask)
{
    // For 2^n the quotient is a shift by n and the remainder a mask of 2^n - 1: 37 >> 4 is 2 and
    // 37 & 15 is 5. Signed operands can't take this form, since division rounds toward zero: -3 /
    // 2 is -1 but -3 >> 1 is -2, and -3 % 8 is -3 but -3 & 7 is 5.
    run({
        {"u / 16", [&] { return bin(op_div, ty_uint, U(), cst(ty_uint, 16)); }, "(>> u 4)"},
        {"u % 16", [&] { return bin(op_mod, ty_uint, U(), cst(ty_uint, 16)); }, "(& u 15)"},
        {"u /= 16", [&] { return bin(op_divass, ty_uint, U(), cst(ty_uint, 16)); }, "(>>= u 4)"},
        {"u %= 8", [&] { return bin(op_modass, ty_uint, U(), cst(ty_uint, 8)); }, "(&= u 7)"},
        {"u / 1 goes to the identity", [&] { return bin(op_div, ty_uint, U(), cst(ty_uint, 1)); }, "u"},
        {"x / 2 stays", [&] { return bin(op_div, ty_int, X(), I(2)); }, "(/ x 2)"},
        {"x % 8 stays", [&] { return bin(op_mod, ty_int, X(), I(8)); }, "(% x 8)"},
        {"d % f stays", [&] { return bin(op_mod, ty_double, D(), F()); }, "(% d f)"},
    });
    el_optimising = 0;
    run({{"u / 16 in all modes", [&] { return bin(op_div, ty_uint, U(), cst(ty_uint, 16)); }, "(>> u 4)"},
         {"x / y stays", [&] { return bin(op_div, ty_int, X(), Y()); }, "(/ x y)"}});
}

TEST_F(ArithTest, WordSizedSignedDivisionBecomesTheCombinedDivide)
{
    // One divide yields both quotient and remainder; op118 picks the quotient and op133 the
    // remainder. The node is typed ty_llong so that it can hold two 32-bit results, while the
    // outer operator keeps the type of the original division.
    ExprNode *e = cgelem_optimize(bin(op_div, ty_int, X(), Y()), 1);
    EXPECT_EQ(shape_of(e), "(op118 (divmod x y))");
    EXPECT_EQ(e->eflags, ty_int);
    EXPECT_EQ(e->left->eflags, ty_llong);
    expr_free_tree(e);
    EXPECT_EQ(shape_after(bin(op_mod, ty_int, X(), Y())), "(op133 (divmod x y))");
    EXPECT_EQ(shape_after(bin(op_div, ty_int, X(), I(7))), "(op118 (divmod x 7))");

    // Division by 8 depends on target_cpu: it stays plain for 2 and uses the combined divide for
    // 0. Division by 2 stays plain even for 0.
    settings.target_cpu = 2;
    EXPECT_EQ(shape_after(bin(op_div, ty_int, X(), I(8))), "(/ x 8)");
    settings.target_cpu = 0;
    EXPECT_EQ(shape_after(bin(op_div, ty_int, X(), I(8))), "(op118 (divmod x 8))");
    EXPECT_EQ(shape_after(bin(op_div, ty_int, X(), I(2))), "(/ x 2)");
    // Not word-sized: a 64-bit quotient on the 32-bit target.
    EXPECT_EQ(shape_after(bin(op_div, ty_llong, var(q, ty_llong), cst(ty_llong, 3))), "(/ q 3)");
}

TEST_F(ArithTest, NegationAndComplementOfThemselves)
{
    // Two negations or complements cancel only if the inner one is not narrower than the outer.
    // For c = 1, both the inner -c taken in 8 bits (255) and then negated as an int, and ~c (254)
    // then complemented, give -255 instead of 1.
    run({
        {"--x", [&] { return un(op_neg, ty_int, un(op_neg, ty_int, X())); }, "x"},
        {"~~x", [&] { return un(op_com, ty_int, un(op_com, ty_int, X())); }, "x"},
        {"-(x + 3)", [&] { return un(op_neg, ty_int, bin(op_add, ty_int, X(), I(3))); }, "(- -3 x)"},
        {"-(d + 2.0) stays: the sign of a zero sum", [&] {
             // For d = -2 the sum is +0 and its negation -0, but -2.0 - d would give +0.
             return un(op_neg, ty_double, bin(op_add, ty_double, D(), fcst(ty_double, 2)));
         }, "(neg (+ d 2.))"},
        {"--u takes the outer type", [&] { return un(op_neg, ty_int, un(op_neg, ty_uint, U())); }, "u"},
        {"--c of a narrower inner negation stays",
         [&] { return un(op_neg, ty_int, un(op_neg, ty_uchar, var(c, ty_uchar))); }, "(neg (neg c))"},
        {"~~c of a narrower inner complement stays",
         [&] { return un(op_com, ty_int, un(op_com, ty_uchar, var(c, ty_uchar))); }, "(~ (~ c))"},
    });
    // The shape "u" doesn't show that the surviving variable node took the outer signed type, so
    // the type is checked separately.
    ExprNode *e = cgelem_optimize(un(op_neg, ty_int, un(op_neg, ty_uint, U())), 1);
    EXPECT_EQ(e->eflags, ty_int);
    expr_free_tree(e);
}

TEST_F(ArithTest, HandlerMisuseIsAnInternalError)
{
    // The handler is given a multiplication, which it must refuse. EXPECT_EXIT runs this in a
    // child process and matches the message against stderr only, so stdout has to be redirected
    // before the call.
    EXPECT_EXIT((stdout_to_stderr(), cgelem_div(bin(op_mul, ty_uint, U(), cst(ty_uint, 4)), 1)),
                ::testing::ExitedWithCode(1), "Internal error: cgelem 30");
}

}  // namespace
