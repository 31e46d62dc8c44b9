// The node folder on floating constants: real, imaginary and complex
// arithmetic by class and width, signed zeros, the exception flags that
// cancel a fold, and comparisons with NaNs.
#include "tests/unit/support/fold.h"

#include <cmath>
#include <limits>

#include "foundation/err.h"
#include "include/el.h"
#include "include/type.h"
#include "repr/el.h"
#include "repr/evalu8.h"
#include "repr/symbol.h"
#include "repr/type.h"

namespace {

using testsupport::output_of;
using testsupport::stdout_to_stderr;

class FoldFloatTest : public testsupport::FoldFixture {};



using testsupport::fp;
using testsupport::part;

// Reads the sign bit, which tells -0 from +0 where a comparison with == cannot.
bool negative(long double v) { return std::signbit(v); }

// Folds op on two floating constants (rt 0: unary) with the node's type,
// required when `required`.
ExprNode *fold_fp(unsigned op, ExprNode *l, ExprNode *r, uint32_t type, bool required = false)
{
    // A null right operand selects the unary form.
    ExprNode *e = r ? expr_make_binary(op, FoldFloatTest::basic(type), l, r)
                    : expr_make_unary(op, FoldFloatTest::basic(type), l);
    if (required)
        evalu8_must_fold++;
    // Calls the node folder directly and not the walk over the tree, so the operands reach it in
    // the order the test wrote them.
    e = evalu8_fold_node(e, 1);
    if (required)
        evalu8_must_fold--;
    return e;
}

TEST_F(FoldFloatTest, RealImaginaryAndComplexArithmeticByClass)
{
    const long double nan = std::numeric_limits<long double>::quiet_NaN();
    (void)nan;
    // An imaginary operand carries its value in the first number, so ty_idouble 3 stands for 3i. A
    // right type of 0 makes the node unary. Worked by hand, (1+2i)(3+4i) is (3-8) + (4+6)i =
    // -5+10i, 2/(4i) is -0.5i, and 25/(3+4i) is 25(3-4i)/25 = 3-4i. The remainder takes the sign
    // of the dividend (-5.5 by 2 gives -1.5), and a complex dividend is reduced part by part: 7
    // and 9 by 4 give 3 and 1.
    struct Case {
        unsigned op;
        uint32_t lt; long double lre, lim;
        uint32_t rt; long double rre, rim;
        uint32_t res; long double re, im;
    } cases[] = {
        {op_add, ty_float, 1, 0, ty_float, 2, 0, ty_float, 3, 0},
        {op_add, ty_double, 2, 0, ty_idouble, 3, 0, ty_cdouble, 2, 3},
        {op_sub, ty_double, 2, 0, ty_idouble, 3, 0, ty_cdouble, 2, -3},
        {op_sub, ty_idouble, 3, 0, ty_double, 2, 0, ty_cdouble, -2, 3},
        {op_sub, ty_cdouble, 5, 6, ty_idouble, 1, 0, ty_cdouble, 5, 5},
        {op_mul, ty_idouble, 2, 0, ty_idouble, 3, 0, ty_double, -6, 0},
        {op_mul, ty_double, 2, 0, ty_cdouble, 3, 4, ty_cdouble, 6, 8},
        {op_mul, ty_cdouble, 1, 2, ty_cdouble, 3, 4, ty_cdouble, -5, 10},
        {op_mul, ty_cfloat, 1, 2, ty_cfloat, 3, 4, ty_cfloat, -5, 10},
        {op_mul, ty_cldouble, 1, 2, ty_cldouble, 3, 4, ty_cldouble, -5, 10},
        {op_mul, ty_cdouble, 1, 2, ty_idouble, 3, 0, ty_cdouble, -6, 3},
        {op_div, ty_double, 2, 0, ty_idouble, 4, 0, ty_idouble, -0.5, 0},
        {op_div, ty_idouble, 2, 0, ty_idouble, 4, 0, ty_double, 0.5, 0},
        {op_div, ty_cdouble, -5, 10, ty_cdouble, 3, 4, ty_cdouble, 1, 2},
        {op_div, ty_cdouble, 10, -5, ty_cdouble, 4, 3, ty_cdouble, 1, -2},
        {op_div, ty_double, 25, 0, ty_cdouble, 3, 4, ty_cdouble, 3, -4},
        {op_div, ty_cdouble, 2, 4, ty_idouble, 2, 0, ty_cdouble, 2, -1},
        {op_mod, ty_double, 5.5, 0, ty_double, 2, 0, ty_double, 1.5, 0},
        {op_mod, ty_double, -5.5, 0, ty_double, 2, 0, ty_double, -1.5, 0},
        {op_mod, ty_float, 7, 0, ty_float, 4, 0, ty_float, 3, 0},
        {op_mod, ty_ldouble, -7, 0, ty_ldouble, 4, 0, ty_ldouble, -3, 0},
        {op_mod, ty_cldouble, 7, 9, ty_ldouble, 4, 0, ty_cldouble, 3, 1},
        {op_abs, ty_cdouble, 3, 4, 0, 0, 0, ty_double, 5, 0},
        {op_abs, ty_cdouble, 0, -7, 0, 0, 0, ty_double, 7, 0},
        {op_abs, ty_cfloat, -4, 3, 0, 0, 0, ty_float, 5, 0},
        {op_abs, ty_double, -2.5, 0, 0, 0, 0, ty_double, 2.5, 0},
    };
    for (const Case &c : cases) {
        ExprNode *e = fold_fp(c.op, fp(c.lt, c.lre, c.lim), c.rt ? fp(c.rt, c.rre, c.rim) : nullptr, c.res);
        // Stops the test here if the fold failed, since the parts read below exist only in a
        // constant.
        ASSERT_EQ(e->op, op_const) << "op " << c.op << " " << (double)c.lre;
        EXPECT_EQ(part(e, c.res, 0), c.re) << "op " << c.op << " " << (double)c.lre;
        // Type codes from ty_cfloat upwards are taken as complex. For the other result types the
        // im column is not checked.
        if (c.res >= ty_cfloat) {
            EXPECT_EQ(part(e, c.res, 1), c.im) << "op " << c.op << " " << (double)c.lre;
        }
        release(e);
    }
}

TEST_F(FoldFloatTest, SignedZerosNegationAndPositiveZeroParts)
{
    // 1.0f + (2.0f, -0.0f) at the node folder gives (3, +0); through the
    // walk the constant left operand is exchanged first and keeps -0.
    ExprNode *e = fold_fp(op_add, fp(ty_float, 1), fp(ty_cfloat, 2, -0.0L), ty_cfloat);
    EXPECT_EQ(part(e, ty_cfloat, 0), 3);
    // A +0 imaginary part for the real operand explains the result, as +0 plus -0 is +0 when
    // rounding to nearest.
    EXPECT_FALSE(negative(part(e, ty_cfloat, 1)));
    release(e);
    e = evalu8_fold(expr_make_binary(op_add, basic(ty_cfloat), fp(ty_float, 1), fp(ty_cfloat, 2, -0.0L)));
    EXPECT_TRUE(negative(part(e, ty_cfloat, 1)));
    release(e);
    // With the complex operand on the left its imaginary part keeps its sign, so the order of the
    // operands is visible in the result.
    e = fold_fp(op_add, fp(ty_cfloat, 2, -0.0L), fp(ty_float, 1), ty_cfloat);
    EXPECT_TRUE(negative(part(e, ty_cfloat, 1)));
    release(e);
    // Negation flips the sign bit only: a NaN keeps its payload, no flag.
    uint64_t snan_bits = 0x7FF0000000000123ull;
    // The bits are a signalling NaN: the exponent is all ones, the top fraction bit is clear and
    // the payload is 0x123. They are copied in as bytes because a floating-point conversion on the
    // way could turn the NaN into a quiet one.
    ExprNode *n = fp(ty_double, 0);
    memcpy(n->value, &snan_bits, 8);
    e = fold_fp(op_neg, n, nullptr, ty_double);
    ASSERT_EQ(e->op, op_const);
    uint64_t got;
    memcpy(&got, e->value, 8);
    // Compared as integers, since a NaN is unequal even to itself. Bit 63 alone may differ, which
    // gives 0xFFF0000000000123.
    EXPECT_EQ(got, snan_bits | 0x8000000000000000ull);
    release(e);
    // Both parts change sign, so (+0, -0) becomes (-0, +0).
    e = fold_fp(op_neg, fp(ty_cdouble, 0.0L, -0.0L), nullptr, ty_cdouble);
    EXPECT_TRUE(negative(part(e, ty_cdouble, 0)));
    EXPECT_FALSE(negative(part(e, ty_cdouble, 1)));
    release(e);
}

TEST_F(FoldFloatTest, ExceptionFlagsCancelFoldsUnlessRequired)
{
    // Each row is chosen to raise the flag it names. For example, 3e38 times 10 passes the largest
    // float, about 3.4e38, 1e-300 divided by 1e300 is far below the smallest double, and 4.9e-324
    // is itself a denormal. Other flags may be set as well, so the test looks at the one bit.
    struct Case {
        const char *what;
        unsigned op; uint32_t t; long double l, r; uint32_t res;
        unsigned flag;
    } cases[] = {
        {"inexact", op_div, ty_double, 1, 3, ty_double, 0x20},
        {"overflow", op_mul, ty_float, 3e38L, 10, ty_float, 0x8},
        {"underflow", op_div, ty_double, 1e-300L, 1e300L, ty_double, 0x10},
        {"invalid", op_sub, ty_double, INFINITY, INFINITY, ty_double, 0x1},
        {"zero divide", op_div, ty_ldouble, 1, 0, ty_ldouble, 0x4},
        {"denormal operand", op_add, ty_double, 4.9e-324L, 1, ty_double, 0x2},
    };
    for (const Case &c : cases) {
        ExprNode *e = fold_fp(c.op, fp(c.t, c.l), fp(c.t, c.r), c.res);
        // A cancelled fold leaves the operator in place, which lets the same node be folded again
        // below.
        EXPECT_EQ(e->op, c.op) << c.what;
        EXPECT_TRUE(evalu8_fp_exceptions() & c.flag) << c.what;
        // The lambda captures e by reference, so the constant that replaces the node is the one
        // checked and released afterwards.
        std::string out = output_of([&] {
            evalu8_must_fold++;
            e = evalu8_fold_node(e, 1);
            evalu8_must_fold--;
        });
        EXPECT_EQ(e->op, op_const) << c.what;
        // The zero divide is the one row that prints something; the other rows must stay silent
        // even when the fold is forced.
        EXPECT_EQ(out, c.flag == 0x4 ? "Warning 23: divide by 0\n" : "") << c.what;
        release(e);
    }
    // Exact results raise nothing and fold.
    ExprNode *e = fold_fp(op_mul, fp(ty_double, 1.5), fp(ty_double, 4), ty_double);
    EXPECT_EQ(e->op, op_const);
    // The folds above left flags set, so a zero here also shows that old flags do not linger.
    EXPECT_EQ(evalu8_fp_exceptions(), 0u);
    release(e);
}

TEST_F(FoldFloatTest, ComplexDivisionByZeroIsInvalidWithoutWarning)
{
    ExprNode *e = fold_fp(op_div, fp(ty_cdouble, 1, 1), fp(ty_cdouble, 0, 0), ty_cdouble);
    EXPECT_EQ(e->op, op_div);
    // The real division by zero above raises 0x4. The complex one is checked for the invalid bit
    // 0x1 and, when forced, for printing no warning.
    EXPECT_TRUE(evalu8_fp_exceptions() & 0x1);
    EXPECT_EQ(output_of([&] {
        evalu8_must_fold++;
        e = evalu8_fold_node(e, 1);
        evalu8_must_fold--;
    }), "");
    // NaN never compares equal, so the parts are tested with isnan and not against an expected
    // value.
    EXPECT_TRUE(std::isnan(part(e, ty_cdouble, 0)) && std::isnan(part(e, ty_cdouble, 1)));
    release(e);
}

TEST_F(FoldFloatTest, ComparisonsWithNaNsAreSignallingOrQuietByOperator)
{
    const long double nan = std::numeric_limits<long double>::quiet_NaN();
    // With a NaN operand, op_lt, op_lg and op_not_lt cancel the fold, while op_eqeq, op_ne,
    // op_uge, op_unord and op_not_ue fold at once. The negated forms are true negations: 1 < NaN
    // is false, so op_not_lt gives 1, and "unordered or equal" is true, so op_not_ue gives 0.
    struct Case { unsigned op; long double l, r; bool cancelled; int want; } cases[] = {
        {op_lt, 1, nan, true, 0},      {op_eqeq, nan, nan, false, 0}, {op_ne, nan, nan, false, 1},
        {op_uge, 1, nan, false, 1},    {op_lg, 1, nan, true, 0},      {op_unord, 1, nan, false, 1},
        {op_not_lt, 1, nan, true, 1},  {op_not_ue, 1, nan, false, 0}, {op_eqeq, 0.0L, -0.0L, false, 1},
        {op_le, 2, 2, false, 1},       {op_not_le, 3, 2, false, 1},   {op_ul, 3, 2, false, 0},
        {op_leg, 1, 2, false, 1},      {op_not_ug, 1, 2, false, 1},   {op_ge, -1, 2, false, 0},
    };
    for (const Case &c : cases) {
        ExprNode *e = fold_fp(c.op, fp(ty_double, c.l), fp(ty_double, c.r), ty_int);
        EXPECT_EQ(e->op == op_const, !c.cancelled) << "op " << c.op;
        // A cancelled comparison still has a defined answer once the fold is required, and the
        // want column holds it.
        if (c.cancelled) {
            evalu8_must_fold++;
            e = evalu8_fold_node(e, 1);
            evalu8_must_fold--;
        }
        EXPECT_EQ(expr_value_int(e), c.want) << "op " << c.op;
        release(e);
    }
    // Complex equality: any NaN part makes them unequal; 0 equals -0.
    struct { long double lim, rim; int eq; } cx[] = {{nan, nan, 0}, {0.0L, -0.0L, 1}, {1, 2, 0}};
    for (auto c : cx) {
        for (unsigned op : {op_eqeq, op_ne}) {
            // The real parts are both 1, so the imaginary parts alone decide the answer.
            ExprNode *e = fold_fp(op, fp(ty_cdouble, 1, c.lim), fp(ty_cdouble, 1, c.rim), ty_int);
            ASSERT_EQ(e->op, op_const);
            // Inequality has to be the exact opposite of equality, also with NaNs, and neither
            // operator may cancel the fold.
            EXPECT_EQ(expr_value_int(e), op == op_eqeq ? c.eq : !c.eq);
            release(e);
        }
    }
}

TEST_F(FoldFloatTest, MismatchedWidthsAreInternalErrors)
{
    ExprNode *e = expr_make_binary(op_add, basic(ty_double), fp(ty_double, 1), fp(ty_float, 1));
    // The statement runs in a child process, so the exit does not end the test run and e still
    // exists here to be released. EXPECT_EXIT matches the child's stderr, which is why stdout is
    // sent there first.
    EXPECT_EXIT((stdout_to_stderr(), evalu8_fold_node(e, 1)), ::testing::ExitedWithCode(1),
                "^Internal error: evalu8 650\n$");
    release(e);
}

}  // namespace
